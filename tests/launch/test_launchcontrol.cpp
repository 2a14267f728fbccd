// SPDX-License-Identifier: MIT
#include "launchfixture.h"
#include "support/planfixtures.h"

#include "launch/executethread.h"
#include "launch/launchcontrol.h"
#include "util/folders.h"
#include "util/messageservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

// Launches a test player from an archive and compares the control's log, status text and callbacks
// with what the player recorded about itself. A typical test writes the archive, sets environment
// variables that steer the player, launches, and then polls with WaitUntil, because the player's
// announcement and its end arrive later than the launch call returns. The variables must be set
// before the launch, as the player gets its environment when it starts. The two tests at the end
// do without the fixture and check how the target folder is chosen and how processes are found by
// name.
class LaunchControlTest : public PlayerTest
{
protected:
    // The base class comes first, since the paths used here come from it. A TargetDir in the
    // settings file would win over SetTargetDir, so the control is pointed at a file in the test's
    // own output folder.
    void SetUp() override
    {
        PlayerTest::SetUp();
        control = std::make_unique<TLaunchControl>();
        control->SetLauncherSettingsFile(OutPath() + QStringLiteral("/none.ini"));
        control->SetTargetDir(TargetPath());
        control->OnExecuted = [this](TLaunchControl *) { ++executed; };
        control->OnTerminated = [this](TLaunchControl *) { ++terminated; };
        control->OnClosing = [this] { ++closing; };
    }
    // The control goes first: its callbacks use this fixture, and its destructor may still have to
    // ask a running player to close.
    void TearDown() override
    {
        control.reset();
        PlayerTest::TearDown();
    }

    // Launches and waits until the started player has announced itself.
    qint64 LaunchAndWaitForPlayer()
    {
        control->SetExecutable(ArchivePath());
        // EXPECT is used because the ASSERT macros cannot stand in a function that returns a
        // value. If the player does not announce itself, the caller gets 0 as the pid.
        EXPECT_TRUE(control->RunLaunchSequence()) << Lines().join('\n').toStdString();
        EXPECT_TRUE(WaitUntil([this] { return control->PlayerWindowPid() != 0; }));
        return control->PlayerWindowPid();
    }
    QStringList Lines() const { return control->Log().Lines(); }

    std::unique_ptr<TLaunchControl> control;
    // Counted by the callbacks set in SetUp; a control that a test creates itself leaves them
    // unchanged.
    int executed = 0, terminated = 0, closing = 0;
};

