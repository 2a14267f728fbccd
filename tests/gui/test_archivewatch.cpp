// SPDX-License-Identifier: MIT
// The open archive changed by another program: reloading when there is nothing to lose, the
// question at saving when there is, and the window's own saves passing unasked. Real files and
// the real file system watcher.
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "gui/archivewatch.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "plan/nodeproxy3.h"
#include "util/messageservice.h"

#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// The waits poll and return as soon as their condition holds, so this long limit costs time only
// when a test fails.
constexpr int kWaitMs = 30000; // file events on a loaded machine

// anna: folder 500 with 1000 (80) and 1001 (60); bob: 1000 (90) and 1001 (bobScore).
Entries Plans(int bobScore)
{
    // The tests take anna as Plans()[0] and bob as Plans()[1], so keep this order. Only bob's
    // second score varies: it tells whose version of b.xml a file or window holds.
    return {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80, 60})},
            {QStringLiteral("b.xml"), LearnerPlan("bob", "", "", "French", {90, bobScore})}};
}

// Another program writes the archive: a new file renamed over the old one.
void WriteOutside(const QString &zip, const Entries &entries)
{
    const QString temp = zip + QStringLiteral(".other");
    WriteZip(temp, entries);
    // QFile::rename does not replace an existing file, so the old archive has to go first. For a
    // moment there is no file at this path, and the watcher may report that as well. A failed
    // ASSERT leaves only this helper, not the calling test.
    ASSERT_TRUE(QFile::remove(zip));
    ASSERT_TRUE(QFile::rename(temp, zip));
}

QByteArray EntryOf(const QString &zip, const QString &name)
{
    for (const auto &[entry, bytes] : ReadZip(zip))
        if (entry == name)
            return bytes;
    // A missing entry gives empty bytes, so a check for some content in it fails rather than
    // passes.
    return {};
}

class ArchiveWatch : public ::testing::Test
{
protected:
    // Also called by a test itself, once for each row of its table, so it must work on a folder
    // and window already in use: the archive is written anew and the assignment to form destroys
    // the previous window.
    void SetUp() override
    {
        zip = dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(zip, Plans(60));
        form = std::make_unique<TKorvataDesignerForm>();
        form->SetCommandLineArguments({});
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->OpenCommandFiles({zip});
        ASSERT_EQ(doc().Plans().size(), 2u);
    }

    TDesignerDocument &doc() { return form->Document(); }
    TArchiveWatch &watch() { return *FormChild<TArchiveWatch>(*form); }
    // Looks the node up in the current document on each call. A reload builds the plans anew, so
    // call this again afterwards instead of keeping the pointer.
    TPlanNode *bobExercise(int row) { return doc().Plans()[1].top->Child(0)->Child(row); }
    QModelIndex indexOf(const TPlanNode *node) { return ModelOf(*form).IndexOf(node); }

    // An unsaved edit of anna's first result.
    void editAnna()
    {
        TPlanNode *node = doc().Plans()[0].top->Child(0)->Child(0);
        // 5 occurs in no fixture score, so ContentResultSum="5" in a saved a.xml proves that this
        // edit was written; the closing quote keeps 50 from matching.
        node->Proxy()->SetInt(TNodeProp::ContentResultSum, 5);
        doc().MarkPlanChanged(node);
        doc().SetModified(true);
    }

    // Declared before form, so that the window is destroyed before the folder with its archive is
    // removed.
    QTemporaryDir dir;
    QString zip;
    std::unique_ptr<TKorvataDesignerForm> form;
};
} // namespace

TEST_F(ArchiveWatch, AnOutsideChangeReloadsWhenCleanKeepingExpansionAndSelection)
{
    QTreeView *tree = TreeOf(*form);
    // One row is opened and another closed, so a reload that simply expanded or collapsed
    // everything would fail the checks below.
    tree->expand(indexOf(bobExercise(0)->Parent()));
    tree->collapse(indexOf(doc().Plans()[0].top));
    tree->setCurrentIndex(indexOf(bobExercise(1)));
    MessageRecorder messages(mbYes);

    WriteOutside(zip, Plans(10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.messages.isEmpty(); }, kWaitMs));
    // Comparing the whole list also catches a second question, should the removal and the rename
    // each have raised one by now.
    ASSERT_EQ(messages.texts(),
              QStringList{QStringLiteral("The archive \"%1\" was changed by another program.\n\n"
                                         "Reload it?")
                              .arg(zip)});
    EXPECT_EQ(messages.messages[0].buttons, unsigned(mbYes | mbNo));

    // The new version is shown, opened and closed as before, bob's exercise still current.
    EXPECT_EQ(bobExercise(1)->Proxy()->ContentPercent(), 10);
    EXPECT_TRUE(tree->isExpanded(indexOf(bobExercise(0)->Parent())));
    EXPECT_FALSE(tree->isExpanded(indexOf(doc().Plans()[0].top)));
    EXPECT_TRUE(tree->isExpanded(indexOf(doc().Plans()[1].top)));
    EXPECT_EQ(TPlanTreeModel::NodeOf(tree->currentIndex()), bobExercise(1));
    // Qt keeps the current index and the selection apart, so restoring one does not prove the
    // other.
    EXPECT_TRUE(tree->selectionModel()->isRowSelected(indexOf(bobExercise(1)).row(),
                                                      indexOf(bobExercise(1)).parent()));
    EXPECT_FALSE(doc().Modified());
    EXPECT_FALSE(doc().PlanFiles().ChangedOnDisk());
}

