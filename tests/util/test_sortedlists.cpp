// SPDX-License-Identifier: MIT
#include "util/sortedlists.h"

#include "util/qtprinters.h"

#include <gtest/gtest.h>

namespace {

// An item that counts its destructions so that ownership faults show.
struct Tracked
{
    // The counter is borrowed and must outlive the item, so each test declares freed ahead of the
    // lists and stack items that write to it.
    Tracked(int key, int *freed) : key(key), freed(freed) {}
    ~Tracked() { ++*freed; }
    int key;
    int tag = 0;
    int *freed;
};

class KeyedList : public TSortedObjectList<Tracked, int>
{
public:
    // Reduces an item to its int, so a probe object on the stack can stand for a listed one with
    // the same key.
    int KeyOf(const Tracked *item) const override { return item->key; }
    int Compare(const int &key, const Tracked *item) const override
    {
        // The searched key is the left operand. Swapping the two would turn the ascending order
        // that the tests expect into a descending one.
        return CompareValues(key, item->key);
    }
};

// Ordered by the items themselves: only Compare is supplied.
class ItemList : public TSortedObjectList<Tracked>
{
public:
    // The key type is itself a pointer, taken here by reference; the comparison reads through it,
    // so two different objects with equal ints count as equal.
    int Compare(const Tracked *const &key, const Tracked *item) const override
    {
        return CompareValues(key->key, item->key);
    }
};

class PointerList : public TSortedList<Tracked>
{
public:
    // Compares what the pointers refer to and not their addresses, which is what makes two
    // separate objects with key 3 duplicates of each other.
    int Compare(const Tracked *key, const Tracked *item) const override
    {
        return CompareValues(key->key, item->key);
    }
};

// Walks the list in its own order without sorting, so a comparison with the result checks the
// order as well as the contents.
std::vector<int> keysOf(const KeyedList &list)
{
    std::vector<int> keys;
    for (const Tracked *t : list)
        keys.push_back(t->key);
    return keys;
}

} // namespace

TEST(SortedListFind, EmptyAndBoundaryPositions)
{
    int freed = 0;
    KeyedList list;
    // Starts at a value Find should not leave behind: the 0 expected next shows that index is
    // written even when the answer is false.
    int index = -1;
    EXPECT_FALSE(list.Find(5, index));
    EXPECT_EQ(index, 0);
    for (int k : {10, 30, 20})
        list.Add(new Tracked(k, &freed));
    EXPECT_EQ(keysOf(list), (std::vector<int>{10, 20, 30}));

    struct Row
    {
        int key;
        bool found;
        int index;
    };
    // For an absent key, index is the place where it would be inserted. With 10, 20, 30 listed, 15
    // gives 1, the slot between 10 and 20, and 99 gives 3, one past the last item.
    for (const Row &row : {Row{5, false, 0}, Row{10, true, 0}, Row{15, false, 1}, Row{30, true, 2},
                           Row{99, false, 3}}) {
        EXPECT_EQ(list.Find(row.key, index), row.found) << row.key;
        EXPECT_EQ(index, row.index) << row.key;
    }
}

