// SPDX-License-Identifier: MIT
// Journeys through the window with real key and mouse events: sorting, deleting, pasting,
// cutting, dropping and opening, each step checked against what a fresh reading shows.
#include "journeyfixture.h"
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "document/treeroles.h"
#include "gui/archivewatch.h"
#include "gui/coursebuildertree.h"
#include "gui/coursebuildertreeheader.h"
#include "gui/editactions.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "gui/viewexport.h"
#include "gui/windowsettings.h"
#include "plan/nodeproxy3.h"
#include "plan/unitlist.h"
#include "util/messageservice.h"
#include "util/settings.h"

#include <QApplication>
#include <QCursor>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMap>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QUrl>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// A plan: folder A (exercises 1 to 3), folder B (exercise 4 and folder C with exercise 5).
QByteArray Plan(const QString &user, int score)
{
    // The result is (score + 7 * id) % 100, so each exercise of a plan differs: with score 20,
    // exercise 1 gets 27 and exercise 5 gets 55. With score 70, exercise 5 wraps from 105 to 5.
    // Elapsed depends on the id alone and is the same in the three plans.
    auto ex = [&](int id) {
        return QStringLiteral("<exercise ID=\"%1\" ContentAvailableCount=\"1\" "
                              "ContentResultSum=\"%2\" Elapsed=\"%3\"/>")
            .arg(id)
            .arg((score + id * 7) % 100)
            .arg(30 * id);
    };
    // The nesting fixes the row paths the tests use below the course: {0, 0} to {0, 2} are
    // exercises 1 to 3, {1, 0} is exercise 4, {1, 1} is folder C and {1, 1, 0} is exercise 5.
    // Changing the order here changes what those paths mean.
    return PlanXml(QStringLiteral("UserName=\"%1\"").arg(user),
                   {"<course Name=\"French\">", "<folder Name=\"A\" ID=\"500\">", ex(1), ex(2),
                    ex(3), "</folder>", "<folder Name=\"B\" ID=\"501\">", ex(4),
                    "<folder Name=\"C\" ID=\"502\">", ex(5), "</folder>", "</folder>",
                    "</course>"});
}

// What the window shows, group rows and names included, equals what opening its plans as saved
// shows (children in any order: the view may be sorted).
void ExpectFreshCells(TKorvataDesignerForm &form)
{
    EXPECT_TRUE(journey::ShowsWhatSavingWouldShow(form, journey::SiblingOrder::Any));
}

// Opens a window on an archive of three plans and gives the tests short ways to reach a node by
// its path, click its row, and read the current and selected nodes back. Nodes are compared by
// pointer, so a node that was replaced by an equal one counts as a difference.
class ViewJourneys : public ::testing::Test
{
protected:
    // The window must be exposed before anything else happens, since the mouse events aim at rows
    // by their place on screen. A failed assertion here keeps the test body from running.
    void SetUp() override
    {
        zip = dir.filePath(QStringLiteral("plans.zip"));
        // The scores 20, 70 and 45 are not in the order of the files, so sorting by result has
        // something to move: exercise 1 gets 27, 77 and 52.
        WriteZip(zip, {{QStringLiteral("a.xml"), Plan(QStringLiteral("anna"), 20)},
                       {QStringLiteral("b.xml"), Plan(QStringLiteral("bob"), 70)},
                       {QStringLiteral("c.xml"), Plan(QStringLiteral("cem"), 45)}});
        form.SetCommandLineArguments({});
        form.resize(900, 500);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.OpenCommandFiles({zip});
        ASSERT_EQ(doc().Plans().size(), 3u);
    }
    TDesignerDocument &doc() { return form.Document(); }
    TCourseBuilderTree &tree() { return *TreeOf(form); }
    QWidget *viewport() { return tree().viewport(); }
    // Walks down from the top of a plan, one child row per number; an empty list gives the top
    // itself. The plan number counts in Plans(), not among the rows of the view. The path must
    // exist, as no bound is checked.
    TPlanNode *node(int plan, std::initializer_list<int> rows)
    {
        TPlanNode *n = doc().Plans()[size_t(plan)].top;
        for (int r : rows)
            n = n->Child(r);
        return n;
    }
    // Looked up anew at each use instead of being kept, because sorting and editing move rows.
    QModelIndex at(const TPlanNode *n) { return tree().ViewIndexOf(n); }
    void click(const TPlanNode *n, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Scrolled into view first: visualRect() is measured in the viewport, and the centre of a
        // row outside it would not be a point a mouse could hit.
        tree().scrollTo(at(n));
        QTest::mouseClick(viewport(), Qt::LeftButton, modifiers, tree().visualRect(at(n)).center());
    }
    TPlanNode *current() { return TPlanTreeModel::NodeOf(tree().currentIndex()); }
    std::vector<TPlanNode *> selected()
    {
        std::vector<TPlanNode *> out;
        for (const QModelIndex &i : tree().selectionModel()->selectedRows())
            out.push_back(TPlanTreeModel::NodeOf(i));
        // Ordered by address, so that two selections of the same nodes compare equal even after a
        // sort has put their rows in another order.
        std::sort(out.begin(), out.end());
        return out;
    }
    void expectFreshCells() { ExpectFreshCells(form); }
    QUndoStack &undo() { return *FormChild<TEditActions>(form)->UndoStack(); }

