// SPDX-License-Identifier: MIT
#include "baggage/baggagestream.h"

#include "baggage/baggage.h"
#include "baggage/baggageremote.h"
#include "baggage/nobufferreadfilestream.h"
#include "util/errors.h"
#include "util/sharedfilestream.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

namespace {

// RemoteBase without a trailing "/" or "\".
QString TrimmedRemoteBase(const QString &base)
{
    // Trailing separators of both kinds go, so "base/\" becomes "base". An empty text stays empty.
    QString result = base;
    while (result.endsWith(QLatin1Char('/')) || result.endsWith(QLatin1Char('\\')))
        result.chop(1);
    return result;
}

} // namespace

QString BaggageStreamOptionNames(TBaggageStreamOptions options)
{
    // The position of a name is its bit number: index 0 is 0x0001 and index 10 is 0x0400. A new
    // option needs its name at the matching place. The value 0x0011 gives "External, ReadPaged".
    static const char *const kNames[] = {
        "External",  "Baggage",  "ReadAhead", "CacheAfterRead", "ReadPaged",    "Buffered",
        "Writeable", "NoBuffer", "Reload",    "LocalCache",     "AbortOnExcept"};
    QStringList names;
    for (int bit = 0; bit < int(std::size(kNames)); ++bit)
        if (options.toInt() & (1 << bit))
            names.append(QString::fromLatin1(kNames[bit]));
    return names.join(QStringLiteral(", "));
}

TBaggageStream::TBaggageStream(const QString &name, TBaggage &owner, TBaggageStreamOptions options)
    : TBaggageStream(name, owner, options, false)
{
}

TBaggageStream::TBaggageStream(const QString &name, TBaggage &owner, TBaggageStreamOptions options,
                               bool fromCache)
    : m_name(name), m_owner(owner), m_options(options), m_fromCache(fromCache),
      m_scrambleKey(owner.ScrambleKey())
{
    // Whatever OpenSource throws is rewrapped with the item's name, so callers see one kind of
    // failure, or EAbort when the options ask for it.
    try {
        OpenSource();
    } catch (const std::exception &e) {
        m_source.reset();
        // This points into m_source, so the two are cleared together.
        m_sharedSource = nullptr;
        const QString reason = dynamic_cast<const Exception *>(&e)
                                   ? static_cast<const Exception &>(e).message()
                                   : QString::fromLocal8Bit(e.what());
        const QString message =
            QStringLiteral("TBaggageStream.Create failed (%1)!\r\n%2").arg(name, reason);
        if (m_options & TBaggageStreamOption::AbortOnExcept)
            throw EAbort(message);
        throw EBaggage(message);
    }
    // ReadAhead survives only with an HTTP source and a remote component. StartReadAhead below
    // relies on that and calls Remote() without a check.
    if (m_sourceKind != SourceKind::Http || !m_owner.Remote())
        m_options &= ~TBaggageStreamOptions(TBaggageStreamOption::ReadAhead);
    // The comparison is strict: an item of exactly 64 MiB is still read ahead, one byte more
    // switches to large pages.
    if ((m_options & TBaggageStreamOption::ReadAhead) && m_size > kWholeItemLimit) {
        m_options &= ~TBaggageStreamOptions(TBaggageStreamOption::ReadAhead);
        m_largePaged = true;
    }
    if (m_options & TBaggageStreamOption::Buffered)
        m_recorded = std::make_unique<TGranularMemoryStream>();
    if (m_options & TBaggageStreamOption::ReadAhead)
        m_owner.Remote()->StartReadAhead(*this);
    // The mapping depends on the final options, so it is chosen after ReadAhead has been settled
    // above.
    UpdateMapping();
    // Listing the stream comes last, so the container's totals, which another thread may ask for,
    // include it only once it is set up. A failed open is not listed.
    m_owner.AttachStream(*this);
}

