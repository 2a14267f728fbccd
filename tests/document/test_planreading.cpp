// SPDX-License-Identifier: MIT
// Plan documents are built node by node while they are read: the outcome must be what reading
// the whole document first and building after gave.
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "document/plantreebuilder.h"
#include "plan/nodeproxy3.h"
#include "plan/plandocument.h"
#include "plan/plantree.h"
#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/stream.h"

#include <memory>

#include <gtest/gtest.h>

using namespace apptest;

TEST(PlanReading, AReadErrorAddsNoNodesAndWinsOverAnUnknownTagBeforeIt)
{
    struct Case
    {
        QStringList lines;
        QString message;
        qsizetype nodesLeft;
    };
    const Case cases[] = {
        // Read error at the end: the nodes built before it are taken back.
        {{QStringLiteral("<course>"), QStringLiteral("<folder/>"), QStringLiteral("oops")},
         QStringLiteral("\"<\" expected (oops)!"),
         0},
        // The reading's error comes first, as if the whole document had been read first.
        {{QStringLiteral("<course>"), QStringLiteral("<lesson/>"), QStringLiteral("oops")},
         QStringLiteral("\"<\" expected (oops)!"),
         0},
        // A readable document with an unknown tag keeps the nodes built up to it.
        {{QStringLiteral("<course>"), QStringLiteral("<folder/>"), QStringLiteral("<lesson/>"),
          QStringLiteral("<folder/>"), QStringLiteral("</course>")},
         QStringLiteral("Unexpected Tag!"),
         3},
        // No element at all: the empty root is no known tag.
        {{}, QStringLiteral("Unexpected Tag!"), 1},
    };
    for (const Case &c : cases) {
        TDesignerDocument doc;
        TMemoryStream stream(PlanXml(QString(), c.lines));
        QString message;
        try {
            doc.Builder().ParsePlanDocument(stream, QStringLiteral("plan.xml"));
        } catch (const Exception &e) {
            message = e.message();
        }
        EXPECT_EQ(message, c.message) << c.lines.join(u' ').toStdString();
        EXPECT_EQ(doc.Tree().NodeCount(), c.nodesLeft) << c.lines.join(u' ').toStdString();
    }
}

namespace {
// What building a plan gave: the error of reading or of building, the reader's problems, the
// nodes as a document with every field, and the top's user name and baggage.
struct Built
{
    QString error;
    QString problems;
    QByteArray nodes;
    QString userName;
    QString baggage;

    bool operator==(const Built &) const = default;
};

// The nodes of a subtree, top included, counted afresh.
qsizetype SubtreeNodes(const TPlanNode *node)
{
    qsizetype count = 1;
    for (int i = 0; i < node->ChildCount(); ++i)
        count += SubtreeNodes(node->Child(i));
    return count;
}

void Describe(Built &built, const TPlanTreeBuilder &builder,
              const TPlanTreeBuilder::DetachedPlan &plan)
{
    TMemoryStream out;
    builder.NodeToUnitList(plan.top.get())->SaveToStream(out);
    built.nodes = out.Data();
    built.userName = plan.top->Proxy()->UserName();
    built.baggage = plan.baggageList;
}
} // namespace

// A plan read ahead is built element by element as it is read; it must give what reading the
// whole document and building its nodes after gives.
TEST(PlanReading, NodesBuiltWhileReadingAreThoseOfTheWholeDocument)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                            "<?params UserName=\"ann\" LastName=\"Lee\" Baggage=\"c.bag\"?>\r\n";
    const QByteArray bodies[] = {
        // Attributes out of name order, one name repeated in another case, a test folder.
        "<course ID=\"1\" Name=\"C\">\r\n<folder ID=\"7\" Test=\"True\">\r\n"
        "<exercise States=\"[npsDone]\" ID=\"5\" ContentResultSum=\"40\" id=\"6\" "
        "Date=\"09.10.2026 13:43:00\" ContentAvailableCount=\"1\" Elapsed=\"20\"/>\r\n"
        "<exercise ID=\"8\" Elapsed=\"3\" Elapsed=\"4\" ELAPSED=\"5\"/>\r\n</folder>\r\n"
        "</course>\r\n",
        // A malformed pair is skipped, the rest of the element is read.
        "<course ID=\"1\">\r\n<exercise ID=\"5\" Bad=x Elapsed=\"3\"/>\r\n</course>\r\n",
        // A name outside ASCII, a character reference and Latin-1 text.
        "<course ID=\"1\">\r\n<exercise ID=\"5\" N\xE4me=\"x\" Name=\"caf&#233; &amp; \xE9\"/>\r\n"
        "</course>\r\n",
        // More closing lines than opening ones: later elements go under the root.
        "<course ID=\"1\">\r\n<folder ID=\"2\">\r\n</folder>\r\n</course>\r\n</course>\r\n"
        "<folder ID=\"3\"/>\r\n",
        // An unknown tag; with a problem of the reader besides.
        "<course ID=\"1\">\r\n<lesson ID=\"2\"/>\r\n</course>\r\n",
        "<course ID=\"1\">\r\n<lesson ID=\"2\" Bad=x/>\r\n</course>\r\n",
        // A read error after an unknown tag.
        "<course ID=\"1\">\r\n<lesson/>\r\noops\r\n",
        // No element at all.
        "",
    };
    TDesignerDocument doc;
    TPlanTreeBuilder &builder = doc.Builder();
    builder.StoreTypeFields = true;
    const QString name = QStringLiteral("plans/p.xml");
    for (const QByteArray &body : bodies) {
        Built whole;
        {
            TUnitListProblems problems;
            TMemoryStream stream(head + body);
            try {
                const std::unique_ptr<TUnitList> document = ReadPlanDocument(stream, &problems);
                try {
                    Describe(whole, builder, builder.BuildDetachedPlan(*document, name));
                } catch (const Exception &e) {
                    whole.error = QStringLiteral("building: ") + e.message();
                }
            } catch (const Exception &e) {
                whole.error = QStringLiteral("reading: ") + e.message();
            }
            whole.problems = problems.Summary();
        }
        Built streamed;
        {
            TUnitListProblems problems;
            TMemoryStream stream(head + body);
            try {
                const TPlanTreeBuilder::DetachedRead read =
                    builder.ReadDetachedPlan(stream, name, problems);
                if (read.failure) {
                    try {
                        std::rethrow_exception(read.failure);
                    } catch (const Exception &e) {
                        streamed.error = QStringLiteral("building: ") + e.message();
                    }
                } else {
                    Describe(streamed, builder, read.plan);
                    // The count that lets the plan into the tree without a walk.
                    EXPECT_EQ(read.plan.nodeCount, SubtreeNodes(read.plan.top.get()))
                        << body.toStdString();
                }
            } catch (const Exception &e) {
                streamed.error = QStringLiteral("reading: ") + e.message();
            }
            streamed.problems = problems.Summary();
        }
        const std::string shown = body.toStdString();
        EXPECT_EQ(streamed.error, whole.error) << shown;
        EXPECT_EQ(streamed.problems, whole.problems) << shown;
        EXPECT_EQ(streamed.nodes, whole.nodes) << shown;
        EXPECT_EQ(streamed.userName, whole.userName) << shown;
        EXPECT_EQ(streamed.baggage, whole.baggage) << shown;
        // Not a comparison of two empty outcomes.
        EXPECT_TRUE(!whole.error.isEmpty() || whole.nodes.contains("exercise") ||
                    whole.nodes.contains("folder"))
            << shown;
    }
}
