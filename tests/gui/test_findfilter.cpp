// SPDX-License-Identifier: MIT
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "document/planfilter.h"
#include "document/plangrouping.h"
#include "document/planrecord.h"
#include "document/treeedits.h"
#include "gui/coursebuildertree.h"
#include "gui/editactions.h"
#include "gui/findbar.h"
#include "gui/korvatadesignerform.h"
#include "gui/planfiltermodel.h"
#include "gui/plantreemodel.h"
#include "gui/viewexport.h"
#include "gui/viewfilter.h"
#include "plan/nodeproxy3.h"
#include "util/messageservice.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// A learner's plan (the test support's), with "@Elan" standing for "Élan": the documents are
// ISO-8859-1, so the accented name goes in as one Latin-1 byte.
QByteArray ScoredPlan(const char *user, const char *course, const char *folder, int folderId,
                      const std::vector<std::pair<int, int>> &exercises)
{
    return apptest::ScoredPlan(QLatin1String(user), QLatin1String(course), QLatin1String(folder),
                               folderId, exercises)
        .replace("@Elan", "\xC9lan");
}

class FindFilter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zip = dir.filePath(QStringLiteral("plans.zip"));
        Entries entries{
            {QStringLiteral("a.xml"),
             ScoredPlan("anna", "French", "@Elan", 500, {{1000, 80}, {1001, 30}, {1002, -1}})},
            {QStringLiteral("b.xml"),
             ScoredPlan("bob", "French", "Unit", 500, {{1000, 90}, {1001, -1}})},
            {QStringLiteral("c.xml"), ScoredPlan("carl", "Spanish", "Review", 600, {{1000, 40}})}};
        entries.insert(entries.end(), extraPlans.begin(), extraPlans.end());
        WriteZip(zip, entries);
        form.SetCommandLineArguments({zip});
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return FormChild<QToolButton>(form, "PrintButton")->isEnabled(); }, 20000));
        bar = form.findChild<TFindBar *>();
        ASSERT_NE(bar, nullptr);
        tree = TreeOf(form);
    }

    // Types a query and waits until the whole tree was searched.
    void find(const QString &text)
    {
        QSignalSpy finished(bar, &TFindBar::searchFinished);
        bar->FindEdit()->setText(text);
        ASSERT_TRUE(finished.wait(20000)) << text.toStdString();
    }

    // The current node as "learner/name", its path expanded.
    QString current() const
    {
        const QModelIndex index = tree->currentIndex();
        for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
            EXPECT_TRUE(tree->isExpanded(up));
        const TPlanNode *node = TPlanTreeModel::NodeOf(index);
        if (!node)
            return QString();
        const TPlanNode *top = node;
        while (top->Parent() && top->Parent()->Parent())
            top = top->Parent();
        return TPlanGrouping::LearnerName(*top->Proxy()) + QLatin1Char('/') +
               QString::number(node->Proxy()->ID());
    }

    // The rows of the view, indented two blanks a level: column 0 text and column 4 text.
    QStringList viewOutline() const
    {
        QStringList out;
        const QAbstractItemModel *model = tree->model();
        std::function<void(const QModelIndex &, int)> walk = [&](const QModelIndex &parent,
                                                                 int depth) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                if (tree->isRowHidden(row, parent))
                    continue;
                out << QString(depth * 2, QLatin1Char(' ')) + index.data().toString() +
                           QLatin1Char('|') + index.siblingAtColumn(4).data().toString();
                walk(index, depth + 1);
            }
        };
        walk({}, 0);
        return out;
    }

    std::vector<const TPlanNode *> expandedNodes()
    {
        std::vector<const TPlanNode *> nodes;
        form.Document().Tree().ForEachPreOrder(nullptr, [&](TPlanNode *node) {
            const QModelIndex index = tree->ViewIndexOf(node);
            if (index.isValid() && tree->isExpanded(index))
                nodes.push_back(node);
        });
        return nodes;
    }

    // Every row of the filter model in pre-order, expanded in the view or not.
    std::vector<const TPlanNode *> filterRows() const
    {
        std::vector<const TPlanNode *> out;
        const QAbstractItemModel *model = bar->ViewFilter()->FilterModel();
        std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                out.push_back(TPlanTreeModel::NodeOf(index));
                walk(index);
            }
        };
        walk({});
        return out;
    }

    // The rows rule gives over the whole tree in pre-order: the nodes it accepts and their
    // ancestors.
    std::vector<const TPlanNode *> ruleRows(TPlanFilter rule)
    {
        rule.SetPlans(form.Document().Plans());
        std::vector<const TPlanNode *> out;
        std::function<void(const TPlanNode *)> walk = [&](const TPlanNode *node) {
            const size_t at = out.size();
            out.push_back(node);
            for (int i = 0; i < node->ChildCount(); ++i)
                walk(node->Child(i));
            if (out.size() == at + 1 && !rule.Accepts(node))
                out.pop_back();
        };
        const TPlanTree &tree = form.Document().Tree();
        for (int i = 0; i < tree.TopLevelCount(); ++i)
            walk(tree.TopLevel(i));
        return out;
    }

    // Whether the filter model holds the rows of rule, within a generous wait (the filter
    // model filters the rows above a changed node again once the change is through).
    bool filterRowsFollow(const TPlanFilter &rule)
    {
        return QTest::qWaitFor([&] { return filterRows() == ruleRows(rule); }, 10000);
    }

    bool filterShows(const TPlanNode *node) const
    {
        const std::vector<const TPlanNode *> rows = filterRows();
        return std::find(rows.begin(), rows.end(), node) != rows.end();
    }

    QAction *action(const char *name) const
    {
        auto *a = form.findChild<QAction *>(QLatin1String(name));
        EXPECT_NE(a, nullptr) << name;
        return a;
    }

    // Plans a derived fixture adds to the archive.
    Entries extraPlans;
    QTemporaryDir dir;
    QString zip;
    TKorvataDesignerForm form;
    TFindBar *bar = nullptr;
    TCourseBuilderTree *tree = nullptr;
};

