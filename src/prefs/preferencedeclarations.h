// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The built-in table of course preferences, written in the declaration notation: one line per
// preference with its name, type, default and scope label ('Player', 'Compila',
// 'Player|Compila', 'Deprecated'; a few lines carry none). A property trustee reads it like any
// other declaration text.

// The whole table, lines separated by a line feed.
const QString &PreferenceDeclarations();

// The same table split into its lines, ready for a trustee's `Declarations`.
const QStringList &PreferenceDeclarationLines();

// The type definitions the table needs besides the built-in types: "TStringIndexed = string;".
const QString &PreferenceTypeDefinitions();

// Number of declarations in the table: the 424 named preferences plus the ten product-line
// style switches.
inline constexpr int PreferenceDeclarationCount = 434;

// Names of the ten `Boolean` switches that select the player's style of one product line each.
const QStringList &ProductLineStyleSwitches();