TBaggageStream::~TBaggageStream()
{
    m_owner.DetachStream(*this);
    TBaggageRemote *remote = m_owner.Remote();
    // An exception that left a destructor would end the program, so failures of the remote
    // component stop here.
    try {
        if (remote && (m_options & TBaggageStreamOption::ReadAhead))
            remote->StopReadAhead(*this);
        m_source.reset();
        // A recording shorter than the item is not stored. One started midway by SetOptions
        // therefore does not pass for the whole item unless its length matches.
        if (remote && (m_options & TBaggageStreamOption::CacheAfterRead) &&
            (m_options & TBaggageStreamOption::Buffered) && m_recorded &&
            m_recorded->Size() == m_size)
            remote->StoreRecordedItem(*this);
    } catch (const std::exception &) {
        // Storing a copy for later is a convenience; the item has been read.
    }
}

// Works in two steps: the lookup result decides m_start, m_size and the location, then the
// location and the options decide which kind of stream is opened. A baggage held in memory
// supplies its source already in the first step.
void TBaggageStream::OpenSource()
{
    QString location;
    bool archiveFallback = false;
    TBagObject *bag = nullptr;
    int index = -1;
    if (!(m_options & TBaggageStreamOption::External))
        bag = m_owner.Lookup(m_name, index);
    if (bag) {
        const TBagEntry &entry = bag->Entries[size_t(index)];
        m_start = entry.Offset();
        m_size = entry.Size();
        m_itemFlags = entry.Flags();
        if (bag->HasKind(bkMemory)) {
            const QByteArray &data = bag->Data->Data();
            // The offset is limited to the data held, and mid() cuts the length likewise. An entry
            // at offset 100 with size 50 in 120 bytes yields 20 bytes, and the end of this method
            // then sets m_size to 20.
            const qint64 from = std::min<qint64>(m_start, data.size());
            m_source = std::make_unique<TMemoryStream>(data.mid(from, m_size));
            m_sourceKind = SourceKind::Memory;
            // The copy begins with the item itself, so the directory offset no longer applies.
            m_start = 0;
        } else if (bag->HasKind(bkFolder)) {
            location = bag->FolderPath + bag->FileNames[size_t(index)];
        } else {
            location = bag->Location;
            m_inBaggage = true;
        }
    } else if ((m_options & TBaggageStreamOption::External) || !m_owner.HasKindFile()) {
        location = m_name;
    } else if (m_owner.RemoteFallback()) {
        location = TrimmedRemoteBase(m_owner.RemoteBase());
        archiveFallback = !(m_options & TBaggageStreamOption::External);
    }

    if (!m_source) {
        // The order of these tests sets precedence. An HTTP location ignores NoBuffer and
        // Writeable, and NoBuffer wins over Writeable. In those cases m_writable stays false and
        // Write refuses.
        if (TBaggage::IsHttpUrl(location) || TBaggage::IsHttpBagUrl(location)) {
            if (!m_owner.Remote())
                throw EBaggage(QStringLiteral("Reading baggages over HTTP is not available!"));
            m_source = m_owner.Remote()->OpenSource(*this, location, archiveFallback);
            m_sourceKind = SourceKind::Http;
        } else if (m_owner.Impersonate()) {
            throw EBaggage(
                QStringLiteral("Impersonated file access is not available on this platform!"));
        } else if (m_options & TBaggageStreamOption::NoBuffer) {
            m_source = std::make_unique<TNoBufferReadFileStream>(location);
        } else if (m_options & TBaggageStreamOption::Writeable) {
            m_source = std::make_unique<TFileStream>(location, TFileStream::fmOpenReadWrite);
            m_writable = true;
        } else if (m_inBaggage) {
            auto shared = std::make_unique<TSharedFileStream>(bag->SharedFile(), true);
            // The typed pointer is taken before ownership moves to m_source; it lets ReadSource
            // call ReadAt directly.
            m_sharedSource = shared.get();
            m_source = std::move(shared);
        } else if (m_fromCache) {
            // A cached table is read record by record like one inside a local baggage.
            auto shared = std::make_unique<TSharedFileStream>(
                std::make_shared<const TSharedFileHandle>(location, TSharedFileHandle::WholeFile),
                true);
            m_sharedSource = shared.get();
            m_source = std::move(shared);
        } else {
            m_source = std::make_unique<TFileStream>(location, TFileStream::fmOpenRead);
        }
    }
    // An item inside a baggage file keeps its directory size even at offset 0; everything
    // else (folder items, plain files, whole URLs) reports its true size.
    if (m_start != 0)
        m_source->Seek(m_start, soBeginning);
    else if (!m_inBaggage)
        m_size = m_source->Size();
}

