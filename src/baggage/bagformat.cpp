// SPDX-License-Identifier: MIT
#include "baggage/bagformat.h"

#include "util/cp1252.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Collation weights of single bytes: case variants share a weight; symbols sort before
// digits, digits before letters, and accented letters directly after their base letter.
struct WeightTable
{
    // Indexed by the byte. Three ranges keep the groups apart: below 0x100 symbols, 0x100 to 0x109
    // digits, from 0x200 letters.
    std::array<quint16, 256> weight{};

    WeightTable()
    {
        // Gives every byte a weight first; the steps below overwrite those of digits and letters,
        // so this must run before them.
        for (int b = 0; b < 256; ++b)
            weight[size_t(b)] = quint16(b); // symbols and controls in byte order
        for (int d = '0'; d <= '9'; ++d)
            weight[size_t(d)] = quint16(0x100 + d - '0');
        for (int c = 'A'; c <= 'Z'; ++c) {
            letter(c, c, 0);
            letter(c + 0x20, c, 0);
        }
        // Accented letters: upper-case byte, lower-case byte (0 when none), base, variant.
        const int accented[][4] = {
            {0xC0, 0xE0, 'A', 1}, {0xC1, 0xE1, 'A', 2}, {0xC2, 0xE2, 'A', 3}, {0xC3, 0xE3, 'A', 4},
            {0xC4, 0xE4, 'A', 5}, {0xC5, 0xE5, 'A', 6}, {0xC6, 0xE6, 'A', 7}, {0xAA, 0, 'A', 8},
            {0xC7, 0xE7, 'C', 1}, {0xD0, 0xF0, 'D', 1}, {0xC8, 0xE8, 'E', 1}, {0xC9, 0xE9, 'E', 2},
            {0xCA, 0xEA, 'E', 3}, {0xCB, 0xEB, 'E', 4}, {0x83, 0, 'F', 1},    {0xCC, 0xEC, 'I', 1},
            {0xCD, 0xED, 'I', 2}, {0xCE, 0xEE, 'I', 3}, {0xCF, 0xEF, 'I', 4}, {0xD1, 0xF1, 'N', 1},
            {0xD2, 0xF2, 'O', 1}, {0xD3, 0xF3, 'O', 2}, {0xD4, 0xF4, 'O', 3}, {0xD5, 0xF5, 'O', 4},
            {0xD6, 0xF6, 'O', 5}, {0xD8, 0xF8, 'O', 6}, {0x8C, 0x9C, 'O', 7}, {0xBA, 0, 'O', 8},
            {0xDF, 0, 'S', 1},    {0x8A, 0x9A, 'S', 2}, {0xDE, 0xFE, 'T', 1}, {0xD9, 0xF9, 'U', 1},
            {0xDA, 0xFA, 'U', 2}, {0xDB, 0xFB, 'U', 3}, {0xDC, 0xFC, 'U', 4}, {0xDD, 0xFD, 'Y', 1},
            {0x9F, 0xFF, 'Y', 2}, {0x8E, 0x9E, 'Z', 1}};
        for (const auto &a : accented) {
            letter(a[0], a[2], a[3]);
            // Without this test, a letter with no lower-case form would give byte 0 a letter's
            // weight.
            if (a[1])
                letter(a[1], a[2], a[3]);
        }
    }
    void letter(int byte, int base, int variant)
    {
        // Each base letter has 16 slots, with variant 0 for the plain letter. Byte 0xC4 (A,
        // variant 5) gets 0x205, between A at 0x200 and B at 0x210.
        weight[size_t(byte)] = quint16(0x200 + (base - 'A') * 16 + variant);
    }
};

const WeightTable &Weights()
{
    // Built on the first call and shared by all later ones.
    static const WeightTable table;
    return table;
}

bool IsPathDelimiter(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':');
}

} // namespace

double TBagHeader::BuildStamp() const
{
    // The stamp is a double stored as 8 little-endian bytes from offset 22. It goes through an
    // integer so that the byte order is right on any host.
    const quint64 bits = qFromLittleEndian<quint64>(Bytes + 22);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void TBagHeader::SetBuildStamp(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian(bits, Bytes + 22);
}

QString TBagEntry::Name() const
{
    return DecodeItemName(NameBytes());
}

bool TBagEntry::IsReference() const
{
    const QByteArrayView name = NameBytes();
    // The length test must come before last(4), which needs at least four bytes. The comparison
    // ignores case, so ".BAG" counts too.
    return Size() == 0 && name.size() >= 4 &&
           CompareItemNames(name.last(4), QByteArrayView(".bag")) == 0;
}

void TBagEntry::SetNameBytes(QByteArrayView name)
{
    const int n = qMin<int>(name.size(), kBagNameMax);
    // Byte 0 holds the length and the name follows. Clearing first leaves no tail of a longer
    // earlier name behind.
    std::memset(Bytes, 0, 13);
    Bytes[0] = quint8(n);
    std::memcpy(Bytes + 1, name.data(), size_t(n));
}

bool EncodeItemName(QStringView name, char *out)
{
    // One byte is written per UTF-16 unit, so out needs room for name.size() bytes; no terminator
    // is added. On failure, the bytes before the offending character are already written.
    for (qsizetype i = 0; i < name.size(); ++i) {
        const int b = Cp1252::FromUnicode(name[i].unicode());
        if (b < 0)
            return false;
        out[i] = char(b);
    }
    return true;
}

bool EncodeItemName(QStringView name, QByteArray &out)
{
    out.resize(name.size());
    return EncodeItemName(name, out.data());
}

QString DecodeItemName(QByteArrayView bytes)
{
    const auto &decode = Cp1252::Table();
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *dst = text.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        dst[i] = QChar(decode[b]);
    }
    return text;
}

// Negative, zero or positive as a sorts before, with or after b. Zero does not mean identical
// bytes, as case is ignored. Digits compare one by one: "a10" sorts before "a2".
int CompareItemNames(QByteArrayView a, QByteArrayView b)
{
    const auto &w = Weights().weight;
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const int d = int(w[quint8(a[i])]) - int(w[quint8(b[i])]);
        if (d != 0)
            return d;
    }
    // With a common start the shorter name comes first: "ab" against "abc" gives -1.
    return int(a.size() - b.size());
}

qsizetype LastElementStart(QStringView text)
{
    qsizetype i = text.size();
    // For "a/b.w" this stops at 2. Without a delimiter the result is 0; after a trailing one it is
    // the text's length, an empty element.
    while (i > 0 && !IsPathDelimiter(text[i - 1]))
        --i;
    return i;
}

QString ExtractItemName(const QString &text)
{
    return text.mid(LastElementStart(text));
}

int ItemLookupKey(QStringView name, char (&key)[kBagNameMax])
{
    // Cut to kBagNameMax before encoding, as SetNameBytes cuts stored names, so characters past
    // the limit cannot make the lookup fail. The result is the key's length, or -1 when a
    // character has no CP1252 byte.
    const QStringView last = name.mid(LastElementStart(name), kBagNameMax);
    return EncodeItemName(last, key) ? int(last.size()) : -1;
}