TEST_F(LaunchControlTest, FirstLaunchUnpacksAndStartsThePlayerWithItsArguments)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    control->SetParam(1, QStringLiteral("KEY=<TempDir>/a b"));
    // Parameter 3 reaches the player as two arguments, without the outer quotes, and the doubled
    // quote inside the second one becomes a single quote. Parameter 1 has a blank but no quotes
    // and stays one argument.
    control->SetParam(3, QStringLiteral("/BAG=\"x y.bag\" /BAG=\"z\"\"q.bag\""));
    control->SetLmsUrl(QStringLiteral("http://lms.example/a?b=c"));
    control->SetLmsUserName(QStringLiteral("Ann Lee"));
    control->SetLmsCourseID(QStringLiteral("C1"));
    control->SetLmsGroupID(QStringLiteral("G 2"));
    const qint64 pid = LaunchAndWaitForPlayer();

    // An entry holds the pid and the arguments as the player itself recorded them, so this checks
    // what really arrived in the process. The list must have an entry before first() is used.
    ASSERT_EQ(StartedPlayers().size(), 1);
    EXPECT_EQ(StartedPlayers().first().first, pid);
    EXPECT_EQ(StartedPlayers().first().second,
              QStringList({QStringLiteral("/Window=") + control->WindowName(),
                           QStringLiteral("KEY=") + TempFolder() + QStringLiteral("/a b"),
                           QStringLiteral("/BAG=x y.bag"), QStringLiteral("/BAG=z\"q.bag"),
                           QStringLiteral("/LmsUrl=http://lms.example/a?b=c"),
                           QStringLiteral("/LmsUserName=Ann Lee"),
                           QStringLiteral("/LmsCourseID=C1"), QStringLiteral("/LmsGroupID=G 2")}));
    EXPECT_EQ(control->StatusText(), QStringLiteral("Executing..."));
    EXPECT_EQ(executed, 1);
    // Files carry the entries' dates.
    EXPECT_EQ(QFileInfo(TargetPath() + PlayerName()).lastModified().toSecsSinceEpoch(), 1700000000);
    EXPECT_EQ(QFileInfo(TargetPath() + "data/readme.txt").lastModified().toSecsSinceEpoch(),
              1700000000);
    const QStringList expected = {
        QStringLiteral("Creating baggage stream..."),
        QStringLiteral("Stream size: %1 bytes").arg(QFileInfo(ArchivePath()).size()),
        QStringLiteral("Creating archive..."),
        QStringLiteral("Loading archive..."),
        QStringLiteral("Archive loaded."),
        QStringLiteral("Enumerating archive..."),
        QStringLiteral("Creating %1 ").arg(PlayerName()),
        QStringLiteral("Base directory: %1").arg(TargetPath()),
        QStringLiteral("Extracting..."),
        QStringLiteral("Executing...")};
    EXPECT_EQ(Lines().mid(1), expected);
    EXPECT_EQ(Lines().first(), QStringLiteral("Version: ") + control->FileVersion());

    // Closing: the player answers with command 4 and ends; the wait ends with "Terminated.".
    control->CloseRunningPlayer();
    // The end of the player is noticed through the event loop, so the callback has to be awaited
    // before the status and the log are read.
    ASSERT_TRUE(WaitUntil([this] { return terminated == 1; }));
    EXPECT_EQ(closing, 1);
    EXPECT_EQ(control->StatusText(), QStringLiteral("Terminated."));
    EXPECT_EQ(Lines().last(), QStringLiteral("Terminated."));
    EXPECT_FALSE(ProcessAlive(pid));
}

TEST_F(LaunchControlTest, SecondExecuteWhilePlayerAnswersStartsNothing)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    LaunchAndWaitForPlayer();
    // Created after the launch, so it records just the message that Execute causes.
    MessageRecorder recorder;
    control->Execute();
    // Gives a start that was queued by mistake the chance to happen before the players are
    // counted.
    QCoreApplication::processEvents();
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0].caption, QStringLiteral("Tarn Interface"));
    EXPECT_EQ(recorder.messages[0].text, QStringLiteral("Already executing!"));
    EXPECT_EQ(recorder.messages[0].icon, MsgIcon::Error);
    EXPECT_EQ(Lines().last(), QStringLiteral("Already executing (known process)!"));
    EXPECT_EQ(StartedPlayers().size(), 1);
}

TEST_F(LaunchControlTest, HungPlayerLeadsToTheTerminateQuestion)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    qputenv("TESTPLAYER_MODE", "hang");
    const qint64 pid = LaunchAndWaitForPlayer();
    // No comes first, because Yes ends the player and would leave nothing to ask about. Each turn
    // has its own recorder, so the message count starts at zero again.
    for (const MsgButton answer : {mbNo, mbYes}) {
        MessageRecorder recorder(answer);
        control->Execute();
        ASSERT_EQ(recorder.messages.size(), 1);
        EXPECT_EQ(recorder.messages[0].text,
                  QStringLiteral("Already executing!\r\n\r\nTerminate Process?"));
        EXPECT_EQ(recorder.messages[0].icon, MsgIcon::Question);
        EXPECT_EQ(recorder.messages[0].buttons, unsigned(mbYes | mbNo));
        // After Yes the process may take a moment to go, so its end is awaited below the loop
        // instead of being checked here.
        if (answer == mbNo) {
            EXPECT_TRUE(ProcessAlive(pid));
        }
    }
    EXPECT_TRUE(WaitUntil([this] { return terminated == 1; }));
    EXPECT_FALSE(ProcessAlive(pid));
}

