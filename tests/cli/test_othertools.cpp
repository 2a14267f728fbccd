// SPDX-License-Identifier: MIT
// Files of the designer as other programs read them: the export's CSV in Python's csv module and
// pandas (every column under its own name, the dates in one form in every locale), and saved
// plan documents in Python's ElementTree (the same characters the designer reads).
#include "support/planfixtures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace apptest;

namespace {
// Reads the CSV with csv and pandas and prints what the test checks, one fact per line.
constexpr char kReader[] = R"py(
import csv, sys
import pandas as pd
path = sys.argv[1]
with open(path, newline='', encoding='utf-8') as f:
    header = next(csv.reader(f))
print('empty', sum(1 for h in header if not h.strip()))
print('repeated', len(header) - len(set(header)))
frame = pd.read_csv(path, keep_default_na=False, dtype=str)
print('renamed', sum(1 for a, b in zip(frame.columns, header) if a != b))
depth = pd.read_csv(path)['Depth']
print('depth', depth.dtype)
dates = frame[header[9]]
given = dates[(dates != '') & (dates != 'n/a')]
parsed = pd.to_datetime(given, format='%Y-%m-%dT%H:%M:%SZ', utc=True)
print('dated', len(given) > 10, 'unparsed', parsed.isna().sum())
print('first', parsed.min().isoformat())
)py";

QString Python()
{
    // The system's interpreter, whose packages the set-up installs.
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

bool HasPandas()
{
    QProcess p;
    p.start(Python(), {QStringLiteral("-c"), QStringLiteral("import pandas")});
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// Prints the Name of every folder of the entry, parsed by ElementTree from the archive.
constexpr char kFolderNames[] = R"py(
import sys, zipfile
import xml.etree.ElementTree as ET
with zipfile.ZipFile(sys.argv[1]) as archive:
    root = ET.fromstring(archive.read(sys.argv[2]))
for folder in root.iter('folder'):
    sys.stdout.buffer.write((folder.get('Name') + '\n').encode('utf-8'))
)py";
} // namespace

TEST(OtherTools, CsvColumnsHaveNamesOfTheirOwnAndIsoDatesInEveryLocale)
{
    if (!HasPandas())
        GTEST_SKIP() << "pandas is not installed (scripts/setup.sh installs python3-pandas)";
    // The demo's course names its columns from its textpool: one of them has no text, and one
    // is called like the node type column.
    QTemporaryDir dir;
    const QString zip = QStringLiteral(KORVATA_BINARY_DIR "/examples/demo/plans.zip");
    QStringList outputs;
    for (const char *locale : {"C.UTF-8", "de_DE.UTF-8"}) {
        const QString csv = dir.filePath(QStringLiteral("view-%1.csv").arg(outputs.size()));
        QProcess exporter;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(locale));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
        exporter.setProcessEnvironment(env);
        exporter.start(DesignerProgram(),
                       {QStringLiteral("export"), QStringLiteral("-o"), csv, zip});
        ASSERT_TRUE(exporter.waitForFinished(120000));
        ASSERT_EQ(exporter.exitCode(), 0) << exporter.readAllStandardError().toStdString();

        QProcess reader;
        reader.start(Python(), {QStringLiteral("-c"), QString::fromLatin1(kReader), csv});
        ASSERT_TRUE(reader.waitForFinished(120000));
        ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        outputs << QString::fromUtf8(reader.readAllStandardOutput());
        QFile file(csv);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        outputs << QString::fromUtf8(file.readAll());
    }
    // The plans' dates are in the plans' local time (UTC here).
    EXPECT_EQ(outputs[0].toStdString(), "empty 0\nrepeated 0\nrenamed 0\ndepth int64\n"
                                        "dated True unparsed 0\nfirst 2026-11-03T18:05:00+00:00\n");
    // The same file in either locale.
    EXPECT_EQ(outputs[2], outputs[0]);
    EXPECT_EQ(outputs[3], outputs[1]);
}

// A folder renamed to a text with characters that Windows-1252 holds at 0x80..0x9F: the saved
// document declares what its bytes are, so ElementTree reads the text as the designer does.
TEST(OtherTools, SavedPlansReadTheSameInAnotherXmlParser)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    WriteZip(zip, TwoFrenchLearners());
    const QString name = QString::fromUtf8("Preis 5 \u20AC \u2013 \u201Egut\u201C, M\u00FCller");
    QProcess edit;
    edit.start(DesignerProgram(), {QStringLiteral("edit"), zip, QStringLiteral("--rename"),
                                   QStringLiteral("500=") + name});
    ASSERT_TRUE(edit.waitForFinished(120000));
    ASSERT_EQ(edit.exitCode(), 0) << edit.readAllStandardError().toStdString();
    for (const Entries::value_type &entry : ReadZip(zip)) {
        QProcess reader;
        reader.start(Python(),
                     {QStringLiteral("-c"), QString::fromLatin1(kFolderNames), zip, entry.first});
        ASSERT_TRUE(reader.waitForFinished(60000));
        ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()), name + QLatin1Char('\n'))
            << entry.first.toStdString();
    }
}

