// SPDX-License-Identifier: MIT
#pragma once

#include "baggage/bagformat.h"
#include "baggage/granularmemorystream.h"
#include "baggage/pagecachelist.h"
#include "util/sharedfilestream.h"
#include "util/stream.h"

#include <QFlags>
#include <QString>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

class TBaggage;

// Options of an item stream (a 16-bit set). The names appear in trace output.
enum class TBaggageStreamOption : quint16 {
    External = 0x0001,       // open the named file or URL itself, not an item of the baggages
    Baggage = 0x0002,        // the name is a whole remote baggage; the local cache may answer
    ReadAhead = 0x0004,      // a background thread downloads the item (HTTP sources only)
    CacheAfterRead = 0x0008, // store the completely read item in the local cache
    ReadPaged = 0x0010,      // read through a cache of ten 512-byte pages
    Buffered = 0x0020,       // record every byte read in a memory copy
    Writeable = 0x0040,      // open the local file for writing too; Write is allowed
    NoBuffer = 0x0080,       // open the local file without system buffering
    Reload = 0x0100,         // HTTP: bypass caches
    LocalCache = 0x0200,     // after a read-ahead, copy the item into the container's SaveFolder
    AbortOnExcept = 0x0400,  // a failure to open raises a silent abort
};
Q_DECLARE_FLAGS(TBaggageStreamOptions, TBaggageStreamOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TBaggageStreamOptions)

// The option names of a set, separated by ", " ("External, ReadPaged").
QString BaggageStreamOptionNames(TBaggageStreamOptions options);

// A read-only, seekable stream over one item: position 0 is the item's first byte and its size
// is the item's size, whether the item lies in a baggage file, an executable, a folder
// baggage, a baggage held in memory or a plain file. Scrambled items read back descrambled.
//
//   auto s = Baggage().CreateStream("INTRO.ADB");   // raises EBaggage when it cannot open
//   char header[19];
//   s->ReadBuffer(header, sizeof header);
class TBaggageStream : public TStream
{
public:
    // Where the bytes come from.
    enum class SourceKind { File, Memory, Http };

    // Opens the item (or, with External, the file or URL itself) without the cache decisions of
    // TBaggage::CreateStream. Raises EBaggage "TBaggageStream.Create failed (%s)!\r\n%s", or a
    // silent EAbort with AbortOnExcept.
    TBaggageStream(const QString &name, TBaggage &owner, TBaggageStreamOptions options = {});
    ~TBaggageStream() override;
    TBaggageStream(const TBaggageStream &) = delete;
    TBaggageStream &operator=(const TBaggageStream &) = delete;

    // Delivers at most Size() - Position() bytes.
    qint64 Read(void *buffer, qint64 count) override { return ReadAt(m_position, buffer, count); }
    // Seek(position, soBeginning) and Read in one call. A read of an item of a local baggage
    // file is a copy out of the file's mapping, without any virtual call.
    qint64 ReadAt(qint64 position, void *buffer, qint64 count)
    {
        // An item held whole in memory (a finished read-ahead) is a plain copy too.
        if (m_resident && position >= 0 && count > 0 && count <= m_size - position &&
            !(m_options & TBaggageStreamOption::Buffered)) {
            std::memcpy(buffer, m_resident.get() + position, size_t(count));
            m_position = position + count;
            if (m_itemFlags & kItemFlagScrambled)
                Descramble(static_cast<char *>(buffer), count);
            Account(count, 0);
            return count;
        }
        // A short copy out of the mapping takes nanoseconds, far below the millisecond unit
        // of the time statistics, while two clock reads would cost as much as the copy; it is
        // counted (bytes and reads) as taking no time. Longer copies are timed.
        if (m_mapping && position >= 0 && count > 0 && count <= m_size - position &&
            count < kUntimedCopy) {
            if (m_mapping->ReadMapped(buffer, m_start + position, count)) {
                m_position = position + count;
                if (m_itemFlags & kItemFlagScrambled)
                    Descramble(static_cast<char *>(buffer), count);
                Account(count, 0);
                return count;
            }
        }
        return ReadSource(position, buffer, count);
    }
    // Only with Writeable on a file source; else EBaggage "TBaggageStream.Write not permitted!".
    // Within a baggage an item is written inside its bounds only; a whole file grows.
    qint64 Write(const void *buffer, qint64 count) override;
    // Any other origin than beginning, current or end sets the position to 0; a negative
    // position becomes 0.
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return m_size; }

    // For an HTTP source: reads the whole source into memory and reads from there from now on
    // (the position stays). Other sources are left alone.
    void LoadIntoMemory();

    // The item's bytes as stored, all Size() of them, read from now on instead of the source
    // (a finished read-ahead hands its download over).
    void HoldItemBytes(std::unique_ptr<char[]> bytes) { m_resident = std::move(bytes); }

    const QString &Name() const { return m_name; }
    TBaggage &Owner() const { return m_owner; }
    TBaggageStreamOptions Options() const { return m_options; }
    // Changes the options; setting Buffered starts recording at the current position.
    void SetOptions(TBaggageStreamOptions options);
    qint64 Start() const { return m_start; }
    // An item inside a baggage file (bounded by its directory entry), not a whole file or URL.
    bool InBaggage() const { return m_inBaggage; }
    quint8 ItemFlags() const { return m_itemFlags; }
    bool FromCache() const { return m_fromCache; }
    SourceKind Kind() const { return m_sourceKind; }
    TStream &Source() const { return *m_source; }

    // The bytes recorded while Buffered is set, from RecordBase() on.
    const TMemoryStream &Recorded() const;
    qint64 RecordBase() const { return m_recordBase; }

    // Statistics. They may be asked for from another thread (the container's totals).
    qint64 BytesRequested() const { return m_bytesRequested.load(std::memory_order_relaxed); }
    qint64 ReadCount() const { return m_readCount.load(std::memory_order_relaxed); }
    qint64 ReadNanoseconds() const { return m_readNanoseconds.load(std::memory_order_relaxed); }
    // Bytes per second of the last read over its elapsed milliseconds (at least one).
    qint64 Throughput() const
    {
        return qint64(double(m_lastReadCount) * 1e9 /
                      double(std::max<qint64>(m_lastReadNanoseconds, 1000000)));
    }

    // The page cache (ReadPaged): pages by start, and the same pages least recent first.
    const TPageCacheList &Pages() const { return m_pages; }
    const TAccessedList &AccessedPages() const { return m_accessed; }

    // An HTTP item larger than this is not read ahead whole (it would be held in memory whole):
    // it is read in pages of kLargePage bytes, at most kMaxLargePages of them kept, the least
    // recently read given up first. Such items are not kept in the URL cache.
    static constexpr qint64 kWholeItemLimit = qint64(64) << 20;
    static constexpr qint64 kLargePage = qint64(1) << 20;
    static constexpr size_t kMaxLargePages = 32;

    // Download progress of an HTTP source (maximum, position); returning false asks to abort.
    std::function<bool(qint64 maximum, qint64 position)> OnProgress;

