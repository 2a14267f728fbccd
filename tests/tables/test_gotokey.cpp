// SPDX-License-Identifier: MIT
// Key lookups: first equal record, misses with and without exact, type checks, key types.
#include "tablefixture.h"

#include <climits>

namespace {

// The fixture gives each test an open table whose records stand in key order as 1-1, 1-2, 2-1a,
// 2-1b, 2-3, 5-2, numbered from 0. Tests call GotoKey and then read TEXT, which names the record
// the table has stopped on.
class GotoKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Keyed by (ID, LANGUAGE); added out of order, with one duplicate key.
        TTableWriter w({{"ID", ftInteger}, {"LANGUAGE", ftSmallint}, {"TEXT", ftString, 16}}, 2);
        // 2-1a is added before 2-1b under the same key (2, 1). Records with equal keys keep the
        // order in which they were added, so 2-1a is the first match.
        const std::tuple<int, int, const char *> rows[] = {{5, 2, "5-2"}, {2, 1, "2-1a"},
                                                           {1, 2, "1-2"}, {2, 3, "2-3"},
                                                           {1, 1, "1-1"}, {2, 1, "2-1b"}};
        for (auto [id, language, text] : rows)
            w.AddRecord({qint64(id), qint64(language), QByteArray(text)});
        folder.write(w, "KEYS.ADB");
        table = folder.open("KEYS");
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test works with a
        // closed table.
        ASSERT_TRUE(table->Active());
    }
    QString text() { return table->FieldByName("TEXT").GetAsWideString(); }

    // Declared before the table so that it is destroyed after it; the table is gone before the
    // folder that holds its file.
    TableFolder folder;
    std::unique_ptr<TATable> table;
};

TEST_F(GotoKeyTest, FindsTheFirstRecordWithEqualLeadingKeys)
{
    struct Case
    {
        // Fewer values than key fields match on the leading fields alone, so {2} finds 2-1a.
        // Values beyond the key fields are not compared: "ignored" differs from the stored TEXT,
        // yet the record is found.
        std::vector<TKeyValue> keys;
        bool found;
        const char *text;
    } cases[] = {
        {{2}, true, "2-1a"},   {{2, 1}, true, "2-1a"}, {{2, 3}, true, "2-3"},
        {{1}, true, "1-1"},    {{5, 2}, true, "5-2"},  {{5, 2, "ignored"}, true, "5-2"},
        {{1, 2}, true, "1-2"},
    };
    for (const Case &c : cases) {
        // Starts each case from the same record, so a result cannot come from where the previous
        // case ended.
        table->First();
        EXPECT_EQ(table->GotoKey(c.keys), c.found);
        EXPECT_EQ(text(), c.text);
    }
}

TEST_F(GotoKeyTest, MissesLeaveTheRecordOrMoveToTheNextKeyWithoutExact)
{
    struct Case
    {
        std::vector<TKeyValue> keys;
        // The target is the first record with a greater key: {1, 3} comes after 1-2 and so leads
        // to 2-1a, and {3} leads to 5-2.
        const char *inexactText; // "" = past the end
    } cases[] = {
        {{3}, "5-2"}, {{0}, "1-1"}, {{9}, ""}, {{1, 3}, "2-1a"}, {{2, 2}, "2-3"}, {{5, 1}, "5-2"},
    };
    for (const Case &c : cases) {
        table->First();
        table->Next(); // 1-2
        EXPECT_FALSE(table->GotoKey(c.keys, true));
        EXPECT_EQ(text(), "1-2");
        EXPECT_EQ(table->RecNo(), 1);
        // The result stays false even though the table moves, so it reports whether an equal key
        // exists and not whether the position changed. For {9} the table is past its end, where
        // TEXT reads as empty.
        EXPECT_FALSE(table->GotoKey(c.keys, false));
        EXPECT_EQ(text(), c.inexactText);
    }
}

TEST_F(GotoKeyTest, ValueKindsMustMatchTheKeyFieldTypes)
{
    table->First();
    table->Next();
    // The first placeholder takes the key field and the second the kind of value passed. Calling
    // arg returns a new string, so the pattern can be used again.
    const QString mismatch = "TATable.GotoKey: Field type mismatch %1 <> %2 (KEYS.ADB)";
    EXPECT_EQ(MessageOf([&] { table->GotoKey({"2"}); }), mismatch.arg("ID", "String"));
    EXPECT_EQ(MessageOf([&] { table->GotoKey({QStringLiteral("2")}); }),
              mismatch.arg("ID", "String"));
    EXPECT_EQ(MessageOf([&] { table->GotoKey({'2'}); }), mismatch.arg("ID", "Char/String"));
    EXPECT_EQ(MessageOf([&] {
                  table->GotoKey({2, 1.0});
              }),
              mismatch.arg("LANGUAGE", "TDate/TTime"));
    EXPECT_EQ(MessageOf([&] { table->GotoKey({true}); }),
              "TATable: Indexes only with integer/string/date/time!");
    // The refused lookups must leave the table on the record chosen at the start.
    EXPECT_EQ(text(), "1-2");
}

