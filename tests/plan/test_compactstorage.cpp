// SPDX-License-Identifier: MIT
#include "plan/categoryresults.h"
#include "plan/compactvector.h"
#include "plan/packedtexts.h"
#include "plan/sparsevalues.h"
#include "util/qtprinters.h"

#include <array>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

// Drives both compact maps with the same random edits as a std::map and compares after each.
TEST(CompactStorage, PackedTextsAndSparseValuesFollowAReferenceMap)
{
    TPackedTexts texts;
    TSparseValues<qint64> numbers;
    std::map<quint8, QString> refTexts;
    std::map<quint8, qint64> refNumbers;
    quint32 seed = 12345;
    // The unsigned multiplication wraps at 32 bits by definition, so the fixed seed gives the same
    // numbers in each run. The upper bits are used because the low bits of such a generator repeat
    // after short periods. Results lie in 0 to 32767; the first is 21468, which makes the first
    // key 0.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };

    for (int step = 0; step < 3000; ++step) {
        const quint8 key = quint8(next() % 12);
        // The product is 0 when either factor is, in about a third of the steps, and at most 4 * 6
        // = 24.
        const int length = int(next() % 5) * int(next() % 7); // often 0: removal
        QString text;
        // Characters run from 0x41 to 0x3040, below the surrogates, so each is a complete UTF-16
        // unit.
        for (int i = 0; i < length; ++i)
            text += QChar(char16_t(0x41 + next() % 0x3000));
        texts.set(key, text);
        if (text.isEmpty())
            refTexts.erase(key);
        else
            refTexts[key] = text;

        // The shift puts values beyond 32 bits (1 becomes 8589934592), so a map that cut them to
        // 32 bits would fail.
        const qint64 number = length == 0 ? 0 : qint64(next()) << 33;
        if (number == 0) {
            numbers.remove(key);
            refNumbers.erase(key);
        } else {
            numbers.set(key, number);
            refNumbers[key] = number;
        }

        // All twelve keys are compared, not just the edited one, to catch an edit that disturbs
        // its neighbours.
        for (quint8 k = 0; k < 12; ++k) {
            const auto t = refTexts.find(k);
            ASSERT_EQ(texts.value(k), t == refTexts.end() ? QString() : t->second) << step;
            ASSERT_EQ(texts.contains(k), t != refTexts.end());
            const auto n = refNumbers.find(k);
            const qint64 *found = numbers.find(k);
            // Zero can stand for a missing key here because zeros are removed above and never
            // stored.
            ASSERT_EQ(found ? *found : 0, n == refNumbers.end() ? 0 : n->second) << step;
        }
        ASSERT_EQ(numbers.count(), int(refNumbers.size()));
        ASSERT_EQ(texts.isEmpty(), refTexts.empty());
    }
    int seen = 0;
    // at() throws for a key the reference lacks, and the count below shows entries left out.
    texts.forEach([&](quint8 key, QStringView text) {
        EXPECT_EQ(text.toString(), refTexts.at(key));
        ++seen;
    });
    EXPECT_EQ(seen, int(refTexts.size()));
}

// Random writes of the eight categories (a third of them zeros) against a plain table.
TEST(CompactStorage, CategoryResultsFollowATableOfEight)
{
    TCategoryResults results;
    std::array<TCategoryResult, TCategoryResults::kCategories> reference{};
    quint32 seed = 777;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int step = 0; step < 3000; ++step) {
        const int category = int(next() % 8);
        TCategoryResult value;
        // The first number ranges from -9000 to 23767, so both signs occur. Otherwise the value
        // stays zero.
        if (next() % 3 != 0)
            value = {qint32(next()) - 9000, qint32(next() % 4), qint32(next() % 2)};
        results.set(category, value);
        reference[size_t(category)] = value;
        bool any = false;
        for (int k = 0; k < TCategoryResults::kCategories; ++k) {
            ASSERT_EQ(results.value(k), reference[size_t(k)]) << step << " " << k;
            // Taken from the whole table, since writing a zero empties the results only if no
            // other category holds a value.
            any = any || reference[size_t(k)] != TCategoryResult{};
        }
        ASSERT_EQ(results.isEmpty(), !any) << step;
    }
}

// Random inserts, erases, appends and removals of owned values against std::vector; every value
// is owned once (the sanitizers see a lost or doubly freed one).
TEST(CompactStorage, CompactVectorFollowsAStdVector)
{
    TCompactVector<std::unique_ptr<int>> vector;
    std::vector<int> reference;
    quint32 seed = 4242;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int step = 0; step < 4000; ++step) {
        const int value = int(next());
        switch (next() % 6) {
        case 0:
        case 1:
            vector.push_back(std::make_unique<int>(value));
            reference.push_back(value);
            break;
        case 2: {
            // The position may equal the size, so inserting at the end is covered too.
            const size_t at = reference.empty() ? 0 : next() % (reference.size() + 1);
            vector.insert(vector.begin() + at, std::make_unique<int>(value));
            reference.insert(reference.begin() + qsizetype(at), value);
            break;
        }
        case 3:
            if (!reference.empty()) {
                const size_t at = next() % reference.size();
                vector.erase(vector.begin() + at);
                reference.erase(reference.begin() + qsizetype(at));
            }
            break;
        case 4:
            if (!reference.empty()) {
                vector.pop_back();
                reference.pop_back();
            }
            break;
        default: {
            const int divisor = 2 + int(next() % 5);
            // The divisor is 2 to 6. Survivors must keep their order: 3, 4, 5, 8 with divisor 2
            // leaves 3, 5. The predicate dereferences its argument, so it must not be handed an
            // already emptied pointer.
            vector.eraseIf([&](const std::unique_ptr<int> &v) { return *v % divisor == 0; });
            std::erase_if(reference, [&](int v) { return v % divisor == 0; });
            break;
        }
        }
        // The sizes must agree before the loop below indexes the vector by the reference's size.
        ASSERT_EQ(vector.size(), reference.size()) << step;
        ASSERT_GE(vector.capacity(), vector.size());
        for (size_t i = 0; i < reference.size(); ++i)
            ASSERT_EQ(*vector[i], reference[i]) << step << " " << i;
    }
    // Moves hand the block over; a std::vector is taken in its order.
    TCompactVector<std::unique_ptr<int>> moved = std::move(vector);
    EXPECT_TRUE(vector.empty());
    EXPECT_EQ(moved.size(), reference.size());
    std::vector<std::unique_ptr<int>> items;
    for (int v : {3, 1, 2})
        items.push_back(std::make_unique<int>(v));
    // Replaces the values moved still holds from the random run.
    moved = std::move(items);
    ASSERT_EQ(moved.size(), 3u);
    EXPECT_EQ(*moved.front(), 3);
    EXPECT_EQ(*moved.back(), 2);
    EXPECT_EQ(**moved.rbegin(), 2);
    moved.clear();
    EXPECT_TRUE(moved.empty());
    // Unlike std::vector, clear() gives up the storage as well.
    EXPECT_EQ(moved.capacity(), 0u);
}
