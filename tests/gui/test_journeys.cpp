// SPDX-License-Identifier: MIT
// Whole journeys through the real window, driven by key and mouse events on its widgets: after
// every step what the tree shows is compared with what opening the saved result shows.
#include "journeyfixture.h"
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "gui/editactions.h"
#include "gui/findbar.h"
#include "gui/inspectoractions.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "inspector/nodeinspectorform.h"
#include "inspector/propertyeditlink.h"
#include "inspector/propertyinspector.h"
#include "plan/nodeproxy3.h"
#include "plan/unitlist.h"
#include "util/messageservice.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <QUndoStack>
#include <gtest/gtest.h>

using namespace apptest;
using namespace journey;

namespace {
// Runs user journeys through a real TJourney window and checks after the steps that the tree, the
// document and the archive on disk still agree. Each test puts its input into its own
// QTemporaryDir, by copying the demo, running the generator or writing small plans, and opens it
// from there. Edits go in as key and mouse events or as calls on TEditActions, and land on one
// undo stack whose count and index show which step is in force. The expected side is a snapshot
// taken before the steps or a fresh reading of the archive, so snapshots must be taken before the
// first edit.
const QString kDemoDir = QStringLiteral(KORVATA_BINARY_DIR "/examples/demo");

// The demo course and its plan archive, copied into dir (the examples stay untouched).
bool CopyDemo(const QTemporaryDir &dir)
{
    // QFile::copy doesn't overwrite and returns false when the target exists, so dir must not hold
    // these names yet. The first failure ends the copying and may leave only one of the two files
    // behind.
    for (const char *name : {"demo.bag", "plans.zip"})
        if (!QFile::copy(kDemoDir + QLatin1Char('/') + QLatin1String(name),
                         dir.filePath(QLatin1String(name))))
            return false;
    return true;
}

// A generated course with plans of several learners: the archive's path.
QString Generate(const QTemporaryDir &dir, int plans, int nodesPerPlan)
{
    QProcess gen;
    // The generator is looked up in the folder of the designer program itself, so both have to be
    // built into the same place.
    gen.start(QFileInfo(DesignerProgram()).dir().filePath(QStringLiteral("korvata-gen")),
              {QStringLiteral("--preset"), QStringLiteral("small"), QStringLiteral("--plans"),
               QString::number(plans), QStringLiteral("--nodes-per-plan"),
               QString::number(nodesPerPlan), QStringLiteral("--out"), dir.path()});
    // These checks are EXPECT because ASSERT needs a function returning void. A failed run
    // therefore still returns a path, and the caller asserts that the file exists before opening
    // it.
    EXPECT_TRUE(gen.waitForFinished(120000));
    EXPECT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().constData();
    return dir.filePath(QStringLiteral("plans.zip"));
}

// The documents of every plan as saving would write them.
std::vector<QByteArray> Documents(const TDesignerDocument &doc)
{
    // One entry per plan, in the order of Plans(). Comparing two such lists finds a changed byte
    // as well as an added, lost or reordered plan.
    std::vector<QByteArray> out;
    for (const TPlanRecord &plan : doc.Plans())
        out.push_back(doc.PlanFiles().Document(plan)->SaveToBytes());
    return out;
}

// The first node below top (pre-order) of the type with at least children children.
TPlanNode *First(TDesignerDocument &doc, TPlanNode *top, TVexaNodeType type, int children = 0)
{
    // A null top searches the whole tree. The top node itself is skipped even when its type
    // matches, so a folder passed as top yields a node inside it. With children at 0, empty nodes
    // match too.
    for (TPlanNode *node : doc.Tree().PreOrder(top))
        if (node != top && node->Proxy()->VexaNodeType() == type && node->ChildCount() >= children)
            return node;
    return nullptr;
}

// Edits one plan by keys and mouse, undoes and redoes, saves and reopens; after every step the
// shown totals equal those of a fresh reading of what saving writes.
void EditUndoRedoSaveReopen(const QString &zip, int planA, int planB)
{
    // Declared before the windows, so it is destroyed after them and stays in place for as long as
    // they live.
    const MessageRecorder messages{mbYes};
    TJourney window;
    window.Open(zip);
    TDesignerDocument &doc = window.Form().Document();
    // The larger index must be a valid one: plans 0 and 2 need at least three plans, plans 1 and 4
    // at least five.
    ASSERT_GT(doc.Plans().size(), size_t(std::max(planA, planB)));
    ASSERT_TRUE(ShowsWhatReadingShows(window.Form(), zip));
    QUndoStack &stack = *FormChild<TEditActions>(window.Form())->UndoStack();

    // Delete a scored exercise of one learner.
    TPlanNode *exercise = First(doc, doc.Plans()[size_t(planA)].top, inExercise);
    ASSERT_NE(exercise, nullptr);
    window.Click(exercise);
    window.Key(Qt::Key_Delete);
    // One key press must make exactly one command. The rest of the journey counts in such
    // commands, so a wrong count here ends the run at once.
    ASSERT_EQ(stack.count(), 1);
    EXPECT_TRUE(ShowsWhatSavingWouldShow(window.Form()));

    // Delete a folder of another learner, and move one of its exercises into the first
    // learner's plan first where a folder there has room for it (the demo's folders are full).
    TPlanNode *folder = First(doc, doc.Plans()[size_t(planB)].top, inFolder, 2);
    ASSERT_NE(folder, nullptr);
    TPlanNode *moved = First(doc, folder, inExercise);
    ASSERT_NE(moved, nullptr);
    TPlanNode *target = nullptr;
    // The first folder or course node that can take the exercise, starting with the plan's top.
    // With a limit of 4, a node with four children is passed over; one with three is taken unless
    // a child already has the ID of the moved exercise. If none fits, target stays null and the
    // move is left out.
    for (TPlanNode *node : doc.Tree().PreOrder(doc.Plans()[size_t(planA)].top)) {
        const TVexaNodeType type = node->Proxy()->VexaNodeType();
        bool holds = false;
        for (int i = 0; i < node->ChildCount(); ++i)
            holds = holds || node->Child(i)->Proxy()->ID() == moved->Proxy()->ID();
        if ((type == inFolder || type == inCourse) && !holds &&
            node->ChildCount() < doc.FolderItemLimit()) {
            target = node;
            break;
        }
    }
    // Commands on the stack so far: the deleted exercise. The move, when it happens, the folder's
    // deletion and the reset add one each, so the journey ends with 3 or 4.
    int steps = 1;
    if (target) {
        // DropSelection takes what is selected, so the exercise has to be clicked first.
        window.Click(moved);
        FormChild<TEditActions>(window.Form())
            ->DropSelection(ModelOf(window.Form()).IndexOf(target), 2, false);
        ASSERT_EQ(stack.count(), ++steps);
        EXPECT_TRUE(ShowsWhatSavingWouldShow(window.Form()));
    }
    window.Click(folder);
    window.Key(Qt::Key_Delete);
    ASSERT_EQ(stack.count(), ++steps);
    EXPECT_TRUE(ShowsWhatSavingWouldShow(window.Form()));

    // Reset the results of the first learner's plan.
    window.Click(doc.Plans()[size_t(planA)].top);
    FormChild<TEditActions>(window.Form())->ResetAction()->trigger();
    ASSERT_EQ(stack.count(), ++steps);
    EXPECT_TRUE(ShowsWhatSavingWouldShow(window.Form()));

    // Every step undone: the figures read at the start are back; and redone.
    for (int step = steps; step > 0; --step) {
        // The shortcut is read from the action, so the test follows whatever key it has. With four
        // steps the index goes 3, 2, 1, 0 here and 1, 2, 3, 4 in the redo loop.
        window.Keys(FormChild<TEditActions>(window.Form())->UndoAction()->shortcut());
        ASSERT_EQ(stack.index(), step - 1);
        EXPECT_TRUE(ShowsWhatSavingWouldShow(window.Form())) << "undo to " << step - 1;
    }
    // Nothing has been saved yet, so the archive on disk still holds the state from before the
    // first edit.
    EXPECT_TRUE(ShowsWhatReadingShows(window.Form(), zip));
    for (int step = 1; step <= steps; ++step) {
        window.Keys(FormChild<TEditActions>(window.Form())->RedoAction()->shortcut());
        ASSERT_EQ(stack.index(), step);
        EXPECT_TRUE(ShowsWhatSavingWouldShow(window.Form())) << "redo to " << step;
    }

    window.Key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(doc.Modified());
    // The same comparison as before the save, but the archive now holds the edited plans.
    EXPECT_TRUE(ShowsWhatReadingShows(window.Form(), zip));

    TJourney reopened;
    reopened.Open(zip);
    EXPECT_EQ(ShownRows(reopened.Form()), ShownRows(window.Form()));
    // Only the two questions before deleting were asked.
    EXPECT_EQ(messages.messages.size(), 2) << messages.texts().join('\n').toStdString();
}
} // namespace

