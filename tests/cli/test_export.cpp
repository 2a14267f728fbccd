// SPDX-License-Identifier: MIT
#include "support/planfixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace apptest;

namespace {
// Runs the designer program's export command as a separate process and checks the table, the
// messages and the exit code that come back. Each test builds its inputs in a temporary directory
// of its own, passes them to Export and compares the returned ExportRun, mostly by splitting the
// table into lines and the lines into fields with CsvFields. The exit codes expected are 0 for a
// table or help, 1 for an input or output that cannot be used and 2 for bad usage. The tests share
// no state, so their order does not matter.
struct ExportRun
{
    int exitCode;
    QString out;
    // Can hold text even when exitCode is 0: a second input that is left out is reported here
    // while the export still succeeds.
    QString err;
};

// Puts the word "export" in front of args, so callers pass just options and inputs. The two
// streams are kept apart, which lets a test require that a failed run prints no part of a table.
ExportRun Export(const QStringList &args)
{
    QProcess p;
    p.start(DesignerProgram(), QStringList{QStringLiteral("export")} + args);
    // The exit code and the full text exist once the process has ended, so the wait comes before
    // the reads. QProcess drains both pipes into its own buffers meanwhile, so a long table does
    // not block the child.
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
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Depth,Node type,"))) << lines[0].toStdString();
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
    // bob: result 90 with time 0:30 and the date in ISO 8601.
    const QString bob = lines[2];
    const QStringList cells = CsvFields(bob);
    ASSERT_EQ(cells.size(), 17);
    EXPECT_EQ(cells[6], QStringLiteral("90"));
    EXPECT_EQ(cells[8], QStringLiteral("0:30"));
    EXPECT_EQ(cells[9], QStringLiteral("2008-12-24T17:05:00Z")) << bob.toStdString();
}

TEST(Export, ErrorsGoToStandardErrorWithExitCode1)
{
    QTemporaryDir dir;
    const QString bad = dir.filePath(QStringLiteral("bad.zip"));
    // The first entry is a valid plan and the second has the wrong root element. This shows that
    // one bad entry fails the whole archive: the output must stay empty although a.xml could be
    // read.
    WriteZip(bad, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})},
                   {QStringLiteral("b.xml"), "<?xml version=\"1.0\"?>\r\n<lesson/>\r\n"}});
    WriteFile(dir.filePath(QStringLiteral("short.xml")), "<?x");
    struct Case
    {
        QStringList args;
        // Left empty where the wording is not compared; such a case checks just the exit code and
        // the empty output.
        QString stderrText;
        int exitCode;
    };
    const Case cases[] = {
        {{bad}, bad + QStringLiteral(": b.xml\nUnexpected Tag!\n"), 1},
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

// A message names what it is about: the zip layer gives libzip's own reason with the archive
// and the entry; a message about one plan of an archive has the archive and the entry on the
// line before it; a course location that is some other file says so.
TEST(Export, MessagesNameTheArchiveTheEntryAndTheRealReason)
{
    QTemporaryDir dir;
    const auto path = [&dir](const char *name) { return dir.filePath(QLatin1String(name)); };
    const QByteArray plan = LearnerPlan("anna", "", "", "French", {80});
    // Works on a copy, since replace changes the array in place and the plan is used again. The
    // attribute is slipped in before UserName, giving Baggage="gone" UserName=... for "gone".
    const auto planOf = [&plan](const QByteArray &course) {
        QByteArray bytes = plan;
        return bytes.replace("UserName=", "Baggage=\"" + course + "\" UserName=");
    };
    WriteFile(path("notes.txt"), "not a course");
    // The location is relative, while the expected message has the full path: it is resolved
    // against the folder holding the plan, or the archive for other.zip.
    WriteFile(path("other.xml"), planOf("notes.txt"));
    WriteZip(path("other.zip"), {{QStringLiteral("a.xml"), planOf("notes.txt")}});
    WriteZip(path("gone.zip"), {{QStringLiteral("a.xml"), planOf("gone")}});
    WriteZip(path("good.zip"), {{QStringLiteral("a.xml"), plan}, {QStringLiteral("b.xml"), plan}});
    const QByteArray good = ReadFile(path("good.zip"));
    // A zip file keeps its central directory at the end, so the first half alone has none and is
    // not recognised as an archive.
    WriteFile(path("cut.zip"), good.left(good.size() / 2));
    // Bytes inside the second entry's compressed data zeroed; headers and directory intact.
    QByteArray damaged = good;
    // The search starts at offset 4 to pass the first entry's signature at offset 0 and stop at
    // the second local header.
    const qsizetype header = damaged.indexOf("PK\x03\x04", 4);
    // Zip lengths are little-endian 16-bit numbers. The quint8 casts keep bytes from 0x80 up
    // positive, as a signed char would spoil the sum; the shift binds tighter than the or, so
    // bytes 05 00 give 5.
    const auto le16 = [&damaged](qsizetype at) {
        return qsizetype(quint8(damaged[at])) | qsizetype(quint8(damaged[at + 1])) << 8;
    };
    // A local header has 30 fixed bytes, with the name length at 26 and the extra field length at
    // 28; the data follows both. For "b.xml" without an extra field it starts at header + 35.
    const qsizetype data = header + 30 + le16(header + 26) + le16(header + 28);
    // Sixteen bytes replace sixteen, so the offsets in the central directory stay right. The
    // archive opens normally and the failure comes when b.xml is decompressed.
    damaged.replace(data + 4, 16, QByteArray(16, '\0'));
    WriteFile(path("damaged.zip"), damaged);

    const std::pair<QString, QString> cases[] = {
        {path("cut.zip"),
         QStringLiteral("Cannot read archive \"%1\": Not a zip archive\n").arg(path("cut.zip"))},
        {path("damaged.zip"), QStringLiteral("Cannot read archive \"%1\": b.xml: Zlib error: data "
                                             "error\n")
                                  .arg(path("damaged.zip"))},
        {path("other.zip"),
         QStringLiteral("%1: a.xml\n\"%2\" is not a course: a course is a .bag file or a folder.\n")
             .arg(path("other.zip"), path("notes.txt"))},
        {path("other.xml"),
         QStringLiteral("\"%1\" is not a course: a course is a .bag file or a folder.\n")
             .arg(path("notes.txt"))},
        {path("gone.zip"),
         QStringLiteral("%1: a.xml\nBaggage directory does not exist!\n").arg(path("gone.zip"))},
    };
    for (const auto &[input, message] : cases) {
        const ExportRun run = Export({input});
        EXPECT_EQ(run.exitCode, 1) << input.toStdString();
        EXPECT_EQ(run.err, message);
    }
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
    // Run without --show-ids, so names carry no bracketed number and the inner course's ID 7 does
    // not appear in the expected rows.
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

// Bad usage exits 2, an input that cannot be opened 1; a command word's help is its own.
TEST(Export, CommandLineFaultsAreReportedWithTheirExitCodes)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})}});
    // A directory with the .zip ending passes a check of the name alone and has to be refused for
    // what it is.
    QDir(dir.path()).mkdir(QStringLiteral("folder.zip"));
    // Opening a pipe for reading normally blocks until a writer appears, and none ever does here.
    // The export must notice the file type instead of waiting.
    ASSERT_EQ(
        ::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("pipe.zip"))).constData(), 0600), 0);
    struct Case
    {
        QStringList args;
        int exitCode;
        // A fragment that must occur somewhere in the error text, so the wording around it may
        // change.
        QString errPart;
    };
    const Case cases[] = {
        {{QStringLiteral("-x"), zip}, 2, QStringLiteral("Unknown option 'x'")},
        {{QStringLiteral("--group"), QStringLiteral("teams"), zip},
         2,
         QStringLiteral("--group takes courses or users")},
        {{}, 2, QStringLiteral("usage: korvata-designer export")},
        {{QStringLiteral("/nonexistent.txt")}, 1, QStringLiteral("is not a course (.bag)")},
        {{dir.filePath(QStringLiteral("missing.zip"))},
         1,
         QStringLiteral("No such file or directory")},
        {{dir.filePath(QStringLiteral("folder.zip"))}, 1, QStringLiteral("Is a directory")},
        {{dir.filePath(QStringLiteral("pipe.zip"))}, 1, QStringLiteral("FIFO")},
    };
    for (const Case &c : cases) {
        const ExportRun run = Export(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(c.errPart)) << run.err.toStdString();
        EXPECT_EQ(run.out, QString()) << c.args.join(' ').toStdString();
    }
    // Help that was asked for goes to standard output with code 0, whereas the usage text for
    // missing arguments goes to standard error with code 2.
    const ExportRun help = Export({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("usage: korvata-designer export")));
    EXPECT_TRUE(help.out.contains(QStringLiteral("category results"))) << help.out.toStdString();

    // A second file is named, not silently dropped.
    const ExportRun two = Export({zip, dir.filePath(QStringLiteral("other.zip"))});
    EXPECT_EQ(two.exitCode, 0);
    EXPECT_TRUE(two.err.contains(QStringLiteral("other.zip\" is left out")))
        << two.err.toStdString();
}

