// SPDX-License-Identifier: MIT
// korvata-bag table and dump, run as processes.
#include "tablefixture.h"

#include "baggage/baggage.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace {

// Holds what one finished process left behind. The streams stay apart and undecoded, so a test can
// compare a dump byte for byte and still print the error text when an exit code is wrong.
struct ToolRun
{
    int exitCode;
    QByteArray out, err;
};

// Blocks until the tool has ended, since the exit code and the complete output exist only then.
// The environment variable KORVATA_BIN_DIR takes precedence over the folder compiled in.
ToolRun KorvataBag(const QStringList &args)
{
    const QString bin = QProcessEnvironment::systemEnvironment().value(
        "KORVATA_BIN_DIR", QStringLiteral(KORVATA_BINARY_DIR "/bin"));
    QProcess p;
    p.start(bin + "/korvata-bag", args);
    // An ASSERT cannot stand here, because it returns without a value. After a timeout the failure
    // is recorded and the caller still gets a result.
    EXPECT_TRUE(p.waitForFinished(60000));
    return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
}

class ToolTest : public ::testing::Test
{
protected:
    void writeText(const QString &name, const QByteArray &text) { folder.writeBytes(name, text); }
    // Packs the named files of the folder into course.bag with `korvata-bag pack`, compressed
    // and with the memo files scrambled.
    QString pack(const QStringList &names)
    {
        // QProcess starts the tool without a shell, so *.AMB reaches it as a pattern and is not
        // expanded on the way.
        QStringList args = {"pack", folder.path("course.bag"), "--compress", "--scramble", "*.AMB"};
        for (const QString &name : names)
            args << folder.path(name);
        const ToolRun run = KorvataBag(args);
        EXPECT_EQ(run.exitCode, 0) << run.err.constData();
        // The path is the same for every call, so a name kept from an earlier call refers to
        // whatever the latest one wrote.
        return folder.path("course.bag");
    }
    TableFolder folder;
};

// The rows are out of key order and mix CR LF with LF, a blank line, doubled quotes, a line break
// inside a cell, empty cells, @file cells and the @@ escape for a text that begins with @.
const QByteArray kCsv = "ID:Integer:key,LANGUAGE:SmallInt:key,TITLE:String:64,OK:Boolean,"
                        "PRICE:Float,DAY:Date,NOTE:Memo,DATA:Blob,RAW:Currency\r\n"
                        "2,1,\"Hello, world\",TRUE,2.5,2024-03-01,@note.txt,@data.bin,\r\n"
                        "1,2,\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82,FALSE,-1,,\"multi\n"
                        "line \"\"quoted\"\"\",,0102030405060708\n"
                        "\n"
                        "1,1,caf\xC3\xA9,1,0,,@@at,,\n";

// Rows come back in key order: 1,1 then 1,2 then 2,1. An empty date reads as day zero, 30 Dec
// 1899, and an empty Currency as eight zero bytes in hex. The memo byte 0x80 is the euro sign in
// Windows-1252 and leaves as UTF-8.
const QByteArray kDump = "ID:Integer:key,LANGUAGE:SmallInt:key,TITLE:String:64,OK:Boolean,"
                         "PRICE:Float,DAY:Date,NOTE:Memo,DATA:Blob,RAW:Currency:8\n"
                         "1,1,caf\xC3\xA9,TRUE,0,30 Dec 1899,@@at,,0000000000000000\n"
                         "1,2,\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82,FALSE,-1,"
                         "30 Dec 1899,\"multi\nline \"\"quoted\"\"\",,0102030405060708\n"
                         "2,1,\"Hello, world\",TRUE,2.5,1 Mar 2024,note \xE2\x82\xAC,3,"
                         "0000000000000000\n";

TEST_F(ToolTest, CsvBecomesATableThatDumpsBackFromTheBaggage)
{
    writeText("in.csv", kCsv);
    writeText("note.txt", "note \x80"); // memo file bytes are taken as they are
    // The length must be given: the data begins with a zero byte, at which a plain C string would
    // end.
    writeText("data.bin", QByteArray("\x00\x01\x02", 3));
    const ToolRun table = KorvataBag({"table", folder.path("in.csv"), folder.path("_TST.ADB")});
    ASSERT_EQ(table.exitCode, 0) << table.err.constData();

    // Texts are stored Windows-1252 when they fit, else behind the byte order mark.
    const QByteArray adb = folder.readBytes("_TST.ADB");
    // The two UTF-8 bytes C3 A9 of the source have become the single byte E9.
    EXPECT_TRUE(adb.contains("caf\xE9"));
    EXPECT_TRUE(adb.contains("\xEF\xBB\xBF\xD0\x9F\xD1\x80"));

    const QString bag = pack({"_TST.ADB", "_TST.AMB"});
    // The table is asked for in lower case and without its extension, and must still be found as
    // _TST.ADB.
    const ToolRun dump = KorvataBag({"dump", bag, "_tst"});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.constData();
    EXPECT_EQ(dump.out, kDump);

    // The dump is itself a table source giving the same table.
    writeText("again.csv", dump.out);
    ASSERT_EQ(KorvataBag({"table", folder.path("again.csv"), folder.path("AGAIN.ADB")}).exitCode,
              0);
    const QString bag2 = pack({"AGAIN.ADB", "AGAIN.AMB"});
    EXPECT_EQ(KorvataBag({"dump", bag2, "again"}).out, kDump);
}