TEST(Journeys, DemoEditUndoRedoSaveReopenShowsWhatReadingShows)
{
    QTemporaryDir dir;
    if (!QFile::exists(kDemoDir + QStringLiteral("/plans.zip")))
        GTEST_SKIP() << "the demo course is not built";
    ASSERT_TRUE(CopyDemo(dir));
    EditUndoRedoSaveReopen(dir.filePath(QStringLiteral("plans.zip")), 0, 2);
}

TEST(Journeys, GeneratedArchiveEditUndoRedoSaveReopenShowsWhatReadingShows)
{
    QTemporaryDir dir;
    // Six plans of three learners, some 360 nodes.
    const QString zip = Generate(dir, 6, 60);
    ASSERT_TRUE(QFile::exists(zip));
    EditUndoRedoSaveReopen(zip, 1, 4);
}

namespace {
// Picks a value of a Boolean row in the inspector's grid, as the author does.
void Choose(TKorvataDesignerForm &form, const char *property, const QString &value)
{
    TPropertyInspector &grid =
        *FormChild<TInspectorActions>(form)->InspectorForm()->PropertyInspector();
    // The row has to be current before EditLink() is asked for, since the link is taken for the
    // row being edited.
    grid.setCurrentIndex(grid.IndexOfProperty(QString::fromLatin1(property)));
    TPropertyEditLink *link = grid.EditLink();
    // A failed ASSERT leaves only this helper; the calling test goes on with its next line.
    ASSERT_TRUE(link && link->ValueList());
    // findText gives -1 when the list has no such text.
    const int index = link->ValueList()->findText(value);
    ASSERT_GE(index, 0);
    link->ValueList()->setCurrentIndex(index);
    // QComboBox emits activated only for a choice made by the user, not for setCurrentIndex, so
    // the signal is sent by hand to make the change count as one.
    Q_EMIT link->ValueList()->activated(index);
    QApplication::processEvents();
}

// The lock marks (read-only states) and the Test flags of every node, in pre-order.
std::vector<std::pair<bool, bool>> Marks(const TDesignerDocument &doc)
{
    // Both flags are kept per node and the order is that of the tree, so comparing two lists also
    // notices nodes that were added or removed.
    std::vector<std::pair<bool, bool>> out;
    doc.Tree().ForEachPreOrder(nullptr, [&](const TPlanNode *node) {
        out.emplace_back(node->Proxy()->IsReadOnly(), node->Proxy()->Bool(TNodeProp::Test));
    });
    return out;
}
} // namespace

