// SPDX-License-Identifier: MIT
// migrate, run as the program a user starts, on real zip archives and generated courses.
#include "support/planfixtures.h"

#include "plan/unitlist.h"
#include "util/stream.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace apptest;

namespace {

// Name of the folder in which migrate gathers removed nodes that still carry results. The tests
// know the folder by this caption and not by an ID, so a new wording in the program has to be
// repeated here.
const QString kRetired = QStringLiteral("Retired in course update");

// Runs migrate in a process of its own with the command word put before args, so a test sees what
// a user sees: exit code, standard output, standard error and the files left behind.
ProgramRun Migrate(const QStringList &args)
{
    return RunProgram(DesignerProgram(), QStringList{QStringLiteral("migrate")} + args);
}

// Writes a small generated course NAME.bag into dir whose structure is the unit list of the
// given element lines (exercises 200000 to 200019 exist in its tables).
void WriteCourse(const QString &dir, const QString &name, const QStringList &lines)
{
    // The unit list lies beside the course under the course's full name, for example old.bag.xml
    // for old.bag. A second call with the same name replaces the course, which the test of doubled
    // IDs relies on.
    const QString unitList = QDir(dir).filePath(name + QStringLiteral(".xml"));
    WriteFile(unitList, PlanXml(QString(), lines));
    // No plans are generated with the course, since the tests write their own. The other counts
    // only keep the course small; the structure comes from the unit list and not from the
    // generator.
    const ProgramRun gen =
        RunProgram(ProjectProgram(QStringLiteral("korvata-gen")),
                   {QStringLiteral("--exercises"), QStringLiteral("20"),
                    QStringLiteral("--dialogs"), QStringLiteral("1"), QStringLiteral("--words"),
                    QStringLiteral("5"), QStringLiteral("--features"), QStringLiteral("2"),
                    QStringLiteral("--texts"), QStringLiteral("40"), QStringLiteral("--plans"),
                    QStringLiteral("0"), QStringLiteral("--unit-list"), unitList,
                    QStringLiteral("--name"), name, QStringLiteral("--out"), dir});
    // A fatal assertion leaves only this function, which therefore has to return void. The caller
    // carries on, but the failure stays recorded for the running test.
    ASSERT_EQ(gen.exitCode, 0) << gen.err.toStdString();
}

// Parses a plan's bytes into a tree that the caller owns. At returns pointers into such a tree, so
// the document must outlive what is looked up in it.
std::unique_ptr<TUnitList> Document(const QByteArray &bytes)
{
    auto doc = std::make_unique<TUnitList>();
    TMemoryStream stream(bytes);
    doc->LoadFromStream(stream);
    return doc;
}

// Reads the archive anew at each call, so it shows what is on disk now. The first entry of that
// name counts; a missing one gives null, which the tests assert against before they use the tree.
std::unique_ptr<TUnitList> Entry(const QString &zip, const QString &name)
{
    for (const auto &[entry, bytes] : ReadZip(zip))
        if (entry == name)
            return Document(bytes);
    return nullptr;
}

// The tests take an empty value to mean that the attribute is not there, as for an exercise
// without a result.
QString Attr(const TUnitList &e, const char *name)
{
    return e.Attributes().ValueOf(QLatin1String(name));
}

// Both the element and its caption must match. The ID is left out because migrate picks it and the
// tests do not fix it.
bool IsRetiredFolder(const TUnitList &e)
{
    return e.Name() == QLatin1String("folder") && Attr(e, "Name") == kRetired;
}

// The structure of a plan with its results: "ID:SUM" for a node with a content result sum,
// folders with their children in brackets; the retired folder as "retired[...]".
QString Outline(const TUnitList &e)
{
    // The top node itself is not printed, only what lies below it, in document order, so an
    // expected string also fixes the order of siblings. A folder 10 holding 200000 with sum 80 and
    // an untouched 200004 gives "10[200000:80 200004]".
    QStringList children;
    for (int i = 0; i < e.ChildCount(); ++i) {
        const TUnitList &c = *e.Child(i);
        // The retired folder is written as a word because its ID is migrate's choice and would
        // make the expected strings depend on it.
        QString text = IsRetiredFolder(c) ? QStringLiteral("retired") : Attr(c, "ID");
        if (c.Name() == QLatin1String("exercise") && !Attr(c, "ContentResultSum").isEmpty())
            text += QLatin1Char(':') + Attr(c, "ContentResultSum");
        // Brackets follow every element that is not an exercise, even an empty one, so an emptied
        // folder shows as "13[]" and cannot be mistaken for an exercise without a result.
        if (c.Name() != QLatin1String("exercise"))
            text += QLatin1Char('[') + Outline(c) + QLatin1Char(']');
        children << text;
    }
    return children.join(QLatin1Char(' '));
}

// The element at an ID path below the plan's top node.
const TUnitList *At(const TUnitList &top, const QString &path)
{
    // Goes down one level for each ID, so "10/800000" finds folder 800000 only as a direct child
    // of folder 10. The word "retired" stands for the retired folder on any level.
    const TUnitList *e = &top;
    for (const QString &id : path.split(QLatin1Char('/'))) {
        const TUnitList *next = nullptr;
        // The search ends at the first match, so of two siblings with the same ID the earlier one
        // is found. Testing e first lets the remaining steps pass once a step has found nothing.
        for (int i = 0; e && i < e->ChildCount() && !next; ++i)
            if (Attr(*e->Child(i), "ID") == id ||
                (id == QLatin1String("retired") && IsRetiredFolder(*e->Child(i))))
                next = e->Child(i);
        e = next;
    }
    // Null when a step of the path has no match. The tests dereference the result directly, so
    // they must name paths that exist.
    return e;
}

// An exercise the learner has finished. The time is twice the sum, so a time total checks the same
// set of nodes as the result total: sum 80 comes with time 160.
QString Done(int id, int sum)
{
    return QStringLiteral("<exercise ID=\"%1\" States=\"[npsReadOnly,npsTestable,npsDone]\" "
                          "ContentAvailableCount=\"1\" ContentResultCount=\"1\" "
                          "ContentResultSum=\"%2\" Elapsed=\"%3\"/>")
        .arg(id)
        .arg(sum)
        .arg(sum * 2);
}
// An exercise without result or time. When the new version no longer has such a node it is
// dropped, while one made by Done is retired.
QString Fresh(int id)
{
    return QStringLiteral("<exercise ID=\"%1\"/>").arg(id);
}

// Wraps body in a top node with ID 1, the ID that both versions' unit lists carry. The learner is
// anna in each plan made here, also in the one stored as bob.xml; the report tells plans apart by
// their entry names.
QByteArray Plan(const QString &course, const QStringList &body)
{
    return PlanXml(QStringLiteral("Baggage=\"%1\" UserName=\"anna\"").arg(course),
                   QStringList{QStringLiteral("<course ID=\"1\" Name=\"French\">")} + body +
                       QStringList{QStringLiteral("</course>")});
}

// The old version: folders 10 to 13 of a course; the new one: an exercise retired (200001,
// with results) and one dropped (200005, without), 200002 moved from 10 to 11, 200004 added
// after 200000, 200007 added to 12, 200008 moved from 13 to 10, and folder 10's caption
// changed.
const QStringList kOld = {
    QStringLiteral("<course ID=\"1\">"),
    QStringLiteral("<folder ID=\"10\" Name=\"Unit A\">"),
    Fresh(200000),
    Fresh(200001),
    Fresh(200002),
    Fresh(200005),
    QStringLiteral("</folder>"),
    QStringLiteral("<folder ID=\"11\" Name=\"Unit B\">"),
    Fresh(200003),
    QStringLiteral("</folder>"),
    QStringLiteral("<folder ID=\"12\" Name=\"Unit C\">"),
    Fresh(200006),
    QStringLiteral("</folder>"),
    QStringLiteral("<folder ID=\"13\" Name=\"Unit D\">"),
    Fresh(200008),
    QStringLiteral("</folder>"),
    QStringLiteral("</course>"),
};
// Folder 11 has a new caption here too, and Anna's tutor renamed the same folder to "My B". This
// conflict shows whose change wins: the tutor's when the old version is given, the author's when
// it is not. Folder 13 stays although its only exercise has moved away.
const QStringList kNew = {
    QStringLiteral("<course ID=\"1\">"),
    QStringLiteral("<folder ID=\"10\" Name=\"Unit A (revised)\">"),
    Fresh(200000),
    Fresh(200004),
    Fresh(200008),
    QStringLiteral("</folder>"),
    QStringLiteral("<folder ID=\"11\" Name=\"Unit B (revised)\">"),
    Fresh(200002),
    Fresh(200003),
    QStringLiteral("</folder>"),
    QStringLiteral("<folder ID=\"12\" Name=\"Unit C\">"),
    Fresh(200006),
    Fresh(200007),
    QStringLiteral("</folder>"),
    QStringLiteral("<folder ID=\"13\" Name=\"Unit D\"/>"),
    QStringLiteral("</course>"),
};
// Anna's plan, made from the old version: the tutor renamed folder 11, made folder 10 a test,
// deleted folder 12 and moved 200008 into a folder of her own.
const QStringList kAnna = {
    QStringLiteral("<folder ID=\"10\" Name=\"Unit A\" Test=\"True\">"),
    Done(200000, 80),
    Done(200001, 70),
    Done(200002, 60),
    Fresh(200005),
    QStringLiteral("<folder ID=\"800000\" Name=\"Extra\" States=\"[npsNameStored]\">"),
    Done(200008, 50),
    QStringLiteral("</folder>"),
    QStringLiteral("</folder>"),
    QStringLiteral("<folder ID=\"11\" Name=\"My B\">"),
    Done(200003, 40),
    QStringLiteral("</folder>"),
    QStringLiteral("<folder ID=\"13\" Name=\"Unit D\"/>"),
};

// Gives each test a folder of its own with an old and a new course. A test first calls WritePlans,
// which creates the archive and remembers its bytes, then runs Migrate and compares the files on
// disk with those bytes.
class MigrateCommand : public ::testing::Test
{
protected:
    // A fatal failure inside WriteCourse does not end this function, but Google Test then skips
    // the test body, so no test runs on a course that was not made.
    void SetUp() override
    {
        WriteCourse(dir.path(), QStringLiteral("old.bag"), kOld);
        WriteCourse(dir.path(), QStringLiteral("new.bag"), kNew);
        // Only the path is set here; the archive does not exist until WritePlans has run.
        zip = dir.filePath(QStringLiteral("plans.zip"));
        oldBag = dir.filePath(QStringLiteral("old.bag"));
        newBag = dir.filePath(QStringLiteral("new.bag"));
    }
    void WritePlans(const Entries &entries)
    {
        WriteZip(zip, entries);
        // Read back from disk, so later comparisons are against the exact bytes migrate was given.
        // Without WritePlans this stays empty and such comparisons mean nothing.
        original = ReadFile(zip);
    }
    // Holds the courses, archives and backups of one test and removes them when the fixture is
    // destroyed.
    QTemporaryDir dir;
    QString zip;
    QString oldBag;
    QString newBag;
    QByteArray original;
};

// A course generated by korvata-gen with args into first, with its plans, and its generated
// update (with updateArgs) into second.
::testing::AssertionResult GenerateVersions(const QString &first, const QString &second,
                                            const QStringList &args,
                                            const QStringList &updateArgs = {})
{
    // The result is handed back instead of asserted here, so that the caller's ASSERT_TRUE ends
    // the test itself and prints the generator's standard error.
    const QString gen = ProjectProgram(QStringLiteral("korvata-gen"));
    const ProgramRun course = RunProgram(gen, args + QStringList{QStringLiteral("--out"), first});
    if (course.exitCode != 0)
        return ::testing::AssertionFailure() << course.err.toStdString();
    // The update is derived from the course in first, so the first run must have succeeded. Both
    // folders then hold a course.bag, told apart only by their paths.
    const ProgramRun update =
        RunProgram(gen, QStringList{QStringLiteral("--update-of"), first} + updateArgs +
                            QStringList{QStringLiteral("--out"), second});
    if (update.exitCode != 0)
        return ::testing::AssertionFailure() << update.err.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace

TEST_F(MigrateCommand, AppliesTheAuthorsChangesAndKeepsResultsAndTheTutorsChanges)
{
    // This plan names the same course file, but its top node has ID 2. It carries a result for an
    // exercise the course knows, so a mistaken migration of it would show.
    const QByteArray other = PlanXml(
        QStringLiteral("Baggage=\"old.bag\""),
        {QStringLiteral("<course ID=\"2\">"), Done(200000, 10), QStringLiteral("</course>")});
    WritePlans({{QStringLiteral("anna.xml"), Plan(QStringLiteral("old.bag"), kAnna)},
                {QStringLiteral("notes.txt"), "keep me"},
                {QStringLiteral("other.xml"), other}});
    // Taken before the run, because without -o migrate writes its result over this archive.
    const QByteArray rawOther = RawEntry(zip, QStringLiteral("other.xml"));
    const QByteArray rawNotes = RawEntry(zip, QStringLiteral("notes.txt"));

    const ProgramRun run =
        Migrate({zip, QStringLiteral("--to"), newBag, QStringLiteral("--from"), oldBag});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QString());
    // The backup must equal the archive as it was before the run, byte for byte.
    EXPECT_EQ(ReadFile(zip + QStringLiteral(".bak")), original);
    EXPECT_EQ(RawEntry(zip, QStringLiteral("other.xml")), rawOther);
    EXPECT_EQ(RawEntry(zip, QStringLiteral("notes.txt")), rawNotes);

    const std::unique_ptr<TUnitList> anna = Entry(zip, QStringLiteral("anna.xml"));
    ASSERT_TRUE(anna);
    // 200001 retired with its result, 200005 dropped, 200002 moved with its result to the front
    // of 11, 200004 added after 200000 without result, 200008 left in the tutor's folder,
    // 200007 not added: the tutor deleted folder 12.
    EXPECT_EQ(Outline(*anna), QStringLiteral("10[200000:80 200004 800000[200008:50]] "
                                             "11[200002:60 200003:40] 13[] retired[200001:70]"));
    // What the tutor set stays; what the author changed where the tutor did not comes along.
    EXPECT_EQ(Attr(*At(*anna, "10"), "Name"), QStringLiteral("Unit A (revised)"));
    // Neither version sets this attribute, so there is no change of the author's that could
    // replace the tutor's.
    EXPECT_EQ(Attr(*At(*anna, "10"), "Test"), QStringLiteral("True"));
    EXPECT_EQ(Attr(*At(*anna, "11"), "Name"), QStringLiteral("My B"));
    EXPECT_EQ(Attr(*At(*anna, "10/800000"), "Name"), QStringLiteral("Extra"));
    // An exercise that the author added must not pick up a result from anywhere.
    EXPECT_EQ(Attr(*At(*anna, "10/200004"), "ContentResultSum"), QString());
    // The retired folder stops results and time; the totals are made again as reading makes
    // them: the plan without 200001, folder 10 without the moved 200002.
    const TUnitList &retired = *At(*anna, "retired");
    EXPECT_EQ(Attr(retired, "StopResultPropagation"), QStringLiteral("True"));
    EXPECT_EQ(Attr(retired, "StopTimePropagation"), QStringLiteral("True"));
    // The total before was 80 + 70 + 60 + 50 + 40 = 300. The retired 70 of exercise 200001 no
    // longer counts, which leaves 230; by the rule in Done the time is twice that, 460.
    EXPECT_EQ(Attr(*anna, "ContentResultSum"), QStringLiteral("230"));
    EXPECT_EQ(Attr(*anna, "Elapsed"), QStringLiteral("460"));
    // The plan now names the new course; the learner stays.
    EXPECT_EQ(anna->Params().ValueOf(QStringLiteral("Baggage")), QStringLiteral("new.bag"));
    EXPECT_EQ(anna->Params().ValueOf(QStringLiteral("UserName")), QStringLiteral("anna"));

    // The five kept nodes are folders 10, 11 and 13 and exercises 200000 and 200003. The tutor's
    // own node is folder 800000. Folder 12 and its exercise 200006, which the tutor deleted and
    // the author left alone, appear in no count; only 200007, new in that folder, is reported.
    const QStringList expected = {
        QStringLiteral("anna: kept 5, moved 1, new 1, retired 1, dropped 1, parent deleted 1, "
                       "moved by tutor 1, tutor's nodes 1"),
        QStringLiteral("  course: old.bag -> new.bag"),
        QStringLiteral("  moved: exercise 200002: 10/200002 -> 11/200002"),
        QStringLiteral("  new: exercise 200004: 10/200004"),
        QStringLiteral("  retired: exercise 200001: 10/200001"),
        QStringLiteral("  dropped: exercise 200005: 10/200005"),
        QStringLiteral("  not added, parent deleted: exercise 200007: 12/200007"),
        QStringLiteral("  left where the tutor moved it: exercise 200008: 10/800000/200008"),
    };
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    // Two more lines are read below by index, the totals and the line for the other plan, so the
    // test has to stop here if the report is shorter.
    ASSERT_GE(lines.size(), expected.size() + 2) << run.out.toStdString();
    EXPECT_EQ(lines.mid(0, expected.size()), expected) << run.out.toStdString();
    EXPECT_TRUE(
        lines[expected.size()].startsWith(QStringLiteral("  totals: 10 nodes, content 300/")))
        << run.out.toStdString();
    // The top node is not counted. Ten nodes lose 200005 and gain 200004 and the retired folder,
    // which makes eleven; the retired exercise is still among them. Only the start of each half is
    // compared, as the rest of the line is not this test's matter.
    EXPECT_TRUE(lines[expected.size()].contains(QStringLiteral(" -> 11 nodes, content 230/")))
        << run.out.toStdString();
    EXPECT_EQ(lines[expected.size() + 1],
              QStringLiteral("other: not a plan of this course; left as it was"));

    // Opened as a user opens it, the migrated plan shows what a plan written as expected shows:
    // the new caption, each folder's results (10 without the moved 200002, 11 with it), the
    // retired folder apart from the totals.
    const QString expectedZip = dir.filePath(QStringLiteral("expected.zip"));
    // The expected plan is written by hand and uses 899999 for the retired folder. That need not
    // be the ID migrate chose, since the export below is not asked to show IDs.
    WriteZip(
        expectedZip,
        {{QStringLiteral("anna.xml"),
          Plan(QStringLiteral("new.bag"),
               {QStringLiteral("<folder ID=\"10\" Name=\"Unit A (revised)\" Test=\"True\">"),
                Done(200000, 80), Fresh(200004),
                QStringLiteral("<folder ID=\"800000\" Name=\"Extra\">"), Done(200008, 50),
                QStringLiteral("</folder>"), QStringLiteral("</folder>"),
                QStringLiteral("<folder ID=\"11\" Name=\"My B\">"), Done(200002, 60),
                Done(200003, 40), QStringLiteral("</folder>"),
                QStringLiteral("<folder ID=\"13\" Name=\"Unit D\"/>"),
                QStringLiteral("<folder ID=\"899999\" Name=\"%1\" StopResultPropagation=\"True\" "
                               "StopTimePropagation=\"True\">")
                    .arg(kRetired),
                Done(200001, 70), QStringLiteral("</folder>")})}});
    const QString migrated = dir.filePath(QStringLiteral("anna.zip"));
    // Only Anna's plan goes into this archive, as the other plan would add rows that the expected
    // archive lacks. It is the first entry because WritePlans was given it first and the order is
    // kept.
    WriteZip(migrated, {{QStringLiteral("anna.xml"), ReadZip(zip).front().second}});
    const ProgramRun shown = RunDesigner({QStringLiteral("export"), migrated});
    const ProgramRun fresh = RunDesigner({QStringLiteral("export"), expectedZip});
    ASSERT_EQ(shown.exitCode, 0) << shown.err.toStdString();
    ASSERT_EQ(fresh.exitCode, 0) << fresh.err.toStdString();
    EXPECT_EQ(shown.out, fresh.out);
    // Equal outputs alone would also pass if both lacked these captions, so their presence is
    // checked separately.
    EXPECT_TRUE(shown.out.contains(QStringLiteral("Unit A (revised)"))) << shown.out.toStdString();
    EXPECT_TRUE(shown.out.contains(kRetired)) << shown.out.toStdString();
}

// With --from there are three sides to compare: old version, new version and plan. Here the plan
// takes the place of the old version, so a change made by the tutor can no longer be told from one
// made by the author.
TEST_F(MigrateCommand, WithoutTheOldVersionThePlanServesAsOldAndTheTutorsMovesAreUndone)
{
    WritePlans({{QStringLiteral("anna.xml"), Plan(QStringLiteral("old.bag"), kAnna)}});
    const ProgramRun run = Migrate({zip, QStringLiteral("--to"), newBag});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::unique_ptr<TUnitList> anna = Entry(zip, QStringLiteral("anna.xml"));
    ASSERT_TRUE(anna);
    // Every difference counts as the author's: folder 12 comes back, 200008 leaves the tutor's
    // folder for 10; the tutor's folder, the results and what the new version does not set stay.
    EXPECT_EQ(Outline(*anna), QStringLiteral("10[200000:80 200004 200008:50 800000[]] "
                                             "11[200002:60 200003:40] 12[200006 200007] 13[] "
                                             "retired[200001:70]"));
    // The new version says nothing about this attribute, so it survives in this mode as well.
    EXPECT_EQ(Attr(*At(*anna, "10"), "Test"), QStringLiteral("True"));
    // The reverse of the run with the old version: "My B" now counts as the old caption, so the
    // author's new one replaces it.
    EXPECT_EQ(Attr(*At(*anna, "11"), "Name"), QStringLiteral("Unit B (revised)"));
    // The line breaks on both sides make sure that a whole line of the report matches and not a
    // part of one.
    EXPECT_TRUE(run.out.contains(
        QStringLiteral("\n  no old version given: the plan served as the old version\n")))
        << run.out.toStdString();
    // A subtree that comes back whole is reported once, by its top folder. The three nodes are
    // folder 12 itself and exercises 200006 and 200007.
    EXPECT_TRUE(run.out.contains(QStringLiteral("\n  new: folder 12 \"Unit C\" (3 nodes): 12\n")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\n  moved: exercise 200008: 10/800000/200008 -> "
                                                "10/200008\n")))
        << run.out.toStdString();
}

