// SPDX-License-Identifier: MIT
// Opening, naming, moving and memo reading of TATable over files written by TTableWriter.
#include "tablefixture.h"

#include <QtEndian>
#include <unistd.h>

namespace {

// The fixture writes a small keyed table with its memo file into the test's folder and gives the
// expected upper-case path for comparison with FullPath and the error messages. Most tests open
// the sample through the folder; those that need a failing Open or a derived class set up the
// table themselves.
class TableTest : public ::testing::Test
{
protected:
    // Three records (ID, TITLE, NOTE memo).
    void writeSample(const QString &name = "SAMPLE.ADB")
    {
        // One key field, so the records are stored by ID as 10, 20, 30 whatever the order in which
        // they are added. Two notes have the same text and one has none, which covers shared memo
        // data and an empty reference.
        TTableWriter w({{"ID", ftInteger}, {"TITLE", ftString, 16}, {"NOTE", ftMemo}}, 1);
        w.AddRecord({qint64(30), QStringLiteral("third"), QStringLiteral("shared")});
        w.AddRecord({qint64(10), QStringLiteral("first"), QStringLiteral("shared")});
        w.AddRecord({qint64(20), QStringLiteral("second"), std::monostate()});
        folder.write(w, name);
    }
    // The whole path is upper-cased, folder included, because that is the form the table reports.
    QString fullPath(const QString &name) const { return (folder.root() + "/" + name).toUpper(); }
    TableFolder folder;
};

TEST_F(TableTest, TableNameTakesTheTableExtension)
{
    // ADB, ARB and ALB are kept, and another extension is replaced by ADB, including the memo
    // extension AMB. A dot in a folder name does not count as an extension, so "data.v2/x" gets
    // one added. An empty name stays empty.
    const char *cases[][2] = {{"_prj", "_PRJ.ADB"},
                              {"units.arb", "UNITS.ARB"},
                              {"Lang.alb", "LANG.ALB"},
                              {"notes.txt", "NOTES.ADB"},
                              {"data.v2/x", "DATA.V2/X.ADB"},
                              {"X.AMB", "X.ADB"},
                              {"", ""}};
    TATable t;
    for (const auto &c : cases) {
        t.SetTableName(c[0]);
        EXPECT_EQ(t.TableName(), c[1]) << c[0];
    }
}

// A table reads only the container it was given: without one only a plain-file table opens.
TEST_F(TableTest, TableWithoutContainerRefusesBaggageItems)
{
    TATable t;
    // SetExternalTable is not called here, so the table looks for a container and not for a plain
    // file.
    t.SetTableName("_txt");
    EXPECT_EQ(MessageOf([&] { t.Open(); }), "TATable.Open: No baggage container!");
    EXPECT_FALSE(t.Active());
}

TEST_F(TableTest, OpenReadsRecordsInKeyOrderAndStopsAtTheEnd)
{
    writeSample();
    auto t = folder.open("sample");
    ASSERT_TRUE(t->Active());
    EXPECT_EQ(t->FullPath(), fullPath("SAMPLE.ADB"));
    EXPECT_TRUE(t->HasMemoFile());
    // Opening already reads the first record, so fields can be used without calling First.
    EXPECT_EQ(t->RecNo(), 0);
    QStringList seen;
    for (t->First(); !t->Eof(); t->Next())
        seen << t->FieldByName("ID").GetAsWideString() + "=" +
                    t->FieldByName("TITLE").GetAsWideString() + "/" +
                    t->FieldByName("NOTE").GetAsWideString();
    // The record written without a note gives an empty text and raises no error.
    EXPECT_EQ(seen, QStringList({"10=first/shared", "20=second/", "30=third/shared"}));

    // Past the end: record number N, every field zero, further moves change nothing.
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(t->Eof());
        EXPECT_EQ(t->RecNo(), 3);
        EXPECT_EQ(t->FieldByName("ID").GetAsInteger(), 0);
        EXPECT_EQ(t->FieldByName("TITLE").GetAsString(), "");
        EXPECT_EQ(t->FieldByName("NOTE").GetAsString(), "");
        t->Next();
    }
    // The end is not final: First reads the first record again.
    t->First();
    EXPECT_EQ(t->FieldByName("ID").GetAsInteger(), 10);
}