// The archive with one more plan whose folder the tree hides (its exercise is undone).
class FindFilterWithHiddenFolder : public FindFilter
{
protected:
    void SetUp() override
    {
        extraPlans.emplace_back(
            QStringLiteral("d.xml"),
            PlanXml(QStringLiteral("UserName=\"dora\""),
                    {QStringLiteral("<course Name=\"German\">"),
                     QStringLiteral("<folder Name=\"Seen\"><exercise ID=\"7\"/></folder>"),
                     QStringLiteral("<folder Name=\"Gone\" Hidden=\"True\">"),
                     QStringLiteral("<exercise ID=\"5\"/>"), QStringLiteral("</folder>"),
                     QStringLiteral("</course>")}));
        FindFilter::SetUp();
    }

    // Whether the unfiltered view hides the row of the hidden folder.
    bool goneRowHidden()
    {
        const TPlanNode *gone = nullptr;
        form.Document().Tree().ForEachPreOrder(nullptr, [&](TPlanNode *node) {
            if (!node->Visible() && !gone)
                gone = node;
        });
        const QModelIndex index = ModelOf(form).IndexOf(gone);
        return gone && tree->model() == &ModelOf(form) &&
               tree->isRowHidden(index.row(), index.parent());
    }
};
} // namespace

TEST_F(FindFilter, FindsByNameWithoutCaseAndAccentsAndByIdAndStepsWrapping)
{
    action("EditFindItem")->trigger();
    EXPECT_TRUE(bar->isVisible());

    for (const QString &query : {QStringLiteral("ELAN"), QStringLiteral("élan")}) {
        find(query);
        EXPECT_EQ(bar->HitLabel()->text(), QStringLiteral("1 of 1")) << query.toStdString();
        EXPECT_EQ(current(), QStringLiteral("anna/500"));
    }

    // A number finds the IDs, in tree order: the two French plans, then the Spanish one.
    find(QStringLiteral("1000"));
    EXPECT_EQ(bar->HitLabel()->text(), QStringLiteral("1 of 3"));
    EXPECT_EQ(current(), QStringLiteral("anna/1000"));
    action("EditFindNextItem")->trigger();
    EXPECT_EQ(current(), QStringLiteral("bob/1000"));
    action("EditFindNextItem")->trigger();
    EXPECT_EQ(current(), QStringLiteral("carl/1000"));
    EXPECT_EQ(bar->HitLabel()->text(), QStringLiteral("3 of 3"));
    QTest::keyClick(bar->FindEdit(), Qt::Key_Return); // Enter is Find Next: wraps
    EXPECT_EQ(current(), QStringLiteral("anna/1000"));
    action("EditFindPreviousItem")->trigger(); // and back
    EXPECT_EQ(current(), QStringLiteral("carl/1000"));
    EXPECT_EQ(bar->HitLabel()->text(), QStringLiteral("3 of 3"));

    find(QStringLiteral("nowhere"));
    EXPECT_EQ(bar->HitLabel()->text(), QStringLiteral("No hits"));

    QTest::keyClick(bar->FindEdit(), Qt::Key_Escape);
    EXPECT_FALSE(bar->isVisible());
}

