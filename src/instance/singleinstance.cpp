// SPDX-License-Identifier: MIT
#include "instance/singleinstance.h"
#include "instance/instancelog.h"

#include "instance/instanceblock.h"
#include "util/errors.h"
#include "util/exitcleanup.h"
#include "util/folders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// How long a later start keeps trying to reach a first instance that holds the lock but does not
// listen yet (it is starting at the same moment).
constexpr int kHandOverMs = 30000;
constexpr int kRetryMs = 50;
// A peer that connects and does not send its whole block in this time is dropped.
constexpr int kReceiveMs = 10000;
constexpr char kAcknowledge = 'K';
// Later starts hand over one at a time and end at once; more connections than this at the same
// moment are not starts of this user's program, and are refused so that they hold no memory.
constexpr int kMaxConnections = 16;

[[noreturn]] void MappingFailed()
{
    throw Exception(QStringLiteral("internal error (Instance check): file mapping failed"));
}

QString ProgramFileName()
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

QString ServerName()
{
    return TSingleInstance::RuntimeFolder() + QStringLiteral("/WMOtherInstance") +
           QString::number(::getuid());
}

// The peer of a connection, or nullopt when the system does not say.
std::optional<ucred> Peer(const QLocalSocket &socket)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &credentials,
                     &length) != 0)
        return std::nullopt;
    return credentials;
}

// Whether the peer of a connection runs as this user (the socket file is the user's alone, but a
// peer is checked all the same).
bool FromThisUser(const QLocalSocket &socket)
{
    const std::optional<ucred> peer = Peer(socket);
    return peer && peer->uid == ::geteuid();
}
} // namespace

TSingleInstance::TSingleInstance(QObject *parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance()
{
    // The socket goes before the lock, so that a start that finds the lock free finds no server.
    if (m_server) {
        ForgetAtExit(m_server->fullServerName());
        ForgetAtExit(m_lock->fileName());
    }
    delete m_server;
    m_server = nullptr;
}

bool TSingleInstance::AllowInstance(const QStringList &arguments)
{
    for (const QString &argument : arguments)
        if (argument.compare(QLatin1String("/ALLOWINSTANCE"), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TSingleInstance::RuntimeFolder()
{
    return PrivateRuntimeFolder();
}

QString TSingleInstance::CheckBlock(const QByteArray &block)
{
    if (block.size() != InstanceBlock::Size)
        return QStringLiteral("it holds %1 bytes instead of %2")
            .arg(block.size())
            .arg(InstanceBlock::Size);
    const quint32 pid = qFromLittleEndian<quint32>(block.constData());
    if (pid != quint32(QCoreApplication::applicationPid()))
        return QStringLiteral("it names the process %1, not this one").arg(pid);
    if (qFromLittleEndian<quint32>(block.constData() + 4) != 0)
        return QStringLiteral("it comes from a foreign executable");
    if (qFromLittleEndian<quint32>(block.constData() + 8) != 0)
        return QStringLiteral("its guard field is not empty");
    return QString();
}

bool TSingleInstance::IsOtherInstanceRunning(const QStringList &arguments)
{
    if (RuntimeFolder().isEmpty())
        MappingFailed();
    m_lock = std::make_unique<QLockFile>(RuntimeFolder() + QLatin1Char('/') + ProgramFileName() +
                                         QStringLiteral(".lock"));
    // The lock of a live instance never ages; one whose process is gone is stale at once.
    m_lock->setStaleLockTime(0);
    const QString commandLine =
        InstanceBlock::CommandLineText(InstanceBlock::AbsoluteFileArguments(arguments));
    const QDeadlineTimer deadline(kHandOverMs);
    for (;;) {
        if (m_lock->tryLock(0)) {
            listen();
            return false;
        }
        if (m_lock->error() != QLockFile::LockFailedError)
            MappingFailed();
        qint64 pid = 0;
        if (m_lock->getLockInfo(&pid, nullptr, nullptr) && forward(pid, commandLine))
            return true;
        if (deadline.hasExpired())
            MappingFailed();
        QThread::msleep(kRetryMs);
    }
}

bool TSingleInstance::forward(qint64 firstPid, const QString &commandLine)
{
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    if (!socket.waitForConnected(kReceiveMs))
        return false;
    // The command line goes only to the process that holds the lock, running as this user.
    const std::optional<ucred> server = Peer(socket);
    if (!server || server->uid != ::geteuid() || server->pid != firstPid)
        return false;
    socket.write(InstanceBlock::Make(firstPid, commandLine));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(kReceiveMs))
            return false;
    // The first instance answers once it holds the whole block: without the answer the block
    // may be lost (the first instance is ending), and the start tries again.
    if (!socket.waitForReadyRead(kReceiveMs) || socket.read(1) != QByteArray(1, kAcknowledge))
        return false;
    socket.disconnectFromServer();
    return true;
}

void TSingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = ServerName();
    // A socket file left by a killed instance: the lock says no one listens on it.
    QLocalServer::removeServer(name);
    if (!m_server->listen(name))
        MappingFailed();
    RemoveAtExit(m_lock->fileName());
    RemoveAtExit(m_server->fullServerName());
    connect(m_server, &QLocalServer::newConnection, this, &TSingleInstance::accept);
}

void TSingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (m_connections >= kMaxConnections || !FromThisUser(*socket)) {
            socket->abort();
            delete socket;
            continue;
        }
        ++m_connections;
        connect(socket, &QObject::destroyed, this, [this] { --m_connections; });
        socket->setParent(this);
        socket->setReadBufferSize(InstanceBlock::Size);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { receive(socket); });
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kReceiveMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        receive(socket);
    }
}

void TSingleInstance::receive(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < InstanceBlock::Size)
        return;
    const QByteArray block = socket->read(InstanceBlock::Size);
    // A block that is not a later start's is dropped unanswered: nothing opens, no dialog asks.
    if (const QString reason = CheckBlock(block); !reason.isEmpty()) {
        qCWarning(lcInstance, "A hand-over from another start was dropped: %s.",
                  qPrintable(reason));
        socket->abort();
        socket->deleteLater();
        return;
    }
    socket->write(QByteArray(1, kAcknowledge));
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT otherInstance(block);
}
