// SPDX-License-Identifier: MIT
#include "plan/packedtexts.h"
#include "plan/sparsevalues.h"
#include "util/qtprinters.h"

#include <gtest/gtest.h>
#include <map>

// Drives both compact maps with the same random edits as a std::map and compares after each.
TEST(CompactStorage, PackedTextsAndSparseValuesFollowAReferenceMap)
{
    TPackedTexts texts;
    TSparseValues<qint64> numbers;
    std::map<quint8, QString> refTexts;
    std::map<quint8, qint64> refNumbers;
    quint32 seed = 12345;
    // The seed is fixed, so a failure repeats at the same step. The upper bits are used because
    // the low bits of such a generator repeat after a short period.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };

    for (int step = 0; step < 3000; ++step) {
        const quint8 key = quint8(next() % 12);
        const int length = int(next() % 5) * int(next() % 7); // often 0: removal
        QString text;
        // The characters run from 0x41 to 0x3040, which mixes one-byte and wider ones and stays
        // below the surrogates.
        for (int i = 0; i < length; ++i)
            text += QChar(char16_t(0x41 + next() % 0x3000));
        texts.set(key, text);
        if (text.isEmpty())
            refTexts.erase(key);
        else
            refTexts[key] = text;

        // The shift pushes the value past 32 bits, so a map that cut it to an int would be
        // noticed.
        const qint64 number = length == 0 ? 0 : qint64(next()) << 33;
        if (number == 0) {
            numbers.remove(key);
            refNumbers.erase(key);
        } else {
            numbers.set(key, number);
            refNumbers[key] = number;
        }

        for (quint8 k = 0; k < 12; ++k) {
            const auto t = refTexts.find(k);
            ASSERT_EQ(texts.value(k), t == refTexts.end() ? QString() : t->second) << step;
            ASSERT_EQ(texts.contains(k), t != refTexts.end());
            const auto n = refNumbers.find(k);
            const qint64 *found = numbers.find(k);
            // A key without an entry gives a null pointer, which counts as 0 here just as it does
            // in the reference.
            ASSERT_EQ(found ? *found : 0, n == refNumbers.end() ? 0 : n->second) << step;
        }
        ASSERT_EQ(numbers.count(), int(refNumbers.size()));
        ASSERT_EQ(texts.isEmpty(), refTexts.empty());
    }
    // The lookup with at() throws on a key the reference lacks, and the count reveals entries that
    // were left out.
    int seen = 0;
    texts.forEach([&](quint8 key, QStringView text) {
        EXPECT_EQ(text.toString(), refTexts.at(key));
        ++seen;
    });
    EXPECT_EQ(seen, int(refTexts.size()));
}
