// SPDX-License-Identifier: MIT
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "gui/editactions.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "plan/nodeproxy3.h"
#include "plan/unitlist.h"
#include "util/messageservice.h"

#include <QAction>
#include <QHash>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTreeView>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// The tests drive a real designer form over an archive of two learners' plans that SetUp writes
// and opens. Each test sets the current tree row through focus(), triggers an edit action or calls
// the drop handler, and then reads the result back from the document: child counts, the changed
// flag of each plan and the undo stack. documents() saves the plans to bytes, so that an undo can
// be compared with the state before the edit. Plans are addressed by their index in the archive, 0
// for anna and 1 for bob.
class Editing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zip = dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(zip, TwoFrenchLearners());
        form.OpenCommandFiles({zip});
        ASSERT_EQ(doc().Plans().size(), 2u);
    }
    TDesignerDocument &doc() { return form.Document(); }
    TPlanNode *folder(int plan) { return doc().Plans()[size_t(plan)].top->Child(0); }
    void focus(TPlanNode *node) { TreeOf(form)->setCurrentIndex(ModelOf(form).IndexOf(node)); }
    std::vector<QByteArray> documents()
    {
        std::vector<QByteArray> out;
        for (const TPlanRecord &plan : doc().Plans())
            out.push_back(doc().PlanFiles().Document(plan)->SaveToBytes());
        return out;
    }

    QTemporaryDir dir;
    QString zip;
    MessageRecorder messages{mbYes};
    TKorvataDesignerForm form;
};

// Separators carry no command and are left out. The ampersands that mark access keys are removed,
// so the expected lists can hold plain captions, and the order of the actions is kept.
QStringList Texts(const QList<QAction *> &actions)
{
    QStringList texts;
    for (QAction *a : actions)
        if (!a->isSeparator())
            texts << a->text().remove(QLatin1Char('&'));
    return texts;
}
} // namespace

TEST_F(Editing, MenusOfferEveryCommand)
{
    QStringList menus;
    for (QAction *a : form.menuBar()->actions())
        menus << a->text().remove(QLatin1Char('&'));
    EXPECT_EQ(menus, (QStringList{"File", "Edit", "View", "Tools", "Help"}));
    EXPECT_EQ(Texts(FormChild<QMenu>(form, "FileMenu")->actions()),
              (QStringList{"Open...", "Open Recent", "Save", "Save As...",
                           "Update Plans to Course...", "Print...", "Print Preview",
                           "Export PDF...", "Export CSV...", "Export Results...",
                           "Fit to page width", "Compare With...", "Close", "Quit"}));
    QMenu nodeMenu;
    // The node menu is filled into a local QMenu, so its items can be read without opening a
    // popup.
    FormChild<TEditActions>(form)->FillNodeMenu(&nodeMenu, nullptr);
    EXPECT_EQ(Texts(nodeMenu.actions()),
              (QStringList{"Reset", "Cut", "Copy", "Paste", "Delete", "New Folder", "Rename"}));
}

// Two items of one menu with the same access key make Alt+letter move between them instead of
// starting either: every menu of the bar, its submenus included, gives each item its own.
TEST_F(Editing, EveryMenuGivesEachItemItsOwnAccessKey)
{
    std::vector<QMenu *> menus;
    for (QAction *a : form.menuBar()->actions())
        if (a->menu())
            menus.push_back(a->menu());
    // Counts by index because submenus are appended to the same vector while it is walked; an
    // iterator could become invalid when push_back reallocates.
    for (size_t i = 0; i < menus.size(); ++i) {
        QMenu *menu = menus[i];
        menu->aboutToShow(); // menus filled when shown (recent files) fill themselves now
        QHash<QChar, QString> taken;
        for (QAction *a : menu->actions()) {
            if (a->menu())
                menus.push_back(a->menu());
            const QString text = a->text();
            // Finds the ampersand that is followed by some other character, which is the access
            // key. A text such as "&Save" gives position 0 and the key 's'; a text without such a
            // pair has no access key and is skipped.
            const qsizetype amp = text.indexOf(QRegularExpression(QStringLiteral("&[^&]")));
            if (amp < 0)
                continue;
            // Lower case, because Alt+S and Alt+s are the same key: "&Save" and "&send" would
            // clash.
            const QChar key = text.at(amp + 1).toLower();
            EXPECT_FALSE(taken.contains(key))
                << menu->title().toStdString() << ": \"" << text.toStdString() << "\" and \""
                << taken.value(key).toStdString() << "\"";
            // Stored even after a clash, replacing the earlier text, so a third item with the same
            // key is reported against the second.
            taken.insert(key, text);
        }
    }
}

