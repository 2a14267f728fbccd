// SPDX-License-Identifier: MIT
// The actions that open or close the whole tree or a subtree (View → Expand All and Collapse
// All, the * key), with and without a filter, and a filter applied to and cleared from an
// expanded view: after every step the rows the view shows are compared with the rows worked out
// afresh from the tree.
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "document/planfilter.h"
#include "gui/coursebuildertree.h"
#include "gui/findbar.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "gui/viewfilter.h"
#include "plan/plantree.h"
#include "util/messageservice.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace apptest;

namespace {
using NodeSet = std::set<const TPlanNode *>;

class WholeTreeActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString zip = dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(
            zip,
            {{QStringLiteral("a.xml"),
              ScoredPlan(QStringLiteral("anna"), QStringLiteral("French"), QStringLiteral("Unit"),
                         500, {{1000, 80}, {1001, 30}, {1002, -1}})},
             {QStringLiteral("b.xml"),
              ScoredPlan(QStringLiteral("bob"), QStringLiteral("French"), QStringLiteral("Unit"),
                         500, {{1000, 90}, {1001, -1}})},
             {QStringLiteral("c.xml"), ScoredPlan(QStringLiteral("carl"), QStringLiteral("Spanish"),
                                                  QStringLiteral("Review"), 600, {{1000, 40}})},
             // A folder the tree hides, with an exercise below the filter's threshold.
             {QStringLiteral("d.xml"),
              PlanXml(QStringLiteral("UserName=\"dora\""),
                      {QStringLiteral("<course Name=\"German\">"),
                       QStringLiteral("<folder Name=\"Seen\"><exercise ID=\"7\"/></folder>"),
                       QStringLiteral("<folder Name=\"Gone\" Hidden=\"True\">"),
                       QStringLiteral("<exercise ID=\"5\"/>"), QStringLiteral("</folder>"),
                       QStringLiteral("</course>")})}});
        form.SetCommandLineArguments({zip});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return FormChild<QToolButton>(form, "PrintButton")->isEnabled(); }, 20000));
        tree = TreeOf(form);
        bar = form.findChild<TFindBar *>();
        ASSERT_NE(bar, nullptr);
        form.findChild<QAction *>(QStringLiteral("ViewFilterItem"))->trigger();
        tree->setFocus();
    }

    void menuItem(const char *text)
    {
        const auto *view = form.menuBar()->findChild<QMenu *>(QStringLiteral("ViewMenu"));
        for (QAction *action : view->actions())
            if (action->text().remove(QLatin1Char('&')) == QLatin1String(text)) {
                action->trigger();
                return;
            }
        ADD_FAILURE() << "no menu item " << text;
    }
    void filterOn() { QTest::mouseClick(bar->BelowCheck(), Qt::LeftButton); }
    void filterOff()
    {
        QTest::mouseClick(bar->findChild<QToolButton *>(QStringLiteral("FilterClear")),
                          Qt::LeftButton);
    }
    void key(Qt::Key k) { QTest::keyClick(tree, k); }
    // Makes the top-level row at row the current one, as a click on it does.
    void clickTopLevel(int row)
    {
        const QRect rect = tree->visualRect(tree->model()->index(row, 0));
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rect.center());
    }
    // The node of the top-level row at row of the view (filtered or not).
    const TPlanNode *topLevel(int row) const
    {
        return TPlanTreeModel::NodeOf(tree->model()->index(row, 0));
    }

    // The nodes of the rows the view shows, top to bottom.
    std::vector<const TPlanNode *> shown() const
    {
        std::vector<const TPlanNode *> out;
        for (QModelIndex i = tree->model()->index(0, 0); i.isValid(); i = tree->indexBelow(i))
            out.push_back(TPlanTreeModel::NodeOf(i));
        return out;
    }

    // The rows worked out from the tree: the visible nodes (with the "result below 50 %"
    // filter: the nodes it accepts and their ancestors) under the nodes open says are open.
    std::vector<const TPlanNode *> expected(bool filtered,
                                            const std::function<bool(const TPlanNode *)> &open)
    {
        TPlanFilter rule;
        rule.SetBelow(50);
        rule.SetPlans(form.Document().Plans());
        const std::function<bool(const TPlanNode *)> passes = [&](const TPlanNode *node) {
            if (!node->Visible())
                return false;
            if (!filtered)
                return true;
            if (rule.Accepts(node))
                return true;
            for (int i = 0; i < node->ChildCount(); ++i)
                if (passes(node->Child(i)))
                    return true;
            return false;
        };
        std::vector<const TPlanNode *> out;
        const std::function<void(const TPlanNode *)> walk = [&](const TPlanNode *node) {
            if (!passes(node))
                return;
            out.push_back(node);
            if (open(node))
                for (int i = 0; i < node->ChildCount(); ++i)
                    walk(node->Child(i));
        };
        const TPlanTree &t = form.Document().Tree();
        for (int i = 0; i < t.TopLevelCount(); ++i)
            walk(t.TopLevel(i));
        return out;
    }
    static bool all(const TPlanNode *) { return true; }
    static bool none(const TPlanNode *) { return false; }
    static std::function<bool(const TPlanNode *)> within(const TPlanNode *top)
    {
        return [top](const TPlanNode *node) { return top->Contains(node); };
    }
    static std::function<bool(const TPlanNode *)> only(NodeSet nodes)
    {
        return [nodes](const TPlanNode *node) { return nodes.count(node) > 0; };
    }

    QTemporaryDir dir;
    TKorvataDesignerForm form;
    TCourseBuilderTree *tree = nullptr;
    TFindBar *bar = nullptr;
};
} // namespace