TEST_F(ArchiveWatch, TheWindowsOwnSaveAsksNothing)
{
    // Cancel makes an unexpected question visible twice: in the recorded texts, and as an edit
    // that stays unsaved.
    MessageRecorder messages(mbCancel);
    editAnna();
    // Created before the save so that no signal is missed. Waiting for it gives the empty message
    // list below its meaning: the watcher has looked at the save and kept quiet, rather than not
    // having looked yet.
    QSignalSpy examined(&watch(), &TArchiveWatch::examined);
    form->SaveButtonClick();
    EXPECT_FALSE(doc().Modified());
    // The file events of the save are looked at and pass.
    ASSERT_TRUE(QTest::qWaitFor([&] { return examined.count() > 0; }, kWaitMs));
    EXPECT_EQ(messages.texts(), QStringList());
    EXPECT_FALSE(watch().Notice()->isVisible());
    EXPECT_TRUE(EntryOf(zip, QStringLiteral("a.xml")).contains("ContentResultSum=\"5\""));
}

TEST_F(ArchiveWatch, WithUnsavedChangesTheStatusBarTellsAndSavingAsks)
{
    struct Row
    {
        MsgButton answer;
        bool saved;
        const char *savedTo; // where our plans went
    };
    // Cancel saves nothing, Yes overwrites the open archive, No saves to the file the chooser
    // names.
    const Row rows[] = {
        {mbCancel, false, nullptr}, {mbYes, true, "plans.zip"}, {mbNo, true, "mine.zip"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.answer);
        // The framework has already run this once; running it again gives each row a fresh window
        // and an archive with bob at 60.
        SetUp();
        MessageRecorder messages(row.answer);
        editAnna();
        Entries other = Plans(10);
        // An entry that is no plan shows whether a save carries over the rest of the other
        // program's archive.
        other.push_back({QStringLiteral("notes.txt"), "theirs"});
        WriteOutside(zip, other);
        // Taken before our save, to prove byte for byte that the archive was left alone.
        const QByteArray theirs = ReadFile(zip);
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch().Notice()->isVisible(); }, kWaitMs));
        EXPECT_EQ(messages.texts(), QStringList()) << "no reload is offered over unsaved changes";

        const QString mine = dir.filePath(QStringLiteral("mine.zip"));
        // Answers in place of a file dialog. It is set for every row, though only the No row
        // expects a file there.
        watch().SetFileChooser([&](const QString &) { return mine; });
        form->SaveButtonClick();
        ASSERT_EQ(messages.texts(),
                  QStringList{QStringLiteral("The archive \"%1\" was changed by another program "
                                             "since it was opened.\n\nOverwrite the other "
                                             "change, save under another name, or cancel?")
                                  .arg(zip)});
        EXPECT_EQ(messages.messages[0].buttonLabels.size(), 3);
        EXPECT_EQ(doc().Modified(), !row.saved);
        EXPECT_EQ(watch().Notice()->isVisible(), !row.saved);
        if (!row.savedTo) {
            EXPECT_EQ(ReadFile(zip), theirs);
            EXPECT_FALSE(QFile::exists(mine));
            continue;
        }
        const QString target = dir.filePath(QString::fromLatin1(row.savedTo));
        // After saving under another name the window goes on working with that file.
        EXPECT_EQ(doc().ArchiveFile(), target);
        EXPECT_TRUE(EntryOf(target, QStringLiteral("a.xml")).contains("ContentResultSum=\"5\""));
        EXPECT_EQ(EntryOf(target, QStringLiteral("notes.txt")), "theirs");
        // With bob at 10 on disk and 60 in the window, b.xml tells the two saves apart:
        // overwriting writes only the plan changed here and leaves 10, while the new file gets 60
        // from the window.
        if (target == zip) {
            // Overwritten: our changed plan replaces theirs, their other plan stays.
            EXPECT_TRUE(EntryOf(zip, QStringLiteral("b.xml")).contains("ContentResultSum=\"10\""));
        } else {
            // Saved elsewhere: their archive is untouched; ours holds the plans as shown.
            EXPECT_EQ(ReadFile(zip), theirs);
            EXPECT_TRUE(EntryOf(mine, QStringLiteral("b.xml")).contains("ContentResultSum=\"60\""));
        }
        EXPECT_FALSE(doc().PlanFiles().ChangedOnDisk());
        // The rows share one folder, and the Cancel row expects this file not to exist; removing
        // it keeps the rows independent of their order.
        QFile::remove(mine);
    }
}