TEST_F(MigrateCommand, ANodeWhoseIdOccursTwiceUnderOneParentIsMatchedInOrder)
{
    // The old version holds 200000 twice in folder 10, the new one once: the second copy goes.
    const QStringList old = {QStringLiteral("<course ID=\"1\">"),
                             QStringLiteral("<folder ID=\"10\">"),
                             Fresh(200000),
                             Fresh(200001),
                             Fresh(200000),
                             QStringLiteral("</folder>"),
                             QStringLiteral("</course>")};
    // This version also lists 200001 before 200000. The expected outline below still has 200000
    // first, so the plan's own order of these two is kept.
    const QStringList fresh = {QStringLiteral("<course ID=\"1\">"),
                               QStringLiteral("<folder ID=\"10\">"),
                               Fresh(200001),
                               Fresh(200000),
                               QStringLiteral("</folder>"),
                               QStringLiteral("</course>")};
    // Replaces the two courses that SetUp made; the paths in oldBag and newBag stay valid.
    WriteCourse(dir.path(), QStringLiteral("old.bag"), old);
    WriteCourse(dir.path(), QStringLiteral("new.bag"), fresh);
    // The three sums differ, so the outline shows which copy went where. The first 200000 pairs
    // with the only one in the new version and keeps 11; the second finds no partner and is
    // retired with 33.
    WritePlans({{QStringLiteral("anna.xml"),
                 Plan(QStringLiteral("old.bag"),
                      {QStringLiteral("<folder ID=\"10\">"), Done(200000, 11), Done(200001, 22),
                       Done(200000, 33), QStringLiteral("</folder>")})}});
    const ProgramRun run =
        Migrate({zip, QStringLiteral("--to"), newBag, QStringLiteral("--from"), oldBag});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const std::unique_ptr<TUnitList> anna = Entry(zip, QStringLiteral("anna.xml"));
    ASSERT_TRUE(anna);
    EXPECT_EQ(Outline(*anna), QStringLiteral("10[200000:11 200001:22] retired[200000:33]"));
    EXPECT_TRUE(run.out.contains(QStringLiteral("\n  retired: exercise 200000: 10/200000\n")))
        << run.out.toStdString();
}