TEST_F(WholeTreeActions, ExpandAllUnderAFilterThenCollapseThenClearShowsWhatTheTreeHolds)
{
    menuItem("Expand All");
    ASSERT_EQ(shown(), expected(false, all));
    ASSERT_GT(shown().size(), size_t(10));

    filterOn(); // over the fully expanded view
    EXPECT_TRUE(bar->ViewFilter()->Active());
    EXPECT_EQ(shown(), expected(true, all));
    menuItem("Collapse All");
    EXPECT_EQ(shown(), expected(true, none));
    menuItem("Expand All");
    EXPECT_EQ(shown(), expected(true, all));
    menuItem("Collapse All");

    // Clearing brings back the expansion the unfiltered view had: all of it, the hidden
    // folder's row still hidden.
    filterOff();
    EXPECT_FALSE(bar->ViewFilter()->Active());
    EXPECT_EQ(shown(), expected(false, all));

    // A partly expanded view keeps just its open rows through a filter and back.
    menuItem("Collapse All");
    clickTopLevel(0);
    key(Qt::Key_Right);
    const NodeSet first{topLevel(0)};
    ASSERT_EQ(shown(), expected(false, only(first)));
    filterOn();
    EXPECT_EQ(shown(), expected(true, only(first)));
    menuItem("Expand All");
    EXPECT_EQ(shown(), expected(true, all));
    filterOff();
    EXPECT_EQ(shown(), expected(false, only(first)));
    EXPECT_EQ(TPlanTreeModel::NodeOf(tree->currentIndex()), topLevel(0));
}

TEST_F(WholeTreeActions, StarOpensEveryRowBelowTheCurrentOneAndNothingElse)
{
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filtered" : "unfiltered");
        if (filtered)
            filterOn();
        menuItem("Collapse All");
        clickTopLevel(0);
        key(Qt::Key_Asterisk);
        EXPECT_EQ(shown(), expected(filtered, within(topLevel(0))));
        // The current row stays; Left closes it alone, Right opens it with its subtree as it was.
        EXPECT_EQ(TPlanTreeModel::NodeOf(tree->currentIndex()), topLevel(0));
        key(Qt::Key_Left);
        EXPECT_EQ(shown(), expected(filtered, none));
        key(Qt::Key_Right);
        EXPECT_EQ(shown(), expected(filtered, within(topLevel(0))));
        // The next top-level row's subtree opens as well; Collapse All closes both.
        clickTopLevel(1);
        key(Qt::Key_Asterisk);
        EXPECT_EQ(shown(), expected(filtered, [&](const TPlanNode *node) {
                      return topLevel(0)->Contains(node) || topLevel(1)->Contains(node);
                  }));
        menuItem("Collapse All");
        EXPECT_EQ(shown(), expected(filtered, none));
    }
}

TEST_F(WholeTreeActions, EditsAndSortingUnderAFilterKeepTheExpandedRowsAndTheCurrentOne)
{
    MessageRecorder messages{mbYes};
    menuItem("Expand All");
    filterOn();
    ASSERT_EQ(shown(), expected(true, all));
    // The first shown leaf: anna's exercise with 30 (her folder stays, 40 on its own).
    const std::vector<const TPlanNode *> rows = shown();
    const auto leaf = std::find_if(rows.begin(), rows.end(),
                                   [](const TPlanNode *node) { return node->ChildCount() == 0; });
    ASSERT_NE(leaf, rows.end());
    const TPlanNode *folder = (*leaf)->Parent();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(tree->ViewIndexOf(*leaf)).center());
    QTest::keyClick(tree->viewport(), Qt::Key_Delete);
    EXPECT_EQ(shown(), expected(true, all));

    QTest::keyClick(tree->viewport(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(shown(), expected(true, all));
    EXPECT_EQ(shown().size(), rows.size());

    // A sort moves the plans: every row stays open and the current row stays the same node.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                      tree->visualRect(tree->ViewIndexOf(folder)).center());
    const TPlanNode *current = TPlanTreeModel::NodeOf(tree->currentIndex());
    ASSERT_EQ(current, folder);
    for (const int column : {4, 4}) { // ascending, then descending
        tree->HeaderClick(column, Qt::LeftButton);
        EXPECT_EQ(shown(), expected(true, all));
        EXPECT_EQ(TPlanTreeModel::NodeOf(tree->currentIndex()), current);
    }
    filterOff();
    EXPECT_EQ(shown(), expected(false, all));
    EXPECT_EQ(TPlanTreeModel::NodeOf(tree->currentIndex()), current);
}

TEST_F(WholeTreeActions, AFilterThatShowsNothingKeepsTheColumnsAndClearsBackToTheTree)
{
    menuItem("Expand All");
    QTest::keyClicks(bar->LearnerEdit(), QStringLiteral("nobody"));
    QTest::keyClick(bar->LearnerEdit(), Qt::Key_Return);
    ASSERT_TRUE(bar->ViewFilter()->Active());
    EXPECT_TRUE(shown().empty());
    const QAbstractItemModel &model = ModelOf(form);
    for (int column = 0; column < model.columnCount(); ++column)
        for (const int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
            EXPECT_EQ(tree->model()->headerData(column, Qt::Horizontal, role),
                      model.headerData(column, Qt::Horizontal, role))
                << column;
    filterOff();
    EXPECT_EQ(shown(), expected(false, all));
}