    // Declared before the form and so destroyed after it: the archive stays on disk as long as the
    // window exists.
    QTemporaryDir dir;
    QString zip;
    // Also declared before the form, so the recorder is in place while the window is built and
    // until it is destroyed.
    MessageRecorder messages{mbYes};
    TKorvataDesignerForm form;
};
} // namespace

TEST_F(ViewJourneys, SortingKeepsSelectionCurrentNodeExpansionAndScroll)
{
    tree().expandAll();
    // One closed folder among open ones, so the steps below can tell that closed rows stay closed
    // as well as that open rows stay open.
    tree().collapse(at(node(0, {0})));
    TPlanNode *picked = node(1, {1, 1, 0}); // bob's exercise 5, deep down
    click(node(1, {0, 2}));
    // The Ctrl click adds to the selection of the plain click before it and makes this node the
    // current one, which gives two selected rows with one of them current.
    click(picked, Qt::ControlModifier);
    const std::vector<TPlanNode *> selection = selected();
    ASSERT_EQ(selection.size(), 2u);
    // A model reset makes a view forget its selection, current row and expansion. The count must
    // still be 0 after the four sorts.
    QSignalSpy resets(tree().model(), &QAbstractItemModel::modelReset);
    QHeaderView *header = tree().header();
    struct Step
    {
        int column;
        bool descending;
    };
    // A first click on a column sorts ascending and a second click on it descending; moving to
    // another column starts ascending again.
    for (const Step step : {Step{4, false}, Step{4, true}, Step{0, false}, Step{6, false}}) {
        // Column and direction in one number: 41 is column 4 descending, 60 is column 6 ascending.
        SCOPED_TRACE(step.column * 10 + step.descending);
        // The position is taken in the header's viewport and thus allows for horizontal scrolling;
        // five pixels further lies inside the section.
        const int x = header->sectionViewportPosition(step.column) + 5;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, 5));
        EXPECT_EQ(tree().SortColumn(), step.column);
        EXPECT_EQ(tree().SortDescending(), step.descending);
        // The plans stand in the order of the column.
        const TPlanNode *group = doc().Tree().TopLevel(0);
        // Compares neighbouring plans under the first group. That is enough to prove the whole
        // order, and it holds the three plans because they share the course name.
        for (int r = 1; r < group->ChildCount(); ++r) {
            const QVariant a =
                ModelOf(form).IndexOf(group->Child(r - 1), step.column).data(TreeRole::SortValue);
            const QVariant b =
                ModelOf(form).IndexOf(group->Child(r), step.column).data(TreeRole::SortValue);
            // Column 0 is compared as text without regard to case, the others as numbers. The
            // numeric difference of two comparisons gives -1, 0 or 1: for 41 and 71 it is 0 - 1 =
            // -1, which passes as ascending. Equal values pass in both directions.
            const int order =
                step.column == 0 ? QString::compare(a.toString(), b.toString(), Qt::CaseInsensitive)
                                 : (a.toDouble() > b.toDouble()) - (a.toDouble() < b.toDouble());
            EXPECT_TRUE(step.descending ? order >= 0 : order <= 0) << r;
        }
        EXPECT_EQ(current(), picked);
        EXPECT_EQ(selected(), selection);
        EXPECT_FALSE(tree().isExpanded(at(node(0, {0}))));
        EXPECT_TRUE(tree().isExpanded(at(node(2, {1, 1}))));
        // Part of the row is enough: the sort may move the current node, but must not leave it
        // outside the visible area.
        EXPECT_TRUE(viewport()->rect().intersects(tree().visualRect(at(picked))));
        expectFreshCells();
    }
    EXPECT_EQ(resets.count(), 0);
    // Another grouping shows the plans unsorted: no sort glyph is left.
    FormChild<QAction>(form, "GroupByUsers")->trigger();
    EXPECT_EQ(tree().SortColumn(), -1);
}