// Migrating must be repeatable: where nothing differs the plans stay as they are, and a plan that
// has already been migrated counts as up to date.
TEST_F(MigrateCommand, EqualVersionsChangeNoByteAndASecondRunChangesNothing)
{
    WritePlans({{QStringLiteral("anna.xml"), Plan(QStringLiteral("old.bag"), kAnna)},
                {QStringLiteral("bob.xml"), Plan(QStringLiteral("old.bag"), {Done(200003, 5)})}});
    const ProgramRun equal =
        Migrate({zip, QStringLiteral("--to"), oldBag, QStringLiteral("--from"), oldBag});
    ASSERT_EQ(equal.exitCode, 0) << equal.err.toStdString();
    EXPECT_EQ(ReadFile(zip), original);
    // With nothing to change the archive is not rewritten, so no backup is made either.
    EXPECT_FALSE(QFile::exists(zip + QStringLiteral(".bak")));
    // One mark for each of the two plans.
    EXPECT_EQ(equal.out.count(QStringLiteral("(unchanged)")), 2) << equal.out.toStdString();

    // Migrated once, then again: the second run finds nothing to do, entry for entry.
    const QString once = dir.filePath(QStringLiteral("once.zip"));
    const QString twice = dir.filePath(QStringLiteral("twice.zip"));
    for (const bool withOld : {true, false}) {
        SCOPED_TRACE(withOld ? "with the old version" : "without it");
        // The files of the previous pass are removed, so that a pass which fails to write cannot
        // be judged by what the other one left.
        QFile::remove(once);
        QFile::remove(twice);
        const QStringList from =
            withOld ? QStringList{QStringLiteral("--from"), oldBag} : QStringList{};
        // Writing to a separate file leaves the input as it was, so both passes start from the
        // same unmigrated archive.
        ASSERT_EQ(
            Migrate(QStringList{zip, QStringLiteral("--to"), newBag, QStringLiteral("-o"), once} +
                    from)
                .exitCode,
            0);
        // The input is now the migrated archive, while --from still names the old version. The
        // plan already names new.bag and holds a retired folder; neither may be taken for a
        // difference that calls for another change.
        const ProgramRun second = Migrate(
            QStringList{once, QStringLiteral("--to"), newBag, QStringLiteral("-o"), twice} + from);
        ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
        EXPECT_EQ(second.out.count(QStringLiteral("(unchanged)")), 2) << second.out.toStdString();
        // Compared entry by entry rather than as whole archives, so the check rests on the plans'
        // stored bytes alone.
        for (const QString &entry : {QStringLiteral("anna.xml"), QStringLiteral("bob.xml")})
            EXPECT_EQ(RawEntry(twice, entry), RawEntry(once, entry)) << entry.toStdString();
        EXPECT_EQ(ReadFile(zip), original);
    }
}

