// SPDX-License-Identifier: MIT
// The results files as a tutor makes them: the program run as its own process on a real plan
// archive of the demo course, each form compared with its expected file and read back by the
// tools that the receiving systems and data tools use.
#include "gradebookfixture.h"

#include "support/planfixtures.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace apptest;
using namespace gradebooktest;

namespace {
ProgramRun exportRun(const TFixture &fixture, const QStringList &args)
{
    return RunProgram(DesignerProgram(), QStringList{QStringLiteral("export")} + args,
                      fixture.Environment());
}

const QString kNoMap = QStringLiteral("export: no learner map (--learners): the user names "
                                      "stand in for the learners' identifiers\n");
const QString kCarlLeftOut =
    QStringLiteral("export: learner \"carl\" is not in the learner map; left out\n");

QList<QStringList> csvLines(const QString &text)
{
    QList<QStringList> lines;
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << CsvFields(line);
    return lines;
}

// What a tutor's command gives: standard output and the file of -o are the same bytes.
QByteArray exportBytes(const TFixture &fixture, const QStringList &args, QString *err = nullptr)
{
    const ProgramRun run = exportRun(fixture, args + QStringList{fixture.Archive()});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    if (err)
        *err = run.err;
    return run.out.toUtf8();
}
} // namespace

TEST(GradebookExport, EachFormMatchesItsExpectedFileWithAndWithoutALearnerMap)
{
    const TFixture fixture;
    struct Case
    {
        const char *form;
        bool map;
        const char *golden;
        QString err;
    };
    const Case cases[] = {
        {"table", false, "table.csv", QString()}, {"table", true, "table-map.csv", kCarlLeftOut},
        {"moodle", false, "moodle.csv", kNoMap},  {"moodle", true, "moodle-map.csv", kCarlLeftOut},
        {"canvas", false, "canvas.csv", kNoMap},  {"canvas", true, "canvas-map.csv", kCarlLeftOut},
        {"xapi", false, "xapi.jsonl", kNoMap},    {"xapi", true, "xapi-map.jsonl", kCarlLeftOut},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        QStringList args{QStringLiteral("--format"), QLatin1String(c.form)};
        if (c.map)
            args << QStringLiteral("--learners") << fixture.Map();
        const ProgramRun run = exportRun(fixture, args + QStringList{fixture.Archive()});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(run.err, c.err);
        const QByteArray out = run.out.toUtf8();
        EXPECT_EQ(out, Golden(QLatin1String(c.golden), out));
        // The same bytes into a file.
        const QString file = fixture.Path(QLatin1String(c.golden));
        const ProgramRun toFile =
            exportRun(fixture, args + QStringList{QStringLiteral("-o"), file, fixture.Archive()});
        ASSERT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
        EXPECT_EQ(toFile.out, QString());
        EXPECT_EQ(ReadFile(file), out);
    }
}

// The plain export is the form without --format, and "--format csv" asks for it by name.
TEST(GradebookExport, PlainExportStaysTheDefault)
{
    const TFixture fixture;
    const ProgramRun plain = exportRun(fixture, {fixture.Archive()});
    const ProgramRun csv =
        exportRun(fixture, {QStringLiteral("--format"), QStringLiteral("csv"), fixture.Archive()});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.toStdString();
    EXPECT_TRUE(plain.out.startsWith(QStringLiteral("Depth,Node type,")));
    EXPECT_EQ(csv.exitCode, 0);
    EXPECT_EQ(csv.out, plain.out);
}

// Every column of the table read back by Python's csv module and by pandas with its type; the
// values of both readers agree.
TEST(GradebookExport, TableReadsBackWithItsTypesInPythonCsvAndPandas)
{
    const TFixture fixture;
    const QString table = fixture.Path(QStringLiteral("table.csv"));
    ASSERT_EQ(exportRun(fixture, {QStringLiteral("--format"), QStringLiteral("table"),
                                  QStringLiteral("-o"), table, fixture.Archive()})
                  .exitCode,
              0);
    const ProgramRun check =
        RunProgram(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(KORVATA_SOURCE_DIR "/tests/gradebook/check_table.py"), table});
    EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral("rows checked"))) << check.out.toStdString();
}