TEST_F(LaunchControlTest, PlayerUnknownToTheControlIsFoundByItsName)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    // Without waiting, the started process is forgotten at once.
    control->SetDontWait(true);
    const qint64 pid = LaunchAndWaitForPlayer();
    // Here the callback means that the control has let go of the process, not that the process has
    // ended.
    ASSERT_TRUE(WaitUntil([this] { return terminated == 1; }));

    // A second control has no pid of its own for the player, so the search by name is its one way
    // to find it.
    TLaunchControl other;
    other.SetExecutable(ArchivePath());
    EXPECT_EQ(TLaunchControl::FindProcessByName(other.ExecutableFileName()), pid);
    MessageRecorder recorder(mbYes);
    other.Execute();
    EXPECT_EQ(other.Log().Lines().last(), QStringLiteral("Already executing (unknown process)!"));
    ASSERT_EQ(recorder.messages.size(), 1);
    // It has no player server to answer on: the terminate question, and Yes ends it.
    EXPECT_EQ(recorder.messages[0].text,
              QStringLiteral("Already executing!\r\n\r\nTerminate Process?"));
    EXPECT_TRUE(WaitUntil([pid] { return !ProcessAlive(pid); }));
}

TEST_F(LaunchControlTest, UpToDateTargetStartsWithoutExtracting)
{
    // Extracted once, then: the same archive, one with older dates, one with newer dates.
    WritePlayerArchive(ArchivePath(), PlayerName());
    // Makes the player end by itself. Each launch below waits for that end, since a player still
    // running would turn the next launch into an "Already executing!" case.
    qputenv("TESTPLAYER_EXIT_MS", "0");
    control->SetExecutable(ArchivePath());
    ASSERT_TRUE(control->RunLaunchSequence());
    ASSERT_TRUE(WaitUntil([this] { return terminated == 1; }));
    const qint64 archiveSize = QFileInfo(ArchivePath()).size();

    control->Log().Clear();
    ASSERT_TRUE(control->RunLaunchSequence());
    ASSERT_TRUE(WaitUntil([this] { return terminated == 2; }));
    EXPECT_FALSE(Lines().contains(QStringLiteral("Extracting...")));
    // Only the directory at the archive's end was read.
    EXPECT_LT(control->ArchiveBytesRead(), archiveSize / 4);

    // An archive with older dates: the files, newer than its entries, stay.
    TPlayerArchiveOptions older;
    // The entries' 1600000000 lies before the files' 1700000000, so nothing is extracted and the
    // files keep their date.
    older.date = QDateTime::fromSecsSinceEpoch(1600000000);
    WritePlayerArchive(ArchivePath(), PlayerName(), older);
    control->Log().Clear();
    ASSERT_TRUE(control->RunLaunchSequence());
    ASSERT_TRUE(WaitUntil([this] { return terminated == 3; }));
    EXPECT_FALSE(Lines().contains(QStringLiteral("Extracting...")));
    EXPECT_EQ(QFileInfo(TargetPath() + PlayerName()).lastModified().toSecsSinceEpoch(), 1700000000);

    TPlayerArchiveOptions newer;
    // Now 1800000000 lies after the files' 1700000000, so they are replaced. As the file exists
    // already, the log says "Updating" where the first launch said "Creating".
    newer.date = QDateTime::fromSecsSinceEpoch(1800000000);
    WritePlayerArchive(ArchivePath(), PlayerName(), newer);
    control->Log().Clear();
    ASSERT_TRUE(control->RunLaunchSequence());
    ASSERT_TRUE(WaitUntil([this] { return terminated == 4; }));
    EXPECT_TRUE(Lines().contains(QStringLiteral("Updating %1 ").arg(PlayerName())));
    EXPECT_TRUE(Lines().contains(QStringLiteral("Extracting...")));
    // The size comes from the first archive, which differs from this one just in its dates.
    // Reading at least half of it shows that the contents were read, against less than a quarter
    // when the target was up to date.
    EXPECT_GE(control->ArchiveBytesRead(), archiveSize / 2);
    EXPECT_EQ(QFileInfo(TargetPath() + PlayerName()).lastModified().toSecsSinceEpoch(), 1800000000);
    EXPECT_EQ(StartedPlayers().size(), 4);
}

