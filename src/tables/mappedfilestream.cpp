// SPDX-License-Identifier: MIT
#include "tables/mappedfilestream.h"

#include "util/errors.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

// Serves a plain file from one read-only mapping of its full length, or through QFile reads when
// the mapping came back null. The constructor fixes the size, so later growth of the file is not
// seen. Read and Seek share one position, which is moved before each fallback read because QFile
// keeps its own.
TMappedFileStream::TMappedFileStream(const QString &fileName) : m_file(fileName)
{
    const bool exists = QFileInfo(fileName).isFile();
    if (!exists || !m_file.open(QIODevice::ReadOnly))
        throw EFOpenError(
            QStringLiteral("Cannot open file \"%1\". %2")
                .arg(QFileInfo(fileName).absoluteFilePath(),
                     exists ? m_file.errorString() : QStringLiteral("No such file or directory")));
    m_size = m_file.size();
    if (m_size > 0)
        m_map = m_file.map(0, m_size);
}

TMappedFileStream::~TMappedFileStream() = default;

qint64 TMappedFileStream::Read(void *buffer, qint64 count)
{
    // The upper bound must not fall below the lower one, hence the max on count. With size 100,
    // position 90 and count 20 this gives 10.
    const qint64 n = std::clamp<qint64>(m_size - m_position, 0, std::max<qint64>(count, 0));
    if (n <= 0)
        return 0;
    if (m_map) {
        std::memcpy(buffer, m_map + m_position, size_t(n));
    } else {
        m_file.seek(m_position);
        const qint64 got = m_file.read(static_cast<char *>(buffer), n);
        if (got <= 0)
            return 0;
        m_position += got;
        return got;
    }
    m_position += n;
    return n;
}

qint64 TMappedFileStream::Write(const void *, qint64)
{
    return 0;
}

qint64 TMappedFileStream::Seek(qint64 offset, TSeekOrigin origin)
{
    qint64 target = offset;
    if (origin == soCurrent)
        target = m_position + offset;
    else if (origin == soEnd)
        target = m_size + offset;
    // A target before the start lands on 0. One past the end is kept, and Read then returns 0.
    m_position = std::max<qint64>(target, 0);
    return m_position;
}
