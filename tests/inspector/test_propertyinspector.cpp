// SPDX-License-Identifier: MIT
#include "inspectortestutil.h"

#include "inspector/propertyeditlink.h"
#include "inspector/propertyinspector.h"
#include "inspector/propertyinspectormodel.h"
#include "util/messageservice.h"

#include <QAbstractItemModelTester>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A grid over one trustee: "Level" is enabled only while "Active" is on.
class PropertyInspectorGrid : public ::testing::Test
{
protected:
    // The grid must be on screen before a test starts: editing() asks the control for isVisible(),
    // which holds only while its parent widgets are shown as well.
    void SetUp() override
    {
        // In name order these become rows 0 to 4: Active, Level, Name, Stamp, Zeta. The tests on
        // key moves and sorting depend on that order. Active, Stamp and Zeta have no default and
        // start unassigned, Level starts at 1 but disabled, and Name starts at "x" with a hint
        // text.
        trustee = MakeTrustee(
            {QStringLiteral("Active: Boolean;"), QStringLiteral("Level: Integer = 1; [Active]"),
             QStringLiteral("Name: string = 'x'; 'The name'"), QStringLiteral("Stamp: TDateTime;"),
             QStringLiteral("Zeta: Boolean;")});
        grid = std::make_unique<TPropertyInspector>();
        // Attached before the trustees are set, so the model's first fill is checked too. In
        // Warning mode a broken model rule is logged and does not fail the test.
        tester = std::make_unique<QAbstractItemModelTester>(
            grid->InspectorModel(), QAbstractItemModelTester::FailureReportingMode::Warning);
        grid->resize(320, 300);
        grid->SetTrustees({trustee.get()});
        grid->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
    }
    void TearDown() override
    {
        // The grid was given a raw pointer to the trustee, so it is destroyed while the trustee
        // still exists.
        grid.reset();
        // No event loop runs between tests, so objects passed to deleteLater would outlive their
        // test unless their delete events are delivered here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Looked up anew on every call, because a plain QModelIndex must not be kept across a re-sort
    // or rebuild of the rows.
    QModelIndex row(const char *name) { return grid->IndexOfProperty(QString::fromLatin1(name)); }
    // Making a row current is enough to start its edit; on a disabled row it leaves link() null.
    void focus(const char *name) { grid->setCurrentIndex(row(name)); }
    QString shown(const char *name) { return row(name).siblingAtColumn(1).data().toString(); }
    TPropertyEditLink *link() { return grid->EditLink(); }
    // Picks the widget that receives the keys in real use: a value list is typed into through its
    // line edit, other editors through the control itself. An edit must be open, since link() is
    // dereferenced unchecked.
    QWidget *keyTarget()
    {
        if (auto *list = link()->ValueList())
            return list->lineEdit();
        return link()->ControlWidget();
    }
    // The link's index is brought to column 0 before the comparison, because row() returns the
    // name cell while an edit may belong to the value cell. Without an open edit the result is
    // false.
    bool editing(const char *name)
    {
        return link() && link()->Row().sibling(link()->Row().row(), 0) == row(name) &&
               link()->ControlWidget()->isVisible();
    }

    // Members are destroyed in reverse order, so being declared first lets the trustee outlive the
    // grid.
    std::unique_ptr<TPropertyTrustee> trustee;
    std::unique_ptr<TPropertyInspector> grid;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(PropertyInspectorGrid, RowsInNameOrderWithTheirValues)
{
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Property"));
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Value"));
    ASSERT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("Active"));
    EXPECT_EQ(grid->model()->index(4, 0).data().toString(), QStringLiteral("Zeta"));
    EXPECT_EQ(shown("Name"), QStringLiteral("x"));
    // Active is declared without a default, so its cell shows the marker and not "False".
    EXPECT_EQ(shown("Active"), QStringLiteral("«unassigned»"));
    EXPECT_EQ(row("Name").data(Qt::ToolTipRole).toString(), QStringLiteral("The name"));
}

TEST_F(PropertyInspectorGrid, ChoosingTrueInABooleanListStoresAndEnablesDependentRow)
{
    QSignalSpy changed(grid.get(), &TPropertyInspector::OnPropertyChanged);
    QSignalSpy edited(grid.get(), &TPropertyInspector::OnEditNode);
    // Active is still unassigned here, which counts as not on, so Level starts out read-only.
    EXPECT_FALSE(row("Level").siblingAtColumn(1).flags() & Qt::ItemIsEditable);
    // Two rows are focused in turn so that each start of an edit is counted: Name gives the first
    // OnEditNode and Active the second.
    focus("Name");
    focus("Active");
    EXPECT_EQ(edited.count(), 2);
    ASSERT_TRUE(link());
    TValueListEdit *list = link()->ValueList();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0), QStringLiteral("False"));
    EXPECT_EQ(list->itemText(1), QStringLiteral("True"));
    EXPECT_EQ(list->accessibleName(), QStringLiteral("Active"));
    // In Qt, setCurrentIndex only changes the shown entry and does not emit activated, the signal
    // of a user's choice. The next line therefore emits it by hand to trigger the store.
    list->setCurrentIndex(1);
    Q_EMIT list->activated(1); // the popup closed on "True"
    EXPECT_EQ(trustee->GetValue(QStringLiteral("Active")).toInt(), 1);
    // Exactly one notification is expected for one choice, carrying the property's name as its
    // first argument.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.first().first().toString(), QStringLiteral("Active"));
    EXPECT_EQ(list->currentText(), QStringLiteral("True"));
    // Storing 1 in Active must refresh the dependent row at once, without Level being focused or
    // the trustee set again.
    EXPECT_TRUE(row("Level").siblingAtColumn(1).flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(row("Level").data(TPropertyInspectorModel::EnabledRole).toBool());
}

