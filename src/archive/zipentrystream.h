// SPDX-License-Identifier: MIT
#pragma once

#include "util/stream.h"

#include <QString>

struct zip;
struct zip_file;

// One entry of an open zip archive read as a stream, inflated as it is read: a large entry is
// never held whole in memory. Reading is forward; seeking back opens the entry again. Read
// errors raise EStreamError naming the archive, the entry and libzip's reason.
class TZipEntryStream : public TStream
{
public:
    // archive is not owned and must outlive the stream.
    TZipEntryStream(zip *archive, quint64 index, const QString &archiveName,
                    const QString &entryName, qint64 size);
    ~TZipEntryStream() override;
    TZipEntryStream(const TZipEntryStream &) = delete;
    TZipEntryStream &operator=(const TZipEntryStream &) = delete;

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return m_size; }

private:
    void open();
    void close();
    [[noreturn]] void fail(const QString &reason) const;

    zip *m_archive; // not owned
    quint64 m_index;
    QString m_archiveName;
    QString m_entryName;
    qint64 m_size;
    zip_file *m_file = nullptr; // owned
    qint64 m_position = 0;
};
