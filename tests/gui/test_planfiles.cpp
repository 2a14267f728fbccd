// SPDX-License-Identifier: MIT
#include "support/formchildren.h"
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "document/treeeditrules.h"
#include "gui/editactions.h"
#include "gui/korvatadesignerform.h"

#include "gui/plantreemodel.h"
#include "plan/nodeproxy3.h"
#include "plan/unitlist.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/stream.h"
#include <QLabel>
#include <QToolButton>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeView>
#include <csignal>
#include <gtest/gtest.h>

using namespace apptest;
using P = TNodeProp;

namespace {
// Exercises the way plans travel from an archive into the document and the tree model and back to
// disk. The fixture owns a temporary folder and writes a small archive there; the tests open
// archives through OpenCommandFiles, read cells through TPlanTreeModel, and save with
// SavePlanArchive after marking changes. Failure cases check that archive bytes and change flags
// survive. One test starts the test program a second time, so that RunTestChild performs a long
// save which the parent interrupts.
class PlanFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }

    // An archive of two learners of one course, a third of another course, and a text entry.
    QString writeArchive()
    {
        const QString zip = path(QStringLiteral("plans.zip"));
        WriteZip(
            zip,
            {{QStringLiteral("a.xml"), LearnerPlan("anna", "Anna", "Berg", "French", {80, 60})},
             {QStringLiteral("notes.txt"), "not a plan"},
             {QStringLiteral("sub/B.XML"), LearnerPlan("bob", "", "", "French", {90, 90})},
             {QStringLiteral("c.xml"), LearnerPlan("anna", "Anna", "Berg", "Spanish", {50})}});
        return zip;
    }
};
} // namespace

TEST_F(PlanFiles, ArchiveGivesOnePlanPerXmlEntryGroupedByCourses)
{
    TDesignerDocument doc;
    TPlanTreeModel model(doc);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    MessageRecorder messages;
    doc.OpenCommandFiles({path("x.txt"), writeArchive()});

    ASSERT_EQ(doc.Plans().size(), 3u);
    EXPECT_EQ(doc.Plans()[1].entryName, QStringLiteral("sub/B.XML"));
    EXPECT_EQ(doc.ArchiveFile(), path("plans.zip"));
    EXPECT_TRUE(messages.messages.isEmpty());
    EXPECT_FALSE(doc.ReadOnly());
    {
        // The window enables the archive's buttons and shows no state.
        TKorvataDesignerForm form;
        form.OpenCommandFiles({writeArchive()});
        EXPECT_EQ(FormChild<QLabel>(form, "StatusPanel2")->text(), QString());
        for (const char *name : {"BaggageButton", "OptionButton", "GroupButton", "PropertyButton",
                                 "PrintButton", "ClearButton", "InfoButton"})
            EXPECT_TRUE(FormChild<QToolButton>(form, name)->isEnabled()) << name;
    }
    // Groups by course name, sorted; the plans under them in reading order.
    ASSERT_EQ(doc.Tree().TopLevelCount(), 2);
    TPlanNode *french = doc.Tree().TopLevel(0);
    EXPECT_EQ(french->Proxy()->Name(), QStringLiteral("French"));
    ASSERT_EQ(french->ChildCount(), 2);
    EXPECT_EQ(model.Cells().Text(french->Child(0), 0), QStringLiteral("anna (Anna Berg)"));
    EXPECT_EQ(model.Cells().Text(french->Child(1), 0), QStringLiteral("bob"));
    // Plan results: (80 + 60) / 2 = 70 and 90; the course group averages the averages.
    EXPECT_EQ(model.Cells().Text(french->Child(0), 4), QStringLiteral("70"));
    EXPECT_EQ(model.Cells().Text(french, 4), QStringLiteral("80"));
    EXPECT_EQ(model.Cells().Text(french, 7), QStringLiteral("n/a"));
    EXPECT_EQ(model.Cells().Text(french, 6), QStringLiteral("1:00")); // (60 + 60) / 2 seconds
    EXPECT_TRUE(french->Expanded());
}