TEST(GotoKey, FirstOfManyEqualKeysIsFoundForEveryRunLength)
{
    TableFolder folder;
    TTableWriter w({{"ID", ftWord}, {"N", ftInteger}}, 1);
    int first[40] = {};
    int index = 0;
    for (int id = 1; id < 40; ++id) {
        first[id] = index;
        // Runs are 1 to 9 records long: id 1 gives 2 records, id 8 gives 9 and id 9 gives 1. A
        // search that lands inside a run must still go back to its first record, whose number is
        // kept in first.
        for (int k = 0; k < id % 9 + 1; ++k)
            w.AddRecord({qint64(id * 1000), qint64(index++)});
    }
    folder.write(w, "RUNS.ADB");
    auto t = folder.open("RUNS");
    for (int id = 1; id < 40; ++id) {
        ASSERT_TRUE(t->GotoKey({id * 1000})) << id;
        EXPECT_EQ(t->FieldByName("N").GetAsInteger(), first[id]) << id;
        // Keys are 1000 apart, so this value falls in a gap. The largest, 39001, still fits a
        // 16-bit word.
        EXPECT_FALSE(t->GotoKey({id * 1000 + 1}));
    }
}

TEST(GotoKey, IntegerKeysCompareWithoutOverflowAtTheLimits)
{
    TableFolder folder;
    TTableWriter w({{"ID", ftInteger}, {"W", ftWord}}, 1);
    // The distance from INT_MIN to INT_MAX does not fit an int, so comparing keys by subtraction
    // would order them wrongly. The mask keeps the second value within a word; -1 becomes 65535.
    for (qint64 id : {qint64(INT_MIN), qint64(-1), qint64(0), qint64(INT_MAX)})
        w.AddRecord({id, qint64(id & 0xFFFF)});
    folder.write(w, "LIMITS.ADB");
    auto t = folder.open("LIMITS");
    for (int id : {INT_MIN, -1, 0, INT_MAX}) {
        EXPECT_TRUE(t->GotoKey({id})) << id;
        EXPECT_EQ(t->FieldByName("ID").GetAsInteger(), id);
    }
}

TEST(GotoKey, StringKeysCompareBytesOrDecodedText)
{
    TableFolder folder;
    TTableWriter w({{"NAME", ftString, 32}, {"N", ftInteger}}, 1);
    // The Cyrillic word has no Windows-1252 form, so it is stored as UTF-8 behind the mark, and
    // its first byte EF sorts it last.
    const QString words[] = {"apple", "Apple", QStringLiteral("\u00e9t\u00e9"),
                             QStringLiteral("\u0441\u043b\u043e\u0432\u043e"), "B"};
    for (int i = 0; i < 5; ++i)
        w.AddRecord({words[i], qint64(i)});
    folder.write(w, "WORDS.ADB");
    auto t = folder.open("WORDS");
    // Stored order is the byte order of the stored strings.
    QList<int> order;
    for (t->First(); !t->Eof(); t->Next())
        order << t->FieldByName("N").GetAsInteger();
    EXPECT_EQ(order, QList<int>({1, 4, 0, 2, 3})); // "Apple" "B" "apple" E9.. EF..

    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(t->GotoKey({words[i]})) << i; // wide: decoded text
        EXPECT_EQ(t->FieldByName("N").GetAsInteger(), i);
    }
    EXPECT_TRUE(t->GotoKey({"apple"})); // 8-bit: stored bytes
    EXPECT_EQ(t->FieldByName("N").GetAsInteger(), 0);
    EXPECT_TRUE(t->GotoKey({QByteArray("\xE9t\xE9")}));
    EXPECT_EQ(t->FieldByName("N").GetAsInteger(), 2);
    EXPECT_TRUE(t->GotoKey({'B'}));
    EXPECT_EQ(t->FieldByName("N").GetAsInteger(), 4);
    // Neither a difference in case nor a mere prefix counts as equal.
    EXPECT_FALSE(t->GotoKey({"APPLE"}));
    EXPECT_FALSE(t->GotoKey({QStringLiteral("appl")}));
}

TEST(GotoKey, FloatingKeysMatchDateAndTimeFieldsAsStored)
{
    TableFolder folder;
    TTableWriter w({{"DAY", ftDate}, {"AT", ftTime}, {"N", ftInteger}}, 2);
    // Added first but stored second, because its time 0.5 sorts after 0.25 on the same day.
    w.AddRecord({36526.0, 0.5, qint64(1)});
    w.AddRecord({36526.0, 0.25, qint64(2)});
    w.AddRecord({36527.0, 0.0, qint64(3)});
    folder.write(w, "TIMES.ADB");
    auto t = folder.open("TIMES");
    // A date key loses its fraction without rounding: 36526.9 finds day 36526, whose first record
    // is number 2. Rounded up it would find number 3.
    EXPECT_TRUE(t->GotoKey({36526.9}));
    EXPECT_EQ(t->FieldByName("N").GetAsInteger(), 2);
    // For a time field the day part is dropped instead, so 36526.5 matches the stored 0.5.
    EXPECT_TRUE(t->GotoKey({36526.0, 36526.5}));
    EXPECT_EQ(t->FieldByName("N").GetAsInteger(), 1);
    EXPECT_FALSE(t->GotoKey({36526.0, 0.75}));
    // A whole number is refused as well unless it is passed as a floating value.
    EXPECT_EQ(MessageOf([&] { t->GotoKey({36526}); }),
              "TATable.GotoKey: Field type mismatch DAY <> Integer (TIMES.ADB)");
}

TEST(GotoKey, TableWithoutKeyFieldsHasNoIndex)
{
    TableFolder folder;
    TTableWriter w({{"ID", ftInteger}}, 0);
    w.AddRecord({qint64(1)});
    folder.write(w, "NOKEY.ADB");
    auto t = folder.open("NOKEY");
    EXPECT_EQ(MessageOf([&] { t->GotoKey({1}); }), "GotoKey: No index fields!");
}

} // namespace
