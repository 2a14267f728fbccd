// SPDX-License-Identifier: MIT
#pragma once

#include "baggage/baggageremote.h"

#include <QString>
#include <map>
#include <memory>
#include <mutex>

class TReadAheadJob;

// The container's remote reading: HTTP sources of item streams, the URL cache decisions, the
// remote archive fallback and the background read-ahead of HTTP items. Every TBaggage owns
// one.
class THttpRemote : public TBaggageRemote
{
public:
    THttpRemote();
    ~THttpRemote() override;

    bool UseCachedCopy(TBaggage &bag, QString &name, TBaggageStreamOptions &options,
                       const TBagObject *found) override;
    std::unique_ptr<TStream> OpenSource(TBaggageStream &owner, const QString &location,
                                        bool archiveFallback) override;
    bool RemoteItemExists(TBaggage &bag, const QString &name) override;
    void StoreBaggageDirectory(TBaggage &bag, const QString &location, int step,
                               const QByteArray &recorded) override;
    void StoreRecordedItem(TBaggageStream &stream) override;
    void StartReadAhead(TBaggageStream &stream) override;
    qint64 ReadAhead(TBaggageStream &stream, qint64 position, void *buffer, qint64 count) override;
    void StopReadAhead(TBaggageStream &stream) override;

    // RemoteBase without a trailing "/" or "\", "/", CourseName, "$", the item name, ".ZIP".
    static QString RemoteArchiveUrl(const TBaggage &bag, const QString &itemName);
    // The whole remote archive of an item, fetched into memory, and the item extracted from
    // it with the password of the setting "Baggage/ArchivePassword".
    static QByteArray FetchArchivedItem(TBaggageStream *owner, const TBaggage &bag,
                                        const QString &itemName);

private:
    // Runs the completion work of a finished download once, on the reader's thread.
    void Complete(TBaggageStream &stream, TReadAheadJob &job);

    std::mutex m_lock; // guards m_jobs (streams of several threads may start read-aheads)
    std::map<const TBaggageStream *, std::unique_ptr<TReadAheadJob>> m_jobs;
};
