// SPDX-License-Identifier: MIT
#include "util/idindex.h"

#include <gtest/gtest.h>
#include <map>
#include <random>

// The index against a std::map over identifiers that collide in the table's hash (multiples of
// large powers of two), consecutive ones, the extremes, and repeats, across many growths.
TEST(IdIndex, AgreesWithAMapAcrossGrowthAndRepeats)
{
    TIdIndex index;
    std::map<quint32, quint32> expected;
    std::mt19937 random(7);
    std::vector<quint32> ids = {0u, 1u, 0xFFFFFFFFu, 0x80000000u};
    for (quint32 i = 0; i < 3000; ++i) {
        ids.push_back(i * 65536u);
        ids.push_back(100000u + i);
        ids.push_back(random());
    }
    quint32 value = 0;
    for (const quint32 id : ids) {
        const bool stored = index.Insert(id, value);
        EXPECT_EQ(stored, expected.emplace(id, value).second) << id;
        ++value;
    }
    EXPECT_EQ(index.Count(), expected.size());
    for (const auto &[id, v] : expected)
        ASSERT_EQ(index.Value(id), qint64(v)) << id;
    for (quint32 probe : {2u, 99999u, 0x7FFFFFFFu}) {
        if (!expected.count(probe)) {
            EXPECT_EQ(index.Value(probe), -1) << probe;
        }
    }

    index.Clear();
    EXPECT_EQ(index.Count(), 0u);
    EXPECT_FALSE(index.Contains(0));
    EXPECT_TRUE(index.Insert(0, 5));
    EXPECT_EQ(index.Value(0), 5);
}
