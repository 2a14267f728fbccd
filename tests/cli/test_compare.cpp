// SPDX-License-Identifier: MIT
#include "support/planfixtures.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

using namespace apptest;

namespace {
// Fields of the export's table (and of the compare's, which adds four after them).
constexpr int kDepth = 0, kName = 2, kContent = 6, kTime = 8;
// The export's table has 17 columns, 0 to 16, so the compare's own begin at 17. kDeltaResult holds
// the change of column kContent, and kDeltaTime that of kTime.
constexpr int kDeltaResult = 17, kDeltaPronunciation = 18, kDeltaTime = 19, kChange = 20;

// One exercise of a generated plan. It gets no Name attribute, so the tables show it as "?" behind
// its ID, as in "[1000] ?".
struct Ex
{
    int id;
    int score; // -1: no result
    bool done;
    // In seconds: 90 appears in the tables as "1:30". 0 leaves the attribute out.
    int elapsed;
    QString date; // plan form, empty for none
};

// Writes an attribute only when there is something to say, so {1000, -1, false, 0, {}} becomes
// <exercise ID="1000"/>, the form of an exercise not begun or reset.
QString exerciseLine(const Ex &e)
{
    QString line = QStringLiteral("<exercise ID=\"%1\"").arg(e.id);
    // A score of 0 is written and counts as a result; only a negative one means that there is
    // none.
    if (e.score >= 0)
        line += QStringLiteral(" ContentAvailableCount=\"1\" ContentResultSum=\"%1\"").arg(e.score);
    if (e.elapsed > 0)
        line += QStringLiteral(" Elapsed=\"%1\"").arg(e.elapsed);
    if (!e.date.isEmpty())
        line += QStringLiteral(" Date=\"%1\"").arg(e.date);
    if (e.done)
        line += QStringLiteral(" States=\"[npsDone]\"");
    return line + QStringLiteral("/>");
}

// A plan: course > folder "Unit" (500) holding a folder "Lesson" (600) with the lesson's
// exercises, then the unit's own exercises.
QByteArray plan(const QString &user, const QString &course, const std::vector<Ex> &unit,
                const std::vector<Ex> &lesson = {})
{
    QStringList lines{QStringLiteral("<course Name=\"%1\">").arg(course),
                      QStringLiteral("<folder Name=\"Unit\" ID=\"500\">")};
    // Without lesson exercises the folder 600 is left out entirely, so such a plan has no "Lesson"
    // row in the tables.
    if (!lesson.empty()) {
        lines << QStringLiteral("<folder Name=\"Lesson\" ID=\"600\">");
        for (const Ex &e : lesson)
            lines << exerciseLine(e);
        lines << QStringLiteral("</folder>");
    }
    for (const Ex &e : unit)
        lines << exerciseLine(e);
    lines << QStringLiteral("</folder>") << QStringLiteral("</course>");
    return PlanXml(QStringLiteral("UserName=\"%1\"").arg(user), lines);
}

// Two snapshots of one class with known changes: anna's lesson exercise gains 20 points and is
// done; bob's results are reset and a new exercise appears in his unit; carl is gone, dora is
// new; eva's entry was renamed (matched by learner and course) and she started an exercise.
struct Snapshots
{
    // Must stay declared before the two paths: members are initialised in the order of their
    // declaration, and both paths are made from dir. The folder goes away with the object, so a
    // test keeps its Snapshots alive until the last program has run.
    QTemporaryDir dir;
    QString older = dir.filePath(QStringLiteral("older.zip"));
    QString newer = dir.filePath(QStringLiteral("newer.zip"));

