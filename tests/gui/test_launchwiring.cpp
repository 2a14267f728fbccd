// SPDX-License-Identifier: MIT
// The player and baggage view commands of the main window, with the test player standing in
// for the course player and for the second designer.
#include "baggage/httptestservers.h"
#include "launch/launchfixture.h"
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "gui/inspectoractions.h"
#include "gui/korvatadesignerform.h"
#include "gui/launchactions.h"
#include "gui/plantreemodel.h"
#include "inspector/nodeinspectorform.h"
#include "launch/baggageviewerlauncher.h"
#include "launch/launchcontrol.h"
#include "launch/launchstrip.h"
#include "launch/playerlauncher.h"
#include "plan/nodeproxy3.h"
#include "util/folders.h"
#include "util/messageservice.h"
#include "util/settings.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// Both demo files are looked up below this folder; the fixture skips its tests if either is
// absent.
const QString kDemoDir = QStringLiteral(KORVATA_BINARY_DIR "/examples/demo");

// With KORVATA_SHOT_DIR set, the screen is saved there as a PNG file for a look by eye.
void saveScreen(const char *name)
{
    const QString dir = qEnvironmentVariable("KORVATA_SHOT_DIR");
    if (!dir.isEmpty()) {
        // Pending paint events are handled first, so that the picture shows the state the test has
        // just set up.
        QCoreApplication::processEvents();
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(dir).filePath(QString::fromLatin1(name)));
    }
}

class LaunchWiring : public PlayerTest
{
protected:
    void SetUp() override
    {
        PlayerTest::SetUp();
        if (!QFile::exists(kDemoDir + QStringLiteral("/demo.bag")) ||
            !QFile::exists(kDemoDir + QStringLiteral("/plans.zip")))
            GTEST_SKIP() << "the demo course is not built";
    }
    // A window whose player comes from location and is unpacked into the test's folder.
    std::unique_ptr<TKorvataDesignerForm> makeForm(const QString &location)
    {
        auto form = std::make_unique<TKorvataDesignerForm>();
        TLaunchActions &launch = *FormChild<TLaunchActions>(*form);
        if (!location.isEmpty())
            launch.PlayerLauncher().SetArchiveLocation(location);
        launch.PlayerLauncher().SetTargetDir(TargetPath());
        launch.LaunchControl().SetLauncherSettingsFile(OutPath() + QStringLiteral("/none.ini"));
        launch.ViewerLauncher().SetProgram(TestPlayerProgram());
        return form;
    }
    // The arguments after "/Window=..." of the player with that process id.
    QStringList switchesOf(qint64 pid) const
    {
        for (const auto &player : StartedPlayers())
            if (player.first == pid)
                return player.second.mid(1);
        return {QStringLiteral("no such player")};
    }

    // As a member of the fixture the recorder outlives the forms, which are local to the tests,
    // and so covers their closing too.
    MessageRecorder messages;
};

TEST_F(LaunchWiring, PlayerGetsThePlanBaggagesAndRestartsAndClosesWithTheWindow)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    auto form = makeForm(ArchivePath());
    TLaunchActions &launch = *FormChild<TLaunchActions>(*form);
    TLaunchControl &control = launch.LaunchControl();
    const QString course = kDemoDir + QStringLiteral("/demo.bag");
    form->OpenCommandFiles({course});
    TreeOf(*form)->setCurrentIndex(ModelOf(*form).index(0, 0));
    ASSERT_EQ(launch.PlayerBaggages(), course);

    launch.PlayerAction()->trigger();
    EXPECT_TRUE(launch.LaunchStrip()->isVisibleTo(form.get()));
    ASSERT_TRUE(WaitUntil([&] { return control.PlayerWindowPid() != 0; }));
    const qint64 first = control.PlayerWindowPid();
    EXPECT_EQ(switchesOf(first), QStringList{"/BAG=" + course});

    // A remote course: the address and the local copy of its core baggage.
    launch.SetPlayerBaggages(QStringLiteral("http://127.0.0.1:9/courses/english.bag"));
    FormChild<QToolButton>(*form, "PlayerButton")->click();
    EXPECT_TRUE(Events().contains(QStringLiteral("close %1").arg(first)));
    EXPECT_FALSE(ProcessAlive(first));
    ASSERT_TRUE(WaitUntil(
        [&] { return control.PlayerWindowPid() > 0 && control.PlayerWindowPid() != first; }));
    const qint64 second = control.PlayerWindowPid();
    EXPECT_EQ(switchesOf(second), QStringList({"/BAG=http://127.0.0.1:9/courses/english.bag",
                                               "/BAG=" + AppCacheFolder() + "/english_CORE.bag"}));

    EXPECT_TRUE(form->close());
    EXPECT_TRUE(Events().contains(QStringLiteral("close %1").arg(second)));
    EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(second); }));
    EXPECT_TRUE(messages.messages.isEmpty()) << messages.texts().join('\n').toStdString();
}

