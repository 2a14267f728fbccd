// SPDX-License-Identifier: MIT
#include "props/parserstream.h"

#include <algorithm>
#include <cstring>

// Serves a block of the caller's memory as a byte stream in which Read, Write and Seek share one
// position.
TParserStream::TParserStream(void *buffer, qint32 size)
    : m_buffer(static_cast<char *>(buffer)), m_size(std::max<qint32>(size, 0))
{
}

TParserStream::TParserStream(QString &text)
    : m_buffer(reinterpret_cast<char *>(text.data())), m_size(qint32(text.size() * 2))
{
}

qint64 TParserStream::Read(void *buffer, qint64 count)
{
    // With size 10 and position 8, a request for 4 bytes copies 2.
    const qint64 n = std::min<qint64>(count, qint64(m_size) - m_position);
    if (n <= 0)
        return 0;
    std::memcpy(buffer, m_buffer + m_position, size_t(n));
    m_position += qint32(n);
    return n;
}

qint64 TParserStream::Write(const void *buffer, qint64 count)
{
    const qint64 n = std::min<qint64>(count, qint64(m_size) - m_position);
    if (n <= 0)
        return 0;
    std::memcpy(m_buffer + m_position, buffer, size_t(n));
    m_position += qint32(n);
    return n;
}

qint64 TParserStream::Seek(qint64 offset, TSeekOrigin origin)
{
    qint64 target = offset;
    if (origin == soCurrent)
        target = m_position + offset;
    else if (origin == soEnd)
        target = m_size - offset;
    // Keeping the position within 0..size is what keeps the copies in Read and Write inside the
    // buffer.
    m_position = qint32(std::clamp<qint64>(target, 0, m_size));
    return m_position;
}
