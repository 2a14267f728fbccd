// SPDX-License-Identifier: MIT
#include "launch/baggageviewerlauncher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <csignal>

// Runs the baggage viewer as a detached process and remembers only its process id. A button click
// first asks the earlier viewer to close and then starts a new one.
TBaggageViewerLauncher::TBaggageViewerLauncher()
    : m_program(QCoreApplication::applicationFilePath())
{
}

void TBaggageViewerLauncher::BaggageButtonClick(const QString &baggageList)
{
    CloseBaggageView();
    StartBaggageView(baggageList);
}

void TBaggageViewerLauncher::StartBaggageView(const QString &baggageList)
{
    qint64 pid = 0;
    if (QProcess::startDetached(m_program, {QStringLiteral("/ALLOWINSTANCE"), baggageList},
                                QString(), &pid))
        m_pid = pid;
}

void TBaggageViewerLauncher::CloseBaggageView()
{
    if (m_pid == 0)
        return;
    // Only while the id still names the viewer: an ended viewer's id may have been reused.
    const QString running =
        QFileInfo(QStringLiteral("/proc/%1/exe").arg(m_pid)).canonicalFilePath();
    // Both paths come back empty when the files are gone, so the empty check keeps two missing
    // files from counting as a match.
    if (!running.isEmpty() && running == QFileInfo(m_program).canonicalFilePath())
        ::kill(pid_t(m_pid), SIGTERM);
    m_pid = 0;
}