void TBaggageStream::UpdateMapping()
{
    // These options need each read to pass through ReadSource, which fills the page cache and the
    // recording. The mapped copy in ReadAt does neither, so any of them turns it off.
    const TBaggageStreamOptions indirect = TBaggageStreamOption::ReadAhead |
                                           TBaggageStreamOption::ReadPaged |
                                           TBaggageStreamOption::Buffered;
    m_mapping = m_sharedSource && m_sharedSource->Mapped() && !(m_options & indirect)
                    ? &m_sharedSource->Handle()
                    : nullptr;
}

qint64 TBaggageStream::ReadSource(qint64 position, void *buffer, qint64 count)
{
    m_position = std::max<qint64>(position, 0);
    // Reads stop at the item's end: with size 100 and position 90, a request for 50 becomes 10. At
    // or past the end the result is 0 and the position stays as requested.
    count = std::min(count, m_size - m_position);
    if (count <= 0)
        return 0;
    const qint64 started = StatisticsClock();
    auto *bytes = static_cast<char *>(buffer);
    qint64 delivered = 0;
    // Bytes held in memory come first, because the ReadAhead option stays set after the download
    // has been handed over. Each branch delivers bytes as stored; position, descrambling,
    // statistics and recording are handled once, below.
    if (m_resident) {
        std::memcpy(bytes, m_resident.get() + m_position, size_t(count));
        delivered = count;
    } else if (m_options & TBaggageStreamOption::ReadAhead) {
        // The read-ahead takes a position within the item, while the other source reads add
        // m_start.
        delivered = m_owner.Remote()->ReadAhead(*this, m_position, bytes, count);
    } else if (m_options & TBaggageStreamOption::ReadPaged) {
        delivered = ReadPaged(bytes, m_start + m_position, count);
    } else if (m_largePaged) {
        delivered = ReadLargePaged(bytes, m_start + m_position, count);
    } else if (m_sourceKind == SourceKind::Http && (m_options & TBaggageStreamOption::Baggage) &&
               count < kHttpWindow) {
        delivered = ReadWindowed(bytes, m_start + m_position, count);
    } else if (m_sharedSource) { // without the virtual Seek and Read
        delivered = std::max<qint64>(0, m_sharedSource->ReadAt(m_start + m_position, bytes, count));
    } else {
        m_source->Seek(m_start + m_position, soBeginning);
        delivered = std::max<qint64>(0, m_source->Read(bytes, count));
    }
    const qint64 from = m_position;
    m_position += delivered;
    // Descrambling happens after the caches, which hold stored bytes, so a cached byte is not
    // changed twice. With key 0x5A a stored 0x1B reads as 0x41.
    if (m_itemFlags & kItemFlagScrambled)
        Descramble(bytes, delivered);
    // Counts the bytes asked for after the cut at the item's end, even when fewer were delivered.
    Account(count, StatisticsClock() - started);
    // Recording follows descrambling, so the copy holds the bytes the caller received.
    if (m_recorded && (m_options & TBaggageStreamOption::Buffered))
        Record(from, bytes, delivered);
    return delivered;
}

void TBaggageStream::Record(qint64 position, const char *bytes, qint64 count)
{
    qint64 at = position - m_recordBase;
    if (at < 0) { // bytes before the start of the recording are not kept
        // Here at is negative, so this moves the pointer forward. With base 100, a read of 30
        // bytes at 90 gives at = -10: ten bytes are skipped and 20 are recorded at 0.
        bytes -= at;
        count += at;
        at = 0;
    }
    if (count <= 0)
        return;
    // Seeking first makes a repeated read overwrite its earlier copy instead of appending to it.
    m_recorded->Seek(at, soBeginning);
    m_recorded->WriteBuffer(bytes, count);
}

