// SPDX-License-Identifier: MIT
#include "support/planfixtures.h"

#include "document/designerdocument.h"
#include "document/treeedits.h"
#include "plan/unitlist.h"
#include "util/messageservice.h"
#include "util/stream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
using RunResult = ProgramRun;

// Puts the command word in front of its arguments, so each test lists only what follows edit or
// export. The result holds the exit code and both output streams as text.
RunResult Designer(const QString &command, const QStringList &args)
{
    return RunProgram(DesignerProgram(), QStringList{command} + args);
}

// The plan document of an entry.
std::unique_ptr<TUnitList> Entry(const QString &zip, const QString &name)
{
    // The name must match exactly, case included. The bytes are parsed again from the archive on
    // each call, so a test sees what was really written.
    for (const auto &[entry, bytes] : ReadZip(zip)) {
        if (entry == name) {
            auto doc = std::make_unique<TUnitList>();
            TMemoryStream stream(bytes);
            doc->LoadFromStream(stream);
            return doc;
        }
    }
    // A missing entry gives null, so callers assert the pointer before they read through it.
    return nullptr;
}

// Two plans of one course: anna's folder 500 holds 1000 (80) and 1001 (60); bob's holds 1000
// (90) and 1001 (90); plus a text entry.
class Edit : public ::testing::Test
{
protected:
    // Runs before each test, so every test edits a fresh archive in a folder of its own. The text
    // entry stands between the two plans to show that entries which are no plans are carried
    // along.
    void SetUp() override
    {
        zip = dir.filePath(QStringLiteral("plans.zip"));
        WriteZip(zip, {{QStringLiteral("a.xml"),
                        LearnerPlan("anna", "Anna", "Berg", "French", {80, 60})},
                       {QStringLiteral("notes.txt"), "keep me"},
                       {QStringLiteral("b.xml"), LearnerPlan("bob", "", "", "French", {90, 90})}});
        // Read back from the disk, because later checks compare the whole archive file and not
        // just its entries.
        original = ReadFile(zip);
    }
    QTemporaryDir dir;
    QString zip;
    QByteArray original;
};
} // namespace

