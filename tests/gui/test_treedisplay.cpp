// SPDX-License-Identifier: MIT
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "document/treeroles.h"
#include "gui/coursebuildertree.h"
#include "gui/coursebuildertreedelegate.h"
#include "gui/coursebuildertreeheader.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "images/imagelist.h"
#include "plan/nodeproxy3.h"
#include "util/messageservice.h"

#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <numeric>

using namespace apptest;

namespace {

// The real tree over a document with an archive of learners' plans, grouped by courses.
class TreeDisplay : public ::testing::Test
{
protected:
    // Members are destroyed in reverse order, so the tree goes before the model, the model before
    // the document both were built from, and the directory with the archive after all three.
    QTemporaryDir dir;
    TDesignerDocument doc;
    TPlanTreeModel model{doc};
    TCourseBuilderTree tree{doc};
    MessageRecorder messages;

    void SetUp() override
    {
        tree.setModel(&model);
        tree.resize(900, 400);
        // Widths can be set only once the model has given the header its columns. Column 8, the
        // last one the tests use, starts at 197 + 7 * 60 = 617 and ends at 677, inside the 900
        // pixels of the tree.
        for (int c = 0; c < TPlanTreeModel::kColumnCount; ++c)
            tree.setColumnWidth(c, c == 0 ? 197 : 60);
    }

    // A failed ASSERT in here leaves only this helper; the calling test goes on.
    void open(const Entries &entries)
    {
        const QString zip = dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(zip, entries);
        doc.OpenCommandFiles({zip});
        // Expanding acts on rows the model already has, so it follows the opening. Clicks and
        // grabs then need a window that is laid out and exposed.
        tree.expandAll();
        tree.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    }

    // The column 0 texts of the children of node.
    QStringList childTexts(const TPlanNode *node)
    {
        // Children are read through the document's tree, so the texts come in the current sort
        // order.
        QStringList texts;
        for (int i = 0; i < doc.Tree().ChildCount(node); ++i)
            texts << model.Cells().Text(doc.Tree().ChildAt(node, i), 0);
        return texts;
    }

    void clickHeader(int column, Qt::MouseButton button = Qt::LeftButton)
    {
        QHeaderView *header = tree.header();
        // The middle of the section keeps the click away from the edges, where a header starts
        // resizing. Column 4 spans 377 to 437, so the click lands at x = 407.
        const QPoint pos(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                         header->height() / 2);
        QTest::mouseClick(header->viewport(), button, {}, pos);
    }

    // The rectangle is in viewport coordinates, and it is empty for a row under a collapsed
    // parent, so the tree must be expanded first.
    QRect rowRect(const TPlanNode *node, int column = 0) const
    {
        return tree.visualRect(model.IndexOf(node, column));
    }
};

// Expected colours come from the delegate's own scheme, so the tests check which entry is used and
// not its RGB value.
QColor scheme(int entry)
{
    return TCourseBuilderTreeDelegate::Scheme(entry);
}

} // namespace

