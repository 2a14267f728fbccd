// SPDX-License-Identifier: MIT
#include "launch/launchcontrol.h"

#include "baggage/baggage.h"
#include "launch/archiveupdater.h"
#include "launch/bandwidthtest.h"
#include "launch/executethread.h"
#include "launch/playerchannel.h"
#include "launch/playercommandline.h"
#include "launch/playerintegrity.h"
#include "util/errors.h"
#include "util/folders.h"
#include "util/messageservice.h"
#include "util/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Brings the player's files up to date from an archive, starts the player and stays in touch with
// it. Execute looks for a running player and otherwise queues RunLaunchSequence, which updates the
// target folder, builds the command line, checks the program and hands it to a start thread. That
// thread reports back through ThreadExecuted and ThreadFinished, while a channel carries text,
// pings and close requests. Launch and bandwidth test share m_running, so neither begins while the
// other works.
const QString kCaption = QStringLiteral("Tarn Interface");
constexpr int kAnswerTimeoutMs = 1000;

// The file name the process was started from; the kernel's short name when the link cannot be
// read. A program file replaced since its start still names the process.
QString ProcessName(const QString &procDir)
{
    QString target = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
    if (!target.isEmpty()) {
        // The kernel adds this 10-character mark when the program file has been removed or
        // replaced: "/opt/player (deleted)" yields "player".
        if (target.endsWith(QLatin1String(" (deleted)")))
            target.chop(10);
        return target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
    }
    QFile comm(procDir + QStringLiteral("/comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// The kernel keeps the first 15 bytes of a program's name as its short name.
constexpr qsizetype kShortNameLength = 15;

bool IsZombie(const QString &procDir)
{
    QFile stat(procDir + QStringLiteral("/stat"));
    // A process whose stat file cannot be opened counts as ended, since it has usually gone since
    // the folder was listed.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The name stands in brackets and may itself contain ")", so the search runs from the end. The
    // state letter follows after one blank: in "42 (a)b) Z 1" the last ")" is at 7 and the "Z" at
    // 9.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() && line[close + 2] == 'Z';
}
} // namespace

TLaunchControl::TLaunchControl(QObject *parent)
    : QObject(parent), m_baggageItem(QStringLiteral("_EX.ADB")),
      m_settingsFile(DefaultLauncherSettingsFile()),
      m_oldSettingsFile(SystemDriveCacheFolder() + QStringLiteral("qzLaunch.ini")),
      m_log(new TDebugLog(this)), m_channel(new TPlayerChannel(this))
{
    m_remoteBaggage = SettingValue(QStringLiteral("Launch/RemoteBaggage"), QString()).toString();
    m_postUrl = SettingValue(QStringLiteral("Launch/PostURL"), QString()).toString();
    AddLog(QStringLiteral("Version: %1").arg(FileVersion()));
    connect(m_channel, &TPlayerChannel::PlayerClosing, this, [this] {
        if (OnClosing)
            OnClosing();
    });
    connect(m_channel, &TPlayerChannel::TextReceived, this, [this](const QString &text) {
        AddLog(QStringLiteral("Received: %1").arg(text));
        if (OnCopyData)
            OnCopyData(text);
    });
}

TLaunchControl::~TLaunchControl()
{
    if (m_thread) {
        // The close request has to go out while the channel still exists.
        if (m_channel->HasPlayer())
            m_channel->SendClose();
        // The start thread loses its handlers; it ends its wait, since nobody hears of the end.
        m_thread->disconnect(this);
        // The channel goes away with the control: only the system's request can still reach
        // the player.
        if (m_terminateOnDestroy)
            if (const qint64 pid = RunningPlayerPid())
                ::kill(pid_t(pid), SIGTERM);
        // A thread waiting for the player looks at the stop flag about every 100 ms, so the wait
        // for the thread is normally short.
        m_thread->Stop();
        m_thread->wait();
    }
    // The hook holds a pointer to this control and must not outlive it.
    if (m_traceCheckpoints)
        Baggage().SetCheckpointHook(nullptr);
}

void TLaunchControl::SetColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    Q_EMIT ColorsChanged();
}

void TLaunchControl::SetArrowColor(const QColor &color)
{
    if (color == m_arrowColor)
        return;
    m_arrowColor = color;
    Q_EMIT ColorsChanged();
}

void TLaunchControl::SetExecutable(const QString &executable)
{
    if (executable == m_executable)
        return;
    // The player of the former executable is asked to close and the wait for it ended before the
    // names change. The pause below blocks the caller for 100 ms, whether or not a player was
    // running.
    m_channel->SendClose();
    if (m_thread)
        m_thread->Stop();
    QThread::msleep(100);
    m_executable = executable;
    // The decoded form is what the launch uses as the archive's location, and the player's file
    // name is derived from it.
    m_decodedExecutable = DecodePercentEscapes(executable);
    m_executableFileName = PlayerExecutableName(m_decodedExecutable);
}

QString TLaunchControl::Param(int number) const
{
    // Parameters are numbered from 1 to 6 and stored from index 0. Another number reads as empty
    // here and is ignored by SetParam.
    return number >= 1 && number <= 6 ? m_params[number - 1] : QString();
}

void TLaunchControl::SetParam(int number, const QString &value)
{
    if (number >= 1 && number <= 6)
        m_params[number - 1] = value;
}

QString TLaunchControl::FileVersion() const
{
    return QStringLiteral(KORVATA_VERSION);
}

QString TLaunchControl::WindowName() const
{
    return m_channel->ServerName();
}

qint64 TLaunchControl::PlayerWindowPid() const
{
    return m_channel->PlayerPid();
}

void TLaunchControl::SetStatus(const QString &text)
{
    if (text == m_status)
        return;
    m_status = text;
    Q_EMIT StatusChanged(text);
}

void TLaunchControl::Progress(int maximum, int position)
{
    Q_EMIT ProgressChanged(maximum, position);
    if (OnProgress)
        OnProgress(maximum, position);
}

bool TLaunchControl::Failed(const QString &line)
{
    // The result is the same in each case, so that the launch sequence can report a failure and
    // leave in one statement.
    AddLog(line);
    SetStatus(QStringLiteral("Error!"));
    return false;
}

bool TLaunchControl::AbortRequested()
{
    // Let the Escape key reach the strip while the work runs on the main thread.
    QCoreApplication::processEvents();
    return m_abort.load();
}

void TLaunchControl::ShowAlreadyExecuting(bool answers, const std::function<void()> &terminate)
{
    // A player that answers is left alone; only one that stays silent may be terminated, and only
    // after a yes. Neither way starts a new player: that takes another Execute.
    if (answers) {
        MessageService::show(kCaption, QStringLiteral("Already executing!"), MsgIcon::Error);
        return;
    }
    if (MessageService::show(kCaption,
                             QStringLiteral("Already executing!\r\n\r\nTerminate Process?"),
                             MsgIcon::Question, mbYes | mbNo) == mbYes)
        terminate();
}

void TLaunchControl::Execute()
{
    if (m_running)
        return;
    if (const qint64 pid = RunningPlayerPid()) {
        AddLog(QStringLiteral("Already executing (known process)!"));
        // A player connected to this control's channel is pinged there; another one is reached
        // through its own server, found by process id.
        const bool answers = m_channel->PlayerPid() == pid
                                 ? m_channel->PingPlayer(kAnswerTimeoutMs)
                                 : TPlayerChannel::PingPlayerServer(pid, kAnswerTimeoutMs);
        ShowAlreadyExecuting(answers, [this] { TerminateRunningPlayer(); });
        return;
    }
    // Catches a player that this program did not start or no longer tracks.
    if (const qint64 pid = FindProcessByName(m_executableFileName)) {
        AddLog(QStringLiteral("Already executing (unknown process)!"));
        const bool answers = m_channel->PlayerPid() == pid
                                 ? m_channel->PingPlayer(kAnswerTimeoutMs)
                                 : TPlayerChannel::PingPlayerServer(pid, kAnswerTimeoutMs);
        ShowAlreadyExecuting(answers, [pid] { ::kill(pid_t(pid), SIGKILL); });
        return;
    }
    // Queued, so Execute returns before the work begins; the outcome is seen only through the log,
    // the status and the callbacks.
    QMetaObject::invokeMethod(this, &TLaunchControl::RunLaunchSequence, Qt::QueuedConnection);
}

QString TLaunchControl::DefaultLauncherSettingsFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Brightfold/qzLaunch.ini");
}

