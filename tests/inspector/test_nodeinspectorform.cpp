// SPDX-License-Identifier: MIT
#include "inspector/nodeinspectorform.h"
#include "inspector/propertyeditlink.h"
#include "inspector/propertyinspector.h"
#include "inspector/propertyinspectormodel.h"
#include "plan/nodeproxy3.h"
#include "prefs/colorscheme.h"
#include "propertyeditors/nodedeclarations.h"
#include "propertyeditors/nodepropertyapplier.h"
#include "props/propertytrustee.h"
#include "util/errors.h"

#include <QHeaderView>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A folder with two children and a grandchild, and the scope the window would give.
class NodeInspector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder.SetVexaNodeType(inFolder);
        folder.SetCaption(QStringLiteral("Caption from the textpool"));
        folder.SetID(17);
        // The word node is the odd one out; the grandchild gets the exercise type like the first
        // child.
        for (TNodeProxy3 *child : {&exercise, &word, &grandchild})
            child->SetVexaNodeType(child == &word ? inWord : inExercise);
        // The test nodes are not linked to each other here, so the provider plays the tree: the
        // folder visits itself and the three others, while any other node visits only itself. The
        // two counters let tests see how often an edit marks the plan and the document.
        form.SetScopeProvider([this](TNodeProxy3 &node) {
            TNodePropertyScope scope;
            // The node is captured by reference, so it has to outlive the scope that is returned.
            scope.ForEachInSubtree = [this, &node](const auto &visit) {
                visit(node);
                if (&node == &folder)
                    for (TNodeProxy3 *child : {&exercise, &word, &grandchild})
                        visit(*child);
            };
            scope.MarkPlanChanged = [this] { ++planMarks; };
            scope.SetModified = [this] { ++modifiedMarks; };
            return scope;
        });
        form.show();
        // Later tests grab the header as an image and type into edit fields, so the window has to
        // be on screen before they start.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }

    // Gives an invalid index when the inspected node has no such row, which the tests use to check
    // for absence.
    QModelIndex row(const char *name)
    {
        return form.PropertyInspector()->IndexOfProperty(QString::fromLatin1(name));
    }
    // Plays a user who picks an entry from the drop-down list of a row. The row is made current
    // first, because the edit link is then read for that row.
    void choose(const char *name, const QString &value)
    {
        form.PropertyInspector()->setCurrentIndex(row(name));
        TPropertyEditLink *link = form.PropertyInspector()->EditLink();
        // A failed assertion leaves only this helper; the calling test goes on and fails at its
        // own checks.
        ASSERT_TRUE(link && link->ValueList());
        const int index = link->ValueList()->findText(value);
        link->ValueList()->setCurrentIndex(index);
        // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is emitted by hand.
        Q_EMIT link->ValueList()->activated(index);
    }

    TNodeProxy3 folder, exercise, word, grandchild;
    TNodeInspectorForm form;
    int planMarks = 0;
    int modifiedMarks = 0;
};

TEST_F(NodeInspector, WindowLayoutAndHeader)
{
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Property Inspector"));
    EXPECT_EQ(form.size(), QSize(277, 334));
    QHeaderView *header = form.PropertyInspector()->header();
    EXPECT_EQ(header->height(), 21);
    EXPECT_EQ(form.PropertyInspector()->model()->headerData(0, Qt::Horizontal).toString(),
              QStringLiteral("Properties"));
    EXPECT_EQ(header->sectionSize(0), 144);
    const QImage image = header->grab().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor::fromRgba(SchemeRgb(SchemeColor(54))));
    EXPECT_EQ(image.pixelColor(10, 10), QColor::fromRgba(SchemeRgb(SchemeColor(89))));
}

