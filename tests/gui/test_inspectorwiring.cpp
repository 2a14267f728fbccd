// SPDX-License-Identifier: MIT
// The property inspector in the main window, over the demo course and its plan archive: it
// follows the tree, stores changes as undo steps and opens by F11 and Alt+Enter.
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "gui/editactions.h"
#include "gui/inspectoractions.h"
#include "gui/korvatadesignerform.h"
#include "gui/launchactions.h"
#include "gui/plantreemodel.h"
#include "inspector/nodeinspectorform.h"
#include "inspector/propertyeditlink.h"
#include "inspector/propertyinspector.h"
#include "plan/nodeproxy3.h"
#include "plan/unitlist.h"
#include "util/messageservice.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// Runs the real main window on the built demo files and checks how tree selection, inspector grid,
// undo stack and player button act on each other. A test opens a file, finds a node by type, makes
// it current in the tree and then reads or edits rows of the grid. An edit travels from the grid's
// value list into the plan node, and from there to the undo stack, the modified flag and the
// status panel. The fixture's helpers cover these steps, and they need a loaded document and a
// selected node, in that order.
const QString kDemoDir = QStringLiteral(KORVATA_BINARY_DIR "/examples/demo");

class InspectorWiring : public ::testing::Test
{
protected:
    // Skipping or failing here keeps the test body from running, so a build without the demo
    // course reports skipped tests, not failed ones.
    void SetUp() override
    {
        if (!QFile::exists(kDemoDir + QStringLiteral("/demo.bag")) ||
            !QFile::exists(kDemoDir + QStringLiteral("/plans.zip")))
            GTEST_SKIP() << "the demo course is not built";
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    void open(const char *file)
    {
        // The recorder must still be empty after loading, so a reading error shows up here with
        // its text. A failed assertion leaves only this helper, not the calling test.
        form.OpenCommandFiles({kDemoDir + QLatin1Char('/') + QLatin1String(file)});
        ASSERT_TRUE(messages.messages.isEmpty()) << messages.texts().join('\n').toStdString();
    }
    TDesignerDocument &doc() { return form.Document(); }
    TInspectorActions &inspector() { return *FormChild<TInspectorActions>(form); }
    TPropertyInspector &grid() { return *inspector().InspectorForm()->PropertyInspector(); }

    // The first node (pre-order) below top of the type that passes the test.
    TPlanNode *first(TVexaNodeType type, TPlanNode *top = nullptr,
                     const std::function<bool(TPlanNode *)> &test = {})
    {
        // An empty test function lets the type alone decide. When nothing matches the result is
        // null, which select() reports as a failure.
        for (TPlanNode *node : doc().Tree().PreOrder(top))
            if (node->Proxy()->VexaNodeType() == type && (!test || test(node)))
                return node;
        return nullptr;
    }
    void select(TPlanNode *node)
    {
        ASSERT_NE(node, nullptr);
        // Goes through the view's current index, as a click in the tree does, so the inspector is
        // reached by the window's own wiring and not called directly.
        TreeOf(form)->setCurrentIndex(ModelOf(form).IndexOf(node));
    }
    QString shown(const char *property)
    {
        // The value stands in column 1 of the property's row. An invalid index gives an empty
        // string here, not a failure.
        return grid()
            .IndexOfProperty(QString::fromLatin1(property))
            .siblingAtColumn(1)
            .data()
            .toString();
    }
    // Picks a value of a Boolean row in the grid, as the author does.
    void choose(const char *property, const QString &value)
    {
        // The row has to be current first, because the edit link and its value list are taken from
        // the grid for that row.
        grid().setCurrentIndex(grid().IndexOfProperty(QString::fromLatin1(property)));
        TPropertyEditLink *link = grid().EditLink();
        ASSERT_TRUE(link && link->ValueList());
        const int index = link->ValueList()->findText(value);
        // findText() returns -1 for a value that the list does not offer.
        ASSERT_GE(index, 0);
        link->ValueList()->setCurrentIndex(index);
        // Setting the index from code does not emit activated(), which Qt keeps for a choice made
        // by the user, so it is sent by hand.
        Q_EMIT link->ValueList()->activated(index);
    }
    // Serialises every plan as it stands now, so that two snapshots can be compared byte for byte.
    std::vector<QByteArray> documents()
    {
        std::vector<QByteArray> out;
        for (const TPlanRecord &plan : doc().Plans())
            out.push_back(doc().PlanFiles().Document(plan)->SaveToBytes());
        return out;
    }

    // Declared before form, so it is built first and destroyed last and is there for the window's
    // whole life.
    MessageRecorder messages;
    TKorvataDesignerForm form;
};

TEST_F(InspectorWiring, SelectionDecidesWhatTheInspectorShows)
{
    open("demo.bag");
    EXPECT_FALSE(FormChild<QToolButton>(form, "PlayerButton")->isEnabled());
    select(first(inWord));
    EXPECT_EQ(grid().model()->rowCount(), 0);
    EXPECT_EQ(inspector().InspectedNode(), nullptr);
    // A node of the course enables the player: its plan is recorded with the course's baggages.
    EXPECT_TRUE(FormChild<QToolButton>(form, "PlayerButton")->isEnabled());
    EXPECT_TRUE(FormChild<TLaunchActions>(form)->PlayerAction()->isEnabled());
    EXPECT_EQ(FormChild<TLaunchActions>(form)->PlayerBaggages(), doc().BaggageList());

    TPlanNode *unitText = first(inUnitText);
    // A word and a unit text both leave the grid without rows, but only the unit text becomes the
    // inspected node. The row count alone therefore does not tell whether a node is inspected.
    select(unitText);
    EXPECT_EQ(grid().model()->rowCount(), 0);
    EXPECT_EQ(inspector().InspectedNode(), unitText);

    // A folder with an empty name but a caption of its own shows that the Name row reports the
    // missing name and does not fall back on the caption.
    TPlanNode *folder =
        first(inFolder, nullptr, [](TPlanNode *n) { return n->Proxy()->Name().isEmpty(); });
    select(folder);
    EXPECT_EQ(inspector().InspectedNode(), folder);
    EXPECT_EQ(grid().model()->rowCount(), 21);
    ASSERT_FALSE(folder->Proxy()->Caption().isEmpty());
    EXPECT_EQ(shown("Name"), QStringLiteral("«unassigned»"));
    EXPECT_EQ(shown("ID"), QString::number(folder->Proxy()->ID()));

    // Clearing forgets the node and the player's baggages.
    form.ClearAll();
    EXPECT_EQ(inspector().InspectedNode(), nullptr);
    EXPECT_FALSE(FormChild<QToolButton>(form, "PlayerButton")->isEnabled());
}

TEST_F(InspectorWiring, ChangesFollowTheRulesAndUndoRestoresTheDocuments)
{
    open("plans.zip");
    const std::vector<QByteArray> before = documents();
    TPlanNode *top = doc().Plans().front().top;
    // Test must be off at the start so that switching it on is a visible change, and more than one
    // child is needed because Child(1) is read after the undo.
    TPlanNode *folder = first(inFolder, top, [](TPlanNode *n) {
        return n->ChildCount() > 1 && !n->Proxy()->Bool(TNodeProp::Test);
    });
    select(folder);
    EXPECT_TRUE(FormChild<QToolButton>(form, "PlayerButton")->isEnabled());
    // For a plan from an archive the player gets that plan's own baggageList; with the course file
    // open it was the document's BaggageList().
    EXPECT_EQ(FormChild<TLaunchActions>(form)->PlayerBaggages(), doc().Plans().front().baggageList);
    FormChild<TInspectorActions>(form)->PropertyButtonClick();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector().InspectorForm()));
    const QString quickCheckBefore = shown("QuickCheck");
    const QString testBefore = shown("Test");

    choose("QuickCheck", QStringLiteral("True"));
    EXPECT_TRUE(folder->Proxy()->Bool(TNodeProp::QuickCheck));
    EXPECT_TRUE(folder->Proxy()->Bool(TNodeProp::Test));
    EXPECT_EQ(shown("Test"), QStringLiteral("True"));
    EXPECT_TRUE(doc().PlanFiles().Changed(top));
    EXPECT_TRUE(doc().Modified());
    EXPECT_EQ(FormChild<QLabel>(form, "StatusPanel2")->text(), QStringLiteral("Modified"));

    // QuickCheck has already switched Test on, so Test goes to False first; choosing True is then
    // a change of its own, and it must reach the nodes below the folder.
    choose("Test", QStringLiteral("False"));
    choose("Test", QStringLiteral("True"));
    for (TPlanNode *node : doc().Tree().PreOrder(folder))
        EXPECT_TRUE(node->Proxy()->Bool(TNodeProp::Test)) << node->Proxy()->ID();

    // One step per stored change, named after the property.
    QUndoStack *stack = FormChild<TEditActions>(form)->UndoStack();
    ASSERT_EQ(stack->count(), 3);
    EXPECT_EQ(stack->text(0), QStringLiteral("QuickCheck"));
    EXPECT_EQ(stack->text(2), QStringLiteral("Test"));
    // Takes back the last step only, which returns to the state after Test was set to False. The
    // two undos further down remove that step and the QuickCheck step.
    stack->undo();
    EXPECT_FALSE(folder->Child(1)->Proxy()->Bool(TNodeProp::Test));
    EXPECT_EQ(shown("Test"), testBefore);
    stack->undo();
    stack->undo();
    EXPECT_EQ(shown("QuickCheck"), quickCheckBefore);
    EXPECT_FALSE(doc().PlanFiles().Changed(top));
    EXPECT_FALSE(doc().Modified());
    EXPECT_EQ(FormChild<QLabel>(form, "StatusPanel2")->text(), QString());
    // Equal bytes prove that undo restored the plans themselves and did not merely reset the
    // flags.
    EXPECT_EQ(documents(), before);

    // The stack stands at its beginning, so one redo replays just the QuickCheck step. Test comes
    // back with it, since that step had set both.
    stack->redo();
    EXPECT_TRUE(folder->Proxy()->Bool(TNodeProp::Test));
    EXPECT_EQ(shown("Test"), QStringLiteral("True"));
    EXPECT_TRUE(doc().Modified());
}

