// SPDX-License-Identifier: MIT
// Plans completed from the facts read once from a course total and save as plans completed from
// the course itself, also when several threads complete them at a time.
#include "support/planfixtures.h"

#include "content/course.h"
#include "content/projectinterface.h"
#include "document/designerdocument.h"
#include "migration/coursefacts.h"
#include "migration/planrebuilder.h"
#include "plan/unitlist.h"
#include "util/stream.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

using namespace apptest;

namespace {

std::unique_ptr<TUnitList> Document(const QByteArray &bytes)
{
    auto doc = std::make_unique<TUnitList>();
    TMemoryStream stream(bytes);
    doc->LoadFromStream(stream);
    return doc;
}

// A generated course with its plans, opened as the migration opens a version.
class GeneratedCourse
{
public:
    GeneratedCourse()
    {
        const QString out = m_dir.filePath(QStringLiteral("course"));
        const ProgramRun made = RunProgram(ProjectProgram(QStringLiteral("korvata-gen")),
                                           {QStringLiteral("--plans"), QStringLiteral("12"),
                                            QStringLiteral("--nodes-per-plan"),
                                            QStringLiteral("80"), QStringLiteral("--out"), out});
        EXPECT_EQ(made.exitCode, 0) << made.err.toStdString();
        for (const auto &[name, bytes] : ReadZip(QDir(out).filePath(QStringLiteral("plans.zip"))))
            plans.push_back(Document(bytes));
        m_doc.OpenBaggage(QDir(out).filePath(QStringLiteral("course.bag")));
        m_doc.OpenInterfaces();
        unitList = m_doc.Course().Project().UnitList();
    }

    const TCourse &Course() const { return m_doc.Course(); }

    std::vector<std::unique_ptr<TUnitList>> plans;
    const TUnitList *unitList = nullptr;

private:
    QTemporaryDir m_dir;
    TDesignerDocument m_doc;
};

} // namespace

TEST(CourseFacts, PlansCompletedFromTheFactsTotalAndSaveAsFromTheCourse)
{
    GeneratedCourse course;
    ASSERT_TRUE(course.unitList);
    ASSERT_GE(course.plans.size(), 12u);
    // Beside the generated plans: dialogs of the unit list, exercises the course lacks, a
    // tutor's folder, numbered tests, nodes excluded, hidden and disabled.
    course.plans.push_back(Document(
        PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"tina\""),
                {QStringLiteral("<course ID=\"1\" Name=\"Generated course\">"),
                 QStringLiteral("<folder ID=\"800001\" Name=\"Mine\" States=\"[npsNameStored]\">"),
                 QStringLiteral("<dialog ID=\"300000\"/>"),
                 QStringLiteral("<dialog ID=\"300001\" Pict=\"own.png\"/>"),
                 QStringLiteral("<exercise ID=\"999999\" ContentResultSum=\"40\" "
                                "ContentResultCount=\"1\"/>"),
                 QStringLiteral("<exercise ID=\"200003\" Test=\"True\" ContentResultSum=\"70\"/>"),
                 QStringLiteral("<exercise ID=\"200004\" Test=\"True\" Excluded=\"True\"/>"),
                 QStringLiteral("<exercise ID=\"200005\" Hidden=\"True\" Disabled=\"True\"/>"),
                 QStringLiteral("</folder>"), QStringLiteral("</course>")})));

    const TCourseFacts facts(course.Course());
    TCourseFacts withDialogs(course.Course());
    const TUnitList *documents[] = {course.unitList};
    withDialogs.AddDialogs(course.Course(), documents);
    TPlanRebuilder rebuilder(course.Course());

    // What the course makes of every plan, on this thread.
    std::vector<TPlanTotals> totals;
    std::vector<QByteArray> saved;
    for (const auto &plan : course.plans) {
        TPlanTotals t;
        saved.push_back(rebuilder.SavedDocument(*plan, &t)->SaveToBytes());
        totals.push_back(t);
    }
    EXPECT_GT(totals.back().contentResultSum, 0);

    // The same from the facts on four threads at a time.
    const size_t count = course.plans.size();
    std::vector<std::shared_ptr<TPlanRebuilder::Detached>> toTotal, toSave;
    for (const auto &plan : course.plans) {
        toTotal.push_back(rebuilder.Detach(*plan));
        toSave.push_back(rebuilder.Detach(*plan));
    }
    std::vector<TPlanTotals> factTotals(count), savedTotals(count);
    std::vector<bool> totalled(count);
    std::vector<std::function<QByteArray()>> writers(count);
    std::vector<std::thread> threads;
    for (size_t w = 0; w < 4; ++w)
        threads.emplace_back([&, w] {
            for (size_t i = w; i < count; i += 4) {
                totalled[i] = rebuilder.Totals(*toTotal[i], withDialogs, factTotals[i]);
                writers[i] = rebuilder.TakeSavedDocument(*toSave[i], withDialogs, &savedTotals[i]);
            }
        });
    for (std::thread &t : threads)
        t.join();
    for (size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(totalled[i]);
        ASSERT_TRUE(writers[i]);
        EXPECT_EQ(factTotals[i], totals[i]);
        EXPECT_EQ(savedTotals[i], totals[i]);
        EXPECT_EQ(writers[i](), saved[i]);
    }

    // Without the dialogs' pictures the facts leave a plan with dialogs to the course, its
    // nodes untouched; plans without dialogs they complete all the same.
    const auto dialogs = rebuilder.Detach(*course.plans.back());
    TPlanTotals none;
    EXPECT_FALSE(rebuilder.Totals(*dialogs, facts, none));
    EXPECT_EQ(rebuilder.Totals(*dialogs), totals.back());
    const auto plain = rebuilder.Detach(*course.plans.front());
    TPlanTotals first;
    EXPECT_TRUE(rebuilder.Totals(*plain, facts, first));
    EXPECT_EQ(first, totals.front());
}
