// SPDX-License-Identifier: MIT
// The demo course and the demo plan archive of the examples, opened end to end by the real
// program: baggage, tables, unit list, tree building, feature folders, results and grouping.
#include "support/planfixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
const QString kDemoDir = QStringLiteral(KORVATA_BINARY_DIR "/examples/demo");

struct Row
{
    int depth;
    QString type;
    QString caption;
};

struct ExportRun
{
    int exitCode = -1;
    QString err;
    std::vector<Row> rows;
};

// Runs "korvata-designer export ARGS" in the folder dir (plans name their baggages relative to
// the current folder) and parses the rows below the header.
ExportRun Export(const QString &dir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(DesignerProgram(), QStringList{QStringLiteral("export")} + args);
    p.waitForFinished(300000);
    ExportRun run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.err = QString::fromUtf8(p.readAllStandardError());
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines.mid(1)) {
        const QStringList fields = CsvFields(line);
        if (fields.size() >= 3)
            run.rows.push_back({fields[0].toInt(), fields[1], fields[2]});
    }
    return run;
}

QStringList Captions(const std::vector<Row> &rows, int depth)
{
    QStringList out;
    for (const Row &row : rows)
        if (row.depth == depth)
            out << row.caption;
    return out;
}

// The rows of the subtree below rows[at] (without it).
std::vector<Row> Subtree(const std::vector<Row> &rows, size_t at)
{
    std::vector<Row> out;
    for (size_t i = at + 1; i < rows.size() && rows[i].depth > rows[at].depth; ++i)
        out.push_back(rows[i]);
    return out;
}

size_t IndexOf(const std::vector<Row> &rows, const QString &type, const QString &caption)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].type == type && rows[i].caption == caption)
            return i;
    return rows.size();
}

class DemoCourse : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(kDemoDir + QStringLiteral("/demo.bag")) ||
            !QFile::exists(kDemoDir + QStringLiteral("/plans.zip")))
            GTEST_SKIP() << "the demo course is not built";
    }
};

TEST_F(DemoCourse, CourseOpensToItsUnitsAndTheFourFeatureFolders)
{
    // Started from another folder: the course is named with its full path.
    const ExportRun run = Export(QDir::tempPath(), {kDemoDir + QStringLiteral("/demo.bag")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QString());
    const std::vector<Row> &rows = run.rows;
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0].type + QLatin1Char('|') + rows[0].caption, QStringLiteral("Root|Baggage"));
    EXPECT_EQ(rows[1].type + QLatin1Char('|') + rows[1].caption,
              QStringLiteral("Course|English Compact A1"));
    EXPECT_EQ(Captions(rows, 0), QStringList{QStringLiteral("Baggage")});
    // The units of the unit list, then the generated folder of caption 603469 last.
    const QStringList units = Captions(rows, 2);
    ASSERT_FALSE(units.isEmpty());
    EXPECT_EQ(units.first(), QStringLiteral("Unit 1: Hello and welcome"));
    EXPECT_EQ(units.last(), QStringLiteral("Learning goals"));

    // The unit list's own content, completed from the tables.
    const size_t unit1 = IndexOf(rows, QStringLiteral("Folder"), units.first());
    const std::vector<Row> unitRows = Subtree(rows, unit1);
    QStringList unitTypes;
    for (const Row &row : unitRows)
        unitTypes << row.type + QLatin1Char('|') + row.caption;
    for (const QString &expected :
         {QStringLiteral("Dialog|Hello, I'm Anna"), QStringLiteral("Exercise|Einführung: to be"),
          QStringLiteral("WordFolder|Words of the unit"), QStringLiteral("Word|hello"),
          QStringLiteral("Word|thank you")})
        EXPECT_TRUE(unitTypes.contains(expected)) << expected.toStdString();

    // Caption numbers 564807, 564808, 564822 and 564810 in the demo textpool, in this order.
    const size_t goals = IndexOf(rows, QStringLiteral("Folder"), QStringLiteral("Learning goals"));
    const std::vector<Row> goalRows = Subtree(rows, goals);
    QStringList features;
    for (const Row &row : goalRows)
        if (row.depth == rows[goals].depth + 1)
            features << row.type + QLatin1Char('|') + row.caption;
    EXPECT_EQ(features,
              (QStringList{QStringLiteral("Folder|Pronunciation"), QStringLiteral("Folder|Content"),
                           QStringLiteral("Folder|Intentions"), QStringLiteral("Folder|Grammar")}));
    // Every feature folder received exercises from the feature tables.
    for (size_t i = goals + 1; i < rows.size() && rows[i].depth > rows[goals].depth; ++i) {
        if (rows[i].depth != rows[goals].depth + 1)
            continue;
        int exercises = 0;
        for (const Row &row : Subtree(rows, i))
            exercises += row.type == QLatin1String("Exercise") ? 1 : 0;
        EXPECT_GT(exercises, 0) << rows[i].caption.toStdString();
    }

    // No node lacks its caption: every exercise, dialog and word was found in the tables.
    int exercises = 0;
    for (const Row &row : rows) {
        exercises += row.type == QLatin1String("Exercise") ? 1 : 0;
        EXPECT_FALSE(row.caption.isEmpty() && row.type != QLatin1String("UnitText"))
            << row.type.toStdString();
        EXPECT_NE(row.caption, QStringLiteral("?")) << row.type.toStdString();
    }
    EXPECT_GE(exercises, 20);
}

