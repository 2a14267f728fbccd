// SPDX-License-Identifier: MIT
#pragma once

#include "util/sharedfilestream.h"

// Reads an existing file without keeping its bytes in the system's file cache: after each
// read the range is dropped from the cache again. Opening raises EFOpenError
// "Cannot open file \"%s\". %s" with the absolute file name and the system's message.
class TNoBufferReadFileStream : public TStream
{
public:
    explicit TNoBufferReadFileStream(const QString &fileName);

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override { return 0; }
    qint64 Seek(qint64 offset, TSeekOrigin origin) override { return m_file.Seek(offset, origin); }
    qint64 Size() override { return m_file.Size(); }

private:
    std::shared_ptr<const TSharedFileHandle> m_handle;
    TSharedFileStream m_file;
};
