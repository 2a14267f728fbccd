// SPDX-License-Identifier: MIT
#include "support/planfixtures.h"

#include "content/textpoolinterface.h"
#include "document/designerdocument.h"
#include "document/resultaggregator.h"
#include "document/treeedits.h"
#include "plan/nodeproxy3.h"
#include "plan/unitlist.h"
#include "util/messageservice.h"
#include "util/stream.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

using namespace apptest;
using P = TNodeProp;

namespace {
// The plans' documents as saving writes them, their changed flags and the modified state.
struct Snapshot
{
    std::vector<QByteArray> documents;
    // One flag per plan, in the order of doc.Plans(), so entry i of this list and of the documents
    // describes the same plan.
    std::vector<bool> flags;
    bool modified = false;
    bool operator==(const Snapshot &) const = default;
};

// Document() builds each plan from its nodes in memory, so edits not yet saved are part of the
// snapshot. Two equal snapshots thus mean the same bytes to save, the same flags and the same
// modified state.
Snapshot Take(const TDesignerDocument &doc)
{
    Snapshot s;
    for (const TPlanRecord &plan : doc.Plans())
        s.documents.push_back(doc.PlanFiles().Document(plan)->SaveToBytes());
    s.flags = doc.PlanFiles().ChangedFlags();
    s.modified = doc.Modified();
    return s;
}

std::vector<int> Scores(int count)
{
    return std::vector<int>(size_t(count), 50);
}

// French: anna (folder 500 with exercises 1000, 1001 scored 80 and 60) and bob (1000, 1001);
// Spanish: carl, whose folder holds 30 exercises (1000 to 1029).
class TreeEdits : public ::testing::Test
{
public:
    // The archive order fixes the plan numbers used by the tests: 0 is anna, 1 is bob, 2 is carl.
    void SetUp() override
    {
        zip = dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(zip,
                 {{QStringLiteral("a.xml"),
                   LearnerPlan("anna", "Anna", "Berg", "French", {80, 60},
                               QStringLiteral(" SubscriptionStarted=\"01.02.2008\""))},
                  {QStringLiteral("b.xml"), LearnerPlan("bob", "", "", "French", {90, 90})},
                  {QStringLiteral("c.xml"), LearnerPlan("carl", "", "", "Spanish", Scores(30))}});
        doc.OpenCommandFiles({zip});
        ASSERT_EQ(doc.Plans().size(), 3u);
        // Opening must be silent, because later tests count the messages and would take one from
        // here for a message of the edit.
        ASSERT_TRUE(messages.messages.isEmpty());
    }
    // The node is looked up in the document at each call, so the helpers stay usable after the
    // archive is opened again, when pointers kept from before would belong to the old tree.
    TPlanNode *top(int plan) const { return doc.Plans()[size_t(plan)].top; }
    TPlanNode *folder(int plan) const { return top(plan)->Child(0); }
    // The index is a position, not an ID: once a node has moved away, the same call gives the one
    // that took its place.
    TPlanNode *exercise(int plan, int index) const { return folder(plan)->Child(index); }
    std::vector<bool> flags() const { return doc.PlanFiles().ChangedFlags(); }

    QTemporaryDir dir;
    QString zip;
    // Questions are answered with Yes unless a test sets another answer, so a deletion goes
    // through by default.
    MessageRecorder messages{mbYes};
    TDesignerDocument doc;
    // The editor is constructed from doc, so it has to be declared after it.
    TTreeEditor editor{doc};
};
} // namespace