TEST_F(DemoCourse, PlanArchiveGroupsByCoursesAndByUsers)
{
    const QStringList learners = {
        QStringLiteral("aschmidt (Anna Schmidt)"), QStringLiteral("jweber (Jonas Weber)"),
        QStringLiteral("lfischer (Lena Fischer)"), QStringLiteral("pbecker (Paul Becker)")};
    struct Case
    {
        const char *mode;
        QStringList top;
        QStringList second;
    };
    const Case cases[] = {
        {"courses", {QStringLiteral("English Compact A1")}, learners},
        {"users", learners, QStringList(4, QStringLiteral("English Compact A1"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        const ExportRun run =
            Export(kDemoDir, {QStringLiteral("--group"), QString::fromLatin1(c.mode),
                              QStringLiteral("plans.zip")});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, QString());
        EXPECT_EQ(Captions(run.rows, 0), c.top);
        EXPECT_EQ(Captions(run.rows, 1), c.second);
        // The plans were completed from the course: exercises carry their titles.
        const size_t at = IndexOf(run.rows, QStringLiteral("Exercise"),
                                  QStringLiteral("Lückentext: am – is – are"));
        EXPECT_LT(at, run.rows.size());
    }
}

// Plans name their baggages relative to the archive's folder first: the export works from any
// folder, and a course that exists nowhere is still an error.
TEST_F(DemoCourse, PlanBaggagesAreFoundBesideTheArchive)
{
    const ExportRun fromRoot = Export(QDir::rootPath(), {kDemoDir + QStringLiteral("/plans.zip")});
    EXPECT_EQ(fromRoot.exitCode, 0) << fromRoot.err.toStdString();
    const ExportRun fromDemo = Export(kDemoDir, {QStringLiteral("plans.zip")});
    ASSERT_FALSE(fromDemo.rows.empty());
    EXPECT_EQ(fromRoot.rows.size(), fromDemo.rows.size());

    QTemporaryDir dir;
    const QString lonely = dir.filePath(QStringLiteral("plans.zip"));
    QFile::copy(kDemoDir + QStringLiteral("/plans.zip"), lonely);
    const ExportRun run = Export(QDir::rootPath(), {lonely});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.rows.empty());
    // The plan's archive and entry come first, then the course's message.
    EXPECT_EQ(run.err.section(QLatin1Char('\n'), 0, 0).trimmed(),
              lonely + QStringLiteral(": aschmidt_english_a1.xml"))
        << run.err.toStdString();
    EXPECT_EQ(run.err.section(QLatin1Char('\n'), 1, 1).trimmed(),
              QStringLiteral("TBaggageStream.Create failed (demo.bag)!"))
        << run.err.toStdString();
}

// A course whose file name holds blanks and commas is one baggage, not a list.
TEST_F(DemoCourse, CourseNamesWithBlanksAndCommasOpenWhole)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("Course Files")));
    const QString odd = dir.filePath(QStringLiteral("Course Files/my,demo course.bag"));
    ASSERT_TRUE(QFile::copy(kDemoDir + QStringLiteral("/demo.bag"), odd));
    const ExportRun run = Export(dir.path(), {QStringLiteral("Course Files/my,demo course.bag")});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    const ExportRun plain = Export(kDemoDir, {QStringLiteral("demo.bag")});
    EXPECT_EQ(run.rows.size(), plain.rows.size());
}