    Snapshots()
    {
        const QString mar1 = QStringLiteral("01.03.2026 10:00:00");
        // plan() takes the unit's exercises first and the lesson's second, though the document has
        // them the other way round: anna's 1001 lies directly in the unit and her 1000 in the
        // lesson. Her unit's result is (60 + 80) / 2 = 70 here and (80 + 80) / 2 = 80 in the newer
        // snapshot.
        WriteZip(older,
                 {{QStringLiteral("a.xml"), plan("anna", "French", {{1001, 80, true, 30, mar1}},
                                                 {{1000, 60, false, 30, mar1}})},
                  {QStringLiteral("b.xml"),
                   plan("bob", "French",
                        {{1000, 90, true, 30, QStringLiteral("05.01.2026 09:00:00")},
                         {1001, -1, false, 0, {}}})},
                  {QStringLiteral("c.xml"), plan("carl", "French", {{1000, 50, true, 20, {}}})},
                  {QStringLiteral("e.xml"),
                   plan("eva", "German",
                        {{2000, 70, true, 60, QStringLiteral("20.02.2026 08:00:00")},
                         {2001, -1, false, 0, {}}})}});
        // a.xml and b.xml keep their names, so anna and bob match by entry. e2.xml has no namesake
        // in the older archive and must be matched to e.xml by learner and course. The times give
        // anna 60 seconds more, eva 20 more and bob 30 fewer; the tests below rely on these
        // figures.
        WriteZip(
            newer,
            {{QStringLiteral("a.xml"),
              plan("anna", "French", {{1001, 80, true, 30, mar1}},
                   {{1000, 80, true, 90, QStringLiteral("10.03.2026 10:00:00")}})},
             {QStringLiteral("b.xml"),
              plan("bob", "French",
                   {{1000, -1, false, 0, {}}, {1001, -1, false, 0, {}}, {1002, -1, false, 0, {}}})},
             {QStringLiteral("d.xml"),
              plan("dora", "French",
                   {{1000, 100, true, 10, QStringLiteral("11.03.2026 09:00:00")}})},
             {QStringLiteral("e2.xml"),
              plan("eva", "German",
                   {{2000, 70, true, 60, QStringLiteral("20.02.2026 08:00:00")},
                    {2001, 40, false, 20, QStringLiteral("12.03.2026 08:00:00")}})}});
    }
};

ProgramRun designer(const QStringList &args)
{
    return RunProgram(DesignerProgram(), args);
}

// The rows of a table keyed by the path of column-0 texts from the top ("[-1] French/[-1]
// anna/[500] Unit"), in order.
struct Table
{
    QStringList paths;
    // Two rows with the same path would share one entry, the later one replacing the earlier,
    // while paths would list both. Tests that look rows up therefore need distinct paths.
    QHash<QString, QStringList> rows;
};

// Rebuilds the tree from the depth column alone, relying on each parent's row coming before those
// of its children.
Table readTable(const QString &csv)
{
    Table table;
    QStringList stack;
    // Splitting at newlines takes for granted that no field holds one, which is true of the names
    // used in these plans.
    const QStringList lines = csv.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(1)) {
        const QStringList fields = CsvFields(line);
        const int depth = fields[kDepth].toInt();
        // Keeps just the ancestors of the row. After an exercise at depth 4 the stack holds five
        // names; a following "[-1] bob" at depth 1 cuts it to "[-1] French" and makes the path
        // "[-1] French/[-1] bob".
        stack = stack.mid(0, depth);
        stack << fields[kName];
        const QString path = stack.join(QLatin1Char('/'));
        table.paths << path;
        table.rows.insert(path, fields);
    }
    return table;
}

// Reads each part as a base-60 digit, so minutes and hours need no case of their own: "1:30" is 1
// * 60 + 30 = 90, "1:02:03" is 3723, and an empty text is 0.
qint64 seconds(const QString &time)
{
    qint64 total = 0;
    for (const QString &part : time.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        total = total * 60 + part.toLongLong();
    return total;
}

// An empty column gives no value at all, which differs from "0:00", which gives 0. A comparison
// with a number therefore fails if the program left the change out.
std::optional<qint64> signedSeconds(const QString &delta)
{
    if (delta.isEmpty())
        return std::nullopt;
    // The sign is cut off before the parts are read and put back below: "-1:30" gives -90, "+1:00"
    // gives 60.
    const qint64 magnitude = seconds(delta.mid(
        delta.startsWith(QLatin1Char('-')) || delta.startsWith(QLatin1Char('+')) ? 1 : 0));
    return delta.startsWith(QLatin1Char('-')) ? -magnitude : magnitude;
}

// The plan rows (learners) a table shows, in order.
QStringList learnersOf(const Table &table)
{
    // Learners stand at depth 1 while the table is grouped by courses. Grouped by users, depth 1
    // holds the courses, and this function returns those.
    QStringList learners;
    for (const QString &path : table.paths)
        if (table.rows[path][kDepth] == QLatin1String("1"))
            learners << table.rows[path][kName];
    return learners;
}
} // namespace