TEST_F(ToolTest, PackedTableReadsBackEveryValueInProcess)
{
    writeText("in.csv", kCsv);
    writeText("note.txt", "note");
    writeText("data.bin", QByteArray("\x00\x01\x02", 3));
    ASSERT_EQ(KorvataBag({"table", folder.path("in.csv"), folder.path("_TST.ADB")}).exitCode, 0);
    // Declared before the table that points to it, so that it is destroyed after the table.
    TBaggage baggage;
    baggage.Open(pack({"_TST.ADB", "_TST.AMB"}));
    TATable t(&baggage);
    t.SetTableName("_TST");
    t.Open();
    // Key values follow the order of the key columns, so this is ID 2, LANGUAGE 1.
    ASSERT_TRUE(t.GotoKey({2, 1}));
    EXPECT_EQ(t.FieldByName("TITLE").GetAsWideString(), "Hello, world");
    EXPECT_TRUE(t.FieldByName("OK").GetAsBoolean());
    EXPECT_EQ(t.FieldByName("PRICE").GetAsFloat(), 2.5);
    // Dates count days from 30 Dec 1899: 1 Jan 2024 is 45292, and 60 days later is 1 Mar 2024.
    EXPECT_EQ(t.FieldByName("DAY").GetAsDateTime(), 45352);
    EXPECT_EQ(t.FieldByName("NOTE").GetAsString(), "note");
    EXPECT_EQ(t.FieldByName("DATA").GetAsString(), QByteArray("\x00\x01\x02", 3));
    ASSERT_TRUE(t.GotoKey({1, 2}));
    EXPECT_EQ(t.FieldByName("TITLE").GetAsWideString(),
              QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442"));
    EXPECT_EQ(t.FieldByName("NOTE").GetAsWideString(), "multi\nline \"quoted\"");
}

TEST_F(ToolTest, BadCsvNamesTheLineAndWritesNothing)
{
    struct Case
    {
        QByteArray csv;
        QString message; // after "korvata-bag: <csv>, "
    } cases[] = {
        {"ID:Integer,NAME:String:8:key\n",
         "line 1: key column NAME after a column that is not a key"},
        {"ID:Number\n", "line 1: column \"ID:Number\": unknown type \"Number\""},
        {"NAME:String:key\n", "line 1: column \"NAME:String:key\": type String needs a size"},
        {"ID:Float:key\n", "line 1: Column ID: type Float cannot be a key!"},
        {"ID:Integer:2\n", "line 1: Column ID: type Integer has 4 bytes, not 2!"},
        {"ID:Integer:key,N:Word\n1,2\n\n3\n", "line 4: 1 cells for 2 columns"},
        {"ID:Integer\nx\n", "line 2: column ID: 'x' is not a valid integer value"},
        {"N:Word\n70000\n", "line 2: Column N: 70000 outside 0 to 65535!"},
        {"NAME:String:8\n12345678\n", "line 2: Column NAME: text of 8 bytes longer than 7!"},
        {"OK:Boolean\nmaybe\n", "line 2: column OK: 'maybe' is not a valid Boolean value"},
        {"ID:Integer\n\"1\n", "line 2: unterminated quoted cell"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.csv.constData());
        writeText("bad.csv", c.csv);
        // Clears what a failed earlier case may have left, so that its file is not blamed on this
        // one.
        QFile::remove(folder.path("BAD.ADB"));
        const ToolRun run = KorvataBag({"table", folder.path("bad.csv"), folder.path("BAD.ADB")});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(QString::fromUtf8(run.err).trimmed(),
                  "korvata-bag: " + folder.path("bad.csv") + ", " + c.message);
        EXPECT_FALSE(QFile::exists(folder.path("BAD.ADB")));
    }
}

TEST_F(ToolTest, DumpOfATableTheBaggageLacksFails)
{
    writeText("in.csv", "ID:Integer:key\n1\n");
    ASSERT_EQ(KorvataBag({"table", folder.path("in.csv"), folder.path("ONE.ADB")}).exitCode, 0);
    const QString bag = pack({"ONE.ADB"});
    const ToolRun run = KorvataBag({"dump", bag, "two"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(QString::fromUtf8(run.err).trimmed(), "korvata-bag: no table TWO.ADB in " + bag);
    // The same baggage dumps its own table, so the failure above came from the name alone.
    EXPECT_EQ(KorvataBag({"dump", bag, "one"}).out, "ID:Integer:key\n1\n");
}

} // namespace