TEST_F(PropertyInspectorGrid, DownInAClosedListMovesAndStartsTheNextEdit)
{
    focus("Active");
    ASSERT_TRUE(editing("Active"));
    QTest::keyClick(keyTarget(), Qt::Key_Down);
    // The move is posted; the row after Active is Level (disabled), the one after it Name.
    QTRY_VERIFY_WITH_TIMEOUT(grid->currentIndex() == row("Level"), 5000);
    EXPECT_FALSE(link()); // a disabled row cannot be edited
    // Zeta is the last row, so Down has no row to go to and the edit must stay open.
    focus("Zeta");
    ASSERT_TRUE(editing("Zeta"));
    QTest::keyClick(keyTarget(), Qt::Key_Down);
    // Moves are posted, so the queue is emptied before checking that nothing moved; otherwise the
    // check could pass merely because a move was still waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->currentIndex(), row("Zeta"));
    EXPECT_TRUE(editing("Zeta"));
    // Up from Zeta moves to Stamp and opens its date-time picker.
    QTest::keyClick(keyTarget(), Qt::Key_Up);
    QTRY_VERIFY_WITH_TIMEOUT(editing("Stamp"), 5000);
    EXPECT_TRUE(link()->DateTimePicker());
}

TEST_F(PropertyInspectorGrid, DoubleClickInTheControlCyclesTheValue)
{
    // Zeta starts unassigned. The first double click gives True (1), the second False (0), and
    // each step must reach both the trustee and the list's text.
    focus("Zeta");
    // Fetched once and used for both double clicks, so the control has to survive the store made
    // by the first.
    QWidget *target = keyTarget();
    QTest::mouseDClick(target, Qt::LeftButton);
    EXPECT_EQ(trustee->GetValue(QStringLiteral("Zeta")).toInt(), 1);
    EXPECT_EQ(link()->ValueList()->currentText(), QStringLiteral("True"));
    QTest::mouseDClick(target, Qt::LeftButton);
    EXPECT_EQ(trustee->GetValue(QStringLiteral("Zeta")).toInt(), 0);
    EXPECT_EQ(link()->ValueList()->currentText(), QStringLiteral("False"));
}

TEST_F(PropertyInspectorGrid, TextEditorUpDownAndTabMoveBetweenRows)
{
    focus("Name");
    ASSERT_TRUE(link()->TextEdit());
    // Tab follows the row order, from Name (row 2) to Stamp (row 3), and Backtab returns. Unlike
    // the arrow keys in a list, these moves are checked without waiting.
    QTest::keyClick(keyTarget(), Qt::Key_Tab);
    EXPECT_TRUE(editing("Stamp"));
    QTest::keyClick(grid->EditLink()->ControlWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(editing("Name"));
    // Typing a property name in the grid goes to its row and starts its edit.
    grid->CancelEditing();
    // With the edit cancelled, the grid itself receives the keys. The lower-case "ze" has to find
    // "Zeta", so the search ignores case.
    grid->setFocus();
    QTest::keyClicks(grid.get(), QStringLiteral("ze"));
    EXPECT_TRUE(editing("Zeta"));
}

TEST_F(PropertyInspectorGrid, NonDefaultsFirstResortsAfterAChangeWithPaleBackground)
{
    grid->SetNonDefaultsFirst(true);
    // No value differs from its default yet, so the sort leaves the name order as it was.
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("Active"));
    focus("Zeta");
    // Storing True makes Zeta the only non-default row, which moves it from row 4 to row 0 while
    // its edit is open.
    link()->Editor()->SetValueText(QStringLiteral("True"));
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("Zeta"));
    EXPECT_TRUE(grid->model()->index(0, 0).data(TPropertyInspectorModel::NonDefaultRole).toBool());
    EXPECT_TRUE(editing("Zeta")); // the edit follows its row
    // Another row is made current so that neither a highlight nor an open control can cover the
    // background sampled below.
    focus("Name");
    const QRect cell = grid->visualRect(row("Zeta"));
    // visualRect gives viewport coordinates, so the viewport is grabbed and not the whole grid,
    // whose header would shift the pixels.
    const QImage image = grid->viewport()->grab().toImage();
    // The sample lies near the top right corner of the name cell, to keep clear of the text. The
    // unchanged Active row is sampled at the same spot to show that the colour marks only
    // non-default rows.
    EXPECT_EQ(image.pixelColor(cell.right() - 3, cell.top() + 2), QColor(250, 255, 230));
    const QRect other = grid->visualRect(row("Active"));
    EXPECT_NE(image.pixelColor(other.right() - 3, other.top() + 2), QColor(250, 255, 230));
    // Zeta keeps its changed value, yet the plain name order returns.
    grid->SetNonDefaultsFirst(false);
    EXPECT_EQ(grid->model()->index(0, 0).data().toString(), QStringLiteral("Active"));
}

