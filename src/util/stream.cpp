// SPDX-License-Identifier: MIT
#include "util/stream.h"

#include "util/errors.h"
#include "util/regularfile.h"

#include <QFileInfo>
#include <algorithm>
#include <cstring>

std::optional<qint64> SeekTarget(qint64 offset, TSeekOrigin origin, qint64 position, qint64 size)
{
    switch (origin) {
    case soBeginning:
        return std::max<qint64>(offset, 0);
    case soCurrent:
        return std::max<qint64>(position + offset, 0);
    case soEnd:
        return std::max<qint64>(size + offset, 0);
    }
    return std::nullopt;
}

qint64 TStream::Size()
{
    // A zero-offset seek reads the position, which must be saved before the jump to the end and
    // restored afterwards.
    const qint64 pos = Seek(0, soCurrent);
    const qint64 size = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return size;
}

void TStream::SetSize(qint64)
{
    throw EStreamError(QStringLiteral("Stream size cannot be set"));
}

void TStream::ReadBuffer(void *buffer, qint64 count)
{
    // A zero count never reaches Read. On a short read the position has already moved past the
    // bytes that were delivered.
    if (count != 0 && Read(buffer, count) != count)
        throw EStreamError(QStringLiteral("Stream read error"));
}

void TStream::WriteBuffer(const void *buffer, qint64 count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EStreamError(QStringLiteral("Stream write error"));
}

qint64 TStream::CopyFrom(TStream &source, qint64 count)
{
    // Only a zero count rewinds the source; a positive count copies from its current position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    const qint64 total = count;
    QByteArray block(qint64(std::min<qint64>(count, 65536)), Qt::Uninitialized);
    while (count > 0) {
        // 100000 bytes go as 65536 and then 34464. Blocks already written stay written if a later
        // one throws.
        const qint64 n = std::min<qint64>(count, block.size());
        source.ReadBuffer(block.data(), n);
        WriteBuffer(block.constData(), n);
        count -= n;
    }
    return total;
}

QByteArray TStream::ReadAll()
{
    const qint64 remaining = std::max<qint64>(0, Size() - Position());
    QByteArray bytes(remaining, Qt::Uninitialized);
    bytes.resize(Read(bytes.data(), remaining));
    return bytes;
}

qint64 TMemoryStream::Read(void *buffer, qint64 count)
{
    // The position may lie past the end, making the difference negative; the clamp then yields 0.
    // With size 10, position 8 and count 5, n is 2.
    const qint64 n = std::clamp<qint64>(m_data.size() - m_position, 0, std::max<qint64>(count, 0));
    if (n > 0)
        std::memcpy(buffer, m_data.constData() + m_position, size_t(n));
    m_position += n;
    return n;
}

qint64 TMemoryStream::Write(const void *buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    // Grow before taking the data pointer, since resizing may move the buffer.
    if (m_position + count > m_data.size())
        m_data.resize(m_position + count);
    std::memcpy(m_data.data() + m_position, buffer, size_t(count));
    m_position += count;
    return count;
}

qint64 TMemoryStream::Seek(qint64 offset, TSeekOrigin origin)
{
    // An unknown origin leaves the position.
    m_position = SeekTarget(offset, origin, m_position, m_data.size()).value_or(m_position);
    return m_position;
}

void TMemoryStream::SetSize(qint64 newSize)
{
    m_data.resize(std::max<qint64>(newSize, 0));
    // Shrinking pulls the position back to the new end.
    m_position = std::min<qint64>(m_position, m_data.size());
}

void TMemoryStream::Clear()
{
    m_data.clear();
    m_position = 0;
}

void TMemoryStream::LoadFromStream(TStream &source)
{
    source.SetPosition(0);
    m_data = source.ReadAll();
    m_position = 0;
}

void TMemoryStream::LoadFromFile(const QString &fileName)
{
    TFileStream file(fileName, TFileStream::fmOpenRead);
    LoadFromStream(file);
}

void TMemoryStream::SaveToFile(const QString &fileName) const
{
    SaveFile(fileName, m_data);
}

TFileStream::TFileStream(const QString &fileName, Mode mode)
    : m_fileName(fileName), m_file(fileName)
{
    if (mode == fmOpenRead) {
        OpenRegularFile(m_file, fileName);
        return;
    }
    QIODevice::OpenMode flags = QIODevice::ReadWrite;
    if (mode == fmCreate)
        flags |= QIODevice::Truncate;
    QString reason = NonRegularFileReason(fileName);
    if (reason.isEmpty() && mode != fmCreate && !QFileInfo::exists(fileName))
        reason = QStringLiteral("No such file or directory");
    if (!reason.isEmpty() || !m_file.open(flags))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2")
                              .arg(QFileInfo(fileName).absoluteFilePath(),
                                   reason.isEmpty() ? m_file.errorString() : reason));
    if (mode != fmCreate)
        TReadFiles::Note(m_file.handle());
}

qint64 TFileStream::Read(void *buffer, qint64 count)
{
    // QFile reports an error as -1; returning 0 instead lets ReadBuffer treat it as a short read.
    return std::max<qint64>(0, m_file.read(static_cast<char *>(buffer), count));
}

qint64 TFileStream::Write(const void *buffer, qint64 count)
{
    return std::max<qint64>(0, m_file.write(static_cast<const char *>(buffer), count));
}

qint64 TFileStream::Seek(qint64 offset, TSeekOrigin origin)
{
    // An origin other than soCurrent or soEnd counts from the start here, whereas TMemoryStream
    // stays where it is.
    qint64 target = offset;
    if (origin == soCurrent)
        target = m_file.pos() + offset;
    else if (origin == soEnd)
        target = m_file.size() + offset;
    m_file.seek(std::max<qint64>(target, 0));
    return m_file.pos();
}

void TFileStream::SetSize(qint64 newSize)
{
    m_file.resize(newSize);
}