// Every statement validated by the xAPI validation library of a learning record store, run
// with node; a statement broken on purpose shows that the validator does look.
TEST(GradebookExport, EveryStatementPassesTheRecordStoresValidator)
{
    const QString validator = QStringLiteral(KORVATA_NODE_TOOLS "/node_modules/xapi-validation");
    ASSERT_TRUE(QFile::exists(validator + QStringLiteral("/package.json")))
        << "the node tools are missing: run scripts/node-tools.sh";
    const TFixture fixture;
    const QString script = QStringLiteral(KORVATA_SOURCE_DIR "/tests/gradebook/validate_xapi.js");
    for (const bool map : {false, true}) {
        SCOPED_TRACE(map);
        const QString file = fixture.Path(QStringLiteral("statements.jsonl"));
        QStringList args{QStringLiteral("--format"), QStringLiteral("xapi"), QStringLiteral("-o"),
                         file};
        if (map)
            args << QStringLiteral("--learners") << fixture.Map();
        ASSERT_EQ(exportRun(fixture, args + QStringList{fixture.Archive()}).exitCode, 0);
        const QByteArray bytes = ReadFile(file);
        const QList<QByteArray> lines = bytes.trimmed().split('\n');
        ASSERT_GT(lines.size(), 10);
        const ProgramRun valid = RunProgram(QStringLiteral("node"), {script, validator, file});
        EXPECT_EQ(valid.exitCode, 0) << valid.out.toStdString() << valid.err.toStdString();
        EXPECT_EQ(valid.out.trimmed(), QStringLiteral("%1 valid").arg(lines.size()));

        // The learner with the non-ASCII name, read back whole.
        bool zoe = false;
        for (const QByteArray &line : lines) {
            const QJsonObject statement = QJsonDocument::fromJson(line).object();
            const QJsonObject actor = statement[u"actor"].toObject();
            // The addresses come from the settings.
            EXPECT_TRUE(statement[u"object"].toObject()[u"id"].toString().startsWith(
                kActivityBase + QStringLiteral("/English%20Compact%20A")));
            if (actor.contains(u"account"))
                EXPECT_EQ(actor[u"account"].toObject()[u"homePage"].toString(), kHomePage);
            if (actor[u"name"].toString() == QStringLiteral("Zoë Ørsted-Müller")) {
                zoe = true;
                if (map)
                    EXPECT_EQ(actor[u"mbox"].toString(),
                              QStringLiteral("mailto:zoe.orsted@school.example"));
                else
                    EXPECT_EQ(actor[u"account"].toObject()[u"name"].toString(),
                              QStringLiteral("z.orsted"));
            }
        }
        EXPECT_TRUE(zoe);
        // One statement made invalid: a scaled score above 1.
        QByteArray broken = lines.first();
        broken.replace("\"scaled\":", "\"scaled\":7");
        WriteFile(file, broken + '\n');
        const ProgramRun invalid = RunProgram(QStringLiteral("node"), {script, validator, file});
        EXPECT_EQ(invalid.exitCode, 1) << invalid.out.toStdString();
        EXPECT_TRUE(invalid.out.contains(QStringLiteral("scaled"))) << invalid.out.toStdString();
    }
}

