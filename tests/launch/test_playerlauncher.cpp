// SPDX-License-Identifier: MIT
#include "launchfixture.h"

#include "launch/baggageviewerlauncher.h"
#include "launch/launchcontrol.h"
#include "launch/playercommandline.h"
#include "launch/playerlauncher.h"
#include "util/folders.h"

namespace {

TEST(PlayerBaggageSwitches, LocalAndRemoteBaggages)
{
    const QString cache = QStringLiteral("/home/u/.local/share/Brightfold/tarnlms/");
    // A remote baggage yields two switches, its address and a cache file named after it:
    // course.bag gives course_CORE.bag. The dot in the folder x.y must not be taken for the
    // extension, and a comma inside quotes does not split the list.
    const struct
    {
        QString list;
        QString switches;
    } cases[] = {
        {"/data/course.bag", "/BAG=\"/data/course.bag\""},
        {"", ""},
        {"http://srv/c/course.bag",
         "/BAG=\"http://srv/c/course.bag\" /BAG=\"" + cache + "course_CORE.bag\""},
        {"/a.bag, httpbag://srv/x.y/main.bag",
         "/BAG=\"/a.bag\" /BAG=\"httpbag://srv/x.y/main.bag\" /BAG=\"" + cache + "main_CORE.bag\""},
        {"\"/my files/a,b.bag\"", "/BAG=\"/my files/a,b.bag\""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TPlayerLauncher::BuildPlayerBaggageSwitches(c.list, cache), c.switches)
            << c.list.toStdString();
    // The switches reach the player as whole arguments, quotes and all.
    EXPECT_EQ(SplitCommandLine(TPlayerLauncher::BuildPlayerBaggageSwitches(
                  QStringLiteral("/my \"odd\" name.bag,/b.bag"), cache)),
              QStringList({"/BAG=/my odd name.bag", "/BAG=/b.bag"}));
    EXPECT_EQ(TPlayerLauncher::BuildPlayerBaggageSwitches(QStringLiteral("http://s/c.bag")),
              "/BAG=\"http://s/c.bag\" /BAG=\"" + AppCacheFolder() + "/c_CORE.bag\"");
}

class PlayerLauncherTest : public PlayerTest
{
};

TEST_F(PlayerLauncherTest, PlayerPressedTwiceClosesAndRestarts)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    TLaunchControl control;
    control.SetLauncherSettingsFile(OutPath() + QStringLiteral("/none.ini"));
    TPlayerLauncher launcher(control);
    launcher.SetArchiveLocation(ArchivePath());
    launcher.SetTargetDir(TargetPath());
    EXPECT_EQ(launcher.TargetDir(), TargetPath());

    launcher.PlayerButtonClick(QStringLiteral("/data/course.bag"));
    ASSERT_TRUE(WaitUntil([&] { return control.PlayerWindowPid() != 0; }));
    const qint64 first = control.PlayerWindowPid();
    EXPECT_EQ(StartedPlayers().first().second.mid(1), QStringList{"/BAG=/data/course.bag"});

    launcher.PlayerButtonClick(QStringLiteral("/data/other.bag"));
    // No waiting here: the first player must be gone when the click returns, and its close event
    // shows that it was asked to close.
    EXPECT_FALSE(ProcessAlive(first));
    EXPECT_TRUE(Events().contains(QStringLiteral("close %1").arg(first)));
    ASSERT_TRUE(WaitUntil(
        [&] { return control.PlayerWindowPid() != 0 && control.PlayerWindowPid() != first; }));
    ASSERT_EQ(StartedPlayers().size(), 2);
    // The players are told apart by process id, so their order in the list does not matter.
    for (const auto &player : StartedPlayers()) {
        if (player.first != first) {
            EXPECT_EQ(player.second.mid(1), QStringList{"/BAG=/data/other.bag"});
        }
    }
}

TEST_F(PlayerLauncherTest, BaggagePressedTwiceClosesTheFirstViewer)
{
    TBaggageViewerLauncher viewer;
    viewer.SetProgram(TestPlayerProgram());
    viewer.BaggageButtonClick(QStringLiteral("/my courses/a.bag,/b.bag"));
    const qint64 first = viewer.ViewerPid();
    // The process id is known at once, but the arguments appear only when the process has run far
    // enough.
    ASSERT_NE(first, 0);
    ASSERT_TRUE(WaitUntil([&] { return StartedPlayers().size() == 1; }));
    EXPECT_EQ(StartedPlayers().first().second,
              QStringList({"/ALLOWINSTANCE", "/my courses/a.bag,/b.bag"}));

    viewer.BaggageButtonClick(QStringLiteral("/c.bag"));
    const qint64 second = viewer.ViewerPid();
    EXPECT_NE(second, first);
    EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(first); }));
    ASSERT_TRUE(WaitUntil([&] { return StartedPlayers().size() == 2; }));
    EXPECT_TRUE(ProcessAlive(second));
    viewer.CloseBaggageView();
    // The id is forgotten immediately, while the end of the process may take a moment.
    EXPECT_EQ(viewer.ViewerPid(), 0);
    EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(second); }));
}

} // namespace
