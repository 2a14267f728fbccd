// SPDX-License-Identifier: MIT
#pragma once

// The byte layout of baggage containers: the 36-byte header record, the 22-byte directory
// entries, item names (single-byte Windows-1252 text of at most 12 characters) and their
// case-insensitive order.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtEndian>
#include <cstring>

inline constexpr char kBagSignature[4] = {'Q', 'Z', 'B', 'L'};
inline constexpr quint16 kBagVersion2 = 0x0200;
inline constexpr quint16 kBagVersion3 = 0x0300;
inline constexpr int kBagHeaderSizeV2 = 14;
inline constexpr int kBagHeaderSizeMax = 36;
inline constexpr int kBagEntrySizeV2 = 21;
inline constexpr int kBagEntrySizeV3 = 22;
inline constexpr int kBagNameMax = 12;
// Header flag bit 0: the directory is a zlib stream.
inline constexpr quint8 kBagFlagCompressed = 0x01;
// Item flag bit 3: the item's bytes are scrambled with the one-byte key.
inline constexpr quint8 kItemFlagScrambled = 0x08;
// Continuation and location word: the baggage is the ".bag" file of the same path.
inline constexpr qint32 kLocationSiblingBag = -128;
// Location word: marked as able to carry a baggage, carries none.
inline constexpr qint32 kLocationMarked = -2;
// Offset of the location word in an "MZ"/"QZ" file.
inline constexpr int kLocationWordOffset = 28;

// The header record, zero-filled before reading so that fields a short header does not reach
// read as 0. All integers little-endian.
struct TBagHeader
{
    quint8 Bytes[kBagHeaderSizeMax] = {};

    [[nodiscard]] bool HasSignature() const { return std::memcmp(Bytes, kBagSignature, 4) == 0; }
    quint16 Version() const { return u16(4); }
    quint32 CompressedLength() const { return u32(6); }
    quint32 EntryCount() const { return u32(10); }
    quint16 HeaderLength() const { return u16(14); }
    quint16 EntrySize() const { return u16(16); }
    double BuildStamp() const;
    quint8 Flags() const { return Bytes[30]; }
    bool Compressed() const { return Flags() & kBagFlagCompressed; }
    qint8 Priority() const { return qint8(Bytes[31]); }
    qint32 Continuation() const { return qint32(u32(32)); }

    void SetSignature() { std::memcpy(Bytes, kBagSignature, 4); }
    void SetVersion(quint16 v) { qToLittleEndian(v, Bytes + 4); }
    void SetCompressedLength(quint32 v) { qToLittleEndian(v, Bytes + 6); }
    void SetEntryCount(quint32 v) { qToLittleEndian(v, Bytes + 10); }
    void SetHeaderLength(quint16 v) { qToLittleEndian(v, Bytes + 14); }
    void SetEntrySize(quint16 v) { qToLittleEndian(v, Bytes + 16); }
    void SetBuildStamp(double v);
    void SetFlags(quint8 v) { Bytes[30] = v; }
    void SetPriority(qint8 v) { Bytes[31] = quint8(v); }
    void SetContinuation(qint32 v) { qToLittleEndian(v, Bytes + 32); }

private:
    quint16 u16(int at) const { return qFromLittleEndian<quint16>(Bytes + at); }
    quint32 u32(int at) const { return qFromLittleEndian<quint32>(Bytes + at); }
};

// One directory entry in its version-3 form (version-2 entries are widened with flags 0).
struct TBagEntry
{
    quint8 Bytes[kBagEntrySizeV3] = {};

    // The name bytes; a length byte above 12 counts as 12.
    QByteArrayView NameBytes() const
    {
        return QByteArrayView(reinterpret_cast<const char *>(Bytes + 1),
                              qMin<int>(Bytes[0], kBagNameMax));
    }
    QString Name() const;
    quint32 Size() const { return qFromLittleEndian<quint32>(Bytes + 13); }
    quint32 Offset() const { return qFromLittleEndian<quint32>(Bytes + 17); }
    quint8 Flags() const { return Bytes[21]; }
    bool Scrambled() const { return Flags() & kItemFlagScrambled; }
    // Size 0 and a name ending in ".bag": a further baggage file in the same folder.
    [[nodiscard]] bool IsReference() const;

    // Stores up to 12 name bytes (the caller checks the name).
    void SetNameBytes(QByteArrayView name);
    void SetSize(quint32 v) { qToLittleEndian(v, Bytes + 13); }
    void SetOffset(quint32 v) { qToLittleEndian(v, Bytes + 17); }
    void SetFlags(quint8 v) { Bytes[21] = v; }
};
static_assert(sizeof(TBagEntry) == kBagEntrySizeV3);
static_assert(sizeof(TBagHeader) == kBagHeaderSizeMax);

// Item names are single-byte Windows-1252 text. Encodes name into out (name.size() bytes);
// false when a character has no single-byte form.
bool EncodeItemName(QStringView name, char *out);
bool EncodeItemName(QStringView name, QByteArray &out);
QString DecodeItemName(QByteArrayView bytes);

// Orders item names without regard to case: symbols, then digits, then letters (accented
// letters after their base letter). Equal only for names that differ in case alone. The order
// is the same on every machine, so that sorting and searching always agree.
int CompareItemNames(QByteArrayView a, QByteArrayView b);

// Where the last element of a path or URL begins.
qsizetype LastElementStart(QStringView text);
// The last element of a path or URL: the text after the last "/", "\" or ":".
QString ExtractItemName(const QString &text);
// The lookup key of a name: its last element, cut to 12 characters, encoded into key. Returns
// the key's length, or -1 when it cannot be encoded (such a name matches no item).
int ItemLookupKey(QStringView name, char (&key)[kBagNameMax]);
