// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <span>

// The colour and cursor name tables shared by the type registry and the inspector's editors.
struct TIdentMapEntry
{
    qint32 Value;
    const char *Name;
};

// The 52 colour names in table order (clBlack ... clWindowText).
std::span<const TIdentMapEntry> ColorNames();
// The 22 cursor names in table order (crDefault ... crSize).
std::span<const TIdentMapEntry> CursorNames();

// Looks name up ignoring case; false when absent.
bool IdentToInt(std::span<const TIdentMapEntry> table, QStringView name, qint32 &value);
// The first name of value in table order; false when absent.
bool IntToIdent(std::span<const TIdentMapEntry> table, qint32 value, QString &name);
