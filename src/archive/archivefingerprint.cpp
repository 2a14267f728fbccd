// SPDX-License-Identifier: MIT
#include "archive/archivefingerprint.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

namespace {
// The end record has 22 fixed bytes and a comment of at most 65535, so it starts within the last
// 65557 bytes of the file.
constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kMaxCommentSize = 0xFFFF;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint32 kZip64EndSignature = 0x06064b50;
constexpr qint64 kZip64LocatorSize = 20;
constexpr qint64 kChunk = qint64(1) << 20;

quint32 le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}
quint64 le64(const char *p)
{
    return qFromLittleEndian<quint64>(p);
}

QByteArray readAt(QFile &file, qint64 offset, qint64 length)
{
    if (offset < 0 || length < 0 || !file.seek(offset))
        return {};
    return file.read(length);
}

// Where the central directory begins: from the end record, or from the zip64 end record when
// the end record's fields overflow. -1 when the file is not a zip archive that can be parsed.
qint64 directoryStart(QFile &file, qint64 size)
{
    const qint64 tailSize = std::min(size, kEndRecordSize + kMaxCommentSize);
    const qint64 tailStart = size - tailSize;
    const QByteArray tail = readAt(file, tailStart, tailSize);
    if (tail.size() != tailSize)
        return -1;
    // Searches backwards, so the signature nearest the end of the file decides. For a file under
    // 22 bytes i starts negative and the result is -1.
    for (qint64 i = tailSize - kEndRecordSize; i >= 0; --i) {
        const char *record = tail.constData() + i;
        if (le32(record) != kEndSignature)
            continue;
        const qint64 endRecordPos = tailStart + i;
        quint64 start = le32(record + 16);
        // All ones in the 32-bit field point to a zip64 archive, whose locator sits directly
        // before the end record.
        if (start == 0xFFFFFFFFu && endRecordPos >= kZip64LocatorSize) {
            const QByteArray locator =
                readAt(file, endRecordPos - kZip64LocatorSize, kZip64LocatorSize);
            if (locator.size() != kZip64LocatorSize ||
                le32(locator.constData()) != kZip64LocatorSignature)
                return -1;
            // Offset 8 of the locator holds the position of the zip64 end record. A value too
            // large for qint64 turns negative in the cast, and readAt answers it with no bytes.
            const quint64 zip64End = le64(locator.constData() + 8);
            const QByteArray end = readAt(file, qint64(zip64End), 56);
            if (zip64End >= quint64(size) || end.size() != 56 ||
                le32(end.constData()) != kZip64EndSignature)
                return -1;
            start = le64(end.constData() + 48);
        }
        // The directory must begin at or before the end record: with that record at 978, a start
        // of 900 is taken and 990 gives -1.
        return start <= quint64(endRecordPos) ? qint64(start) : -1;
    }
    return -1;
}
} // namespace

TArchiveFingerprint TArchiveFingerprint::Of(const QString &path)
{
    TArchiveFingerprint print;
    const QFileInfo info(path);
    if (!info.isFile())
        return print;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return print;
    const qint64 size = file.size();
    // A file that is no zip archive still gets a hash: that of its last bytes.
    qint64 start = directoryStart(file, size);
    // A 100000-byte file is hashed from byte 34443 on, one under 65557 bytes from its beginning.
    if (start < 0)
        start = std::max<qint64>(0, size - (kEndRecordSize + kMaxCommentSize));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.seek(start))
        return print;
    for (qint64 left = size - start; left > 0;) {
        const QByteArray chunk = file.read(std::min(left, kChunk));
        // The file ended early or failed to read: print is still invalid, since its fields are set
        // only after the whole range is hashed.
        if (chunk.isEmpty())
            return print;
        hash.addData(chunk);
        left -= chunk.size();
    }
    print.m_valid = true;
    print.m_size = size;
    print.m_modifiedMs = info.lastModified().toMSecsSinceEpoch();
    print.m_directoryHash = hash.result();
    return print;
}
