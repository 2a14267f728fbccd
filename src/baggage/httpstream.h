// SPDX-License-Identifier: MIT
#pragma once

#include "util/errors.h"
#include "util/stream.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <atomic>

class TBaggage;
class TBaggageStream;

// A failed call of the HTTP client: "%s: %s (%d)!" with the operation, the client's error
// text and its code.
class EWinInetBaggage : public EBaggage
{
public:
    using EBaggage::EBaggage;
};

// What a read-ahead thread shares with its reader while THttpStream::Read runs.
struct THttpAheadState
{
    std::atomic<qint64> available{0}; // bytes of the current read already in the buffer
    std::atomic_bool stop{false};     // set by the reader: end the download silently
};

// A read-only stream over one URL. "http://" and "https://" URLs are read with GET requests
// ("Range: bytes=a-b" unless a read covers the whole resource); "httpbag://" URLs ask the
// server's baggage endpoint (POST "/qzwebbag") for the size and for byte ranges. Every Read is
// one request; each thread keeps one client handle, so connections are reused.
//
// Transfer failures are offered for retry through the message service (caption "Baggage",
// Retry and Cancel); a silent stream raises EAbort at creation instead. A connect time-out
// ("Network/ConnectTimeout", 30 s), a stall limit ("Network/StallSeconds", 60 s without a
// byte) and a minimum rate ("Network/MinBytesPerSecond", 1024, averaged over
// "Network/MinRateSeconds", 30 s; 0 switches it off) end a request that would otherwise hang
// or drip. No server is trusted: a partial answer must name the range asked for, and an error
// page or a size answer is read only up to its limit.
class THttpStream : public TStream
{
public:
    // Connects and learns the size; raises EBaggage (EAbort when silent) on failure. owner
    // (not owned, may be null) receives progress and supplies the Reload option and the trace
    // hooks.
    // knownSize >= 0: the caller knows that the resource holds at least that many bytes (an
    // item's bounds in a baggage); no request is made to learn the size.
    THttpStream(TBaggageStream *owner, bool silent, bool bagMode, const QString &itemName,
                const QString &url, qint64 knownSize = -1);
    ~THttpStream() override;
    THttpStream(const THttpStream &) = delete;
    THttpStream &operator=(const THttpStream &) = delete;

    qint64 Read(void *buffer, qint64 count) override;
    qint64 Write(const void *, qint64) override { return 0; }
    // Origins other than beginning, current and end leave the position.
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return m_size; }

    const QString &Url() const { return m_url; }
    const QString &HostName() const { return m_host; }
    quint16 Port() const { return m_port; }
    const QString &UrlPath() const { return m_path; }
    const QString &ItemName() const { return m_itemName; }
    bool BagMode() const { return m_bagMode; }
    // From the Last-Modified header, in local time (plain HTTP only).
    const QDateTime &LastModified() const { return m_lastModified; }

    // A read-ahead thread's shared state (not owned), or null.
    void SetAheadState(THttpAheadState *state) { m_ahead = state; }

    // Statistics of this stream and of the whole process.
    qint64 BytesRead() const { return m_bytesRead; }
    qint64 Milliseconds() const { return m_milliseconds; }
    qint64 ReadCount() const { return m_readCount; }
    static qint64 TotalRequests();
    static qint64 TotalBytesRead();

    // The body of an error page as plain text: script and style blocks and every tag removed,
    // doubled line breaks reduced to one.
    static QString BodyToText(const QByteArray &body);
    // The size answer of the baggage endpoint: a 32-bit little-endian size in the first four
    // bytes. False when the body is shorter.
    static bool ParseSizeAnswer(const QByteArray &body, qint64 &size);
    // A request body of the baggage endpoint (0xA1 size query, 0xA2 range read); empty when the
    // path is longer than 1024 bytes.
    static QByteArray BagRequestBody(quint8 type, const QByteArray &path, quint32 position = 0,
                                     quint32 count = 0);

    // Whether a 206 answer's Content-Range names the bytes asked for (first, last, and the
    // total when the answer gives one and the stream knows it; -1: not known): empty, or the
    // failure's text.
    static QString CheckContentRange(const QByteArray &value, qint64 position, qint64 count,
                                     qint64 total);

    // The text of a failed client call: "%s: %s (%d)!".
    static QString ClientErrorText(const char *operation, int code);

    // One request and its response; an implementation detail of the client callbacks.
    struct Exchange;

private:
    friend class THttpProgress;
    enum class Phase { Create, Read };

    void Perform(Exchange &exchange, Phase phase);
    void Configure(Exchange &exchange, const QByteArray &body, const QByteArray &range);
    void Trace(const Exchange &exchange, Phase phase) const;
    static QString StatusMessage(const Exchange &exchange);
    TBaggage *Container() const;
    void Checkpoint(const char *label) const;

    TBaggageStream *m_owner; // not owned
    bool m_silent;
    bool m_bagMode;
    QString m_itemName;
    QString m_url;
    QString m_host;
    quint16 m_port = 0;
    QString m_path;
    QByteArray m_requestUrl; // what the client is asked for: the URL or the endpoint
    QByteArray m_bagPath;    // the endpoint's path: the URL path without its leading "/"
    bool m_reload = false;
    long m_connectTimeout = 30;
    long m_stallSeconds = 60;
    long m_minBytesPerSecond = 1024;
    long m_minRateSeconds = 30;
    bool m_sizeFromServer = false; // m_size is the server's (else a lower bound)
    qint64 m_size = 0;
    qint64 m_position = 0;
    QDateTime m_lastModified;
    THttpAheadState *m_ahead = nullptr; // not owned
    qint64 m_bytesRead = 0;
    qint64 m_milliseconds = 0;
    qint64 m_readCount = 0;
};