// Every row of both snapshots shows, in its change columns, the difference of the totals the
// two exports show for it: the exercise that gained 20 points, each folder and plan above it,
// the groups. Marks name a reset, a new and a gone learner and a node only in the newer plan.
TEST(Compare, ChangesEqualTheDifferencesOfTheTwoExportsOnEveryRow)
{
    const Snapshots s;
    // The IDs are needed to tell rows apart: the exercises have no names, so without "[1000]" and
    // "[1001]" both would have the path ending in "?".
    const ProgramRun before =
        designer({QStringLiteral("export"), QStringLiteral("--show-ids"), s.older});
    const ProgramRun after =
        designer({QStringLiteral("export"), QStringLiteral("--show-ids"), s.newer});
    const ProgramRun compare =
        designer({QStringLiteral("compare"), QStringLiteral("--show-ids"), s.older, s.newer});
    ASSERT_EQ(before.exitCode, 0) << before.err.toStdString();
    ASSERT_EQ(after.exitCode, 0) << after.err.toStdString();
    ASSERT_EQ(compare.exitCode, 0) << compare.err.toStdString();
    EXPECT_EQ(compare.err, QString());

    const QStringList header = CsvFields(compare.out.section(QLatin1Char('\n'), 0, 0));
    // The first 17 headings must be the export's own, so that a reader of the export's table can
    // read this one by the same positions.
    EXPECT_EQ(header.mid(0, 17), CsvFields(after.out.section(QLatin1Char('\n'), 0, 0)));
    EXPECT_EQ(header.mid(17),
              (QStringList{QStringLiteral("\u0394 Result"), QStringLiteral("\u0394 Pronunciation"),
                           QStringLiteral("\u0394 Time"), QStringLiteral("Change")}));

    const Table older = readTable(before.out), newer = readTable(after.out),
                changes = readTable(compare.out);
    // The newer tree as export prints it, in its order; the gone plan after its group.
    QStringList expectedPaths = newer.paths;
    // The first row of the German group is the place right after the last French one, so inserting
    // there puts carl at the end of his group. A gone plan is a single row: its folders and
    // exercises are not listed.
    expectedPaths.insert(expectedPaths.indexOf(QStringLiteral("[-1] German")),
                         QStringLiteral("[-1] French/carl"));
    EXPECT_EQ(changes.paths, expectedPaths);
    // Counts the rows that were really compared, so that a loop which skipped them all cannot
    // pass. These snapshots give 15.
    int compared = 0;
    for (const QString &path : newer.paths) {
        const QStringList &row = changes.rows[path];
        // A path missing from the compare's table yields an empty list; stopping here keeps the
        // indexing below from reading past its end.
        ASSERT_EQ(row.size(), 21) << path.toStdString();
        EXPECT_EQ(row.mid(0, 17), newer.rows[path]) << path.toStdString();
        // A row without a counterpart has no difference to check: bob's new exercise 1002 and all
        // of dora's plan.
        if (!older.rows.contains(path) || path.contains(QLatin1String("dora")))
            continue;
        const QString was = older.rows[path][kContent], is = newer.rows[path][kContent];
        const int delta = is.toInt() - was.toInt();
        // No number is shown when either side has no result, as for bob's 1000, which went from 90
        // to nothing. An unchanged result is a plain "0", and others carry their sign: 60 to 80 is
        // "+20".
        const QString expected = was.isEmpty() || is.isEmpty() ? QString()
                                 : delta == 0                  ? QStringLiteral("0")
                                                               : QString::asprintf("%+d", delta);
        EXPECT_EQ(row[kDeltaResult], expected) << path.toStdString();
        // Time differs from the result here: a missing time counts as 0 seconds, so bob's reset
        // exercise must show 30 seconds less and not an empty column.
        EXPECT_EQ(signedSeconds(row[kDeltaTime]),
                  seconds(newer.rows[path][kTime]) - seconds(older.rows[path][kTime]))
            << path.toStdString();
        // The plans made here hold no pronunciation results, so this change stays empty on each
        // row.
        EXPECT_EQ(row[kDeltaPronunciation], QString());
        ++compared;
    }
    EXPECT_GE(compared, 12);

    struct Mark
    {
        QString path;
        QString deltaResult;
        QString change;
    };
    // The marks follow from the two snapshots. A new plan is marked on its top row alone, so
    // dora's unit has no mark of its own. Eva's unit goes from (70 + 0) / 2 = 35 to (70 + 40) / 2
    // = 55, hence "+20", while her exercise 2001 has no change of result because it had none
    // before.
    const Mark marks[] = {
        {QStringLiteral("[-1] French/[-1] anna/[500] Unit/[600] Lesson/[1000] ?"),
         QStringLiteral("+20"), QStringLiteral("newly done")},
        // Every exercise of anna's is done now: so are the folders above.
        {QStringLiteral("[-1] French/[-1] anna/[500] Unit/[600] Lesson"), QStringLiteral("+20"),
         QStringLiteral("newly done")},
        {QStringLiteral("[-1] French/[-1] anna/[500] Unit"), QStringLiteral("+10"),
         QStringLiteral("newly done")},
        {QStringLiteral("[-1] French/[-1] anna"), QStringLiteral("+10"),
         QStringLiteral("newly done")},
        {QStringLiteral("[-1] French/[-1] bob/[500] Unit/[1002] ?"), QString(),
         QStringLiteral("new node")},
        {QStringLiteral("[-1] French/[-1] anna/[500] Unit/[1001] ?"), QStringLiteral("0"),
         QString()},
        {QStringLiteral("[-1] French/[-1] bob/[500] Unit/[1000] ?"), QString(),
         QStringLiteral("lowered")},
        {QStringLiteral("[-1] French/[-1] dora"), QString(), QStringLiteral("new plan")},
        {QStringLiteral("[-1] French/[-1] dora/[500] Unit"), QString(), QString()},
        {QStringLiteral("[-1] French/carl"), QString(), QStringLiteral("gone plan")},
        // An unscored exercise counts as 0 in the totals: 40 points more raise the unit by 20.
        {QStringLiteral("[-1] German/[-1] eva"), QStringLiteral("+20"), QString()},
        {QStringLiteral("[-1] German/[-1] eva/[500] Unit/[2001] ?"), QString(),
         QStringLiteral("newly started")},
    };
    for (const Mark &m : marks) {
        // Checked first, since an unknown path would give an empty list and the column lookups
        // below would run past its end.
        ASSERT_TRUE(changes.rows.contains(m.path)) << m.path.toStdString();
        EXPECT_EQ(changes.rows[m.path][kDeltaResult], m.deltaResult) << m.path.toStdString();
        EXPECT_EQ(changes.rows[m.path][kChange], m.change) << m.path.toStdString();
    }

    // Written to a file, the table is the same.
    const QString out = s.dir.filePath(QStringLiteral("changes.csv"));
    const ProgramRun toFile = designer({QStringLiteral("compare"), QStringLiteral("--show-ids"),
                                        QStringLiteral("-o"), out, s.older, s.newer});
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(ReadFile(out)), compare.out);
}