// The output is never one of the inputs, and a write that fails is an error.
TEST(Export, OutputsThatWouldLoseDataAreRefused)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"), LearnerPlan("anna", "", "", "French", {80})}});
    // Taken before the run, so the comparison below proves the archive's bytes are untouched and
    // not merely that an error was printed.
    const QByteArray before = ReadFile(zip);
    const ExportRun same = Export({QStringLiteral("-o"), zip, zip});
    EXPECT_EQ(same.exitCode, 1);
    EXPECT_TRUE(same.err.contains(QStringLiteral("also an input"))) << same.err.toStdString();
    EXPECT_EQ(ReadFile(zip), before);

    // On Linux /dev/full opens normally but every write fails with "no space left", so this
    // reaches the write error and not the open error.
    const ExportRun full = Export({QStringLiteral("-o"), QStringLiteral("/dev/full"), zip});
    EXPECT_EQ(full.exitCode, 1) << full.err.toStdString();

    // Export reads standard output through a pipe, so the process is set up by hand to send the
    // table itself to the full device. The redirection has to be set before start.
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(DesignerProgram(), {QStringLiteral("export"), zip});
    p.waitForFinished(120000);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("No space left on device"));
}

// Nesting as deep as the reader takes, and result sums at the 32-bit limit, go through the
// whole export without a crash and without wrapping.
TEST(Export, DeepPlansAndHugeSumsAreShownSoundly)
{
    QTemporaryDir dir;
    QStringList lines{QStringLiteral("<course Name=\"French\">")};
    // Deep enough to expose code that uses a stack frame per level, in reading, totalling or
    // printing.
    const int depth = 60000;
    for (int i = 0; i < depth; ++i)
        lines << QStringLiteral("<folder>");
    lines << QStringLiteral("<exercise ID=\"1\" ContentAvailableCount=\"1\" "
                            "ContentResultSum=\"2147483647\"/>")
          << QStringLiteral("<exercise ID=\"2\" ContentAvailableCount=\"1\" "
                            "ContentResultSum=\"2147483647\"/>");
    for (int i = 0; i < depth; ++i)
        lines << QStringLiteral("</folder>");
    lines << QStringLiteral("</course>");
    const QString zip = dir.filePath(QStringLiteral("deep.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"), PlanXml(QStringLiteral("UserName=\"anna\""), lines)}});
    const ExportRun run = Export({zip});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One header, the root and the course, one row for each folder, and the two exercises: 60005
    // rows.
    ASSERT_EQ(rows.size(), 1 + 2 + depth + 2);
    // The innermost folder totals two results at the limit: saturated, never negative.
    const QStringList folder = CsvFields(rows[rows.size() - 3]);
    EXPECT_EQ(folder[1], QStringLiteral("Folder"));
    EXPECT_FALSE(folder[6].startsWith(QLatin1Char('-'))) << folder[6].toStdString();
    // The sum of 4294967294 is held at 2147483647 and divided by two exercises, giving 1073741823.
    // A wrapped 32-bit sum would be -2 and show as -1.
    EXPECT_EQ(folder[6], QStringLiteral("1073741823"));
}