TEST_F(MigrateCommand, DryRunPrintsTheReportOfTheRealRunAndWritesNothing)
{
    WritePlans({{QStringLiteral("anna.xml"), Plan(QStringLiteral("old.bag"), kAnna)}});
    // The dry run gets the same -o as the real run, so the two calls differ in --dry-run alone and
    // their reports can be compared as they are.
    const QString out = dir.filePath(QStringLiteral("out.zip"));
    const ProgramRun dry =
        Migrate({zip, QStringLiteral("--to"), newBag, QStringLiteral("--from"), oldBag,
                 QStringLiteral("--dry-run"), QStringLiteral("-o"), out});
    ASSERT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_EQ(ReadFile(zip), original);
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_FALSE(QFile::exists(zip + QStringLiteral(".bak")));
    // The real run has to come second: had it gone first, the output file would exist and the
    // check above would say nothing about the dry run.
    const ProgramRun real = Migrate({zip, QStringLiteral("--to"), newBag, QStringLiteral("--from"),
                                     oldBag, QStringLiteral("-o"), out});
    ASSERT_EQ(real.exitCode, 0) << real.err.toStdString();
    EXPECT_EQ(dry.out, real.out);
    EXPECT_TRUE(QFile::exists(out));
    EXPECT_EQ(ReadFile(zip), original);
}