TEST_F(InspectorWiring, ToolsMenuF11AndAltEnterOpenTheInspector)
{
    QStringList menus;
    // The ampersands only mark the keyboard mnemonics, so they are removed before the comparison.
    for (QAction *a : form.menuBar()->actions())
        menus << a->text().remove(QLatin1Char('&'));
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "View", "Tools", "Help"}));
    QStringList tools;
    for (QAction *a : form.menuBar()->actions()[3]->menu()->actions())
        tools << a->text().remove(QLatin1Char('&'));
    EXPECT_EQ(tools, (QStringList{"Properties", "Player", "Baggage View"}));

    open("demo.bag");
    select(first(inFolder));
    QWidget *window = inspector().InspectorForm();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    const std::pair<int, Qt::KeyboardModifiers> keys[] = {{Qt::Key_F11, Qt::NoModifier},
                                                          {Qt::Key_Return, Qt::AltModifier}};
    for (const auto &[key, modifiers] : keys) {
        // Hidden before each key, so that a visible inspector can only come from the key just
        // pressed. The main window is then made active again and the tree focused, because
        // shortcuts depend on the active window.
        window->hide();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        TreeOf(form)->setFocus();
        QTest::keyClick(TreeOf(form), Qt::Key(key), modifiers);
        EXPECT_TRUE(window->isVisible()) << key;
        EXPECT_EQ(grid().model()->rowCount(), 21);
    }
}

} // namespace