// The rules the platforms' importers document for their files, checked on what the export
// writes with a learner map.
TEST(GradebookExport, GradebookFilesKeepTheImportersRules)
{
    const TFixture fixture;
    const QString map = fixture.Map();
    const QRegularExpression grade(QStringLiteral("^(|\\d{1,3}\\.\\d)$"));
    {
        SCOPED_TRACE("moodle");
        const QList<QStringList> lines = csvLines(QString::fromUtf8(
            exportBytes(fixture, {QStringLiteral("--format"), QStringLiteral("moodle"),
                                  QStringLiteral("--learners"), map})));
        ASSERT_EQ(lines.size(), 3); // the header and the two learners of the map
        const QStringList &header = lines[0];
        // Moodle's "Import grades from CSV" (docs.moodle.org, Grade import): the first line
        // names the columns, and the user is found by mapping a column to "useridnumber" or
        // "useremail" — the ID number and the email address columns.
        EXPECT_EQ(header.mid(0, 4),
                  (QStringList{QStringLiteral("First name"), QStringLiteral("Surname"),
                               QStringLiteral("ID number"), QStringLiteral("Email address")}));
        // Each column is mapped to a grade item by its name: names are unique.
        EXPECT_EQ(QSet<QString>(header.begin(), header.end()).size(), header.size());
        // Grades are numbers (a point as the decimal mark) or empty for none.
        for (const QStringList &line : lines.mid(1)) {
            ASSERT_EQ(line.size(), header.size());
            EXPECT_FALSE(line[2].isEmpty());
            EXPECT_TRUE(line[3].contains(QLatin1Char('@')));
            for (const QString &cell : line.mid(4))
                EXPECT_TRUE(grade.match(cell).hasMatch()) << cell.toStdString();
        }
    }
    {
        SCOPED_TRACE("canvas");
        const QList<QStringList> lines = csvLines(QString::fromUtf8(
            exportBytes(fixture, {QStringLiteral("--format"), QStringLiteral("canvas"),
                                  QStringLiteral("--learners"), map})));
        ASSERT_EQ(lines.size(), 4); // the header, "Points Possible" and the two learners
        const QStringList &header = lines[0];
        // Canvas's instructor guide, "How do I import grades in the Gradebook?": the file
        // starts with the columns Student, ID, SIS User ID, SIS Login ID and Section, in that
        // order; the students are matched by ID, SIS User ID or SIS Login ID.
        EXPECT_EQ(header.mid(0, 5),
                  (QStringList{QStringLiteral("Student"), QStringLiteral("ID"),
                               QStringLiteral("SIS User ID"), QStringLiteral("SIS Login ID"),
                               QStringLiteral("Section")}));
        // Assignments follow as "Name (ID)"; an ID that is not a number never names one of
        // the platform's own assignments, so the import adds ours instead of overwriting.
        const QRegularExpression assignment(QStringLiteral("^.+ \\(K[0-9.r]+[cp]\\)$"));
        for (const QString &name : header.mid(5))
            EXPECT_TRUE(assignment.match(name).hasMatch()) << name.toStdString();
        EXPECT_EQ(QSet<QString>(header.begin(), header.end()).size(), header.size());
        // The optional second line gives the points possible per assignment.
        EXPECT_EQ(lines[1][0].trimmed(), QStringLiteral("Points Possible"));
        ASSERT_EQ(lines[1].size(), header.size());
        for (const QString &points : lines[1].mid(5))
            EXPECT_EQ(points, QStringLiteral("100"));
        for (const QStringList &line : lines.mid(2)) {
            ASSERT_EQ(line.size(), header.size());
            EXPECT_FALSE(line[2].isEmpty() && line[3].isEmpty());
            for (const QString &cell : line.mid(5)) {
                EXPECT_TRUE(grade.match(cell).hasMatch()) << cell.toStdString();
                EXPECT_LE(cell.toDouble(), 100.0);
            }
        }
        EXPECT_EQ(lines[2][0], QStringLiteral("Schmidt, Anna"));
        EXPECT_EQ(lines[2][4], QStringLiteral("7b, morning"));
    }
}

