// SPDX-License-Identifier: MIT
// korvata-gen as a real process: names are file names only, everything is checked before the
// first file is written, and bad usage exits with 2.
#include "bagtestutil.h"
#include "util/qtprinters.h"

#include <QDir>
#include <QProcess>
#include <QtEndian>

namespace {

// Runs the korvata-gen binary as a child process and checks its exit code, its messages and the
// files it leaves in a temporary folder. Bad command lines must leave that folder empty, good ones
// must produce a fixed set of files, and equal seeds must give equal plan archives. Generated
// baggages are opened again through TBaggage, and the core archive is unpacked with the system's
// unzip.
struct ToolRun
{
    int code = -1;
    QString out;
    QString err;
};

// Waits up to two minutes for the tool and returns its result. A non-empty timeZone is passed to
// the child as TZ; this process keeps its own zone.
ToolRun Gen(const QStringList &args, const QString &timeZone = {})
{
    QString bin = qEnvironmentVariable("KORVATA_BIN_DIR");
    if (bin.isEmpty())
        bin = QStringLiteral(KORVATA_BINARY_DIR "/bin");
    QProcess p;
    if (!timeZone.isEmpty()) {
        // Setting a process environment replaces the inherited one entirely, so the copy of the
        // system's variables keeps PATH and the rest available to the child.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TZ", timeZone);
        p.setProcessEnvironment(env);
    }
    p.start(bin + "/korvata-gen", args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// Small counts keep the generated course small. The output folder is left out, since each caller
// adds its own --out.
const QStringList kSmall = {"--exercises",      "3", "--dialogs", "2", "--words", "5",
                            "--features",       "2", "--texts",   "5", "--plans", "2",
                            "--nodes-per-plan", "3"};

TEST(GenTool, WritesNothingOutsideItsFolderAndNothingOnBadInput)
{
    QTemporaryDir top;
    const QString out = top.filePath("out");
    const QString generate = "usage: korvata-gen [options] --out DIR\n";
    const QString media = "usage: korvata-gen media DIR FILE...\n";
    // In the media rows the good ok.png comes before the bad name, so a tool that wrote files as
    // it went would leave it behind. Only the first bad name is reported: /abs.wav is not
    // mentioned.
    const struct
    {
        QStringList args;
        QString err;
    } rows[] = {
        {kSmall + QStringList{"--name", "../escape.bag", "--out", out},
         "korvata-gen: --name \"../escape.bag\" is not a file name (no folders, no \"..\")\n" +
             generate},
        {kSmall + QStringList{"--name", top.filePath("abs.bag"), "--out", out},
         QString("korvata-gen: --name \"%1\" is not a file name (no folders, no \"..\")\n")
                 .arg(top.filePath("abs.bag")) +
             generate},
        {{"media", out, "ok.png", "../evil.png", "/abs.wav"},
         "korvata-gen: media \"../evil.png\" is not a file name (no folders, no \"..\")\n" + media},
        {{"media", out, "ok.png", "note.txt"},
         "korvata-gen: No media of the kind of note.txt (use .png or .wav)\n" + media},
        {{"--bogus", "--out", out}, "korvata-gen: Unknown option 'bogus'.\n" + generate},
        {{"--plans", "many", "--out", out},
         "korvata-gen: --plans: 'many' is not a valid integer value\n" + generate},
        {{"--plans", "2"}, "korvata-gen: --out is required\n" + generate},
        {{"--out", out, "extra"}, "korvata-gen: Unexpected argument \"extra\".\n" + generate},
        {{"media", out}, "korvata-gen: Missing arguments.\n" + media},
    };
    for (const auto &row : rows) {
        const ToolRun r = Gen(row.args);
        EXPECT_EQ(r.code, 2) << row.args.join(' ').toStdString();
        EXPECT_EQ(r.err, row.err);
    }
    // "../escape.bag" taken from out would land directly in top, as would abs.bag, so an empty top
    // rules out both. It also shows that out itself was not created.
    EXPECT_EQ(QDir(top.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST(GenTool, HelpOfEachCommandAndTheWritingForms)
{
    QTemporaryDir top;
    const ToolRun help = Gen({"media", "--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith("usage: korvata-gen media DIR FILE...\n"))
        << help.out.toStdString();
    // The command can be written out as "generate" or left away, as the runs with kSmall do.
    const ToolRun generateHelp = Gen({"generate", "--help"});
    EXPECT_EQ(generateHelp.code, 0);
    EXPECT_TRUE(generateHelp.out.contains("--nodes-per-plan <N>"));

    ASSERT_EQ(Gen(kSmall + QStringList{"--name", "my course.bag", "--out", top.path()}).code, 0);
    ASSERT_EQ(Gen({"media", top.filePath("m"), "a.png", "b.WAV"}).code, 0);
    // The core archive takes its name from the baggage, with _CORE.ZIP in place of .bag. The
    // folder m does not show up because only files are listed.
    EXPECT_EQ(QDir(top.path()).entryList(QDir::Files),
              QStringList({"my course.bag", "my course_CORE.ZIP", "plans.zip"}));
    EXPECT_EQ(QDir(top.filePath("m")).entryList(QDir::Files), QStringList({"a.png", "b.WAV"}));
    TBaggage bag;
    bag.Open(top.filePath("my course.bag"));
    EXPECT_FALSE(ReadItem(bag, "Dict.wav").isEmpty());
    // The core archive that opening the course from a server unpacks: one core baggage.
    QProcess unzip;
    // Needs an unzip program on the PATH; without one the wait below fails and ends the test.
    unzip.start("unzip", {"-q", "-o", top.filePath("my course_CORE.ZIP"), "-d", top.filePath("u")});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    ASSERT_EQ(unzip.exitCode(), 0);
    EXPECT_EQ(QDir(top.filePath("u")).entryList(QDir::Files), QStringList({"my course_CORE.BAG"}));
    bag.Open(top.filePath("u/my course_CORE.BAG"));
    EXPECT_EQ(bag.Objects().Count(), 2);
}

// Plan archives carry the time stamp 2024-01-01 00:00 whatever the clock and the time zone, so
// that a seed gives the same bytes on every machine.
TEST(GenTool, SameSeedGivesTheSamePlanArchiveInEveryTimeZone)
{
    QTemporaryDir top;
    QByteArray first;
    // POSIX zone strings count westward, so JST-9 is nine hours ahead of UTC and PST8PDT eight
    // behind. Local midnight therefore falls at three different moments.
    for (const QString zone : {"UTC0", "JST-9", "PST8PDT"}) {
        const QString out = top.filePath(zone);
        ASSERT_EQ(Gen(kSmall + QStringList{"--seed", "7", "--out", out}, zone).code, 0);
        QFile zip(out + "/plans.zip");
        ASSERT_TRUE(zip.open(QIODevice::ReadOnly));
        const QByteArray bytes = zip.readAll();
        // The first zone's archive becomes the reference for the other two.
        if (first.isEmpty())
            first = bytes;
        EXPECT_EQ(bytes, first) << zone.toStdString();
    }
    // The first entry's local header: signature, then its MS-DOS time (0:00) and date.
    ASSERT_GT(first.size(), 14);
    EXPECT_TRUE(first.startsWith("PK\x03\x04"));
    EXPECT_EQ(qFromLittleEndian<quint16>(first.constData() + 10), 0);
    // MS-DOS dates hold the years since 1980 from bit 9, the month from bit 5 and the day below:
    // 44 * 512 + 32 + 1 = 22561.
    EXPECT_EQ(qFromLittleEndian<quint16>(first.constData() + 12), (2024 - 1980) << 9 | 1 << 5 | 1);
}

} // namespace
