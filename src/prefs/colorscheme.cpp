// SPDX-License-Identifier: MIT
#include "prefs/colorscheme.h"

#include "util/errors.h"

#include <array>
#include <atomic>
#include <utility>

namespace {

using TScheme = std::array<TSchemeEntry, SchemeEntryCount>;
using TSchemeTable = std::array<TScheme, SchemeCount>;

// What distinguishes one scheme from another; all in 0x00BBGGRR.
struct TPalette
{
    quint32 Light;  // entry 2, the lightest level colour; the ramp 3..9 darkens it
    quint32 Dark;   // entry 10, text and lines
    quint32 Accent; // entry 12, marks of tests not done
    quint32 Tint;   // entries 141..143, glyph tints of the image module (0: none)
};

// Scheme 0 is the designer's; schemes 1..10 follow the same layout in other hues.
constexpr TPalette Palettes[SchemeCount] = {
    {0xE7F3F9, 0x747C80, 0xB42800, 0x000000}, // 0 warm grey
    {0xF9F1E7, 0x807A74, 0x9C4A00, 0x9C4A00}, // 1 pale blue
    {0xE7F6EA, 0x747F76, 0x1E6E00, 0x1E6E00}, // 2 pale green
    {0xF8EAEF, 0x807678, 0x80205A, 0x80205A}, // 3 lavender
    {0xF2F2F2, 0x7A7A7A, 0x404040, 0x404040}, // 4 neutral grey
    {0xE2EDFB, 0x6E767F, 0x0050C0, 0x0050C0}, // 5 peach
    {0xF1F6E4, 0x7C7F70, 0x6E7800, 0x6E7800}, // 6 mint
    {0xECE7F9, 0x78747F, 0x3C00A0, 0x3C00A0}, // 7 rose
    {0xDEF0F4, 0x6C787C, 0x006A8C, 0x006A8C}, // 8 sand
    {0xFBF0E2, 0x80786E, 0xB46400, 0xB46400}, // 9 sky
    {0xF1EDE9, 0x7C7874, 0x785028, 0x785028}, // 10 slate
};

constexpr quint32 Red = 0x0000FF;      // marks every colour a scheme leaves unset
constexpr quint32 Green = 0x008000;    // entry 22
constexpr quint32 DeepRed = 0x0500D7;  // entry 23
constexpr quint32 RampStep = 0x0A0A0A; // per level 2..8
constexpr quint32 RampLast = 0x505050; // entry 9 lies two steps below entry 8

constexpr TScheme buildScheme(const TPalette &palette)
{
    TScheme scheme{};
    for (int e = 1; e <= 53; ++e)
        scheme[e].Color = Red;
    for (int e = 54; e <= 111; ++e)
        scheme[e].Alias = 1;

    for (int level = 0; level <= 6; ++level)
        scheme[2 + level].Color = palette.Light - quint32(level) * RampStep;
    scheme[9].Color = palette.Light - RampLast;
    scheme[10].Color = palette.Dark;
    scheme[12].Color = palette.Accent;
    scheme[22].Color = Green;
    scheme[23].Color = DeepRed;

    // Header and tree colours that the windows ask for by their own numbers.
    constexpr std::pair<int, int> Aliases[] = {{54, 2}, {55, 6}, {85, 10},  {86, 12},
                                               {87, 2}, {89, 3}, {110, 22}, {112, 23}};
    for (const auto &[entry, target] : Aliases)
        scheme[entry].Alias = quint8(target);

    if (palette.Tint != 0) {
        constexpr quint16 Strengths[] = {0x80, 0x60, 0x40};
        for (int i = 0; i < 3; ++i)
            scheme[141 + i] = {0, palette.Tint, Strengths[i]};
    }
    return scheme;
}

constexpr TSchemeTable buildTable()
{
    TSchemeTable table{};
    for (int s = 0; s < SchemeCount; ++s)
        table[s] = buildScheme(Palettes[s]);
    return table;
}

constexpr TSchemeTable Schemes = buildTable();

constexpr bool aliasesInRange()
{
    for (const TScheme &scheme : Schemes)
        for (const TSchemeEntry &entry : scheme)
            if (entry.Alias >= SchemeEntryCount)
                return false;
    return true;
}
static_assert(aliasesInRange());

std::atomic<int> Current{0};

void checkRange(int value, int count)
{
    if (value < 0 || value >= count)
        throw ERangeError(PlatformText::rangeCheck());
}

const TSchemeEntry &resolved(int entry)
{
    checkRange(entry, SchemeEntryCount);
    const TScheme &scheme = Schemes[Current.load(std::memory_order_relaxed)];
    const TSchemeEntry &own = scheme[entry];
    return own.Alias != 0 ? scheme[own.Alias] : own;
}

} // namespace

quint32 SchemeColor(int entry)
{
    return resolved(entry).Color;
}

TSchemeColor SchemeEntry(int entry)
{
    const TSchemeEntry &e = resolved(entry);
    return {e.Color, e.Extra};
}

const TSchemeEntry &SchemeTableEntry(int scheme, int entry)
{
    checkRange(scheme, SchemeCount);
    checkRange(entry, SchemeEntryCount);
    return Schemes[scheme][entry];
}

int CurrentScheme()
{
    return Current.load(std::memory_order_relaxed);
}

void SetCurrentScheme(int scheme)
{
    checkRange(scheme, SchemeCount);
    Current.store(scheme, std::memory_order_relaxed);
}
