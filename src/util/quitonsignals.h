// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QSocketNotifier;

// Ends the application's event loops when the process receives SIGINT, SIGTERM or SIGHUP (its
// terminal went away), so that the program ends as it does when the user quits: its destructors
// run and its sockets and lock files go. The signal handler only writes the signal to a pipe;
// the quit happens on the main thread.
// One object at a time; its end restores the default handlers.
class TQuitOnSignals : public QObject
{
    Q_OBJECT
public:
    explicit TQuitOnSignals(QObject *parent = nullptr);
    ~TQuitOnSignals() override;

private:
    void received();

    QSocketNotifier *m_notifier = nullptr; // Qt child
};