// A plan that another XML writer rewrote exports the rows of the designer's own form of it, with
// the demo's course: the same captions, results, times and dates, and nothing on standard error.
// Each group begins with the form the others are compared with.
TEST(OtherTools, PlansRewrittenByOtherXmlWritersExportTheSameRows)
{
    QTemporaryDir dir;
    const QString demo = QStringLiteral(KORVATA_BINARY_DIR "/examples/demo/");
    ASSERT_TRUE(
        QFile::copy(demo + QStringLiteral("demo.bag"), dir.filePath(QStringLiteral("demo.bag"))));
    const struct
    {
        std::vector<const char *> fixtures;
        QString shown; // a cell of the first form's rows
    } groups[] = {
        {{"aschmidt_writer.xml", "aschmidt_elementtree.xml", "aschmidt_c14n.xml",
          "aschmidt_noblanks.xml"},
         QStringLiteral("51:30")},
        {{"umlauts_utf8.xml", "umlauts_utf16le.xml", "umlauts_utf16be.xml",
          "umlauts_ascii_refs.xml"},
         QStringLiteral("Unit 1: Hello and welcome")},
    };
    int run = 0;
    for (const auto &group : groups) {
        QStringList outputs;
        for (const char *name : group.fixtures) {
            QFile fixture(QStringLiteral(KORVATA_SOURCE_DIR "/tests/data/othertools/") +
                          QLatin1String(name));
            ASSERT_TRUE(fixture.open(QIODevice::ReadOnly)) << name;
            const QString zip = dir.filePath(QStringLiteral("plans-%1.zip").arg(run++));
            WriteZip(zip, {{QStringLiteral("aschmidt_english_a1.xml"), fixture.readAll()}});
            QProcess exporter;
            exporter.start(DesignerProgram(), {QStringLiteral("export"), zip});
            ASSERT_TRUE(exporter.waitForFinished(120000));
            EXPECT_EQ(exporter.exitCode(), 0) << name;
            EXPECT_EQ(exporter.readAllStandardError(), QByteArray()) << name;
            outputs << QString::fromUtf8(exporter.readAllStandardOutput());
        }
        ASSERT_TRUE(outputs[0].contains(group.shown)) << outputs[0].toStdString();
        for (qsizetype i = 1; i < outputs.size(); ++i)
            EXPECT_EQ(outputs[i].toStdString(), outputs[0].toStdString()) << group.fixtures[i];
    }
}

