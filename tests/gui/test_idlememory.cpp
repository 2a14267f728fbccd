// SPDX-License-Identifier: MIT
// The window once a load has settled: what the reading left resident (the course baggage's
// mapped pages) is given back, and the window goes on working on that baggage as before.
#include "journeyfixture.h"
#include "support/residentpages.h"

#include "gui/idlememoryrelease.h"
#include "gui/korvatadesignerform.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using apptest::MappedResidentBytes;

namespace {

void TriggerViewMenu(TKorvataDesignerForm &form, const char *text)
{
    const auto *view = form.menuBar()->findChild<QMenu *>(QStringLiteral("ViewMenu"));
    ASSERT_NE(view, nullptr);
    for (QAction *action : view->actions())
        if (action->text().remove(QLatin1Char('&')) == QLatin1String(text)) {
            action->trigger();
            return;
        }
    FAIL() << "no item " << text;
}

TEST(IdleMemory, TheWindowGivesBackTheBaggagePagesOnceEachLoadHasSettled)
{
    QTemporaryDir dir;
    QProcess gen;
    gen.start(
        QStringLiteral(KORVATA_BINARY_DIR "/bin/korvata-gen"),
        {QStringLiteral("--preset"), QStringLiteral("small"), QStringLiteral("--out"), dir.path()});
    ASSERT_TRUE(gen.waitForFinished(60000));
    ASSERT_EQ(gen.exitCode(), 0);
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    const QString bag = dir.filePath(QStringLiteral("course.bag"));
    ASSERT_TRUE(QFile::exists(bag));

    journey::TJourney j;
    auto *release = j.Form().findChild<TIdleMemoryRelease *>();
    ASSERT_NE(release, nullptr);
    for (int load = 1; load <= 2; ++load) {
        SCOPED_TRACE(load);
        j.Open(zip);
        ASSERT_TRUE(QTest::qWaitFor([&] { return release->Releases() == load; }, 20000));
        EXPECT_EQ(MappedResidentBytes(bag), 0);
        // The view reads the baggage again where it needs to and shows what it showed.
        TriggerViewMenu(j.Form(), "Expand All");
        EXPECT_TRUE(journey::ShowsWhatReadingShows(j.Form(), zip));
    }
}

} // namespace