// A tutor's folder whose stored name holds a line break: the quoted cell keeps the break, and
// the line after it goes on with the row (the rows of archive plans are written ahead and copied
// back with their depths, which must not land inside a cell).
TEST(Export, ALineBreakInANameStaysInsideItsQuotedCell)
{
    QTemporaryDir dir;
    const QStringList lines{
        QStringLiteral("<course Name=\"French\">"),
        QStringLiteral("<folder ID=\"800001\" Name=\"Two&#10;lines\" States=\"[npsNameStored]\">"),
        QStringLiteral("<exercise ID=\"1\" ContentAvailableCount=\"1\" ContentResultSum=\"80\"/>"),
        QStringLiteral("</folder>"), QStringLiteral("</course>")};
    const QString zip = dir.filePath(QStringLiteral("names.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"), PlanXml(QStringLiteral("UserName=\"anna\""), lines)},
                   {QStringLiteral("b.xml"), PlanXml(QStringLiteral("UserName=\"bob\""), lines)}});
    const ExportRun run = Export({zip});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.count(QStringLiteral(",Folder,\"Two\nlines\",")), 2) << run.out.toStdString();
    // Every other line starts with its depth and has the header's number of cells.
    QStringList rows = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (qsizetype i = rows.size() - 1; i > 0; --i)
        if (rows[i - 1].endsWith(QLatin1String("\"Two")))
            rows[i - 1] += QLatin1Char('\n') + rows.takeAt(i);
    const qsizetype cells = CsvFields(rows.first()).size();
    for (const QString &row : rows.mid(1)) {
        EXPECT_TRUE(row.front().isDigit()) << row.toStdString();
        EXPECT_EQ(CsvFields(row).size(), cells) << row.toStdString();
    }
}

