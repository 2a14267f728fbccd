// SPDX-License-Identifier: MIT
#pragma once

// The order of property names: case-insensitive under the user's locale (the locale's
// collation with case ignored), mapped to -1, 0 or 1.
//
// Attribute names are nearly always ASCII. For them a table of per-character weights gives
// the collator's result without calling it: the table is derived from the collator of the
// current locale and checked against it over every text of one and two ASCII characters; a
// character that the check shows to behave otherwise in this locale (contractions such as a
// "ch" letter, ignorable punctuation) is left out of the table, and names holding it, or any
// non-ASCII character, go to the collator.

#include <QByteArrayView>

namespace PropertyNameOrder {

// Compares two UTF-8 names; -1, 0 or 1.
int Compare(QByteArrayView a, QByteArrayView b);

// The same comparison through the collator only (reference for checks and tests).
int CompareByCollator(QByteArrayView a, QByteArrayView b);

// Drops the tables so that the next comparison follows the current default locale
// (QLocale::setDefault). Tables are per thread.
void LocaleChanged();

// Whether every character of the ASCII name is served by the weight table in this thread's
// current locale (for tests).
bool HasFastPath(QByteArrayView asciiName);

} // namespace PropertyNameOrder