qint64 TBaggageStream::ReadPaged(char *buffer, qint64 sourcePos, qint64 count)
{
    qint64 delivered = 0;
    // Pages are aligned to the source, not to the item. With 512-byte pages, 100 bytes at source
    // position 1000 take 24 bytes from the page at 512 and 76 from the page at 1024.
    for (qint64 page = sourcePos / kPageSize * kPageSize; delivered < count; page += kPageSize) {
        const TPageCacheRecord *record = FetchPage(page);
        const qint64 from = sourcePos + delivered - page;
        const qint64 n = std::min<qint64>(record->Valid - from, count - delivered);
        if (n <= 0)
            break;
        std::memcpy(buffer + delivered, record->Data + from, size_t(n));
        delivered += n;
        // A page that is not full marks the end of the item or of what the source delivered, so no
        // further page is fetched.
        if (record->Valid < kPageSize)
            break;
    }
    return delivered;
}

qint64 TBaggageStream::ReadWindowed(char *buffer, qint64 sourcePos, qint64 count)
{
    const qint64 end = m_start + m_size;
    // The window is replaced unless it covers the request completely. The new one starts at the
    // request and stops at the item's end: in a 100000-byte item starting at 0, a read of 100 at
    // 65500 fetches the last 34500 bytes.
    if (sourcePos < m_windowStart || sourcePos + count > m_windowStart + m_window.size()) {
        const qint64 length = std::min(kHttpWindow, end - sourcePos);
        m_window.resize(qsizetype(length));
        m_windowStart = sourcePos;
        m_source->Seek(sourcePos, soBeginning);
        const qint64 got = std::max<qint64>(0, m_source->Read(m_window.data(), length));
        // Shrinking to the bytes received keeps the unfilled rest from being served as data; the
        // clamp below then delivers a short count.
        m_window.resize(qsizetype(got));
    }
    const qint64 n = std::clamp<qint64>(m_windowStart + m_window.size() - sourcePos, 0, count);
    std::memcpy(buffer, m_window.constData() + (sourcePos - m_windowStart), size_t(n));
    return n;
}

qint64 TBaggageStream::ReadLargePaged(char *buffer, qint64 sourcePos, qint64 count)
{
    const qint64 end = m_start + m_size;
    qint64 delivered = 0;
    while (delivered < count) {
        const qint64 at = sourcePos + delivered;
        // Large pages are counted from the item's start. With m_start 100, source position 1100000
        // lies in the second page, which starts at 1048676.
        const qint64 pageStart = m_start + (at - m_start) / kLargePage * kLargePage;
        auto page = std::find_if(m_largePages.begin(), m_largePages.end(),
                                 [pageStart](const LargePage &p) { return p.start == pageStart; });
        if (page == m_largePages.end()) {
            // Evicting before the insertion keeps the cache within kMaxLargePages, which is 32 MiB
            // of item data.
            if (m_largePages.size() >= kMaxLargePages)
                m_largePages.erase(std::min_element(m_largePages.begin(), m_largePages.end(),
                                                    [](const LargePage &a, const LargePage &b) {
                                                        return a.lastAccess < b.lastAccess;
                                                    }));
            LargePage fresh;
            fresh.start = pageStart;
            fresh.bytes.resize(qsizetype(std::min(kLargePage, end - pageStart)));
            m_source->Seek(pageStart, soBeginning);
            const qint64 got =
                std::max<qint64>(0, m_source->Read(fresh.bytes.data(), fresh.bytes.size()));
            fresh.bytes.resize(qsizetype(got));
            m_largePages.push_back(std::move(fresh));
            // push_back may move the elements and invalidate iterators, so the new page is located
            // again.
            page = m_largePages.end() - 1;
        }
        page->lastAccess = ++m_accessCounter;
        const qint64 n = std::min<qint64>(page->start + page->bytes.size() - at, count - delivered);
        // A page cut short by the source has nothing at this position; without this exit the loop
        // would not end.
        if (n <= 0)
            break;
        std::memcpy(buffer + delivered, page->bytes.constData() + (at - page->start), size_t(n));
        delivered += n;
    }
    return delivered;
}

