#include "support/planfixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
struct ExportRun
{
    int exitCode;
    QString out;
    QString err;
};

ExportRun Export(const QStringList &args)
{
    QProcess p;
    p.start(DesignerProgram(), QStringList{QStringLiteral("export")} + args);
    p.waitForFinished(120000);
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}
} // namespace

TEST(Export, ArchivePrintsOneLinePerShownNodeInTreeOrder)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"),
                    LearnerPlan("anna", "Anna", "Berg, &quot;A&quot;", "French", {80, 60})},
                   {QStringLiteral("b.xml"), LearnerPlan("bob", "", "", "French", {90})},
                   {QStringLiteral("c.xml"),
                    PlanXml(QStringLiteral("UserName=\"carl\""),
                            {QStringLiteral("<course Name=\"French\">"),
                             QStringLiteral("<folder Name=\"Seen\"/>"),
                             QStringLiteral("<folder Name=\"Gone\" Hidden=\"True\">"),
                             QStringLiteral("<exercise ID=\"5\"/>"), QStringLiteral("</folder>"),
                             QStringLiteral("</course>")})}});
    const ExportRun run = Export(
        {QStringLiteral("--sort"), QStringLiteral("4:desc"), QStringLiteral("--show-ids"), zip});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.err, QString());
    const QStringList lines = run.out.split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Depth,Type,"))) << lines[0].toStdString();
    EXPECT_EQ(lines[0].count(QLatin1Char(',')), 16);
    QStringList firstColumns;
    for (const QString &line : lines.mid(1)) {
        if (line.isEmpty())
            continue;
        firstColumns << CsvFields(line).mid(0, 3).join(QLatin1Char('|'));
    }
    // Best learner first; the hidden folder and its exercise are left out.
    const QStringList expected = {
        QStringLiteral("0|Root|[-1] French"),
        QStringLiteral("1|Course|[-1] bob"),
        QStringLiteral("2|Folder|[500] Unit"),
        QStringLiteral("3|Exercise|[1000] ?"),
        QStringLiteral("1|Course|[-1] anna (Anna Berg, \"A\")"),
        QStringLiteral("2|Folder|[500] Unit"),
        QStringLiteral("3|Exercise|[1000] ?"),
        QStringLiteral("3|Exercise|[1001] ?"),
        QStringLiteral("1|Course|[-1] carl"),
        QStringLiteral("2|Folder|[-1] Seen"),
    };
    EXPECT_EQ(firstColumns, expected);
    // The learner's name holds a comma and quotes: one quoted field.
    EXPECT_TRUE(run.out.contains(QStringLiteral("\"[-1] anna (Anna Berg, \"\"A\"\")\"")));
    // bob: result 90 with time 0:30 and the long date form.
    const QString bob = lines[2];
    const QStringList cells = CsvFields(bob);
    ASSERT_EQ(cells.size(), 17);
    EXPECT_EQ(cells[6], QStringLiteral("90"));
    EXPECT_EQ(cells[8], QStringLiteral("0:30"));
    EXPECT_TRUE(cells[9].contains(QStringLiteral("2008"))) << bob.toStdString();
}

TEST(Export, ErrorsGoToStandardErrorWithExitCode1)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.zip"));
    WriteZip(bad, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})},
                   {QStringLiteral("b.xml"), "<?xml version=\"1.0\"?>\r\n<lesson/>\r\n"}});
    WriteFile(dir.filePath(QStringLiteral("short.xml")), "<?x");
    struct Case
    {
        QStringList args;
        QString stderrText;
        int exitCode;
    };
    const Case cases[] = {
        {{bad}, QStringLiteral("Unexpected Tag!\n"), 1},
        {{dir.filePath(QStringLiteral("short.xml"))}, QStringLiteral("Invalid XML header!\n"), 1},
        {{QStringLiteral("--sort"), QStringLiteral("3"), bad}, QString(), 2},
    };
    for (const Case &c : cases) {
        const ExportRun run = Export(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_EQ(run.out, QString());
        if (!c.stderrText.isEmpty())
            EXPECT_EQ(run.err, c.stderrText);
    }
    // No file with a known ending: an error, no table.
    const ExportRun none = Export({dir.filePath(QStringLiteral("notes.txt"))});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, QString());
}

// A course element inside a plan shows the grouping in its text, so its rows are made when the
// table is printed, after the grouping.
TEST(Export, NestedCourseNodeShowsTheFinalGrouping)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"),
                    PlanXml(QStringLiteral("UserName=\"anna\""),
                            {QStringLiteral("<course Name=\"French\">"),
                             QStringLiteral("<course Name=\"Inner\" ID=\"7\"/>"),
                             QStringLiteral("</course>")})}});
    const ExportRun run = Export({zip});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QStringList rows;
    for (const QString &line : run.out.split(QLatin1Char('\n')).mid(1))
        if (!line.isEmpty())
            rows << CsvFields(line).mid(0, 3).join(QLatin1Char('|'));
    // Grouped by courses, course nodes show the learner's name (none for the inner one).
    EXPECT_EQ(rows, (QStringList{QStringLiteral("0|Root|French"), QStringLiteral("1|Course|anna"),
                                 QStringLiteral("2|Course|")}));
}