TEST_F(PropertyInspectorGrid, CtrlSpaceClearsAndCtrlBackspaceRestoresTheDefault)
{
    focus("Name");
    ASSERT_TRUE(link()->TextEdit());
    QTest::keyClick(keyTarget(), Qt::Key_Space, Qt::ControlModifier);
    // Clearing leaves an invalid QVariant, which is different from an empty string; restoring puts
    // back the declared 'x'. Both must update the open control as well as the stored value.
    EXPECT_FALSE(trustee->GetValue(QStringLiteral("Name")).isValid());
    EXPECT_EQ(link()->TextEdit()->text(), QStringLiteral("«unassigned»"));
    EXPECT_EQ(shown("Name"), QStringLiteral("«unassigned»"));
    QTest::keyClick(keyTarget(), Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(trustee->GetValue(QStringLiteral("Name")).toString(), QStringLiteral("x"));
    EXPECT_EQ(link()->TextEdit()->text(), QStringLiteral("x"));
}

TEST_F(PropertyInspectorGrid, BadValueShowsTheErrorAndKeepsTheTypedText)
{
    // Level can be edited only while Active is on, so this has to come before the focus.
    trustee->SetValue(QStringLiteral("Active"), 1);
    focus("Level");
    ASSERT_TRUE(link() && link()->TextEdit());
    // Created before the bad value is entered, so that it records the message raised by Return.
    MessageRecorder recorder;
    // Level's editor opens showing 1. The result "12abc", and not "112abc", shows that typing
    // replaces the old text.
    QTest::keyClicks(keyTarget(), QStringLiteral("12abc"));
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0].text, QStringLiteral("'12abc' is not a valid integer value"));
    EXPECT_EQ(recorder.messages[0].caption, QStringLiteral("Korvata Designer"));
    // After the refusal the typed text stays for correction while the trustee still holds 1.
    EXPECT_EQ(link()->TextEdit()->text(), QStringLiteral("12abc"));
    EXPECT_EQ(trustee->GetValue(QStringLiteral("Level")).toInt(), 1);
    // The refused text is still in the editor; selecting it makes "42" replace it and not extend
    // it.
    link()->TextEdit()->selectAll();
    QTest::keyClicks(keyTarget(), QStringLiteral("42"));
    QTest::keyClick(keyTarget(), Qt::Key_Return);
    EXPECT_EQ(trustee->GetValue(QStringLiteral("Level")).toInt(), 42);
    // Escape brings back the stored value.
    QTest::keyClicks(keyTarget(), QStringLiteral("7"));
    QTest::keyClick(keyTarget(), Qt::Key_Escape);
    EXPECT_EQ(link()->TextEdit()->text(), QStringLiteral("42"));
}

TEST_F(PropertyInspectorGrid, LeavingACellStoresTheTypedText)
{
    focus("Name");
    QTest::keyClicks(keyTarget(), QStringLiteral("typed"));
    // No Return is pressed: moving to another row is what stores the text.
    focus("Zeta");
    EXPECT_EQ(trustee->GetValue(QStringLiteral("Name")).toString(), QStringLiteral("typed"));
}

TEST_F(PropertyInspectorGrid, ExternalChangesReloadTheOpenControl)
{
    focus("Name");
    // The value is set on the trustee directly, so the grid learns of it only by notification and
    // must refresh both the open editor and the cell.
    trustee->SetValue(QStringLiteral("Name"), QStringLiteral("from outside"));
    EXPECT_EQ(link()->TextEdit()->text(), QStringLiteral("from outside"));
    EXPECT_EQ(shown("Name"), QStringLiteral("from outside"));
}

