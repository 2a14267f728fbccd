// SPDX-License-Identifier: MIT
#include "baggage/httpremote.h"

#include "baggage/baggage.h"
#include "baggage/httpstream.h"
#include "baggage/readaheadjob.h"
#include "baggage/urlcache.h"
#include "baggage/zipstreamreader.h"
#include "util/errors.h"
#include "util/settings.h"

#include <QFileInfo>

namespace {

// Decides where a container's data comes from when a remote place is involved: a copy in the URL
// cache, an HTTP stream, or an item taken out of a ZIP archive. UseCachedCopy may swap a name for
// that of a cached file, and OpenSource supplies the stream to read from. StartReadAhead,
// ReadAhead and StopReadAhead share a background download through m_jobs, which is keyed by stream
// and guarded by m_lock. A finished download goes through Complete, which stores the copies that
// the stream's options ask for.
QString TrimmedBase(const QString &base)
{
    QString result = base;
    while (result.endsWith(QLatin1Char('/')) || result.endsWith(QLatin1Char('\\')))
        result.chop(1);
    return result;
}

bool IsRemote(const QString &location)
{
    return TBaggage::IsHttpUrl(location) || TBaggage::IsHttpBagUrl(location);
}

// The header of the baggage that a stream holds, read at its baggage location.
TBagHeader ReadBaggageHeader(TStream &stream, const QString &name)
{
    const qint32 at = TBaggage::GetBaggageLocation(stream, false);
    if (at == -1)
        throw EBaggage(QStringLiteral("GetBaggageLocation failed for \"%1\"!").arg(name));
    // A result of -1 has thrown above; another negative result is read from the start of the
    // stream, a positive one from that offset.
    stream.SetPosition(std::max<qint32>(at, 0));
    TBagHeader header;
    TBaggage::ReadHeader(stream, header);
    return header;
}

} // namespace

THttpRemote::THttpRemote() = default;

THttpRemote::~THttpRemote() = default;

bool THttpRemote::UseCachedCopy(TBaggage &bag, QString &name, TBaggageStreamOptions &options,
                                const TBagObject *found)
{
    const bool isBaggage = options & TBaggageStreamOption::Baggage;
    // An item found in a baggage that is not remote needs no download, so the options that serve a
    // download are dropped.
    if (found && !found->HasKind(bkRemote))
        options &= ~TBaggageStreamOptions(TBaggageStreamOption::ReadAhead |
                                          TBaggageStreamOption::CacheAfterRead);
    const bool consult = (found && found->HasKind(bkRemote)) || isBaggage || bag.RemoteFallback();
    if (!consult)
        return false;
    QString key;
    // The key pairs a container with an item: the found baggage's location, the URL with
    // "baggage0" for a baggage that is being opened, or the course name for the remote fallback.
    // If no case applies the key stays empty, and the cache is not searched.
    if (found)
        key = TUrlCache::Key(found->Location, TBaggage::ExtractItemName(name));
    else if (isBaggage)
        key = TUrlCache::Key(name, QStringLiteral("baggage0"));
    else if (bag.RemoteFallback() && !(options & TBaggageStreamOption::External))
        key = TUrlCache::Key(bag.CourseName(), TBaggage::ExtractItemName(name));
    QString file;
    if (key.isEmpty() || !TUrlCache::FindInUrlCache(key, file))
        return false;
    if (isBaggage && !found) {
        // A newer build on the server replaces the cached directory.
        TFileStream cached(file, TFileStream::fmOpenRead);
        const double cachedStamp = ReadBaggageHeader(cached, file).BuildStamp();
        TBaggageStream remote(name, bag,
                              TBaggageStreamOption::External | TBaggageStreamOption::ReadPaged);
        const double remoteStamp = ReadBaggageHeader(remote, name).BuildStamp();
        // Equal stamps keep the cached copy. Returning here leaves name and options untouched, so
        // the caller goes on with the remote baggage.
        if (remoteStamp > cachedStamp)
            return false;
    }
    name = file;
    // The name now stands for a file in the cache: it is opened as an external file, and reading
    // ahead or caching it once more would serve nothing.
    options |= TBaggageStreamOption::External;
    options &= ~TBaggageStreamOptions(TBaggageStreamOption::ReadAhead |
                                      TBaggageStreamOption::CacheAfterRead |
                                      TBaggageStreamOption::Buffered);
    return true;
}

std::unique_ptr<TStream> THttpRemote::OpenSource(TBaggageStream &owner, const QString &location,
                                                 bool archiveFallback)
{
    if (archiveFallback) {
        const QString item = TBaggage::ExtractItemName(owner.Name());
        // The item is complete in memory after this call, so reading the returned stream causes no
        // further requests.
        QByteArray data = FetchArchivedItem(&owner, owner.Owner(), item);
        if (owner.Options() & TBaggageStreamOption::CacheAfterRead)
            TUrlCache::StoreInUrlCache(owner.Owner().CourseName(), item, false, data);
        return std::make_unique<TMemoryStream>(std::move(data));
    }
    const bool silent = owner.Options() & TBaggageStreamOption::AbortOnExcept;
    // An item of a remote baggage lies inside bounds its directory gave: the server is not
    // asked for the baggage's size again for every item.
    const qint64 knownSize = owner.InBaggage() ? owner.Start() + owner.Size() : -1;
    // An item of 200 bytes at offset 1000 gives a known size of 1200, the end of the item. With -1
    // the stream asks the server for the size while it is being created.
    return std::make_unique<THttpStream>(&owner, silent, TBaggage::IsHttpBagUrl(location),
                                         owner.Name(), location, knownSize);
}

