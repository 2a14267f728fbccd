#pragma once

#include "util/stream.h"

#include <QString>
#include <atomic>
#include <memory>

// A read-only file handle that several streams share; closed with its last user. The file is
// also mapped into memory once (read-only, at its size when opened), so that small reads can
// cost a copy instead of a system call.
class TSharedFileHandle
{
public:
    // Opens an existing file for reading; raises EFOpenError "Cannot open file \"%s\". %s".
    explicit TSharedFileHandle(const QString &fileName);
    ~TSharedFileHandle();
    TSharedFileHandle(const TSharedFileHandle &) = delete;
    TSharedFileHandle &operator=(const TSharedFileHandle &) = delete;

    int Descriptor() const { return m_fd; }
    const QString &FileName() const { return m_fileName; }

    // The mapped length; 0 when the file was empty or the system refused the mapping.
    qint64 MappedLength() const { return m_mapLength; }

    // Copies count bytes at offset from the mapping. False, with nothing promised about the
    // buffer, when there is no mapping, the range is not wholly inside it, or the file has
    // shrunk under it (then the mapping is no longer used by anyone); the caller reads
    // through the descriptor instead.
    bool ReadMapped(void *buffer, qint64 offset, qint64 count) const;

private:
    QString m_fileName;
    int m_fd = -1;
    const char *m_map = nullptr; // owned: unmapped by the destructor
    qint64 m_mapLength = 0;
    mutable std::atomic<bool> m_mapBroken{false}; // a read faulted: the file shrank
};

// A read-only stream with its own position over a shared handle. Reads are positional, so
// the streams of all items of one baggage file read in place without reopening the file.
// With `mapped`, reads copy from the handle's mapping where they can.
class TSharedFileStream : public TStream
{
public:
    explicit TSharedFileStream(std::shared_ptr<const TSharedFileHandle> handle,
                               bool mapped = false);

    qint64 Read(void *buffer, qint64 count) override;
    // Seek to offset and Read in one call.
    qint64 ReadAt(qint64 offset, void *buffer, qint64 count);
    qint64 Write(const void *buffer, qint64 count) override { return 0; }
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override;

private:
    std::shared_ptr<const TSharedFileHandle> m_handle;
    bool m_mapped = false;
    qint64 m_position = 0;
};