// A cached page, or the page read from the source: only the bytes of this item are read, the
// rest of the block stays zero. More than ten pages evict the least recently used one.
TPageCacheRecord *TBaggageStream::FetchPage(qint64 pageStart)
{
    int index = 0;
    if (m_pages.Find(pageStart, index)) {
        TPageCacheRecord *record = m_pages[index];
        // The record leaves the access list before its LastAccess changes and returns afterwards,
        // so its place there matches the new number.
        m_accessed.Remove(record);
        record->LastAccess = ++m_accessCounter;
        m_accessed.Add(record);
        return record;
    }
    auto record = std::make_unique<TPageCacheRecord>();
    record->PageStart = pageStart;
    record->LastAccess = ++m_accessCounter;
    // The read is clipped to the item. For the page at 512 and an item of 50 bytes at 600, it
    // covers 600 to 650 and lands at Data + 88.
    const qint64 from = std::max(pageStart, m_start);
    const qint64 to = std::min(pageStart + kPageSize, m_start + m_size);
    qint64 got = 0;
    if (to > from) {
        m_source->Seek(from, soBeginning);
        got = std::max<qint64>(0, m_source->Read(record->Data + (from - pageStart), to - from));
    }
    // Valid counts from the start of the page, including the zero bytes ahead of the item: 88 + 50
    // = 138 in that example.
    record->Valid = int(from - pageStart + got);
    TPageCacheRecord *raw = record.get();
    m_pages.AddOwned(std::move(record));
    m_accessed.Add(raw);
    // The new page has the highest LastAccess, so the oldest entry removed here is a different one
    // and raw stays usable for the caller.
    if (m_pages.Count() > kMaxCachedPages) {
        TPageCacheRecord *oldest = m_accessed[0];
        // The access list only borrows the records, so its pointer goes before m_pages gives up
        // the page.
        m_accessed.Delete(0);
        m_pages.Remove(oldest);
    }
    return raw;
}

void TBaggageStream::ClearPages()
{
    m_accessed.Clear();
    m_pages.Clear();
}

qint64 TBaggageStream::Write(const void *buffer, qint64 count)
{
    // Both tests matter: SetOptions can add Writeable later, but m_writable tells whether the
    // source was really opened for writing.
    if (!(m_options & TBaggageStreamOption::Writeable) || !m_writable)
        throw EBaggage(QStringLiteral("TBaggageStream.Write not permitted!"));
    if (m_inBaggage) // never into the next item
        count = std::min(count, m_size - m_position);
    if (count <= 0)
        return 0;
    // Cached pages could hold bytes that this write replaces, so they are all dropped.
    ClearPages();
    m_source->Seek(m_start + m_position, soBeginning);
    const qint64 written = std::max<qint64>(0, m_source->Write(buffer, count));
    m_position += written;
    // A whole file may grow: 20 bytes written at 90 of 100 make the size 110. An item in a baggage
    // keeps its directory size.
    if (!m_inBaggage)
        m_size = std::max(m_size, m_position);
    return written;
}

qint64 TBaggageStream::Seek(qint64 offset, TSeekOrigin origin)
{
    // An unknown origin goes back to the start.
    m_position = SeekTarget(offset, origin, m_position, m_size).value_or(0);
    return m_position;
}

void TBaggageStream::LoadIntoMemory()
{
    if (m_sourceKind != SourceKind::Http)
        return;
    auto memory = std::make_unique<TMemoryStream>();
    // The whole source is copied from its beginning, not just the item, so m_start keeps its
    // meaning.
    m_source->Seek(0, soBeginning);
    memory->CopyFrom(*m_source, m_source->Size());
    m_source = std::move(memory);
    m_sharedSource = nullptr;
    // With the kind changed, a second call returns at once and ReadSource no longer uses the HTTP
    // window.
    m_sourceKind = SourceKind::Memory;
    UpdateMapping();
    ClearPages();
    m_window.clear();
}

void TBaggageStream::SetOptions(TBaggageStreamOptions options)
{
    // Compared before m_options is overwritten, since only a change from unset to set starts a new
    // recording. Clearing Buffered stops recording but keeps the bytes recorded so far.
    const bool startRecording =
        (options & TBaggageStreamOption::Buffered) && !(m_options & TBaggageStreamOption::Buffered);
    m_options = options;
    if (startRecording) {
        m_recorded = std::make_unique<TGranularMemoryStream>();
        m_recordBase = m_position;
    }
    // Needed on every change: setting Buffered must turn the mapped copy off, and clearing it may
    // allow it again.
    UpdateMapping();
}

const TMemoryStream &TBaggageStream::Recorded() const
{
    // A shared empty stream gives the returned reference something to refer to when nothing was
    // ever recorded.
    static const TMemoryStream empty;
    return m_recorded ? *m_recorded : empty;
}