QString THttpRemote::RemoteArchiveUrl(const TBaggage &bag, const QString &itemName)
{
    // Base "data/", course "C1" and item "A.WAV" give "data/C1$A.WAV.ZIP".
    return TrimmedBase(bag.RemoteBase()) + QLatin1Char('/') + bag.CourseName() + QLatin1Char('$') +
           itemName + QStringLiteral(".ZIP");
}

QByteArray THttpRemote::FetchArchivedItem(TBaggageStream *owner, const TBaggage &bag,
                                          const QString &itemName)
{
    const QString url = RemoteArchiveUrl(bag, itemName);
    THttpStream http(owner, false, TBaggage::IsHttpBagUrl(url), itemName, url);
    TMemoryStream archive;
    archive.Data().resize(http.Size());
    // One read fetches the archive into a buffer of its full size. A different count is reported
    // with libcurl's code 18, a partial file.
    if (http.Read(archive.Data().data(), http.Size()) != http.Size())
        throw EWinInetBaggage(THttpStream::ClientErrorText("InternetReadFile", 18));
    TZipStreamReader zip(
        archive, url,
        SettingValue(QStringLiteral("Baggage/ArchivePassword"), QString()).toString());
    return zip.Extract(zip.IndexOf(itemName));
}

bool THttpRemote::RemoteItemExists(TBaggage &bag, const QString &name)
{
    const QString url = RemoteArchiveUrl(bag, TBaggage::ExtractItemName(name));
    // The remote base may also be a folder path; then the archive is looked for on disk.
    if (!IsRemote(url))
        return QFileInfo(url).isFile();
    try {
        // Creating the stream is the test: without a known size it sends a request and throws
        // unless the status is 200. The silent flag keeps a failed transfer from opening a retry
        // box.
        THttpStream http(nullptr, true, TBaggage::IsHttpBagUrl(url), name, url);
        return true;
    } catch (const Exception &) {
        return false;
    }
}

void THttpRemote::StoreBaggageDirectory(TBaggage &bag, const QString &location, int step,
                                        const QByteArray &recorded)
{
    // Step 0 gives "baggage0", the item name under which UseCachedCopy looks for a baggage.
    TUrlCache::StoreInUrlCache(location, QStringLiteral("baggage%1").arg(step), true, recorded);
}

void THttpRemote::StoreRecordedItem(TBaggageStream &stream)
{
    TUrlCache::CacheItem(stream.Owner(), stream.Name(), &stream.Recorded().Data());
}

void THttpRemote::StartReadAhead(TBaggageStream &stream)
{
    // A stream may also read from memory or from another kind of source; without an HTTP source
    // there is nothing to download ahead and no job is made.
    auto *source = dynamic_cast<THttpStream *>(&stream.Source());
    if (!source)
        return;
    auto job = std::make_unique<TReadAheadJob>(*source, stream.Start(), stream.Size());
    const std::lock_guard lock(m_lock);
    m_jobs[&stream] = std::move(job);
}

qint64 THttpRemote::ReadAhead(TBaggageStream &stream, qint64 position, void *buffer, qint64 count)
{
    TReadAheadJob *job = nullptr;
    {
        // The lock covers the lookup and is released before Wait, so a slow download does not hold
        // up streams of other threads.
        const std::lock_guard lock(m_lock);
        const auto it = m_jobs.find(&stream);
        if (it != m_jobs.end())
            job = it->second.get();
    }
    if (job && job->Wait(position, buffer, count)) {
        if (job->Succeeded()) {
            try {
                Complete(stream, *job);
            } catch (const Exception &) {
                // A copy for later that cannot be stored leaves the item read all the same.
            }
            // From now on the stream copies from the download without asking the job.
            stream.HoldItemBytes(job->TakeData());
            // Erasing destroys the job, so its data is taken out before this.
            const std::lock_guard lock(m_lock);
            m_jobs.erase(&stream);
        }
        return count;
    }
    // The download failed: the read is repeated here, where its questions can be asked.
    if (job)
        job->Stop();
    // The job was given this same source, so it is stopped before the position is moved here. Item
    // positions count from 0, hence the added start: position 50 of an item at 1000 is byte 1050.
    stream.Source().Seek(stream.Start() + position, soBeginning);
    return stream.Source().Read(buffer, count);
}

void THttpRemote::StopReadAhead(TBaggageStream &stream)
{
    std::unique_ptr<TReadAheadJob> job;
    {
        const std::lock_guard lock(m_lock);
        const auto it = m_jobs.find(&stream);
        if (it == m_jobs.end())
            return;
        // Taking the job out of the map under the lock lets the stop and the storing below run
        // without holding it.
        job = std::move(it->second);
        m_jobs.erase(it);
    }
    job->Stop();
    if (job->Succeeded())
        Complete(stream, *job);
}

void THttpRemote::Complete(TBaggageStream &stream, TReadAheadJob &job)
{
    if (job.completionDone)
        return;
    // Set before the work, so that a throw while storing does not lead to a second try for the
    // same job.
    job.completionDone = true;
    // This array refers to the job's buffer without copying it, so the job must outlive it.
    QByteArray data = QByteArray::fromRawData(job.Data(), qsizetype(job.Size()));
    // The download holds the item as stored; copies are kept as read.
    if (stream.ItemFlags() & kItemFlagScrambled) {
        const char key = char(stream.Owner().ScrambleKey());
        // The XOR below works on a private copy; the job's own buffer keeps the item as stored.
        data.detach();
        for (char &c : data)
            c ^= key;
    }
    if (stream.Options() & TBaggageStreamOption::CacheAfterRead)
        TUrlCache::CacheItem(stream.Owner(), stream.Name(), &data);
    if (stream.Options() & TBaggageStreamOption::LocalCache)
        stream.Owner().SaveItemCopy(stream.Name(), data);
}
