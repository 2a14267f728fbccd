// SPDX-License-Identifier: MIT
#include "launchfixture.h"

#include "baggage/baggage.h"
#include "launch/debuglog.h"
#include "launch/debugwindow.h"
#include "launch/launchcontrol.h"
#include "launch/launchstrip.h"
#include "support/planfixtures.h"
#include "util/folders.h"

#include <QAction>
#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <unistd.h>
#include <vector>

namespace {

// Drives the strip, and the monitor window it opens, through a real TLaunchControl. Status,
// progress and log lines flow from the control into the widgets, while a key press or a button
// click acts back on the extraction, the log and its file. The tests read the widgets right after
// the control has acted, except for the end of a player, which they await.
TEST(LaunchStrip, StatusIsCutWithAnEllipsisAndProgressShown)
{
    TLaunchControl control;
    TLaunchStrip strip(control);
    strip.resize(200, strip.sizeHint().height());
    strip.show();
    control.RunLaunchSequence(); // no executable
    EXPECT_EQ(strip.DisplayedText(), QStringLiteral("Error!"));
    // Too narrow for the text: cut with an ellipsis.
    strip.resize(12 + 4 + 16 + 4 + strip.fontMetrics().horizontalAdvance(QStringLiteral("Err")),
                 strip.height());
    EXPECT_TRUE(strip.DisplayedText().endsWith(QChar(0x2026)))
        << strip.DisplayedText().toStdString();
    EXPECT_NE(strip.DisplayedText(), QStringLiteral("Error!"));
    // Sent by hand, so the bar can be checked without an extraction.
    Q_EMIT control.ProgressChanged(100, 40);
    EXPECT_EQ(strip.ProgressBar()->value(), 40);
    EXPECT_EQ(strip.ProgressBar()->height(), 10);
    // QRect::bottom() is the last row inside the rectangle, hence the minus one for a bar that
    // touches the lower edge.
    EXPECT_EQ(strip.ProgressBar()->geometry().bottom(), strip.height() - 1);
}

TEST(LaunchStrip, EscapeAbortsTheExtraction)
{
    QTemporaryDir dir;
    WritePlayerArchive(dir.path() + "/EscPlayer.zip", "EscPlayer");
    TLaunchControl control;
    control.SetLauncherSettingsFile(dir.path() + "/none.ini");
    control.SetTargetDir(dir.path() + "/target");
    control.SetExecutable(dir.path() + "/EscPlayer.zip");
    TLaunchStrip strip(control);
    strip.show();
    // The first extraction progress: the user presses Escape.
    control.OnProgress = [&](int maximum, int position) {
        // Strictly between 0 and 100 means that the extraction is under way: an abort at either
        // end would not show that it can be interrupted.
        if (maximum == 100 && position > 0 && position < 100)
            QTest::keyClick(&strip, Qt::Key_Escape);
    };
    EXPECT_FALSE(control.RunLaunchSequence());
    EXPECT_EQ(control.Log().Lines().last(),
              QStringLiteral("Cannot update exectuable (Operation aborted)!"));
    EXPECT_EQ(control.StatusText(), QStringLiteral("Error!"));
    EXPECT_FALSE(QFile::exists(dir.path() + "/target/EscPlayer"));
    // The next launch is not aborted by the old key press.
    control.OnProgress = nullptr;
    qputenv("TESTPLAYER_OUT", QFile::encodeName(dir.path()));
    qputenv("TESTPLAYER_EXIT_MS", "0");
    bool terminated = false;
    control.OnTerminated = [&](TLaunchControl *) { terminated = true; };
    EXPECT_TRUE(control.RunLaunchSequence());
    EXPECT_TRUE(WaitUntil([&] { return terminated; }));
    // The environment belongs to the whole process, so the variable would reach players started by
    // later tests.
    qunsetenv("TESTPLAYER_EXIT_MS");
}

TEST(LaunchStrip, MonitorOpensBelowAndSwitchesTheLogFileOn)
{
    QTemporaryDir dir;
    TLaunchControl control;
    control.Log().SetFileName(dir.path() + "/qzLaunch.log");
    control.Log().Add(QStringLiteral("before"));
    TLaunchStrip strip(control);
    strip.resize(300, strip.sizeHint().height());
    strip.show();
    EXPECT_FALSE(QFile::exists(dir.path() + "/qzLaunch.log"));

    QTest::mouseClick(strip.DebugButton(), Qt::LeftButton);
    TDebugWindow *monitor = strip.DebugWindow();
    ASSERT_TRUE(monitor->isVisible());
    EXPECT_EQ(monitor->windowTitle(), QStringLiteral("Monitor"));
    EXPECT_TRUE(monitor->Memo()->toPlainText().contains(QStringLiteral("before")));
    control.Log().Add(QStringLiteral("after"));
    EXPECT_TRUE(monitor->Memo()->toPlainText().endsWith(QStringLiteral("after")));
    QFile log(dir.path() + "/qzLaunch.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // "before" was added while the monitor was closed, so it is in the memo but not in the file.
    EXPECT_EQ(log.readAll(), QByteArray("after\n"));

    // Checkpoints are traced into the log while the monitor shows.
    monitor->CheckpointsAction()->setChecked(true);
    Baggage().Checkpoint("TBaggage.Open #1");
    EXPECT_EQ(control.Log().Lines().last(), QStringLiteral("> TBaggage.Open #1"));
    monitor->CheckpointsAction()->setChecked(false);
    Baggage().Checkpoint("TBaggage.Open #2");
    // The last line is still the first checkpoint, so the second one was not traced.
    EXPECT_EQ(control.Log().Lines().last(), QStringLiteral("> TBaggage.Open #1"));

    monitor->ClearAction()->trigger();
    // Clearing has to empty both the display and the log behind it.
    EXPECT_TRUE(monitor->Memo()->toPlainText().isEmpty());
    EXPECT_TRUE(control.Log().Lines().isEmpty());
    EXPECT_EQ(monitor->Bandwidth2Action()->toolTip(),
              QStringLiteral("Bandwidth test baggage server"));
    EXPECT_EQ(monitor->Bandwidth1Action()->toolTip(), QStringLiteral("Bandwidth test plain HTTP"));

    strip.hide();
    EXPECT_FALSE(monitor->isVisible());
}

using apptest::ReadFile;
using apptest::WriteFile;

TEST(DebugLog, NameTakenByALinkOrAnotherUsersFileIsNotWrittenThrough)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("theirs"));
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> plant;
    };
    std::vector<Case> cases = {
        {"link", [&](const QString &path) { ASSERT_TRUE(QFile::link(target, path)); }}};
    if (::geteuid() == 0)
        cases.push_back({"file of another user", [](const QString &path) {
                             WriteFile(path, "theirs");
                             ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534),
                                       0);
                         }});
    const QString ownLog = PrivateRuntimeFolder() + QStringLiteral("/qzLaunch.log");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(target, "theirs");
        QFile::remove(ownLog);
        const QString planted = dir.filePath(QStringLiteral("qzLaunch.log"));
        QFile::remove(planted);
        c.plant(planted);
        TDebugLog log;
        log.SetFileName(planted);
        log.StartLogging();
        log.Add(QStringLiteral("line"));
        EXPECT_EQ(ReadFile(target), QByteArray("theirs"));
        EXPECT_EQ(ReadFile(planted), QByteArray("theirs"));
        EXPECT_EQ(ReadFile(ownLog), QByteArray("line\n"));
    }
}

} // namespace