TEST_F(LaunchControlTest, TamperedExecutableIsDeletedAndNotStarted)
{
    TPlayerArchiveOptions tampered;
    tampered.tamper = true;
    WritePlayerArchive(ArchivePath(), PlayerName(), tampered);
    control->SetExecutable(ArchivePath());
    // The check comes before the start, so the launch call itself reports the failure.
    EXPECT_FALSE(control->RunLaunchSequence());
    EXPECT_EQ(Lines().last(), QStringLiteral("Executable has an invalid signature!"));
    EXPECT_EQ(control->StatusText(), QStringLiteral("Error!"));
    EXPECT_FALSE(QFileInfo::exists(TargetPath() + PlayerName()));
    // Runs queued calls, so that a start left in the queue would be seen in StartedPlayers.
    QCoreApplication::processEvents();
    EXPECT_TRUE(StartedPlayers().isEmpty());
}

TEST_F(LaunchControlTest, FailingStepsReportInLogAndStatus)
{
    TPlayerArchiveOptions noExecutable;
    noExecutable.withExecutable = false;
    WritePlayerArchive(OutPath() + "/NoExe.zip", "NoExe", noExecutable);
    WritePlayerArchive(ArchivePath(), PlayerName());
    QFile junk(OutPath() + "/Junk.zip");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // A hundred equal bytes hold no zip directory, so the file opens but is refused as an archive.
    junk.write(QByteArray(100, 'x'));
    junk.close();
    const QString missing = OutPath() + "/Missing.zip";

    // A row names the executable archive, the local baggage and the log line the launch must end
    // with. The last row has a good executable archive, which shows that missing baggage alone
    // stops the launch.
    struct Case
    {
        QString executable;
        QString localBaggage;
        QString lastLine;
    } cases[] = {
        {QString(), QString(), QStringLiteral("No executable specified!")},
        {OutPath() + "/NoExe.zip", QString(), QStringLiteral("Executable does not exist!")},
        {OutPath() + "/Junk.zip", QString(),
         QStringLiteral("Cannot update exectuable (Not a zip archive)!")},
        {missing, QString(),
         QStringLiteral("Cannot update exectuable (TBaggageStream.Create failed (%1)!\r\n"
                        "Cannot open file \"%1\". No such file or directory)!")
             .arg(missing)},
        {ArchivePath(), missing, QStringLiteral("Cannot update local baggage!")},
    };
    for (const Case &c : cases) {
        // A new control for each row keeps the log and the status of one failure out of the next.
        TLaunchControl fresh;
        fresh.SetLauncherSettingsFile(OutPath() + QStringLiteral("/none.ini"));
        fresh.SetTargetDir(TargetPath());
        fresh.SetExecutable(c.executable);
        fresh.SetLocalBaggage(c.localBaggage);
        EXPECT_FALSE(fresh.RunLaunchSequence()) << c.lastLine.toStdString();
        EXPECT_EQ(fresh.Log().Lines().last(), c.lastLine);
        EXPECT_EQ(fresh.StatusText(), QStringLiteral("Error!"));
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(StartedPlayers().isEmpty());
}

TEST_F(LaunchControlTest, LocalBaggageIsBroughtUpToDateBeforeStarting)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    TPlayerArchiveOptions dataOnly;
    dataOnly.withExecutable = false;
    // The baggage's 1750000000 is later than the player archive's 1700000000, so its readme.txt
    // must replace the one just unpacked. Had the baggage been skipped, the file would still carry
    // 1700000000.
    dataOnly.date = QDateTime::fromSecsSinceEpoch(1750000000);
    WritePlayerArchive(OutPath() + "/Local.zip", "unused", dataOnly);
    control->SetLocalBaggage(OutPath() + "/Local.zip");
    qputenv("TESTPLAYER_EXIT_MS", "0");
    control->SetExecutable(ArchivePath());
    ASSERT_TRUE(control->RunLaunchSequence());
    // Unpacking is finished when the launch call returns, so the date can be checked without
    // waiting for the player.
    EXPECT_EQ(QFileInfo(TargetPath() + "data/readme.txt").lastModified().toSecsSinceEpoch(),
              1750000000);
    EXPECT_TRUE(WaitUntil([this] { return terminated == 1; }));
}