TEST_F(PlanFiles, GroupingByUsersAndBackLeavesNoEmptyGroups)
{
    TDesignerDocument doc;
    TPlanTreeModel model(doc);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    doc.OpenCommandFiles({writeArchive()});
    // Repeated regrouping would push the count above 2 if a round left an emptied group behind.
    for (int round = 0; round < 3; ++round) {
        doc.GroupTree(1);
        ASSERT_EQ(doc.Tree().TopLevelCount(), 2);
        TPlanNode *anna = doc.Tree().TopLevel(0);
        EXPECT_EQ(anna->Proxy()->Name(), QStringLiteral("anna (Anna Berg)"));
        ASSERT_EQ(anna->ChildCount(), 2);
        // By users: the later date, the total time and "n/a" for results.
        EXPECT_EQ(model.Cells().Text(anna, 4), QStringLiteral("n/a"));
        EXPECT_EQ(model.Cells().Text(anna, 11), QStringLiteral("n/a"));
        // Both of anna's plans count: two French exercises and one Spanish at 30 seconds each make
        // 90 seconds.
        EXPECT_EQ(model.Cells().Text(anna, 6), QStringLiteral("1:30")); // 60 + 30 seconds
        doc.GroupTree(2);
        EXPECT_EQ(doc.Tree().TopLevelCount(), 2);
    }
}

TEST_F(PlanFiles, DamagedInputReportsTheErrorAndKeepsEarlierPlans)
{
    const QString zip = path(QStringLiteral("bad.zip"));
    // The entries are read in order: a.xml loads, b.xml has a proper header but its chapter tag is
    // refused, and c.xml, though sound, is no longer reached. That leaves one plan.
    WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})},
                   {QStringLiteral("b.xml"),
                    "<?xml version=\"1.0\"?>\r\n<course>\r\n<chapter/>\r\n</course>\r\n"},
                   {QStringLiteral("c.xml"), LearnerPlan("carl", "", "", "French", {80})}});
    struct Case
    {
        QString file;
        QString message;
        size_t plans;
    };
    WriteFile(path("junk.zip"), "PK this is no archive at all");
    WriteFile(path("noheader.xml"), "<course/>");
    const Case cases[] = {
        {zip, zip + QStringLiteral(": b.xml\nUnexpected Tag!"), 1},
        {path("noheader.xml"), QStringLiteral("Invalid XML header!"), 0},
    };
    for (const Case &c : cases) {
        TDesignerDocument doc;
        MessageRecorder messages;
        // An error may arrive as a recorded message or as an exception; turning the second into
        // the first lets one comparison cover both, and requires exactly one report per file.
        try {
            doc.OpenCommandFiles({c.file});
        } catch (const Exception &e) {
            messages.messages.append({QString(), e.message()});
        }
        ASSERT_EQ(messages.texts(), QStringList{c.message}) << c.file.toStdString();
        EXPECT_EQ(doc.Plans().size(), c.plans);
    }
    TDesignerDocument doc;
    MessageRecorder messages;
    // No try block here: an unreadable archive has to end in one message and one counted error,
    // and an exception would fail the test.
    doc.OpenCommandFiles({path("junk.zip")});
    ASSERT_EQ(messages.messages.size(), 1);
    EXPECT_TRUE(messages.messages[0].text.startsWith(QStringLiteral("Cannot read archive")));
    EXPECT_EQ(doc.ErrorCount(), 1);
}

TEST_F(PlanFiles, SavingRewritesOnlyTheChangedPlanAndKeepsABackup)
{
    const QString zip = writeArchive();
    const QByteArray original = ReadFile(zip);
    TDesignerDocument doc;
    doc.OpenCommandFiles({zip});
    TPlanNode *bob = FindNode(doc, QStringLiteral("bob"));
    ASSERT_TRUE(bob);
    TPlanNode *exercise = bob->Child(0)->Child(0);
    exercise->Proxy()->SetInt(P::ContentResultSum, 10);
    doc.MarkPlanChanged(exercise);
    doc.SetModified(true);
    EXPECT_TRUE(doc.PlanFiles().Changed(bob));
    const QByteArray rawA = RawEntry(zip, QStringLiteral("a.xml"));
    const QByteArray rawNotes = RawEntry(zip, QStringLiteral("notes.txt"));

    doc.SavePlanArchive();

    EXPECT_FALSE(doc.Modified());
    EXPECT_FALSE(doc.PlanFiles().Changed(bob));
    EXPECT_EQ(ReadFile(zip + QStringLiteral(".bak")), original);
    EXPECT_EQ(RawEntry(zip, QStringLiteral("a.xml")), rawA);
    EXPECT_EQ(RawEntry(zip, QStringLiteral("notes.txt")), rawNotes);
    EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}), 0);
    const Entries entries = ReadZip(zip);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[1].first, QStringLiteral("notes.txt"));
    TMemoryStream saved(entries[2].second);
    TUnitList plan;
    plan.LoadFromStream(saved);
    // The learner is written back with "Runtime", so the plan reads back whole.
    EXPECT_EQ(plan.Params().Count(), 2);
    EXPECT_EQ(plan.Params().ValueOf(QStringLiteral("UserName")), QStringLiteral("bob"));
    EXPECT_EQ(plan.Params().ValueOf(QStringLiteral("Runtime")), QStringLiteral("True"));
    EXPECT_EQ(plan.Name(), QStringLiteral("course"));
    EXPECT_FALSE(plan.Attributes().HasName(QStringLiteral("VexaNodeType")));
    EXPECT_EQ(plan.Attributes().ValueOf(QStringLiteral("GrammarContentResultSum")),
              QStringLiteral("0"));
    EXPECT_EQ(plan.Child(0)->Child(0)->Attributes().ValueOf(QStringLiteral("ContentResultSum")),
              QStringLiteral("10"));
}

