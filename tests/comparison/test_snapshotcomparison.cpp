// SPDX-License-Identifier: MIT
#include "support/planfixtures.h"

#include "comparison/snapshotcomparison.h"
#include "content/course.h"
#include "document/designerdocument.h"
#include "document/resultdistribution.h"
#include "document/resultindex.h"
#include "document/treeedits.h"
#include "plan/plantree.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
QString exercise(int id, int result, bool done, int seconds)
{
    QString line = QStringLiteral("<exercise ID=\"%1\"").arg(id);
    if (done)
        line += QStringLiteral(" States=\"[npsDone]\"");
    if (result >= 0)
        line += QStringLiteral(" ContentAvailableCount=\"1\" ContentResultSum=\"%1\"").arg(result);
    if (seconds > 0)
        line += QStringLiteral(" Elapsed=\"%1\"").arg(seconds);
    return line + QStringLiteral("/>");
}

QByteArray plan(const QString &user, const QString &course, const QStringList &exercises)
{
    return PlanXml(QStringLiteral("UserName=\"%1\"").arg(user),
                   QStringList{QStringLiteral("<course ID=\"1\" Name=\"%1\">").arg(course),
                               QStringLiteral("<folder ID=\"500\">"),
                               QStringLiteral("<folder ID=\"600\">")} +
                       exercises +
                       QStringList{QStringLiteral("</folder>"), QStringLiteral("</folder>"),
                                   QStringLiteral("</course>")});
}

// anna has two plans of French: the results panel takes them together.
Entries classOfThree()
{
    return {{QStringLiteral("a.xml"),
             plan("anna", "French", {exercise(1000, 80, true, 30), exercise(1001, 40, false, 60)})},
            {QStringLiteral("a2.xml"), plan("Anna", "French", {exercise(1000, 50, false, 15)})},
            {QStringLiteral("b.xml"), plan("bob", "French", {exercise(1000, 95, true, 40)})},
            {QStringLiteral("c.xml"), plan("carl", "Spanish", {exercise(1000, 10, true, 9)})}};
}

std::vector<TPlanNode *> preOrder(const TPlanTree &tree)
{
    std::vector<TPlanNode *> nodes;
    std::vector<TPlanNode *> stack;
    for (int i = tree.TopLevelCount() - 1; i >= 0; --i)
        stack.push_back(tree.TopLevel(i));
    while (!stack.empty()) {
        TPlanNode *node = stack.back();
        stack.pop_back();
        nodes.push_back(node);
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            stack.push_back(node->Child(i));
    }
    return nodes;
}

// The change a row must show: its shown values now against those it showed at the snapshot.
void expectChange(const TNodeChange &change, const TShownRow &before, const TShownRow &now,
                  const std::string &where)
{
    EXPECT_TRUE(change.compared) << where;
    EXPECT_EQ(change.content, now.content >= 0 && before.content >= 0
                                  ? std::optional<int>(now.content - before.content)
                                  : std::nullopt)
        << where;
    EXPECT_EQ(change.elapsed, std::optional<qint64>(now.elapsed - before.elapsed)) << where;
    EXPECT_EQ(change.Has(TNodeChange::Lowered),
              (before.content >= 0 && (now.content < 0 || now.content < before.content)) ||
                  (before.done && !now.done))
        << where;
}
} // namespace