bool TLaunchControl::CarryOverLauncherSettings(const QString &oldFile, const QString &newFile)
{
    if (oldFile.isEmpty() || newFile.isEmpty() || QFileInfo::exists(newFile))
        return false;
    // The old place is open to every user: only a plain file of this user is taken, or another
    // user could choose where the player is unpacked.
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(oldFile).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_uid != ::geteuid())
        return false;
    QFile old(oldFile);
    if (!old.open(QIODevice::ReadOnly))
        return false;
    const QByteArray contents = old.readAll();
    if (!QDir().mkpath(QFileInfo(newFile).absolutePath()))
        return false;
    QSaveFile carried(newFile);
    return carried.open(QIODevice::WriteOnly) && carried.write(contents) == contents.size() &&
           carried.commit();
}

QString TLaunchControl::ResolveTargetFolder(const QString &settingsFile, const QString &targetDir)
{
    QString folder;
    if (QFileInfo::exists(settingsFile)) {
        QSettings settings(settingsFile, QSettings::IniFormat);
        folder = settings.value(QStringLiteral("Launcher/TargetDir")).toString();
    }
    // The settings file wins over the folder set on the control, and the placeholder is the last
    // resort. A missing file and an empty entry count the same.
    if (folder.isEmpty())
        folder = targetDir.isEmpty() ? QStringLiteral("<AppTarnLmsDir>") : targetDir;
    folder = ExpandPlaceholders(folder);
    // The updater expects the trailing "/": "/tmp/player" becomes "/tmp/player/".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool TLaunchControl::RunLaunchSequence()
{
    if (m_running)
        return false;
    m_running = true;
    m_abort.store(false);
    struct Running
    {
        bool &flag;
        ~Running() { flag = false; }
    } running{m_running};

    if (m_executable.isEmpty())
        return Failed(QStringLiteral("No executable specified!"));
    SetStatus(QStringLiteral("Loading..."));

    if (!m_oldSettingsFile.isEmpty()) {
        CarryOverLauncherSettings(m_oldSettingsFile, m_settingsFile);
        m_oldSettingsFile.clear();
    }
    m_targetDir = ResolveTargetFolder(m_settingsFile, m_targetDir);
    QDir().mkpath(m_targetDir);
    Progress(0, 0);

    TArchiveUpdater updater;
    updater.Log = [this](const QString &line) { AddLog(line); };
    updater.Status = [this](const QString &text) { SetStatus(text); };
    updater.Progress = [this](int maximum, int position) { Progress(maximum, position); };
    updater.AbortRequested = [this] { return AbortRequested(); };
    try {
        updater.Update(m_decodedExecutable, m_targetDir);
        m_archiveBytesRead = updater.BytesRead();
    } catch (const Exception &e) {
        m_archiveBytesRead = updater.BytesRead();
        return Failed(QStringLiteral("Cannot update exectuable (%1)!").arg(e.message()));
    }

    TPlayerCommandValues values;
    values.targetDir = m_targetDir;
    values.executableName = m_executableFileName;
    values.windowName = WindowName();
    values.params = QStringList(std::begin(m_params), std::end(m_params));
    values.lmsUrl = m_lmsUrl;
    values.lmsUserName = m_lmsUserName;
    values.lmsFirstName = m_lmsFirstName;
    values.lmsLastName = m_lmsLastName;
    values.lmsCourseID = m_lmsCourseID;
    values.lmsGroupID = m_lmsGroupID;
    const TPlayerCommandLine commandLine = BuildPlayerCommandLine(values);

    const QString localBaggage = DecodePercentEscapes(m_localBaggage);
    if (!localBaggage.isEmpty()) {
        try {
            updater.Update(localBaggage, m_targetDir);
        } catch (const Exception &) {
            return Failed(QStringLiteral("Cannot update local baggage!"));
        }
    }

    if (OnBeforeExecuting)
        OnBeforeExecuting(this);

    if (!QFileInfo(commandLine.program).isFile())
        return Failed(QStringLiteral("Executable does not exist!"));
    if (!IsPlayerIntact(commandLine.program, AcceptedPlayerChecksums())) {
        AddLog(QStringLiteral("Executable has an invalid signature!"));
        QFile::remove(commandLine.program);
        SetStatus(QStringLiteral("Error!"));
        return false;
    }
    // Archives made on other systems carry no permission bits.
    QFile::setPermissions(commandLine.program,
                          QFile::permissions(commandLine.program) | QFile::ExeOwner);

    Progress(100, 100);
    AddLog(QStringLiteral("Executing..."));
    SetStatus(QStringLiteral("Executing..."));
    auto *thread = new TExecuteThread(commandLine.program, commandLine.arguments, m_dontWait);
    m_thread = thread;
    connect(thread, &TExecuteThread::Executed, this, &TLaunchControl::ThreadExecuted);
    connect(thread, &TExecuteThread::Finished, this, &TLaunchControl::ThreadFinished);
    thread->start();
    return true;
}

void TLaunchControl::ThreadExecuted()
{
    if (OnExecuted)
        OnExecuted(this);
    if (m_closeContainer)
        Q_EMIT CloseContainerRequested();
}

void TLaunchControl::ThreadFinished(const QString &error)
{
    // An error means that the player never started, so OnTerminated is not called. An empty one
    // means that the thread is done with it, which with m_dontWait is right after the start.
    if (!error.isEmpty()) {
        AddLog(error);
        return;
    }
    AddLog(QStringLiteral("Terminated."));
    SetStatus(QStringLiteral("Terminated."));
    if (OnTerminated)
        OnTerminated(this);
}

void TLaunchControl::CloseRunningPlayer()
{
    // Read before the close request, so that the comparison below is with the player that was just
    // asked.
    const qint64 announced = m_channel->PlayerPid();
    m_channel->SendClose();
    const qint64 pid = RunningPlayerPid();
    if (pid == 0 || pid == announced)
        return;
    // A started player that never connected to this channel gets the system's close request.
    if (m_channel->SendCloseTo(pid) == 0)
        ::kill(pid_t(pid), SIGTERM);
}

void TLaunchControl::TerminateRunningPlayer()
{
    // SIGKILL cannot be caught, so the player gets no chance to save or tidy up. The tracked id is
    // cleared by the start thread, not here.
    if (const qint64 pid = RunningPlayerPid())
        ::kill(pid_t(pid), SIGKILL);
}

qint64 TLaunchControl::FindProcessByName(const QString &executableFileName)
{
    if (executableFileName.isEmpty())
        return 0;
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList entries =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        // /proc also holds folders such as "sys" that are no processes; only names that are
        // numbers pass.
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || pid == self)
            continue;
        const QString dir = QStringLiteral("/proc/") + entry;
        // Players of other users are theirs to run.
        if (QFileInfo(dir).ownerId() != ::getuid())
            continue;
        const QString name = ProcessName(dir);
        // The names must be equal: program names here carry no extension that would keep a
        // short name such as "sh" from matching the beginning of the player's name. A short
        // name cut by the kernel matches the beginning.
        const bool matches = name.compare(executableFileName, Qt::CaseInsensitive) == 0 ||
                             (name.size() == kShortNameLength &&
                              executableFileName.startsWith(name, Qt::CaseInsensitive));
        // An ended process stays listed until its parent reaps it, and without this check it would
        // keep a new player from starting.
        if (!matches || IsZombie(dir))
            continue;
        return pid;
    }
    return 0;
}