namespace {
// A plan of one learner whose folder "Unit" (500) holds the exercises.
QByteArray ScoredPlan(const QString &user, const QString &course,
                      const std::vector<std::pair<int, int>> &exercises)
{
    // The qualification is needed: inside this namespace the plain name finds the three-argument
    // function, which hides the one from apptest.
    return apptest::ScoredPlan(user, course, QStringLiteral("Unit"), 500, exercises);
}

// Depth, type and name of each line after the header, and the result column.
QStringList Shape(const QString &table)
{
    QStringList shape;
    for (const QString &line : table.split(QLatin1Char('\n')).mid(1)) {
        if (line.isEmpty())
            continue;
        const QStringList fields = CsvFields(line);
        // Field 6 is the result; value() gives an empty string if a line is too short, so a
        // malformed row shows up as a mismatch and not as a failed index.
        shape << fields.mid(0, 3).join(QLatin1Char('|')) + QLatin1Char('|') + fields.value(6);
    }
    return shape;
}
} // namespace

TEST(Export, FilterOptionsShowMatchingRowsWithTheirAncestorsAndUnfilteredTotals)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, {{QStringLiteral("a.xml"),
                    ScoredPlan("anna", "French", {{1000, 80}, {1001, 30}, {1002, -1}})},
                   {QStringLiteral("b.xml"), ScoredPlan("bob", "French", {{1000, 90}, {1001, -1}})},
                   {QStringLiteral("c.xml"), ScoredPlan("Joanna", "Spanish", {{1000, 100}})}});
    const QString root = QStringLiteral("0|Root|[-1] French|");
    struct Case
    {
        QStringList options;
        QStringList shape;
    };
    // The group totals (first line) stay those of all plans: (80 + 30 + 0 + 90 + 0) / 5 = 40.
    const Case cases[] = {
        // Plans and folders below 50 show for themselves, as leaves do: bob's 45.
        {{QStringLiteral("--below"), QStringLiteral("50")},
         {root + "40", "1|Course|[-1] anna|36", "2|Folder|[500] Unit|36", "3|Exercise|[1001] ?|30",
          "1|Course|[-1] bob|45", "2|Folder|[500] Unit|45"}},
        {{QStringLiteral("--not-done")},
         {root + "40", "1|Course|[-1] anna|36", "2|Folder|[500] Unit|36", "3|Exercise|[1002] ?|",
          "1|Course|[-1] bob|45", "2|Folder|[500] Unit|45", "3|Exercise|[1001] ?|"}},
        // Either leaf rule, inside the plans of learners containing "ANN" (without case).
        {{QStringLiteral("--learner"), QStringLiteral("ANN"), QStringLiteral("--below"),
          QStringLiteral("50"), QStringLiteral("--not-done")},
         {root + "40", "1|Course|[-1] anna|36", "2|Folder|[500] Unit|36", "3|Exercise|[1001] ?|30",
          "3|Exercise|[1002] ?|"}},
        // A learner alone shows the whole plans; "joanna" is in another course group.
        {{QStringLiteral("--learner"), QStringLiteral("oan")},
         {"0|Root|[-1] Spanish|100", "1|Course|[-1] Joanna|100", "2|Folder|[500] Unit|100",
          "3|Exercise|[1000] ?|100"}},
        {{QStringLiteral("--learner"), QStringLiteral("nobody")}, {}},
    };
    for (const Case &c : cases) {
        const ExportRun run = Export(c.options + QStringList{QStringLiteral("--show-ids"), zip});
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        EXPECT_EQ(Shape(run.out), c.shape) << c.options.join(' ').toStdString();
    }

    const ExportRun bad = Export({QStringLiteral("--below"), QStringLiteral("half"), zip});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("--below takes a number from 0 to 101")))
        << bad.err.toStdString();
    const ExportRun help = Export({QStringLiteral("--help")});
    for (const char *option : {"--learner <TEXT>", "--below <N>", "--not-done"})
        EXPECT_TRUE(help.out.contains(QLatin1String(option))) << option;
}

