// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArrayView>
#include <QString>

// The flags of a node; bit number = value.
enum TNodeProxy3State : quint8 {
    npsReadOnly = 0,
    npsSentenceExercise = 1,
    npsShowSolved = 2,
    npsTestable = 3,
    npsQuickCheckContainer = 4,
    npsDone = 5,
    npsNameStored = 6,
    npsBookmarkVisible = 7,
    npsBookmarkCollapsed = 8,
    npsBookmarkOutline = 9,
    npsExpanded = 10,
    npsTop = 11,
    npsContentResultAvailable = 12,
    npsPronunciationResultAvailable = 13,
    npsGrayed = 14,
    npsHideGrammar = 15,
};
constexpr int NodeProxy3StateCount = 16;

// A set of TNodeProxy3State as 16 bits.
using TNodeProxy3States = quint16;

constexpr TNodeProxy3States StateBit(TNodeProxy3State state)
{
    return TNodeProxy3States(1u << state);
}

// The set of a new proxy: {npsReadOnly, npsTestable} (9).
constexpr TNodeProxy3States DefaultNodeStates = StateBit(npsReadOnly) | StateBit(npsTestable);

// "[npsReadOnly,npsTestable]": member names in bit order, separated by commas, in brackets.
QString NodeStatesToText(TNodeProxy3States states);
// Reads the bracketed form (brackets and blanks optional, names without case) or the integer
// value of a set. Raises EConvertError "Invalid property element: %s" for an unknown name and
// ERangeError for an integer outside 0..65535.
TNodeProxy3States NodeStatesFromText(const QString &text);
// The plain form "[npsA,npsB]" (ASCII names without blanks) as documents hold it, read from
// bytes; false for any other form, which NodeStatesFromText then reads.
bool PlainNodeStatesFromBytes(QByteArrayView text, TNodeProxy3States &states);