// The window compares its open tree with a snapshot: edits show at once on the edited row and
// on every row above it, groups included, in both groupings; walking down the tree with
// ChildKey finds what walking up with KeyOf finds.
TEST(SnapshotComparison, EditsOfTheOpenTreeShowOnEveryRowAboveThem)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, classOfThree());
    TDesignerDocument doc;
    doc.OpenCommandFiles({zip});
    ASSERT_EQ(doc.Plans().size(), 4u);
    const std::vector<TPlanNode *> nodes = preOrder(doc.Tree());
    std::unordered_map<const TPlanNode *, TShownRow> before;
    for (const TPlanNode *node : nodes)
        before[node] = TShownRow::Of(*node->Proxy());
    const TSnapshotComparison comparison(doc, TOlderSnapshot::Capture(doc));
    EXPECT_TRUE(comparison.GonePlans().empty());
    for (const TPlanNode *node : nodes) {
        const TNodeChange change = comparison.ChangeOf(node);
        EXPECT_TRUE(change.compared);
        EXPECT_FALSE(change.IsChange());
    }

    TPlanNode *annas = doc.Plans()[0].top->Child(0)->Child(0)->Child(0);
    ASSERT_EQ(annas->Proxy()->ID(), 1000u);
    TTreeEditor editor(doc);
    ASSERT_TRUE(editor.ResetResults({annas}));
    for (const int mode : {2, 1}) {
        if (doc.GroupMode() != mode) {
            doc.GroupTree(mode);
            before.clear();
        }
        std::vector<std::pair<const TPlanNode *, TSnapshotComparison::RowKey>> stack;
        for (int i = doc.Tree().TopLevelCount() - 1; i >= 0; --i)
            stack.emplace_back(doc.Tree().TopLevel(i),
                               comparison.ChildKey({}, doc.Tree().TopLevel(i)));
        int rows = 0;
        while (!stack.empty()) {
            const auto [node, key] = stack.back();
            stack.pop_back();
            const TNodeChange change = comparison.ChangeOf(node, key);
            const TNodeChange upwards = comparison.ChangeOf(node);
            EXPECT_EQ(change.content, upwards.content);
            EXPECT_EQ(change.elapsed, upwards.elapsed);
            EXPECT_EQ(change.flags, upwards.flags);
            const auto known = before.find(node);
            if (known != before.end()) {
                expectChange(change, known->second, TShownRow::Of(*node->Proxy()),
                             node->Proxy()->Name().toStdString());
                ++rows;
            }
            for (int i = node->ChildCount() - 1; i >= 0; --i)
                stack.emplace_back(node->Child(i), comparison.ChildKey(key, node->Child(i)));
        }
        if (mode == 2)
            EXPECT_EQ(rows, int(nodes.size()));
    }
    // The reset exercise and everything above it in anna's plan was lowered (her group by users
    // shows no results: "n/a").
    for (const TPlanNode *up = annas; up != doc.Plans()[0].top->Parent(); up = up->Parent())
        EXPECT_TRUE(comparison.ChangeOf(up).Has(TNodeChange::Lowered)) << up->Depth();
    // Grouped by users anna's group now shows her lower time; carl's is unchanged.
    for (int i = 0; i < doc.Tree().TopLevelCount(); ++i) {
        const TPlanNode *group = doc.Tree().TopLevel(i);
        const TNodeChange change = comparison.ChangeOf(group);
        ASSERT_TRUE(change.compared) << group->Proxy()->Name().toStdString();
        EXPECT_EQ(change.elapsed, group->Proxy()->Name() == QLatin1String("anna")
                                      ? std::optional<qint64>(-30)
                                      : std::optional<qint64>(0));
    }
    const TSnapshotComparison::PlanSummary summary = comparison.SummaryOf(doc.Plans()[0].top);
    EXPECT_EQ(summary.lowered, 1);
    EXPECT_EQ(summary.timeAdded, -30);
    EXPECT_TRUE(TSnapshotComparison::IsStalled(summary, 1));
}

