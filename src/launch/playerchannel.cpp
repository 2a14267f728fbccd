// SPDX-License-Identifier: MIT
#include "launch/playerchannel.h"

#include "launch/playernotify.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>
#include <atomic>
#include <sys/socket.h>
#include <unistd.h>

// Serves the local socket over which players report and are told to close. Accept checks who is
// connecting and gives each socket a record with its own frame reader; ReadFrames feeds that
// reader and hands complete frames to Handle, which answers and emits the signals. A record lives
// only as long as its entry in m_connections, and the disconnected handler deletes it. Code that
// may have run handlers must therefore look the record up again before using it. Asking another
// process's player server is separate and uses a temporary socket.
struct TPlayerChannel::Connection
{
    TPlayerFrameReader reader;
    qint64 pid = 0;
    bool replied = false; // a reply arrived since the last ping
};

namespace {
std::atomic<int> g_channelCounter{0};

// Waits on a socket that is read by nobody else until a reply frame arrives.
bool AwaitReply(QLocalSocket &socket, TPlayerFrameReader &reader, int timeoutMs)
{
    // One deadline covers the whole wait, so other frames arriving in between do not extend it.
    QDeadlineTimer deadline(timeoutMs);
    TPlayerFrame frame;
    for (;;) {
        // One read can bring several frames, so the buffered ones are used up before waiting for
        // more bytes.
        while (reader.Next(frame))
            if (frame.dataWord == kPlayerReply)
                return true;
        if (reader.Failed() || deadline.hasExpired())
            return false;
        // The lower limit of 1 keeps the argument positive, since waitForReadyRead takes -1 as no
        // time limit.
        if (!socket.waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            return false;
        reader.Append(socket.readAll());
    }
}
} // namespace

TPlayerChannel::TPlayerChannel(QObject *parent) : QObject(parent), m_server(new QLocalServer(this))
{
    // The access option takes effect only when set before listen.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // User id, process id and a running counter keep names apart, also for several channels in one
    // process, as in qzLaunch-1000-4321-0 and qzLaunch-1000-4321-1.
    const QString name = QStringLiteral("qzLaunch-%1-%2-%3")
                             .arg(::getuid())
                             .arg(QCoreApplication::applicationPid())
                             .arg(g_channelCounter.fetch_add(1));
    // A socket file left by a crashed process with the same id would make listen fail.
    QLocalServer::removeServer(name);
    m_server->listen(name);
    connect(m_server, &QLocalServer::newConnection, this, &TPlayerChannel::Accept);
}

TPlayerChannel::~TPlayerChannel()
{
    qDeleteAll(m_connections);
}

QString TPlayerChannel::ServerName() const
{
    return m_server->fullServerName();
}

qint64 TPlayerChannel::PeerPid(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    // The kernel supplies these credentials, so the process id does not depend on what the peer
    // sends. Accept treats 0 as a refusal.
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) != 0)
        return 0;
    // A peer of another user is never taken for a player.
    if (credentials.uid != ::getuid())
        return 0;
    return credentials.pid;
}

void TPlayerChannel::Accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        const qint64 pid = PeerPid(*socket);
        if (pid == 0) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *connection = new Connection;
        connection->pid = pid;
        m_connections.insert(socket, connection);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrames(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            // The record goes at once, but the socket is still emitting this signal and must be
            // deleted later.
            delete m_connections.take(socket);
            socket->deleteLater();
        });
        // Bytes that arrived before readyRead was connected would otherwise wait for the next
        // signal.
        ReadFrames(socket);
    }
}

void TPlayerChannel::ReadFrames(QLocalSocket *socket)
{
    Connection *connection = m_connections.value(socket);
    if (!connection)
        return;
    connection->reader.Append(socket->readAll());
    TPlayerFrame frame;
    while (connection->reader.Next(frame)) {
        Handle(socket, frame);
        // A handler may have closed the channel's connections.
        connection = m_connections.value(socket);
        if (!connection)
            return;
    }
    if (connection->reader.Failed())
        socket->abort();
}