// The tutor resets an exercise and saves (the archive's backup is left beside it); comparing the
// backup with the archive shows the reset as lowered, on the exercise and the rows above it.
TEST(Compare, AResetSavedByEditShowsLoweredAgainstTheArchivesBackup)
{
    const Snapshots s;
    // The reset names the exercise by the IDs on the way down: unit 500, lesson 600, exercise
    // 1000. The edit changes the newer archive in place, which makes the archive the later state
    // and its backup the earlier one.
    const ProgramRun edit =
        designer({QStringLiteral("edit"), s.newer, QStringLiteral("--plan"), QStringLiteral("a"),
                  QStringLiteral("--reset"), QStringLiteral("500/600/1000")});
    ASSERT_EQ(edit.exitCode, 0) << edit.err.toStdString();
    const QString backup = s.newer + QStringLiteral(".bak");
    ASSERT_TRUE(QFile::exists(backup));
    // The order matters: the backup comes first, as the older state. Swapped, the same reset would
    // show up as progress.
    const ProgramRun run = designer({QStringLiteral("compare"), QStringLiteral("--show-ids"),
                                     QStringLiteral("--changed"), backup, s.newer});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const Table table = readTable(run.out);
    const QString exercise =
        QStringLiteral("[-1] French/[-1] anna/[500] Unit/[600] Lesson/[1000] ?");
    ASSERT_TRUE(table.rows.contains(exercise)) << run.out.toStdString();
    EXPECT_EQ(table.rows[exercise][kChange], QStringLiteral("lowered"));
    // The reset takes away all of the exercise's 90 seconds.
    EXPECT_EQ(table.rows[exercise][kDeltaTime], QStringLiteral("-1:30"));
    EXPECT_EQ(table.rows[QStringLiteral("[-1] French/[-1] anna/[500] Unit")][kChange],
              QStringLiteral("lowered"));
    // Nothing else changed: only the rows above the exercise are shown.
    EXPECT_EQ(
        table.paths,
        (QStringList{QStringLiteral("[-1] French"), QStringLiteral("[-1] French/[-1] anna"),
                     QStringLiteral("[-1] French/[-1] anna/[500] Unit"),
                     QStringLiteral("[-1] French/[-1] anna/[500] Unit/[600] Lesson"), exercise}));
}