TEST_F(FindFilter, FilterKeepsAncestorsAndTotalsAndClearingRestoresTheView)
{
    QAbstractItemModelTester tester(bar->ViewFilter()->FilterModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    action("ViewFilterItem")->trigger();
    bar->LearnerEdit()->setText(QStringLiteral("BO"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tree->model() != &ModelOf(form); }, 10000));
    // The group keeps the total of all its plans: (80 + 30 + 0 + 90 + 0) / 5.
    EXPECT_EQ(viewOutline(),
              QStringList({"French|40", "  bob|45", "    Unit|45", "      ?|90", "      ?|"}));

    bar->LearnerEdit()->clear();
    bar->BelowSpin()->setValue(50);
    bar->BelowCheck()->setChecked(true);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return bar->ViewFilter()->Filter().Learner().isEmpty(); }, 10000));
    // Every row of a plan below 50 shows, plan and folder rows too: bob's 45 with its folder,
    // whose leaves are above 50 or undone.
    EXPECT_EQ(viewOutline(), QStringList({"French|40", "  anna|36", QStringLiteral("    Élan|36"),
                                          "      ?|30", "  bob|45", "    Unit|45", "Spanish|40",
                                          "  carl|40", "    Review|40", "      ?|40"}));
    bar->NotDoneCheck()->setChecked(true);
    EXPECT_EQ(viewOutline().size(), 12); // bob's undone exercise and its ancestors join

    // Grouping again under the filter keeps it.
    form.GroupByUsersClick();
    EXPECT_TRUE(viewOutline().first().startsWith(QStringLiteral("anna|")));
    EXPECT_EQ(viewOutline().size(), 13);
    form.GroupByCoursesClick();

    action("ViewClearFilterItem")->trigger();
    EXPECT_EQ(tree->model(), &ModelOf(form));
    EXPECT_FALSE(bar->BelowCheck()->isChecked());
    EXPECT_FALSE(action("ViewClearFilterItem")->isEnabled());
}

TEST_F(FindFilter, ClearingTheFilterBringsBackTheExpansion)
{
    tree->collapseAll();
    tree->expand(tree->model()->index(1, 0)); // Spanish
    const std::vector<const TPlanNode *> expanded = expandedNodes();
    const QStringList unfiltered = viewOutline();
    bar->NotDoneCheck()->setChecked(true);
    ASSERT_NE(tree->model(), &ModelOf(form));
    tree->expandAll();
    bar->ClearFilter();
    EXPECT_EQ(tree->model(), &ModelOf(form));
    EXPECT_EQ(expandedNodes(), expanded);
    EXPECT_EQ(viewOutline(), unfiltered);
}