TEST_F(NodeInspector, NodeTypesDecideTheRowsAndTheInspectedNode)
{
    // Two kinds of empty inspector are told apart: a word node is not taken at all and leaves
    // InspectedNode null, while a unit text has no rows but still counts as the inspected node.
    form.InspectNode(&word);
    EXPECT_EQ(form.PropertyInspector()->model()->rowCount(), 0);
    EXPECT_EQ(form.InspectedNode(), nullptr);
    TNodeProxy3 unitText;
    unitText.SetVexaNodeType(inUnitText);
    form.InspectNode(&unitText);
    EXPECT_EQ(form.PropertyInspector()->model()->rowCount(), 0);
    EXPECT_EQ(form.InspectedNode(), &unitText);
    form.InspectNode(&folder);
    EXPECT_EQ(form.PropertyInspector()->model()->rowCount(), 21);
    // Moving from the folder to the exercise must replace the rows, not add to them: 21 become 12.
    form.InspectNode(&exercise);
    EXPECT_EQ(form.PropertyInspector()->model()->rowCount(), 12);
    EXPECT_TRUE(row("SentenceRecognition").isValid());
    TNodeProxy3 dialog;
    dialog.SetVexaNodeType(inDialog);
    form.InspectNode(&dialog);
    EXPECT_TRUE(row("Interactive").isValid());
    EXPECT_FALSE(row("QuickCheck").isValid());
}

TEST_F(NodeInspector, FolderWithoutNameShowsTheDeclaredDefaultNotTheCaption)
{
    form.InspectNode(&folder);
    EXPECT_EQ(form.InspectedNode(), &folder);
    // SetUp gave this folder a caption, so a fallback to the caption would show up here.
    EXPECT_EQ(row("Name").siblingAtColumn(1).data().toString(), QStringLiteral("«unassigned»"));
    EXPECT_EQ(row("ID").siblingAtColumn(1).data().toString(), QStringLiteral("17"));
    folder.SetName(QStringLiteral("Unit one"));
    folder.SetNameStored(true); // a name is only taken when the node stores it
    // The name was set on the node directly, past the inspector, so the rows are brought up to
    // date by hand.
    form.RefreshInspector();
    EXPECT_EQ(row("Name").siblingAtColumn(1).data().toString(), QStringLiteral("Unit one"));
}

TEST_F(NodeInspector, QuickCheckAlsoSetsTestInNodeAndGrid)
{
    form.InspectNode(&folder);
    // The spy has to exist before the edit, or the signal would be missed.
    QSignalSpy stored(&form, &TNodeInspectorForm::PropertyStored);
    choose("QuickCheck", QStringLiteral("True"));
    EXPECT_TRUE(folder.Bool(TNodeProp::QuickCheck));
    EXPECT_TRUE(folder.Bool(TNodeProp::Test));
    // The trustee holds the Boolean as a number, while the grid shows the same value as "True".
    EXPECT_EQ(form.Trustee().GetValue(QStringLiteral("Test")).toInt(), 1);
    EXPECT_EQ(row("Test").siblingAtColumn(1).data().toString(), QStringLiteral("True"));
    // Two properties change, but the user made one edit: one signal, named after the edited
    // property, and one mark of each kind.
    ASSERT_EQ(stored.count(), 1);
    EXPECT_EQ(stored[0][0].toString(), QStringLiteral("QuickCheck"));
    EXPECT_FALSE(stored[0][1].isValid());
    EXPECT_EQ(stored[0][2].toString(), QStringLiteral("True"));
    EXPECT_EQ(planMarks, 1);
    EXPECT_EQ(modifiedMarks, 1);
}

TEST_F(NodeInspector, TestPassesToEveryDescendantAndRevertsAsOneStep)
{
    form.InspectNode(&folder);
    // PropertyChangesApplied carries the whole list of changes, which is what Revert and Reapply
    // take.
    QSignalSpy applied(&form, &TNodeInspectorForm::PropertyChangesApplied);
    choose("Test", QStringLiteral("True"));
    for (TNodeProxy3 *node : {&folder, &exercise, &word, &grandchild})
        EXPECT_TRUE(node->Bool(TNodeProp::Test));
    ASSERT_EQ(applied.count(), 1);
    const auto changes = applied[0][0].value<TNodePropertyChanges>();
    // One change for each node visited: the folder and its three descendants.
    EXPECT_EQ(changes.size(), 4);
    TNodePropertyApplier::Revert(changes);
    for (TNodeProxy3 *node : {&folder, &exercise, &word, &grandchild})
        EXPECT_FALSE(node->Bool(TNodeProp::Test));
    // The same list serves both directions, so it must stay usable after a Revert.
    TNodePropertyApplier::Reapply(changes);
    EXPECT_TRUE(grandchild.Bool(TNodeProp::Test));
}