TEST_F(Edit, OperationsApplyInOrderToTheNamedPlanAndKeepTheOthersByteForByte)
{
    // The stored entries are taken before the run, because without -o the edit replaces this very
    // archive.
    const QByteArray rawB = RawEntry(zip, QStringLiteral("b.xml"));
    const QByteArray rawNotes = RawEntry(zip, QStringLiteral("notes.txt"));
    // The plan is given as "A" though the entry is a.xml, so the match ignores case and the
    // ending. The arguments mix the forms "--option value" and "--option=value", and both must
    // keep their place in the order of operations.
    const RunResult run = Designer(
        QStringLiteral("edit"),
        {zip, QStringLiteral("--plan"), QStringLiteral("A"), QStringLiteral("--insert-folder"),
         QStringLiteral("500=Extra"), QStringLiteral("--move=500/1000:after:500/1001"),
         QStringLiteral("--copy"), QStringLiteral("500/1001:after:500/1000"),
         QStringLiteral("--rename"), QStringLiteral("500=Lesson"), QStringLiteral("--reset"),
         QStringLiteral("500/1000"), QStringLiteral("--delete"), QStringLiteral("500/1000"),
         QStringLiteral("--set"), QStringLiteral("500:QuickCheck=True"),
         QStringLiteral("--set=500:Test=True")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QString());
    // Editing in place leaves the archive as it was before the run under the added ending .bak.
    EXPECT_EQ(ReadFile(zip + QStringLiteral(".bak")), original);
    EXPECT_EQ(RawEntry(zip, QStringLiteral("b.xml")), rawB);
    EXPECT_EQ(RawEntry(zip, QStringLiteral("notes.txt")), rawNotes);

    const std::unique_ptr<TUnitList> a = Entry(zip, QStringLiteral("a.xml"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Params().ValueOf(QStringLiteral("UserName")), QStringLiteral("anna"));
    const TUnitList &folder = *a->Child(0);
    EXPECT_EQ(folder.Attributes().ValueOf(QStringLiteral("Name")), QStringLiteral("Lesson"));
    // QuickCheck sets Test, and Test reaches the whole subtree.
    EXPECT_EQ(folder.Attributes().ValueOf(QStringLiteral("QuickCheck")), QStringLiteral("True"));
    EXPECT_EQ(folder.Attributes().ValueOf(QStringLiteral("Test")), QStringLiteral("True"));
    EXPECT_EQ(folder.Child(0)->Attributes().ValueOf(QStringLiteral("Test")),
              QStringLiteral("True"));
    // Insert: [1000 1001 new]; move 1000 after 1001: [1001 1000 new]; copy 1001 after 1000
    // (a copy starts without results): [1001 1000 1001' new]; reset 1000; delete 1000.
    ASSERT_EQ(folder.ChildCount(), 3);
    // After the copy two children carry the ID 1001, so only the result sum tells them apart: the
    // original keeps its 60 and the copy has none. That is also why no operation after the copy
    // uses the path 500/1001.
    EXPECT_EQ(folder.Child(0)->Attributes().ValueOf(QStringLiteral("ID")), QStringLiteral("1001"));
    EXPECT_EQ(folder.Child(0)->Attributes().ValueOf(QStringLiteral("ContentResultSum")),
              QStringLiteral("60"));
    EXPECT_EQ(folder.Child(1)->Attributes().ValueOf(QStringLiteral("ID")), QStringLiteral("1001"));
    EXPECT_FALSE(folder.Child(1)->Attributes().HasName(QStringLiteral("ContentResultSum")));
    EXPECT_EQ(folder.Child(2)->Name(), QStringLiteral("folder"));
    // The argument was plain Extra; the new folder's stored name has the guillemets around it.
    EXPECT_EQ(folder.Child(2)->Attributes().ValueOf(QStringLiteral("Name")),
              QStringLiteral("«Extra»"));

    // The result reads back through export: anna's plan shows 60 of the one scored exercise.
    const RunResult exported =
        Designer(QStringLiteral("export"), {QStringLiteral("--show-ids"), zip});
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    EXPECT_TRUE(exported.out.contains(QStringLiteral("Lesson"))) << exported.out.toStdString();
}

TEST_F(Edit, ARefusedOperationNamesPlanOperationAndReasonAndWritesNothing)
{
    // Without --plan the operations go to both plans, so each reports its own refusal. The reset
    // comes first and would succeed, which shows that an operation done before the refused one is
    // not kept either. The fixture ends at 1001, so 500/1002 names nothing.
    const RunResult run =
        Designer(QStringLiteral("edit"), {zip, QStringLiteral("--reset"), QStringLiteral("500"),
                                          QStringLiteral("--delete"), QStringLiteral("500/1002")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, QStringLiteral("a: --delete 500/1002: no node at \"500/1002\"\n"
                                      "b: --delete 500/1002: no node at \"500/1002\"\n"));
    EXPECT_EQ(ReadFile(zip), original);
    EXPECT_FALSE(QFile::exists(zip + QStringLiteral(".bak")));

    // This run succeeds and rewrites the archive, so the comparison with the original bytes has to
    // come before it.
    const RunResult same = Designer(
        QStringLiteral("edit"), {zip, QStringLiteral("--plan"), QStringLiteral("b"),
                                 QStringLiteral("--copy"), QStringLiteral("500/1000:into:500")});
    EXPECT_EQ(same.exitCode, 0) << same.err.toStdString(); // its own folder takes it
    // The path before the first colon is empty and stands for the top of the plan, which may be
    // neither moved nor copied.
    const RunResult course =
        Designer(QStringLiteral("edit"), {zip, QStringLiteral("--plan"), QStringLiteral("b"),
                                          QStringLiteral("--move"), QStringLiteral(":into:500")});
    EXPECT_EQ(course.exitCode, 1);
    EXPECT_EQ(course.err,
              QStringLiteral("b: --move :into:500: a root or course node cannot be moved or "
                             "copied\n"));
}

// A copy goes where a move may go: never onto the node itself or into its own subtree; and only
// folders are renamed (a word folder's name comes from the course).
TEST_F(Edit, CopiesIntoTheirOwnSubtreeAndRenamedWordFoldersAreRefused)
{
    const QString words = dir.filePath(QStringLiteral("words.zip"));
    // A separate archive, because the plans of the fixture have no word folder.
    WriteZip(words, {{QStringLiteral("w.xml"),
                      PlanXml(QStringLiteral("UserName=\"wanda\""),
                              {QStringLiteral("<course Name=\"French\">"),
                               QStringLiteral("<wordfolder ID=\"600\" Name=\"Words\"/>"),
                               QStringLiteral("</course>")})}});
    const QByteArray wordsBefore = ReadFile(words);
    // The second row is the edge case: the place after 500/1000 lies in its parent, but a target
    // that is the node itself is refused with the same message. The third names a child as the
    // target, so the copy of 500 would land inside 500.
    const struct
    {
        QString archive;
        QStringList operation;
        QString message;
    } rows[] = {
        {zip,
         {"--copy", "500:into:500"},
         "b: --copy 500:into:500: a node cannot go into its own subtree"},
        {zip,
         {"--copy", "500/1000:after:500/1000"},
         "b: --copy 500/1000:after:500/1000: a node cannot go into its own subtree"},
        {zip,
         {"--copy", "500:before:500/1000"},
         "b: --copy 500:before:500/1000: a node cannot go into its own subtree"},
        {words, {"--rename", "600=Mine"}, "w: --rename 600=Mine: only folders can be renamed"},
    };
    for (const auto &row : rows) {
        // Naming one plan keeps the error to a single line; without it both plans of the fixture
        // would report the same refusal.
        const QString plan = row.archive == zip ? QStringLiteral("b") : QStringLiteral("w");
        const RunResult run =
            Designer(QStringLiteral("edit"),
                     QStringList{row.archive, QStringLiteral("--plan"), plan} + row.operation);
        EXPECT_EQ(run.exitCode, 1) << row.message.toStdString();
        EXPECT_EQ(run.err, row.message + QLatin1Char('\n'));
    }
    // One check after the loop is enough: a write by any of the refused runs would still show
    // here.
    EXPECT_EQ(ReadFile(zip), original);
    EXPECT_EQ(ReadFile(words), wordsBefore);
}

TEST_F(Edit, OutputDryRunAndBadUsage)
{
    const QString out = dir.filePath(QStringLiteral("out.zip"));
    const RunResult run =
        Designer(QStringLiteral("edit"), {zip, QStringLiteral("-o"), out, QStringLiteral("--reset"),
                                          QStringLiteral("500")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(ReadFile(zip), original);
    const std::unique_ptr<TUnitList> b = Entry(out, QStringLiteral("b.xml"));
    ASSERT_TRUE(b);
    // No plan was named, so bob's plan is reset too. His first exercise had 90; a reset removes
    // the attribute instead of setting it to 0.
    EXPECT_FALSE(b->Child(0)->Child(0)->Attributes().HasName(QStringLiteral("ContentResultSum")));
    // Two plans and the text entry: the output is a whole archive, not just the edited plans.
    EXPECT_EQ(ReadZip(out).size(), 3u);

    const RunResult dry =
        Designer(QStringLiteral("edit"),
                 {zip, QStringLiteral("--dry-run"), QStringLiteral("--plan"), QStringLiteral("B"),
                  QStringLiteral("--reset"), QStringLiteral("500")});
    EXPECT_EQ(dry.exitCode, 0);
    // A dry run lists each plan with its operation on standard output, under the entry's own name
    // "b" although "B" was asked for.
    EXPECT_EQ(dry.out, QStringLiteral("b: --reset 500\n"));
    EXPECT_EQ(ReadFile(zip), original);

    // An output that is the input itself is well-formed usage but refused, hence exit code 1. The
    // three calls after it are usage faults with exit code 2: no operation, an unknown option, and
    // a move without a target.
    EXPECT_EQ(Designer(QStringLiteral("edit"), {zip, QStringLiteral("-o"), zip,
                                                QStringLiteral("--reset"), QStringLiteral("500")})
                  .exitCode,
              1);
    EXPECT_EQ(Designer(QStringLiteral("edit"), {zip}).exitCode, 2);
    EXPECT_EQ(Designer(QStringLiteral("edit"), {zip, QStringLiteral("--frob")}).exitCode, 2);
    EXPECT_EQ(Designer(QStringLiteral("edit"), {zip, QStringLiteral("--move"), QStringLiteral("1")})
                  .exitCode,
              2);
    EXPECT_EQ(ReadFile(zip), original);
}

TEST_F(Edit, RefusesWhenTheArchiveChangedBetweenReadingAndWriting)
{
    // The test hook stops the command between reading and writing; another program then
    // rewrites the archive (rows with a change), or nothing happens (the row without one).
    struct Row
    {
        // Whether the run writes to a second archive with -o or edits in place.
        bool output;
        // Whether the archive is replaced during the pause.
        bool change;
    };
    const QString out = dir.filePath(QStringLiteral("out.zip"));
    // Built as a real archive under another name and read back, so what replaces the input is a
    // readable zip with different bytes, not a broken file.
    const QByteArray theirs = [&] {
        const QString other = dir.filePath(QStringLiteral("other.zip"));
        WriteZip(other, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {1})}});
        return ReadFile(other);
    }();
    // The last row is the control: the same pause without a change must end in a normal write, so
    // the refusal in the other rows comes from the change and not from the pause.
    for (const Row row : {Row{false, true}, Row{true, true}, Row{false, false}}) {
        SCOPED_TRACE(testing::Message() << "output " << row.output << ", change " << row.change);
        // Every row starts from the same state. The first row leaves the other program's bytes in
        // the archive, and a leftover output or .bak would spoil the checks at the end of the
        // loop.
        WriteFile(zip, original);
        QFile::remove(out);
        QFile::remove(zip + QStringLiteral(".bak"));
        // The process is driven directly, because the test has to act while the command is still
        // running.
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("KORVATA_EDIT_PAUSE"), QStringLiteral("1"));
        p.setProcessEnvironment(env);
        QStringList args{QStringLiteral("edit"), zip, QStringLiteral("--reset"),
                         QStringLiteral("500/1000")};
        if (row.output)
            args << QStringLiteral("-o") << out;
        // waitForReadyRead only watches the current read channel, which is standard output by
        // default, while the pause is announced on standard error.
        p.setReadChannel(QProcess::StandardError);
        p.start(DesignerProgram(), args);
        QByteArray err;
        // The text may arrive in pieces, so it is collected. The marker is tested first: once it
        // is there, the command waits for input and sends nothing more, and another wait would
        // last the full two minutes.
        while (!err.contains("paused") && p.state() != QProcess::NotRunning &&
               p.waitForReadyRead(120000))
            err += p.readAllStandardError();
        // From here the archive has been read and nothing is written yet, the only moment at which
        // the change below tests what it should.
        ASSERT_EQ(err, "edit: paused before writing\n");
        if (row.change)
            WriteFile(zip, theirs);
        // Lets the command go on, so it must come after the archive is replaced.
        p.write("\n");
        p.closeWriteChannel();
        ASSERT_TRUE(p.waitForFinished(120000));
        // Adds what came after the pause, so the comparison below covers all of standard error.
        err += p.readAllStandardError();
        if (!row.change) {
            EXPECT_EQ(p.exitCode(), 0) << err.constData();
            EXPECT_NE(ReadFile(zip), original);
            continue;
        }
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(err),
                  QStringLiteral("edit: paused before writing\nThe archive \"%1\" was changed by "
                                 "another program after it was read; nothing was written.\n")
                      .arg(zip));
        // The other program's version survives. With -o the output is not made either, although
        // the change touched only the input.
        EXPECT_EQ(ReadFile(zip), theirs);
        EXPECT_FALSE(QFile::exists(out));
        EXPECT_FALSE(QFile::exists(zip + QStringLiteral(".bak")));
    }
}