TEST_F(LaunchControlTest, DontWaitGivesTerminatedAtOnce)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    control->SetDontWait(true);
    const qint64 pid = LaunchAndWaitForPlayer();
    ASSERT_TRUE(WaitUntil([this] { return terminated == 1; }));
    EXPECT_EQ(executed, 1);
    EXPECT_TRUE(ProcessAlive(pid)); // the player runs on
    // The control no longer holds a pid, although the process is alive.
    EXPECT_EQ(RunningPlayerPid(), 0);
}

TEST_F(LaunchControlTest, TextsFromThePlayerReachOnCopyDataAndTheLog)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    // The bar separates the texts. The umlaut and the sharp s show that text beyond ASCII survives
    // the way from the player to the callback.
    qputenv("TESTPLAYER_TEXTS", QStringLiteral("hello|Grüße, 1").toUtf8());
    QStringList texts;
    // Set before the launch, because the player may send its texts as soon as it is connected.
    control->OnCopyData = [&](const QString &text) { texts.append(text); };
    LaunchAndWaitForPlayer();
    ASSERT_TRUE(WaitUntil([&] { return texts.size() == 2; }));
    EXPECT_EQ(texts, QStringList({QStringLiteral("hello"), QStringLiteral("Grüße, 1")}));
    EXPECT_TRUE(Lines().contains(QStringLiteral("Received: hello")));
    EXPECT_TRUE(Lines().contains(QStringLiteral("Received: Grüße, 1")));
}

TEST_F(LaunchControlTest, DestroyingTheControlAsksThePlayerToClose)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    // The pid is kept here, since the control is gone when the process is checked.
    const qint64 pid = LaunchAndWaitForPlayer();
    control.reset();
    EXPECT_TRUE(WaitUntil([pid] { return !ProcessAlive(pid); }));
    // The player writes this event when the close command reaches it, which tells a requested
    // close from a kill.
    EXPECT_TRUE(Events().contains(QStringLiteral("close %1").arg(pid)));
}

TEST_F(LaunchControlTest, NewExecutableAsksThePlayerToClose)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    const qint64 pid = LaunchAndWaitForPlayer();
    // Naming another archive is enough to send the close command; no launch follows.
    control->SetExecutable(OutPath() + "/Other.zip");
    EXPECT_TRUE(WaitUntil([pid] { return !ProcessAlive(pid); }));
    EXPECT_TRUE(Events().contains(QStringLiteral("close %1").arg(pid)));
}

TEST_F(LaunchControlTest, IgnoredCloseRequestThenTerminateEndsThePlayer)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    qputenv("TESTPLAYER_MODE", "ignoreclose");
    const qint64 pid = LaunchAndWaitForPlayer();
    control->CloseRunningPlayer();
    // Waiting for the event makes the next check meaningful: the player has seen the command and
    // is still alive.
    ASSERT_TRUE(WaitUntil([&] { return Events().contains(QStringLiteral("close %1").arg(pid)); }));
    EXPECT_TRUE(ProcessAlive(pid));
    control->TerminateRunningPlayer();
    EXPECT_TRUE(WaitUntil([this] { return terminated == 1; }));
    EXPECT_FALSE(ProcessAlive(pid));
}

