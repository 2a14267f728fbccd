// SPDX-License-Identifier: MIT
#pragma once

#include "baggage/baggagestream.h"

#include <QByteArray>
#include <QString>
#include <memory>

class TBagObject;

// Remote reading: HTTP streams, the URL cache and read-ahead of HTTP items. Every container
// creates THttpRemote; SetRemote replaces it (nullptr: "http://", "https://" and
// "httpbag://" locations fail to open).
class TBaggageRemote
{
public:
    virtual ~TBaggageRemote() = default;

    // The cache decision of CreateStream: may replace name by a cached local copy and adjust
    // options; returns true when the cached copy is used. found is the baggage holding the
    // item, or nullptr.
    virtual bool UseCachedCopy(TBaggage &bag, QString &name, TBaggageStreamOptions &options,
                               const TBagObject *found) = 0;
    // Opens the source of a stream on an HTTP location. archiveFallback: the item is in no open
    // baggage and is fetched from its remote archive.
    virtual std::unique_ptr<TStream> OpenSource(TBaggageStream &owner, const QString &location,
                                                bool archiveFallback) = 0;
    // FileExists with RemoteFallback: whether the item's remote archive exists.
    virtual bool RemoteItemExists(TBaggage &bag, const QString &name) = 0;
    // Open of a remote baggage read from the server: the recorded header and directory bytes
    // of step `step` of the chain.
    virtual void StoreBaggageDirectory(TBaggage &bag, const QString &location, int step,
                                       const QByteArray &recorded) = 0;
    // A stream with CacheAfterRead and Buffered that recorded its whole item, on destruction.
    virtual void StoreRecordedItem(TBaggageStream &stream) = 0;
    // Read-ahead of a stream over an HTTP source: started on open, read through, stopped on
    // destruction.
    virtual void StartReadAhead(TBaggageStream &stream) = 0;
    virtual qint64 ReadAhead(TBaggageStream &stream, qint64 position, void *buffer,
                             qint64 count) = 0;
    virtual void StopReadAhead(TBaggageStream &stream) = 0;
};
