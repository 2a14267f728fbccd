// SPDX-License-Identifier: MIT
#pragma once

#include "util/stream.h"

#include <QString>

// A fixed window on a caller-owned buffer: reads and writes stay inside it, the stream never
// grows. The declaration parser reads declaration texts through it.
class TParserStream : public TStream
{
public:
    // buffer is not owned and must outlive the stream; size is in bytes.
    TParserStream(void *buffer, qint32 size);
    // A window over the UTF-16 units of text (size = 2 x character count). text must outlive the
    // stream; writing through the stream changes it.
    explicit TParserStream(QString &text);

    // Copies min(count, size - position) bytes (nothing when that is not positive) and advances.
    qint64 Read(void *buffer, qint64 count) override;
    // Copies into the window under the same bound.
    qint64 Write(const void *buffer, qint64 count) override;
    // From the end the offset counts backwards (size - offset); the result is clamped to 0..size.
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return m_size; }

private:
    char *m_buffer; // not owned
    qint32 m_position = 0;
    qint32 m_size;
};
