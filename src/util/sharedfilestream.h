// SPDX-License-Identifier: MIT
#pragma once

#include "util/stream.h"

#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

class TSharedFileHandle;

// The mapped file whose bytes this thread is copying, for the SIGBUS handler; nullptr
// outside such a copy.
extern thread_local constinit const TSharedFileHandle *t_mappedCopy
    __attribute__((tls_model("initial-exec")));

// A read-only file handle that several streams share; closed with its last user. The file is
// also mapped into memory once (read-only, at its size when opened), so that small reads can
// cost a copy instead of a system call.
//
// A mapped file that another process shrinks raises SIGBUS on access to the pages past its new
// end. The handler installed with the first mapping replaces such a page by a page of zeros
// when the fault happened inside a copy from a mapping, and marks the mapping broken; the
// copy then reports failure and every later read goes through the descriptor. Any other
// SIGBUS goes to the handler that was there before.
class TSharedFileHandle
{
public:
    // How much of the mapping may stay resident in the process.
    enum TResidence {
        BoundedResidence, // a few 2 MiB regions (see below): for large baggages
        WholeFile,        // everything touched: for table files, whose key searches jump about
    };

    // Opens an existing file for reading; raises EFOpenError "Cannot open file \"%s\". %s".
    explicit TSharedFileHandle(const QString &fileName, TResidence residence = BoundedResidence);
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
    bool ReadMapped(void *buffer, qint64 offset, qint64 count) const
    {
        if (!m_map || offset < 0 || count < 0 || offset > m_mapLength ||
            count > m_mapLength - offset || m_mapBroken.load(std::memory_order_relaxed))
            return false;
        t_mappedCopy = this;
        // Keep the copy strictly between marking and unmarking it for the handler.
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memcpy(buffer, m_map + offset, size_t(count));
        std::atomic_signal_fence(std::memory_order_seq_cst);
        t_mappedCopy = nullptr;
        if (m_bounded)
            NoteTouched(offset, count);
        return !m_mapBroken.load(std::memory_order_relaxed);
    }

    // Whether address lies in the mapping (for the SIGBUS handler).
    bool Maps(const void *address) const
    {
        const auto *p = static_cast<const char *>(address);
        return m_map && p >= m_map && p < m_map + m_mapLength;
    }
    // Marks the mapping broken (for the SIGBUS handler: lock-free).
    void MarkBroken() const { m_mapBroken.store(true, std::memory_order_relaxed); }

    // How many 2 MiB regions of the mapping may stay resident at present (see below).
    int ResidentRegionBound() const
    {
        std::lock_guard lock(m_regionLock);
        return m_regionBound;
    }

    // Gives the pages of every open handle's mapping back to the system. They stay in its file
    // cache, so a later read costs a minor fault, not a read from disk. For a process that has
    // ended a burst of reading and now mostly waits (the window once a file is open): the
    // regions kept for the next read would otherwise stay in its resident set while it idles.
    static void ReleaseAllResidentPages();

private:
    // Pages copied from stay in the process's resident set until given back, and the system
    // maps a cached file in blocks of up to 2 MiB around a faulting page. So the mapping keeps
    // a bounded number of 2 MiB regions resident: touching another one gives back the pages of
    // the one used least recently (madvise). They stay in the system's file cache, so touching
    // them again costs a minor fault, not a read. Searches and scans stay within a few regions
    // at a time; when reads keep coming back to regions just given back (a search spanning more
    // regions than are kept), the bound grows, so the process never thrashes for long.
    static constexpr int kRegionShift = 21;
    static constexpr int kInitialRegions = 4;
    static constexpr int kMaxRegions = 32;
    // Every kLoadWindow regions taken in, the bound grows by one when at least half of them
    // had been given back among the last kMaxRegions releases.
    static constexpr int kLoadWindow = 32;
    void NoteTouched(qint64 offset, qint64 count) const
    {
        const qint64 first = offset >> kRegionShift;
        const qint64 last = (offset + std::max<qint64>(count, 1) - 1) >> kRegionShift;
        if (first != last || first != m_lastRegion.load(std::memory_order_relaxed))
            UseRegions(first, last);
    }
    void UseRegions(qint64 first, qint64 last) const;
    void UseRegion(qint64 region) const;
    void noteLoad(qint64 region) const;
    void releaseRegion(qint64 region) const;
    void releaseResidentPages() const;

    QString m_fileName;
    bool m_bounded = true;
    int m_fd = -1;
    const char *m_map = nullptr; // owned: unmapped by the destructor
    qint64 m_mapLength = 0;
    mutable std::atomic<bool> m_mapBroken{false}; // a read faulted: the file shrank
    // The resident regions, each with the time of its last use (0: free slot); the region
    // read last, to skip the bookkeeping while reads stay in it.
    struct TResidentRegion
    {
        qint64 index = -1;
        quint64 lastUse = 0;
    };
    mutable std::mutex m_regionLock;
    mutable std::array<TResidentRegion, kMaxRegions> m_residentRegions{};
    mutable std::array<qint64, kMaxRegions> m_releasedRegions{}; // a ring, -1: none
    mutable int m_releasedNext = 0;
    mutable int m_regionBound = kInitialRegions;
    mutable int m_loads = 0, m_reloads = 0; // regions taken in during this window
    mutable quint64 m_regionClock = 0;
    mutable std::atomic<qint64> m_lastRegion{-1};
    static_assert(std::atomic<bool>::is_always_lock_free);
};

// A read-only stream with its own position over a shared handle. Reads are positional, so
// the streams of all items of one baggage file read in place without reopening the file.
// With `mapped`, reads copy from the handle's mapping where they can (tables read from plain
// files use it so: a move to a record costs a copy instead of a system call).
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

    const TSharedFileHandle &Handle() const { return *m_handle; }
    // Whether reads copy from the handle's mapping where they can.
    bool Mapped() const { return m_mapped && m_handle->MappedLength() > 0; }

private:
    std::shared_ptr<const TSharedFileHandle> m_handle;
    bool m_mapped = false;
    qint64 m_position = 0;
};
