// SPDX-License-Identifier: MIT
#include "launch/playerchannel.h"
#include "launch/launchlog.h"

#include "launch/playernotify.h"
#include "util/exitcleanup.h"
#include "util/folders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QRegularExpression>
#include <QTimer>
#include <QtEndian>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

struct TPlayerChannel::Connection
{
    TPlayerFrameReader reader;
    qint64 pid = 0;
    bool replied = false;   // a reply arrived since the last ping
    QTimer *idle = nullptr; // child of the socket
};

namespace {
std::atomic<int> g_channelCounter{0};

bool ProcessEnded(qint64 pid)
{
    // Only ESRCH says the process is gone; EPERM means it runs as someone else.
    return ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// Removes the channel sockets of this user's ended processes from folder: a process that was
// killed never removed its own.
void RemoveStaleSockets(const QString &folder)
{
    if (folder.isEmpty())
        return;
    const QRegularExpression pattern(QStringLiteral("^qzLaunch-%1-(\\d+)-\\d+$").arg(::geteuid()));
    const QDir dir(folder);
    const QStringList names = dir.entryList({QStringLiteral("qzLaunch-*")}, QDir::System);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat st
        {
        };
        if (pid != QCoreApplication::applicationPid() && ProcessEnded(pid) &&
            ::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.constData());
    }
}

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

TPlayerChannel::TPlayerChannel(QObject *parent, const TPlayerChannelLimits &limits)
    : QObject(parent), m_limits(limits), m_server(new QLocalServer(this))
{
    static std::once_flag staleRemoved;
    std::call_once(staleRemoved, [] {
        RemoveStaleSockets(PrivateRuntimeFolder());
        RemoveStaleSockets(TempFolder());
    });
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = PrivateRuntimeFolder() + QStringLiteral("/qzLaunch-%1-%2-%3")
                                                      .arg(::geteuid())
                                                      .arg(QCoreApplication::applicationPid())
                                                      .arg(g_channelCounter.fetch_add(1));
    QLocalServer::removeServer(name);
    if (m_server->listen(name))
        RemoveAtExit(name);
    else
        qCWarning(lcLaunch, "The player channel cannot listen on \"%s\": %s", qPrintable(name),
                  qPrintable(m_server->errorString()));
    connect(m_server, &QLocalServer::newConnection, this, &TPlayerChannel::Accept);
}

TPlayerChannel::~TPlayerChannel()
{
    if (m_server->isListening())
        ForgetAtExit(m_server->fullServerName());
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
        if (pid == 0 || m_connections.size() >= m_limits.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(m_limits.readBufferBytes);
        auto *connection = new Connection;
        connection->pid = pid;
        connection->idle = new QTimer(socket);
        connection->idle->setSingleShot(true);
        connection->idle->start(m_limits.idleMs);
        connect(connection->idle, &QTimer::timeout, this, [this, socket] { Idle(socket); });
        m_connections.insert(socket, connection);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrames(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            delete m_connections.take(socket);
            socket->deleteLater();
        });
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
        connection->idle->start(m_limits.idleMs);
        Handle(socket, frame);
        // A handler may have closed the channel's connections.
        connection = m_connections.value(socket);
        if (!connection)
            return;
    }
    if (connection->reader.Failed())
        Drop(socket);
}

void TPlayerChannel::Drop(QLocalSocket *socket)
{
    delete m_connections.take(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void TPlayerChannel::Idle(QLocalSocket *socket)
{
    Connection *connection = m_connections.value(socket);
    if (!connection)
        return;
    if (socket == m_player.data() && connection->reader.Pending() == 0)
        connection->idle->start(m_limits.idleMs);
    else
        Drop(socket);
}

void TPlayerChannel::Reply(QLocalSocket *socket, const QByteArray &bytes)
{
    if (socket->bytesToWrite() + bytes.size() > m_limits.maxUnsentBytes) {
        Drop(socket);
        return;
    }
    socket->write(bytes);
}

void TPlayerChannel::Handle(QLocalSocket *socket, const TPlayerFrame &frame)
{
    if (frame.dataWord == kPlayerReply) {
        m_connections.value(socket)->replied = true;
        return;
    }
    if (frame.dataWord == kPlayerNullMessage) {
        Reply(socket, EncodePlayerReply(0));
        return;
    }
    if (!IsPlayerCommand(frame.dataWord))
        return;
    switch (quint16(frame.dataWord & 0xFFFF)) {
    case pcPlayerWindow:
        Reply(socket, EncodePlayerReply(1));
        if (!m_connections.contains(socket))
            return;
        m_player = socket;
        Q_EMIT PlayerAnnounced(m_connections.value(socket)->pid);
        break;
    case pcClosing:
        Reply(socket, EncodePlayerReply(1));
        Q_EMIT PlayerClosing();
        break;
    case pcText:
        Reply(socket, EncodePlayerReply(1));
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