// Plans nest as deep as the reader takes; every row is compared, the innermost folder too.
TEST(Compare, DeepPlansAreComparedWhole)
{
    QTemporaryDir dir;
    // A comparison that went down the tree by recursion would need 60000 nested calls here, so
    // this depth tests the walk as well as the numbers.
    const int depth = 60000;
    // Builds a chain of folders with a single exercise at the bottom. The two snapshots differ in
    // its score alone, so the change reaches every folder above it.
    const auto deepPlan = [&](int score) {
        QStringList lines{QStringLiteral("<course Name=\"French\">")};
        for (int i = 0; i < depth; ++i)
            lines << QStringLiteral("<folder>");
        lines << exerciseLine({1, score, true, 10, {}});
        for (int i = 0; i < depth; ++i)
            lines << QStringLiteral("</folder>");
        lines << QStringLiteral("</course>");
        return PlanXml(QStringLiteral("UserName=\"anna\""), lines);
    };
    const QString older = dir.filePath(QStringLiteral("older.zip")),
                  newer = dir.filePath(QStringLiteral("newer.zip"));
    WriteZip(older, {{QStringLiteral("a.xml"), deepPlan(50)}});
    WriteZip(newer, {{QStringLiteral("a.xml"), deepPlan(70)}});
    const ProgramRun run =
        designer({QStringLiteral("compare"), QStringLiteral("--changed"), older, newer});
    // Just the end of the error text is shown, as the output for so deep a plan can be very long.
    ASSERT_EQ(run.exitCode, 0) << run.err.right(2000).toStdString();
    const QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The heading, the group and the learner, the 60000 folders and the exercise: 60004 lines.
    // With --changed, this also shows that no folder of the chain was taken for unchanged.
    ASSERT_EQ(rows.size(), 1 + 2 + depth + 1);
    // The last line is the exercise, so the one before it is the innermost folder. With one
    // exercise below them, all the folders go from 50 to 70.
    const QStringList folder = CsvFields(rows[rows.size() - 2]);
    EXPECT_EQ(folder[1], QStringLiteral("Folder"));
    EXPECT_EQ(folder[kDeltaResult], QStringLiteral("+20"));
}

// Plans match by entry name when both snapshots hold it, else by learner and course when that
// pair is unique in both; what is left is new or gone.
TEST(Compare, PlansMatchByEntryNameElseByAUniqueLearnerAndCourse)
{
    const std::vector<Ex> done = {{1, 70, true, 10, {}}};
    enum Form { Archive, Document }; // a snapshot of one plan may be the plan document itself
    struct Case
    {
        const char *name;
        Entries older;
        Entries newer;
        // How many rows have this mark in the Change column; gonePlans counts in the same way. Two
        // plans that match add to neither.
        int newPlans;
        int gonePlans;
        Form olderForm = Archive;
        Form newerForm = Archive;
        const char *goneRow = nullptr; // the start of a gone plan's row, when it is checked
    };
    // "ANNA" and "french" must match "anna" and "French", so learner and course are compared
    // without regard to case. With anna's French plan twice in the older archive the pair is no
    // longer unique: nothing is matched, which makes one new plan and two gone ones. In the first
    // case the entry name decides although the learner's name changed.
    const Case cases[] = {
        {"same entry, learner renamed",
         {{"p.xml", plan("anna", "French", done)}},
         {{"p.xml", plan("anne", "French", done)}},
         0,
         0},
        {"entry renamed, same learner and course",
         {{"p.xml", plan("anna", "French", done)}},
         {{"q.xml", plan("ANNA", "french", done)}},
         0,
         0},
        {"learner and course twice in the older",
         {{"p.xml", plan("anna", "French", done)}, {"q.xml", plan("anna", "French", done)}},
         {{"r.xml", plan("anna", "French", done)}},
         1,
         2},
        {"other course",
         {{"p.xml", plan("anna", "French", done)}},
         {{"q.xml", plan("anna", "German", done)}},
         1,
         1,
         Archive,
         Archive,
         // No French group above it: the row comes last, named by group and learner.
         "\n0,Course,French / anna,"},
        {"one of two learners gone",
         {{"p.xml", plan("anna", "French", done)}, {"q.xml", plan("bob", "French", done)}},
         {{"p.xml", plan("anna", "French", done)}},
         0,
         1,
         Archive,
         Archive,
         "\n1,Course,bob,"},
        {"a plan document against an archive holding its entry",
         {{"p.xml", plan("anna", "French", done)}},
         {{"p.xml", plan("anne", "French", done)}, {"q.xml", plan("bob", "French", done)}},
         1,
         0,
         Document},
        {"two plan documents of other learners",
         {{"p.xml", plan("anna", "French", done)}},
         {{"q.xml", plan("bob", "French", done)}},
         1,
         1,
         Document,
         Document},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        // Writes one snapshot in the wanted form and returns its path. A Document uses the first
        // entry only, so such a case must have exactly one on that side.
        const auto write = [&](const char *name, const Entries &entries, Form form) {
            if (form == Document) {
                // The document keeps its entry's name, in a folder of its own.
                QDir(dir.path()).mkdir(QLatin1String(name));
                // The file name has to remain that of the entry, because plans are matched by it.
                // The folders "older" and "newer" keep two documents of the same name from
                // overwriting each other.
                const QString path =
                    dir.filePath(QLatin1String(name) + QLatin1Char('/') + entries.front().first);
                WriteFile(path, entries.front().second);
                return path;
            }
            const QString path = dir.filePath(QLatin1String(name) + QStringLiteral(".zip"));
            WriteZip(path, entries);
            return path;
        };
        const QString older = write("older", c.older, c.olderForm);
        const QString newer = write("newer", c.newer, c.newerForm);
        const ProgramRun run = designer({QStringLiteral("compare"), older, newer});
        ASSERT_EQ(run.exitCode, 0) << c.name << run.err.toStdString();
        // Change is the last column, so the comma before and the newline after the text tie the
        // match to that column; a learner or folder of that name would not be counted.
        EXPECT_EQ(int(run.out.count(QStringLiteral(",new plan\n"))), c.newPlans) << c.name;
        EXPECT_EQ(int(run.out.count(QStringLiteral(",gone plan\n"))), c.gonePlans) << c.name;
        if (c.goneRow)
            EXPECT_TRUE(run.out.contains(QLatin1String(c.goneRow))) << run.out.toStdString();
    }
}