TEST_F(TableTest, EmptyTableIsAtItsEndAtOnce)
{
    TTableWriter w({{"ID", ftInteger}, {"OK", ftBoolean}, {"NAME", ftString, 8}}, 1);
    folder.write(w, "EMPTY.ADB");
    auto t = folder.open("EMPTY");
    ASSERT_TRUE(t->Active());
    EXPECT_FALSE(t->HasMemoFile());
    // With no records the table is at its end without any move, and its fields give zero, false
    // and empty text.
    EXPECT_TRUE(t->Eof());
    EXPECT_EQ(t->FieldByName("ID").GetAsInteger(), 0);
    EXPECT_FALSE(t->FieldByName("OK").GetAsBoolean());
    EXPECT_EQ(t->FieldByName("NAME").GetAsString(), "");
    // A lookup in an empty table is an ordinary miss and not an error.
    EXPECT_FALSE(t->GotoKey({1}));
}

TEST_F(TableTest, MissingTableStaysInactiveAndEveryMoveSaysSo)
{
    // Opening through the folder does not raise for a missing file, so callers have to check
    // Active.
    auto t = folder.open("nothere");
    EXPECT_FALSE(t->Active());
    // FindField answers with null on an inactive table, while FieldByName raises.
    EXPECT_EQ(t->FindField("ID"), nullptr);
    EXPECT_FALSE(t->HasMemoFile());
    const QString inactive = "TATable not active (NOTHERE.ADB)!";
    EXPECT_EQ(MessageOf([&] { t->First(); }), inactive);
    EXPECT_EQ(MessageOf([&] { t->Next(); }), inactive);
    EXPECT_EQ(MessageOf([&] { t->Eof(); }), inactive);
    EXPECT_EQ(MessageOf([&] { t->Reread(); }), inactive);
    EXPECT_EQ(MessageOf([&] { t->FieldByName("ID"); }), inactive);
    EXPECT_EQ(MessageOf([&] { t->GotoKey({1}); }), inactive);

    TATable unnamed;
    // With no table name to show, the message uses the component name instead.
    unnamed.SetName("TProjectInterface");
    EXPECT_EQ(MessageOf([&] { unnamed.First(); }), "TATable not active (TProjectInterface)!");
    EXPECT_EQ(MessageOf([&] { unnamed.Open(); }), "TATable.Open: TableName empty!");
    unnamed.Close(); // closing an inactive table is harmless
}

TEST_F(TableTest, NamesCannotChangeWhileActive)
{
    writeSample();
    auto t = folder.open("SAMPLE");
    ASSERT_TRUE(t->Active());
    EXPECT_EQ(MessageOf([&] { t->SetTableName("other"); }), "TATable still active (SAMPLE.ADB)!");
    EXPECT_EQ(MessageOf([&] { t->SetDatabaseName("/"); }), "TATable still active (SAMPLE.ADB)!");
    // Deactivating closes the table, after which a new name is accepted.
    t->SetActive(false);
    EXPECT_FALSE(t->Active());
    t->SetTableName("other");
    EXPECT_EQ(t->TableName(), "OTHER.ADB");
}

TEST_F(TableTest, FieldLookupByNameRules)
{
    writeSample();
    auto t = folder.open("SAMPLE");
    // Comparing addresses shows that both lookups return the same field object, whatever the case
    // of the name asked for.
    EXPECT_EQ(&t->FieldByName("title"), t->FindField("Title"));
    EXPECT_EQ(t->FindField("nope"), nullptr);
    // The message shows the name in upper case, as it was looked up.
    EXPECT_EQ(MessageOf([&] { t->FieldByName("nope"); }), "SAMPLE.ADB: Field NOPE does not exist!");
    EXPECT_EQ(MessageOf([&] { t->FieldByName(""); }), "SAMPLE.ADB: Field name not specified!");
}

TEST_F(TableTest, FieldByNameMatchesOnlyUpperCaseStoredNames)
{
    TTableWriter w({{"Mixed", ftInteger}}, 0);
    w.AddRecord({qint64(1)});
    folder.write(w, "MIXED.ADB");
    auto t = folder.open("MIXED");
    // FindField ignores case on both sides. FieldByName only upper-cases the name asked for and
    // then compares exactly, so it looks for "MIXED" and does not find the stored "Mixed".
    EXPECT_NE(t->FindField("MIXED"), nullptr);
    EXPECT_EQ(MessageOf([&] { t->FieldByName("Mixed"); }),
              "MIXED.ADB: Field MIXED does not exist!");
}

