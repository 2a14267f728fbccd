// SPDX-License-Identifier: MIT
#include "archive/zipentrystream.h"

#include "util/errors.h"

#include <algorithm>
#include <zip.h>

// Serves one zip entry as a byte stream over libzip and tracks the inflated position itself. The
// constructor opens the entry at once, so a failure to open surfaces there. Read advances the
// position, and Seek reaches its target by reading and dropping bytes, after reopening the entry
// when the target lies behind. The size given by the caller bounds both: Read stops at it and Seek
// clamps to it.
TZipEntryStream::TZipEntryStream(zip *archive, quint64 index, const QString &archiveName,
                                 const QString &entryName, qint64 size)
    : m_archive(archive), m_index(index), m_archiveName(archiveName), m_entryName(entryName),
      m_size(size)
{
    open();
}

TZipEntryStream::~TZipEntryStream()
{
    close();
}

void TZipEntryStream::open()
{
    m_file = zip_fopen_index(m_archive, m_index, 0);
    if (!m_file)
        fail(QString::fromLocal8Bit(zip_strerror(m_archive)));
    m_position = 0;
}

void TZipEntryStream::close()
{
    if (m_file)
        zip_fclose(m_file);
    m_file = nullptr;
}

void TZipEntryStream::fail(const QString &reason) const
{
    throw EStreamError(QStringLiteral("Cannot read archive \"%1\": %2: %3")
                           .arg(m_archiveName, m_entryName, reason));
}

qint64 TZipEntryStream::Read(void *buffer, qint64 count)
{
    auto *out = static_cast<char *>(buffer);
    qint64 done = 0;
    while (done < count && m_position < m_size) {
        const qint64 want = std::min(count - done, m_size - m_position);
        const zip_int64_t n = zip_fread(m_file, out + done, zip_uint64_t(want));
        if (n < 0)
            fail(QString::fromLocal8Bit(zip_file_strerror(m_file)));
        // An entry that ends before its recorded size is damaged, as libzip says at its end.
        if (n == 0)
            fail(QStringLiteral("the entry ends after %1 of %2 bytes").arg(m_position).arg(m_size));
        done += n;
        m_position += n;
        // libzip compares the CRC-32 when it reaches the end of the data: one more read gets
        // there, so a damaged entry fails instead of handing over wrong bytes.
        char probe = 0;
        if (m_position == m_size && zip_fread(m_file, &probe, 1) < 0)
            fail(QString::fromLocal8Bit(zip_file_strerror(m_file)));
    }
    return done;
}

qint64 TZipEntryStream::Write(const void *, qint64)
{
    return 0;
}

qint64 TZipEntryStream::Seek(qint64 offset, TSeekOrigin origin)
{
    const qint64 base = origin == soBeginning ? 0 : origin == soCurrent ? m_position : m_size;
    // The target is held between 0 and the size: with size 100, a seek to 80 + 50 ends at 100.
    const qint64 target = std::clamp<qint64>(base + offset, 0, m_size);
    // Going from 300 back to 100 inflates the first 100 bytes again, so the cost grows with the
    // target, not with the distance.
    if (target < m_position) {
        close();
        open();
    }
    char skip[16384];
    while (m_position < target)
        Read(skip, std::min<qint64>(qint64(sizeof skip), target - m_position));
    return m_position;
}