// The items at each depth carry the totals the tree shows for those nodes: every gradebook
// cell equals the table's row of that learner and node.
TEST(GradebookExport, ItemsAndMeasuresAreTheTreesTotalsOfTheChosenNodes)
{
    const TFixture fixture;
    // (learner, course, path) → (content, pronunciation) from the table.
    QHash<QString, std::pair<QString, QString>> table;
    QHash<QString, int> depthOf;
    const QList<QStringList> rows = csvLines(QString::fromUtf8(
        exportBytes(fixture, {QStringLiteral("--format"), QStringLiteral("table")})));
    const QStringList header = rows[0];
    const auto col = [&header](const char *name) { return header.indexOf(QLatin1String(name)); };
    for (const QStringList &row : rows.mid(1)) {
        const QString key = row[col("learner")] + QLatin1Char('|') + row[col("course")] +
                            QLatin1Char('|') + row[col("path")];
        table.insert(key, {row[col("content_percent")], row[col("pronunciation_percent")]});
        depthOf.insert(row[col("path")], row[col("depth")].toInt());
    }
    struct Case
    {
        int depth;
        const char *measure;
        int perItem;
    };
    const Case cases[] = {{1, "both", 2}, {2, "content", 1}, {2, "pronunciation", 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        SCOPED_TRACE(c.measure);
        const QList<QStringList> lines = csvLines(QString::fromUtf8(
            exportBytes(fixture, {QStringLiteral("--format"), QStringLiteral("canvas"),
                                  QStringLiteral("--items"), QString::number(c.depth),
                                  QStringLiteral("--measure"), QLatin1String(c.measure)})));
        const QStringList names = lines[0].mid(5);
        // The two courses share their IDs: a column per course and item.
        EXPECT_GT(names.size(), 0);
        EXPECT_EQ(names.size() % c.perItem, 0);
        const QRegularExpression idOf(QStringLiteral("\\(K([0-9.r]+)([cp])\\)$"));
        for (const QStringList &line : lines.mid(2)) {
            const QString learner = line[3];
            for (qsizetype i = 0; i < names.size(); ++i) {
                const QRegularExpressionMatch m = idOf.match(names[i]);
                ASSERT_TRUE(m.hasMatch());
                const QString path = m.captured(1).replace(QLatin1Char('.'), QLatin1Char('/'));
                EXPECT_EQ(depthOf.value(path), c.depth) << path.toStdString();
                const bool pronunciation = m.captured(2) == QLatin1String("p");
                EXPECT_EQ(pronunciation,
                          QLatin1String(c.measure) == QLatin1String("pronunciation") ||
                              (c.perItem == 2 && i % 2 == 1));
                // The course is in the caption when both courses have the item.
                QString expected;
                for (const char *course : {"English Compact A1", "English Compact A2"}) {
                    const auto it =
                        table.constFind(learner + QLatin1Char('|') + QLatin1String(course) +
                                        QLatin1Char('|') + path);
                    if (it == table.cend())
                        continue;
                    const bool named =
                        names[i].startsWith(QLatin1String(course) + QStringLiteral(" / "));
                    const bool onlyCourse = !names[i].contains(QStringLiteral(" / "));
                    if (named || onlyCourse)
                        expected = pronunciation ? it->second : it->first;
                }
                EXPECT_EQ(line[5 + i], expected)
                    << learner.toStdString() << " " << names[i].toStdString();
            }
        }
    }
}

TEST(GradebookExport, BadUsageEndsWith2AndBadMapsWith1LeavingFilesAlone)
{
    const TFixture fixture;
    WriteFile(fixture.Path(QStringLiteral("nousername.csv")), "email,id_number\nx@y,1\n");
    WriteFile(fixture.Path(QStringLiteral("twice.csv")), "username\nanna\n\"anna\"\n");
    WriteFile(fixture.Path(QStringLiteral("typo.csv")), "username,e-mail\nanna,x\n");
    const QString out = fixture.Path(QStringLiteral("out.csv"));
    WriteFile(out, "kept");
    const QByteArray mapBytes = ReadFile(fixture.Map());
    struct Case
    {
        QStringList args;
        int exitCode;
        QString err; // the first line of standard error
    };
    const auto path = [&fixture](const char *name) { return fixture.Path(QLatin1String(name)); };
    const Case cases[] = {
        {{QStringLiteral("--format"), QStringLiteral("pdf")},
         2,
         QStringLiteral("export: --format takes table, moodle, canvas, xapi or csv")},
        {{QStringLiteral("--format"), QStringLiteral("moodle"), QStringLiteral("--items"),
          QStringLiteral("0")},
         2,
         QString()},
        {{QStringLiteral("--format"), QStringLiteral("moodle"), QStringLiteral("--measure"),
          QStringLiteral("time")},
         2,
         QStringLiteral("export: --measure takes content, pronunciation or both")},
        {{QStringLiteral("--format"), QStringLiteral("moodle"), QStringLiteral("--learners"),
          path("nousername.csv")},
         1,
         QStringLiteral("export: learner map \"%1\", line 1: no \"username\" column")
             .arg(path("nousername.csv"))},
        {{QStringLiteral("--format"), QStringLiteral("moodle"), QStringLiteral("--learners"),
          path("twice.csv")},
         1,
         QStringLiteral("export: learner map \"%1\", line 3: \"anna\" is listed twice")
             .arg(path("twice.csv"))},
        {{QStringLiteral("--format"), QStringLiteral("canvas"), QStringLiteral("--learners"),
          path("typo.csv")},
         1,
         QStringLiteral("export: learner map \"%1\", line 1: unknown column \"e-mail\" (the "
                        "columns are username, email, id_number, sis_user_id, sis_login_id, "
                        "section)")
             .arg(path("typo.csv"))},
        {{QStringLiteral("--format"), QStringLiteral("moodle"), QStringLiteral("--learners"),
          path("none.csv")},
         1,
         QString()},
        // The map is an input: never written over.
        {{QStringLiteral("--format"), QStringLiteral("moodle"), QStringLiteral("--learners"),
          fixture.Map(), QStringLiteral("-o"), fixture.Map()},
         1,
         QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        // A failed run leaves out.csv as it was.
        const QStringList outArgs = c.args.contains(QStringLiteral("-o"))
                                        ? QStringList()
                                        : QStringList{QStringLiteral("-o"), out};
        const ProgramRun run =
            exportRun(fixture, c.args + outArgs + QStringList{fixture.Archive()});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.err.toStdString();
        EXPECT_EQ(run.out, QString());
        if (!c.err.isEmpty())
            EXPECT_EQ(run.err.section(QLatin1Char('\n'), 0, 0), c.err) << run.err.toStdString();
        EXPECT_EQ(ReadFile(out), QByteArray("kept"));
        EXPECT_EQ(ReadFile(fixture.Map()), mapBytes);
    }
}

// A plan that carries the learner's name in the learning platform keeps it when the archive is
// saved, and the results keep naming the learner by it.
TEST(GradebookExport, SavedPlansKeepTheLearnersPlatformName)
{
    const TFixture fixture;
    const QString edited = fixture.Path(QStringLiteral("edited.zip"));
    const ProgramRun edit =
        RunProgram(DesignerProgram(),
                   {QStringLiteral("edit"), fixture.Archive(), QStringLiteral("--plan"),
                    QStringLiteral("zorsted_english_a1"), QStringLiteral("--reset"),
                    QStringLiteral("10001"), QStringLiteral("-o"), edited},
                   fixture.Environment());
    ASSERT_EQ(edit.exitCode, 0) << edit.err.toStdString();
    bool found = false;
    for (const auto &[name, bytes] : ReadZip(edited)) {
        if (name != QLatin1String("zorsted_english_a1.xml"))
            continue;
        found = true;
        EXPECT_TRUE(bytes.contains("LmsUserName=\"z.orsted\"")) << bytes.left(300).toStdString();
    }
    EXPECT_TRUE(found);
    const ProgramRun run =
        exportRun(fixture, {QStringLiteral("--format"), QStringLiteral("moodle"), edited});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("\nZoë,Ørsted-Müller,z.orsted,,")))
        << run.out.toStdString();
}