void TPlayerChannel::Handle(QLocalSocket *socket, const TPlayerFrame &frame)
{
    if (frame.dataWord == kPlayerReply) {
        // A reply is only noted and never answered, or the two ends would keep replying to each
        // other.
        m_connections.value(socket)->replied = true;
        return;
    }
    if (frame.dataWord == kPlayerNullMessage) {
        socket->write(EncodePlayerReply(0));
        return;
    }
    if (!IsPlayerCommand(frame.dataWord))
        return;
    switch (quint16(frame.dataWord & 0xFFFF)) {
    case pcPlayerWindow:
        // The answer is written before the signal because a handler may close this connection. A
        // later announcement replaces the earlier player.
        socket->write(EncodePlayerReply(1));
        m_player = socket;
        Q_EMIT PlayerAnnounced(m_connections.value(socket)->pid);
        break;
    case pcClosing:
        socket->write(EncodePlayerReply(1));
        Q_EMIT PlayerClosing();
        break;
    case pcText:
        socket->write(EncodePlayerReply(1));
        Q_EMIT TextReceived(QString::fromUtf8(frame.payload));
        break;
    default:
        break;
    }
}

qint64 TPlayerChannel::PlayerPid() const
{
    // The socket outlives its disconnection until deleteLater runs, so a non-null pointer alone
    // does not prove a live player.
    if (!m_player || m_player->state() != QLocalSocket::ConnectedState)
        return 0;
    const Connection *connection = m_connections.value(m_player.data());
    return connection ? connection->pid : 0;
}

bool TPlayerChannel::HasPlayer() const
{
    return PlayerPid() != 0;
}

bool TPlayerChannel::SendClose()
{
    if (!HasPlayer())
        return false;
    m_player->write(EncodePlayerFrame(PlayerDataWord(pcClose)));
    m_player->flush();
    return true;
}

int TPlayerChannel::SendCloseTo(qint64 pid)
{
    int sent = 0;
    // A process may hold several connections. The count covers commands written, not commands
    // acknowledged.
    for (auto it = m_connections.cbegin(); it != m_connections.cend(); ++it) {
        if (it.value()->pid != pid || it.key()->state() != QLocalSocket::ConnectedState)
            continue;
        it.key()->write(EncodePlayerFrame(PlayerDataWord(pcClose)));
        it.key()->flush();
        ++sent;
    }
    return sent;
}

bool TPlayerChannel::PingPlayer(int timeoutMs)
{
    if (!HasPlayer())
        return false;
    QLocalSocket *socket = m_player.data();
    Connection *connection = m_connections.value(socket);
    // Cleared before sending, or a reply noted earlier would count for this ping.
    connection->replied = false;
    socket->write(EncodePlayerFrame(kPlayerNullMessage));
    socket->flush();
    // The reply arrives through ReadFrames, which waitForReadyRead runs by its readyRead signal.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        connection = m_connections.value(socket);
        if (!connection)
            return false;
        if (connection->replied)
            return true;
        if (!socket->waitForReadyRead(int(qMax<qint64>(deadline.remainingTime(), 1))))
            break;
    }
    // The reply may have been noted just as the time ran out, so the flag is read once more.
    connection = m_connections.value(socket);
    return connection && connection->replied;
}

bool TPlayerChannel::PingPlayerServer(qint64 pid, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(PlayerServerName());
    // Connecting and replying have separate limits: with timeoutMs 5000, up to 1 second to connect
    // and then 5 for the reply.
    if (!socket.waitForConnected(qMin(timeoutMs, 1000)) || PeerPid(socket) != pid)
        return false;
    socket.write(EncodePlayerFrame(kPlayerNullMessage));
    socket.flush();
    TPlayerFrameReader reader;
    return AwaitReply(socket, reader, timeoutMs);
}