TEST_F(TreeDisplay, HeaderClicksSortThePlansBothWaysAndFoldersKeepTheirOrder)
{
    // The results average 70 for anna, 90 for bob and 45 for carl. Ascending order is therefore
    // carl, anna, bob, which differs from the order of opening, so a click that sorts nothing is
    // noticed.
    open({{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80, 60})},
          {QStringLiteral("b.xml"), LearnerPlan("bob", "", "", "French", {90, 90})},
          {QStringLiteral("c.xml"), LearnerPlan("carl", "", "", "French", {50, 40})}});
    ASSERT_EQ(doc.Tree().TopLevelCount(), 1);
    const TPlanNode *french = doc.Tree().TopLevel(0);
    ASSERT_EQ(childTexts(french), (QStringList{"anna", "bob", "carl"}));
    // Taken before any sort, while child 0 is still anna. The pointer is compared later to show
    // that the plan keeps the very same node.
    const TPlanNode *annaUnit = french->Child(0)->Child(0);

    clickHeader(4); // content result, ascending
    EXPECT_EQ(tree.SortColumn(), 4);
    EXPECT_FALSE(tree.SortDescending());
    EXPECT_EQ(childTexts(french), (QStringList{"carl", "anna", "bob"}));

    clickHeader(4); // the same column again: descending, the best learner first
    EXPECT_TRUE(tree.SortDescending());
    EXPECT_EQ(childTexts(french), (QStringList{"bob", "anna", "carl"}));
    // Inside a plan nothing moves, and the expanded nodes stay expanded.
    const TPlanNode *anna = french->Child(1);
    // Sorting reorders the children of the group node itself, so anna has to be looked up again:
    // in bob, anna, carl she is child 1.
    EXPECT_EQ(anna->Child(0), annaUnit);
    EXPECT_EQ(annaUnit->Child(0)->Proxy()->ID(), 1000u);
    EXPECT_EQ(annaUnit->Child(1)->Proxy()->ID(), 1001u);
    EXPECT_TRUE(tree.isExpanded(model.IndexOf(annaUnit)));

    clickHeader(0); // the name column sorts by user name without case
    EXPECT_EQ(childTexts(french), (QStringList{"anna", "bob", "carl"}));

    // The right button does nothing; an unsortable column removes the sort column and keeps
    // the order.
    clickHeader(0, Qt::RightButton);
    // Column 0 is already sorted ascending, so a left click here would have turned it to
    // descending.
    EXPECT_EQ(tree.SortColumn(), 0);
    EXPECT_FALSE(tree.SortDescending());
    clickHeader(8);
    EXPECT_EQ(tree.SortColumn(), -1);
    EXPECT_EQ(childTexts(french), (QStringList{"anna", "bob", "carl"}));
}

TEST_F(TreeDisplay, HeaderShowsTheSortGlyphOfTheDirection)
{
    open({{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})}});
    auto *header = static_cast<TCourseBuilderTreeHeader *>(tree.header());
    auto cellImage = [&] {
        const QRect cell(header->sectionViewportPosition(4), 0, header->sectionSize(4),
                         header->height());
        return header->viewport()->grab(cell).toImage();
    };
    const QImage unsorted = cellImage();
    // The header is set directly, without a mouse click, so no hover or pressed look gets into the
    // compared images.
    header->SetSort(4, false);
    const QImage ascending = cellImage();
    header->SetSort(4, true);
    const QImage descending = cellImage();
    EXPECT_NE(unsorted, ascending);
    EXPECT_NE(ascending, descending);
    header->SetShowSortGlyphs(false);
    // Column 4 is still set to descending here, so only the hidden glyph can make the cell equal
    // to the unsorted image again.
    EXPECT_EQ(cellImage(), unsorted);
    EXPECT_EQ(header->height(), 21);
}

TEST_F(TreeDisplay, IndentationShowsTheBandsOfAllEnclosingLevels)
{
    open({{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})},
          {QStringLiteral("b.xml"), LearnerPlan("bob", "", "", "Spanish", {70})}});
    // Course group (depth 0) > plan (1) > folder (2) > exercise (3).
    const TPlanNode *exercise = doc.Tree().TopLevel(0)->Child(0)->Child(0)->Child(0);
    const QRect row = rowRect(exercise);
    // Viewport coordinates index this image directly, which holds at a device pixel ratio of 1.
    const QImage shot = tree.viewport()->grab().toImage();
    const int y = row.center().y();
    const int x0 = tree.header()->sectionViewportPosition(0);
    // One entry per depth, from the course group to the exercise's own level. Each level is 12
    // pixels wide and is sampled one pixel in, at x0 + 1, 13, 25 and 37.
    const int expected[4] = {8, 6, 5, 87};
    for (int level = 0; level < 4; ++level)
        EXPECT_EQ(QColor(shot.pixel(x0 + level * 12 + 1, y)), scheme(expected[level])) << level;
    // The cells right of the main column carry the exercise's level colour.
    const QRect levelCell = rowRect(exercise, 8);
    EXPECT_EQ(QColor(shot.pixel(levelCell.left() + levelCell.width() / 2, y)), scheme(87));

    // A line in scheme colour 85 above the second top-level row only.
    const QRect second = rowRect(doc.Tree().TopLevel(1), 5);
    const QRect first = rowRect(doc.Tree().TopLevel(0), 5);
    EXPECT_EQ(QColor(shot.pixel(second.center().x(), second.top())), scheme(85));
    EXPECT_NE(QColor(shot.pixel(first.center().x(), first.top())), scheme(85));
}

