// SPDX-License-Identifier: MIT
#include "launch/executethread.h"

#include <QFile>
#include <QProcess>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<qint64> g_playerPid{0};

// A process that has ended but was not yet reaped still exists as a zombie.
bool IsAlive(qint64 pid)
{
    if (::kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close < 0 || close + 2 >= line.size() || line[close + 2] != 'Z';
}
} // namespace

qint64 RunningPlayerPid()
{
    return g_playerPid.load();
}

TExecuteThread::TExecuteThread(const QString &program, const QStringList &arguments, bool dontWait,
                               QObject *parent)
    : QThread(parent), m_program(program), m_arguments(arguments), m_dontWait(dontWait)
{
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TExecuteThread::run()
{
    QProcess process;
    process.setProgram(m_program);
    process.setArguments(m_arguments);
    qint64 pid = 0;
    // Detached: the player outlives this thread (DontWait) and the control.
    if (!process.startDetached(&pid)) {
        Q_EMIT Finished(QStringLiteral("CreateProcess failed (%1)!").arg(process.errorString()));
        return;
    }
    g_playerPid.store(pid);
    Q_EMIT Executed();
    if (!m_dontWait)
        WaitForExit(pid);
    qint64 expected = pid;
    g_playerPid.compare_exchange_strong(expected, 0);
    Q_EMIT Finished(QString());
}

void TExecuteThread::WaitForExit(qint64 pid)
{
    // The player is not our child (it was started detached): a pidfd tells when it ends.
    const int fd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    while (!m_stop.load()) {
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0)
                break;
        } else {
            if (!IsAlive(pid))
                break;
            QThread::msleep(100);
        }
    }
    if (fd >= 0)
        ::close(fd);
}
