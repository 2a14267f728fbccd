// SPDX-License-Identifier: MIT
#include "baggage/granularmemorystream.h"

#include "util/errors.h"

#include <limits>
#include <new>

// Reserves a memory stream's capacity in multiples of a power-of-two step before the base class
// writes or resizes. A new granularity affects later growth only; existing capacity stays. A
// request for 5000 gives 8192.
void TGranularMemoryStream::SetGranularity(qint64 granularity)
{
    granularity = qBound<qint64>(4096, granularity, qint64(8388608));
    qint64 power = 4096;
    while (power < granularity)
        power <<= 1;
    m_granularity = power;
}

void TGranularMemoryStream::Grow(qint64 newSize)
{
    if (newSize <= m_data.capacity())
        return;
    // Rounds up to the next multiple: with a step of 8192, 8193 bytes reserve 16384.
    const qint64 capacity = (newSize + m_granularity - 1) / m_granularity * m_granularity;
    try {
        // An excessive capacity takes the same path as a failed allocation, so callers see one
        // kind of error.
        if (capacity > std::numeric_limits<qsizetype>::max() / 2)
            throw std::bad_alloc();
        m_data.reserve(capacity);
    } catch (const std::bad_alloc &) {
        throw EStreamError(QStringLiteral("Out of memory while expanding memory stream"));
    }
}

qint64 TGranularMemoryStream::Write(const void *buffer, qint64 count)
{
    // The write starts at the current position, so the room needed is counted from there and not
    // from the end of the data.
    if (count > 0)
        Grow(m_position + count);
    return TMemoryStream::Write(buffer, count);
}

void TGranularMemoryStream::SetSize(qint64 newSize)
{
    Grow(newSize);
    TMemoryStream::SetSize(newSize);
}