void TLaunchControl::TestBandwidth(int variant)
{
    QMetaObject::invokeMethod(
        this, [this, variant] { RunBandwidthTest(variant); }, Qt::QueuedConnection);
}

void TLaunchControl::RunBandwidthTest(int variant)
{
    // A test asked for during a launch or another test is dropped without a message.
    if (m_running)
        return;
    m_running = true;
    TBandwidthTest test;
    test.Log = [this](const QString &line) { AddLog(line); };
    test.Status = [this](const QString &text) { SetStatus(text); };
    test.Progress = [this](int maximum, int position) { Progress(maximum, position); };
    // Run turns an Exception into a false result, so a failed test still gets to the reset below.
    test.Run(DecodePercentEscapes(m_remoteBaggage), m_baggageItem, variant == 1, m_email,
             m_postUrl);
    m_running = false;
}

void TLaunchControl::SetTraceCheckpoints(bool on)
{
    m_traceCheckpoints = on;
    if (on)
        Baggage().SetCheckpointHook([this](const QString &label) { AddTrace(label); });
    else
        Baggage().SetCheckpointHook(nullptr);
}

void TLaunchControl::AddTrace(const QString &text)
{
    // The baggage traces from its reader threads too; the log lives in the main thread.
    if (QThread::currentThread() != thread()) {
        // The text is captured by value because the call runs after the reader thread has moved
        // on.
        QMetaObject::invokeMethod(
            this, [this, text] { AddTrace(text); }, Qt::QueuedConnection);
        return;
    }
    // Checked when the line arrives in the main thread, so one queued before the trace was hidden
    // is dropped.
    if (m_traceVisible)
        AddLog(QStringLiteral("> ") + text);
}