TEST_F(TableTest, OtherTableExtensionsKeepTheirNameAndUseTheMemoExtension)
{
    writeSample("UNITS.ARB");
    // The memo extension does not depend on the table extension: UNITS.ARB has its memos in
    // UNITS.AMB. Checking the file first separates a writing error from a reading error.
    ASSERT_TRUE(QFile::exists(folder.path("UNITS.AMB")));
    auto t = folder.open("units.arb");
    ASSERT_TRUE(t->Active());
    EXPECT_EQ(t->FieldByName("NOTE").GetAsWideString(), "shared");
}

// Overrides the protected hook to count how often the table reports a newly read record.
class CountingTable : public TATable
{
public:
    int changes = 0;

protected:
    void RecordChanged() override { ++changes; }
};

TEST_F(TableTest, RecordChangedHookRunsAfterEveryRead)
{
    writeSample();
    CountingTable t;
    // These settings have to be made before Open, which uses them to find the file. The name
    // cannot be changed once the table is active.
    t.SetExternalTable(true);
    t.SetDatabaseName(folder.root());
    t.SetTableName("SAMPLE");
    t.Open();
    // Open itself reads the first record and therefore calls the hook once.
    EXPECT_EQ(t.changes, 1);
    t.First(); // already there: no read
    EXPECT_EQ(t.changes, 1);
    t.Reread();
    t.Next();
    // Reread counts although the record number stays the same, and Next adds one more, so the
    // total goes from 1 to 3.
    EXPECT_EQ(t.changes, 3);
    EXPECT_TRUE(t.GotoKey({30}));
    // The lookup adds exactly one call; records it examines on the way to the match do not run the
    // hook.
    EXPECT_EQ(t.changes, 4);
}

TEST_F(TableTest, MemoDataIsSharedAndReadOnlyWhenAsked)
{
    writeSample();
    // Equal memo texts are stored once: both records point at offset 0.
    EXPECT_EQ(folder.readBytes("SAMPLE.AMB"), "shared");
    // Memo references past the file are found when read, not when the record moves.
    QFile::resize(folder.path("SAMPLE.AMB"), 3);
    auto t = folder.open("SAMPLE");
    EXPECT_EQ(t->FieldByName("TITLE").GetAsString(), "first");
    EXPECT_EQ(MessageOf([&] { t->FieldByName("NOTE").GetAsString(); }),
              "SAMPLE.ADB: Memo data of field NOTE outside the memo file!");
    t->Next(); // length 0: read without the memo file
    EXPECT_EQ(t->FieldByName("NOTE").GetAsString(), "");
    EXPECT_EQ(t->FieldByName("NOTE").GetBlobStream().Size(), 0);
}

TEST_F(TableTest, BlobStreamIsACopyRefilledOnEachCall)
{
    writeSample();
    auto t = folder.open("SAMPLE");
    // The cast gives access to BlobSize and also checks which class is created for a memo field.
    auto *note = dynamic_cast<TAMBField *>(&t->FieldByName("NOTE"));
    ASSERT_NE(note, nullptr);
    // The reference points to a stream owned by the field. The next call of GetBlobStream fills it
    // again, so data needed for longer has to be copied out first.
    TMemoryStream &s = note->GetBlobStream();
    EXPECT_EQ(s.ReadAll(), "shared");
    s.Data()[0] = 'X'; // changing the copy leaves the field's data alone
    EXPECT_EQ(note->GetBlobStream().ReadAll(), "shared");
    EXPECT_EQ(note->BlobSize(), 6);
}

// ---- damaged files

