// SPDX-License-Identifier: MIT
// korvata-bag as a real process against special files, outputs that are inputs and write
// failures: each is refused with a message and leaves every existing file as it was.
#include "bagtestutil.h"
#include "util/qtprinters.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <sys/stat.h>

namespace {

// Runs korvata-bag in a folder that SetUp fills with a FIFO, a folder named like a baggage, a CSV
// table with a memo and a small baggage, and compares exit code and error text with tables of
// expected rows. Several tests then look at the disk again, through read or a folder listing.
// ToolRun carries no standard output; Tool can send it to a file instead, which is how a full
// device is tried.
struct ToolRun
{
    int code = -1;
    QString err;
};

// Runs korvata-bag; standard output goes to stdoutFile when given. A tool that hangs (on a
// FIFO, say) is killed and fails the test.
ToolRun Tool(const QStringList &args, const QString &stdoutFile = {})
{
    // The environment variable points the test at another set of programs; when it is unset or
    // empty, the folder compiled in from the build is used.
    QString bin = qEnvironmentVariable("KORVATA_BIN_DIR");
    if (bin.isEmpty())
        bin = QStringLiteral(KORVATA_BINARY_DIR "/bin");
    QProcess p;
    if (!stdoutFile.isEmpty())
        p.setStandardOutputFile(stdoutFile);
    p.start(bin + "/korvata-bag", args);
    // The wait also fails for a program that cannot be started. After kill, the second wait
    // collects the ended process.
    if (!p.waitForFinished(60000)) {
        ADD_FAILURE() << "korvata-bag did not finish: " << args.join(' ').toStdString();
        p.kill();
        p.waitForFinished();
    }
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

class BagToolFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Opening a FIFO that has no writer blocks, so a program that simply tried to read it
        // would hang until Tool gives up.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo")).constData(), 0600), 0);
        ASSERT_TRUE(QDir(dir.path()).mkdir("folder.bag"));
        WriteFile(path("ok.txt"), "ok");
        WriteFile(path("note.txt"), "a note");
        // A memo starting with @ is taken from the file named after it, relative to the folder of
        // the CSV file: @fifo in fifo.csv is reported with the full path of fifo.
        WriteFile(path("t.csv"), "ID:Integer:key,NOTE:Memo\n1,@note.txt\n");
        TBaggageWriter w;
        w.AddItem("OK.TXT", "ok");
        w.SaveToFile(path("b.bag"));
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        // The marker keeps a file that cannot be opened apart from one that is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    QTemporaryDir dir;
};

TEST_F(BagToolFiles, ReadersRefuseDirectoriesFifosAndDevices)
{
    // Here the special file is reached from inside a readable CSV file, so the message gets a
    // prefix with the file, line and column that named it.
    WriteFile(path("zero.csv"), "ID:Integer:key,NOTE:Memo\n1,@/dev/zero\n");
    WriteFile(path("fifo.csv"), "ID:Integer:key,NOTE:Memo\n1,@fifo\n");
    const QString dirReason = "Is a directory";
    const QString fifoReason = "Is a FIFO, not a regular file";
    const QString deviceReason = "Is a device, not a regular file";
    const struct
    {
        QStringList args;
        QString file;
        QString reason;
        QString prefix; // before "Cannot open file"
    } rows[] = {
        {{"list", path("folder.bag")}, path("folder.bag"), dirReason, ""},
        {{"list", path("fifo")}, path("fifo"), fifoReason, ""},
        {{"list", "/dev/zero"}, "/dev/zero", deviceReason, ""},
        {{"pack", path("o.bag"), path("fifo")}, path("fifo"), fifoReason, ""},
        {{"pack", path("o.bag"), "/dev/zero"}, "/dev/zero", deviceReason, ""},
        {{"extract", path("folder.bag"), "X", "-o", path("x")},
         path("folder.bag"),
         dirReason,
         QString("TBaggageStream.Create failed (%1)!\r\n").arg(path("folder.bag"))},
        {{"table", path("fifo"), path("O.ADB")}, path("fifo"), fifoReason, ""},
        {{"table", "/dev/zero", path("O.ADB")}, "/dev/zero", deviceReason, ""},
        {{"table", path("folder.bag"), path("O.ADB")}, path("folder.bag"), dirReason, ""},
        {{"table", path("zero.csv"), path("O.ADB")},
         "/dev/zero",
         deviceReason,
         path("zero.csv") + ", line 2: column NOTE: "},
        {{"table", path("fifo.csv"), path("O.ADB")},
         path("fifo"),
         fifoReason,
         path("fifo.csv") + ", line 2: column NOTE: "},
    };
    for (const auto &row : rows) {
        const ToolRun r = Tool(row.args);
        EXPECT_EQ(r.code, 1) << row.args.join(' ').toStdString();
        EXPECT_EQ(r.err, QString("korvata-bag: %1Cannot open file \"%2\". %3\n")
                             .arg(row.prefix, row.file, row.reason));
    }
    EXPECT_EQ(QDir(dir.path()).entryList({"o.bag", "O.ADB", "O.AMB", "x"}), QStringList());
}

TEST_F(BagToolFiles, OutputsThatAreInputsAreRefused)
{
    ASSERT_TRUE(QFile::link(path("t.csv"), path("link.csv")));
    // SELF.ADB would get its memo file SELF.AMB beside it, and that is the very file the memo is
    // read from. The clash is with a name that is not on the command line.
    WriteFile(path("self.csv"), "ID:Integer:key,NOTE:Memo\n1,@SELF.AMB\n");
    WriteFile(path("SELF.AMB"), "memo of another table");
    const QString alsoInput = "It is also an input of the command.";
    // Files are compared by what they are, not by spelling: a symbolic link and a way through
    // folder.bag/.. both lead to an input. note.txt counts as an input because t.csv names it.
    // T.AMB is refused for its ending, which belongs to memo files.
    const struct
    {
        QStringList args;
        QString output;
        QString reason;
    } rows[] = {
        {{"table", path("t.csv"), path("t.csv")}, path("t.csv"), alsoInput},
        {{"table", path("t.csv"), path("./link.csv")}, path("./link.csv"), alsoInput},
        {{"table", path("t.csv"), path("folder.bag/../note.txt")},
         path("folder.bag/../note.txt"),
         alsoInput},
        {{"table", path("self.csv"), path("SELF.ADB")}, path("SELF.AMB"), alsoInput},
        {{"table", path("t.csv"), path("T.AMB")},
         path("T.AMB"),
         "A table with memo columns needs a name ending in .ADB, .ARB or .ALB, so that its memo "
         "file belongs to it."},
        {{"pack", path("b.bag"), path("ok.txt"), path("b.bag")}, path("b.bag"), alsoInput},
    };
    const QByteArray bag = read("b.bag");
    for (const auto &row : rows) {
        const ToolRun r = Tool(row.args);
        EXPECT_EQ(r.code, 1) << row.args.join(' ').toStdString();
        EXPECT_EQ(r.err, QString("korvata-bag: Cannot create file \"%1\". %2\n")
                             .arg(QFileInfo(row.output).absoluteFilePath(), row.reason));
    }
    EXPECT_EQ(read("t.csv"), "ID:Integer:key,NOTE:Memo\n1,@note.txt\n");
    EXPECT_EQ(read("note.txt"), "a note");
    EXPECT_EQ(read("SELF.AMB"), "memo of another table");
    EXPECT_EQ(read("b.bag"), bag);
    // The refusal concerns SELF.AMB, yet the table itself must not appear either, so both outputs
    // have to be checked before one is written.
    EXPECT_FALSE(QFileInfo::exists(path("SELF.ADB")));
    EXPECT_FALSE(QFileInfo::exists(path("T.AMB")));
}

// The item has the same name as the baggage and goes to the same folder, so writing it would
// overwrite the file being read.
TEST_F(BagToolFiles, ExtractDoesNotReplaceItsBaggage)
{
    TBaggageWriter w;
    w.AddItem("B.BAG", "inner");
    w.SaveToFile(path("B.BAG"));
    const QByteArray bag = read("B.BAG");
    const ToolRun r = Tool({"extract", path("B.BAG"), "B.BAG", "-o", dir.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QString("korvata-bag: Cannot create file \"%1\". It is also an input of the "
                             "command.\n")
                         .arg(path("B.BAG")));
    EXPECT_EQ(read("B.BAG"), bag);
}

TEST_F(BagToolFiles, WriteFailuresAreErrors)
{
    // T.ADB and T.AMB are made by the program itself, so that dump has a table T to print.
    ASSERT_EQ(Tool({"table", path("t.csv"), path("T.ADB")}).code, 0);
    ASSERT_EQ(Tool({"pack", path("c.bag"), path("T.ADB"), path("T.AMB")}).code, 0);
    const QString full = "/dev/full";
    const QString device = "Is a device, not a regular file";
    // On Linux each write to /dev/full fails for lack of space. As standard output that must turn
    // into code 1 instead of being lost at exit; as a named output the device is refused for its
    // kind.
    const struct
    {
        QStringList args;
        QString stdoutFile;
        QString err;
    } rows[] = {
        {{"list", path("b.bag")},
         full,
         "korvata-bag: Cannot write to standard output. No space left on device\n"},
        {{"dump", path("c.bag"), "T"},
         full,
         "korvata-bag: Cannot write to standard output. No space left on device\n"},
        {{"table", path("t.csv"), full},
         {},
         "korvata-bag: Cannot create file \"/dev/full\". " + device + "\n"},
        {{"pack", full, path("ok.txt")},
         {},
         "korvata-bag: Cannot create file \"/dev/full\". " + device + "\n"},
        {{"extract", path("b.bag"), "OK.TXT", "-o", full},
         {},
         "korvata-bag: Cannot create folder \"/dev/full\". Not a directory\n"},
    };
    for (const auto &row : rows) {
        const ToolRun r = Tool(row.args, row.stdoutFile);
        EXPECT_EQ(r.code, 1) << row.args.join(' ').toStdString();
        EXPECT_EQ(r.err, row.err);
    }
}

// A failing run keeps the table and its memo file exactly as they were.
TEST_F(BagToolFiles, FailedTableKeepsOldFiles)
{
    ASSERT_EQ(Tool({"table", path("t.csv"), path("T.ADB")}).code, 0);
    const QByteArray table = read("T.ADB");
    const QByteArray memo = read("T.AMB");
    // The row with key 2 is good and carries a new memo, and the failure sits in the row after it,
    // so a program that wrote as it read would already have changed the old files.
    WriteFile(path("bad.csv"), "ID:Integer:key,NOTE:Memo\n2,new note\n1,@missing.txt\n");
    EXPECT_EQ(Tool({"table", path("bad.csv"), path("T.ADB")}).code, 1);
    EXPECT_EQ(read("T.ADB"), table);
    EXPECT_EQ(read("T.AMB"), memo);
    // Hidden files are listed too, so a temporary file whose name begins with T. would show up
    // here. The pattern minds case and leaves t.csv out.
    const QStringList tables =
        QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression("^T\\."));
    EXPECT_EQ(tables, QStringList({"T.ADB", "T.AMB"}));
}

} // namespace