// Plans naming one course are read one plan at a time; a plan naming the course differently
// makes the export take the usual way. Both must print the same rows for the same plans.
TEST_F(DemoCourse, ArchiveReadPlanByPlanPrintsWhatTheUsualWayPrints)
{
    QTemporaryDir dir;
    Entries entries = ReadZip(kDemoDir + QStringLiteral("/plans.zip"));
    const QString single = dir.filePath(QStringLiteral("single.zip"));
    WriteZip(single, entries);
    // "./demo.bag" is the same file under another baggage list: the plans no longer agree.
    entries.push_back(
        {QStringLiteral("zz.xml"), PlanXml(QStringLiteral("Baggage=\"./demo.bag\" UserName=\"zz\""),
                                           {QStringLiteral("<course Name=\"English Compact A1\">"),
                                            QStringLiteral("</course>")})});
    const QString mixed = dir.filePath(QStringLiteral("mixed.zip"));
    WriteZip(mixed, entries);

    auto fullOutput = [&](const QString &zip) {
        QProcess p;
        p.setWorkingDirectory(kDemoDir);
        p.start(DesignerProgram(), {QStringLiteral("export"), QStringLiteral("--group"),
                                    QStringLiteral("users"), zip});
        p.waitForFinished(300000);
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_EQ(p.readAllStandardError(), QByteArray());
        return QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'));
    };
    const QStringList byPlan = fullOutput(single);
    const QStringList usual = fullOutput(mixed);
    ASSERT_GT(byPlan.size(), 10);
    // Grouped by users, the extra learner "zz" comes last; everything before is the same.
    ASSERT_GT(usual.size(), byPlan.size());
    EXPECT_EQ(usual.mid(0, byPlan.size() - 1), byPlan.mid(0, byPlan.size() - 1));
    EXPECT_TRUE(usual[byPlan.size() - 1].startsWith(QStringLiteral("0,Root,zz")))
        << usual[byPlan.size() - 1].toStdString();
}

// A failure while reading comes before the messages of completing the plans read before it, as
// in the window; the export then fails.
TEST_F(DemoCourse, MessagesKeepTheirOrderWhenReadingFails)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("broken.zip"));
    WriteZip(zip,
             {{QStringLiteral("a.xml"),
               PlanXml(QStringLiteral("Baggage=\"demo.bag\" UserName=\"anna\""),
                       {QStringLiteral("<course Name=\"English Compact A1\">"),
                        QStringLiteral("<exercise ID=\"999999\"/>"), QStringLiteral("</course>")})},
              {QStringLiteral("b.xml"), "<?xml version=\"1.0\"?>\r\n<lesson/>\r\n"}});
    QProcess p;
    p.setWorkingDirectory(kDemoDir);
    p.start(DesignerProgram(), {QStringLiteral("export"), zip});
    p.waitForFinished(300000);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
              zip + QStringLiteral(": b.xml\nUnexpected Tag!\nDangling references encountered:\n\n"
                                   "[999999] Reference\n"));
}

} // namespace

namespace {
// Runs a tool of the build; true when it ended with exit code 0.
bool RunTool(const QString &name, const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral(KORVATA_BINARY_DIR "/bin/") + name, args);
    p.waitForFinished(120000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

// Feature folders list only the exercises that the course's own tree references: an exercise of
// the exercise table that no unit names stays out of them, even with a feature of its own.
TEST_F(DemoCourse, FeatureFoldersLeaveOutExercisesTheCourseDoesNotReference)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("_EX.csv"));
    QByteArray table = ReadFile(QStringLiteral(KORVATA_SOURCE_DIR "/examples/demo/tables/_EX.csv"));
    if (!table.endsWith('\n'))
        table += '\n';
    // Exercise 29999: grammar feature 90101, like the introduction 20001; no unit names it.
    table += "29999,1,2,2,0,0,0,1,,Unreferenced,,0,90101,91001,92001,93001,Never referenced,60\n";
    WriteFile(csv, table);
    const QString built = kDemoDir + QStringLiteral("/build");
    QStringList items;
    for (const QString &name : QDir(built).entryList(QDir::Files))
        if (name != QLatin1String("_EX.ADB"))
            items << built + QLatin1Char('/') + name;
    ASSERT_TRUE(RunTool(QStringLiteral("korvata-bag"),
                        {QStringLiteral("table"), csv, dir.filePath(QStringLiteral("_EX.ADB"))}));
    items << dir.filePath(QStringLiteral("_EX.ADB"));
    const QString bag = dir.filePath(QStringLiteral("demo.bag"));
    ASSERT_TRUE(
        RunTool(QStringLiteral("korvata-bag"), QStringList{QStringLiteral("pack"), bag} + items));

    const ExportRun run = Export(dir.path(), {bag});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    int features = 0;
    for (const Row &row : run.rows) {
        EXPECT_NE(row.caption, QStringLiteral("Never referenced"));
        features += row.caption == QStringLiteral("Einführung: to be") ? 1 : 0;
    }
    // The referenced introduction of the same feature is there: in its unit and its feature.
    EXPECT_GE(features, 2);
}
