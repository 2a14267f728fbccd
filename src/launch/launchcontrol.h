// SPDX-License-Identifier: MIT
#pragma once

#include "launch/debuglog.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>

class TExecuteThread;
class TPlayerChannel;

// Starts the course player: keeps a local copy of the player archive's files in a target
// folder up to date, checks the executable, builds its command line, starts it on a thread
// and talks with it through the player channel. Nothing is raised to the caller: every step
// reports in the log and the status text. The status strip and the monitor window show this
// object; it needs no display itself.
//
//   control.SetExecutable(QStringLiteral("/srv/SlavePlayer.zip"));
//   control.SetParam(1, QStringLiteral("/BAG=\"course.bag\""));
//   control.Execute();
class TLaunchControl : public QObject
{
    Q_OBJECT
public:
    explicit TLaunchControl(QObject *parent = nullptr);
    ~TLaunchControl() override;

    // Colours of the strip; an invalid Color means the window colour.
    QColor Color() const { return m_color; }
    void SetColor(const QColor &color);
    QColor ArrowColor() const { return m_arrowColor; }
    void SetArrowColor(const QColor &color);

    // The player archive (file path or URL). A new value asks a running player to close and
    // ends the start thread's wait.
    QString Executable() const { return m_executable; }
    void SetExecutable(const QString &executable);
    // The decoded location and the player's file name in the target folder.
    QString DecodedExecutable() const { return m_decodedExecutable; }
    QString ExecutableFileName() const { return m_executableFileName; }

    QString LocalBaggage() const { return m_localBaggage; }
    void SetLocalBaggage(const QString &value) { m_localBaggage = value; }
    bool NoExistingProcessMessage() const { return m_noExistingProcessMessage; }
    void SetNoExistingProcessMessage(bool value) { m_noExistingProcessMessage = value; }

    QString LmsUrl() const { return m_lmsUrl; }
    void SetLmsUrl(const QString &value) { m_lmsUrl = value; }
    QString LmsUserName() const { return m_lmsUserName; }
    void SetLmsUserName(const QString &value) { m_lmsUserName = value; }
    QString LmsFirstName() const { return m_lmsFirstName; }
    void SetLmsFirstName(const QString &value) { m_lmsFirstName = value; }
    QString LmsLastName() const { return m_lmsLastName; }
    void SetLmsLastName(const QString &value) { m_lmsLastName = value; }
    QString LmsCourseID() const { return m_lmsCourseID; }
    void SetLmsCourseID(const QString &value) { m_lmsCourseID = value; }
    QString LmsGroupID() const { return m_lmsGroupID; }
    void SetLmsGroupID(const QString &value) { m_lmsGroupID = value; }

    // Bandwidth test: the baggage and item read, the address sent and the receiving form.
    // RemoteBaggage and PostURL default to the settings "Launch/RemoteBaggage" and
    // "Launch/PostURL".
    QString RemoteBaggage() const { return m_remoteBaggage; }
    void SetRemoteBaggage(const QString &value) { m_remoteBaggage = value; }
    QString BaggageItem() const { return m_baggageItem; }
    void SetBaggageItem(const QString &value) { m_baggageItem = value; }
    QString EMail() const { return m_email; }
    void SetEMail(const QString &value) { m_email = value; }
    QString PostURL() const { return m_postUrl; }
    void SetPostURL(const QString &value) { m_postUrl = value; }

    // Param1 to Param6 (number 1 to 6).
    QString Param(int number) const;
    void SetParam(int number, const QString &value);

    bool TerminateOnDestroy() const { return m_terminateOnDestroy; }
    void SetTerminateOnDestroy(bool value) { m_terminateOnDestroy = value; }
    bool ProgressMode() const { return m_progressMode; }
    void SetProgressMode(bool value) { m_progressMode = value; }
    bool DontWait() const { return m_dontWait; }
    void SetDontWait(bool value) { m_dontWait = value; }
    bool CloseContainer() const { return m_closeContainer; }
    void SetCloseContainer(bool value) { m_closeContainer = value; }
    // The program's own version.
    QString FileVersion() const;
    // Placeholders allowed; the launch stores the expanded folder back.
    QString TargetDir() const { return m_targetDir; }
    void SetTargetDir(const QString &value) { m_targetDir = value; }

    // Events.
    std::function<void(TLaunchControl *sender)> OnTerminated;
    std::function<void(TLaunchControl *sender)> OnExecuted;
    std::function<void(TLaunchControl *sender)> OnBeforeExecuting;
    std::function<void(const QString &text)> OnCopyData;
    std::function<void()> OnClosing;
    std::function<void(int maximum, int position)> OnProgress;