TEST(SortedObjectList, DuplicatePolicies)
{
    int freed = 0;
    {
        KeyedList list; // error policy by default
        list.Add(new Tracked(1, &freed));
        // Add throws for this item, so ownership has to stay with the unique_ptr; a raw new passed
        // straight to Add would leak here.
        auto dup = std::make_unique<Tracked>(1, &freed);
        try {
            list.Add(dup.get());
            FAIL() << "duplicate accepted";
        } catch (const EListError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Duplicate Entry"));
        }
        EXPECT_EQ(list.Count(), 1);
    }
    // One free comes from dup and one from the list. A count of 3 would mean that the list had
    // also taken the refused item.
    EXPECT_EQ(freed, 2);

    freed = 0;
    {
        KeyedList list;
        list.Duplicates = dupIgnore;
        list.Add(new Tracked(1, &freed));
        list.Add(new Tracked(3, &freed));
        auto dup = std::make_unique<Tracked>(3, &freed);
        // The result is the index of the equal item already listed: key 3 sits at 1, behind key 1.
        EXPECT_EQ(list.AddOwned(std::move(dup)), 1);
        ASSERT_TRUE(dup); // ignored: still the caller's, alive and unlisted
        EXPECT_EQ(freed, 0);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_NE(list[1], dup.get());
    }
    // The listed keys 1 and 3 and the ignored duplicate, each freed once.
    EXPECT_EQ(freed, 3);

    freed = 0;
    {
        KeyedList list;
        list.Duplicates = dupAccept;
        list.Add(new Tracked(0, &freed));
        // Each new 5 lands right behind key 0 and pushes the earlier ones back, so the tags of the
        // equal items grow as 1, then 2 1, then 3 2 1.
        for (int tag = 1; tag <= 3; ++tag) {
            auto *t = new Tracked(5, &freed);
            t->tag = tag;
            EXPECT_EQ(list.Add(t), 1); // always before the equal ones
        }
        list.Add(new Tracked(9, &freed));
        std::vector<int> tags;
        for (const Tracked *t : list)
            tags.push_back(t->tag);
        EXPECT_EQ(tags, (std::vector<int>{0, 3, 2, 1, 0}));
        int index = -1;
        // Among equal keys, Find gives the first position, where tag 3 now stands.
        EXPECT_TRUE(list.Find(5, index));
        EXPECT_EQ(index, 1);
    }
    EXPECT_EQ(freed, 5);
}

TEST(SortedObjectList, IndexOfAndRemoveWorkByKey)
{
    int freed = 0;
    KeyedList list;
    for (int k : {4, 2, 8})
        list.Add(new Tracked(k, &freed));
    // The probe is never added. It is found through its key, and its own destructor runs only
    // after the last check of freed.
    Tracked probe(8, &freed);
    EXPECT_EQ(list.IndexOf(&probe), 2);
    Tracked missing(5, &freed);
    EXPECT_EQ(list.IndexOf(&missing), -1);
    EXPECT_EQ(list.FindObject(2)->key, 2);
    EXPECT_EQ(list.FindObject(3), nullptr);

    EXPECT_EQ(list.Remove(&probe), 2); // frees the listed object with key 8, not the probe
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(keysOf(list), (std::vector<int>{2, 4}));
    list.Delete(0);
    EXPECT_EQ(freed, 2);
    // Only key 4 is left, at index 0, so 5 is out of range and raises.
    EXPECT_THROW(list.Delete(5), EListError);
}

TEST(SortedObjectList, ItemKeyedListUsesItemsAsKeys)
{
    int freed = 0;
    ItemList list;
    list.Add(new Tracked(2, &freed));
    list.Add(new Tracked(1, &freed));
    Tracked probe(2, &freed);
    int index = -1;
    EXPECT_TRUE(list.Find(&probe, index));
    EXPECT_EQ(index, 1);
    // ItemList does not override KeyOf; the inherited one hands back the very pointer it was
    // given.
    EXPECT_EQ(list.KeyOf(&probe), &probe);
}

TEST(ObjectList, OwningAndNonOwningClearAndDestroy)
{
    int freed = 0;
    {
        TObjectList<Tracked> list;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(list.Add(new Tracked(i, &freed)), i);
        list.Clear();
        EXPECT_EQ(freed, 3);
        EXPECT_EQ(list.Count(), 0);
        list.Add(new Tracked(7, &freed));
        list.Add(new Tracked(8, &freed));
        // Extract takes the item out without freeing it, which leaves the caller to delete it.
        Tracked *extracted = list.Extract(0);
        EXPECT_EQ(list.IndexOf(extracted), -1);
        delete extracted;
    }
    // Three frees from Clear, one from the explicit delete, and one for key 8 from the list's
    // destructor.
    EXPECT_EQ(freed, 5);

    freed = 0;
    Tracked a(1, &freed), b(2, &freed);
    {
        TObjectList<Tracked> list;
        // The items live on the stack, so Remove, Clear and the destructor must not delete them.
        list.OwnsObjects = false;
        list.Add(&a);
        list.Add(&b);
        EXPECT_EQ(list.IndexOf(&b), 1);
        EXPECT_EQ(list.Remove(&a), 0);
        list.Clear();
    }
    EXPECT_EQ(freed, 0);
}