TEST(Journeys, ReadOnlyArchiveChangesOnNoPathAndIsNeverWritten)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, TwoFrenchLearners());
    // The write permission goes before the window opens the archive, so the document is read-only
    // from the start.
    ASSERT_TRUE(QFile::setPermissions(zip, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray bytes = ReadFile(zip);
    // Hidden files are listed too, so that a temporary file left beside the archive would show up
    // in the comparison at the end.
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    // Yes is the answer that would let a change through, so a plan left unchanged can't be put
    // down to a declined question.
    MessageRecorder messages{mbYes};
    TJourney window;
    window.Open(zip);
    TKorvataDesignerForm &form = window.Form();
    TDesignerDocument &doc = form.Document();
    EXPECT_EQ(FormChild<QLabel>(form, "StatusPanel2")->text(), QStringLiteral("Read Only"));
    const QStringList rows = ShownRows(form);
    const std::vector<QByteArray> documents = Documents(doc);
    // Run after every attempt with the name of the step. It compares the rows, the bytes that
    // saving would write, the modified flag and the status panel with the state at opening, and
    // uses EXPECT so that later attempts are still tried after a failure.
    auto unchanged = [&](const char *step) {
        EXPECT_EQ(ShownRows(form), rows) << step;
        EXPECT_EQ(Documents(doc), documents) << step;
        EXPECT_FALSE(doc.Modified()) << step;
        EXPECT_EQ(FormChild<QLabel>(form, "StatusPanel2")->text(), QStringLiteral("Read Only"))
            << step;
    };

    TPlanNode *folder = doc.Plans()[0].top->Child(0);
    TPlanNode *exercise = folder->Child(0);
    window.Click(exercise);
    window.Key(Qt::Key_Delete);
    unchanged("delete");
    window.Click(folder);
    window.Key(Qt::Key_Insert);
    unchanged("insert");
    window.Key(Qt::Key_F2);
    unchanged("rename");
    window.Click(exercise);
    window.Key(Qt::Key_C, Qt::ControlModifier);
    // The paste goes to the other learner's folder, which is selected only after the copy has been
    // taken from the exercise.
    window.Click(doc.Plans()[1].top->Child(0));
    window.Key(Qt::Key_V, Qt::ControlModifier);
    unchanged("paste");
    FormChild<TEditActions>(form)->ResetAction()->trigger();
    unchanged("reset");
    window.Click(exercise);
    FormChild<TEditActions>(form)->DropSelection(
        ModelOf(form).IndexOf(doc.Plans()[1].top->Child(0)), 2, false);
    unchanged("drop");

    // The inspector shows the values but stores nothing.
    window.Click(folder);
    window.Key(Qt::Key_F11);
    // The grid is used only once its window is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormChild<TInspectorActions>(form)->InspectorForm()));
    Choose(form, "Test", QStringLiteral("True"));
    unchanged("inspector");
    EXPECT_EQ(
        FormChild<TInspectorActions>(form)->InspectorForm()->PropertyStatusBar()->currentMessage(),
        QStringLiteral("Read Only: the change is not stored."));

    // The inspector is a window of its own; the main window is made active again so that Ctrl+Z is
    // meant for it.
    QApplication::setActiveWindow(&form);
    window.Key(Qt::Key_Z, Qt::ControlModifier);
    unchanged("undo");
    // An undone command would still be counted, so 0 shows that none of the attempts ever put one
    // on the stack.
    EXPECT_EQ(FormChild<TEditActions>(form)->UndoStack()->count(), 0);

    // Save refuses with a message; nothing is written, not even beside the archive.
    // (Ctrl+S has nothing to save; the Save command itself refuses.)
    const QStringList shown = TJourney::CloseDialogs([&] {
        window.Key(Qt::Key_S, Qt::ControlModifier);
        form.SaveButtonClick();
    });
    // Two ways of saving ran but only one text is expected, which also shows that Ctrl+S stayed
    // silent.
    EXPECT_EQ(shown, QStringList{QStringLiteral("The archive \"%1\" is read-only; nothing was "
                                                "saved.")
                                     .arg(zip)});
    unchanged("save");
    EXPECT_EQ(ReadFile(zip), bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
}

TEST(Journeys, ArchiveMadeReadOnlyAfterAnEditIsNotReplacedBySave)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, TwoFrenchLearners());
    const MessageRecorder messages{mbYes};
    TJourney window;
    window.Open(zip);
    TDesignerDocument &doc = window.Form().Document();
    window.Click(doc.Plans()[0].top->Child(0)->Child(0));
    window.Key(Qt::Key_Delete);
    ASSERT_TRUE(doc.Modified());
    // The archive was writable when it was opened and edited, and loses the permission only now.
    // Unlike in the test above, Ctrl+S therefore has a change to save and must meet the refusal
    // itself.
    ASSERT_TRUE(QFile::setPermissions(zip, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    const QByteArray bytes = ReadFile(zip);
    const QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);

    const QStringList shown =
        TJourney::CloseDialogs([&] { window.Key(Qt::Key_S, Qt::ControlModifier); });
    EXPECT_EQ(shown, QStringList{QStringLiteral("The archive \"%1\" is read-only; nothing was "
                                                "saved.")
                                     .arg(zip)});
    // The edit stays marked as unsaved after the refusal, so it isn't taken for written.
    EXPECT_TRUE(doc.Modified());
    EXPECT_EQ(ReadFile(zip), bytes);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), files);
}

