// SPDX-License-Identifier: MIT
#include "gradebookfixture.h"

#include "document/designerdocument.h"
#include "gradebook/gradebookbook.h"
#include "gradebook/learnermap.h"

#include <gtest/gtest.h>
#include <thread>

using namespace gradebooktest;

// The results of each plan are made on worker threads at once, then put together in archive
// order on one thread: the file is byte for byte the one made plan by plan in turn.
TEST(GradebookPlans, PlansTurnedIntoResultsOnManyThreadsGiveTheSameFile)
{
    const TFixture fixture;
    TDesignerDocument doc;
    doc.OpenCommandFiles({fixture.Archive()});
    const std::vector<TPlanRecord> &plans = doc.Plans();
    ASSERT_EQ(plans.size(), 4u);
    const TLearnerMap map = TLearnerMap::Read(fixture.Map());
    for (const TGradebookForm form : {TGradebookForm::Table, TGradebookForm::Moodle,
                                      TGradebookForm::Canvas, TGradebookForm::Xapi}) {
        SCOPED_TRACE(GradebookFormName(form).toStdString());
        TGradebookOptions options = TGradebookOptions::FromSettings();
        options.form = form;
        const TGradebookPlanWriter writer(options, &map);
        QStringList leftOutInTurn;
        const std::string inTurn = TGradebookBook::Write(doc, writer, leftOutInTurn);
        EXPECT_EQ(leftOutInTurn, QStringList{QStringLiteral("carl")});

        // Every plan on a thread of its own, each thread making it several times over.
        std::vector<TPlanResults> results(plans.size());
        std::vector<std::thread> threads;
        for (size_t i = 0; i < plans.size(); ++i)
            threads.emplace_back([&, i] {
                for (int round = 0; round < 20; ++round)
                    results[i] = writer.Results(plans[i].top, plans[i].entryName);
            });
        for (std::thread &thread : threads)
            thread.join();
        TGradebookBook book(writer);
        book.SetCategoryNames(TGradebookBook::CategoryNames(doc));
        std::string parallel;
        QStringList leftOut;
        for (TPlanResults &plan : results)
            book.Add(std::move(plan), parallel, leftOut);
        book.Finish(parallel);
        EXPECT_EQ(parallel, inTurn);
        EXPECT_EQ(leftOut, leftOutInTurn);
        EXPECT_GT(inTurn.size(), 200u);
    }
}