TEST_F(NodeInspector, StatusBarShowsTheFocusedDescriptionAndIdIsUnsigned)
{
    form.InspectNode(&folder);
    form.PropertyInspector()->setCurrentIndex(row("ID"));
    // The ID row leaves the status bar empty, so no text may appear when it gets the focus.
    EXPECT_EQ(form.PropertyStatusBar()->currentMessage(), QString());
    TPropertyEditLink *link = form.PropertyInspector()->EditLink();
    ASSERT_TRUE(link && link->TextEdit());
    // SetUp stored 17; without the selection the typed digits would be added to the old text
    // instead of replacing it.
    link->TextEdit()->selectAll();
    QTest::keyClicks(link->TextEdit(), QStringLiteral("4294967295"));
    // The Return key commits the text. The value is 2^32 - 1, which a signed 32-bit number could
    // not hold.
    QTest::keyClick(link->TextEdit(), Qt::Key_Return);
    EXPECT_EQ(folder.ID(), 4294967295u);
}

TEST(NodePropertyApplier, HeadlessTextsTakeTheInspectorsChecksAndRules)
{
    TNodeProxy3 folder, child, word;
    folder.SetVexaNodeType(inFolder);
    word.SetVexaNodeType(inWord);
    int marks = 0;
    TNodePropertyScope scope;
    // This scope visits the folder and the child whichever node is edited; the word node is left
    // out.
    scope.ForEachInSubtree = [&](const auto &visit) {
        visit(folder);
        visit(child);
    };
    scope.MarkPlanChanged = [&] { ++marks; };
    // Both texts are in lower case: the property is found all the same, and the change carries the
    // declared spelling "Test".
    const auto changes = TNodePropertyApplier::ApplyText(folder, QStringLiteral("test"),
                                                         QStringLiteral("true"), scope);
    EXPECT_TRUE(child.Bool(TNodeProp::Test));
    EXPECT_EQ(changes.first().Name, QStringLiteral("Test"));
    EXPECT_EQ(marks, 1);
    // The empty scope has no callbacks, so the edit must work without them and cannot raise marks.
    // Test was True from the step before, and switching QuickCheck off takes it along.
    TNodePropertyApplier::ApplyText(folder, QStringLiteral("QuickCheck"), QStringLiteral("False"),
                                    {});
    EXPECT_FALSE(folder.Bool(TNodeProp::Test));
    const std::pair<const char *, const char *> failures[] = {
        {"ID", "'abc' is not a valid integer value"},
        {"ID", "Value must be between 0 and 4294967295"},
        {"Disabled", "Invalid property value"},
        {"Level", "Property Level cannot be edited on this node"},
    };
    // Runs parallel to the failures by index: "abc" and "-1" go to ID, "perhaps" to Disabled and
    // "3" to Level, so both arrays must be changed together.
    const char *texts[] = {"abc", "-1", "perhaps", "3"};
    for (size_t i = 0; i < std::size(failures); ++i) {
        try {
            TNodePropertyApplier::ApplyText(folder, QString::fromLatin1(failures[i].first),
                                            QString::fromLatin1(texts[i]), scope);
            ADD_FAILURE() << failures[i].first;
        } catch (const Exception &e) {
            EXPECT_EQ(e.message().toStdString(), failures[i].second);
        }
    }
    // A word node has no editable rows in the inspector, and the path without a window refuses it
    // as well.
    EXPECT_THROW(TNodePropertyApplier::ApplyText(word, QStringLiteral("Test"),
                                                 QStringLiteral("True"), scope),
                 EPropertyError);
    // Still the one mark from the first edit: refused texts must not mark the plan as changed.
    EXPECT_EQ(marks, 1);
}

TEST(NodePropertyApplier, TypedNameIsStoredAndRevertsWithTheChange)
{
    TNodeProxy3 folder;
    folder.SetVexaNodeType(inFolder);
    const auto changes =
        TNodePropertyApplier::ApplyText(folder, QStringLiteral("Name"), QStringLiteral("Ab"), {});
    // Typing a name sets two things, the text and the flag that the node stores it, so a revert
    // has to undo both.
    EXPECT_TRUE(folder.IsNameStored());
    TNodePropertyApplier::Revert(changes);
    EXPECT_FALSE(folder.IsNameStored());
    EXPECT_TRUE(folder.Name().isEmpty());
}

} // namespace
