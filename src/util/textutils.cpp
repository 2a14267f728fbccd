// SPDX-License-Identifier: MIT
#include "util/textutils.h"

#include <algorithm>

#include "util/errors.h"

#include <QCollator>
#include <QLocale>
#include <atomic>
#include <cstring>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// Text helpers that mostly turn their arguments into a result without keeping anything. The
// language table comes first: a name's position is its code, so entries can't be reordered or
// dropped without changing what a code means. Comma texts are the shared format: SplitCommaText
// reads what JoinCommaText writes, and FirstLanguage converts the first piece it yields. State
// that outlives a call is the atomic drawing language, the user name computed on first use and one
// collator per thread.
const char *const kLanguageNames[LanguageCount] = {
    "None",                  // 0
    "German",                // 1
    "English",               // 2
    "British English",       // 3
    "Dutch",                 // 4
    "French",                // 5
    "Greek",                 // 6
    "Italian",               // 7
    "Japanese",              // 8
    "Polish",                // 9
    "Portuguese",            // 10
    "Russian",               // 11
    "Spanish",               // 12
    "Swedish",               // 13
    "Turkish",               // 14
    "Spanish (polite)",      // 15
    "Italian (polite)",      // 16
    "German (polite)",       // 17
    "French (polite)",       // 18
    "Dutch (polite)",        // 19
    "Korean",                // 20
    "Chinese (traditional)", // 21
    "Chinese (simplified)",  // 22
    "Arabic",                // 23
    "Portuguese (Brazil)",   // 24
    "Thai",                  // 25
    "Danish",                // 26
    "Czech",                 // 27
    "Finnish",               // 28
};

std::atomic<int> g_drawingLanguage{LanguageUndefined};

// Strict decimal integer: optional sign, at least one digit, within 32 bits.
bool isDecimalInteger(QStringView text, qint64 &value)
{
    // Parses by hand, so blanks, group separators and non-ASCII digits are all refused.
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Refuses the empty text and a lone sign.
    if (i >= text.size())
        return false;
    qint64 v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return false;
        v = v * 10 + (c - u'0');
        // The magnitude may reach 2147483648 because "-2147483648" is valid; the same digits
        // without a minus pass here and fail the final range test. Stopping here also keeps v far
        // from overflowing 64 bits, however long the text is.
        if (v > qint64(INT32_MAX) + 1)
            return false;
    }
    value = negative ? -v : v;
    return value >= INT32_MIN && value <= INT32_MAX;
}

QString computeUserDisplayName()
{
    QString name;
    if (const passwd *pw = getpwuid(getuid())) {
        // The full name is the first comma-separated field of the account's comment.
        if (pw->pw_gecos)
            name = QString::fromLocal8Bit(pw->pw_gecos).section(QLatin1Char(','), 0, 0).trimmed();
        // An account without a full name, or with a blank one, shows its login name; USER is
        // consulted when the account gives neither.
        if (name.isEmpty() && pw->pw_name)
            name = QString::fromLocal8Bit(pw->pw_name);
    }
    if (name.isEmpty())
        name = qEnvironmentVariable("USER");
    return name.left(50);
}

} // namespace

QString LanguageName(int code)
{
    // The undefined code 127 lies outside the table and so gives an empty text.
    if (code < 0 || code >= LanguageCount)
        return QString();
    return QString::fromLatin1(kLanguageNames[code]);
}

int LanguageFromName(const QString &name, bool useUndefined)
{
    const QLocale locale = QLocale::system();
    const QString upper = locale.toUpper(name);
    if (upper == QLatin1String("ENGLISH"))
        return LanguageEnglish;
    // Code 0 takes part in the search, so "None" gives 0 even with useUndefined; the fallback
    // below is for names that match no entry, the empty one included.
    for (int code = 0; code < LanguageCount; ++code)
        if (upper == QString::fromLatin1(kLanguageNames[code]).toUpper())
            return code;
    return useUndefined ? LanguageUndefined : LanguageNone;
}

int FirstLanguage(const QString &list)
{
    // Just an empty or all-blank text gives no pieces. In ",8" the first piece is empty, and that
    // piece goes to StrToInt instead of giving 127.
    const QStringList pieces = SplitCommaText(list);
    if (pieces.isEmpty())
        return LanguageUndefined;
    return StrToInt(pieces.first());
}

QString FormatDuration(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    // 3599 gives "59:59", 3600 gives "1:00:00" and 3725 gives "1:02:05"; the leading unit is not
    // padded.
    if (seconds < 3600)
        return QString::asprintf("%lld:%.2lld", seconds / 60, seconds % 60);
    return QString::asprintf("%lld:%.2lld:%.2lld", seconds / 3600, (seconds / 60) % 60,
                             seconds % 60);
}

