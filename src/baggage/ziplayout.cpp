// SPDX-License-Identifier: MIT
#include "baggage/ziplayout.h"

#include "util/settings.h"
#include "util/stream.h"

#include <QByteArray>
#include <QtEndian>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>
#include <zip.h>

namespace {

constexpr qint64 kDefaultMaxArchiveBytes = qint64(1) << 30;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr int kEndSize = 22;
constexpr int kZip64LocatorSize = 20;
constexpr int kZip64EndSize = 56;
constexpr int kCentralSize = 46;
constexpr int kLocalSize = 30;

quint16 U16(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}
quint32 U32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}
quint64 U64(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<quint64>(b.constData() + at);
}

// Reads count bytes at offset; empty when the stream holds fewer.
QByteArray ReadAt(TStream &stream, qint64 offset, qint64 count)
{
    if (offset < 0 || count < 0 || offset > stream.Size() || count > stream.Size() - offset)
        return {};
    QByteArray bytes(count, Qt::Uninitialized);
    stream.SetPosition(offset);
    qint64 done = 0;
    while (done < count) {
        const qint64 n = stream.Read(bytes.data() + done, count - done);
        if (n <= 0)
            return {};
        done += n;
    }
    return bytes;
}

struct CentralDirectory
{
    qint64 offset = 0;
    qint64 size = 0;
    qint64 entries = 0;
};

// Where the central directory lies, from the end record (and its zip64 form).
std::optional<CentralDirectory> FindCentralDirectory(TStream &stream)
{
    const qint64 size = stream.Size();
    // Nearly every archive ends with its end record, without a comment: read only that first.
    qint64 tailSize = std::min<qint64>(size, kEndSize);
    QByteArray tail = ReadAt(stream, size - tailSize, tailSize);
    if (tail.size() < kEndSize || U32(tail, 0) != kEndSignature || U16(tail, 20) != 0) {
        tailSize = std::min<qint64>(size, kEndSize + 0xFFFF);
        tail = ReadAt(stream, size - tailSize, tailSize);
    }
    for (qsizetype at = tail.size() - kEndSize; at >= 0; --at) {
        if (U32(tail, at) != kEndSignature)
            continue;
        CentralDirectory cd{U32(tail, at + 16), U32(tail, at + 12), U16(tail, at + 10)};
        const qint64 end = size - tailSize + at;
        if (end >= kZip64LocatorSize) {
            const QByteArray locator = ReadAt(stream, end - kZip64LocatorSize, kZip64LocatorSize);
            if (!locator.isEmpty() && U32(locator, 0) == kZip64LocatorSignature) {
                const QByteArray record = ReadAt(stream, qint64(U64(locator, 8)), kZip64EndSize);
                if (record.isEmpty() || U32(record, 0) != kZip64EndSignature)
                    return std::nullopt;
                cd = {qint64(U64(record, 48)), qint64(U64(record, 40)), qint64(U64(record, 32))};
            }
        }
        if (cd.offset < 0 || cd.size < 0 || cd.offset > size || cd.size > size - cd.offset)
            return std::nullopt;
        return cd;
    }
    return std::nullopt;
}

// The bytes one entry's local header and data take in the archive.
struct StoredRange
{
    qint64 begin = 0;
    qint64 end = 0;
    zip_uint64_t index = 0;
};

