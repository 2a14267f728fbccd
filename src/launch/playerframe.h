// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

// Frames of the player channel, a local-socket protocol between the designer and the course
// player: a little-endian 32-bit data word, a little-endian 32-bit payload length and the
// payload. A data word with 0xFEFE in its high half carries a command in its low half.

constexpr quint32 kPlayerCommandTag = 0xFEFE0000;

// Commands of the channel (low half of the data word).
enum TPlayerCommand : quint16 {
    pcPlayerWindow = 0, // player to control: this connection is the player's main window
    pcClose = 1,        // control to player: close
    pcClosing = 4,      // player to control: the player is closing
    pcText = 5,         // player to control: a text in the payload
    pcSelectItem = 7,   // designer to player: the selected item (32-bit identifier)
};

// Two data words outside the command range: the null message, which the receiver answers at
// once (it shows that the other side is not hung), and the reply, whose payload is the 32-bit
// result of the message it answers.
constexpr quint32 kPlayerNullMessage = 0x00000000;
constexpr quint32 kPlayerReply = 0x80000000;

// The largest payload a reader accepts; a longer frame is a protocol error.
constexpr quint32 kPlayerMaxPayload = 1 << 20;

constexpr quint32 PlayerDataWord(quint16 command)
{
    return kPlayerCommandTag | command;
}
[[nodiscard]] constexpr bool IsPlayerCommand(quint32 dataWord)
{
    return (dataWord & 0xFFFF0000u) == kPlayerCommandTag;
}

struct TPlayerFrame
{
    quint32 dataWord = 0;
    QByteArray payload;
};

// One frame as bytes.
QByteArray EncodePlayerFrame(quint32 dataWord, const QByteArray &payload = QByteArray());
// A reply frame carrying result.
QByteArray EncodePlayerReply(quint32 result);

// Cuts a byte stream into frames as the bytes arrive, in whatever pieces.
//
//   reader.Append(socket->readAll());
//   TPlayerFrame frame;
//   while (reader.Next(frame)) ...
class TPlayerFrameReader
{
public:
    void Append(const QByteArray &bytes);
    // The next complete frame, or false when more bytes are needed or the stream is broken.
    bool Next(TPlayerFrame &frame);
    // A frame announced a payload longer than kPlayerMaxPayload; nothing more is read.
    bool Failed() const { return m_failed; }
    // The bytes held of a frame not yet complete.
    qsizetype Pending() const { return m_buffer.size() - m_consumed; }

private:
    QByteArray m_buffer;
    qsizetype m_consumed = 0; // bytes of m_buffer already handed out
    bool m_failed = false;
};