QByteArray Header(quint16 fields, qint32 records, quint16 recordSize, bool memo, quint16 keys,
                  quint16 descriptorArea)
{
    // Lays out the 19 header bytes: a length byte and five signature characters, then the field
    // count at 6, record count at 8, record size at 12, memo flag at 14, key count at 15 and
    // descriptor area size at 17. Nothing is checked, so that contradictory headers can be built.
    QByteArray h(19, '\0');
    h[0] = 5;
    h.replace(1, 5, "QZADB");
    // Numbers are stored with the low byte first whatever the byte order of the machine.
    qToLittleEndian<quint16>(fields, h.data() + 6);
    qToLittleEndian<qint32>(records, h.data() + 8);
    qToLittleEndian<quint16>(recordSize, h.data() + 12);
    h[14] = memo ? 1 : 0;
    qToLittleEndian<quint16>(keys, h.data() + 15);
    qToLittleEndian<quint16>(descriptorArea, h.data() + 17);
    return h;
}

// Builds one 46-byte field descriptor: type at 0, size at 1, offset within the record at 3, name
// length at 5 and the name from 6. The name may have at most 40 bytes; a longer one would make the
// descriptor grow and shift what follows.
QByteArray Descriptor(quint8 type, qint16 size, quint16 offset, const QByteArray &name)
{
    QByteArray d(46, '\0');
    d[0] = char(type);
    qToLittleEndian<qint16>(size, d.data() + 1);
    qToLittleEndian<quint16>(offset, d.data() + 3);
    d[5] = char(name.size());
    // Replaces as many bytes as it inserts, so the total length stays 46 and the rest of the name
    // area stays zero.
    d.replace(6, name.size(), name);
    return d;
}