TEST(Journeys, CourseKeepsItsLockMarksThroughAnInspectorChangeAndUndo)
{
    QTemporaryDir dir;
    if (!QFile::exists(kDemoDir + QStringLiteral("/demo.bag")))
        GTEST_SKIP() << "the demo course is not built";
    ASSERT_TRUE(CopyDemo(dir));
    const QString bag = dir.filePath(QStringLiteral("demo.bag"));
    const MessageRecorder messages;
    TJourney window;
    window.Open(bag);
    TKorvataDesignerForm &form = window.Form();
    TDesignerDocument &doc = form.Document();
    // The course file opens read-only although nothing here changes its permissions.
    ASSERT_TRUE(doc.ReadOnly());
    const auto marks = Marks(doc);
    const QStringList rows = ShownRows(form);

    TPlanNode *folder = First(doc, nullptr, inFolder, 1);
    ASSERT_NE(folder, nullptr);
    window.Click(folder);
    window.Key(Qt::Key_F11);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(FormChild<TInspectorActions>(form)->InspectorForm()));
    Choose(form, "Test", QStringLiteral("True"));
    // Marks holds the Test flag as well as the lock, so this covers both the value just chosen and
    // the lock marks of the whole tree.
    EXPECT_EQ(Marks(doc), marks);
    QApplication::setActiveWindow(&form);
    window.Key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Marks(doc), marks);
    EXPECT_EQ(ShownRows(form), rows);
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(FormChild<QLabel>(form, "StatusPanel2")->text(), QStringLiteral("Read Only"));
    EXPECT_TRUE(ShowsWhatReadingShows(form, bag));
}

