// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

// One designer window per user. The first instance holds a lock file named after the program's
// file name and listens on a user-only local socket; a later start hands its command line to it
// and ends. A lock whose owner no longer runs (a killed instance) is taken over at once.
class TSingleInstance : public QObject
{
    Q_OBJECT
public:
    explicit TSingleInstance(QObject *parent = nullptr);
    ~TSingleInstance() override;

    // Whether the arguments hold the switch "/ALLOWINSTANCE" (without case): the program then
    // runs beside any other instance and takes no part in the protocol.
    static bool AllowInstance(const QStringList &arguments);

    // The first-instance test. True: another instance runs and has taken the command line (the
    // program path and the arguments); this process ends. False: this process is the first
    // instance and receives later starts through otherInstance(). Raises
    // "internal error (Instance check): file mapping failed" when neither role can be taken.
    [[nodiscard]] bool IsOtherInstanceRunning(const QStringList &arguments);

    // The folder of the lock file and the socket: the user's private runtime folder
    // (PrivateRuntimeFolder).
    static QString RuntimeFolder();

    // Why a received block is not a later start's hand-over to this process (its size, the
    // process it names, the foreign flag, the guard field), or an empty text when it is one.
    static QString CheckBlock(const QByteArray &block);

Q_SIGNALS:
    // A later start's whole block has arrived (on the main thread).
    void otherInstance(const QByteArray &block);

private:
    bool forward(qint64 firstPid, const QString &commandLine);
    void listen();
    void accept();
    void receive(QLocalSocket *socket);

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr; // owned (Qt parent)
    int m_connections = 0;            // open connections of later starts
};