TEST_F(TreeEdits, InsertFolderNamesTheFolderAndHonoursTheItemLimit)
{
    // The returned edit is dropped at once and the folder stays: the object is needed for Undo and
    // Redo, not to keep the change.
    ASSERT_TRUE(editor.InsertFolder(folder(0), QStringLiteral("Extra")));
    TPlanNode *added = editor.InsertedNode();
    ASSERT_EQ(added, folder(0)->LastChild());
    EXPECT_EQ(added->Proxy()->Name(), QStringLiteral("«Extra»"));
    EXPECT_EQ(added->Proxy()->VexaNodeType(), inFolder);
    // The new ID lies far from those of the fixture's nodes, 500 for folders and 1000 upwards for
    // exercises.
    EXPECT_GE(added->Proxy()->ID(), 800000u);
    EXPECT_EQ(added->Proxy()->Int(P::Duration), -1);
    EXPECT_TRUE(folder(0)->Expanded());
    EXPECT_EQ(flags(), (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(doc.Modified());

    // Without a name the folder gets a text of the text pool, in the same quotation marks; a
    // course node is accepted as the parent too.
    ASSERT_TRUE(editor.InsertFolder(top(1)));
    EXPECT_EQ(editor.InsertedNode()->Proxy()->Name(),
              QStringLiteral("«%1»").arg(TextpoolInterface().GetText(387757)));

    // 30 children: no new folder, but a node dragged in from elsewhere is taken.
    EXPECT_FALSE(editor.InsertFolder(folder(2)));
    EXPECT_FALSE(editor.InsertFolder(exercise(2, 0))); // not a container
    TPlanNode *moved = exercise(0, 0);
    // Carl's folder already holds an ID 1000, which alone would get the move refused. With 4000
    // the number of children is what decides.
    moved->Proxy()->SetID(4000);
    ASSERT_TRUE(editor.MoveNode(moved, folder(2), 4));
    EXPECT_EQ(folder(2)->ChildCount(), 31);
    // 31 children: both refused.
    EXPECT_FALSE(editor.InsertFolder(folder(2)));
    // After the move, position 0 is the exercise that had ID 1001. Carl has that ID as well, so it
    // is changed to leave the limit as the reason for the refusal.
    exercise(0, 0)->Proxy()->SetID(4001);
    EXPECT_FALSE(editor.MoveNode(exercise(0, 0), folder(2), 4));
    EXPECT_EQ(folder(2)->ChildCount(), 31);
}

TEST_F(TreeEdits, DropPlacesByModeAndRefusesTheSameIdAndCourseNodes)
{
    // Both pointers stay valid through the drops below, since a move keeps the node object. The
    // order goes from first, second to second, first (mode 2), back again (mode 1) and to second,
    // first once more (mode 3).
    TPlanNode *first = exercise(0, 0);
    TPlanNode *second = exercise(0, 1);
    // On an exercise: after it, in the same folder.
    ASSERT_TRUE(editor.TreeDrop({first}, second, 2, false));
    EXPECT_EQ(exercise(0, 1), first);
    // Above and below.
    ASSERT_TRUE(editor.TreeDrop({first}, second, 1, false));
    EXPECT_EQ(exercise(0, 0), first);
    ASSERT_TRUE(editor.TreeDrop({first}, second, 3, false));
    EXPECT_EQ(exercise(0, 1), first);
    // On a folder: its last child. The folder of anna already holds 1000 and 1001: bob's
    // exercise 1000 is refused there, and nothing changes in bob's plan.
    const auto before = flags();
    EXPECT_FALSE(editor.TreeDrop({exercise(1, 0)}, folder(0), 2, false));
    EXPECT_EQ(folder(1)->ChildCount(), 2);
    // Anna's flag is already set by the drops above, so the flags are compared with those taken
    // just before the refused drop rather than with all false.
    EXPECT_EQ(flags(), before);
    // With an ID that anna's folder does not hold, the very same drop succeeds.
    exercise(1, 0)->Proxy()->SetID(1500);
    ASSERT_TRUE(editor.TreeDrop({exercise(1, 0)}, folder(0), 2, false));
    EXPECT_EQ(folder(0)->LastChild()->Proxy()->ID(), 1500u);
    // Course nodes do not move; a node does not move into itself.
    EXPECT_FALSE(editor.TreeDrop({top(1)}, folder(0), 2, false));
    EXPECT_FALSE(editor.TreeDrop({folder(0)}, exercise(0, 0), 2, false));
}

TEST_F(TreeEdits, MovingBetweenPlansMarksOnlyTheReceiverAndAggregatesBoth)
{
    // Anna has an exercise 1000 of her own, so bob's needs another ID before it can move there.
    exercise(1, 0)->Proxy()->SetID(1500);
    ASSERT_TRUE(editor.MoveNode(exercise(1, 0), folder(0), 4));
    EXPECT_EQ(flags(), (std::vector<bool>{true, false, false}));
    // anna: 80, 60, 90 → 230 of 3; bob: 90 of 1.
    EXPECT_EQ(folder(0)->Proxy()->Int(P::ContentResultSum), 230);
    EXPECT_EQ(folder(0)->Proxy()->Int(P::ContentResultCount), 3);
    // The folder that gave the exercise away is summed again as well: 90 + 90 becomes 90, although
    // bob's changed flag stays false.
    EXPECT_EQ(folder(1)->Proxy()->Int(P::ContentResultSum), 90);
    EXPECT_EQ(folder(1)->Proxy()->Int(P::ContentResultCount), 1);
}

TEST_F(TreeEdits, CopiesLoseResultsBookmarksAndReadOnlyFoldersGetANewId)
{
    // The reference is read again after the copying, to show that the source was not cleared along
    // with its copy.
    TNodeProxy3 &source = *exercise(0, 0)->Proxy();
    source.SetBookmarkVisible(true);
    source.SetText(P::BookmarkText, QStringLiteral("note"));
    source.SetReadOnly(true);
    // An exercise keeps its ID: into its own folder it goes, into bob's (holding 1000) not.
    ASSERT_TRUE(editor.CopyNode(exercise(0, 0), exercise(0, 1), 2));
    ASSERT_EQ(folder(0)->ChildCount(), 3);
    // Mode 2 on an exercise places the copy right after it, hence position 2.
    const TNodeProxy3 &copy = *exercise(0, 2)->Proxy();
    EXPECT_EQ(copy.ID(), 1000u);
    EXPECT_EQ(copy.Int(P::ContentResultSum), 0);
    EXPECT_EQ(copy.Int(P::ContentAvailableCount), 0);
    EXPECT_EQ(copy.Float(P::Date), 0);
    EXPECT_EQ(copy.Int(P::Elapsed), 0);
    EXPECT_FALSE(copy.IsBookmarkVisible());
    EXPECT_EQ(copy.Text(P::BookmarkText), QString());
    EXPECT_FALSE(copy.IsReadOnly());
    EXPECT_EQ(source.Int(P::ContentResultSum), 80); // the original keeps its results
    EXPECT_FALSE(editor.CopyNode(exercise(0, 0), folder(1), 4));

    // Never onto itself or into its own subtree, in any mode.
    for (int mode : {1, 2, 4}) {
        EXPECT_FALSE(editor.CopyNode(folder(0), folder(0), mode)) << mode;
        EXPECT_FALSE(editor.CopyNode(folder(0), exercise(0, 0), mode)) << mode;
    }
    // Six refused calls, three modes with two targets each, must not leave a partial copy behind.
    EXPECT_EQ(folder(0)->ChildCount(), 3);
    ASSERT_TRUE(editor.CopyNode(folder(0), folder(1), 4));
    TPlanNode *copiedFolder = folder(1)->LastChild();
    // A folder is renumbered where an exercise is not: bob's plan has a folder 500 already, and
    // the copy still goes in, under another ID.
    EXPECT_NE(copiedFolder->Proxy()->ID(), 500u);
    EXPECT_EQ(copiedFolder->ChildCount(), 3);
    // Each copy marks the plan that receives it: anna's by the exercise, bob's by the folder.
    EXPECT_EQ(flags(), (std::vector<bool>{true, true, false}));
}

TEST_F(TreeEdits, DeleteAsksAndRefusesRootsAndFullCourses)
{
    TPlanNode *group = TResultAggregator::RootNodeOf(top(0));
    ASSERT_TRUE(group);
    EXPECT_FALSE(editor.DeleteNodes({group}));
    EXPECT_FALSE(editor.DeleteNodes({top(0)}));
    // Group and course nodes are refused before the user is asked anything.
    EXPECT_TRUE(messages.messages.isEmpty());

    messages.answer = mbNo;
    EXPECT_FALSE(editor.DeleteNodes({exercise(0, 0)}));
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Question);
    EXPECT_EQ(messages.messages[0].buttons, unsigned(mbYes | mbNo | mbCancel));
    EXPECT_EQ(messages.messages[0].caption, TextpoolInterface().GetText(388817));
    // The answer No leaves the folder with both exercises.
    EXPECT_EQ(folder(0)->ChildCount(), 2);

    // The list below is not in tree order: bob's nodes come first, yet the focus is taken from
    // anna's exercise, which stands first in the tree.
    messages.answer = mbYes;
    // An exercise and the folder that holds it: the folder goes with its subtree once.
    ASSERT_TRUE(editor.DeleteNodes({exercise(1, 1), folder(1), exercise(0, 1)}));
    EXPECT_EQ(top(1)->ChildCount(), 0);
    EXPECT_EQ(folder(0)->ChildCount(), 1);
    // The user goes on with the previous sibling of the first deleted node (it has no next).
    EXPECT_EQ(editor.NodeToFocus(), folder(0)->Child(0));
    EXPECT_EQ(flags(), (std::vector<bool>{true, true, false}));
    // Deleting 1001 takes its 60 out of the folder's sum of 140.
    EXPECT_EQ(folder(0)->Proxy()->Int(P::ContentResultSum), 80);
}

TEST_F(TreeEdits, ResetClearsResultsButKeepsTheBookmarkFlag)
{
    exercise(0, 0)->Proxy()->SetBookmarkVisible(true);
    exercise(0, 0)->Proxy()->SetText(P::BookmarkText, QStringLiteral("note"));
    // Resetting a folder reaches the exercises in it, though only the folder is passed.
    ASSERT_TRUE(editor.ResetResults({folder(0)}));
    const TNodeProxy3 &x = *exercise(0, 0)->Proxy();
    EXPECT_EQ(x.Int(P::ContentResultSum), 0);
    EXPECT_EQ(x.Float(P::Date), 0);
    EXPECT_EQ(x.Int(P::Elapsed), 0);
    // Here a reset differs from a copy, which loses the bookmark flag along with the text.
    EXPECT_TRUE(x.IsBookmarkVisible());
    EXPECT_EQ(x.Text(P::BookmarkText), QString());
    // The folder's own total follows its exercises, from 80 + 60 down to 0.
    EXPECT_EQ(folder(0)->Proxy()->Int(P::ContentResultSum), 0);
    EXPECT_EQ(flags(), (std::vector<bool>{true, false, false}));
}

TEST_F(TreeEdits, RenameOnlyFolders)
{
    EXPECT_FALSE(editor.RenameFolder(exercise(0, 0), QStringLiteral("x")));
    EXPECT_FALSE(editor.RenameFolder(top(0), QStringLiteral("x")));
    ASSERT_TRUE(editor.RenameFolder(folder(0), QStringLiteral("Lesson")));
    // A given name is taken as it is, without the quotation marks that InsertFolder puts around
    // its names.
    EXPECT_EQ(folder(0)->Proxy()->Name(), QStringLiteral("Lesson"));
    // The new name must reach the document that saving would write, not just the node. The
    // document's top is the course, so its first child is the folder.
    const std::unique_ptr<TUnitList> saved = doc.PlanFiles().Document(doc.Plans()[0]);
    EXPECT_EQ(saved->Child(0)->Attributes().ValueOf(QStringLiteral("Name")),
              QStringLiteral("Lesson"));
}

TEST_F(TreeEdits, ReadOnlyPlansRefuseEveryEdit)
{
    doc.SetReadOnly(true);
    // The snapshot is taken after the switch to read-only, so it can differ later only through the
    // edits. The calls that follow use targets that are accepted while the document is writable.
    const Snapshot before = Take(doc);
    EXPECT_FALSE(editor.InsertFolder(folder(0)));
    EXPECT_FALSE(editor.DeleteNodes({exercise(0, 0)}));
    EXPECT_FALSE(editor.RenameFolder(folder(0), QStringLiteral("x")));
    EXPECT_FALSE(editor.ResetResults({folder(0)}));
    EXPECT_FALSE(editor.TreeDrop({exercise(0, 0)}, exercise(0, 1), 2, false));
    EXPECT_FALSE(editor.CopyNode(exercise(0, 0), exercise(0, 1), 2));
    EXPECT_EQ(Take(doc), before);
    // The deletion is refused without asking, although the recorder would have answered Yes.
    EXPECT_TRUE(messages.messages.isEmpty());
}

TEST_F(TreeEdits, UndoOfEveryEditReturnsTheDocumentsByteForByte)
{
    using Make = std::function<TTreeEditor::Edit(TreeEdits &)>;
    // Each case is a function of the fixture, so its nodes are looked up when it runs, after the
    // archive has been opened again. Stored node pointers would be those of an earlier tree.
    const std::vector<std::pair<const char *, Make>> cases = {
        {"insert", [](TreeEdits &t) { return t.editor.InsertFolder(t.folder(0)); }},
        {"delete",
         [](TreeEdits &t) {
             // One edit spans two plans here, so a single Undo has to restore both documents and
             // both flags.
             return t.editor.DeleteNodes({t.exercise(0, 0), t.folder(1)});
         }},
        {"rename",
         [](TreeEdits &t) { return t.editor.RenameFolder(t.folder(2), QStringLiteral("R")); }},
        {"reset",
         [](TreeEdits &t) {
             return t.editor.ResetResults({t.top(0), t.exercise(2, 3)});
         }},
        {"move within",
         [](TreeEdits &t) {
             return t.editor.TreeDrop({t.exercise(2, 0)}, t.exercise(2, 5), 3, false);
         }},
        {"move between",
         [](TreeEdits &t) { return t.editor.TreeDrop({t.exercise(0, 1)}, t.folder(2), 2, false); }},
        {"copy",
         [](TreeEdits &t) { return t.editor.TreeDrop({t.folder(0)}, t.folder(1), 2, true); }},
        {"paste",
         [](TreeEdits &t) {
             std::vector<std::unique_ptr<TPlanNode>> nodes;
             // CopySubtree gives nodes that stand outside the tree; the list owns them until it is
             // moved into Paste.
             nodes.push_back(t.doc.Tree().CopySubtree(t.folder(1)));
             return t.editor.Paste(std::move(nodes), t.folder(0));
         }},
    };
    for (const auto &[name, make] : cases) {
        SCOPED_TRACE(name);
        // Each case from the freshly opened archive.
        doc.OpenCommandFiles({zip});
        exercise(0, 1)->Proxy()->SetID(1701); // free to go to carl's folder
        // The changed ID is already in this snapshot and is therefore not something Undo has to
        // take back.
        const Snapshot before = Take(doc);
        TTreeEditor::Edit edit = make(*this);
        ASSERT_TRUE(edit);
        const Snapshot after = Take(doc);
        // An edit that did nothing would pass all the comparisons below, so it is ruled out first.
        EXPECT_NE(after, before);
        edit->Undo();
        EXPECT_EQ(Take(doc), before);
        edit->Redo();
        EXPECT_EQ(Take(doc), after);
        // A second Undo shows that Redo leaves the edit ready to be undone again.
        edit->Undo();
        EXPECT_EQ(Take(doc), before);
    }
}

TEST_F(TreeEdits, ASavedPlanReadsBackWithItsLearner)
{
    ASSERT_TRUE(editor.RenameFolder(folder(0), QStringLiteral("Lesson")));
    // The archive is written to the path it was opened from, which is why a second document can
    // read the result from the same file.
    doc.SavePlanArchive();
    TDesignerDocument again;
    again.OpenCommandFiles({zip});
    ASSERT_EQ(again.Plans().size(), 3u);
    const TNodeProxy3 &anna = *again.Plans()[0].top->Proxy();
    EXPECT_EQ(anna.UserName(), QStringLiteral("anna"));
    EXPECT_EQ(anna.FirstName(), QStringLiteral("Anna"));
    EXPECT_EQ(anna.LastName(), QStringLiteral("Berg"));
    EXPECT_EQ(anna.SubscriptionStarted(), top(0)->Proxy()->SubscriptionStarted());
    // Rules out that the dates above are equal merely because both are missing.
    EXPECT_NE(anna.SubscriptionStarted(), 0);
    EXPECT_EQ(again.Plans()[0].top->Child(0)->Proxy()->Name(), QStringLiteral("Lesson"));
}

namespace {
// Each group node's summary: name, content sum, count and available count, time and date.
std::vector<std::tuple<QString, int, int, int, int, double>>
GroupSummaries(const TDesignerDocument &doc)
{
    std::vector<std::tuple<QString, int, int, int, int, double>> out;
    // The top level consists of group nodes only while the tree is grouped, so callers group it
    // first. The order of the groups counts in comparisons.
    for (int i = 0; i < doc.Tree().TopLevelCount(); ++i) {
        const TNodeProxy3 &g = *doc.Tree().TopLevel(i)->Proxy();
        out.emplace_back(g.Name(), g.Int(P::ContentResultSum), g.Int(P::ContentResultCount),
                         g.Int(P::ContentAvailableCount), g.Elapsed(), g.Date());
    }
    return out;
}
} // namespace

TEST_F(TreeEdits, GroupSummariesAfterEditsAndUndoAreThoseOfGrouping)
{
    // Both modes run on one document, so the second starts from what the first one's undos
    // restored.
    for (const int mode : {2, 1}) {
        SCOPED_TRACE(mode);
        doc.GroupTree(mode);
        const auto read = GroupSummaries(doc);
        std::vector<TTreeEditor::Edit> edits;
        edits.push_back(editor.RenameFolder(folder(0), QStringLiteral("Lesson")));
        // The deletion removes bob's 90 and the reset below anna's 60, while the rename changes no
        // result.
        edits.push_back(editor.DeleteNodes({exercise(1, 0)}, false));
        edits.push_back(editor.ResetResults({exercise(0, 1)}));
        for (const auto &edit : edits)
            ASSERT_TRUE(edit);
        // Taken before grouping again, this shows what the edits themselves made of the summaries.
        const auto edited = GroupSummaries(doc);
        EXPECT_NE(edited, read);
        // Grouping again makes every summary from the plans as they are.
        doc.GroupTree(mode);
        EXPECT_EQ(GroupSummaries(doc), edited);
        // The last edit is undone first, because each was made on the state its predecessors left.
        // The edits must still work although the tree was grouped anew since they were made.
        for (auto it = edits.rbegin(); it != edits.rend(); ++it)
            (*it)->Undo();
        EXPECT_EQ(GroupSummaries(doc), read);
    }
}