TEST_F(MigrateCommand, BadUsageAndFailuresEndWithTheirCodeAndWriteNothing)
{
    WritePlans({{QStringLiteral("anna.xml"), Plan(QStringLiteral("old.bag"), kAnna)}});
    const QString readOnly = dir.filePath(QStringLiteral("readonly.zip"));
    // Copied after WritePlans, so it is a valid archive and only its permissions can stop the run.
    QFile::copy(zip, readOnly);
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner);
    const QString missing = dir.filePath(QStringLiteral("missing.zip"));
    // One failing call: its arguments, the exit code and how its message begins.
    struct Case
    {
        QStringList args;
        int exitCode;
        QString err; // the start of standard error
    };
    // Exit code 2 stands for a call that is wrong in itself, 1 for one that fails on the files or
    // plans it names. The file plans.txt is not created, yet its name is what is reported, so the
    // ending is judged before the file is looked for.
    const std::vector<Case> cases = {
        {{zip}, 2, QStringLiteral("migrate: --to names the new version of the course")},
        {{QStringLiteral("plans.txt"), QStringLiteral("--to"), newBag},
         2,
         QStringLiteral("migrate: the archive must be a \".zip\" file")},
        {{missing, QStringLiteral("--to"), newBag},
         1,
         QStringLiteral("\"%1\": No such file or directory").arg(missing)},
        {{zip, QStringLiteral("--to"), dir.filePath(QStringLiteral("none.bag"))},
         1,
         QStringLiteral("\"%1\": No such file or directory")
             .arg(dir.filePath(QStringLiteral("none.bag")))},
        {{zip, QStringLiteral("--to"), newBag, QStringLiteral("--plan"), QStringLiteral("carl")},
         1,
         QStringLiteral("carl: no such plan in %1").arg(zip)},
        {{zip, QStringLiteral("--to"), newBag, QStringLiteral("-o"), zip},
         1,
         QStringLiteral("Cannot create file \"%1\". It is also an input").arg(zip)},
        {{readOnly, QStringLiteral("--to"), newBag},
         1,
         QStringLiteral("The archive \"%1\" is read-only; nothing was saved.").arg(readOnly)},
    };
    // Read before the first case, so that every case is held against the untouched archive.
    const QByteArray readOnlyBytes = ReadFile(readOnly);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ProgramRun run = Migrate(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(c.err)) << run.err.toStdString();
        // Checked after each case, also for those that name another archive, so the first case
        // that writes something is the one that reports it.
        EXPECT_EQ(ReadFile(zip), original);
        EXPECT_EQ(ReadFile(readOnly), readOnlyBytes);
        EXPECT_FALSE(QFile::exists(zip + QStringLiteral(".bak")));
    }
}