QString HexDump(const void *data, int length, int limit, bool multiLine, int perLine)
{
    static const char kHex[] = "0123456789ABCDEF";
    const auto *bytes = static_cast<const unsigned char *>(data);
    // Null data or a length of zero or less dumps no bytes, and limit is clamped to 0..length so
    // the loops stay inside the buffer.
    const int total = (bytes && length > 0) ? qBound(0, limit, length) : 0;
    // Without a usable line width all bytes go on one line, and the loop step stays positive.
    if (perLine <= 0)
        perLine = qMax(total, 1);
    const QLatin1Char separator(multiLine ? '\n' : ' ');

    QString result;
    // Each byte takes five characters: two hex digits and a blank, then its character and a blank.
    result.reserve(total * 5 + 16);
    for (int start = 0; start < total; start += perLine) {
        if (start > 0) {
            if (!multiLine)
                break;
            result += separator;
        }
        const int end = qMin(total, start + perLine);
        for (int i = start; i < end; ++i) {
            result += QLatin1Char(kHex[bytes[i] >> 4]);
            result += QLatin1Char(kHex[bytes[i] & 0x0F]);
            result += QLatin1Char(' ');
        }
        result += QLatin1Char(' ');
        for (int i = start; i < end; ++i) {
            const unsigned char b = bytes[i];
            result += (b < 0x21 || b > 0x7F) ? QLatin1Char('.') : QLatin1Char(char(b));
            result += QLatin1Char(' ');
        }
    }
    // Bytes 41 00 on a single line give "41 00  A .  (2 bytes)". The count is the length passed
    // in, even when limit or perLine cut the dump.
    result += separator;
    result += QStringLiteral("(%1 bytes)").arg(length);
    return result;
}

bool IsPercentageText(const QString &text)
{
    qint64 value = 0;
    // A "%" anywhere selects this branch, but one that isn't last survives the chop and fails as a
    // non-digit: "50%" passes, "5%0" and "%" don't.
    if (text.contains(QLatin1Char('%')))
        return isDecimalInteger(QStringView(text).chopped(1), value) && value >= 0;
    return isDecimalInteger(text, value);
}

int CompareTextOrdered(const QString &a, const QString &b)
{
    // The invariant locale's collation is the root collation, which English (US) uses as is.
    thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::English, QLocale::UnitedStates));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    const int c = collator.compare(a, b);
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (a == b)
        return 0;
    // Gives texts that the collator ties a fixed order. For example, if it ties a precomposed "é"
    // (C3 A9) with "e" plus a combining accent (65 CC 81), the latter comes first.
    const QByteArray ua = a.toUtf8();
    const QByteArray ub = b.toUtf8();
    const int bytes =
        std::memcmp(ua.constData(), ub.constData(), size_t(qMin(ua.size(), ub.size())));
    if (bytes != 0)
        return bytes < 0 ? -1 : 1;
    // With one text a prefix of the other, the shorter comes first.
    return ua.size() < ub.size() ? -1 : (ua.size() > ub.size() ? 1 : 0);
}

QString PluralSuffix(qint64 count, bool yForm)
{
    // The caller passes the stem without its "y": "entr" becomes "entry" for 1 and "entries" for 0
    // or 2.
    if (yForm)
        return count == 1 ? QStringLiteral("y") : QStringLiteral("ies");
    return count == 1 ? QString() : QStringLiteral("s");
}

bool TextIsTrue(const QString &text)
{
    return text.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
}

const QString &UserDisplayName()
{
    // Initialised by the first call, with concurrent callers waiting for it; the reference stays
    // valid until static destruction, and later account changes are not picked up.
    static const QString name = computeUserDisplayName();
    return name;
}