TEST_F(LaunchControlTest, TerminateOnDestroyEndsAPlayerThatIgnoresTheCloseCommand)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    qputenv("TESTPLAYER_MODE", "ignoreclose");
    // With false the close command is all the player gets, so it survives the control; with true
    // it must end as well. The recorded events of the first turn remain in the second, which
    // therefore watches the process itself.
    for (const bool terminateOnDestroy : {false, true}) {
        // Replaces the fixture's control, so the settings are made again. The callbacks are left
        // out, and the end is observed through the pid.
        control = std::make_unique<TLaunchControl>();
        control->SetLauncherSettingsFile(OutPath() + QStringLiteral("/none.ini"));
        control->SetTargetDir(TargetPath());
        control->SetTerminateOnDestroy(terminateOnDestroy);
        const qint64 pid = LaunchAndWaitForPlayer();
        control.reset();
        if (terminateOnDestroy) {
            EXPECT_TRUE(WaitUntil([pid] { return !ProcessAlive(pid); }));
        } else {
            // The close command arrived and was ignored.
            ASSERT_TRUE(
                WaitUntil([&] { return Events().contains(QStringLiteral("close %1").arg(pid)); }));
            EXPECT_TRUE(ProcessAlive(pid));
            ::kill(pid_t(pid), SIGKILL);
            // The wait matters for the next turn, whose launch could otherwise find the old player
            // still running.
            EXPECT_TRUE(WaitUntil([pid] { return !ProcessAlive(pid); }));
        }
    }
}

TEST_F(LaunchControlTest, ProgramThatCannotRunIsReportedByTheStartThread)
{
    TPlayerArchiveOptions broken;
    // The program starts with the ELF mark but goes on with filler, so the system cannot run it.
    // The literal is split because "E" is a hex digit and would be read as part of the escape.
    broken.program = QByteArray("\x7F"
                                "ELF") +
                     QByteArray(64, 'x');
    WritePlayerArchive(ArchivePath(), PlayerName(), broken);
    control->SetExecutable(ArchivePath());
    // The sequence succeeds although the program cannot run: the start happens in a thread of its
    // own, and its failure reaches the log later.
    ASSERT_TRUE(control->RunLaunchSequence());
    ASSERT_TRUE(WaitUntil([this] { return Lines().last().startsWith("CreateProcess failed ("); }));
    EXPECT_TRUE(Lines().last().endsWith(")!"));
    QCoreApplication::processEvents();
    // Without a started process there is nothing to report as executed or terminated.
    EXPECT_EQ(executed, 0);
    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(RunningPlayerPid(), 0);
}

TEST(LaunchTargetFolder, SettingsFileThenPropertyThenDefault)
{
    QTemporaryDir dir;
    const QString ini = dir.path() + QStringLiteral("/qzLaunch.ini");
    // The file does not exist yet and the property is empty, which leaves the default folder. In
    // each case here the result ends with exactly one slash.
    EXPECT_EQ(TLaunchControl::ResolveTargetFolder(ini, QString()), AppCacheFolder() + "/");
    EXPECT_EQ(TLaunchControl::ResolveTargetFolder(ini, QStringLiteral("<TempDir>/p")),
              TempFolder() + "/p/");
    {
        // The inner scope destroys the settings object, which writes the file before it is read
        // below. An empty TargetDir counts as not set, so the property still applies.
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("Launcher/TargetDir"), QString());
    }
    EXPECT_EQ(TLaunchControl::ResolveTargetFolder(ini, QStringLiteral("/x/")),
              QStringLiteral("/x/"));
    {
        QSettings settings(ini, QSettings::IniFormat);
        // A value in the file wins over the property, and the placeholder is recognised in
        // capitals too.
        settings.setValue(QStringLiteral("Launcher/TargetDir"), QStringLiteral("<TEMPDIR>/ini"));
    }
    EXPECT_EQ(TLaunchControl::ResolveTargetFolder(ini, QStringLiteral("/x/")),
              TempFolder() + "/ini/");
}

