// SPDX-License-Identifier: MIT
#include "plan/unitlistcodec.h"

#include "util/cp1252.h"

#include <array>
#include <cstring>

namespace UnitListCodec {
namespace {

// The UTF-8 form of every byte 0x80..0xFF of Windows-1252: length, then up to three bytes.
struct Utf8Form
{
    unsigned char length;
    char bytes[3];
};

std::array<Utf8Form, 128> MakeLatinTable()
{
    std::array<Utf8Form, 128> table{};
    for (int i = 0; i < 128; ++i) {
        const char32_t u = Cp1252::ToUnicode(static_cast<unsigned char>(0x80 + i));
        if (u < 0x800) {
            table[i] = {2, {char(0xC0 | (u >> 6)), char(0x80 | (u & 0x3F)), 0}};
        } else {
            table[i] = {
                3,
                {char(0xE0 | (u >> 12)), char(0x80 | ((u >> 6) & 0x3F)), char(0x80 | (u & 0x3F))}};
        }
    }
    return table;
}

const std::array<Utf8Form, 128> &LatinToUtf8()
{
    static const std::array<Utf8Form, 128> table = MakeLatinTable();
    return table;
}

// Escape classes of the bytes: 0 plain, 1 ASCII character with a reference, 2 lead byte of a
// non-breaking space (C2 A0) in UTF-8, 3 other non-ASCII byte.
constexpr std::array<unsigned char, 256> MakeEscapeClasses()
{
    std::array<unsigned char, 256> table{};
    for (const char c : {'&', '\'', '"', '<', '>', '\r', '\n'})
        table[static_cast<unsigned char>(c)] = 1;
    for (int b = 0x80; b < 0x100; ++b)
        table[b] = 3;
    table[0xC2] = 2;
    return table;
}

struct Reference
{
    QByteArrayView text;
    const char *replacement;
};

// The references resolved by the reader: the escape table and the line breaks the writer
// emits. "&#xA0;" comes before its prefix "&#xA;".
constexpr Reference kReferences[] = {
    {"&amp;", "&"},  {"&lt;", "<"},          {"&gt;", ">"},   {"&quot;", "\""},
    {"&apos;", "'"}, {"&#xA0;", "\xC2\xA0"}, {"&#xA;", "\n"}, {"&#xD;", "\r"},
};

// Length of the reference at p (which is "&"), with its replacement; 0 when none matches.
qsizetype MatchReference(const char *p, const char *end, const char *&replacement)
{
    const QByteArrayView rest(p, end - p);
    for (const Reference &ref : kReferences) {
        if (rest.startsWith(ref.text)) {
            replacement = ref.replacement;
            return ref.text.size();
        }
    }
    return 0;
}

// A numeric character reference at p ("&#228;", "&#xE4;"), as UTF-8 into out; its length, or 0
// when p holds none or names no character XML allows.
qsizetype MatchCharacterReference(const char *p, const char *end, char (&out)[4], int &bytes)
{
    if (end - p < 4 || p[1] != '#')
        return 0;
    const bool hex = p[2] == 'x';
    const char *q = p + (hex ? 3 : 2);
    char32_t u = 0;
    int digits = 0;
    for (; q < end && *q != ';' && digits < 8; ++q, ++digits) {
        const char c = *q;
        int value = -1;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        if (value < 0)
            return 0;
        u = u * (hex ? 16 : 10) + char32_t(value);
    }
    if (q >= end || *q != ';' || digits == 0)
        return 0;
    const bool allowed = u == 0x9 || u == 0xA || u == 0xD || (u >= 0x20 && u <= 0xD7FF) ||
                         (u >= 0xE000 && u <= 0xFFFD) || (u >= 0x10000 && u <= 0x10FFFF);
    if (!allowed)
        return 0;
    if (u < 0x80) {
        out[0] = char(u);
        bytes = 1;
    } else if (u < 0x800) {
        out[0] = char(0xC0 | (u >> 6));
        out[1] = char(0x80 | (u & 0x3F));
        bytes = 2;
    } else if (u < 0x10000) {
        out[0] = char(0xE0 | (u >> 12));
        out[1] = char(0x80 | ((u >> 6) & 0x3F));
        out[2] = char(0x80 | (u & 0x3F));
        bytes = 3;
    } else {
        out[0] = char(0xF0 | (u >> 18));
        out[1] = char(0x80 | ((u >> 12) & 0x3F));
        out[2] = char(0x80 | ((u >> 6) & 0x3F));
        out[3] = char(0x80 | (u & 0x3F));
        bytes = 4;
    }
    return q + 1 - p;
}

} // namespace

const std::array<unsigned char, 256> kEscapeClass = MakeEscapeClasses();

int DecodeUtf8(const unsigned char *p, const unsigned char *end, char32_t &u)
{
    const unsigned char c = *p;
    int length = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        u = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        u = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        u = c & 0x07;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        u = (u << 6) | (p[i] & 0x3F);
    }
    if ((length == 3 && u < 0x800) || (length == 4 && (u < 0x10000 || u > 0x10FFFF)))
        return 0;
    return length;
}

