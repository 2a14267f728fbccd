// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QObject>
#include <QQueue>
#include <QStringList>
#include <functional>

class QWidget;
class TDesignerDocument;
class TSingleInstance;

// The application message hook of "WMOtherInstance": a block from a later start restores and
// raises the window, and the forwarded command line is opened through the window's dispatch once
// the event that carried it has finished.
//
// With KORVATA_TRACE_INSTANCE set, the window's start, each forwarded command line and what it
// opened are written to standard output (tab-separated lines), for tests that drive real processes.
class TOtherInstanceHook : public QObject
{
    Q_OBJECT
public:
    // Whether what the window shows may be replaced (unsaved changes saved or let go).
    using ReplaceQuery = std::function<bool()>;
    // Opens a command line's files as the window's own command line does.
    using Opener = std::function<void(const QStringList &commandLine)>;

    // window is raised for each start and carries the event that opens its files; document is
    // what they open into (for the trace).
    TOtherInstanceHook(TSingleInstance &instance, QWidget &window,
                       const TDesignerDocument &document, ReplaceQuery mayReplace, Opener open);

    // The forwarded command lines waiting to open (a dialog is open). Only the latest few wait:
    // each would replace what the one before it opened.
    qsizetype WaitingCount() const { return m_blocks.size(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void received(const QByteArray &block);
    void openForwarded();

    QWidget &m_window;                   // not owned
    const TDesignerDocument &m_document; // not owned
    ReplaceQuery m_mayReplace;
    Opener m_open;
    QQueue<QByteArray> m_blocks; // received, not yet opened, oldest first
};

// The single-instance test of the start: -1 when this process goes on to show its window, else
// the exit code (0: the command line went to the running instance; 1: the test failed, and its
// error was shown).
int TakeInstanceRole(TSingleInstance &instance, const QStringList &arguments);
