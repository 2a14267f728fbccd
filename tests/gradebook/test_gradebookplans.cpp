// SPDX-License-Identifier: MIT
#include "gradebookfixture.h"

#include "document/designerdocument.h"
#include "gradebook/gradebookbook.h"
#include "gradebook/learnermap.h"
#include "support/planfixtures.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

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
    // The archive holds four plans; the count is asserted because the slots and threads below are
    // made from it.
    ASSERT_EQ(plans.size(), 4u);
    const TLearnerMap map = TLearnerMap::Read(fixture.Map());
    for (const TGradebookForm form : {TGradebookForm::Table, TGradebookForm::Moodle,
                                      TGradebookForm::Canvas, TGradebookForm::Xapi}) {
        SCOPED_TRACE(GradebookFormName(form).toStdString());
        TGradebookOptions options = TGradebookOptions::FromSettings();
        options.form = form;
        const TGradebookPlanWriter writer(options, &map);
        QStringList leftOutInTurn;
        // The reference is made on this thread first; Write hands back the learners it left out
        // through its last argument.
        const std::string inTurn = TGradebookBook::Write(doc, writer, leftOutInTurn);
        EXPECT_EQ(leftOutInTurn, QStringList{QStringLiteral("carl")});

        // Every plan on a thread of its own, each thread making it several times over.
        std::vector<TPlanResults> results(plans.size());
        // The results already have one slot per plan, so each thread assigns to its own element
        // and the vector never grows under them: no lock is needed.
        std::vector<std::thread> threads;
        // The index is captured by value, since the loop moves on before a thread may have read
        // it; the rest is captured by reference and outlives the threads, which are joined below.
        // Each round overwrites the same slot, so the last of the twenty is kept.
        for (size_t i = 0; i < plans.size(); ++i)
            threads.emplace_back([&, i] {
                for (int round = 0; round < 20; ++round)
                    results[i] = writer.Results(plans[i].top, plans[i].entryName);
            });
        // Joining comes before the results are read, and a std::thread destroyed while still
        // joinable would end the program.
        for (std::thread &thread : threads)
            thread.join();
        TGradebookBook book(writer);
        // Add gets one plan at a time, so the names gathered from the whole document are set
        // before the first one.
        book.SetCategoryNames(TGradebookBook::CategoryNames(doc));
        std::string parallel;
        QStringList leftOut;
        // The loop goes by index, which is archive order, whichever thread finished first. The
        // results are moved from and not used again.
        for (TPlanResults &plan : results)
            book.Add(std::move(plan), parallel, leftOut);
        book.Finish(parallel);
        EXPECT_EQ(parallel, inTurn);
        EXPECT_EQ(leftOut, leftOutInTurn);
        // Two empty files would be equal too, so the file must have some length.
        EXPECT_GT(inTurn.size(), 200u);
    }
}

// Names and captions with quotes, backslashes, control characters and characters beyond the
// Basic Multilingual Plane come back whole from every statement and table row.
TEST(GradebookPlans, TextsWithCharactersThatJsonAndCsvMustEscapeReadBackWhole)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    const QString first = QStringLiteral("Jo \"JJ\" \\ O'Neil\tjr. \U0001F600");
    // In the XML the line break is written as &#10;, because a parser turns a bare one in an
    // attribute into a space.
    const QString caption = QStringLiteral("Unit, \"one\"\nline two");
    apptest::WriteZip(zip,
                      {{QStringLiteral("a.xml"),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<?params UserName=\"jo\" "
                        "FirstName=\"Jo &quot;JJ&quot; \\ O'Neil&#9;jr. &#x1F600;\"?>\r\n"
                        "<course Name=\"Fran&#231;ais &amp; Co\">\r\n"
                        "<folder Name=\"Unit, &quot;one&quot;&#10;line two\" ID=\"500\">\r\n"
                        "<exercise ID=\"1000\" Name=\"Ex\" States=\"[npsDone]\" "
                        "ContentAvailableCount=\"1\" ContentResultSum=\"75\"/>\r\n"
                        "</folder>\r\n</course>\r\n"}});
    TDesignerDocument doc;
    doc.OpenCommandFiles({zip});
    ASSERT_EQ(doc.Plans().size(), 1u);
    const TPlanRecord &plan = doc.Plans()[0];
    // Reading is checked first, so that a difference further down comes from the writing.
    ASSERT_EQ(plan.top->Proxy()->FirstName(), first);

    TGradebookOptions options = TGradebookOptions::FromSettings();
    options.form = TGradebookForm::Xapi;
    const TPlanResults statements =
        TGradebookPlanWriter(options, nullptr).Results(plan.top, plan.entryName);
    const QByteArray line = QByteArray::fromStdString(statements.bytes).trimmed();
    // With the line end trimmed off, the single exercise must give a single line: a line break
    // left inside would split the statement.
    ASSERT_FALSE(line.contains('\n'));
    QJsonParseError error;
    const QJsonObject statement = QJsonDocument::fromJson(line, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
    EXPECT_EQ(statement[u"actor"].toObject()[u"name"].toString(), first);
    // The course name is percent-encoded as UTF-8, so ç becomes %C3%A7, the space %20 and the
    // ampersand %26; the folder's and the exercise's IDs follow. What comes before is not
    // compared.
    EXPECT_TRUE(statement[u"object"].toObject()[u"id"].toString().endsWith(
        QStringLiteral("/Fran%C3%A7ais%20%26%20Co/500/1000")));

    options.form = TGradebookForm::Table;
    const TPlanResults table =
        TGradebookPlanWriter(options, nullptr).Results(plan.top, plan.entryName);
    const QString rows = QString::fromStdString(table.bytes);
    // The folder's row: its caption quoted, the line break inside the quotes.
    const qsizetype at = rows.indexOf(QStringLiteral(",Folder,"));
    ASSERT_GE(at, 0);
    // The match is 8 characters long, so the caption field starts at + 8. The caption has a line
    // break of its own before "line two"; searching from those words finds the one that ends the
    // row.
    const QString folderRow = rows.mid(
        at + 8,
        rows.indexOf(QLatin1Char('\n'), rows.indexOf(QStringLiteral("line two"), at)) - at - 8);
    EXPECT_EQ(apptest::CsvFields(folderRow).value(0), caption) << folderRow.toStdString();
    // The learner's name holds a tab but no line break, so cutting at the first one keeps the
    // field whole.
    EXPECT_EQ(apptest::CsvFields(rows.section(QLatin1Char('\n'), 0, 0)).value(1), first);
}