    // Starts the player asynchronously unless one is already running.
    void Execute();
    // The launch sequence itself (what Execute queues); true when the player was started.
    bool RunLaunchSequence();
    // Asks the started player to close / ends it.
    void CloseRunningPlayer();
    void TerminateRunningPlayer();
    // Queues the bandwidth test: 0 plain HTTP, 1 the baggage server.
    void TestBandwidth(int variant);
    void RunBandwidthTest(int variant);
    // Aborts loading or extracting (Escape).
    void RequestAbort() { m_abort.store(true); }

    // The status text and the log.
    QString StatusText() const { return m_status; }
    TDebugLog &Log() { return *m_log; }
    // The channel's socket name handed to the player as "/Window=".
    QString WindowName() const;
    // The process id of the player that announced itself on the channel, or 0.
    qint64 PlayerWindowPid() const;
    // Bytes read from the player archive by the last launch.
    qint64 ArchiveBytesRead() const { return m_archiveBytesRead; }

    // Baggage tracing switched from the monitor; traced texts are logged with "> " while
    // tracing output is shown (the monitor is visible).
    void SetTraceCheckpoints(bool on);
    bool TraceCheckpoints() const { return m_traceCheckpoints; }
    void SetTraceHttpMessages(bool on) { m_traceHttp = on; }
    bool TraceHttpMessages() const { return m_traceHttp; }
    void SetTraceVisible(bool visible) { m_traceVisible = visible; }
    // Adds a traced text (from a baggage trace hook).
    void AddTrace(const QString &text);

    // The settings file that may override the target folder: "Brightfold/qzLaunch.ini" in the
    // user's configuration folder unless set otherwise. Settings kept in the old shared place
    // ("qzLaunch.ini" in the system-drive cache folder) are carried over once at the first launch.
    QString LauncherSettingsFile() const { return m_settingsFile; }
    void SetLauncherSettingsFile(const QString &file)
    {
        m_settingsFile = file;
        m_oldSettingsFile.clear();
    }
    static QString DefaultLauncherSettingsFile();
    // Copies oldFile to newFile when newFile does not exist yet and oldFile is a regular file of
    // this user (not a link, not another user's file in the shared folder); whether it did.
    static bool CarryOverLauncherSettings(const QString &oldFile, const QString &newFile);
    // The folder rule: the settings file's [Launcher] TargetDir when set, else targetDir, else
    // "<AppTarnLmsDir>"; expanded, with a trailing "/".
    static QString ResolveTargetFolder(const QString &settingsFile, const QString &targetDir);

    // The id of another process of this user, not this one, started from a file of the given
    // name (case-insensitive); 0 when none.
    static qint64 FindProcessByName(const QString &executableFileName);

Q_SIGNALS:
    void StatusChanged(const QString &text);
    void ProgressChanged(int maximum, int position);
    void ColorsChanged();
    // The player started and CloseContainer is set: the window holding the control should close.
    void CloseContainerRequested();

private:
    void AddLog(const QString &line) { m_log->Add(line); }
    void SetStatus(const QString &text);
    void Progress(int maximum, int position);
    bool Failed(const QString &line);
    void ShowAlreadyExecuting(bool answers, const std::function<void()> &terminate);
    void ThreadExecuted();
    void ThreadFinished(const QString &error);
    bool AbortRequested();

    QColor m_color;
    QColor m_arrowColor = Qt::black;
    QString m_executable, m_decodedExecutable, m_executableFileName;
    QString m_localBaggage;
    bool m_noExistingProcessMessage = false;
    QString m_lmsUrl, m_lmsUserName, m_lmsFirstName, m_lmsLastName, m_lmsCourseID, m_lmsGroupID;
    QString m_remoteBaggage, m_baggageItem, m_email, m_postUrl;
    QString m_params[6];
    bool m_terminateOnDestroy = false;
    bool m_progressMode = false;
    bool m_dontWait = false;
    bool m_closeContainer = false;
    QString m_targetDir;
    QString m_settingsFile;
    QString m_oldSettingsFile; // carried over once into m_settingsFile; empty when set otherwise

    QString m_status;
    TDebugLog *m_log;                  // Qt child
    TPlayerChannel *m_channel;         // Qt child
    QPointer<TExecuteThread> m_thread; // deletes itself
    std::atomic<bool> m_abort{false};
    bool m_running = false; // a launch sequence or bandwidth test is under way
    qint64 m_archiveBytesRead = 0;
    bool m_traceCheckpoints = false;
    bool m_traceHttp = false;
    bool m_traceVisible = false;
};
