// SPDX-License-Identifier: MIT
#include "plan/nodeproxy3state.h"

#include "util/errors.h"

#include <QList>
#include <array>

namespace {
// Converts a node's 16-bit flag set to text and back. A name's position in the table is its bit
// number, and the writer and both readers share the table, so its order has to follow
// TNodeProxy3State. The byte reader handles just the bracketed form and answers false for the
// rest; the text reader also takes integers and loose spacing, and throws on what it cannot read.
const char *const kStateNames[NodeProxy3StateCount] = {
    "npsReadOnly",
    "npsSentenceExercise",
    "npsShowSolved",
    "npsTestable",
    "npsQuickCheckContainer",
    "npsDone",
    "npsNameStored",
    "npsBookmarkVisible",
    "npsBookmarkCollapsed",
    "npsBookmarkOutline",
    "npsExpanded",
    "npsTop",
    "npsContentResultAvailable",
    "npsPronunciationResultAvailable",
    "npsGrayed",
    "npsHideGrammar",
};
} // namespace

// Tests the bits from 0 upwards, so equal sets give equal text: 33 (bits 0 and 5) becomes
// "[npsReadOnly,npsDone]" and 0 becomes "[]".
QString NodeStatesToText(TNodeProxy3States states)
{
    QString text = QStringLiteral("[");
    bool first = true;
    for (int bit = 0; bit < NodeProxy3StateCount; ++bit) {
        if (!(states & (1u << bit)))
            continue;
        if (!first)
            text += QLatin1Char(',');
        text += QLatin1String(kStateNames[bit]);
        first = false;
    }
    text += QLatin1Char(']');
    return text;
}

TNodeProxy3States NodeStatesFromText(const QString &text)
{
    QStringView body = QStringView(text).trimmed();
    bool isNumber = false;
    const qlonglong number = body.toLongLong(&isNumber);
    if (isNumber) {
        // Checked before the cast, which would wrap to 16 bits: 65536 would silently become the
        // empty set.
        if (number < 0 || number > 0xFFFF)
            throw ERangeError(PlatformText::rangeCheck());
        return TNodeProxy3States(number);
    }
    // Each bracket is dropped independently of the other, so "[npsDone" reads like "npsDone". An
    // empty body leaves the set at 0.
    if (body.startsWith(QLatin1Char('[')))
        body = body.mid(1);
    if (body.endsWith(QLatin1Char(']')))
        body = body.chopped(1);
    TNodeProxy3States states = 0;
    for (QStringView piece : body.split(QLatin1Char(','))) {
        piece = piece.trimmed();
        if (piece.isEmpty())
            continue;
        int found = -1;
        for (int bit = 0; bit < NodeProxy3StateCount && found < 0; ++bit)
            if (piece.compare(QLatin1String(kStateNames[bit]), Qt::CaseInsensitive) == 0)
                found = bit;
        if (found < 0)
            throw EConvertError(
                QStringLiteral("Invalid property element: %1").arg(piece.toString()));
        states |= TNodeProxy3States(1u << found);
    }
    return states;
}

bool PlainNodeStatesFromBytes(QByteArrayView text, TNodeProxy3States &states)
{
    // The size test has to come first: front() and back() need a non-empty view, and the slice
    // below needs both brackets.
    if (text.size() < 2 || text.front() != '[' || text.back() != ']')
        return false;
    text = text.sliced(1, text.size() - 2);
    TNodeProxy3States result = 0;
    while (!text.isEmpty()) {
        const qsizetype comma = text.indexOf(',');
        const QByteArrayView piece = comma < 0 ? text : text.first(comma);
        // A comma at the very end leaves nothing to read and ends the loop, so "[npsDone,]" is
        // accepted here; NodeStatesFromText gives the same set, as it skips empty pieces.
        text = comma < 0 ? QByteArrayView() : text.sliced(comma + 1);
        static const auto names = [] {
            std::array<QByteArrayView, NodeProxy3StateCount> views;
            for (int bit = 0; bit < NodeProxy3StateCount; ++bit)
                views[size_t(bit)] = QByteArrayView(kStateNames[bit]);
            return views;
        }();
        // Written as spelled here, mostly; else compared without case.
        int found = -1;
        for (int bit = 0; bit < NodeProxy3StateCount && found < 0; ++bit)
            if (piece == names[size_t(bit)])
                found = bit;
        for (int bit = 0; bit < NodeProxy3StateCount && found < 0; ++bit)
            if (piece.size() == names[size_t(bit)].size() &&
                piece.compare(names[size_t(bit)], Qt::CaseInsensitive) == 0)
                found = bit;
        if (found < 0)
            return false; // blanks, empty pieces, unknown or non-ASCII names: the text path
        result |= TNodeProxy3States(1u << found);
    }
    // Assigned only after the last piece matched, so the caller's set is unchanged when false is
    // returned.
    states = result;
    return true;
}
