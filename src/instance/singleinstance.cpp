// SPDX-License-Identifier: MIT
#include "instance/singleinstance.h"

#include "instance/instanceblock.h"
#include "util/errors.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <unistd.h>

namespace {
// How long a later start keeps trying to reach a first instance that holds the lock but does not
// listen yet (it is starting at the same moment).
constexpr int kHandOverMs = 30000;
constexpr int kRetryMs = 50;
// A peer that connects and does not send its whole block in this time is dropped.
constexpr int kReceiveMs = 10000;
constexpr char kAcknowledge = 'K';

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
} // namespace

TSingleInstance::TSingleInstance(QObject *parent) : QObject(parent) {}

TSingleInstance::~TSingleInstance()
{
    // The socket goes before the lock, so that a start that finds the lock free finds no server.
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
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isWritable())
        folder = QDir::tempPath() + QStringLiteral("/korvata-") + QString::number(::getuid());
    QDir().mkpath(folder);
    return folder;
}

bool TSingleInstance::IsOtherInstanceRunning(const QStringList &arguments)
{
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
    connect(m_server, &QLocalServer::newConnection, this, &TSingleInstance::accept);
}

void TSingleInstance::accept()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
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
    socket->write(QByteArray(1, kAcknowledge));
    socket->flush();
    socket->disconnectFromServer();
    Q_EMIT otherInstance(block);
}