// The stored ranges of the entries in central directory order; nullopt when the directory does
// not hold the entries it announces.
std::optional<std::vector<StoredRange>> StoredRanges(TStream &stream, const CentralDirectory &cd)
{
    const QByteArray dir = ReadAt(stream, cd.offset, cd.size);
    std::vector<StoredRange> ranges;
    ranges.reserve(size_t(std::min<qint64>(cd.entries, cd.size / kCentralSize)));
    qsizetype at = 0;
    for (qint64 i = 0; i < cd.entries; ++i) {
        if (dir.size() - at < kCentralSize || U32(dir, at) != kCentralSignature)
            return std::nullopt;
        quint64 compressed = U32(dir, at + 20);
        quint64 uncompressed = U32(dir, at + 24);
        quint64 offset = U32(dir, at + 42);
        const qsizetype nameLength = U16(dir, at + 28);
        const qsizetype extraLength = U16(dir, at + 30);
        const qsizetype commentLength = U16(dir, at + 32);
        const qsizetype next = at + kCentralSize + nameLength + extraLength + commentLength;
        if (next > dir.size())
            return std::nullopt;
        // The zip64 extra field holds the values whose 32-bit fields are all ones, in order.
        for (qsizetype e = at + kCentralSize + nameLength;
             e + 4 <= at + kCentralSize + nameLength + extraLength;) {
            const quint16 id = U16(dir, e);
            const qsizetype length = U16(dir, e + 2);
            qsizetype field = e + 4;
            const qsizetype fieldEnd = std::min(field + length, next);
            if (id == 0x0001) {
                for (quint64 *value : {&uncompressed, &compressed, &offset}) {
                    if (*value != 0xFFFFFFFF)
                        continue;
                    if (field + 8 > fieldEnd)
                        break;
                    *value = U64(dir, field);
                    field += 8;
                }
            }
            e += 4 + length;
        }
        // The local header is not read (on a remote archive each would be a request of its
        // own): its extra field may push the data further, so the range is the least the
        // entry takes. Two entries that start alike or where the other's data lies are caught.
        const qint64 dataBegin = qint64(offset) + kLocalSize + nameLength;
        if (offset > quint64(stream.Size()) || compressed > quint64(stream.Size()))
            return std::nullopt;
        ranges.push_back({qint64(offset), dataBegin + qint64(compressed), zip_uint64_t(i)});
        at = next;
    }
    return ranges;
}

QString EntryName(zip *archive, zip_uint64_t index)
{
    const char *name = zip_get_name(archive, index, 0);
    return QString::fromUtf8(name ? name : "");
}

} // namespace

qint64 MaxArchiveBytes()
{
    bool ok = false;
    const qint64 limit =
        SettingValue(QStringLiteral("Archive/MaxArchiveBytes"), kDefaultMaxArchiveBytes)
            .toLongLong(&ok);
    return ok && limit > 0 ? limit : kDefaultMaxArchiveBytes;
}

QString CheckZipLayout(TStream &stream, zip *archive)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            continue;
        // A size no file can have (a zip64 field of a damaged or hostile archive) is named as
        // what it is rather than counted into the total.
        if (st.size > zip_uint64_t(INT64_MAX))
            return QStringLiteral("%1: the entry claims %2 bytes, more than any file can hold")
                .arg(QString::fromUtf8(st.name ? st.name : ""))
                .arg(st.size);
        total += qint64(std::min<zip_uint64_t>(st.size, zip_uint64_t(1) << 62));
        total = std::min(total, qint64(1) << 62);
    }
    if (const qint64 limit = MaxArchiveBytes(); total > limit)
        return QStringLiteral("the entries inflate to %1 bytes in all, more than the limit of %2 "
                              "bytes (setting Archive/MaxArchiveBytes)")
            .arg(total)
            .arg(limit);

    const qint64 position = stream.Position();
    const std::optional<CentralDirectory> cd = FindCentralDirectory(stream);
    std::optional<std::vector<StoredRange>> ranges;
    if (cd && cd->entries == count)
        ranges = StoredRanges(stream, *cd);
    stream.SetPosition(position);
    if (!ranges)
        return QStringLiteral("the central directory does not list the entries it announces");

    std::stable_sort(ranges->begin(), ranges->end(),
                     [](const StoredRange &a, const StoredRange &b) { return a.begin < b.begin; });
    for (size_t i = 1; i < ranges->size(); ++i) {
        const StoredRange &previous = (*ranges)[i - 1];
        const StoredRange &range = (*ranges)[i];
        if (range.begin < previous.end)
            return QStringLiteral("the entries \"%1\" and \"%2\" share stored bytes")
                .arg(EntryName(archive, previous.index), EntryName(archive, range.index));
    }
    return {};
}