TEST_F(ViewJourneys, DeleteGoesOnWithTheNextSiblingElseThePreviousElseTheParent)
{
    tree().expandAll();
    struct Case
    {
        std::vector<int> deleted; // rows below plan 0
        std::vector<int> next;    // the node current afterwards
    };
    const Case cases[] = {
        {{0, 1}, {0, 1}},    // exercise 2: exercise 3 moves up into its row
        {{0, 2}, {0, 1}},    // the last exercise: the previous one
        {{1, 1, 0}, {1, 1}}, // the only child: its parent
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.deleted.back());
        // Does what node() does for plan 0, but takes the path from a vector, as the cases store
        // it.
        auto find = [&](const std::vector<int> &rows) {
            TPlanNode *n = doc().Plans()[0].top;
            for (int r : rows)
                n = n->Child(r);
            return n;
        };
        TPlanNode *victim = find(c.deleted);
        // The position in the undo stack shows that a deletion is exactly one step, and later that
        // undo and redo went back and forth over that same step.
        const int before = undo().index();
        click(victim);
        QTest::keyClick(viewport(), Qt::Key_Delete);
        ASSERT_EQ(undo().index(), before + 1);
        // Resolved after the deletion on purpose: in the first case {0, 1} led to exercise 2
        // before and leads to exercise 3 now.
        TPlanNode *expected = find(c.next);
        EXPECT_EQ(current(), expected);
        EXPECT_EQ(selected(), std::vector<TPlanNode *>{expected});
        expectFreshCells();
        QTest::keyClick(viewport(), Qt::Key_Z, Qt::ControlModifier);
        expectFreshCells();
        QTest::keyClick(viewport(), Qt::Key_Y, Qt::ControlModifier); // redo
        EXPECT_EQ(undo().index(), before + 1);
        // The second undo leaves the plan complete again, which the next case needs for its paths
        // to be right.
        QTest::keyClick(viewport(), Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(undo().index(), before);
    }
}