// --changed keeps the changed rows with their ancestors, --stalled N the plans not finished
// before of which fewer than N exercises were newly done, --learner the learner's plans;
// --summary tells per learner what changed.
TEST(Compare, FiltersAndSummaryTellWhoProgressedAndWhoStalled)
{
    const Snapshots s;
    const ProgramRun changed =
        designer({QStringLiteral("compare"), QStringLiteral("--show-ids"),
                  QStringLiteral("--changed"), QStringLiteral("--summary"), s.older, s.newer});
    ASSERT_EQ(changed.exitCode, 0) << changed.err.toStdString();
    const Table rows = readTable(changed.out);
    // Anna's 1001 and eva's 2000 are the same in both snapshots, and they have no rows below them,
    // so nothing keeps them in the table.
    EXPECT_FALSE(rows.rows.contains(QStringLiteral("[-1] French/[-1] anna/[500] Unit/[1001] ?")));
    EXPECT_FALSE(rows.rows.contains(QStringLiteral("[-1] German/[-1] eva/[500] Unit/[2000] ?")));
    for (const QString &path : rows.paths) {
        const QStringList &row = rows.rows[path];
        // A row has changed if it has a mark or a difference other than zero. Empty and "0" both
        // mean no change of the result, empty and "0:00" none of the time.
        const bool change =
            !row[kChange].isEmpty() ||
            !QStringList{QString(), QStringLiteral("0")}.contains(row[kDeltaResult]) ||
            !QStringList{QString(), QStringLiteral("0:00")}.contains(row[kDeltaTime]);
        // The slash at the end of the prefix keeps a row from counting as the ancestor of a
        // neighbour whose name merely begins the same way.
        const bool ancestor =
            std::any_of(rows.paths.begin(), rows.paths.end(),
                        [&](const QString &p) { return p.startsWith(path + QLatin1Char('/')); });
        EXPECT_TRUE(change || ancestor) << path.toStdString();
    }
    // The summary goes to standard error, so the table on standard output stays readable by a
    // program. Learners come in the order of the newer tree, with the gone one last. Anna's time
    // goes from 30 to 90 seconds, "+1:00"; the times of a new or gone plan are not counted as
    // added or lost, so dora and carl have 0:00.
    EXPECT_EQ(
        changed.err,
        QStringLiteral(
            "anna: 1 newly done, 0 newly started, 0 lowered, time added +1:00\n"
            "bob: 0 newly done, 0 newly started, 1 lowered, time added -0:30\n"
            "dora: 0 newly done, 0 newly started, 0 lowered, time added 0:00, 1 new plan\n"
            "eva: 0 newly done, 1 newly started, 0 lowered, time added +0:20\n"
            "carl: 0 newly done, 0 newly started, 0 lowered, time added 0:00, 1 gone plan\n"));

    struct Case
    {
        QStringList options;
        QStringList learners;
    };
    // Anna has one exercise newly done, which is not fewer than 1 but is fewer than 2, so she
    // appears in the second case only. Dora is new and carl is gone, so neither can have stalled.
    // --learner finds a part of the name in either case: "A" fits all but bob. In the last case
    // the rows at depth 1 are courses, because the table is grouped by users.
    const Case cases[] = {
        {{QStringLiteral("--stalled"), QStringLiteral("1")},
         {QStringLiteral("[-1] bob"), QStringLiteral("[-1] eva")}},
        {{QStringLiteral("--stalled"), QStringLiteral("2")},
         {QStringLiteral("[-1] anna"), QStringLiteral("[-1] bob"), QStringLiteral("[-1] eva")}},
        {{QStringLiteral("--learner"), QStringLiteral("A")},
         {QStringLiteral("[-1] anna"), QStringLiteral("[-1] dora"), QStringLiteral("carl"),
          QStringLiteral("[-1] eva")}},
        {{QStringLiteral("--learner"), QStringLiteral("o")},
         {QStringLiteral("[-1] bob"), QStringLiteral("[-1] dora")}},
        {{QStringLiteral("--group"), QStringLiteral("users"), QStringLiteral("--stalled"),
          QStringLiteral("1"), QStringLiteral("--summary")},
         {QStringLiteral("[-1] French"), QStringLiteral("[-1] German")}},
    };
    for (const Case &c : cases) {
        const ProgramRun run =
            designer(QStringList{QStringLiteral("compare"), QStringLiteral("--show-ids")} +
                     c.options + QStringList{s.older, s.newer});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(learnersOf(readTable(run.out)), c.learners) << c.options.join(' ').toStdString();
    }
    const ProgramRun stalled =
        designer({QStringLiteral("compare"), QStringLiteral("--stalled"), QStringLiteral("1"),
                  QStringLiteral("--summary"), s.older, s.newer});
    // With --stalled the summary too is limited to the plans shown, and each of its lines ends in
    // ", stalled".
    EXPECT_EQ(stalled.err,
              QStringLiteral(
                  "bob: 0 newly done, 0 newly started, 1 lowered, time added -0:30, stalled\n"
                  "eva: 0 newly done, 1 newly started, 0 lowered, time added +0:20, stalled\n"));
}

