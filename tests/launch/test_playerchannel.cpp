// SPDX-License-Identifier: MIT
#include "launchfixture.h"

#include "launch/playerchannel.h"
#include "launch/playerframe.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLocalSocket>
#include <QtEndian>
#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Tests the frames exchanged with the player, first as plain bytes and then over a local socket. A
// frame is a 32-bit word, a 32-bit payload length and the payload. The reader collects bytes until
// a frame is complete, and the channel answers the messages it recognises. In the channel tests
// both ends live in one process, so the client has to read inside the WaitUntil condition while
// events are processed.
QByteArray Frame(quint32 word, const QByteArray &payload = {})
{
    return EncodePlayerFrame(word, payload);
}

TEST(PlayerFrames, EncodingIsLittleEndianWordLengthPayload)
{
    // The word 0xFEFE0005 is stored as 05 00 fe fe, the length 2 as 02 00 00 00, and "ab" as 61
    // 62.
    EXPECT_EQ(Frame(PlayerDataWord(pcText), "ab").toHex(), QByteArray("0500fefe020000006162"));
    EXPECT_EQ(EncodePlayerReply(1).toHex(), QByteArray("00000080040000000100000"
                                                       "0"));
    EXPECT_TRUE(IsPlayerCommand(0xFEFE0004));
    EXPECT_FALSE(IsPlayerCommand(kPlayerReply));
}

TEST(PlayerFrames, ReaderCutsFramesFromPiecesOfAnySize)
{
    const QByteArray bytes = Frame(PlayerDataWord(pcPlayerWindow)) +
                             Frame(PlayerDataWord(pcText), "hello") + Frame(kPlayerReply, "1234");
    // The frames take 8, 13 and 12 bytes. A piece of 13 holds the first frame and 5 bytes of the
    // next header, which the reader must keep; a piece of 33 brings all three at once.
    for (int piece : {1, 3, 8, 13, int(bytes.size())}) {
        TPlayerFrameReader reader;
        QList<TPlayerFrame> frames;
        for (qsizetype at = 0; at < bytes.size(); at += piece) {
            reader.Append(bytes.mid(at, piece));
            TPlayerFrame frame;
            // One piece can complete several frames, so the reader is emptied before the next
            // piece is added.
            while (reader.Next(frame))
                frames.append(frame);
        }
        ASSERT_EQ(frames.size(), 3) << piece;
        EXPECT_EQ(frames[0].dataWord, 0xFEFE0000u);
        EXPECT_EQ(frames[1].payload, QByteArray("hello"));
        EXPECT_EQ(frames[2].dataWord, kPlayerReply);
        EXPECT_FALSE(reader.Failed());
    }
}

TEST(PlayerFrames, OversizedLengthStopsTheReader)
{
    TPlayerFrameReader reader;
    QByteArray header(8, 0);
    // The length field starts at byte 4, after the word, and is one above the limit.
    qToLittleEndian<quint32>(kPlayerMaxPayload + 1, header.data() + 4);
    reader.Append(header);
    TPlayerFrame frame;
    EXPECT_FALSE(reader.Next(frame));
    EXPECT_TRUE(reader.Failed());
    // The failure is final: after a refused length the start of the next frame is unknown, so even
    // a well-formed one is not read.
    reader.Append(Frame(PlayerDataWord(pcText), "x"));
    EXPECT_FALSE(reader.Next(frame));
}

// A client of the channel that reads the frames sent back.
struct Client
{
    QLocalSocket socket;
    TPlayerFrameReader reader;
    QList<TPlayerFrame> received;
    void Pump()
    {
        reader.Append(socket.readAll());
        TPlayerFrame frame;
        while (reader.Next(frame))
            received.append(frame);
    }
};

TEST(PlayerChannel, RecognisedMessagesAreAnsweredWithOne)
{
    TPlayerChannel channel;
    QStringList texts;
    int closing = 0;
    qint64 announced = 0;
    QObject::connect(&channel, &TPlayerChannel::TextReceived,
                     [&](const QString &t) { texts << t; });
    QObject::connect(&channel, &TPlayerChannel::PlayerClosing, [&] { ++closing; });
    QObject::connect(&channel, &TPlayerChannel::PlayerAnnounced,
                     [&](qint64 pid) { announced = pid; });

    Client client;
    client.socket.connectToServer(channel.ServerName());
    ASSERT_TRUE(client.socket.waitForConnected(5000));
    // Four messages go out and three answers come back, as the channel does not know the number 9.
    client.socket.write(Frame(PlayerDataWord(pcPlayerWindow)) +
                        Frame(PlayerDataWord(pcText), "hi") + Frame(PlayerDataWord(9)) +
                        Frame(PlayerDataWord(pcClosing)));
    ASSERT_TRUE(WaitUntil([&] {
        client.Pump();
        return client.received.size() == 3;
    }));
    for (const TPlayerFrame &frame : client.received) {
        EXPECT_EQ(frame.dataWord, kPlayerReply);
        EXPECT_EQ(qFromLittleEndian<quint32>(frame.payload.constData()), 1u);
    }
    // The announcement has no payload, so the pid must come from the connection; the client runs
    // in this process, hence its own pid.
    EXPECT_EQ(announced, QCoreApplication::applicationPid());
    EXPECT_EQ(texts, QStringList{QStringLiteral("hi")});
    EXPECT_EQ(closing, 1);

    // The control's close command goes to the announced connection.
    EXPECT_TRUE(channel.SendClose());
    ASSERT_TRUE(WaitUntil([&] {
        client.Pump();
        return client.received.size() == 4;
    }));
    EXPECT_EQ(client.received.last().dataWord, PlayerDataWord(pcClose));
}

