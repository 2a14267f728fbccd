// Tables read as items of a baggage file built by TBaggageWriter.
#include "tablefixture.h"

#include "baggage/baggage.h"
#include "baggage/baggagewriter.h"

namespace {

// Checks that TATable can read its files out of a TBaggage container. SetUp builds a table and its
// memo in memory, packs them into a bag file in a temporary folder and opens it; each test then
// opens a table by name through that container.
class BaggageTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The trailing 2 makes ID and LANGUAGE the key; records added out of order are read back
        // sorted by it.
        TTableWriter w({{"ID", ftInteger},
                        {"LANGUAGE", ftSmallint},
                        {"TEXT", ftString, 64},
                        {"COURSE", ftMemo}},
                       2);
        w.AddRecord({qint64(7), qint64(2), QStringLiteral("seven"), QStringLiteral("<Units/>")});
        // The empty memo value is read back as empty text.
        w.AddRecord({qint64(7), qint64(1), QStringLiteral("sieben"), std::monostate()});
        w.AddRecord({qint64(3), qint64(2), QStringLiteral("\u0442\u0440\u0438"),
                     QStringLiteral("<Units/>")});
        TMemoryStream table, memo;
        w.Write(table, &memo);
        TBaggageWriter bag;
        bag.AddItem("_TXT.ADB", table.Data());
        bag.AddItem("_TXT.AMB", memo.Data(), true); // scrambled on disk
        // No memo item goes with this table, which makes its open fail.
        bag.AddItem("NOMEMO.ADB", table.Data());
        bag.SaveToFile(folder.path("course.bag"));
        baggage.Open(folder.path("course.bag"));
    }

    // Declared before baggage, so the folder is removed only after the container is destroyed.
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
    // A partial key finds the first record with ID 7, which is LANGUAGE 1.
    ASSERT_TRUE(t.GotoKey({7}));
    EXPECT_EQ(t.FieldByName("TEXT").GetAsWideString(), "sieben");
    ASSERT_TRUE(t.GotoKey({7, 2}));
    EXPECT_EQ(t.FieldByName("TEXT").GetAsWideString(), "seven");
}

TEST_F(BaggageTableTest, TableMissingFromTheBaggageStaysInactive)
{
    TATable t(&baggage);
    t.SetTableName("_dic");
    t.Open();
    // Opening a missing table raises nothing; the error comes with the first move.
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
