// SPDX-License-Identifier: MIT
#pragma once

#include "util/stream.h"

// A memory stream whose capacity grows in steps of its granularity (default 8192 bytes), so
// that many small writes do not reallocate each time.
class TGranularMemoryStream : public TMemoryStream
{
public:
    explicit TGranularMemoryStream(qint64 granularity = 8192) { SetGranularity(granularity); }

    qint64 Granularity() const { return m_granularity; }
    // Clamps to 4096 .. 8,388,608 and rounds up to a power of two.
    void SetGranularity(qint64 granularity);
    qint64 Capacity() const { return m_data.capacity(); }

    qint64 Write(const void *buffer, qint64 count) override;
    void SetSize(qint64 newSize) override;

private:
    // Makes room for newSize bytes; raises EStreamError
    // "Out of memory while expanding memory stream" when that fails.
    void Grow(qint64 newSize);

    qint64 m_granularity = 8192;
};