// The inspector changes nothing in a plan whose reading reported an error and says why.
TEST_F(InspectorWiring, APlanReadWithAnErrorTakesNoChanges)
{
    QTemporaryDir dir;
    // Puts the course next to the altered archive under its usual name, the same pair of files as
    // in the demo directory.
    ASSERT_TRUE(QFile::link(kDemoDir + QStringLiteral("/demo.bag"), dir.filePath("demo.bag")));
    Entries entries = ReadZip(kDemoDir + QStringLiteral("/plans.zip"));
    // A reference into entries, so the insertion below changes what WriteZip() stores.
    QByteArray &plan = entries.front().second;
    // Finds the start of the line after the course tag: with the line break at offset 120 the new
    // line goes in at 121. Its unquoted attribute value is not well-formed XML, which provokes the
    // reading error.
    const qsizetype courseEnd = plan.indexOf('\n', plan.indexOf("<course")) + 1;
    plan.insert(courseEnd, "<folder ID=\"77\" Name=Unquoted/>\n");
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, entries);
    form.OpenCommandFiles({zip});
    ASSERT_EQ(messages.messages.size(), 1) << messages.texts().join('\n').toStdString();
    // Emptied so that the single message expected later can only come from the refused change.
    messages.messages.clear();

    // QuickCheck must be off beforehand; otherwise choosing True would not show whether the change
    // was refused.
    TPlanNode *folder = first(inFolder, doc().Plans().front().top, [](TPlanNode *n) {
        return !n->Proxy()->Bool(TNodeProp::QuickCheck);
    });
    select(folder);
    FormChild<TInspectorActions>(form)->PropertyButtonClick();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(inspector().InspectorForm()));
    const QString before = shown("QuickCheck");
    choose("QuickCheck", QStringLiteral("True"));
    // Lets work queued by the choice run before the node, the grid and the messages are checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(folder->Proxy()->Bool(TNodeProp::QuickCheck));
    EXPECT_EQ(shown("QuickCheck"), before);
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].text.contains(QStringLiteral("is read-only")))
        << messages.messages[0].text.toStdString();
    // A refused change must leave no undo step behind, nor mark the document as modified.
    EXPECT_EQ(FormChild<TEditActions>(form)->UndoStack()->count(), 0);
    EXPECT_FALSE(doc().Modified());
}
