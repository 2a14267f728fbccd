// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

// The colour schemes the designer's windows take their colours from. Colours are 32-bit values
// in the platform's form: red in the low byte, then green, then blue (0x00BBGGRR), the same form
// as `TColor` values. `SchemeRgb` turns one into the 0xAARRGGBB form that drawing code expects.

inline constexpr int SchemeCount = 11;
inline constexpr int SchemeEntryCount = 145; // entries 0..144; entry 0 is never asked for

// One entry of a scheme as stored.
struct TSchemeEntry
{
    quint8 Alias = 0;  // when not 0: the entry takes its colour from entry `Alias`
    quint32 Color = 0; // 0x00BBGGRR
    quint16 Extra = 0; // returned with the colour by `SchemeEntry`
};

// Colour and extra value of an entry after its alias was followed.
struct TSchemeColor
{
    quint32 Color = 0;
    quint16 Extra = 0;
    friend bool operator==(const TSchemeColor &, const TSchemeColor &) = default;
};

// The colour of `entry` in the current scheme, following `Alias` one step.
// An entry outside 0..144 raises `ERangeError` "Range check error".
quint32 SchemeColor(int entry);

// Colour and `Extra` of `entry` in the current scheme, following `Alias` one step.
TSchemeColor SchemeEntry(int entry);

// The stored entry of one scheme, alias not followed (both indexes range-checked).
const TSchemeEntry &SchemeTableEntry(int scheme, int entry);

// The current scheme: 0 at start-up. The designer never changes it; the setter exists for
// tools that preview the other schemes. A scheme outside 0..10 raises `ERangeError`.
int CurrentScheme();
void SetCurrentScheme(int scheme);

// A scheme colour as an opaque 0xAARRGGBB value.
constexpr quint32 SchemeRgb(quint32 color)
{
    return 0xFF000000u | ((color & 0xFFu) << 16) | (color & 0xFF00u) | ((color >> 16) & 0xFFu);
}