// The older rows at a node's place are the results panel's matches of that node in the older
// snapshot, in plan order: the "before" distribution.
TEST(SnapshotComparison, OlderRowsAtAPlaceAreTheResultPanelsMatchesInTheOlderSnapshot)
{
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("older.zip"));
    const QString newer = dir.filePath(QStringLiteral("newer.zip"));
    WriteZip(older, classOfThree());
    Entries changed = classOfThree();
    changed[2].second = plan("bob", "French", {exercise(1000, 50, true, 90)});
    WriteZip(newer, changed);

    TDesignerDocument olderDoc;
    olderDoc.OpenCommandFiles({older});
    TResultIndex index;
    index.Build(olderDoc.Plans());
    TDesignerDocument newerDoc;
    newerDoc.OpenCommandFiles({newer});
    const TSnapshotComparison comparison(newerDoc, TOlderSnapshot::Read(older));

    const std::vector<TPlanNode *> olderNodes = preOrder(olderDoc.Tree());
    const std::vector<TPlanNode *> newerNodes = preOrder(newerDoc.Tree());
    ASSERT_EQ(olderNodes.size(), newerNodes.size());
    int placed = 0;
    for (size_t n = 0; n < newerNodes.size(); ++n) {
        const auto matches = index.Matches(olderNodes[n]);
        const TSnapshotComparison::RowKey key = comparison.KeyOf(newerNodes[n]);
        if (matches.empty()) {
            EXPECT_FALSE(key.place);
            continue;
        }
        ASSERT_TRUE(key.place);
        const auto rows = comparison.Older().RowsAt(*key.place);
        ASSERT_EQ(rows.size(), matches.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            const TShownRow expected = TShownRow::Of(*matches[i].node->Proxy());
            EXPECT_EQ(rows[i].plan, matches[i].plan);
            EXPECT_EQ(rows[i].row.content, expected.content);
            EXPECT_EQ(rows[i].row.elapsed, expected.elapsed);
            EXPECT_EQ(rows[i].row.done, expected.done);
        }
        // The "before" distribution is the results panel's, computed in the older tree.
        for (const TResultMeasure measure :
             {TResultMeasure::Content, TResultMeasure::Pronunciation}) {
            const TResultDistribution expected =
                TResultDistribution::Compute(matches, index, measure);
            const TResultDistribution got = comparison.Older().DistributionAt(*key.place, measure);
            EXPECT_EQ(got.Learners(), expected.Learners());
            EXPECT_EQ(got.Done(), expected.Done());
            EXPECT_EQ(got.Scored(), expected.Scored());
            EXPECT_EQ(got.Histogram(), expected.Histogram());
            EXPECT_EQ(got.Mean(), expected.Mean());
            EXPECT_EQ(got.Median(), expected.Median());
            EXPECT_EQ(got.TotalSeconds(), expected.TotalSeconds());
        }
        ++placed;
    }
    EXPECT_EQ(placed, int(newerNodes.size()) - 2); // all but the two group nodes
    const TPlanNode *bobs = newerDoc.Plans()[2].top->Child(0)->Child(0)->Child(0);
    const TNodeChange change = comparison.ChangeOf(bobs);
    EXPECT_EQ(change.content, -45);
    EXPECT_EQ(change.elapsed, 50);
    EXPECT_EQ(TSnapshotComparison::MarksText(change), QStringLiteral("lowered"));
    EXPECT_EQ(TSnapshotComparison::ResultDeltaText(change.content), QStringLiteral("-45"));
    EXPECT_EQ(TSnapshotComparison::TimeDeltaText(change.elapsed), QStringLiteral("+0:50"));
}

// Reading an older snapshot uses a document of its own, whose course is current only while it
// reads: the open document's course is current again afterwards (the inspector and the launch
// code reach the window's course as the current one).
TEST(SnapshotComparison, ReadingAnOlderSnapshotLeavesTheOpenDocumentsCourseCurrent)
{
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("older.zip"));
    WriteZip(older, classOfThree());
    TDesignerDocument open;
    open.OpenCommandFiles({older});
    ASSERT_EQ(TCourse::CurrentOrNull(), &open.Course());
    for (const int workers : {0, 2}) {
        const TOlderSnapshot snapshot = TOlderSnapshot::Read(older, nullptr, workers);
        EXPECT_EQ(snapshot.Plans().size(), classOfThree().size());
        EXPECT_EQ(TCourse::CurrentOrNull(), &open.Course()) << workers;
    }
}