// A plan whose reading reported an error lacks what the reader skipped: the window shows one
// message for the document, however many of its lines are bad, shows why the plan is read-only,
// refuses edits in it and saves the other plans around it.
TEST_F(PlanFiles, APlanReadWithAnErrorIsReadOnlyWithItsReasonAndNeverSaved)
{
    const QString zip = path(QStringLiteral("plans.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"),
                    LearnerPlan("anna", "", "", "French", {80},
                                QStringLiteral(">\n<folder Name=Kept ID=\"600\"><exercise "
                                               "ID=\"2000\" Done=yes/></folder>\n<folder "
                                               "Name='Lost ID=\"700\"/"))},
                   {QStringLiteral("b.xml"), LearnerPlan("bob", "", "", "French", {90})}});
    const QByteArray rawA = RawEntry(zip, QStringLiteral("a.xml"));
    const MessageRecorder messages{mbYes};
    TKorvataDesignerForm form;
    form.OpenCommandFiles({zip});
    TDesignerDocument &doc = form.Document();
    ASSERT_EQ(doc.Plans().size(), 2u);
    ASSERT_EQ(messages.messages.size(), 1) << messages.texts().join(u'\n').toStdString();
    EXPECT_EQ(messages.messages[0].text,
              QStringLiteral("Cannot read archive \"%1\": a.xml: line 4: Illegal property string: "
                             "\"Name=Kept ID=\"600\">\" (and 2 more errors)")
                  .arg(zip));
    EXPECT_EQ(messages.messages[0].icon, MsgIcon::Error);

    TPlanNode *annaExercise = doc.Plans()[0].top->Child(0)->Child(0);
    TPlanNode *bobExercise = doc.Plans()[1].top->Child(0)->Child(0);
    const QModelIndex anna = ModelOf(form).IndexOf(annaExercise);
    const QString tip = ModelOf(form).data(anna, Qt::ToolTipRole).toString();
    EXPECT_TRUE(tip.contains(QStringLiteral("read-only"))) << tip.toStdString();
    EXPECT_TRUE(tip.contains(QStringLiteral("Illegal property string"))) << tip.toStdString();
    EXPECT_FALSE(ModelOf(form).flags(anna) & Qt::ItemIsDropEnabled);
    EXPECT_NE(ModelOf(form).data(ModelOf(form).IndexOf(bobExercise), Qt::ToolTipRole).toString(),
              tip);

    // Delete in the broken plan changes nothing; in the other plan it deletes.
    TreeOf(form)->setCurrentIndex(anna);
    FormChild<TEditActions>(form)->DeleteAction()->trigger();
    EXPECT_EQ(doc.Plans()[0].top->Child(0)->ChildCount(), 1);
    EXPECT_EQ(doc.PlanFiles().ChangedFlags(), (std::vector<bool>{false, false}));
    TreeOf(form)->setCurrentIndex(ModelOf(form).IndexOf(bobExercise));
    FormChild<TEditActions>(form)->DeleteAction()->trigger();
    EXPECT_EQ(doc.Plans()[1].top->Child(0)->ChildCount(), 0);
    form.SaveButtonClick();
    EXPECT_FALSE(doc.Modified());
    EXPECT_EQ(RawEntry(zip, QStringLiteral("a.xml")), rawA);
    EXPECT_FALSE(ReadZip(zip)[1].second.contains("ID=\"1000\""));
}

TEST_F(PlanFiles, AFailedSaveKeepsArchiveAndFlags)
{
    const QString zip = writeArchive();
    const QByteArray original = ReadFile(zip);
    TDesignerDocument doc;
    doc.OpenCommandFiles({zip});
    TPlanNode *bob = FindNode(doc, QStringLiteral("bob"));
    doc.MarkPlanChanged(bob);
    doc.SetModified(true);
    QFile::remove(zip); // removed meanwhile
    EXPECT_THROW(doc.SavePlanArchive(), EStreamError);
    EXPECT_TRUE(doc.Modified());
    EXPECT_TRUE(doc.PlanFiles().Changed(bob));
    // Damaged meanwhile.
    WriteFile(zip, original.left(original.size() / 2));
    EXPECT_THROW(doc.SavePlanArchive(), EStreamError);
    EXPECT_EQ(ReadFile(zip), original.left(original.size() / 2));
    EXPECT_TRUE(doc.Modified());
    EXPECT_TRUE(doc.PlanFiles().Changed(bob));
}