// The launcher's settings live in the user's configuration folder; a file of this user in the old
// shared place is carried over once, and nothing else is.
TEST(LaunchTargetFolder, SettingsMoveFromTheSharedFolderOnce)
{
    EXPECT_EQ(TLaunchControl::DefaultLauncherSettingsFile(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Brightfold/qzLaunch.ini"));
    enum Old { Own, Missing, Link, Foreign };
    const struct
    {
        Old old;
        bool newExists;
        bool carried;
    } cases[] = {
        {Own, false, true},   {Own, true, false},      {Missing, false, false},
        {Link, false, false}, {Foreign, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.old) * 2 + int(c.newExists));
        QTemporaryDir dir;
        const QString old = dir.filePath(QStringLiteral("shared/qzLaunch.ini"));
        const QString carried = dir.filePath(QStringLiteral("config/Brightfold/qzLaunch.ini"));
        ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("shared"))));
        const QByteArray oldText = "[Launcher]\nTargetDir=<TempDir>/old\n";
        if (c.old != Missing) {
            const QString real = c.old == Link ? dir.filePath(QStringLiteral("real.ini")) : old;
            apptest::WriteFile(real, oldText);
            if (c.old == Link) {
                ASSERT_TRUE(QFile::link(real, old));
            }
            if (c.old == Foreign) {
                if (::geteuid() != 0)
                    continue; // only the super-user can give a file away
                ASSERT_EQ(::chown(QFile::encodeName(old).constData(), 4242, 4242), 0);
            }
        }
        const QByteArray newText = "[Launcher]\nTargetDir=<TempDir>/new\n";
        if (c.newExists) {
            ASSERT_TRUE(QDir().mkpath(QFileInfo(carried).absolutePath()));
            apptest::WriteFile(carried, newText);
        }
        EXPECT_EQ(TLaunchControl::CarryOverLauncherSettings(old, carried), c.carried);
        EXPECT_EQ(TLaunchControl::CarryOverLauncherSettings(old, carried), false); // once
        const QString expected = c.carried     ? TempFolder() + "/old/"
                                 : c.newExists ? TempFolder() + "/new/"
                                               : AppCacheFolder() + "/";
        EXPECT_EQ(TLaunchControl::ResolveTargetFolder(carried, QString()), expected);
    }
}

} // namespace

TEST(LaunchProcessSearch, NamesMustBeEqual)
{
    QTemporaryDir dir;
    // The pid in the name, as in "KvSl4321", keeps test programs running side by side from finding
    // each other's process.
    const QString name = QStringLiteral("KvSl%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), dir.path() + "/" + name));
    QProcess sleeper;
    sleeper.start(dir.path() + "/" + name, {QStringLiteral("60")});
    ASSERT_TRUE(sleeper.waitForStarted(10000));
    EXPECT_EQ(TLaunchControl::FindProcessByName(name), sleeper.processId());
    // Upper and lower case do not matter, but the length does: neither a longer name nor the first
    // three letters may match.
    EXPECT_EQ(TLaunchControl::FindProcessByName(name.toLower()), sleeper.processId());
    EXPECT_EQ(TLaunchControl::FindProcessByName(name + "er"), 0);
    EXPECT_EQ(TLaunchControl::FindProcessByName(name.left(3)), 0);
    sleeper.kill();
    // Waiting also collects the ended child, which could otherwise stay in the process list.
    sleeper.waitForFinished(10000);
    EXPECT_EQ(TLaunchControl::FindProcessByName(name), 0);
}