TEST_F(TreeDisplay, CellsDrawTheirResultImagesAndTheDateInTheFormThatFits)
{
    open({{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {90, 80})},
          {QStringLiteral("b.xml"), LearnerPlan("bob", "", "", "French", {40})}});
    const TPlanNode *french = doc.Tree().TopLevel(0);
    const QFont font = tree.font();

    // The picture in a result cell is the result image of the cell.
    auto drawnPicture = [&](const TPlanNode *node) {
        const QModelIndex index = model.IndexOf(node, 4);
        QImage cell(80, TCourseBuilderTreeDelegate::kRowHeight, QImage::Format_ARGB32);
        cell.fill(Qt::white);
        QPainter painter(&cell);
        // The option is filled by hand and has no state flags, so the cell is drawn neither
        // selected nor focused.
        QStyleOptionViewItem option;
        option.rect = cell.rect();
        option.font = font;
        option.palette = tree.palette();
        tree.itemDelegate()->paint(&painter, option, index);
        painter.end();
        // The delegate is expected to put the 16 by 16 picture 2 pixels from the left and 1 from
        // the top of the cell.
        return cell.copy(2, 1, 16, 16);
    };
    auto picture = [&](const TPlanNode *node, int image) {
        QImage cell(16, 16, QImage::Format_ARGB32);
        // The reference starts from the cell's background colour while the drawn cell starts
        // white, so the two match only if the delegate fills the background beneath the picture.
        cell.fill(
            scheme(model.data(model.IndexOf(node, 4), TreeRole::BackgroundSchemeColor).toInt()));
        QPainter painter(&cell);
        TImageList(TImageList::Node).Draw(painter, QRectF(0, 0, 16, 16), image);
        return cell;
    };
    const TPlanNode *anna = french->Child(0);
    const TPlanNode *bob = french->Child(1);
    EXPECT_EQ(drawnPicture(anna), picture(anna, 111)); // 85
    EXPECT_EQ(drawnPicture(bob), picture(bob, 109));   // 40
    // Guards the two comparisons above: they would also pass if both images came out blank.
    EXPECT_NE(drawnPicture(bob), picture(bob, 111));

    // The date: the long form while it fits, else the short form without year.
    const QModelIndex date = model.IndexOf(anna->Child(0)->Child(0), 7);
    const QString longForm = model.data(date).toString();
    const QString shortForm = model.data(date, TreeRole::ShortText).toString();
    ASSERT_FALSE(longForm.isEmpty());
    EXPECT_NE(longForm, shortForm);
    EXPECT_FALSE(shortForm.contains(QStringLiteral("2008")));
    EXPECT_EQ(TCourseBuilderTreeDelegate::CellText(date, font, 1000), longForm);
    // A width of 38 is too narrow for the long form, while 1000 above leaves ample room.
    EXPECT_EQ(TCourseBuilderTreeDelegate::CellText(date, font, 38), shortForm);
}

TEST(TreeDisplayForm, HeaderMenuIsRebuiltWithoutDuplicatesAndTogglesColumns)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})}});
    // Declared before the form, so it is there for the form's whole life.
    MessageRecorder messages;
    TKorvataDesignerForm form;
    form.OpenCommandFiles({zip});
    // The second opening sets up the columns again; a menu that only appended items would now hold
    // each column twice.
    form.OpenCommandFiles({zip});
    QMenu *menu = FormChild<QMenu>(form, "HeaderPopupMenu");
    // One item per column, tagged with the column, however often the columns were set up.
    QList<int> tags;
    for (QAction *item : menu->actions())
        tags << item->data().toInt();
    // The list 0, 1, 2 and so on checks the order of the items as well as their number.
    QList<int> columns(TPlanTreeModel::kColumnCount);
    std::iota(columns.begin(), columns.end(), 0);
    EXPECT_EQ(tags, columns);

    QAction *result = menu->actions().at(4);
    ASSERT_EQ(result->data().toInt(), 4);
    ASSERT_TRUE(result->isChecked());
    // Triggering a checkable action toggles it as a click in the menu would: the first time hides
    // the column, the second shows it again.
    result->trigger();
    EXPECT_FALSE(result->isChecked());
    EXPECT_TRUE(TreeOf(form)->isColumnHidden(4));
    result->trigger();
    EXPECT_FALSE(TreeOf(form)->isColumnHidden(4));
}
