// SPDX-License-Identifier: MIT
#include "launch/playerintegrity.h"

#include "baggage/baggage.h"
#include "util/crc.h"
#include "util/errors.h"
#include "util/settings.h"
#include "util/stream.h"

#include <QFile>
#include <QSaveFile>
#include <QtEndian>

namespace {
constexpr char kTrailerTag[4] = {'Q', 'Z', 'C', 'K'};
constexpr qint64 kTrailerSize = 8;
constexpr qint64 kBlockSize = 32768;

// The CRC of the first length bytes of an open file, read in blocks.
bool FileCrc(QFile &file, qint64 length, quint32 &crc)
{
    QByteArray block(kBlockSize, Qt::Uninitialized);
    crc = 0;
    file.seek(0);
    while (length > 0) {
        const qint64 n = file.read(block.data(), qMin(length, kBlockSize));
        // A read that returns 0 before length is used up counts as a failure, so a file that ends
        // early does not yield a partial checksum.
        if (n <= 0)
            return false;
        crc = CrcUpdate(crc, block.constData(), n);
        length -= n;
    }
    return true;
}

bool StartsWithExeMarker(const QByteArray &head)
{
    return head.startsWith("MZ") || head.startsWith("QZ");
}

// The stored checksum of the trailer, or false when the file carries none.
bool ReadTrailer(QFile &file, quint32 &stored)
{
    // The size test comes first so that the seek offset cannot be negative. The file position ends
    // up behind the trailer, which is why FileCrc seeks to the start itself.
    if (file.size() < kTrailerSize || !file.seek(file.size() - kTrailerSize))
        return false;
    const QByteArray trailer = file.read(kTrailerSize);
    if (trailer.size() != kTrailerSize || !trailer.startsWith(QByteArray(kTrailerTag, 4)))
        return false;
    stored = qFromLittleEndian<quint32>(trailer.constData() + 4);
    return true;
}
} // namespace

QList<quint32> AcceptedPlayerChecksums()
{
    QList<quint32> result;
    const QVariant value = SettingValue(QStringLiteral("Launch/AcceptedChecksums"), QString());
    // QSettings gives a list for a value with commas, a text otherwise.
    const QStringList items = value.userType() == QMetaType::QStringList
                                  ? value.toStringList()
                                  : value.toString().split(QLatin1Char(','));
    for (QString item : items) {
        item = item.trimmed();
        // toUInt with base 0 picks the base from the prefix and knows "0x" but not "$": "$1F"
        // becomes "0x1F" and gives 31.
        if (item.startsWith(QLatin1Char('$')))
            item.replace(0, 1, QStringLiteral("0x"));
        bool ok = false;
        const quint32 number = item.toUInt(&ok, 0);
        // Items that are no number drop out here. An empty setting splits into one empty item and
        // so gives an empty list.
        if (ok)
            result.append(number);
    }
    return result;
}

bool IsPlayerIntact(const QString &path, const QList<quint32> &accepted)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Covers the marker and the stored checksum at bytes 36 to 39; the checked content starts at
    // 40.
    const QByteArray head = file.read(40);
    quint32 expected = 0;
    quint32 computed = 0;
    if (StartsWithExeMarker(head)) {
        if (head.size() < 40 || !Baggage().IsMarkedExecutable(path))
            return false;
        expected = qFromLittleEndian<quint32>(head.constData() + 36);
        TFileStream stream(path, TFileStream::fmOpenRead);
        stream.SetPosition(40);
        computed = StreamCrc(stream, 0);
    } else {
        // ReadTrailer has to succeed first: it ensures at least 8 bytes, so the length given to
        // FileCrc is not negative. A program without a trailer fails here, before the accepted
        // list is consulted.
        if (!ReadTrailer(file, expected) || !FileCrc(file, file.size() - kTrailerSize, computed))
            return false;
    }
    return computed == expected || accepted.contains(computed);
}

void MarkPlayerFile(const QString &path)
{
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(path, input.errorString()));
    if (StartsWithExeMarker(input.peek(2)))
        throw Exception(
            QStringLiteral("\"%1\" is not an ELF program; it cannot be marked").arg(path));
    quint32 stored = 0;
    quint32 crc = 0;
    // The tag alone does not count as a mark. A program that happens to end in "QZCK" and four
    // other bytes fails the checksum test and is still given its trailer.
    if (ReadTrailer(input, stored) && FileCrc(input, input.size() - kTrailerSize, crc) &&
        crc == stored)
        throw Exception(QStringLiteral("\"%1\" is already marked").arg(path));

    const QFile::Permissions permissions = input.permissions();
    // The output goes to a temporary file that replaces path at commit, so an exception before
    // that leaves the original as it was, and input can be read from the same path meanwhile.
    QSaveFile output(path);
    if (!output.open(QIODevice::WriteOnly))
        throw EStreamError(
            QStringLiteral("Cannot create \"%1\". %2").arg(path, output.errorString()));
    QByteArray block(kBlockSize, Qt::Uninitialized);
    crc = 0;
    // The trailer test above moved the position; without the rewind the copy and its checksum
    // would miss the start.
    input.seek(0);
    for (;;) {
        const qint64 n = input.read(block.data(), kBlockSize);
        if (n < 0)
            throw EStreamError(
                QStringLiteral("Cannot read \"%1\". %2").arg(path, input.errorString()));
        if (n == 0)
            break;
        crc = CrcUpdate(crc, block.constData(), n);
        if (output.write(block.constData(), n) != n)
            throw EStreamError(
                QStringLiteral("Cannot write \"%1\". %2").arg(path, output.errorString()));
    }
    QByteArray trailer(kTrailerTag, 4);
    trailer.resize(kTrailerSize);
    qToLittleEndian<quint32>(crc, trailer.data() + 4);
    if (output.write(trailer) != kTrailerSize || !output.commit())
        throw EStreamError(
            QStringLiteral("Cannot write \"%1\". %2").arg(path, output.errorString()));
    // Reapplied after the rename, so that the new file has the execute bits read from the input.
    QFile::setPermissions(path, permissions);
}