TEST_F(FindFilter, ExportOfTheFilteredSortedGroupedViewEqualsTheHeadlessExport)
{
    form.GroupByUsersClick();
    form.GroupByCoursesClick();
    tree->HeaderClick(4, Qt::LeftButton);
    tree->HeaderClick(4, Qt::LeftButton); // descending
    FormChild<QAction>(form, "ShowIDsItem")->trigger();
    bar->BelowSpin()->setValue(50);
    bar->BelowCheck()->setChecked(true);
    bar->NotDoneCheck()->setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->ViewFilter()->Filter().NotDone(); }, 10000));
    // The headless export writes every column in its logical order.
    QHeaderView *header = tree->header();
    for (int c = 0; c < header->count(); ++c) {
        header->moveSection(header->visualIndex(c), c);
        header->setSectionHidden(c, false);
    }
    auto *exporter = form.findChild<TViewExport *>();
    ASSERT_NE(exporter, nullptr);
    const QString window = dir.filePath(QStringLiteral("window.csv"));
    exporter->Export(window);

    const QString headless = dir.filePath(QStringLiteral("headless.csv"));
    QProcess p;
    p.start(DesignerProgram(),
            {QStringLiteral("export"), QStringLiteral("--group"), QStringLiteral("courses"),
             QStringLiteral("--sort"), QStringLiteral("4:desc"), QStringLiteral("--show-ids"),
             QStringLiteral("--below"), QStringLiteral("50"), QStringLiteral("--not-done"),
             QStringLiteral("-o"), headless, zip});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QByteArray bytes = ReadFile(window);
    EXPECT_EQ(bytes, ReadFile(headless));
    // bob (45) before anna (36); anna's 80 and bob's 90 are not below 50.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    QStringList names;
    for (const QString &line : lines.mid(1, lines.size() - 2))
        names << CsvFields(line).value(2);
    EXPECT_EQ(names, QStringList({"[-1] French", "[-1] bob", "[500] Unit", "[1001] ?", "[-1] anna",
                                  QStringLiteral("[500] Élan"), "[1001] ?", "[1002] ?",
                                  "[-1] Spanish", "[-1] carl", "[600] Review", "[1000] ?"}));

    // A view with a hidden and a moved column writes those columns as shown.
    header->setSectionHidden(1, true);
    header->moveSection(header->visualIndex(4), 0);
    exporter->Export(window);
    const QStringList first = CsvFields(QString::fromUtf8(ReadFile(window)).section('\n', 0, 0));
    EXPECT_EQ(first.size(), 16);
    EXPECT_EQ(first[2], ModelOf(form).headerData(4, Qt::Horizontal).toString());
}

