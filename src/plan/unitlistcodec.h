// SPDX-License-Identifier: MIT
#pragma once

// Byte-level helpers of the unit list dialect, shared by the reader, the writer and the
// property list: Windows-1252 <-> UTF-8 conversion, escaping and unescaping of values.
//
// Every name and value is held in memory as UTF-8 text. A document declared as ISO-8859-1 is
// written in the Windows-1252 code page (a superset of it); its bytes are decoded from that
// code page on reading. A UTF-8 document's bytes are taken as they are.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstring>
#include <string>

namespace UnitListCodec {

// White space as the dialect trims it: every byte up to and including the blank.
inline bool IsSpace(char c)
{
    return static_cast<unsigned char>(c) <= 0x20;
}

// Appends the Windows-1252 bytes [p, p + n) to out as UTF-8.
void AppendLatinAsUtf8(std::string &out, const char *p, qsizetype n);

// Appends the value bytes [p, p + n) to out with the references of the escape table (and the
// line-break references) resolved in one pass; latin decodes the other bytes from
// Windows-1252, otherwise they are copied as they are.
void AppendUnescaped(std::string &out, const char *p, qsizetype n, bool latin,
                     bool numericReferences = false);

// The byte of u in a document declared ISO-8859-1, or -1. Documents of that declaration are read
// in Windows-1252 (its typographic characters at 0x80..0x9F), but are written only with bytes
// that mean in ISO-8859-1 what they mean there, so that every other parser reads the same
// characters: ASCII and U+00A0..U+00FF. Anything else makes the writer take UTF-8.
inline int UnicodeToLatin1(char32_t u)
{
    return u < 0x80 || (u >= 0xA0 && u <= 0xFF) ? int(u) : -1;
}

// Decodes one UTF-8 sequence at p (p < end, *p >= 0x80); returns its length, or 0 when the
// bytes are no valid sequence.
int DecodeUtf8(const unsigned char *p, const unsigned char *end, char32_t &u);

// Escape classes of the bytes: 0 plain, 1 ASCII character with a reference, 2 lead byte of a
// non-breaking space (C2 A0) in UTF-8, 3 other non-ASCII byte.
extern const std::array<unsigned char, 256> kEscapeClass;

// The reference the writer emits for an ASCII character of class 1.
QByteArrayView ReferenceOf(char c);

// Output targets of the writer: one counts the bytes, the other stores them in a buffer that
// was sized by the count.
struct CountingSink
{
    qsizetype size = 0;
    void Put(const char *, qsizetype n) { size += n; }
    void Put(QByteArrayView bytes) { size += bytes.size(); }
    void Put(char) { ++size; }
};

struct BufferSink
{
    char *cursor;
    void Put(const char *data, qsizetype n)
    {
        if (n > 0)
            std::memcpy(cursor, data, size_t(n));
        cursor += n;
    }
    void Put(QByteArrayView bytes) { Put(bytes.data(), bytes.size()); }
    void Put(char c) { *cursor++ = c; }
};

// Puts value with the escape table applied: "&", non-breaking space, "'", the double quote,
// "<" and ">" become their references, CR and LF become "&#xD;" and "&#xA;" so that a value
// never breaks its line. With latin the text is encoded in ISO-8859-1; returns false (the
// output is then incomplete) when a character has no ISO-8859-1 form (see UnicodeToLatin1).
template<class Sink> bool PutEscaped(Sink &sink, QByteArrayView utf8, bool latin)
{
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *const end = p + utf8.size();
    const auto *run = p;
    while (p < end) {
        const unsigned char cls = kEscapeClass[*p];
        if (cls == 0 || (cls >= 2 && !latin && !(cls == 2 && p + 1 < end && p[1] == 0xA0))) {
            ++p;
            continue;
        }
        sink.Put(reinterpret_cast<const char *>(run), p - run);
        if (cls == 1) {
            sink.Put(ReferenceOf(char(*p)));
            ++p;
        } else if (!latin) {
            sink.Put(QByteArrayView("&#xA0;"));
            p += 2;
        } else {
            char32_t u = 0;
            const int length = DecodeUtf8(p, end, u);
            const int byte = length ? UnicodeToLatin1(u) : -1;
            if (byte < 0)
                return false;
            if (byte == 0xA0)
                sink.Put(QByteArrayView("&#xA0;"));
            else
                sink.Put(char(byte));
            p += length;
        }
        run = p;
    }
    sink.Put(reinterpret_cast<const char *>(run), p - run);
    return true;
}

// Puts utf8 unescaped; with latin encoded in ISO-8859-1. Returns false when a character has
// no ISO-8859-1 form.
template<class Sink> bool PutPlain(Sink &sink, QByteArrayView utf8, bool latin)
{
    if (!latin) {
        sink.Put(utf8);
        return true;
    }
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const auto *const end = p + utf8.size();
    while (p < end) {
        if (*p < 0x80) {
            sink.Put(char(*p++));
            continue;
        }
        char32_t u = 0;
        const int length = DecodeUtf8(p, end, u);
        const int byte = length ? UnicodeToLatin1(u) : -1;
        if (byte < 0)
            return false;
        sink.Put(char(byte));
        p += length;
    }
    return true;
}

// A byte text of a document as a QString (for messages).
QString DecodeText(QByteArrayView bytes, bool latin);

} // namespace UnitListCodec