QByteArrayView ReferenceOf(char c)
{
    switch (c) {
    case '&':
        return "&amp;";
    case '\'':
        return "&apos;";
    case '"':
        return "&quot;";
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '\r':
        return "&#xD;";
    default:
        return "&#xA;";
    }
}

void AppendLatinAsUtf8(std::string &out, const char *p, qsizetype n)
{
    // Nearly every name and value is ASCII: told in one pass without a branch per byte (which
    // the compiler widens) and appended whole.
    unsigned char bits = 0;
    for (qsizetype i = 0; i < n; ++i)
        bits |= static_cast<unsigned char>(p[i]);
    if (bits < 0x80) {
        out.append(p, size_t(n));
        return;
    }
    const std::array<Utf8Form, 128> &latinToUtf8 = LatinToUtf8();
    const char *end = p + n;
    while (p < end) {
        const char *run = p;
        while (p < end && static_cast<unsigned char>(*p) < 0x80)
            ++p;
        out.append(run, size_t(p - run));
        while (p < end && static_cast<unsigned char>(*p) >= 0x80) {
            const Utf8Form &form = latinToUtf8[static_cast<unsigned char>(*p) - 0x80];
            out.append(form.bytes, form.length);
            ++p;
        }
    }
}

void AppendUnescaped(std::string &out, const char *p, qsizetype n, bool latin,
                     bool numericReferences)
{
    const char *end = p + n;
    while (p < end) {
        const char *amp = static_cast<const char *>(std::memchr(p, '&', size_t(end - p)));
        const char *runEnd = amp ? amp : end;
        if (latin)
            AppendLatinAsUtf8(out, p, runEnd - p);
        else
            out.append(p, size_t(runEnd - p));
        if (!amp)
            return;
        const char *replacement = nullptr;
        char character[4];
        int characterBytes = 0;
        if (const qsizetype length = MatchReference(amp, end, replacement); length > 0) {
            out.append(replacement);
            p = amp + length;
        } else if (const qsizetype numeric =
                       numericReferences
                           ? MatchCharacterReference(amp, end, character, characterBytes)
                           : 0;
                   numeric > 0) {
            // Other writers refer to any character by its number.
            out.append(character, size_t(characterBytes));
            p = amp + numeric;
        } else {
            out.push_back('&');
            p = amp + 1;
        }
    }
}

QString DecodeText(QByteArrayView bytes, bool latin)
{
    if (!latin)
        return QString::fromUtf8(bytes);
    QString text(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        text[i] = QChar(Cp1252::ToUnicode(static_cast<unsigned char>(bytes[i])));
    return text;
}

} // namespace UnitListCodec
