// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The designer's baggage command: opens the course's baggage in a second, independent designer
// process ("/ALLOWINSTANCE" keeps it from handing its command line to this instance). The
// baggage list reaches it as one argument, so that names with blanks stay whole.
class TBaggageViewerLauncher
{
public:
    // The program started: the running program unless set otherwise.
    TBaggageViewerLauncher();
    ~TBaggageViewerLauncher() = default;

    QString Program() const { return m_program; }
    void SetProgram(const QString &program) { m_program = program; }

    // CloseBaggageView, then StartBaggageView.
    void BaggageButtonClick(const QString &baggageList);
    // Starts the viewer; a failure to start is ignored (ViewerPid stays 0).
    void StartBaggageView(const QString &baggageList);
    // Asks the started viewer to close and forgets it.
    void CloseBaggageView();

    // The started viewer's process id, 0 when none.
    qint64 ViewerPid() const { return m_pid; }

private:
    QString m_program;
    qint64 m_pid = 0;
};