// edit -o killed at every step of its writing (a preloaded library numbers the pieces written
// and the files put in place, and kills before the chosen one) leaves the input as it was, the
// output missing or complete, and nothing else anywhere: no temporary file, no folder.
TEST_F(Edit, CopyKilledAtAnyStepLeavesNothingBehind)
{
    // A mebibyte of random bytes hardly compresses, so the archive stays large and there is much
    // to write. Uninitialized memory will do, because the next line fills all of it: 1048576 / 4 =
    // 262144 numbers. The fixed seed gives the same bytes in every test run.
    QByteArray noise(1 << 20, Qt::Uninitialized);
    QRandomGenerator(14).fillRange(reinterpret_cast<quint32 *>(noise.data()), noise.size() / 4);
    WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80, 60})},
                   {QStringLiteral("media.bin"), noise}});
    // The fixture's copy belongs to the archive that was just replaced.
    original = ReadFile(zip);
    const QString out = dir.filePath(QStringLiteral("out.zip"));
    // Handed to the command as its TMPDIR, so a temporary file left there shows up in a folder
    // that must be empty.
    QTemporaryDir temp;
    // Runs one edit to its end or to the chosen step; 0 means no kill. It returns the exit status
    // and not the exit code, because only the status tells a killed process from one that ended by
    // itself.
    const auto run = [&](long killAt, const QString &stepsFile) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(KORVATA_KILLPOINTS));
        // The sanitizer runtime would refuse to come after the preloaded library.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        // Added behind options that are already set, with a colon between; if there are none, the
        // value starts without a colon.
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   (asan.isEmpty() ? asan : asan + QLatin1Char(':')) +
                       QStringLiteral("verify_asan_link_order=0"));
        env.insert(QStringLiteral("TMPDIR"), temp.path());
        if (killAt > 0)
            env.insert(QStringLiteral("KORVATA_KILL_AT"), QString::number(killAt));
        if (!stepsFile.isEmpty())
            env.insert(QStringLiteral("KORVATA_KILL_STEPS"), stepsFile);
        QProcess p;
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(DesignerProgram(), {QStringLiteral("edit"), zip, QStringLiteral("-o"), out,
                                    QStringLiteral("--reset"), QStringLiteral("500")});
        // An EXPECT, because the ASSERT macros return without a value and the lambda has to return
        // the status.
        EXPECT_TRUE(p.waitForFinished(600000));
        return p.exitStatus();
    };
    // The step file gets a folder of its own, since the other two folders are listed below and
    // must hold nothing extra.
    QTemporaryDir stepsDir;
    const QString stepsFile = stepsDir.filePath(QStringLiteral("steps"));
    // The first run is not killed. It yields the complete output to compare with and the number of
    // steps the loop goes through.
    ASSERT_EQ(run(0, stepsFile), QProcess::NormalExit);
    const QByteArray fresh = ReadFile(out);
    const long steps = ReadFile(stepsFile).trimmed().toLong();
    // With fewer steps the loop would hardly test anything.
    ASSERT_GE(steps, 2);
    const QStringList both{QStringLiteral("out.zip"), QStringLiteral("plans.zip")};
    for (long at = 1; at <= steps; ++at) {
        SCOPED_TRACE("killed before step " + std::to_string(at) + " of " + std::to_string(steps));
        // Otherwise the output of an earlier round would pass for one left by this run.
        QFile::remove(out);
        // A normal exit would mean that the chosen step was never reached and the round had tested
        // nothing.
        ASSERT_EQ(run(at, QString()), QProcess::CrashExit);
        EXPECT_EQ(ReadFile(zip), original);
        // Hidden and System bring in dot files and special files such as broken links, which a
        // plain listing leaves out. The list is sorted by name, as the expected one is.
        const QStringList left =
            QDir(dir.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Only two states are allowed: the input alone, or the input with an output equal to that
        // of the undisturbed run. A partly written output fails the second comparison.
        if (left.contains(QStringLiteral("out.zip"))) {
            EXPECT_EQ(left, both);
            EXPECT_EQ(ReadFile(out), fresh);
        } else {
            EXPECT_EQ(left, QStringList{QStringLiteral("plans.zip")});
        }
        EXPECT_EQ(
            QDir(temp.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            QStringList());
    }
}

// A generated course with plans: the command writes, for every plan, the document the window's
// save writes after the same edit, the course node's totals by exercise category included.
TEST(EditGenerated, WritesWhatTheWindowSavesAfterTheSameEdit)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    QProcess gen;
    // The generator is expected in the same folder as the designer program.
    gen.start(QFileInfo(DesignerProgram()).dir().filePath(QStringLiteral("korvata-gen")),
              {QStringLiteral("--preset"), QStringLiteral("small"), QStringLiteral("--plans"),
               QStringLiteral("4"), QStringLiteral("--out"), root});
    ASSERT_TRUE(gen.waitForFinished(120000));
    ASSERT_EQ(gen.exitCode(), 0) << gen.readAllStandardError().constData();
    const QString zip = root + QStringLiteral("/plans.zip");
    const QString out = root + QStringLiteral("/out.zip");
    // The path / takes in each plan from its top, and no plan is named, so all four are reset.
    // With -o the input stays untouched, and the document opened below starts from the same plans.
    const RunResult run =
        Designer(QStringLiteral("edit"),
                 {zip, QStringLiteral("-o"), out, QStringLiteral("--reset"), QStringLiteral("/")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    const MessageRecorder messages;
    TDesignerDocument doc;
    doc.OpenCommandFiles({zip});
    // Matches the number of plans asked of the generator; with no plans the loops below would pass
    // without a check.
    ASSERT_EQ(doc.Plans().size(), 4u);
    TTreeEditor editor(doc);
    // The same edit as / on the command line: each plan is reset from its top node.
    for (const TPlanRecord &plan : doc.Plans())
        ASSERT_TRUE(editor.ResetResults({plan.top}));
    const Entries written = ReadZip(out);
    for (const TPlanRecord &plan : doc.Plans()) {
        SCOPED_TRACE(plan.entryName.toStdString());
        // Looked up by entry name, so the order of the entries in the output does not matter here.
        const auto entry = std::find_if(written.begin(), written.end(),
                                        [&](const auto &e) { return e.first == plan.entryName; });
        ASSERT_NE(entry, written.end());
        // Compares the saved bytes and not the parsed trees, so a difference in layout or
        // attribute order fails as well.
        EXPECT_EQ(entry->second, doc.PlanFiles().Document(plan)->SaveToBytes());
    }
}