TEST(PropertyInspectorArrays, CtrlInsertOnAnElementInsertsBeforeItAndRenames)
{
    // Must come before the trustee, whose declarations use both type names.
    TTypeDefinitionScope types({QStringLiteral("TNums = array of Integer;"),
                                QStringLiteral("TPoint = record X: Integer; end;")});
    auto trustee = MakeTrustee({QStringLiteral("Nums: TNums = (5, 6); Point: TPoint;")});
    // Declared after the trustee and thus destroyed before it, since the grid works on a raw
    // pointer to it.
    TPropertyInspector grid;
    QAbstractItemModelTester tester(grid.InspectorModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Warning);
    grid.resize(300, 300);
    grid.SetTrustees({trustee.get()});
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // This index is kept through the whole test; that works because only the rows below Nums
    // change, not Nums itself.
    const QModelIndex nums = grid.IndexOfProperty(QStringLiteral("Nums"));
    ASSERT_EQ(grid.model()->rowCount(nums), 2);
    grid.expand(nums);
    grid.setCurrentIndex(grid.model()->index(0, 0, nums));
    ASSERT_TRUE(grid.EditLink());
    // The new element takes the place of the focused one: (5, 6) becomes (unassigned, 5, 6), and
    // the old elements are renamed from [0] and [1] to [1] and [2].
    QTest::keyClick(grid.EditLink()->ControlWidget(), Qt::Key_Insert, Qt::ControlModifier);
    ASSERT_EQ(grid.model()->rowCount(nums), 3);
    QStringList names, values;
    for (int i = 0; i < 3; ++i) {
        names << grid.model()->index(i, 0, nums).data().toString();
        values << grid.model()->index(i, 1, nums).data().toString();
    }
    EXPECT_EQ(names, (QStringList{"[0]", "[1]", "[2]"}));
    EXPECT_EQ(values, (QStringList{"«unassigned»", "5", "6"}));
    // The link is fetched again after the insertion and must belong to the new element [0], so
    // that the Ctrl+Delete below removes that one and leaves 5 and 6.
    ASSERT_TRUE(grid.EditLink());
    EXPECT_EQ(grid.EditLink()->Row().sibling(grid.EditLink()->Row().row(), 0),
              grid.model()->index(0, 0, nums));
    // Ctrl+Delete removes the focused element again.
    QTest::keyClick(grid.EditLink()->ControlWidget(), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(grid.model()->rowCount(nums), 2);
    EXPECT_EQ(grid.model()->index(0, 1, nums).data().toString(), QStringLiteral("5"));

    // Reverting or clearing an array or record row is refused with a box.
    MessageRecorder recorder;
    grid.setCurrentIndex(grid.IndexOfProperty(QStringLiteral("Point")));
    ASSERT_TRUE(grid.EditLink());
    QTest::keyClick(grid.EditLink()->ControlWidget(), Qt::Key_Space, Qt::ControlModifier);
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0].caption, QStringLiteral("PI"));
    EXPECT_EQ(recorder.messages[0].text,
              QStringLiteral("TStringPropertyEdit -> Empty [tkArray, tkRecord]"));
    // An outside change of the element list rebuilds the element rows.
    trustee->DeleteElement(trustee->FindProperty(QStringLiteral("Nums")), 0);
    // The elements were 5 and 6 again, so deleting index 0 through the trustee leaves the single
    // row 6.
    EXPECT_EQ(grid.model()->rowCount(nums), 1);
    EXPECT_EQ(grid.model()->index(0, 1, nums).data().toString(), QStringLiteral("6"));
    grid.SetTrustees({});
    EXPECT_EQ(grid.model()->rowCount(), 0);
}

} // namespace

namespace {

TEST(PropertyInspectorRebuild, NewDeclarationsOrTypesRebuildTheRows)
{
    auto trustee = MakeTrustee({QStringLiteral("A: Integer; B: string;")});
    TPropertyInspector grid;
    grid.resize(200, 200);
    grid.SetTrustees({trustee.get()});
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // An edit is opened on B on purpose: the next declarations drop B, so the rebuild has to cope
    // with an open control whose property is gone.
    grid.setCurrentIndex(grid.IndexOfProperty(QStringLiteral("B")));
    ASSERT_TRUE(grid.EditLink());
    trustee->SetDeclarations({QStringLiteral("C: Boolean;")});
    // The new declarations replace the old ones and are not added to them: A and B vanish and only
    // C is left.
    ASSERT_EQ(grid.model()->rowCount(), 1);
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), QStringLiteral("C"));
    // A new type-definition text clears every trustee; the grid must not keep the old rows.
    TTypeDefinitionScope types({QStringLiteral("TLevel = (Low, High);")});
    EXPECT_EQ(grid.model()->rowCount(), 0);
    grid.viewport()->grab(); // paints without touching freed entries
}

} // namespace