// "No activity since DATE": the plans whose latest node date lies before the day, or that have
// none.
TEST(Compare, ExportInactiveSinceShowsThePlansWithoutActivitySinceTheDay)
{
    const Snapshots s;
    // Latest dates in the older snapshot: anna 2026-03-01, bob 2026-01-05, eva 2026-02-20;
    // carl has none.
    struct Case
    {
        QString day;
        QStringList learners;
    };
    // The day itself counts as activity: bob's latest date is 5 January, so he is missing for
    // 2026-01-05 and listed for 2026-01-06. Carl has no date and appears for every day.
    const Case cases[] = {
        {QStringLiteral("2026-02-01"), {QStringLiteral("bob"), QStringLiteral("carl")}},
        {QStringLiteral("2026-01-05"), {QStringLiteral("carl")}},
        {QStringLiteral("2026-01-06"), {QStringLiteral("bob"), QStringLiteral("carl")}},
        {QStringLiteral("2026-03-02"),
         {QStringLiteral("anna"), QStringLiteral("bob"), QStringLiteral("carl"),
          QStringLiteral("eva")}},
    };
    const ProgramRun all =
        designer({QStringLiteral("export"), QStringLiteral("--show-ids"), s.older});
    const Table full = readTable(all.out);
    for (const Case &c : cases) {
        const ProgramRun run = designer({QStringLiteral("export"), QStringLiteral("--show-ids"),
                                         QStringLiteral("--inactive-since"), c.day, s.older});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const Table table = readTable(run.out);
        QStringList learners;
        // The cases give bare names; the rows show them behind "[-1] " because of --show-ids.
        for (const QString &learner : c.learners)
            learners << QStringLiteral("[-1] ") + learner;
        EXPECT_EQ(learnersOf(table), learners) << c.day.toStdString();
        // A shown plan keeps all its rows, as the whole export shows them.
        QStringList expected;
        // Picks the expected rows from the whole export: all those of a listed learner, whose name
        // is the second part of the path, and a group's row if the filtered table has it too.
        for (const QString &path : full.paths) {
            const QStringList parts = path.split(QLatin1Char('/'));
            if (parts.size() == 1 ? table.rows.contains(path) : learners.contains(parts[1]))
                expected << path;
        }
        EXPECT_EQ(table.paths, expected) << c.day.toStdString();
        // The group rows are compared as well, so a group keeps the totals of all its plans even
        // when some are hidden: on 2026-02-01 the French row still includes anna.
        for (const QString &path : table.paths)
            EXPECT_EQ(table.rows[path], full.rows[path]);
    }
    const ProgramRun shownAll =
        designer({QStringLiteral("export"), QStringLiteral("--inactive-since"),
                  QStringLiteral("2030-01-01"), QStringLiteral("--show-ids"), s.older});
    // Each plan's latest date lies before 2030, so the filter lets everything through and the
    // output must equal the unfiltered one to the letter.
    EXPECT_EQ(shownAll.out, all.out);
}

