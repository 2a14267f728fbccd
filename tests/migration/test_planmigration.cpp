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

std::unique_ptr<TUnitList> Document(const QStringList &lines, const QString &params = {})
{
    auto doc = std::make_unique<TUnitList>();
    TMemoryStream stream(PlanXml(params, lines));
    doc->LoadFromStream(stream);
    return doc;
}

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
    const auto oldVersion = Document(Course({{1, 2, 3, 4}, {5, 6}, {7}}));
    const auto newVersion = Document(Course({{1, 4, 8}, {3, 5, 6, 9}, {7, 2}}));
    const TPlanMigration migration(*newVersion, oldVersion.get(), QStringLiteral("new.bag"));
    std::vector<std::unique_ptr<TUnitList>> plans;
    for (int p = 0; p < 24; ++p) {
        QStringList lines{QStringLiteral("<course ID=\"1\">"),
                          QStringLiteral("<folder ID=\"10\">")};
        for (int id = 1; id <= 4; ++id)
            lines << Exercise(id, (id + p) % 3 == 0 ? -1 : 10 * id + p);
        lines << QStringLiteral("</folder>") << QStringLiteral("<folder ID=\"11\">")
              << Exercise(5, p) << QStringLiteral("</folder>");
        if (p % 2)
            lines << QStringLiteral("<folder ID=\"12\">") << Exercise(7)
                  << QStringLiteral("</folder>");
        lines << QStringLiteral("</course>");
        plans.push_back(Document(lines, QStringLiteral("Baggage=\"old.bag\"")));
    }
    std::vector<TMigratedPlan> alone;
    for (const auto &plan : plans)
        alone.push_back(migration.Migrate(*plan));
    std::vector<TMigratedPlan> threaded(plans.size());
    std::vector<std::thread> workers;
    for (size_t w = 0; w < 4; ++w)
        workers.emplace_back([&, w] {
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
    EXPECT_EQ(alone[1].report.Lines().front(),
              QStringLiteral("kept 7, moved 2, new 2, retired 0, dropped 0, parent deleted 0, "
                             "moved by tutor 0, tutor's nodes 0"));
}