// What is not well-formed is no plan to report on: export, print and edit end with exit code 1
// and one line naming the archive, the entry, the line of the first problem and its reason (and
// how many more there are). Edit leaves the entry as it was.
TEST(OtherTools, MalformedPlansAreErrorsNamingTheArchiveTheEntryAndTheLine)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    const QString pdf = dir.filePath(QStringLiteral("tree.pdf"));
    const QString prefix = QStringLiteral("Cannot read archive \"%1\": a.xml: ").arg(zip);
    const QString left =
        QStringLiteral("a: reading it reported an error; its entry is left as it was\n");
    // Line 1 is the declaration, line 2 the parameters; the lines below begin at line 3.
    const struct
    {
        QStringList lines;
        QString message;
        bool read; // the plan is built from what could be read (edit reaches it)
    } cases[] = {
        {{"<course Name=\"French\">", "<folder Name=Unit ID=\"500\">", "<exercise ID=\"1000\"/>",
          "</folder>", "</course>"},
         "line 4: Illegal property string: \"Name=Unit ID=\"500\">\"",
         true},
        {{"<course Name=\"French\">", "<folder Name=\"Unit\" ID=\"500\">",
          "<exercise ID=\"1000' Done=\"True\"/>", "</folder>", "</course>"},
         "line 5: Illegal property string: \"ID=\"1000' Done=\"True\"/>\"",
         false}, // its ID holds the rest: no node is built
        {{"<course Name=\"French\">", "<folder Name=\"Unit\" ID=\"500\"", "<exercise ID=\"1000\"/>",
          "</folder>", "</course>"},
         "line 4: Tag without end: \"<folder Name=\"Unit\" ID=\"500\"\"",
         true},
        {{"<course Name='French>", "<folder Name=\"Unit\" ID=500>", "<exercise ID=\"1000\"/>",
          "<exercise ID=1001/>", "</folder>", "</course>"},
         "line 3: Illegal property string: \"Name='French>\" (and 2 more errors)",
         true},
        {{"<course Name=\"French\">", "<folder Name=\"Unit\"", "  ID=\"500\">",
          "<exercise ID=\"1000\"/>", "</folder>", "</course>"},
         "line 5: \"<\" expected (  ID=\"500\">)!",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        WriteZip(zip, {{QStringLiteral("a.xml"),
                        PlanXml(QStringLiteral("UserName=\"anna\""), c.lines)}});
        const QByteArray original = ReadFile(zip);
        const QString error = prefix + c.message + QLatin1Char('\n');
        const struct
        {
            QStringList args;
            QString err;
        } runs[] = {
            {{QStringLiteral("export"), zip}, error},
            {{QStringLiteral("print"), QStringLiteral("-o"), pdf, zip}, error},
            {{QStringLiteral("edit"), zip, QStringLiteral("--reset"), QStringLiteral("500")},
             c.read ? error + left : error},
        };
        for (const auto &r : runs) {
            QProcess p;
            p.start(DesignerProgram(), r.args);
            ASSERT_TRUE(p.waitForFinished(120000));
            EXPECT_EQ(p.exitCode(), 1) << r.args[0].toStdString();
            EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()), r.err)
                << r.args[0].toStdString();
            EXPECT_EQ(p.readAllStandardOutput(), QByteArray()) << r.args[0].toStdString();
        }
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_EQ(ReadFile(zip), original);

        // The same document as a file of its own: named by its path.
        const QString xml = dir.filePath(QStringLiteral("a.xml"));
        WriteFile(xml, PlanXml(QStringLiteral("UserName=\"anna\""), c.lines));
        QProcess p;
        p.start(DesignerProgram(), {QStringLiteral("export"), xml});
        ASSERT_TRUE(p.waitForFinished(120000));
        EXPECT_EQ(p.exitCode(), 1);
        EXPECT_EQ(QString::fromUtf8(p.readAllStandardError()),
                  QStringLiteral("Cannot read \"%1\": %2\n").arg(xml, c.message));
        EXPECT_EQ(p.readAllStandardOutput(), QByteArray());
    }
}

// An entry that a save rewrote reads in Info-ZIP's unzip as it was written: made on Unix (so its
// UTF-8 name is taken as UTF-8), dated by the save, without the old entry's time fields.
TEST(OtherTools, RewrittenEntriesAreUnixFilesOfTodayForUnzip)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("plans.zip"));
    ASSERT_TRUE(QFile::copy(
        QStringLiteral(KORVATA_SOURCE_DIR "/tests/data/othertools/infozip_nonascii_name.zip"),
        zip));
    QFile::setPermissions(zip, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QProcess edit;
    edit.start(DesignerProgram(),
               {QStringLiteral("edit"), zip, QStringLiteral("--reset"), QStringLiteral("500")});
    ASSERT_TRUE(edit.waitForFinished(120000));
    ASSERT_EQ(edit.exitCode(), 0) << edit.readAllStandardError().toStdString();

    const ProgramRun test = RunProgram(QStringLiteral("unzip"), {QStringLiteral("-t"), zip});
    EXPECT_EQ(test.exitCode, 0) << test.out.toStdString() << test.err.toStdString();
    EXPECT_TRUE(test.out.contains(QStringLiteral("No errors detected"))) << test.out.toStdString();
    const ProgramRun info = RunProgram(QStringLiteral("zipinfo"), {QStringLiteral("-v"), zip});
    EXPECT_TRUE(info.out.contains(QStringLiteral("operating system of origin:      Unix")))
        << info.out.toStdString();
    EXPECT_FALSE(info.out.contains(QStringLiteral("2020"))) << info.out.toStdString();
    const QString out = dir.filePath(QStringLiteral("out"));
    const ProgramRun extract =
        RunProgram(QStringLiteral("unzip"), {QStringLiteral("-q"), zip, QStringLiteral("-d"), out});
    EXPECT_EQ(extract.exitCode, 0) << extract.err.toStdString();
    EXPECT_TRUE(QFile::exists(out + QString::fromUtf8("/\u00C4rger_\u00E4.xml")))
        << QDir(out).entryList(QDir::Files).join(QLatin1Char(' ')).toStdString();
}