TEST(SortedList, NonOwningPointerList)
{
    int freed = 0;
    Tracked a(3, &freed), b(1, &freed), c(3, &freed);
    {
        PointerList list;
        EXPECT_EQ(list.Add(&a), 0);
        // Key 1 sorts ahead of key 3, so b also goes in at 0 and moves a to 1, where the ignored c
        // is reported below.
        EXPECT_EQ(list.Add(&b), 0);
        EXPECT_THROW(list.Add(&c), EListError);
        list.Duplicates = dupIgnore;
        EXPECT_EQ(list.Add(&c), 1);
        EXPECT_EQ(list.Count(), 2);
        EXPECT_EQ(list[1], &a);
    }
    EXPECT_EQ(freed, 0);
}

TEST(StringObjectList, OwnsObjectsOfItsStrings)
{
    int freed = 0;
    {
        TStringObjectList<Tracked> list;
        list.Add(QStringLiteral("Alpha"), new Tracked(1, &freed));
        list.Add(QStringLiteral("Beta")); // no object: freeing it is harmless
        list.Add(QStringLiteral("Gamma"), new Tracked(3, &freed));
        // The differing case of the first letter shows that the lookup ignores case.
        EXPECT_EQ(list.IndexOf(QStringLiteral("gamma")), 2);
        // Frees the object of "Alpha" with its string; the later entries move down, so "Gamma" and
        // its object are now at 1.
        list.Delete(0);
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(list.Strings(0), QStringLiteral("Beta"));
        EXPECT_EQ(list.Objects(1)->key, 3);
    }
    EXPECT_EQ(freed, 2);
    Tracked kept(9, &freed);
    {
        TStringObjectList<Tracked> list;
        list.OwnsObjects = false;
        list.Add(QStringLiteral("x"), &kept);
        list.Clear();
    }
    EXPECT_EQ(freed, 2);
}

TEST(SortedIDList, AddCommaTextSortsAndIgnoresDuplicates)
{
    TSortedIDList ids;
    // Blanks separate as commas do, and the second 3 is dropped by the default policy without an
    // error.
    ids.AddCommaText(QStringLiteral("3, 1 2,3"));
    EXPECT_EQ(ids.CommaText(), QStringLiteral("1,2,3"));
    EXPECT_TRUE(ids.Contains(2));
    EXPECT_FALSE(ids.Contains(4));
    // The quotes are removed before conversion. The other two values are the ends of the 32-bit
    // range, and the order is numeric, with -7 before 1.
    ids.AddCommaText(QStringLiteral("\"-7\",2147483647,-2147483648"));
    EXPECT_EQ(ids.CommaText(), QStringLiteral("-2147483648,-7,1,2,3,2147483647"));
    EXPECT_EQ(ids.IndexOf(2147483647), 5);
}

TEST(SortedIDList, NonNumberRaisesAfterKeepingEarlierIds)
{
    struct Row
    {
        const char *text;
        const char *kept;
        const char *bad;
    };
    // Conversion stops at the first bad piece: in "4,,6" the empty piece raises, so 6 is never
    // added, and the comma ending "8," leaves an empty last piece that raises too.
    for (const Row &row : {Row{"5,9,x,1", "5,9", "x"}, Row{"4,,6", "4", ""}, Row{"8,", "8", ""},
                           Row{"2 3.5", "2", "3.5"}}) {
        TSortedIDList ids;
        try {
            ids.AddCommaText(QString::fromLatin1(row.text));
            FAIL() << row.text;
        } catch (const EConvertError &e) {
            EXPECT_EQ(
                e.message(),
                QStringLiteral("'%1' is not a valid integer value").arg(QLatin1String(row.bad)));
        }
        EXPECT_EQ(ids.CommaText(), QString::fromLatin1(row.kept)) << row.text;
    }
}

TEST(SortedIDList, DuplicatePolicyErrorAndRemove)
{
    TSortedIDList ids;
    ids.Duplicates = dupError;
    ids.Add(4);
    EXPECT_THROW(ids.Add(4), EListError);
    // Remove returns the index the id had, or -1 when it is not listed.
    EXPECT_EQ(ids.Remove(4), 0);
    EXPECT_EQ(ids.Remove(4), -1);
    EXPECT_TRUE(ids.IsEmpty());
}