TEST(Journeys, FindMatchesTheLearnerNamesTheRowsShow)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip,
             {{QStringLiteral("a.xml"), LearnerPlan("anna", "Anna", "Berg", "French", {80})},
              {QStringLiteral("b.xml"), LearnerPlan("jweber", "Jonas", "Weber", "French", {60})}});
    TJourney window;
    window.Open(zip);
    TDesignerDocument &doc = window.Form().Document();
    auto *bar = window.Form().findChild<TFindBar *>();
    ASSERT_NE(bar, nullptr);
    // Each query must lead to one learner: "weber" and "JONAS" ignore case, the third is "bérg" in
    // UTF-8 and finds Berg without its accent, and "anna (Anna" runs across the ID and the name as
    // the row shows them together.
    const struct
    {
        const char *query;
        int plan;
    } cases[] = {{"Berg", 0}, {"weber", 1}, {"JONAS", 1}, {"b\xC3\xA9rg", 0}, {"anna (Anna", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.query);
        window.Key(Qt::Key_F, Qt::ControlModifier);
        ASSERT_TRUE(bar->FindEdit()->hasFocus());
        // The spy is set up before the first key, so no search started by the typing goes
        // unnoticed.
        QSignalSpy finished(bar, &TFindBar::searchFinished);
        // With the old text selected, the first key replaces the query of the previous round.
        bar->FindEdit()->selectAll();
        for (const QChar ch : QString::fromUtf8(c.query)) {
            // The char form of keyClick covers ASCII only. The "é" is sent as a key event that
            // carries its text and no known key code.
            if (ch.unicode() < 0x80)
                QTest::keyClick(bar->FindEdit(), char(ch.unicode()));
            else // a key of a national layout
                QTest::sendKeyEvent(QTest::Click, bar->FindEdit(), Qt::Key_unknown, QString(ch),
                                    Qt::NoModifier);
        }
        ASSERT_TRUE(finished.wait(20000));
        // Typing letter by letter can finish more than one search, so the latest result is the one
        // read.
        EXPECT_EQ(finished.last().at(0).toInt(), 1);
        EXPECT_EQ(TPlanTreeModel::NodeOf(window.Tree().currentIndex()),
                  doc.Plans()[size_t(c.plan)].top);
        QTest::keyClick(bar->FindEdit(), Qt::Key_Escape);
    }
}