private:
    friend class TBaggage;

    static constexpr qint64 kUntimedCopy = 65536;
    // Small direct reads of a whole remote baggage (the header and directory that opening it
    // reads field by field) are served from one window of this size fetched in one request.
    static constexpr qint64 kHttpWindow = 65536;

    // fromCache: the name is a copy in the local cache, read through a mapping.
    TBaggageStream(const QString &name, TBaggage &owner, TBaggageStreamOptions options,
                   bool fromCache);

    // The clock of the read statistics, in nanoseconds at the system tick's resolution (a few
    // milliseconds). A precise clock costs more than a small read from a mapped file; summed
    // over many reads the coarse differences still add up to the time spent.
    static qint64 StatisticsClock()
    {
        timespec now{};
#ifdef CLOCK_MONOTONIC_COARSE
        ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
#else
        ::clock_gettime(CLOCK_MONOTONIC, &now);
#endif
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    void Descramble(char *bytes, qint64 count) const
    {
        for (qint64 i = 0; i < count; ++i)
            bytes[i] = char(quint8(bytes[i]) ^ m_scrambleKey);
    }
    // Counts a read. Only this stream's reader writes the counters, so plain loads and stores
    // do; atomics only let the container read them from another thread.
    void Account(qint64 count, qint64 nanoseconds)
    {
        m_readCount.store(m_readCount.load(std::memory_order_relaxed) + 1,
                          std::memory_order_relaxed);
        m_bytesRequested.store(m_bytesRequested.load(std::memory_order_relaxed) + count,
                               std::memory_order_relaxed);
        if (nanoseconds != 0)
            m_readNanoseconds.store(m_readNanoseconds.load(std::memory_order_relaxed) + nanoseconds,
                                    std::memory_order_relaxed);
        m_lastReadCount = count;
        m_lastReadNanoseconds = nanoseconds;
    }
    // Every read that is not a plain copy out of a mapping.
    qint64 ReadSource(qint64 position, void *buffer, qint64 count);
    // Chooses the mapped path when the options and the source allow it.
    void UpdateMapping();

    void OpenSource();
    qint64 ReadPaged(char *buffer, qint64 sourcePos, qint64 count);
    qint64 ReadWindowed(char *buffer, qint64 sourcePos, qint64 count);
    qint64 ReadLargePaged(char *buffer, qint64 sourcePos, qint64 count);
    TPageCacheRecord *FetchPage(qint64 pageStart);
    void Record(qint64 position, const char *bytes, qint64 count);
    void ClearPages();

    QString m_name;
    TBaggage &m_owner;
    TBaggageStreamOptions m_options;
    qint64 m_size = 0;
    qint64 m_start = 0;
    qint64 m_position = 0;
    std::unique_ptr<TStream> m_source;
    TSharedFileStream *m_sharedSource = nullptr; // not owned: m_source when it is one
    // not owned: the mapped file of m_sharedSource while reads may copy from it directly
    const TSharedFileHandle *m_mapping = nullptr;
    SourceKind m_sourceKind = SourceKind::File;
    bool m_writable = false;  // the source is a file opened for writing
    bool m_inBaggage = false; // an item inside a baggage: bounded by its directory entry
    bool m_fromCache = false;
    quint8 m_itemFlags = 0;
    quint8 m_scrambleKey = 0;
    std::unique_ptr<TGranularMemoryStream> m_recorded; // created when recording starts
    qint64 m_recordBase = 0;
    std::atomic<qint64> m_bytesRequested{0};
    std::atomic<qint64> m_readCount{0};
    std::atomic<qint64> m_readNanoseconds{0};
    qint64 m_lastReadCount = 0; // the last read, for Throughput()
    qint64 m_lastReadNanoseconds = 0;
    std::unique_ptr<char[]> m_resident; // the whole item as stored, once held in memory
    QByteArray m_window;                // ReadWindowed: source bytes from m_windowStart on
    qint64 m_windowStart = 0;
    struct LargePage
    {
        qint64 start = 0; // in the source
        QByteArray bytes;
        quint64 lastAccess = 0;
    };
    bool m_largePaged = false; // a big HTTP item read through m_largePages
    std::vector<LargePage> m_largePages;
    TPageCacheList m_pages;
    TAccessedList m_accessed;
    quint64 m_accessCounter = 0;
    TBaggageStream *m_previousStream = nullptr; // not owned: the container's list of streams
    TBaggageStream *m_nextStream = nullptr;     // not owned
};