TEST_F(ViewJourneys, PasteSelectsTheCopiesAndCutIsOneStep)
{
    tree().expandAll();
    click(node(0, {0, 0}));
    QTest::keyClick(viewport(), Qt::Key_C, Qt::ControlModifier);
    click(node(1, {1})); // bob's folder B
    QTest::keyClick(viewport(), Qt::Key_V, Qt::ControlModifier);
    // Folder B held exercise 4 and folder C in rows 0 and 1, so a copy added at the end is in row
    // 2. It keeps the ID of anna's exercise 1.
    TPlanNode *copy = node(1, {1, 2});
    EXPECT_EQ(copy->Proxy()->ID(), 1u);
    EXPECT_EQ(current(), copy);
    EXPECT_EQ(selected(), std::vector<TPlanNode *>{copy});
    expectFreshCells();

    // Cut: copied and gone in one step, pasted elsewhere, undone step by step.
    const int steps = undo().index();
    TPlanNode *cut = node(2, {0, 1});
    click(cut);
    QTest::keyClick(viewport(), Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(undo().index(), steps + 1);
    // text() takes a zero-based position, so the step pushed when the index was at steps is found
    // under that same number.
    EXPECT_EQ(undo().text(steps), QStringLiteral("Cut"));
    EXPECT_EQ(node(2, {0})->ChildCount(), 2);
    EXPECT_EQ(current(), node(2, {0, 1})); // the next exercise moved up
    click(node(2, {1, 1}));                // cem's folder C
    QTest::keyClick(viewport(), Qt::Key_V, Qt::ControlModifier);
    // Folder C already had exercise 5 in row 0, so the pasted exercise comes in row 1.
    EXPECT_EQ(current(), node(2, {1, 1, 1}));
    expectFreshCells();
    // Two undos, the paste first and then the cut. Folder A has three exercises again and folder C
    // one, while the earlier paste into bob's plan stays.
    QTest::keyClick(viewport(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(viewport(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(node(2, {0})->ChildCount(), 3);
    EXPECT_EQ(node(2, {1, 1})->ChildCount(), 1);
    expectFreshCells();
}

TEST_F(ViewJourneys, ADropLandsWhereItsMarkIsDrawn)
{
    tree().expandAll();
    // Each drop moves anna's exercise 1 to the mark shown over a row: the row just above the
    // line is the one it follows afterwards, at the line's depth; a frame takes it in last.
    struct Case
    {
        std::vector<int> over; // the row the drag is over, below anna's plan
        int part;              // 0 upper edge, 1 middle, 2 lower edge
    };
    const Case cases[] = {
        {{1}, 0},    {{1}, 1},       {{1}, 2},       // folder B: above, into, after its subtree
        {{1, 0}, 0}, {{1, 0}, 1},    {{1, 0}, 2},    // exercise 4: above, after, after
        {{1, 1}, 2}, {{1, 1, 0}, 2}, {{1, 1, 0}, 0}, // folder C and its exercise, deepest
        {{0, 2}, 2},
    };
    // The mark is looked for by colour in a picture of the viewport, so this must be the palette
    // entry it is painted with.
    const QColor markColour = tree().palette().color(QPalette::Active, QPalette::Highlight);
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.over.size()).arg(c.part).toStdString());
        TPlanNode *moved = node(0, {0, 0});
        TPlanNode *over = doc().Plans()[0].top;
        for (int r : c.over)
            over = over->Child(r);
        // The drag moves the selection, so the exercise has to be selected before it.
        click(moved);
        const QRect row = tree().visualRect(at(over));
        // One pixel inside the edges keeps the point on this row. For a row from 40 to 59 the
        // three parts give y = 41, 49 and 58.
        const int y = c.part == 0   ? row.top() + 1
                      : c.part == 1 ? row.center().y()
                                    : row.bottom() - 1;
        tree().DragSelectionOver(QPoint(row.left() + 30, y));
        // Taken as a copy, because the frame flag is still needed after the drop.
        const TCourseBuilderTree::DropMark mark = tree().DropIndicator();
        ASSERT_FALSE(mark.rect.isEmpty());
        // The mark is painted where it says.
        const QImage image = viewport()->grab().toImage();
        // For a frame the probe goes one pixel below the top of the rectangle, for a line to its
        // first pixel row.
        const int markY = mark.frame ? mark.rect.top() + 1 : mark.rect.top();
        EXPECT_EQ(image.pixelColor(mark.rect.left() + 40, markY), markColour);
        // What the rows above and below the line are before the drop.
        const QModelIndex above =
            tree().indexAt(QPoint(mark.rect.left() + 40, mark.rect.top() - 1));
        const TPlanNode *before = TPlanTreeModel::NodeOf(above);
        // The line's left edge, counted in indents from the plan's own row: two indents to the
        // right give 2, the depth of an exercise in folder A.
        const int depth = (mark.rect.left() - tree().visualRect(at(doc().Plans()[0].top)).left()) /
                          TCourseBuilderTree::kIndent;
        // Released where the mark was drawn for.
        tree().DropSelectionAt(QPoint(row.left() + 30, y), false);
        ASSERT_EQ(current(), moved);
        if (mark.frame) {
            EXPECT_EQ(moved->Parent(), over);
            EXPECT_EQ(over->LastChild(), moved);
        } else {
            // The node follows the row drawn above the line, at the line's depth.
            EXPECT_EQ(TPlanTreeModel::NodeOf(tree().indexAbove(at(moved))), before);
            // The row above does not settle the place by itself: below exercise 3 a node can be
            // the last in folder A at depth 2, or stand between folders A and B at depth 1.
            EXPECT_EQ(moved->Depth() - doc().Plans()[0].top->Depth(), depth);
        }
        expectFreshCells();
        // Puts exercise 1 back into its first place, where the next case picks it up again.
        QTest::keyClick(viewport(), Qt::Key_Z, Qt::ControlModifier);
        ASSERT_EQ(node(0, {0, 0}), moved);
    }
}

TEST_F(ViewJourneys, ADragOpensTheRowItRestsOnAndNeverClosesOne)
{
    tree().expandAll();
    TPlanNode *open = node(0, {1});
    TPlanNode *closed = node(0, {1, 1});
    tree().collapse(at(closed));
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(zip)});
    // Plays a drag from outside with an enter and a move event at the centre of the row. The
    // events are sent directly, so they are handled before the lambda returns and may live on the
    // stack.
    auto dragOver = [&](const TPlanNode *n) {
        const QPoint pos = tree().visualRect(at(n)).center();
        QCursor::setPos(viewport()->mapToGlobal(pos)); // where a drag's pointer would be
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport(), &enter);
        QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport(), &move);
        ASSERT_TRUE(move.isAccepted());
    };
    dragOver(open);
    // That nothing happens can be shown just by waiting the full time; the opening further down is
    // polled instead and ends as soon as the row is open.
    QTest::qWait(2000); // longer than the delay after which a row under a drag opens
    EXPECT_TRUE(tree().isExpanded(at(open)));
    dragOver(closed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return tree().isExpanded(at(closed)); }, 5000));
    // Ends the drag begun by the enter events, so the view is not left in the middle of one.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(viewport(), &leave);
}

