// SPDX-License-Identifier: MIT
#pragma once

#include <array>

// Windows-1252, the code page of baggage item names, table texts and plan documents declared
// ISO-8859-1. The table is taken once from Qt's codec; the five bytes the code page leaves
// unassigned stand for the control characters of the same value, so every byte survives a
// round trip.
namespace Cp1252 {

// The code unit of every byte.
const std::array<char16_t, 256> &Table();

inline char16_t ToUnicode(unsigned char byte)
{
    return Table()[byte];
}

// The byte of u, or -1 when the code page has none.
int FromUnicode(char32_t u);

} // namespace Cp1252