TEST_F(Editing, DeleteAndUndoFollowTheCleanState)
{
    const std::vector<QByteArray> before = documents();
    // Anna's folder starts with two exercises; deleting the first leaves one.
    focus(folder(0)->Child(0));
    FormChild<TEditActions>(form)->DeleteAction()->trigger();
    EXPECT_EQ(folder(0)->ChildCount(), 1);
    EXPECT_TRUE(doc().Modified());
    // One flag for each plan in archive order: the delete touches anna's plan, and bob's must stay
    // unmarked.
    EXPECT_EQ(doc().PlanFiles().ChangedFlags(), (std::vector<bool>{true, false}));
    FormChild<TEditActions>(form)->UndoStack()->undo();
    // Compares the saved bytes and not just the child count, so a node that came back in another
    // place or with other attributes would fail here.
    EXPECT_EQ(documents(), before);
    EXPECT_FALSE(doc().Modified());
    EXPECT_EQ(doc().PlanFiles().ChangedFlags(), (std::vector<bool>{false, false}));
    // Brings the deletion back, so that the save below has a change to write.
    FormChild<TEditActions>(form)->UndoStack()->redo();
    EXPECT_TRUE(doc().Modified());
    EXPECT_EQ(folder(0)->ChildCount(), 1);
    // Saved: the saved state is the new clean state; nothing is left to undo past it.
    form.SaveButtonClick();
    EXPECT_FALSE(doc().Modified());
    EXPECT_EQ(FormChild<TEditActions>(form)->UndoStack()->count(), 0);
    // Emptying the undo stack must not bring the deleted exercise back.
    EXPECT_EQ(folder(0)->ChildCount(), 1);
}

TEST_F(Editing, CopyAndPasteThroughTheClipboard)
{
    focus(folder(0)->Child(1));
    FormChild<TEditActions>(form)->CopyAction()->trigger();
    // The paste goes into the node that is current at that moment, so the focus has to move to
    // bob's folder between copying and pasting.
    focus(folder(1));
    FormChild<TEditActions>(form)->PasteAction()->trigger();
    ASSERT_EQ(folder(1)->ChildCount(), 2);
    EXPECT_EQ(folder(1)->Child(1)->Proxy()->ID(), 1001u);
    EXPECT_EQ(folder(1)->Child(1)->Proxy()->Int(TNodeProp::ContentResultSum), 0);
    // Copying leaves anna's plan unmarked; the paste marks bob's.
    EXPECT_EQ(doc().PlanFiles().ChangedFlags(), (std::vector<bool>{false, true}));
    // The same exercise again is refused: bob's folder holds it now.
    FormChild<TEditActions>(form)->PasteAction()->trigger();
    EXPECT_EQ(folder(1)->ChildCount(), 2);
    // The refused paste leaves no undo step behind, so the one step is that of the first paste.
    EXPECT_EQ(FormChild<TEditActions>(form)->UndoStack()->count(), 1);
}

TEST_F(Editing, InsertKeyAddsAFolderAndReadOnlyRefuses)
{
    focus(folder(0));
    FormChild<TEditActions>(form)->NewFolderAction()->trigger();
    // Two exercises and the new folder make three children.
    EXPECT_EQ(folder(0)->ChildCount(), 3);
    doc().SetReadOnly(true);
    FormChild<TEditActions>(form)->NewFolderAction()->trigger();
    FormChild<TEditActions>(form)->DeleteAction()->trigger();
    EXPECT_EQ(folder(0)->ChildCount(), 3);
}

TEST_F(Editing, DragFlagsAndDropsGoThroughTheUndoStack)
{
    TPlanTreeModel &model = ModelOf(form);
    TPlanNode *course = doc().Plans()[0].top;
    // The top node of a plan cannot be dragged, while the folder below it can.
    EXPECT_FALSE(model.flags(model.IndexOf(course)) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(model.flags(model.IndexOf(folder(0))) & Qt::ItemIsDragEnabled);
    EXPECT_TRUE(model.flags(model.IndexOf(folder(1))) & Qt::ItemIsDropEnabled);

    // Anna's first exercise dropped on bob's folder, with Ctrl: a copy as its last child...
    TPlanNode *exercise = folder(0)->Child(0);
    exercise->Proxy()->SetID(1700);
    focus(exercise);
    // DropSelection is given no nodes and takes them from the tree's selection, so the exercise is
    // selected here as a whole row as well as being made current.
    TreeOf(form)->selectionModel()->select(
        model.IndexOf(exercise), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Mode 2 places the nodes as last children of the target; the last argument chooses between a
    // copy (true) and a move (false).
    FormChild<TEditActions>(form)->DropSelection(model.IndexOf(folder(1)), 2, true);
    EXPECT_EQ(folder(1)->ChildCount(), 2);
    // A copy leaves the source folder with both its exercises.
    EXPECT_EQ(folder(0)->ChildCount(), 2);
    // ... and without: moved, marking only bob's plan.
    FormChild<TEditActions>(form)->UndoStack()->undo();
    FormChild<TEditActions>(form)->DropSelection(model.IndexOf(folder(1)), 2, false);
    EXPECT_EQ(folder(1)->ChildCount(), 2);
    // The move takes the exercise out of anna's folder, two less one, although her plan is not
    // marked as changed.
    EXPECT_EQ(folder(0)->ChildCount(), 1);
    EXPECT_EQ(doc().PlanFiles().ChangedFlags(), (std::vector<bool>{false, true}));

    doc().SetReadOnly(true);
    // The same folder accepted drops above, so the missing flag comes from the read-only state.
    EXPECT_FALSE(model.flags(model.IndexOf(folder(1))) & Qt::ItemIsDropEnabled);
}
