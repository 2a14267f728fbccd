// SPDX-License-Identifier: MIT
#include "support/planfixtures.h"

#include "migration/planmigration.h"
#include "plan/unitlist.h"
#include "util/stream.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace apptest;

namespace {

// Builds the plan text from the lines, with params as the attributes PlanXml puts into it, and
// loads it through a stream that lives only as long as this call. The caller owns the document.
std::unique_ptr<TUnitList> Document(const QStringList &lines, const QString &params = {})
{
    auto doc = std::make_unique<TUnitList>();
    TMemoryStream stream(PlanXml(params, lines));
    doc->LoadFromStream(stream);
    return doc;
}

// A negative sum leaves the ContentResultSum attribute out, while 0 is written as a sum:
// Exercise(5, 0) gives ContentResultSum="0", Exercise(5) gives no attribute.
QString Exercise(int id, int sum = -1)
{
    return sum < 0
               ? QStringLiteral("<exercise ID=\"%1\"/>").arg(id)
               : QStringLiteral("<exercise ID=\"%1\" ContentResultSum=\"%2\"/>").arg(id).arg(sum);
}

// Folder f of a course version holds the exercises listed.
QStringList Course(const std::vector<std::vector<int>> &folders)
{
    QStringList lines{QStringLiteral("<course ID=\"1\">")};
    for (size_t f = 0; f < folders.size(); ++f) {
        // Folder IDs follow from the position, so the first list becomes folder 10, the second 11
        // and the third 12. The tests name these IDs directly.
        lines << QStringLiteral("<folder ID=\"%1\">").arg(10 + f);
        for (int id : folders[f])
            lines << Exercise(id);
        lines << QStringLiteral("</folder>");
    }
    return lines << QStringLiteral("</course>");
}

} // namespace

// The window migrates the plans of an archive on worker threads with one migration: each result
// equals the one of migrating that plan alone.
TEST(PlanMigration, PlansMigratedOnSeveralThreadsGiveWhatOneAtATimeGives)
{
    // Between the versions 2 goes from folder 10 to 12 and 3 from 10 to 11, while 8 and 9 appear.
    // 1, 4, 5, 6 and 7 stay in their folders.
    const auto oldVersion = Document(Course({{1, 2, 3, 4}, {5, 6}, {7}}));
    const auto newVersion = Document(Course({{1, 4, 8}, {3, 5, 6, 9}, {7, 2}}));
    const TPlanMigration migration(*newVersion, oldVersion.get(), QStringLiteral("new.bag"));
    std::vector<std::unique_ptr<TUnitList>> plans;
    for (int p = 0; p < 24; ++p) {
        QStringList lines{QStringLiteral("<course ID=\"1\">"),
                          QStringLiteral("<folder ID=\"10\">")};
        // Each plan gets its own sums and its own gaps, so a result that ended up in the wrong
        // plan would show. For p = 1, exercise 2 has no sum (2 + 1 is divisible by 3) and 1, 3 and
        // 4 get 11, 31 and 41.
        for (int id = 1; id <= 4; ++id)
            lines << Exercise(id, (id + p) % 3 == 0 ? -1 : 10 * id + p);
        lines << QStringLiteral("</folder>") << QStringLiteral("<folder ID=\"11\">")
              << Exercise(5, p) << QStringLiteral("</folder>");
        // Only odd plans have folder 12 with exercise 7, so both shapes are migrated side by side.
        // The report checked at the end belongs to plan 1, which has the folder.
        if (p % 2)
            lines << QStringLiteral("<folder ID=\"12\">") << Exercise(7)
                  << QStringLiteral("</folder>");
        lines << QStringLiteral("</course>");
        plans.push_back(Document(lines, QStringLiteral("Baggage=\"old.bag\"")));
    }
    std::vector<TMigratedPlan> alone;
    for (const auto &plan : plans)
        alone.push_back(migration.Migrate(*plan));
    // Sized before the threads start: each worker assigns to elements of its own and the vector
    // never reallocates, so no lock is needed.
    std::vector<TMigratedPlan> threaded(plans.size());
    std::vector<std::thread> workers;
    for (size_t w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
            // Worker w takes every fourth plan from w on, worker 1 for example 1, 5, 9 up to 21.
            // The 24 plans are thus shared out without overlap, while all workers use the one
            // const migration.
            for (size_t i = w; i < plans.size(); i += 4)
                threaded[i] = migration.Migrate(*plans[i]);
        });
    for (std::thread &t : workers)
        t.join();
    for (size_t i = 0; i < plans.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(threaded[i].document);
        EXPECT_TRUE(*threaded[i].document == *alone[i].document);
        EXPECT_EQ(threaded[i].report.Lines(), alone[i].report.Lines());
        EXPECT_TRUE(alone[i].changed);
        // 2 moved with its results, 8 and 9 added, 3 moved to 11; what had results and went
        // is in the retired folder, and a second migration changes nothing.
        EXPECT_EQ(alone[i].document->Params().ValueOf(QStringLiteral("Baggage")),
                  QStringLiteral("new.bag"));
        EXPECT_FALSE(migration.Migrate(*alone[i].document).changed);
    }
    // In plan 1 the kept nodes are folders 10, 11 and 12 and exercises 1, 4, 5 and 7; the course
    // node is not counted. Exercise 6, which both versions have and the plan lacks, does not count
    // as new.
    EXPECT_EQ(alone[1].report.Lines().front(),
              QStringLiteral("kept 7, moved 2, new 2, retired 0, dropped 0, parent deleted 0, "
                             "moved by tutor 0, tutor's nodes 0"));
}

