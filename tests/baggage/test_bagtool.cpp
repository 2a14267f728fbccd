// SPDX-License-Identifier: MIT
// korvata-bag as a real process: pack, list and extract.
#include "bagtestutil.h"
#include "util/qtprinters.h"
#include "util/settings.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <zlib.h>

namespace {

// Runs the korvata-bag binary as a child process and judges it by exit code, standard output and
// standard error. Each fixture test gets its own temporary folder, writes input files or baggages
// there, runs the tool on them and compares what it printed and what it left on disk. Results are
// also read back in this process through TBaggage, so the tool's own reading is not the only
// witness. Exit code 1 stands for work that was refused, 2 for a command line that could not be
// understood.
struct ToolRun
{
    int code = -1;
    QString out;
    QString err;
};

// Blocks until the tool ends, then collects both streams. KORVATA_BIN_DIR in the environment wins
// over the build folder compiled in as KORVATA_BINARY_DIR, so the tests can run against binaries
// kept elsewhere.
ToolRun Tool(const QStringList &args)
{
    QString bin = qEnvironmentVariable("KORVATA_BIN_DIR");
    if (bin.isEmpty())
        bin = QStringLiteral(KORVATA_BINARY_DIR "/bin");
    QProcess p;
    p.start(bin + "/korvata-bag", args);
    // An ASSERT would not compile here, because it returns without a value. After a timeout of 60
    // seconds the failure is recorded and the function still returns what it has.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

// The folder is a member, so every test starts with an empty one and it is removed with the
// fixture.
class BagTool : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

// Packs the same four files once per row, checks the listing field by field, then compares the
// contents along two routes: files written by the tool's extract and items read through TBaggage.
TEST_F(BagTool, PackedBaggagesReadBackByteForByte)
{
    // The inputs cover an empty item, mixed case, and a name of exactly 12 characters,
    // ABCDEFGH.AMB, which is the longest that pack accepts. The map orders its keys by case:
    // ABCDEFGH.AMB, Voice.WAV, empty.txt, intro.adb.
    const QMap<QString, QByteArray> files = {
        {"intro.adb", Pattern(5000, 1)},
        {"Voice.WAV", Pattern(70000, 2)},
        {"empty.txt", QByteArray()},
        {"ABCDEFGH.AMB", Pattern(12, 3)},
    };
    QStringList inputs;
    for (auto it = files.begin(); it != files.end(); ++it) {
        WriteFile(path(it.key()), it.value());
        inputs.append(path(it.key()));
    }
    const struct
    {
        QStringList options;
        int version;
        int priority;
        // True when a pattern in the row covers Voice.WAV. The third row gives the pattern as
        // *.wav and still expects a match, so patterns ignore case; the fourth shows that
        // --scramble may be repeated.
        bool scrambleWav;
    } rows[] = {
        {{"--version", "2"}, 2, 0, false},
        {{}, 3, 0, false},
        {{"--compress", "--priority", "-3", "--scramble", "*.wav"}, 3, -3, true},
        {{"--version", "3", "--scramble", "*.WAV", "--scramble", "intro.*"}, 3, 0, true},
    };
    int n = 0;
    for (const auto &row : rows) {
        const QString bag = path(QString("out%1.bag").arg(++n));
        SCOPED_TRACE(bag.toStdString());
        ToolRun pack = Tool(QStringList{"pack", bag} + row.options + inputs);
        ASSERT_EQ(pack.code, 0) << pack.err.toStdString();

        ToolRun list = Tool({"list", bag});
        ASSERT_EQ(list.code, 0) << list.err.toStdString();
        QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
        // Four items and four closing lines (version, priority, build stamp, continuation) make
        // eight. The loop below indexes into the list, so a wrong count has to stop the test here.
        ASSERT_EQ(lines.size(), files.size() + 4);
        // Items sorted by name without case: name, size, offset, flags.
        QStringList sorted = files.keys();
        // Moves Voice.WAV from second place to last: the listing runs ABCDEFGH.AMB, empty.txt,
        // intro.adb, Voice.WAV, unlike the order of the map's keys.
        std::sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        for (int i = 0; i < sorted.size(); ++i) {
            const QStringList f = lines[i].split(' ', Qt::SkipEmptyParts);
            ASSERT_EQ(f.size(), 4);
            const QString name = sorted[i];
            EXPECT_EQ(f[0], name);
            EXPECT_EQ(f[1].toInt(), files[name].size());
            // Voice.WAV is scrambled in the third and fourth rows, intro.adb only in the fourth,
            // where the options hold the exact string "intro.*". Other items must show 0x00.
            const bool scrambled =
                row.scrambleWav && (name.endsWith(".WAV") ||
                                    (row.options.contains("intro.*") && name.startsWith("intro")));
            EXPECT_EQ(f[3], scrambled ? "0x08" : "0x00") << name.toStdString();
        }
        EXPECT_EQ(lines[files.size()], QString("version: %1").arg(row.version));
        EXPECT_EQ(lines[files.size() + 1], QString("priority: %1").arg(row.priority));
        // Only the label is compared; the value of the stamp is left open.
        EXPECT_TRUE(lines[files.size() + 2].startsWith("build stamp: "));
        EXPECT_EQ(lines[files.size() + 3], "continuation: 0");

        const QString out = path(QString("x%1").arg(n));
        ToolRun extract = Tool(QStringList{"extract", bag} + files.keys() + QStringList{"-o", out});
        ASSERT_EQ(extract.code, 0) << extract.err.toStdString();
        TBaggage baggage;
        baggage.Open(bag);
        for (auto it = files.begin(); it != files.end(); ++it) {
            TMemoryStream extracted;
            extracted.LoadFromFile(QDir(out).filePath(it.key()));
            EXPECT_EQ(extracted.Data(), it.value()) << it.key().toStdString();
            // The item is asked for in upper case, so "intro.adb" is looked up as "INTRO.ADB" and
            // must still be found. Scrambled items have to come back as the plain bytes too.
            EXPECT_EQ(ReadItem(baggage, it.key().toUpper()), it.value());
        }
    }
}

// Each row must fail with exactly the expected message. The rows also separate the two exit codes:
// a priority of 300 is understood but out of range, giving 1, while the unknown --level gives 2
// and adds the usage.
TEST_F(BagTool, RefusesWhatDoesNotFit)
{
    WriteFile(path("longer-name.txt"), "x");
    WriteFile(path("ok.txt"), "x");
    // sub/ok.txt is never created, so that row fails on its second input after a good first one.
    const struct
    {
        QStringList args;
        int code;
        QString err;
    } rows[] = {
        {{"pack", path("o.bag"), path("longer-name.txt")},
         1,
         QString("korvata-bag: cannot pack \"%1\": item name \"longer-name.txt\" is longer than 12 "
                 "characters\n")
             .arg(path("longer-name.txt"))},
        {{"pack", path("o.bag"), "--version", "2", "--compress", path("ok.txt")},
         1,
         "korvata-bag: Compression, priority, build stamp, continuation and scrambled items need "
         "a version-3 baggage!\n"},
        {{"pack", path("o.bag"), path("ok.txt"), path("sub/ok.txt")},
         1,
         QString("korvata-bag: Cannot open file \"%1\". No such file or directory\n")
             .arg(path("sub/ok.txt"))},
        {{"pack", path("o.bag"), "--priority", "300", path("ok.txt")},
         1,
         "korvata-bag: --priority must lie between -128 and 127\n"},
        {{"pack", path("o.bag"), "--level", path("ok.txt")},
         2,
         "korvata-bag: Unknown option 'level'.\nusage: korvata-bag pack OUT [--version 2|3] "
         "[--compress] [--priority N] [--scramble PATTERN] FILE...\n"},
        {{"list", path("ok.txt")},
         1,
         QString("korvata-bag: GetBaggageLocation failed for \"%1\"!\n").arg(path("ok.txt"))},
    };
    for (const auto &row : rows) {
        ToolRun r = Tool(row.args);
        EXPECT_EQ(r.code, row.code) << row.args.join(' ').toStdString();
        EXPECT_EQ(r.err, row.err);
    }
    // All the pack rows name the same o.bag, so one check after the loop shows that none of them
    // left an output behind, not even the one whose first input was good.
    EXPECT_FALSE(QFileInfo::exists(path("o.bag")));
}

// The files named in these rows do not exist, yet the errors speak of the arguments: the command
// line is checked before any file is opened.
TEST_F(BagTool, CommandLines)
{
    const struct
    {
        QStringList args;
        int code;
        QString out; // the start of standard output
        QString err;
    } rows[] = {
        {{"pack", "--help"}, 0, "usage: korvata-bag pack OUT [--version 2|3]", ""},
        {{"dump", "-h"}, 0, "usage: korvata-bag dump BAG TABLE\n", ""},
        {{"--help"}, 0, "usage:\n  korvata-bag list FILE\n", ""},
        {{"list"}, 2, "", "korvata-bag: Missing arguments.\nusage: korvata-bag list FILE\n"},
        {{"list", "a", "b"},
         2,
         "",
         "korvata-bag: Unexpected argument \"b\".\nusage: korvata-bag list FILE\n"},
        {{"table", "--bogus", "a", "b"},
         2,
         "",
         "korvata-bag: Unknown option 'bogus'.\nusage: korvata-bag table IN.csv OUT.ADB\n"},
        {{"extract", "a", "X", "-o"},
         2,
         "",
         "korvata-bag: Missing value after '-o'.\nusage: korvata-bag extract FILE ITEM... [-o "
         "DIR]\n"},
    };
    for (const auto &row : rows) {
        const ToolRun r = Tool(row.args);
        EXPECT_EQ(r.code, row.code) << row.args.join(' ').toStdString();
        // Output is compared by its beginning, and an empty expectation skips the check. Standard
        // error is compared whole, so the help rows also require it to be empty.
        EXPECT_TRUE(row.out.isEmpty() || r.out.startsWith(row.out)) << r.out.toStdString();
        EXPECT_EQ(r.err, row.err);
    }
    // Kept out of the table because only the start of this message is compared; the general usage
    // text follows it.
    const ToolRun typo = Tool({"lsit", "x"});
    EXPECT_EQ(typo.code, 2);
    EXPECT_TRUE(typo.err.startsWith("korvata-bag: unknown command \"lsit\"\nusage:\n"));
}

TEST_F(BagTool, ExtractWritesNothingWhenAnItemIsMissing)
{
    TBaggageWriter w;
    w.AddItem("HERE", "here");
    w.SaveToFile(path("b.bag"));
    // HERE comes first and does exist, so a tool that extracted item by item would have written it
    // before noticing that GONE is missing.
    ToolRun r = Tool({"extract", path("b.bag"), "HERE", "GONE", "-o", path("out")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "korvata-bag: item \"GONE\" is not in the baggage\n");
    EXPECT_FALSE(QFileInfo::exists(path("out/HERE")));
}

// Lists and extracts a baggage appended to an executable stub, then lets extraction carry on into
// a second baggage beside it.
TEST_F(BagTool, ListsTheBaggageOfAnExecutable)
{
    TBaggageWriter w;
    // The lowest value of a signed byte; the listing must print it with its sign.
    w.SetContinuation(-128);
    w.AddItem("INSIDE", "12345");
    WriteFile(path("P.EXE"), w.BuildAppended(TBaggageWriter::ExecutableStub(0, 100)));
    ToolRun r = Tool({"list", path("P.EXE")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // Compared with its spaces, so this also pins the column layout, which the splitting in the
    // first test does not see.
    EXPECT_TRUE(r.out.startsWith("INSIDE                5        158 0x00\n"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("continuation: -128\n"));
    // Extraction follows the chain into P.bag, as the designer would.
    TBaggageWriter next;
    next.AddItem("OUTSIDE", "678");
    // Written only after the listing, which therefore has to work while P.bag does not exist.
    next.SaveToFile(path("P.bag"));
    // The names are given in lower case, but the files must appear under the stored names,
    // o/INSIDE and o/OUTSIDE.
    ToolRun x = Tool({"extract", path("P.EXE"), "inside", "outside", "-o", path("o")});
    ASSERT_EQ(x.code, 0) << x.err.toStdString();
    for (const auto &[name, bytes] : {std::pair{"o/INSIDE", "12345"}, {"o/OUTSIDE", "678"}}) {
        TMemoryStream m;
        m.LoadFromFile(path(name));
        EXPECT_EQ(m.Data(), bytes);
    }
}

// A compressed directory of a few kilobytes that inflates to three million entries is refused
// before it is inflated; a directory within the limit (here lowered by the setting) lists.
TEST_F(BagTool, RefusesDirectoriesOfMoreEntriesThanTheLimit)
{
    constexpr quint32 kEntries = 3000000;
    const QByteArray directory(qsizetype(kEntries) * kBagEntrySizeV3, '\0');
    // Upper bound for the packed size, so compress2 cannot run out of room. It takes length as the
    // capacity and replaces it with the bytes really used.
    uLongf length = compressBound(uLong(directory.size()));
    QByteArray packed(qsizetype(length), '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef *>(packed.data()), &length,
                        reinterpret_cast<const Bytef *>(directory.constData()),
                        uLong(directory.size()), 9),
              Z_OK);
    // Cuts the unused tail. This must come before the header is filled in, since the compressed
    // length is taken from packed.size().
    packed.resize(qsizetype(length));
    TBagHeader header;
    header.SetSignature();
    header.SetVersion(kBagVersion3);
    header.SetEntryCount(kEntries);
    header.SetHeaderLength(kBagHeaderSizeMax);
    header.SetEntrySize(kBagEntrySizeV3);
    header.SetFlags(kBagFlagCompressed);
    header.SetCompressedLength(quint32(packed.size()));
    WriteFile(path("bomb.bag"),
              QByteArray(reinterpret_cast<const char *>(header.Bytes), kBagHeaderSizeMax) + packed);
    // Guards the premise of the test: the file stays under 262144 bytes although it announces
    // three million entries.
    ASSERT_LT(QFileInfo(path("bomb.bag")).size(), 256 * 1024);

    TBaggageWriter three;
    three.SetCompressed(true);
    for (const char *name : {"A", "B", "C"})
        three.AddItem(name, "x");
    three.SaveToFile(path("three.bag"));

    struct Row
    {
        QString file;
        qint64 limit; // 0: the default
        int code;
        QString err;
    };
    // The limit itself is allowed: three entries fail against 2 and pass against 3. The first row
    // runs on the default, 3000000 against 1000000.
    const Row rows[] = {
        {"bomb.bag", 0, 1,
         "korvata-bag: The baggage directory holds 3000000 entries, more than the limit of "
         "1000000 (setting Baggage/MaxDirectoryEntries)!\n"},
        {"three.bag", 2, 1,
         "korvata-bag: The baggage directory holds 3 entries, more than the limit of 2 (setting "
         "Baggage/MaxDirectoryEntries)!\n"},
        {"three.bag", 3, 0, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file.toStdString() + " " + std::to_string(row.limit));
        // The tool is a separate process, so the limit reaches it through the stored settings and
        // has to be set before the run. Removing the key brings back the default.
        if (row.limit > 0)
            OpenSettings()->setValue("Baggage/MaxDirectoryEntries", row.limit);
        else
            OpenSettings()->remove("Baggage/MaxDirectoryEntries");
        const ToolRun r = Tool({"list", path(row.file)});
        EXPECT_EQ(r.code, row.code);
        EXPECT_EQ(r.err, row.err);
        // A listing of three items has at least three lines; a refused one must print fewer.
        EXPECT_EQ(r.out.count('\n') >= 3, row.code == 0);
    }
    // Otherwise the limit of 3 from the last row would stay in the settings for later runs.
    OpenSettings()->remove("Baggage/MaxDirectoryEntries");
}

} // namespace