TEST(PlayerChannel, OversizedFrameDropsTheConnection)
{
    TPlayerChannel channel;
    Client client;
    client.socket.connectToServer(channel.ServerName());
    ASSERT_TRUE(client.socket.waitForConnected(5000));
    client.socket.write(Frame(PlayerDataWord(pcPlayerWindow)));
    // The player has to be known first, or the final check would hold without the connection being
    // dropped.
    ASSERT_TRUE(WaitUntil([&] { return channel.HasPlayer(); }));
    QByteArray header(8, 0);
    qToLittleEndian<quint32>(0xFFFFFFFF, header.data() + 4);
    client.socket.write(header);
    EXPECT_TRUE(WaitUntil([&] { return !channel.HasPlayer(); }));
}

// A connection that announces the player, and its exchange of one message and reply.
bool Served(Client &client, quint32 word, const QByteArray &payload = {})
{
    const qsizetype before = client.received.size();
    client.socket.write(Frame(word, payload));
    return WaitUntil([&] {
        client.Pump();
        return client.received.size() > before && client.received.last().dataWord == kPlayerReply;
    });
}

TEST(PlayerChannel, PeersHoldingIncompleteFramesAreBoundedAndDroppedTheOthersStayServed)
{
    TPlayerChannelLimits limits;
    limits.maxConnections = 4;
    limits.idleMs = 300;
    TPlayerChannel channel(nullptr, limits);
    Client player;
    player.socket.connectToServer(channel.ServerName());
    ASSERT_TRUE(player.socket.waitForConnected(5000));
    ASSERT_TRUE(Served(player, PlayerDataWord(pcPlayerWindow)));

    // Each announces a frame of the largest payload and sends a piece of it.
    QByteArray incomplete(8 + 1000, 'x');
    qToLittleEndian<quint32>(PlayerDataWord(pcText), incomplete.data());
    qToLittleEndian<quint32>(kPlayerMaxPayload, incomplete.data() + 4);
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (int i = 0; i < 20; ++i) {
        flood.push_back(std::make_unique<QLocalSocket>());
        flood.back()->connectToServer(channel.ServerName());
        if (flood.back()->waitForConnected(5000))
            flood.back()->write(incomplete);
    }
    // Those over the cap are closed at once, the others when they have been idle too long.
    EXPECT_TRUE(WaitUntil([&] {
        return std::all_of(flood.begin(), flood.end(), [](const auto &socket) {
            return socket->state() == QLocalSocket::UnconnectedState;
        });
    }));
    // The announced player waits with nothing half sent: it stays, and is answered.
    EXPECT_TRUE(channel.HasPlayer());
    EXPECT_TRUE(Served(player, kPlayerNullMessage));
    Client later;
    later.socket.connectToServer(channel.ServerName());
    ASSERT_TRUE(later.socket.waitForConnected(5000));
    EXPECT_TRUE(Served(later, PlayerDataWord(pcText), "still here"));
}

TEST(PlayerChannel, PeerThatReadsNoRepliesIsDropped)
{
    TPlayerChannelLimits limits;
    limits.maxUnsentBytes = 64 * 1024;
    TPlayerChannel channel(nullptr, limits);
    Client client;
    // The client's side keeps almost nothing of what arrives: the replies pile up in the channel.
    client.socket.setReadBufferSize(16);
    client.socket.connectToServer(channel.ServerName());
    ASSERT_TRUE(client.socket.waitForConnected(5000));
    client.socket.write(Frame(PlayerDataWord(pcPlayerWindow)));
    ASSERT_TRUE(WaitUntil([&] { return channel.HasPlayer(); }));
    QByteArray messages;
    for (int i = 0; i < 200000; ++i)
        messages += Frame(kPlayerNullMessage);
    client.socket.write(messages);
    EXPECT_TRUE(WaitUntil([&] { return !channel.HasPlayer(); }));
}

TEST(PlayerChannel, SocketLiesInThePrivateRuntimeFolder)
{
    TPlayerChannel channel;
    EXPECT_EQ(QFileInfo(channel.ServerName()).absolutePath(),
              QFileInfo(qEnvironmentVariable("XDG_RUNTIME_DIR")).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(channel.ServerName()).exists());
}

} // namespace