// A generated course and its generated update: nothing lost, nothing invented.
TEST(MigrateGenerated, EveryResultIsKeptOrRetiredAndTheTotalsLeaveOutTheRetiredOnes)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("v1"));
    const QString second = dir.filePath(QStringLiteral("v2"));
    // The checks below need an update that retires nodes, adds some and meets moves made by
    // tutors. Other counts or another seed must still yield all three.
    ASSERT_TRUE(GenerateVersions(first, second,
                                 {QStringLiteral("--plans"), QStringLiteral("12"),
                                  QStringLiteral("--nodes-per-plan"), QStringLiteral("80")},
                                 {QStringLiteral("--seed"), QStringLiteral("4")}));
    const QString zip = QDir(first).filePath(QStringLiteral("plans.zip"));
    const QString out = dir.filePath(QStringLiteral("migrated.zip"));
    const ProgramRun run =
        Migrate({zip, QStringLiteral("--from"), QDir(first).filePath(QStringLiteral("course.bag")),
                 QStringLiteral("--to"), QDir(second).filePath(QStringLiteral("course.bag")),
                 QStringLiteral("-o"), out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The update retires, moves and adds something in the archive as a whole.
    for (const char *kind : {"  retired: ", "  new: ", "  left where the tutor moved it: "})
        EXPECT_TRUE(run.out.contains(QLatin1String(kind))) << kind;

    // (ID, result sum, time) of every exercise with a result, and their sums.
    using Results = std::multimap<QString, std::pair<qint64, qint64>>;
    // What collect finds in one plan, split by whether the exercise lies below the retired folder.
    // A multimap is used so that an ID occurring more than once in a plan keeps each of its
    // results.
    struct Collected
    {
        Results kept, retired;
        qint64 keptSum = 0;
    };
    // Walks the tree with a stack of its own instead of recursion. The collected strings and
    // numbers are copies, so the result may outlive the document it came from.
    auto collect = [](const TUnitList &top) {
        Collected c;
        // Each element travels with a flag that tells whether it lies in the retired folder.
        std::vector<std::pair<const TUnitList *, bool>> stack{{&top, false}};
        while (!stack.empty()) {
            // Taken by value on purpose: a reference into the stack would be left dangling by
            // pop_back on the next line.
            const auto [e, inRetired] = stack.back();
            stack.pop_back();
            const QString sum = Attr(*e, "ContentResultSum");
            // Only exercises count, because other elements carry totals of what lies below them
            // and would be added twice. One with a time but no sum counts too; its empty sum is
            // read as 0.
            if (e->Name() == QLatin1String("exercise") &&
                (!sum.isEmpty() || !Attr(*e, "Elapsed").isEmpty())) {
                (inRetired ? c.retired : c.kept)
                    .emplace(Attr(*e, "ID"),
                             std::pair(sum.toLongLong(), Attr(*e, "Elapsed").toLongLong()));
                if (!inRetired)
                    c.keptSum += sum.toLongLong();
            }
            // Once set, the flag passes down to every descendant, so nodes deep inside the retired
            // folder are recognised as well.
            for (int i = 0; i < e->ChildCount(); ++i)
                stack.emplace_back(e->Child(i), inRetired || IsRetiredFolder(*e->Child(i)));
        }
        return c;
    };
    const Entries before = ReadZip(zip);
    const Entries after = ReadZip(out);
    // Both archives are read below with the same index, so a plan lost or added has to end the
    // test here.
    ASSERT_EQ(after.size(), before.size());
    qint64 retiredPlans = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        SCOPED_TRACE(before[i].first.toStdString());
        ASSERT_EQ(after[i].first, before[i].first);
        // The document is a temporary that lives until the end of this statement, which is long
        // enough because collect keeps no pointer into it.
        const Collected old = collect(*Document(before[i].second));
        const std::unique_ptr<TUnitList> migrated = Document(after[i].second);
        const Collected now = collect(*migrated);
        // The generated plans have not been migrated before, so the whole of their results is in
        // old.kept and can serve as the reference.
        EXPECT_TRUE(old.retired.empty());
        // Every old result is in a kept or moved node or in the retired folder, and no other
        // result appeared.
        Results all = now.kept;
        all.insert(now.retired.begin(), now.retired.end());
        EXPECT_EQ(all, old.kept);
        // The kept and moved nodes carry the old sum less the retired results; the plan's total
        // is theirs alone.
        qint64 retiredSum = 0;
        for (const auto &[id, result] : now.retired)
            retiredSum += result.first;
        // For example, results of 80, 70 and 60 with the 70 retired leave 210 - 70 = 140 in the
        // kept nodes.
        EXPECT_EQ(now.keptSum, old.keptSum - retiredSum);
        // The stored total must agree with the sum made here; a plan without one reads as 0.
        EXPECT_EQ(Attr(*migrated, "ContentResultSum").toLongLong(), now.keptSum);
        retiredPlans += now.retired.empty() ? 0 : 1;
    }
    // Without at least one retired result the sums above would hold trivially and prove nothing
    // about retiring.
    EXPECT_GT(retiredPlans, 0);
}