namespace {
// A zip archive written byte by byte: the stored entries of a real archive placed again at the
// offsets a test chooses, so that entries can share data or repeat it.
class RawZip
{
public:
    // The local header and data of the first entry of a real archive, and its central fields.
    explicit RawZip(const QByteArray &archive)
    {
        const qsizetype dataEnd =
            30 + U16(archive, 26) + U16(archive, 28) + qsizetype(U32(archive, 18));
        m_local = archive.left(dataEnd);
        m_nameLength = U16(archive, 26);
    }
    // Appends a copy of the stored entry under a name of the same length; returns its offset.
    quint32 AddLocal(const QByteArray &name)
    {
        const quint32 offset = quint32(m_bytes.size());
        QByteArray local = m_local;
        local.replace(30, m_nameLength, name.left(m_nameLength));
        m_bytes += local;
        return offset;
    }
    // Lists an entry whose data is the local entry at offset.
    void AddCentral(const QByteArray &name, quint32 offset)
    {
        QByteArray c("PK\x01\x02", 4);
        c += QByteArray::fromHex("1400") + m_local.mid(4, 26); // made by, then the local fields
        c.replace(28, 2, Le16(quint16(name.size())));
        c.replace(30, 2, Le16(0)); // no extra field
        c += QByteArray(10, '\0'); // comment length, disk, attributes
        c += Le32(offset);
        c += name;
        m_central += c;
        ++m_count;
    }
    QByteArray Bytes() const
    {
        QByteArray end("PK\x05\x06", 4);
        end += QByteArray(4, '\0') + Le16(m_count) + Le16(m_count) +
               Le32(quint32(m_central.size())) + Le32(quint32(m_bytes.size())) + Le16(0);
        return m_bytes + m_central + end;
    }

private:
    static quint16 U16(const QByteArray &b, qsizetype at)
    {
        return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
    }
    static quint32 U32(const QByteArray &b, qsizetype at)
    {
        return U16(b, at) | quint32(U16(b, at + 2)) << 16;
    }
    static QByteArray Le16(quint16 v) { return QByteArray(1, char(v & 0xFF)) + char(v >> 8); }
    static QByteArray Le32(quint32 v) { return Le16(quint16(v)) + Le16(quint16(v >> 16)); }

    QByteArray m_local;
    qsizetype m_nameLength = 0;
    QByteArray m_bytes;
    QByteArray m_central;
    quint16 m_count = 0;
};
} // namespace

// Archives that inflate far beyond their size are refused before anything is inflated: entries
// that share their stored data, and entries that together pass the setting
// Archive/MaxArchiveBytes though each stays below the limit of one entry.
TEST(Export, ArchivesThatInflateBeyondTheirLimitsAreRefused)
{
    QTemporaryDir dir;
    const auto path = [&dir](const QString &name) { return dir.filePath(name); };
    WriteZip(path("plan.zip"),
             {{QStringLiteral("p000.xml"), LearnerPlan("anna", "", "", "French", {80})}});
    // An 8 MiB entry that stores in a few kilobytes.
    QByteArray padded = LearnerPlan("bob", "", "", "French", {90});
    padded +=
        QByteArray("\r\n").repeated(((8 << 20) - padded.size()) / 2); // blank lines at the end
    WriteZip(path("large.zip"), {{QStringLiteral("p000.xml"), padded}});

    RawZip shared(ReadFile(path("plan.zip")));
    const quint32 offset = shared.AddLocal("p000.xml");
    for (int i = 0; i < 20000; ++i)
        shared.AddCentral(QByteArray("p") + QByteArray::number(i) + ".xml", offset);
    WriteFile(path("shared.zip"), shared.Bytes());

    RawZip many(ReadFile(path("large.zip")));
    for (int i = 0; i < 300; ++i) {
        const QByteArray name = QByteArray::number(1000 + i).right(3).prepend('p') + ".xml";
        many.AddCentral(name, many.AddLocal(name));
    }
    WriteFile(path("many.zip"), many.Bytes());
    ASSERT_LT(QFileInfo(path("many.zip")).size(), 8 << 20);

    const struct
    {
        QString file;
        QString reason;
    } rows[] = {
        {"shared.zip", "the entries \"p0.xml\" and \"p1.xml\" share stored bytes"},
        {"many.zip", QStringLiteral("the entries inflate to %1 bytes in all, more than the limit "
                                    "of 1073741824 bytes (setting Archive/MaxArchiveBytes)")
                         .arg(300 * padded.size())},
    };
    for (const auto &row : rows) {
        const ExportRun run = Export({path(row.file)});
        EXPECT_EQ(run.exitCode, 1) << row.file.toStdString();
        EXPECT_EQ(
            run.err,
            QStringLiteral("Cannot read archive \"%1\": %2\n").arg(path(row.file), row.reason));
        EXPECT_EQ(run.out, QString());
    }
    // Each entry of the archive of repeated entries is sound on its own.
    const ExportRun one = Export({path("large.zip")});
    EXPECT_EQ(one.exitCode, 0) << one.err.toStdString();
}