TEST_F(TableTest, DamagedFilesRaiseClearErrorsAndStayClosed)
{
    const QByteArray intField = Descriptor(ftInteger, 4, 0, "ID");
    // A valid file of 19 + 46 + 4 = 69 bytes. The first cases change or shorten copies of it, so
    // each failure comes from that single change.
    const QByteArray good = Header(1, 1, 4, false, 1, 46) + intField + QByteArray(4, '\1');
    struct Case
    {
        const char *what;
        QByteArray bytes;
        // The placeholder takes the full path. Some of the sums behind the messages: two
        // descriptors need 92 bytes, not 46; two records of 4 bytes need 8, not 5; an integer at
        // offset 1 would end at 5 in a record of 4. In the last case A is the first key field but
        // starts at offset 4.
        QString message; // after "TATable.Open: "
    } cases[] = {
        {"other signature", QByteArray(good).replace(5, 1, "C"), "Wrong signature (%1)!"},
        {"length byte", QByteArray(good).replace(0, 1, "\4"), "Wrong signature (%1)!"},
        {"three bytes", good.left(3), "Wrong signature (%1)!"},
        {"empty file", QByteArray(), "Wrong signature (%1)!"},
        {"short header", good.left(12), "Damaged table file (%1): header truncated!"},
        {"negative count", Header(1, -1, 4, false, 1, 46) + intField,
         "Damaged table file (%1): negative record count!"},
        {"small descriptor area", Header(2, 0, 8, false, 0, 46) + intField + intField,
         "Damaged table file (%1): descriptor area smaller than its 2 fields!"},
        {"descriptors truncated", Header(2, 0, 8, false, 0, 92) + intField,
         "Damaged table file (%1): descriptors truncated!"},
        {"more keys than fields", Header(1, 0, 4, false, 2, 46) + intField,
         "Damaged table file (%1): more key fields than fields!"},
        {"records truncated", Header(1, 2, 4, false, 1, 46) + intField + QByteArray(5, '\0'),
         "Damaged table file (%1): records truncated!"},
        {"field past record", Header(1, 0, 4, false, 0, 46) + Descriptor(ftInteger, 4, 1, "ID"),
         "Damaged table file (%1): field ID does not fit the record!"},
        {"negative size", Header(1, 0, 4, false, 0, 46) + Descriptor(ftUnknown, -1, 0, "U"),
         "Damaged table file (%1): field U does not fit the record!"},
        {"integer of two bytes", Header(1, 0, 4, false, 0, 46) + Descriptor(ftInteger, 2, 0, "ID"),
         "Damaged table file (%1): field ID does not fit the record!"},
        {"string of no bytes", Header(1, 0, 4, false, 0, 46) + Descriptor(ftString, 0, 0, "S"),
         "Damaged table file (%1): field S does not fit the record!"},
        {"key field behind the key",
         Header(2, 0, 8, false, 2, 92) + Descriptor(ftInteger, 4, 4, "A") +
             Descriptor(ftInteger, 4, 0, "B"),
         "Damaged table file (%1): key field A outside the key!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        folder.writeBytes("BAD.ADB", c.bytes);
        // A new table for each case, so no state from an earlier failure can affect the result.
        TATable t;
        t.SetExternalTable(true);
        t.SetDatabaseName(folder.root());
        t.SetTableName("bad");
        EXPECT_EQ(MessageOf([&] { t.Open(); }),
                  "TATable.Open: " + c.message.arg(fullPath("BAD.ADB")));
        EXPECT_FALSE(t.Active());
        // A failed open must also discard the fields it may already have created.
        EXPECT_EQ(t.FieldCount(), 0);
    }
}

TEST_F(TableTest, MissingMemoFileFailsTheOpen)
{
    writeSample();
    QFile::remove(folder.path("SAMPLE.AMB"));
    TATable t;
    t.SetExternalTable(true);
    t.SetDatabaseName(folder.root());
    t.SetTableName("SAMPLE");
    // The missing memo file is noticed on opening because the header says the table has one. Only
    // the start of the message is compared.
    EXPECT_TRUE(MessageOf([&] { t.Open(); }).startsWith("Cannot open file"));
    EXPECT_FALSE(t.Active());
}

TEST_F(TableTest, MemoFieldWithoutMemoFileRaisesOnRead)
{
    // Memo flag clear, yet a memo field with data.
    QByteArray record(8, '\0');
    // The memo reference holds the offset in its first four bytes and the length in the last four.
    // The length must not be 0, since an empty memo is read without needing the file and would
    // raise nothing.
    qToLittleEndian<qint32>(4, record.data() + 4);
    folder.writeBytes("NOMEMO.ADB",
                      Header(1, 1, 8, false, 0, 46) + Descriptor(ftMemo, 8, 0, "M") + record);
    auto t = folder.open("NOMEMO");
    ASSERT_TRUE(t->Active());
    EXPECT_EQ(MessageOf([&] { t->FieldByName("M").GetAsString(); }),
              "NOMEMO.ADB: No memo file for field M!");
}

TEST_F(TableTest, NegativeMemoReferencesAreRejected)
{
    // The memo file has 6 bytes. The pairs cover a negative offset, a negative length and an
    // offset whose sum with the length overflows 32 bits: 0x7FFFFFFF + 1 would turn negative and
    // pass a simple comparison with the file size.
    for (auto [offset, length] : {std::pair{-1, 2}, std::pair{0, -2}, std::pair{0x7FFFFFFF, 1}}) {
        QByteArray record(8, '\0');
        qToLittleEndian<qint32>(offset, record.data());
        qToLittleEndian<qint32>(length, record.data() + 4);
        folder.writeBytes("NEG.ADB",
                          Header(1, 1, 8, true, 0, 46) + Descriptor(ftBlob, 8, 0, "B") + record);
        folder.writeBytes("NEG.AMB", "abcdef");
        auto t = folder.open("NEG");
        EXPECT_EQ(MessageOf([&] { t->FieldByName("B").GetAsString(); }),
                  "NEG.ADB: Memo data of field B outside the memo file!");
    }
}

// A table file cut short under an open table: moving to a record past the new end reports the
// stream error instead of bringing the process down.
TEST_F(TableTest, FileCutUnderAnOpenTableGivesAReadError)
{
    // A record takes 4 + 100 = 104 bytes, so 5000 of them fill 520000 bytes, far more than is left
    // after the cut.
    TTableWriter w({{"ID", ftInteger}, {"TITLE", ftString, 100}}, 1);
    for (int i = 0; i < 5000; ++i)
        w.AddRecord({qint64(i), QStringLiteral("row %1").arg(i)});
    folder.write(w, "BIG.ADB");
    auto t = folder.open("BIG");
    // Confirms that the table is open and its first record read before the file is cut.
    ASSERT_EQ(t->FieldByName("ID").GetAsInteger(), 0);
    // Shortens the file by its path while the table still has it open. The 8192 bytes left hold
    // the 111 bytes of header and descriptors and 77 complete records, so record 4999 lies well
    // past the new end.
    ASSERT_EQ(::truncate(QFile::encodeName(folder.path("BIG.ADB")).constData(), 8192), 0);
    EXPECT_EQ(MessageOf([&] { t->GotoKey({4999}); }), "Stream read error");
}

} // namespace