// migrate lets each course version's unit list go before the plans: indexes that copy what the
// migration reads give, with both documents gone, what a migration pointing into them gives
// (attributes the author changed merged, nodes added, moved, retired and dropped, the reports'
// names and labels).
TEST(PlanMigration, CopiedVersionsMigrateAsTheDocumentsDoAfterTheyWent)
{
    // The tutored plan below replaces lines of this list by index: 2 is exercise 1, 3 is exercise
    // 2 and 7 is exercise 5. A line inserted here shifts those indexes.
    const QStringList oldLines{QStringLiteral("<course ID=\"1\" Name=\"Course\">"),
                               QStringLiteral("<folder ID=\"10\" Name=\"First\">"),
                               QStringLiteral("<exercise ID=\"1\" Name=\"one\" Level=\"2\"/>"),
                               Exercise(2),
                               QStringLiteral("<exercise ID=\"3\" Name=\"three\"/>"),
                               QStringLiteral("</folder>"),
                               QStringLiteral("<folder ID=\"11\">"),
                               Exercise(5),
                               Exercise(6),
                               QStringLiteral("</folder>"),
                               QStringLiteral("</course>")};
    const QStringList newLines{
        QStringLiteral("<course ID=\"1\" Name=\"Course, second edition\">"),
        QStringLiteral("<folder ID=\"10\" Name=\"First\">"),
        QStringLiteral("<exercise ID=\"1\" Name=\"one, revised\" Level=\"3\"/>"),
        QStringLiteral("<exercise ID=\"8\" Name=\"eight\" States=\"[npsTestable]\"/>"),
        QStringLiteral("</folder>"),
        QStringLiteral("<folder ID=\"11\">"),
        QStringLiteral("<exercise ID=\"3\" Name=\"three\"/>"),
        Exercise(6),
        QStringLiteral("<wordfolder ID=\"9\" Name=\"words\"/>"),
        QStringLiteral("</folder>"),
        QStringLiteral("</course>")};
    const QString params = QStringLiteral("Baggage=\"old.bag\"");
    // A lambda called at once lets the vector be const although its elements can only be moved in.
    // The first plan is the old version unchanged, without results; in the second, exercises 2 and
    // 5, which the new version lacks, carry 70 and 40.
    const std::vector<std::unique_ptr<TUnitList>> plans = [&] {
        std::vector<std::unique_ptr<TUnitList>> made;
        made.push_back(Document(oldLines, params));
        QStringList tutored = oldLines;
        tutored[2] = QStringLiteral("<exercise ID=\"1\" Name=\"mine\" Level=\"2\"/>");
        tutored[3] = Exercise(2, 70);
        tutored[7] = Exercise(5, 40);
        made.push_back(Document(tutored, params));
        return made;
    }();

    auto oldVersion = Document(oldLines);
    auto newVersion = Document(newLines);
    const TPlanMigration pointing(*newVersion, oldVersion.get(), QStringLiteral("new.bag"));
    using Copy = TPlanMigration::Version::Copy;
    // A copying index has to be built while its document still exists; the old document can go
    // right after this.
    auto oldIndex = std::make_unique<TPlanMigration::Version>(*oldVersion, Copy::AsOldVersion);
    oldVersion.reset();
    auto newIndex = std::make_unique<TPlanMigration::Version>(*newVersion, Copy::AsNewVersion);
    // Takes ownership of both indexes, the new version's first and the old version's second.
    const TPlanMigration copied(std::move(newIndex), std::move(oldIndex),
                                QStringLiteral("new.bag"));
    std::vector<TMigratedPlan> expected; // the pointing migration reads the new version
    for (const auto &plan : plans)
        expected.push_back(pointing.Migrate(*plan));
    // Must come after the loop above and before the copied migration runs, so that what the latter
    // gives can come only from its indexes.
    newVersion.reset();
    for (size_t i = 0; i < plans.size(); ++i) {
        SCOPED_TRACE(i);
        const TMigratedPlan migrated = copied.Migrate(*plans[i]);
        ASSERT_TRUE(migrated.document);
        EXPECT_TRUE(*migrated.document == *expected[i].document);
        EXPECT_EQ(migrated.report.Lines(), expected[i].report.Lines());
        EXPECT_EQ(migrated.changed, expected[i].changed);
        EXPECT_FALSE(copied.Migrate(*migrated.document).changed);
    }
    // The tutor's name stays, the author's level comes; 8 and the word folder are new, 3 moved,
    // 2 retired with its results, 5 retired.
    const TMigrationReport &tutored = expected[1].report;
    // Kept are folders 10 and 11 with exercises 1 and 6, moved is 3, new are 8 and 9, and retired
    // are 2 and 5.
    EXPECT_EQ(tutored.Lines().front(),
              QStringLiteral("kept 4, moved 1, new 2, retired 2, dropped 0, parent deleted 0, "
                             "moved by tutor 0, tutor's nodes 0"));
    // The document itself is the course node, so its first child is folder 10 and that folder's
    // first child is exercise 1. The plan's name "mine" differs from the old version's "one" and
    // wins over "one, revised"; its level 2 equals the old one and becomes 3.
    const TUnitList &one = *expected[1].document->Child(0)->Child(0);
    EXPECT_EQ(one.Attributes().ValueOf(QStringLiteral("Name")), QStringLiteral("mine"));
    EXPECT_EQ(one.Attributes().ValueOf(QStringLiteral("Level")), QStringLiteral("3"));
}