TEST_F(LaunchWiring, BaggageViewPressedTwiceReplacesTheViewerAndCloseEndsIt)
{
    auto form = makeForm(QString());
    TLaunchActions &launch = *FormChild<TLaunchActions>(*form);
    EXPECT_FALSE(launch.BaggageAction()->isEnabled());
    form->OpenCommandFiles({kDemoDir + QStringLiteral("/plans.zip")});
    ASSERT_TRUE(launch.BaggageAction()->isEnabled());
    ASSERT_FALSE(form->Document().BaggageList().isEmpty());

    launch.BaggageAction()->trigger();
    const qint64 first = launch.ViewerLauncher().ViewerPid();
    ASSERT_NE(first, 0);
    ASSERT_TRUE(WaitUntil([&] { return StartedPlayers().size() == 1; }));
    EXPECT_EQ(StartedPlayers().first().second,
              QStringList({"/ALLOWINSTANCE", form->Document().BaggageList()}));

    FormChild<QToolButton>(*form, "BaggageButton")->click();
    const qint64 second = launch.ViewerLauncher().ViewerPid();
    EXPECT_NE(second, first);
    EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(first); }));
    ASSERT_TRUE(WaitUntil([&] { return StartedPlayers().size() == 2; }));
    EXPECT_TRUE(ProcessAlive(second));

    EXPECT_TRUE(form->close());
    EXPECT_TRUE(WaitUntil([&] { return !ProcessAlive(second); }));
}

TEST_F(LaunchWiring, PlayerArchiveFromTheSettingIsReadInRangesOverHttp)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    BagServe serve(OutPath());
    ASSERT_TRUE(serve.Ok());
    const QString url = serve.Url(QStringLiteral("http"), PlayerName() + QStringLiteral(".zip"));
    OpenSettings()->setValue(QStringLiteral("Player/ArchiveUrl"), url);
    auto form = makeForm(QString());
    OpenSettings()->remove(QStringLiteral("Player/ArchiveUrl"));
    TLaunchActions &launch = *FormChild<TLaunchActions>(*form);
    EXPECT_EQ(launch.PlayerLauncher().ArchiveLocation(), url);

    form->OpenCommandFiles({kDemoDir + QStringLiteral("/demo.bag")});
    TreeOf(*form)->setCurrentIndex(ModelOf(*form).index(0, 0));
    launch.PlayerButtonClick();
    ASSERT_TRUE(WaitUntil([&] { return launch.LaunchControl().PlayerWindowPid() != 0; }));
    EXPECT_TRUE(QFile::exists(TargetPath() + QStringLiteral("data/readme.txt")));
    // Ranged reads are answered with 206 Partial Content.
    const QString ranged = QStringLiteral(" GET /%1.zip 206 ").arg(PlayerName());
    int rangedReads = 0;
    for (const QString &line : serve.Log())
        rangedReads += line.contains(ranged) ? 1 : 0;
    EXPECT_GE(rangedReads, 1) << serve.Log().join('\n').toStdString();
    EXPECT_TRUE(form->close());
}

TEST_F(LaunchWiring, InspectorStandsBesideTheTreeAndTheStripShowsTheLaunch)
{
    WritePlayerArchive(ArchivePath(), PlayerName());
    auto form = makeForm(ArchivePath());
    form->resize(480, 420);
    form->move(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    form->OpenCommandFiles({kDemoDir + QStringLiteral("/plans.zip")});
    TPlanNode *folder = form->Document().Plans().front().top->Child(0);
    ASSERT_EQ(folder->Proxy()->VexaNodeType(), inFolder);
    TreeOf(*form)->setCurrentIndex(ModelOf(*form).IndexOf(folder));
    TreeOf(*form)->expand(ModelOf(*form).IndexOf(folder));

    FormChild<TInspectorActions>(*form)->PropertyButtonClick();
    QWidget *inspector = FormChild<TInspectorActions>(*form)->InspectorForm();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector));
    EXPECT_GT(inspector->frameGeometry().left(), form->frameGeometry().right());
    saveScreen("window_folder.png");
    TPlanNode *exercise = folder->Child(1);
    ASSERT_EQ(exercise->Proxy()->VexaNodeType(), inExercise);
    TreeOf(*form)->setCurrentIndex(ModelOf(*form).IndexOf(exercise));
    EXPECT_EQ(FormChild<TInspectorActions>(*form)->InspectedNode(), exercise);
    saveScreen("window_exercise.png");

    FormChild<TLaunchActions>(*form)->PlayerButtonClick();
    TLaunchStrip *strip = FormChild<TLaunchActions>(*form)->LaunchStrip();
    EXPECT_TRUE(strip->isVisible());
    ASSERT_TRUE(WaitUntil(
        [&] { return FormChild<TLaunchActions>(*form)->LaunchControl().PlayerWindowPid() != 0; }));
    EXPECT_EQ(strip->DisplayedText(), QStringLiteral("Executing..."));
    saveScreen("window_launch.png");
    EXPECT_TRUE(form->close());
}

} // namespace