TEST_F(ViewJourneys, OpeningGivesTheTreeTheKeyboardWithAFocusMark)
{
    QApplication::setActiveWindow(&form);
    // The focus starts elsewhere, so the tree can have it afterwards through the opening alone.
    // The window is made active first because hasFocus() is true just in an active window.
    form.menuBar()->setFocus();
    form.OpenFile(zip);
    EXPECT_TRUE(tree().hasFocus());
    ASSERT_TRUE(tree().currentIndex().isValid());
    const QRect row = tree().visualRect(tree().currentIndex());
    // The same row is grabbed with and without the focus; if the pictures were equal, a user could
    // not see where the keyboard is.
    const QImage marked = viewport()->grab(row).toImage();
    form.menuBar()->setFocus();
    const QImage unmarked = viewport()->grab(row).toImage();
    EXPECT_NE(marked, unmarked);
    // The arrow keys move from there.
    tree().setFocus();
    QTest::keyClick(viewport(), Qt::Key_Down);
    EXPECT_EQ(tree().currentIndex().row(), 0);
    // Row 0 by itself would also fit the first top-level row. The valid parent shows that the
    // current row is now a child.
    EXPECT_TRUE(tree().currentIndex().parent().isValid());
}

TEST_F(ViewJourneys, SaveAsExportRecentFilesAndAboutTellWhatHappened)
{
    tree().expandAll();
    // One edit in anna's plan and one in bob's; cem's stays untouched, which is why the status
    // below speaks of 2 plans.
    click(node(0, {0, 0}));
    QTest::keyClick(viewport(), Qt::Key_X, Qt::ControlModifier);
    click(node(1, {0, 0}));
    QTest::keyClick(viewport(), Qt::Key_Delete);
    const QString copy = dir.filePath(QStringLiteral("mine.zip"));
    // Answers with a fixed path in place of a file dialog. The lambda refers to the local copy and
    // is valid within this test body.
    FormChild<TArchiveWatch>(form)->SetFileChooser([&](const QString &) { return copy; });
    // Read before saving, to show that Save As leaves the bytes of the opened archive as they
    // were.
    const QByteArray original = ReadFile(zip);
    QTest::keyClick(viewport(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(FormChild<QLabel>(form, "StatusPanel0")->text(),
              QStringLiteral("Saved mine.zip: 2 plans changed"));
    EXPECT_EQ(doc().ArchiveFile(), copy);
    EXPECT_EQ(ReadFile(zip), original);
    EXPECT_FALSE(doc().Modified());
    expectFreshCells();

    // The export tells how many rows it wrote: the rows the view has.
    const QString csv = dir.filePath(QStringLiteral("view.csv"));
    form.findChild<TViewExport *>()->Export(csv);
    int rows = 0;
    // Walks the rows as the view shows them; children of a closed row would not be counted, so the
    // comparison with the outline relies on expandAll() above.
    for (QModelIndex i = tree().model()->index(0, 0); i.isValid(); i = tree().indexBelow(i))
        ++rows;
    EXPECT_EQ(rows, Outline(doc()).size()); // all expanded: every node
    EXPECT_EQ(FormChild<QLabel>(form, "StatusPanel0")->text(),
              QStringLiteral("Exported %1 rows to view.csv").arg(rows));

    // A file that fails to open leaves the recent files.
    const QString gone = dir.filePath(QStringLiteral("gone.zip"));
    // A file that does open comes first, so the list is known to be written and the missing entry
    // for the other one means something.
    form.OpenFile(copy);
    WriteFile(gone, "not an archive");
    form.OpenFile(gone);
    const QStringList recent =
        OpenSettings()->value(QStringLiteral("Window/RecentFiles")).toStringList();
    EXPECT_TRUE(recent.contains(copy));
    EXPECT_FALSE(recent.contains(gone));
    EXPECT_TRUE(TKorvataDesignerForm::AboutText().contains(QStringLiteral(KORVATA_VERSION)));

    // Qt's own options with a value reach Qt: the word after "-style" is no command.
    QProcess program;
    // Run as a separate process, since the exit code and the error output are what is checked. Qt
    // takes "-style" and "Fusion", which leaves "nosuchword" as the command.
    program.start(DesignerProgram(), {"-style", "Fusion", "nosuchword"});
    ASSERT_TRUE(program.waitForFinished(30000));
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(program.exitCode(), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("unknown command \"nosuchword\"")))
        << err.toStdString();
}

TEST_F(ViewJourneys, TheWindowKeepsItsPlaceAndColumnWidthsAndFitsTheScreen)
{
    form.resize(700, 420);
    tree().setColumnWidth(0, 321);
    // Closing comes before the second window is built, which has to find the size and the column
    // width already stored.
    form.close();
    TKorvataDesignerForm next;
    next.SetCommandLineArguments({});
    next.OpenCommandFiles({zip});
    EXPECT_EQ(next.size(), QSize(700, 420));
    EXPECT_EQ(TreeOf(next)->columnWidth(0), 321);
    // Every header text fits its column.
    QHeaderView *header = TreeOf(next)->header();
    for (int c = 0; c < header->count(); ++c) {
        const QString text = header->model()->headerData(c, Qt::Horizontal).toString();
        // Hidden columns and those of a fixed width are left out. For the others the width of the
        // text in the header's font is the least the section may have.
        if (header->sectionResizeMode(c) != QHeaderView::Fixed && !header->isSectionHidden(c))
            EXPECT_GE(header->sectionSize(c), header->fontMetrics().horizontalAdvance(text)) << c;
    }
    const QRect screen(0, 0, 1024, 600);
    // A size with room to spare comes back unchanged. On the 512 x 384 screen the result is nine
    // tenths of each side, rounded down: 460.8 gives 460 and 345.6 gives 345.
    EXPECT_EQ(TWindowSettings::FittedSize(QSize(805, 457), screen), QSize(805, 457));
    EXPECT_EQ(TWindowSettings::FittedSize(QSize(805, 457), QRect(0, 0, 512, 384)), QSize(460, 345));
}

// Sorting on the demo archive and on a generated one with several learners: a node of one
// learner stays selected and current, what was open stays open, the shown values stay right.
TEST(ViewJourneysOnArchives, SortingKeepsTheLearnersNodeOnTheDemoAndAGeneratedArchive)
{
    const QString demo = QStringLiteral(KORVATA_BINARY_DIR "/examples/demo");
    // Without the demo the whole test is skipped, the round with the generated archive included.
    if (!QFile::exists(demo + QStringLiteral("/plans.zip")))
        GTEST_SKIP() << "the demo is not built";
    for (const bool generated : {false, true}) {
        SCOPED_TRACE(generated ? "generated" : "demo");
        // A new directory per round, declared before the form so that it outlasts the window
        // working on its files.
        QTemporaryDir dir;
        if (generated) {
            QProcess gen;
            gen.start(QStringLiteral(KORVATA_BINARY_DIR "/bin/korvata-gen"),
                      {QStringLiteral("--preset"), QStringLiteral("small"), QStringLiteral("--out"),
                       dir.path()});
            ASSERT_TRUE(gen.waitForFinished(60000));
            ASSERT_EQ(gen.exitCode(), 0);
        } else {
            // The test works on copies, so the built demo stays as it is.
            for (const char *name : {"plans.zip", "demo.bag"})
                ASSERT_TRUE(QFile::copy(demo + QLatin1Char('/') + QLatin1String(name),
                                        dir.filePath(QLatin1String(name))));
        }
        MessageRecorder messages{mbYes};
        TKorvataDesignerForm form;
        form.SetCommandLineArguments({});
        form.resize(900, 600);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.OpenCommandFiles({dir.filePath(QStringLiteral("plans.zip"))});
        TDesignerDocument &doc = form.Document();
        ASSERT_GE(doc.Plans().size(), 2u);
        auto &tree = *TreeOf(form);
        tree.expandAll();
        // The last node of the second plan.
        TPlanNode *picked = doc.Plans()[1].top;
        // Follows the last child down until a node has none, whatever the depth of the archive at
        // hand.
        while (picked->ChildCount() > 0)
            picked = picked->LastChild();
        // The top of the first plan, while the picked node lies in the second: closing this one
        // does not hide the row that is clicked next.
        const TPlanNode *collapsed = doc.Plans()[0].top;
        tree.collapse(tree.ViewIndexOf(collapsed));
        tree.scrollTo(tree.ViewIndexOf(picked));
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier,
                          tree.visualRect(tree.ViewIndexOf(picked)).center());
        // Checked before sorting, so a click that missed its row is not mistaken for a sort that
        // lost the current node.
        ASSERT_EQ(TPlanTreeModel::NodeOf(tree.currentIndex()), picked);
        QHeaderView *header = tree.header();
        // The repeated 4 turns the direction round; 0 and 7 then change to other columns.
        for (const int column : {4, 4, 0, 7}) {
            SCOPED_TRACE(column);
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(header->sectionViewportPosition(column) + 5, 5));
            ASSERT_EQ(tree.SortColumn(), column);
            EXPECT_EQ(TPlanTreeModel::NodeOf(tree.currentIndex()), picked);
            const QModelIndexList rows = tree.selectionModel()->selectedRows();
            // Asserted rather than expected, because front() on an empty list is undefined.
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(TPlanTreeModel::NodeOf(rows.front()), picked);
            EXPECT_FALSE(tree.isExpanded(tree.ViewIndexOf(collapsed)));
            EXPECT_TRUE(tree.isExpanded(tree.ViewIndexOf(picked->Parent())));
            EXPECT_TRUE(
                tree.viewport()->rect().intersects(tree.visualRect(tree.ViewIndexOf(picked))));
            ExpectFreshCells(form);
        }
    }
}