TEST_F(PlanFiles, ReadOnlyArchiveOpensReadOnly)
{
    const QString zip = writeArchive();
    QFile::setPermissions(zip, QFileDevice::ReadOwner);
    TDesignerDocument doc;
    doc.OpenCommandFiles({zip});
    EXPECT_TRUE(doc.ReadOnly());
    EXPECT_FALSE(TTreeEditRules(doc).MoveAllowed(FindNode(doc, QStringLiteral("Unit")),
                                                 FindNode(doc, QStringLiteral("bob")), 4));
    TKorvataDesignerForm form;
    form.OpenCommandFiles({zip});
    EXPECT_EQ(FormChild<QLabel>(form, "StatusPanel2")->text(), QStringLiteral("Read Only"));
}

// The child: opens the archive, changes every plan and saves (killed by the parent meanwhile).
int RunTestChild(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    QCoreApplication app(argc, argv);
    TDesignerDocument doc;
    doc.OpenCommandFiles({QString::fromLocal8Bit(argv[2])});
    for (const TPlanRecord &plan : doc.Plans())
        doc.MarkPlanChanged(plan.top);
    doc.SavePlanArchive();
    return 0;
}

TEST_F(PlanFiles, KilledDuringSaveLeavesTheArchiveIntact)
{
    // Large enough that the save takes a while: the plans are compressed before the new
    // archive is begun, so a large entry that is copied into it keeps the writing going.
    Entries entries;
    for (int i = 0; i < 120; ++i) {
        // Plan i gets 250 equal scores of 50 + i % 50: plan 0 gets 50, plan 49 gets 99 and plan 50
        // gets 50 again.
        std::vector<int> scores(250, 50 + i % 50);
        entries.emplace_back(QStringLiteral("p%1.xml").arg(i),
                             LearnerPlan(QStringLiteral("u%1").arg(i), "", "", "French", scores));
    }
    QByteArray media(32 << 20, Qt::Uninitialized);
    quint32 seed = 1;
    for (char &c : media) {
        // Unsigned arithmetic wraps modulo 2^32, which makes this a repeatable pseudo-random
        // sequence. Its top byte is taken, as the low bits of such a generator repeat quickly.
        // Noise hardly compresses, so the entry stays near 32 MiB in the archive.
        seed = seed * 1664525u + 1013904223u;
        c = char(seed >> 24);
    }
    entries.emplace_back(QStringLiteral("media.bin"), media);
    const QString zip = path(QStringLiteral("big.zip"));
    WriteZip(zip, entries);
    const QByteArray original = ReadFile(zip);
    QProcess child;
    // Nobody reads the child's output: a full pipe would stop it before it saves.
    child.setStandardOutputFile(QProcess::nullDevice());
    child.setStandardErrorFile(QProcess::nullDevice());
    // Starts this same test program again: argv[1] is the switch and argv[2] the archive that
    // RunTestChild opens.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), zip});
    ASSERT_TRUE(child.waitForStarted());
    // Kill as soon as the new archive is being written beside the old one.
    bool writing = false;
    // Polls at most 30000 times with a pause of 1 ms, so a child that never writes holds the test
    // for half a minute or somewhat more.
    for (int i = 0; i < 30000 && !writing && child.state() == QProcess::Running; ++i) {
        const QStringList files = QDir(dir.path()).entryList(QDir::Files);
        // The old big.zip lacks the trailing dot and does not match; a name such as big.zip.x1
        // would, while the backup and .tmp files are ruled out.
        for (const QString &f : files)
            if (f.startsWith(QStringLiteral("big.zip.")) && !f.endsWith(QStringLiteral(".bak")) &&
                !f.endsWith(QStringLiteral(".tmp")))
                writing = true;
        if (!writing)
            QThread::msleep(1);
    }
    // On Unix this is SIGKILL, so the child runs no cleanup, and the archive has to stay intact by
    // the order of the writes alone.
    child.kill();
    child.waitForFinished();
    // Without this an untouched archive would prove nothing, since the child might have been
    // stopped before saving.
    ASSERT_TRUE(writing) << "the save never started";
    EXPECT_EQ(ReadFile(zip), original);
    EXPECT_EQ(QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-tq"), zip}), 0);
}
