// SPDX-License-Identifier: MIT
#include "prefs/colorscheme.h"
#include "util/errors.h"

#include <gtest/gtest.h>

namespace {

// Restores the current scheme after a test that switches it.
struct SchemeGuard
{
    // Read when the guard is built, so the guard has to be declared before a test's first
    // SetCurrentScheme call. The destructor also runs when a failed ASSERT returns early or an
    // exception unwinds the test.
    int saved = CurrentScheme();
    ~SchemeGuard() { SetCurrentScheme(saved); }
};

// Red sits in the low byte of these values; SchemeRgb turns 0x0000FF into 0xFFFF0000.
constexpr quint32 Unset = 0x0000FF; // the red every scheme starts with

struct SchemeCase
{
    int entry;
    quint32 color;
};

// The designer's colours of scheme 0, directly and through aliases.
const SchemeCase Scheme0[] = {
    {2, 0xE7F3F9},
    {3, 0xDDE9EF},
    {4, 0xD3DFE5},
    {5, 0xC9D5DB},
    {6, 0xBFCBD1},
    {7, 0xB5C1C7},
    {8, 0xABB7BD},
    {9, 0x97A3A9},
    {10, 0x747C80},
    {12, 0xB42800},
    {22, 0x008000},
    {23, 0x0500D7},
    {54, 0xE7F3F9},
    {55, 0xBFCBD1},
    {85, 0x747C80},
    {86, 0xB42800},
    {87, 0xE7F3F9},
    {89, 0xDDE9EF},
    {110, 0x008000},
    {112, 0x0500D7},
    // untouched start values: red for 1..53, alias 1 for 54..111, zero elsewhere
    {1, Unset},
    {53, Unset},
    {60, Unset},
    {111, Unset},
    {0, 0},
    {113, 0},
    {144, 0},
};

TEST(ColorScheme, SchemeZeroColoursResolveThroughOneAlias)
{
    // The table holds only for scheme 0, so the test stops here if an earlier one left another
    // scheme active.
    ASSERT_EQ(CurrentScheme(), 0);
    for (const SchemeCase &c : Scheme0) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(SchemeColor(c.entry), c.color);
        EXPECT_EQ(SchemeEntry(c.entry).Color, c.color);
    }
    // Alias 2 is why entry 54 is expected to show 0xE7F3F9, the colour of entry 2. Entry 2 has
    // alias 0 and supplies its own colour.
    EXPECT_EQ(SchemeTableEntry(0, 54).Alias, 2);
    EXPECT_EQ(SchemeTableEntry(0, 2).Alias, 0);
}

TEST(ColorScheme, GlyphTintsOfSchemeZeroAreEmpty)
{
    for (int entry = 141; entry <= 143; ++entry)
        EXPECT_EQ(SchemeEntry(entry), (TSchemeColor{0, 0})) << entry;
}

TEST(ColorScheme, EveryOtherSchemeSetsTheColoursTheDesignerUses)
{
    SchemeGuard guard;
    const int used[] = {2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 22, 23, 54, 55, 85, 86, 87, 89, 110, 112};
    for (int scheme = 1; scheme < SchemeCount; ++scheme) {
        SetCurrentScheme(scheme);
        // 0xE7F3F9 is scheme 0's colour for entry 2, so a switch without effect fails here.
        EXPECT_NE(SchemeColor(2), 0xE7F3F9u) << scheme;
        for (int entry : used)
            EXPECT_NE(SchemeColor(entry), Unset) << scheme << " " << entry;
        EXPECT_EQ(SchemeColor(54), SchemeColor(2)) << scheme;
        EXPECT_NE(SchemeEntry(141).Extra, 0) << scheme;
    }
}

TEST(ColorScheme, IndexesOutsideTheTableRaiseRangeErrors)
{
    SchemeGuard guard;
    const auto expectRangeError = [](auto call) {
        try {
            call();
            // Reached only if the call threw nothing.
            ADD_FAILURE() << "no exception";
        } catch (const ERangeError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Range check error"));
        }
    };
    expectRangeError([] { SchemeColor(-1); });
    expectRangeError([] { SchemeColor(SchemeEntryCount); });
    expectRangeError([] { SchemeEntry(SchemeEntryCount); });
    expectRangeError([] { SchemeTableEntry(SchemeCount, 2); });
    expectRangeError([] { SetCurrentScheme(SchemeCount); });
    expectRangeError([] { SetCurrentScheme(-1); });
    // The two rejected switches must leave the current scheme as it was.
    EXPECT_EQ(CurrentScheme(), 0);
    EXPECT_EQ(SchemeColor(SchemeEntryCount - 1), 0u);
}

TEST(ColorScheme, RgbFormSwapsRedAndBlueAndIsOpaque)
{
    // The bytes E7, F3, F9 become F9, F3, E7, with FF in front as alpha.
    EXPECT_EQ(SchemeRgb(0xE7F3F9), 0xFFF9F3E7u);
    EXPECT_EQ(SchemeRgb(0x0000FF), 0xFFFF0000u);
    EXPECT_EQ(SchemeRgb(0xFF000000u), 0xFF000000u); // the high byte is not a colour channel
}

} // namespace