// A plan naming a dialog that the course holds but neither version's unit list names: its
// totals before come from the old course, opened again for it, and its saved document is
// completed from the new course, as for every other plan.
TEST(MigrateGenerated, APlanNamingADialogNeitherVersionListsIsCompletedFromTheCourses)
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("v1"));
    const QString second = dir.filePath(QStringLiteral("v2"));
    // Two folders of twenty exercises take two of the ten dialogs.
    ASSERT_TRUE(GenerateVersions(first, second,
                                 {QStringLiteral("--exercises"), QStringLiteral("40"),
                                  QStringLiteral("--dialogs"), QStringLiteral("10"),
                                  QStringLiteral("--plans"), QStringLiteral("2")}));
    Entries plans = ReadZip(QDir(first).filePath(QStringLiteral("plans.zip")));
    // Placed second, between the two generated plans, so that it is migrated amid plans of the
    // usual kind and can be found again by index 1 below.
    plans.insert(plans.begin() + 1,
                 {QStringLiteral("dina.xml"),
                  PlanXml(QStringLiteral("Baggage=\"course.bag\" UserName=\"dina\""),
                          {QStringLiteral("<course ID=\"1\" Name=\"Generated course\">"),
                           QStringLiteral("<dialog ID=\"300007\" Elapsed=\"30\"/>"),
                           QStringLiteral("</course>")})});
    const QString zip = QDir(first).filePath(QStringLiteral("mixed.zip"));
    WriteZip(zip, plans);
    const QString out = dir.filePath(QStringLiteral("migrated.zip"));
    const ProgramRun run =
        Migrate({zip, QStringLiteral("--from"), QDir(first).filePath(QStringLiteral("course.bag")),
                 QStringLiteral("--to"), QDir(second).filePath(QStringLiteral("course.bag")),
                 QStringLiteral("-o"), out});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    // The dialog is in neither version, so it enters no count, not even that of the tutor's nodes.
    // The one new entry is the folder the update added. The folders of the old version that this
    // plan lacks count as deleted by the tutor and do not come back.
    EXPECT_TRUE(run.out.contains(QStringLiteral(
        "dina: kept 0, moved 0, new 1, retired 0, dropped 0, parent deleted 0, moved by tutor "
        "0, tutor's nodes 0")))
        << run.out.toStdString();
    // Before, the dialog is the only node and its 30 seconds are the whole time. After, the added
    // folder brings six nodes, itself included, which makes seven.
    EXPECT_TRUE(
        run.out.contains(QStringLiteral("  totals: 1 nodes, content 0/0 (-), pronunciation 0/0, "
                                        "time 30 s -> 7 nodes")))
        << run.out.toStdString();
    const Entries migrated = ReadZip(out);
    // Guards the access by index that follows.
    ASSERT_EQ(migrated.size(), plans.size());
    const std::unique_ptr<TUnitList> dina = Document(migrated[1].second);
    // The dialog stays, with the picture the course's tracks give it, after the folder the
    // update added first.
    ASSERT_EQ(dina->ChildCount(), 2);
    EXPECT_EQ(Attr(*dina->Child(1), "ID"), QStringLiteral("300007"));
    // The plan was written without this attribute, so its value can only have been filled in
    // during the migration.
    EXPECT_EQ(Attr(*dina->Child(1), "Pict"), QStringLiteral("dlg.png"));
}