TEST(Journeys, NewFolderIsDisabledInAFullFolderAndSaysWhy)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, TwoFrenchLearners());
    TJourney window;
    window.Open(zip);
    TDesignerDocument &doc = window.Form().Document();
    QAction *newFolder = FormChild<TEditActions>(window.Form())->NewFolderAction();
    const int limit = doc.FolderItemLimit();
    // A limit of 0 would skip the filling loop below, and the test would prove nothing.
    ASSERT_GT(limit, 0);

    // Anna's folder filled up to the limit by the Insert key.
    TPlanNode *folder = doc.Plans()[0].top->Child(0);
    window.Click(folder);
    while (folder->ChildCount() < limit) {
        ASSERT_TRUE(newFolder->isEnabled()) << folder->ChildCount();
        window.Key(Qt::Key_Insert);
        // The folder is clicked again so that the next Insert goes into it, wherever the last one
        // left the selection. A folder with one child and a limit of 4 takes three rounds, with
        // the action checked at 1, 2 and 3 children.
        window.Click(folder);
    }
    EXPECT_FALSE(newFolder->isEnabled());
    // The key is pressed although the action is disabled: nothing may be added, and the status bar
    // has to give the reason.
    window.Key(Qt::Key_Insert);
    EXPECT_EQ(folder->ChildCount(), limit);
    EXPECT_EQ(
        window.StatusText(),
        QStringLiteral("This folder holds the most items the course allows (%1).").arg(limit));
    // An undo makes room again.
    window.Key(Qt::Key_Z, Qt::ControlModifier);
    // The undo takes back the last Insert that went through, which leaves one place below the
    // limit.
    EXPECT_TRUE(newFolder->isEnabled());
}

TEST(Journeys, NewFolderInTheDemoSaysTheCoursesLimit)
{
    QTemporaryDir dir;
    if (!QFile::exists(kDemoDir + QStringLiteral("/plans.zip")))
        GTEST_SKIP() << "the demo course is not built";
    ASSERT_TRUE(CopyDemo(dir));
    TJourney window;
    window.Open(dir.filePath(QStringLiteral("plans.zip")));
    TDesignerDocument &doc = window.Form().Document();
    // The expected message below spells out the 4, so the demo's limit is pinned here first.
    ASSERT_EQ(doc.FolderItemLimit(), 4);
    // Asking for at least as many children as the limit allows finds a folder that is already
    // full.
    TPlanNode *folder = First(doc, doc.Plans()[0].top, inFolder, 4);
    ASSERT_NE(folder, nullptr);
    const int children = folder->ChildCount();
    window.Click(folder);
    EXPECT_FALSE(FormChild<TEditActions>(window.Form())->NewFolderAction()->isEnabled());
    window.Key(Qt::Key_Insert);
    EXPECT_EQ(folder->ChildCount(), children);
    EXPECT_EQ(window.StatusText(),
              QStringLiteral("This folder holds the most items the course allows (4)."));
}
