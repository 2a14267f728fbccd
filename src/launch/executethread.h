// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>
#include <QThread>
#include <atomic>

// The process id of the player started by any launch control of this program, or 0. Written
// by the start thread, read by the main thread; only one started player is tracked at a time.
qint64 RunningPlayerPid();

// Starts the player and, unless told not to, waits until it ends or Stop() is called. Its
// signals reach the launch control in the main thread. Deletes itself when done.
class TExecuteThread : public QThread
{
    Q_OBJECT
public:
    TExecuteThread(const QString &program, const QStringList &arguments, bool dontWait,
                   QObject *parent = nullptr);

    // Ends the wait for the player (the stop event).
    void Stop() { m_stop.store(true); }

Q_SIGNALS:
    void Executed();
    // error is empty when the player was started and its wait ended.
    void Finished(const QString &error);

protected:
    void run() override;

private:
    void WaitForExit(qint64 pid);

    QString m_program;
    QStringList m_arguments;
    bool m_dontWait;
    std::atomic<bool> m_stop{false};
};