QStringList SplitCommaText(const QString &text)
{
    QStringList pieces;
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    // Every character up to U+0020 separates, NUL included: the word scan below stops at all of
    // them, so each must be passed over here or the scan would make no progress.
    auto isBlank = [](QChar c) { return c.unicode() <= 0x20; };
    while (p < end && isBlank(*p))
        ++p;
    // Each pass starts on a non-blank character. An unquoted piece can be empty only at a comma,
    // which is consumed below, so every pass advances.
    while (p < end) {
        QString piece;
        if (*p == QLatin1Char('"')) {
            ++p;
            // A missing closing quote is accepted: the piece then runs to the end of the text,
            // blanks and commas included.
            while (p < end) {
                if (*p == QLatin1Char('"')) {
                    if (p + 1 < end && p[1] == QLatin1Char('"')) {
                        piece += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                piece += *p++;
            }
        } else {
            // A quote that is not the first character has no special meaning here: a"b is one
            // piece, quote kept.
            const QChar *start = p;
            while (p < end && p->unicode() > 0x20 && *p != QLatin1Char(','))
                ++p;
            piece = QString(start, p - start);
        }
        pieces.append(piece);
        while (p < end && isBlank(*p))
            ++p;
        if (p < end && *p == QLatin1Char(',')) {
            // The loop ends with the text, so the empty piece after a final comma must be added
            // here: "a," gives "a" and "", while "a, " gives just "a".
            if (p + 1 == end)
                pieces.append(QString());
            do {
                ++p;
            } while (p < end && isBlank(*p));
        }
    }
    return pieces;
}

QString JoinCommaText(const QStringList &pieces)
{
    QString result;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            result += QLatin1Char(',');
        const QString &piece = pieces[i];
        // An empty piece must be written as "", since a list holding one empty piece would
        // otherwise join to an empty text and split back into no pieces.
        bool quote = piece.isEmpty();
        for (QChar c : piece)
            if (c.unicode() <= 0x20 || c == QLatin1Char(',') || c == QLatin1Char('"')) {
                quote = true;
                break;
            }
        if (quote) {
            QString doubled = piece;
            doubled.replace(QLatin1String("\""), QLatin1String("\"\""));
            result += QLatin1Char('"') + doubled + QLatin1Char('"');
        } else {
            result += piece;
        }
    }
    return result;
}

QString ExpandTextReferences(const QString &text, const TReferenceLookup &lookup)
{
    // A reference being expanded: its text occupies the result up to end (exclusive).
    struct Open
    {
        quint32 id;
        qsizetype end;
    };
    // Innermost reference last. It holds the chain of texts around the scan position, which is
    // what tells a cycle from a mere repetition.
    std::vector<Open> open;
    QString result = text;
    qsizetype pos = 0;
    int expansions = 0;
    for (;;) {
        const qsizetype first = result.indexOf(QLatin1Char('['), pos);
        if (first < 0)
            break;
        const qsizetype last = result.indexOf(QLatin1Char(']'), first);
        if (last < 0)
            break;
        if (first + 1 >= result.size() || result.at(first + 1) != QLatin1Char('#')) {
            pos = last + 1;
            continue;
        }
        // Parsed before the limit is tested, so a malformed identifier still raises after the last
        // permitted expansion.
        const quint32 id = quint32(StrToInt(result.mid(first + 2, last - first - 2)));
        // Texts that end at or before this reference are finished. Dropping them lets "[#1][#1]"
        // expand twice, while a "[#1]" inside text 1 counts as cyclic.
        while (!open.empty() && open.back().end <= first)
            open.pop_back();
        const bool cyclic =
            std::any_of(open.begin(), open.end(), [id](const Open &o) { return o.id == id; });
        if (cyclic || expansions >= MaxReferenceExpansions) {
            pos = last + 1;
            continue;
        }
        ++expansions;
        const QString inserted = lookup(id);
        const qsizetype delta = inserted.size() - (last - first + 1);
        result.replace(first, last - first + 1, inserted);
        // The entries left all end after first, so their ends move with the change in length. With
        // text 1 "a[#2]b" and text 2 "xyz", delta is 3 - 4 = -1 and the end of text 1 goes from 6
        // to 5. The new entry is pushed afterwards because its end is already final.
        for (Open &o : open)
            o.end += delta;
        open.push_back({id, first + inserted.size()});
        // The scan stays at the insertion, so references inside the inserted text expand too.
        pos = first;
    }
    return result;
}

int DrawingLanguage()
{
    // Relaxed order is enough for a value that stands alone; reading it does not make other data
    // written by the setting thread visible.
    return g_drawingLanguage.load(std::memory_order_relaxed);
}

void SetDrawingLanguage(int language)
{
    g_drawingLanguage.store(language, std::memory_order_relaxed);
}

bool IsAsciiBytes(QByteArrayView bytes)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the test without the
    // cast. An empty view gives true.
    return std::all_of(bytes.begin(), bytes.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

QString ShortenQuotedInput(const QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return text;
    const auto isBoundary = [](QChar c) {
        return c == QLatin1Char('"') || c == QLatin1Char('(') || c == QLatin1Char(')') ||
               c == QLatin1Char('\n');
    };
    QString out;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && !isBoundary(text[end]))
            ++end;
        const QStringView piece = QStringView(text).mid(start, end - start);
        if (piece.size() > limit) {
            // The limit counts UTF-16 units and must be at least 1, as keep - 1 is indexed. If
            // unit 300 of a long piece is a high surrogate, 299 units are kept.
            qsizetype keep = limit;
            if (piece[keep - 1].isHighSurrogate())
                --keep; // a character is never split
            out += piece.left(keep);
            // The count covers the whole piece, including the part that was kept.
            out += QStringLiteral("\u2026 (%1 bytes)").arg(piece.toUtf8().size());
        } else {
            out += piece;
        }
        // Boundaries are copied through, so quotes and brackets still pair up, and each piece
        // between them has the full limit to itself.
        if (end < text.size())
            out += text[end];
        start = end + 1;
    }
    return out;
}