TEST_F(FindFilter, EditingUnderTheFilterWorksOnTheShownNodes)
{
    QAbstractItemModelTester tester(bar->ViewFilter()->FilterModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    MessageRecorder messages{mbYes};
    bar->BelowCheck()->setChecked(true);
    const QStringList filtered = viewOutline();
    ASSERT_EQ(filtered.size(), 10);
    // Deleting anna's 30 takes the leaf out of the view; her plan and folder stay, their own
    // results (80 over two exercises) still below 50, and the course's total follows.
    TPlanNode *unit = form.Document().Plans()[0].top->Child(0);
    ASSERT_TRUE(tree->GoTo(unit->Child(1)));
    FormChild<TEditActions>(form)->DeleteAction()->trigger();
    EXPECT_EQ(unit->ChildCount(), 2);
    EXPECT_EQ(viewOutline(), QStringList({"French|42", QStringLiteral("  anna \u2022|40"),
                                          QStringLiteral("    Élan|40")}) +
                                 filtered.mid(4));
    FormChild<TEditActions>(form)->UndoStack()->undo();
    EXPECT_TRUE(QTest::qWaitFor([&] { return viewOutline() == filtered; }, 10000))
        << viewOutline().join(QLatin1Char(';')).toStdString();
}

TEST_F(FindFilter, EditsUnderTheFilterKeepItsRowsRight)
{
    QAbstractItemModelTester tester(bar->ViewFilter()->FilterModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    MessageRecorder messages{mbYes};
    TEditActions &edits = *FormChild<TEditActions>(form);
    const std::vector<TPlanRecord> &plans = form.Document().Plans();
    TPlanNode *elan = plans[0].top->Child(0); // anna: 80, 30, not done
    TPlanNode *carl = plans[2].top;           // 40

    TPlanFilter below;
    below.SetBelow(50);
    bar->BelowSpin()->setValue(50);
    bar->BelowCheck()->setChecked(true);
    ASSERT_TRUE(filterRowsFollow(below));
    const std::vector<const TPlanNode *> belowRows = filterRows();
    ASSERT_TRUE(filterShows(elan->Child(1)));
    // Without a result anna's 30 is no longer below the threshold and leaves; bob's plan,
    // below 50 itself, keeps the course in the view.
    edits.Push(edits.Editor().ResetResults({elan->Child(1)}));
    ASSERT_TRUE(filterRowsFollow(below));
    EXPECT_FALSE(filterShows(elan->Child(1)));
    EXPECT_TRUE(filterShows(plans[1].top));
    EXPECT_TRUE(filterShows(carl));
    edits.UndoStack()->undo();
    ASSERT_TRUE(filterRowsFollow(below));
    EXPECT_EQ(filterRows(), belowRows);
    // Moving anna's 30 into carl's folder shows it there; anna's plan (80 over two exercises)
    // stays below 50.
    TPlanNode *thirty = elan->Child(1);
    TTreeEditor::Edit move = edits.Editor().MoveNode(thirty, carl->Child(0), 4);
    ASSERT_NE(move, nullptr);
    edits.Push(std::move(move));
    ASSERT_TRUE(filterRowsFollow(below));
    EXPECT_TRUE(filterShows(plans[0].top));
    EXPECT_TRUE(filterShows(thirty));
    edits.UndoStack()->undo();
    ASSERT_TRUE(filterRowsFollow(below));
    EXPECT_EQ(filterRows(), belowRows);

    TPlanFilter notDone;
    notDone.SetNotDone(true);
    bar->BelowCheck()->setChecked(false);
    bar->NotDoneCheck()->setChecked(true);
    ASSERT_TRUE(filterRowsFollow(notDone));
    const std::vector<const TPlanNode *> notDoneRows = filterRows();
    ASSERT_FALSE(filterShows(carl));
    // A reset leaf under hidden ancestors brings them in; one under a shown folder joins it.
    edits.Push(edits.Editor().ResetResults({carl}));
    ASSERT_TRUE(filterRowsFollow(notDone));
    EXPECT_TRUE(filterShows(carl->Child(0)->Child(0)));
    edits.Push(edits.Editor().ResetResults({elan->Child(0)}));
    ASSERT_TRUE(filterRowsFollow(notDone));
    EXPECT_TRUE(filterShows(elan->Child(0)));
    edits.UndoStack()->undo();
    edits.UndoStack()->undo();
    ASSERT_TRUE(filterRowsFollow(notDone));
    EXPECT_EQ(filterRows(), notDoneRows);

    // Deleting anna's only folder under a learner filter leaves her plan top a leaf, shown
    // since it passes; the undo brings the folder back with its rows.
    TPlanFilter learner;
    learner.SetLearner(QStringLiteral("ANN"));
    bar->NotDoneCheck()->setChecked(false);
    bar->LearnerEdit()->setText(QStringLiteral("ANN"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !bar->ViewFilter()->Filter().Learner().isEmpty(); }, 10000));
    ASSERT_TRUE(filterRowsFollow(learner));
    const std::vector<const TPlanNode *> learnerRows = filterRows();
    ASSERT_EQ(learnerRows.size(), 6u);
    edits.Push(edits.Editor().DeleteNodes({elan}, false));
    ASSERT_TRUE(filterRowsFollow(learner));
    EXPECT_EQ(filterRows(),
              std::vector<const TPlanNode *>(learnerRows.begin(), learnerRows.begin() + 2));
    edits.UndoStack()->undo();
    ASSERT_TRUE(filterRowsFollow(learner));
    EXPECT_EQ(filterRows(), learnerRows);
}

TEST_F(FindFilterWithHiddenFolder, ClearingHidesTheHiddenRowsAgain)
{
    tree->expandAll();
    ASSERT_TRUE(goneRowHidden());
    const QStringList unfiltered = viewOutline();
    // The hidden folder's undone exercise is not shown under the filter either.
    bar->NotDoneCheck()->setChecked(true);
    ASSERT_NE(tree->model(), &ModelOf(form));
    EXPECT_FALSE(viewOutline().join(QLatin1Char(';')).contains(QStringLiteral("Gone")));
    bar->ClearFilter();
    EXPECT_TRUE(goneRowHidden());
    EXPECT_EQ(viewOutline(), unfiltered);

    // A reset of the tree under the filter (grouping again) drops the rows kept at applying:
    // clearing finds the hidden node in the tree.
    bar->NotDoneCheck()->setChecked(true);
    form.GroupByUsersClick();
    bar->ClearFilter();
    EXPECT_TRUE(goneRowHidden());
}