TEST(Compare, BadUsageEndsWith2AndFailuresWith1)
{
    const Snapshots s;
    struct Case
    {
        QStringList args;
        int exitCode;
        QString errPart;
    };
    // The file exists, so its refusal below is about its kind and not about a missing file.
    const QString txt = s.dir.filePath(QStringLiteral("notes.txt"));
    WriteFile(txt, "x");
    const QString garbage = s.dir.filePath(QStringLiteral("garbage.zip"));
    WriteFile(garbage, "not a zip archive");
    // Arguments that make no sense end with 2, work that fails with 1. A name ending in ".bak"
    // shows the line between them: as NEW it is refused as bad usage, as OLD it is accepted and
    // then fails because there is no such file. The dates show that the month must exist and that
    // month and day need two digits.
    const Case cases[] = {
        {{QStringLiteral("compare"), s.older},
         2,
         QStringLiteral("usage: korvata-designer compare")},
        {{QStringLiteral("compare"), s.older, s.newer, s.newer}, 2, QStringLiteral("usage:")},
        {{QStringLiteral("compare"), QStringLiteral("--stalled"), QStringLiteral("0"), s.older,
          s.newer},
         2,
         QStringLiteral("--stalled takes")},
        {{QStringLiteral("compare"), QStringLiteral("--stalled"), QStringLiteral("x"), s.older,
          s.newer},
         2,
         QStringLiteral("--stalled takes")},
        {{QStringLiteral("compare"), QStringLiteral("--group"), QStringLiteral("teams"), s.older,
          s.newer},
         2,
         QStringLiteral("--group takes courses or users")},
        {{QStringLiteral("compare"), txt, s.newer}, 2, QStringLiteral("OLD and NEW are")},
        {{QStringLiteral("compare"), s.older, s.older + QStringLiteral(".bak")},
         2,
         QStringLiteral("OLD and NEW are")},
        {{QStringLiteral("compare"), s.older + QStringLiteral(".bak"), s.newer},
         1,
         QStringLiteral("No such file or directory")},
        {{QStringLiteral("compare"), QStringLiteral("--learner="), s.older, s.newer},
         2,
         QStringLiteral("--learner takes a text")},
        {{QStringLiteral("export"), QStringLiteral("--inactive-since"),
          QStringLiteral("2026-13-01"), s.older},
         2,
         QStringLiteral("--inactive-since takes an ISO date")},
        {{QStringLiteral("export"), QStringLiteral("--inactive-since"), QStringLiteral("2026-1-5"),
          s.older},
         2,
         QStringLiteral("--inactive-since takes an ISO date")},
        {{QStringLiteral("export"), QStringLiteral("--inactive-since"), QStringLiteral("yesterday"),
          s.older},
         2,
         QStringLiteral("--inactive-since takes an ISO date")},
        {{QStringLiteral("compare"), garbage, s.newer},
         1,
         QStringLiteral("Cannot read archive \"") + garbage +
             QStringLiteral("\": Not a zip archive")},
        {{QStringLiteral("compare"), s.older, garbage},
         1,
         QStringLiteral("Cannot read archive \"") + garbage +
             QStringLiteral("\": Not a zip archive")},
        {{QStringLiteral("compare"), s.dir.filePath(QStringLiteral("missing.zip")), s.newer},
         1,
         QStringLiteral("No such file or directory")},
        {{QStringLiteral("compare"), QStringLiteral("-o"), s.newer, s.older, s.newer},
         1,
         QStringLiteral("also an input")},
        {{QStringLiteral("compare"), QStringLiteral("-o"), QStringLiteral("/dev/full"), s.older,
          s.newer},
         1,
         QStringLiteral("compare: Cannot create file \"/dev/full\"")},
    };
    // Kept for the case that names the newer archive as its own output: the command must refuse
    // before it opens the file for writing, or the input would be lost.
    const QByteArray newerBytes = ReadFile(s.newer);
    for (const Case &c : cases) {
        const ProgramRun run = designer(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.errPart)) << run.err.toStdString();
        // Standard output stays empty for failures too, so a script that reads it does not get
        // half a table.
        EXPECT_EQ(run.out, QString()) << c.args.join(' ').toStdString();
    }
    EXPECT_EQ(ReadFile(s.newer), newerBytes);
    // A table that cannot be written out is a failure, never a success.
    QProcess full;
    // Writes to /dev/full fail as on a full disk. The device opens without trouble, so the error
    // appears only when the table is written or flushed, and the command has to check for it then.
    full.setStandardOutputFile(QStringLiteral("/dev/full"));
    full.start(DesignerProgram(), {QStringLiteral("compare"), s.older, s.newer});
    full.waitForFinished(120000);
    EXPECT_EQ(full.exitCode(), 1);
    EXPECT_TRUE(full.readAllStandardError().contains("compare: cannot write to standard output"));
    const ProgramRun help = designer({QStringLiteral("compare"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    // The help must say that the limit of --stalled is exclusive, which is the rule the case with
    // one newly done exercise relies on.
    EXPECT_TRUE(help.out.contains(QStringLiteral("fewer than N exercises")))
        << help.out.toStdString();
}
