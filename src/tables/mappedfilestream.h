// SPDX-License-Identifier: MIT
#pragma once

#include "util/stream.h"

#include <QFile>
#include <QString>

// A read-only stream over a memory-mapped file, for tables read from plain files: a move to a
// record costs a copy instead of a system call. Falls back to reading through the file when the
// system refuses the mapping. Open failures raise EFOpenError like TFileStream.
class TMappedFileStream : public TStream
{
public:
    explicit TMappedFileStream(const QString &fileName);
    ~TMappedFileStream() override;

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override; // always 0: read-only
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return m_size; }

private:
    QFile m_file;
    const uchar *m_map = nullptr; // owned by m_file's mapping
    qint64 m_size = 0;
    qint64 m_position = 0;
};
