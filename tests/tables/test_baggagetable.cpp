// SPDX-License-Identifier: MIT
// Tables read as items of a baggage file built by TBaggageWriter.
#include "tablefixture.h"

#include "baggage/baggage.h"
#include "baggage/baggagewriter.h"

namespace {

class BaggageTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TTableWriter w({{"ID", ftInteger},
                        {"LANGUAGE", ftSmallint},
                        {"TEXT", ftString, 64},
                        {"COURSE", ftMemo}},
                       2);
        w.AddRecord({qint64(7), qint64(2), QStringLiteral("seven"), QStringLiteral("<Units/>")});
        w.AddRecord({qint64(7), qint64(1), QStringLiteral("sieben"), std::monostate()});
        w.AddRecord({qint64(3), qint64(2), QStringLiteral("\u0442\u0440\u0438"),
                     QStringLiteral("<Units/>")});
        TMemoryStream table, memo;
        w.Write(table, &memo);
        TBaggageWriter bag;
        bag.AddItem("_TXT.ADB", table.Data());
        bag.AddItem("_TXT.AMB", memo.Data(), true); // scrambled on disk
        bag.AddItem("NOMEMO.ADB", table.Data());
        bag.AddItem("SCRAM.ADB", table.Data(), true);
        bag.AddItem("SCRAM.AMB", memo.Data(), true);
        bag.SaveToFile(folder.path("course.bag"));
        baggage.Open(folder.path("course.bag"));
    }

    TableFolder folder;
    TBaggage baggage;
};

TEST_F(BaggageTableTest, TableOpensThroughTheContainerAndReadsEveryValue)
{
    TATable t(&baggage);
    t.SetTableName("_txt");
    t.Open();
    ASSERT_TRUE(t.Active());
    EXPECT_TRUE(t.HasMemoFile());
    QStringList rows;
    for (t.First(); !t.Eof(); t.Next())
        rows << QStringLiteral("%1/%2/%3/%4")
                    .arg(t.FieldByName("ID").GetAsInteger())
                    .arg(t.FieldByName("LANGUAGE").GetAsInteger())
                    .arg(t.FieldByName("TEXT").GetAsWideString(),
                         t.FieldByName("COURSE").GetAsWideString());
    EXPECT_EQ(rows, QStringList({QStringLiteral("3/2/\u0442\u0440\u0438/<Units/>"), "7/1/sieben/",
                                 "7/2/seven/<Units/>"}));
    ASSERT_TRUE(t.GotoKey({7}));
    EXPECT_EQ(t.FieldByName("TEXT").GetAsWideString(), "sieben");
    ASSERT_TRUE(t.GotoKey({7, 2}));
    EXPECT_EQ(t.FieldByName("TEXT").GetAsWideString(), "seven");
}

// Texts handed out stay as they were while the table moves on, also when read from a
// scrambled item.
TEST_F(BaggageTableTest, TextsReturnedKeepTheirValueWhenTheTableMoves)
{
    for (const char *name : {"_txt", "scram"}) {
        TATable t(&baggage);
        t.SetTableName(name);
        t.Open();
        ASSERT_TRUE(t.Active()) << name;
        TAField &text = t.FieldByName("TEXT");
        QList<QByteArray> kept;
        for (t.First(); !t.Eof(); t.Next()) {
            text.GetAsString(); // a text dropped at once
            kept << text.GetAsString();
            EXPECT_EQ(text.GetAsString(), kept.last()) << name;
        }
        EXPECT_EQ(kept,
                  QList<QByteArray>({"\xEF\xBB\xBF\xD1\x82\xD1\x80\xD0\xB8", "sieben", "seven"}))
            << name;
    }
}

// Every move reads one record and each probe of a key lookup only the key bytes, counted in
// the container's totals while the table is open.
TEST_F(BaggageTableTest, KeyLookupReadsOnlyKeyBytesAndIsCounted)
{
    TATable t(&baggage);
    t.SetTableName("_txt");
    t.Open();
    ASSERT_TRUE(t.Active());
    const qint64 before = baggage.BytesRequested();
    const int recordSize = t.RecordSize();
    // Records (3,2) (7,1) (7,2): probes 1 and 2 find (7,2), record 1 before it is below the
    // key, so record 2 is the first equal one and is read.
    ASSERT_TRUE(t.GotoKey({7, 2}));
    const int keyLength = 4 + 2;
    EXPECT_EQ(baggage.BytesRequested() - before, 3 * keyLength + recordSize);
    t.Next();
    EXPECT_TRUE(t.Eof());
    t.First();
    EXPECT_EQ(baggage.BytesRequested() - before, 3 * keyLength + 2 * recordSize);
    t.Close();
    EXPECT_EQ(baggage.BytesRequested() - before, 3 * keyLength + 2 * recordSize);
}

TEST_F(BaggageTableTest, TableMissingFromTheBaggageStaysInactive)
{
    TATable t(&baggage);
    t.SetTableName("_dic");
    t.Open();
    EXPECT_FALSE(t.Active());
    EXPECT_EQ(MessageOf([&] { t.First(); }), "TATable not active (_DIC.ADB)!");
}

TEST_F(BaggageTableTest, MissingMemoItemFailsTheOpenWithTheContainersError)
{
    TATable t(&baggage);
    t.SetTableName("nomemo");
    const QString message = MessageOf([&] { t.Open(); });
    EXPECT_FALSE(message.isEmpty());
    EXPECT_FALSE(t.Active());
}

} // namespace
