// SPDX-License-Identifier: MIT
#include "baggage/httpstream.h"

#include "baggage/baggage.h"
#include "baggage/baggagestream.h"
#include "baggage/curlapi.h"
#include "util/messageservice.h"
#include "util/settings.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QUrl>
#include <QtEndian>
#include <algorithm>
#include <cstring>

namespace {

// Reads a resource over HTTP through libcurl as a stream that can be seeked, in plain mode with
// GET and byte ranges, in bag mode with small binary POST requests to one endpoint. The
// constructor works out the address and the size, asking the server if the size is not given;
// after that each Read that has bytes to fetch sends a request of its own. Both build an Exchange,
// hand it to Configure and then to Perform, in that order. While Perform runs, the callbacks fill
// the Exchange, and its flags tell Perform why a transfer ended. These two counters are shared by
// the streams of the process.
std::atomic<qint64> g_requests{0};
std::atomic<qint64> g_bytes{0};

constexpr qint64 kErrorBodyLimit = 1 << 20;
constexpr int kMaxBagPath = 1024;

// One client handle per thread: its connection cache keeps connections to a server open
// between requests. Released when the thread ends.
class ThreadHandle
{
public:
    ThreadHandle() : m_api(TCurlApi::Get()), m_handle(m_api ? m_api->easyInit() : nullptr) {}
    ~ThreadHandle()
    {
        if (m_handle)
            m_api->easyCleanup(m_handle);
    }
    CURL *Get() const { return m_handle; }

private:
    // Declared before m_handle because members are initialised in this order and the handle is
    // created through this pointer.
    const TCurlApi *m_api; // not owned
    CURL *m_handle;
};

// The calling thread's client handle; raises EWinInetBaggage when the client cannot start,
// also when its library is missing.
CURL *Handle()
{
    thread_local ThreadHandle handle;
    // The handle is created once per thread. If that failed, later calls on the same thread throw
    // again without a new attempt.
    if (!handle.Get())
        throw EWinInetBaggage(THttpStream::ClientErrorText("InternetOpen", CURLE_FAILED_INIT));
    return handle.Get();
}

// The client's functions; only called after Handle() succeeded.
const TCurlApi &Api()
{
    return *TCurlApi::Get();
}

QDateTime ParseHttpDate(const QByteArray &value)
{
    // "Sun, 06 Nov 1994 08:49:37 GMT"
    const time_t t = Api().getdate(value.trimmed().constData(), nullptr);
    // The client returns -1 for a text it cannot read as a date; the caller then gets an invalid
    // QDateTime.
    if (t < 0)
        return {};
    return QDateTime::fromSecsSinceEpoch(qint64(t), Qt::UTC).toLocalTime();
}

} // namespace

// One request and what came back.
struct THttpStream::Exchange
{
    // Where the body goes: into a caller's buffer of capacity bytes, or collected (error
    // pages, size answers) up to a limit.
    char *target = nullptr; // the caller's buffer
    char *buffer = nullptr; // target, or null while an error page is collected
    qint64 capacity = 0;
    QByteArray collected;
    qint64 collectLimit = 0;
    // Counts bytes that arrived, including those of a collected body that were dropped past the
    // limit.
    qint64 received = 0;
    // Stop at the headers when they are acceptable (creation learns only the size).
    bool headersOnly = false;
    // Checks the headers; returns an error text, or an empty one to go on.
    std::function<QString(Exchange &)> checkHeaders;

    // The response.
    long status = 0;
    QByteArray statusText;
    QByteArray headerText; // raw response header lines of the last response
    bool headersDone = false;
    // -1 means that the length is missing or is not a valid number; 0 is a real, empty length.
    qint64 contentLength = -1;
    QByteArray lastModified;

    QByteArray contentRange;

    QByteArray requestHeaderText; // only while a message hook is set
    QString verdict;              // a header check failed
    bool userAbort = false;       // progress asked to stop, or the read-ahead was stopped
    bool headersStop = false;     // stopped on purpose after the headers
    bool limitReached = false;    // a collected body went past its limit; reading stopped
    bool stalled = false;         // no byte arrived within the stall limit
    qint64 moved = 0;             // bytes sent and received, as the progress saw them
    QElapsedTimer sinceMoved;     // since moved last changed
    // Not owned; set by Configure and needed by the progress callback for the limits and the
    // owner.
    THttpStream *stream = nullptr;
    // Grown by Configure. libcurl keeps a pointer to this list and does not copy it, so it has to
    // live until the transfer is over; the destructor frees it.
    curl_slist *headers = nullptr;

    ~Exchange()
    {
        if (headers)
            Api().slistFreeAll(headers);
    }
};

namespace {

// Receives one header line per call, collects the fields the stream needs, and at the blank line
// lets checkHeaders judge the response before any of its body is stored. Returning fewer bytes
// than were given makes libcurl end the transfer with CURLE_WRITE_ERROR, which is how a verdict
// stops it.
size_t HeaderCallback(char *data, size_t size, size_t items, void *user)
{
    auto &x = *static_cast<THttpStream::Exchange *>(user);
    const size_t n = size * items;
    const QByteArray line(data, qsizetype(n));
    if (line.startsWith("HTTP/")) {
        // A new response (after "100 Continue"): start over.
        x.headerText.clear();
        x.contentLength = -1;
        x.lastModified.clear();
        x.contentRange.clear();
        x.headersDone = false;
        const QList<QByteArray> parts = line.trimmed().split(' ');
        x.status = parts.size() > 1 ? parts[1].toLong() : 0;
        // The text follows the second space: in "HTTP/1.1 404 Not Found" that is index 12, which
        // leaves "Not Found". Without a second space the search gives -1 and the text stays empty.
        const qsizetype textStart = line.indexOf(' ', line.indexOf(' ') + 1);
        x.statusText = textStart > 0 ? line.mid(textStart + 1).trimmed() : QByteArray();
    } else if (line == "\r\n" || line == "\n") {
        // The blank line after an interim 1xx response does not end the headers; the final
        // response follows with its own status line.
        if (x.status >= 100 && x.status < 200)
            return n;
        x.headersDone = true;
        if (x.checkHeaders) {
            x.verdict = x.checkHeaders(x);
            if (!x.verdict.isEmpty())
                return 0;
        }
        return n;
    } else {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) {
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "content-length") {
                bool ok = false;
                const qint64 length = value.toLongLong(&ok);
                x.contentLength = ok && length >= 0 ? length : -1;
            } else if (name == "last-modified") {
                x.lastModified = value;
            } else if (name == "content-range") {
                x.contentRange = value;
            }
        }
    }
    // Kept for Trace. The blank line that ends the headers has returned earlier and is not
    // recorded.
    x.headerText += "> " + line.trimmed() + "\r\n";
    return n;
}

// Takes body data and sends it one of three ways: headersOnly refuses it, a null buffer collects
// it up to the limit, otherwise it goes into the caller's buffer. Returning 0 for a non-empty
// block aborts the transfer, and the flag or verdict set beforehand tells Perform the reason.
size_t WriteCallback(char *data, size_t size, size_t items, void *user)
{
    auto &x = *static_cast<THttpStream::Exchange *>(user);
    const size_t n = size * items;
    if (x.headersOnly) {
        x.headersStop = true;
        return 0;
    }
    if (!x.buffer) {
        // An error page or a size answer is kept up to its limit; a body that goes on past it
        // is not read any further (it might never end).
        const qint64 room = std::max<qint64>(0, x.collectLimit - x.collected.size());
        x.collected.append(data, qsizetype(std::min<qint64>(room, qint64(n))));
        x.received += qint64(n);
        // With a limit of 4 and 3 bytes held, a block of 5 adds one byte and stops the transfer. A
        // block that fills the limit exactly passes, so a four-byte size answer ends normally.
        if (qint64(n) > room) {
            x.limitReached = true;
            return 0;
        }
        return n;
    }
    // Tested before copying, because a server may send more than was asked for: with a capacity of
    // 100 and 90 received, a block of 20 would run past the caller's buffer.
    if (x.received + qint64(n) > x.capacity) {
        x.verdict = QStringLiteral("Server response has incorrect length!");
        return 0;
    }
    std::memcpy(x.buffer + x.received, data, n);
    x.received += qint64(n);
    return n;
}

// Picks the outgoing headers from libcurl's debug output for Trace. The data is not
// zero-terminated, so it is copied by its size; blank lines are left out.
int DebugCallback(CURL *, curl_infotype type, char *data, size_t size, void *user)
{
    auto &x = *static_cast<THttpStream::Exchange *>(user);
    if (type == CURLINFO_HEADER_OUT) {
        const QList<QByteArray> lines = QByteArray(data, qsizetype(size)).split('\n');
        for (const QByteArray &line : lines)
            if (!line.trimmed().isEmpty())
                x.requestHeaderText += "> " + line.trimmed() + "\r\n";
    }
    return 0;
}

} // namespace

// Progress of a read: the owner's OnProgress and the read-ahead's state. Kept outside the
// anonymous namespace: it needs the stream's private parts.
class THttpProgress
{
public:
    // libcurl calls this repeatedly during a transfer, also while no data moves, which is what
    // lets a stall be noticed. The clock restarts whenever the sum of sent and received bytes
    // changes; with a limit of 60 seconds, 60000 ms without a change end the transfer. A non-zero
    // result makes libcurl abort.
    static int Callback(void *user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
    {
        auto &x = *static_cast<THttpStream::Exchange *>(user);
        const qint64 moved = qint64(received) + qint64(sent);
        if (moved != x.moved || !x.sinceMoved.isValid()) {
            x.moved = moved;
            x.sinceMoved.start();
        } else if (x.sinceMoved.elapsed() >= qint64(x.stream->m_stallSeconds) * 1000) {
            x.stalled = true;
            return 1;
        }
        return Check(x) ? 0 : 1;
    }
    // Reports a read's progress and returns false if it should end. With a null buffer, as during
    // creation or while an error page is collected, nothing is reported, since those bytes are not
    // part of the caller's data.
    static bool Check(THttpStream::Exchange &x)
    {
        if (!x.buffer)
            return true;
        THttpStream &s = *x.stream;
        if (s.m_ahead) {
            // The release store comes after the bytes were copied, so a thread that loads this
            // count with acquire can use that many bytes of the buffer. The notification wakes
            // threads waiting on the count.
            s.m_ahead->available.store(x.received, std::memory_order_release);
            s.m_ahead->available.notify_all();
            if (s.m_ahead->stop.load(std::memory_order_acquire)) {
                x.userAbort = true;
                return false;
            }
        }
        if (s.m_owner && s.m_owner->OnProgress && !s.m_owner->OnProgress(x.capacity, x.received)) {
            x.userAbort = true;
            return false;
        }
        return true;
    }
};

QString THttpStream::ClientErrorText(const char *operation, int code)
{
    QString text = TCurlApi::ErrorText(code);
    while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    // Code 28 for a read gives "InternetReadFile: Timeout was reached (28)!".
    return QStringLiteral("%1: %2 (%3)!").arg(QLatin1String(operation), text).arg(code);
}

// Splits the URL into what the requests need, then settles the size. A given size ends the
// constructor without a request; otherwise the headers of a GET or the four-byte answer of a bag
// request supply it. A failure throws, so a stream that exists has a size.
THttpStream::THttpStream(TBaggageStream *owner, bool silent, bool bagMode, const QString &itemName,
                         const QString &url, qint64 knownSize)
    : m_owner(owner), m_silent(silent), m_bagMode(bagMode), m_itemName(itemName), m_url(url)
{
    Checkpoint("THttpStream.Create #1");
    // The client starts first: without its library no URL is examined either.
    Handle();
    QString parseable = url;
    // "httpbag" has seven characters; they are replaced by "http" and what follows them is kept,
    // so that QUrl can take the address apart like an ordinary one.
    if (bagMode) // the endpoint lives on the same server over plain HTTP
        parseable = QStringLiteral("http") + url.mid(int(std::strlen("httpbag")));
    const QUrl parsed(parseable, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        throw EWinInetBaggage(ClientErrorText("InternetCrackUrl", CURLE_URL_MALFORMAT));
    const bool secure = parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    m_host = parsed.host();
    m_port = quint16(parsed.port(secure ? 443 : 80));
    m_path = parsed.path(QUrl::FullyEncoded);
    if (m_path.isEmpty())
        m_path = QStringLiteral("/");
    if (parsed.hasQuery())
        m_path += QLatin1Char('?') + parsed.query(QUrl::FullyEncoded);
    QUrl endpoint = parsed;
    // In bag mode the requests go to one fixed path, and the wanted file is named inside the
    // request body. That name is the decoded path without its leading slash: "/a%20b.bag" becomes
    // "a b.bag".
    if (bagMode) {
        endpoint.setPath(QStringLiteral("/qzwebbag"));
        endpoint.setQuery(QString());
        m_bagPath = QUrl::fromPercentEncoding(m_path.toLatin1()).toLatin1();
        if (m_bagPath.startsWith('/'))
            m_bagPath.remove(0, 1);
    }
    // A fragment has meaning for the client alone and is not part of a request.
    endpoint.setFragment(QString());
    m_requestUrl = endpoint.toEncoded();
    m_reload = owner && (owner->Options() & TBaggageStreamOption::Reload);
    // A setting of zero, below zero or without a number becomes 1 here. For the minimum rate 0 is
    // allowed, and Configure then sets no rate limit.
    m_connectTimeout =
        std::max(1, SettingValue(QStringLiteral("Network/ConnectTimeout"), 30).toInt());
    m_stallSeconds = std::max(1, SettingValue(QStringLiteral("Network/StallSeconds"), 60).toInt());
    m_minBytesPerSecond =
        std::max(0, SettingValue(QStringLiteral("Network/MinBytesPerSecond"), 1024).toInt());
    m_minRateSeconds =
        std::max(1, SettingValue(QStringLiteral("Network/MinRateSeconds"), 30).toInt());
    // m_sizeFromServer is not set on this path. Read then asks for byte ranges even from position
    // 0 and does not compare the server's total with m_size, which may be just the end of one
    // item.
    if (knownSize >= 0) {
        m_size = knownSize;
        Checkpoint("THttpStream.Create #5");
        return;
    }
    m_sizeFromServer = true;

    Checkpoint("THttpStream.Create #2");
    Exchange x;
    x.collectLimit = bagMode ? 4 : kErrorBodyLimit;
    // A 200 answer to a GET carries the size in its headers; its body is not wanted.
    x.checkHeaders = [bagMode](Exchange &e) {
        // Decided from the response's status: a plain 200 needs no body, while another status has
        // its page collected for the error message.
        e.headersOnly = !bagMode && e.status == 200;
        if (!e.headersOnly)
            e.collectLimit = bagMode && e.status == 200 ? 4 : kErrorBodyLimit;
        return QString();
    };
    Checkpoint("THttpStream.Create #3");
    if (bagMode) {
        // Type 0xA1 asks for the size of the file, type 0xA2 in Read for a part of its bytes.
        const QByteArray body = BagRequestBody(0xA1, m_bagPath);
        Configure(x, body, {});
    } else {
        Configure(x, {}, {});
    }
    Checkpoint("THttpStream.Create #3.1");
    Perform(x, Phase::Create);
    Checkpoint("THttpStream.Create #4");
    // An error status is not offered for retry here; 503 has been dealt with inside Perform. A
    // silent stream raises EAbort in place of EBaggage.
    if (x.status != 200) {
        const QString message = StatusMessage(x);
        if (m_silent)
            throw EAbort(message);
        throw EBaggage(message);
    }
    if (bagMode) {
        if (x.limitReached) // a size answer is four bytes, not an endless stream
            throw EBaggage(QStringLiteral("Server response has incorrect length!"));
        if (!ParseSizeAnswer(x.collected, m_size))
            throw EWinInetBaggage(ClientErrorText("InternetReadFile", CURLE_PARTIAL_FILE));
    } else {
        // A server may leave the length out, for example with a chunked body. Without it Read
        // could not limit its requests, so creation fails.
        if (x.contentLength < 0)
            throw EWinInetBaggage(ClientErrorText("HttpQueryInfo (HTTP_QUERY_CONTENT_LENGTH)",
                                                  CURLE_WEIRD_SERVER_REPLY));
        m_size = x.contentLength;
        if (!x.lastModified.isEmpty())
            m_lastModified = ParseHttpDate(x.lastModified);
    }
    Checkpoint("THttpStream.Create #5");
}

THttpStream::~THttpStream() = default;

// Null for a stream without an owner, as RemoteItemExists creates it; callers test for that.
TBaggage *THttpStream::Container() const
{
    return m_owner ? &m_owner->Owner() : nullptr;
}

void THttpStream::Checkpoint(const char *label) const
{
    if (const TBaggage *bag = Container())
        bag->Checkpoint(label);
}

// Sets the thread's handle up for one exchange. The handle is shared by the streams of a thread,
// so the reset clears what the previous exchange left, including its pointers. The handle then
// holds pointers to x, which must stay in place until Perform has returned.
void THttpStream::Configure(Exchange &x, const QByteArray &body, const QByteArray &range)
{
    CURL *h = Handle();
    const TCurlApi &api = Api();
    api.easyReset(h); // keeps the connection cache
    x.stream = this;
    api.easySetopt(h, CURLOPT_URL, m_requestUrl.constData());
    // Keeps libcurl from using signals for its timeouts, which is required when several threads
    // make requests.
    api.easySetopt(h, CURLOPT_NOSIGNAL, 1L);
    api.easySetopt(h, CURLOPT_USERAGENT, "Baggage.Executable");
    api.easySetopt(h, CURLOPT_CONNECTTIMEOUT, m_connectTimeout);
    // The stall limit is watched by the progress callback; the client keeps the minimum rate.
    if (m_minBytesPerSecond > 0) {
        // The transfer fails if it stays below this many bytes per second for the given number of
        // seconds.
        api.easySetopt(h, CURLOPT_LOW_SPEED_LIMIT, m_minBytesPerSecond);
        api.easySetopt(h, CURLOPT_LOW_SPEED_TIME, m_minRateSeconds);
    }
    api.easySetopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
    api.easySetopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    api.easySetopt(h, CURLOPT_HEADERFUNCTION, &HeaderCallback);
    api.easySetopt(h, CURLOPT_HEADERDATA, &x);
    api.easySetopt(h, CURLOPT_WRITEFUNCTION, &WriteCallback);
    api.easySetopt(h, CURLOPT_WRITEDATA, &x);
    api.easySetopt(h, CURLOPT_XFERINFOFUNCTION, &THttpProgress::Callback);
    api.easySetopt(h, CURLOPT_XFERINFODATA, &x);
    api.easySetopt(h, CURLOPT_NOPROGRESS, 0L);
    x.headers = api.slistAppend(x.headers, "Accept: */*");
    if (m_reload) {
        x.headers = api.slistAppend(x.headers, "Cache-Control: no-cache");
        x.headers = api.slistAppend(x.headers, "Pragma: no-cache");
    }
    if (!range.isEmpty())
        x.headers = api.slistAppend(x.headers, ("Range: " + range).constData());
    if (m_bagMode) {
        // An over-long path sends no body; the server refuses the request.
        x.headers = api.slistAppend(x.headers, "Content-Type: application/octet-stream");
        // A header name without a value removes the header that libcurl would add itself, so a
        // longer POST does not wait for "100 Continue".
        x.headers = api.slistAppend(x.headers, "Expect:");
        api.easySetopt(h, CURLOPT_POST, 1L);
        // The size must be set before CURLOPT_COPYPOSTFIELDS, which copies that many bytes at
        // once. Otherwise the body would be measured as a C string and cut at its first zero byte,
        // such as the high byte of a short path length.
        api.easySetopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        api.easySetopt(h, CURLOPT_COPYPOSTFIELDS, body.constData());
    }
    api.easySetopt(h, CURLOPT_HTTPHEADER, x.headers);
    const TBaggage *bag = Container();
    // Verbose mode is what makes libcurl call DebugCallback, and it is switched on just when a
    // hook will receive the text.
    if (bag && bag->HasHttpMessageHook()) {
        api.easySetopt(h, CURLOPT_DEBUGFUNCTION, &DebugCallback);
        api.easySetopt(h, CURLOPT_DEBUGDATA, &x);
        api.easySetopt(h, CURLOPT_VERBOSE, 1L);
    }
}

void THttpStream::Trace(const Exchange &x, Phase phase) const
{
    const TBaggage *bag = Container();
    if (!bag || !bag->HasHttpMessageHook())
        return;
    const char *format = phase == Phase::Create
                             ? "THttpStream.Create: %1\r\nRequest:\r\n%2\r\nResponse:\r\n%3"
                             : "THttpStream.Read: %1\r\nRequest:\r\n%2\r\nResponse:\r\n%3";
    // Passing the three texts in one call replaces the markers in a single pass, so percent signs
    // in the URL or the headers are not taken for markers.
    bag->HttpMessage(QString::fromLatin1(format).arg(
        m_url, QString::fromLatin1(x.requestHeaderText), QString::fromLatin1(x.headerText)));
}

// The send loop: one request, repeated while the user asks to retry a failed transfer.
void THttpStream::Perform(Exchange &x, Phase phase)
{
    CURL *h = Handle();
    for (;;) {
        // The same Exchange and handle serve each attempt, so what the last one left is cleared.
        // The buffer is set again because a header check may have turned it off to collect an
        // error page.
        x.received = 0;
        x.buffer = x.target;
        x.collected.clear();
        x.verdict.clear();
        x.userAbort = x.headersStop = x.headersDone = x.limitReached = x.stalled = false;
        x.moved = 0;
        // An invalid timer makes the first progress call start the stall clock, so time spent in a
        // retry box does not count.
        x.sinceMoved.invalidate();
        x.requestHeaderText.clear();
        x.status = 0;
        g_requests.fetch_add(1, std::memory_order_relaxed);
        const CURLcode rc = Api().easyPerform(h);
        Trace(x, phase);
        // The reasons noted by the callbacks are looked at before rc, because libcurl reports just
        // a general abort or write error for them. A stop asked for by the user comes first and
        // offers no retry.
        if (x.userAbort)
            throw EAbort();
        if (!x.verdict.isEmpty())
            throw EBaggage(x.verdict);
        QString message;
        // Refusing body data is reported as a write error although the transfer did what was
        // wanted, so that pairing counts as success below.
        const bool stoppedOnPurpose = x.headersStop || x.limitReached;
        if (x.stalled) {
            message = ClientErrorText(x.headersDone ? "InternetReadFile" : "HttpSendRequest",
                                      CURLE_OPERATION_TIMEDOUT);
        } else if (rc == CURLE_OK || (stoppedOnPurpose && rc == CURLE_WRITE_ERROR)) {
            // A server that is busy for the moment is offered for retry like a failed send.
            if (x.status != 503)
                return;
            message = StatusMessage(x);
        } else {
            // Failures after the response began lie in reading it.
            message =
                ClientErrorText(x.headersDone ? "InternetReadFile" : "HttpSendRequest", int(rc));
        }
        // During creation a silent stream gives up here; the question below is not shown.
        if (phase == Phase::Create && m_silent)
            throw EAbort(message);
        const MsgButton answer = MessageService::show(QStringLiteral("Baggage"), message,
                                                      MsgIcon::Error, mbRetry | mbCancel);
        if (answer != mbRetry)
            throw EWinInetBaggage(message);
        // The buffer has to be restored before Check, which reports nothing while it is null. The
        // owner and the read-ahead then see the count go back to 0.
        x.received = 0;
        x.buffer = x.target;
        THttpProgress::Check(x); // progress starts over
    }
}

QString THttpStream::StatusMessage(const Exchange &x)
{
    const QString text = x.statusText.isEmpty() ? QStringLiteral("Cannot retrieve status text!")
                                                : QString::fromLatin1(x.statusText);
    QString message = QStringLiteral("HttpQueryInfo returned %1 (%2)!\n").arg(x.status).arg(text);
    // An empty page gets the substitute text unless the server declared a length of 0; then
    // nothing follows the status line.
    message += x.collected.isEmpty() && x.contentLength != 0
                   ? QStringLiteral("Cannot retrieve response!")
                   : BodyToText(x.collected);
    return message;
}

// Fetches bytes from the current position with one request. The header check picks where the body
// goes before it arrives, and after Perform the status and the byte count are tested. The position
// and the statistics change at the end, so a read that throws leaves the stream where it was.
qint64 THttpStream::Read(void *buffer, qint64 count)
{
    Checkpoint("THttpStream.Read #1");
    // With a size of 1000 and position 900, a request for 200 bytes becomes 100. At or past the
    // end the count drops below 1 and no request is sent.
    count = std::min(count, m_size - m_position);
    if (count < 1)
        return 0;
    QElapsedTimer timer;
    timer.start();
    Exchange x;
    x.target = static_cast<char *>(buffer);
    x.capacity = count;
    // Only a size the server gave tells that a read covers the whole resource.
    const bool whole = m_sizeFromServer && m_position == 0 && count == m_size;
    const qint64 position = m_position;
    // -1 tells CheckContentRange that the resource's total is not known.
    const qint64 total = m_sizeFromServer ? m_size : -1;
    Checkpoint("THttpStream.Read #2");
    if (m_bagMode) {
        const QByteArray body =
            BagRequestBody(0xA2, m_bagPath, quint32(m_position & 0xFFFFFFFF), quint32(count));
        // Runs when the headers are complete, so an error page is turned away from the caller's
        // buffer before its first byte.
        x.checkHeaders = [](Exchange &e) {
            if (e.status != 200) { // an error page: collected for the message
                e.buffer = nullptr;
                e.collectLimit = kErrorBodyLimit;
            }
            return QString();
        };
        Configure(x, body, {});
    } else {
        x.checkHeaders = [whole, count, position, total](Exchange &e) {
            if (e.status == 503) { // busy: the page is collected and a retry offered
                e.buffer = nullptr;
                e.collectLimit = kErrorBodyLimit;
                return QString();
            }
            // A server that ignores the range answers 200 and sends the resource from byte 0;
            // taking that would put wrong bytes into the buffer.
            if (!whole && e.status != 206)
                return QStringLiteral("Server did not return partial content!");
            if (whole && e.status != 200) {
                e.buffer = nullptr;
                e.collectLimit = kErrorBodyLimit;
                return QString();
            }
            // A missing length passes here. WriteCallback still stops a body that is too long, and
            // the count test after Perform catches one that is too short.
            if (e.contentLength >= 0 && e.contentLength != count)
                return QStringLiteral("Server response has incorrect length!");
            if (!whole)
                return CheckContentRange(e.contentRange, position, count, total);
            return QString();
        };
        QByteArray range;
        // The last byte is inclusive: position 1000 with a count of 500 asks for
        // "bytes=1000-1499". A read of the whole resource sends no range and expects 200.
        if (!whole)
            range = QByteArray("bytes=") + QByteArray::number(m_position) + '-' +
                    QByteArray::number(m_position + count - 1);
        Configure(x, {}, range);
    }
    Checkpoint("THttpStream.Read #3");
    Perform(x, Phase::Read);
    Checkpoint("THttpStream.Read #4");
    if (const TBaggage *bag = Container(); bag && bag->HasCheckpointHook())
        bag->Checkpoint(QStringLiteral("THttpStream.Read #4.1 (%1)").arg(x.received));
    if (x.status != 200 && x.status != 206)
        throw EBaggage(StatusMessage(x));
    Checkpoint("THttpStream.Read #5");
    if (x.received < count)
        throw EWinInetBaggage(ClientErrorText("InternetReadFile", CURLE_PARTIAL_FILE));
    // Stores the final count whatever the last progress call had reported.
    if (m_ahead)
        m_ahead->available.store(x.received, std::memory_order_release);
    m_position += x.received;
    const qint64 ms = timer.elapsed();
    m_bytesRead += x.received;
    m_milliseconds += ms;
    ++m_readCount;
    g_bytes.fetch_add(x.received, std::memory_order_relaxed);
    Checkpoint("THttpStream.Read #6");
    return x.received;
}

// Compares the server's range with the one asked for and returns an error text, or an empty one if
// they agree. Position 1000, count 500 and total 4000 need "bytes 1000-1499/4000"; a total of "*"
// is accepted as well.
QString THttpStream::CheckContentRange(const QByteArray &value, qint64 position, qint64 count,
                                       qint64 total)
{
    // "bytes FIRST-LAST/TOTAL", the total possibly "*".
    const QByteArray asked = QByteArray::number(position) + '-' +
                             QByteArray::number(position + count - 1) + '/' +
                             (total >= 0 ? QByteArray::number(total) : QByteArray("*"));
    const QByteArray text = value.trimmed();
    bool ok = text.startsWith("bytes ");
    const qsizetype dash = text.indexOf('-');
    const qsizetype slash = text.indexOf('/');
    qint64 first = -1;
    qint64 last = -1;
    // "bytes " takes indexes 0 to 5, so a dash beyond index 6 leaves at least one character for
    // the first number.
    if (ok && dash > 6 && slash > dash) {
        bool firstOk = false;
        bool lastOk = false;
        first = text.mid(6, dash - 6).trimmed().toLongLong(&firstOk);
        last = text.mid(dash + 1, slash - dash - 1).trimmed().toLongLong(&lastOk);
        ok = firstOk && lastOk && first == position && last == position + count - 1;
        const QByteArray totalText = text.mid(slash + 1).trimmed();
        if (ok && totalText != "*") {
            bool totalOk = false;
            const qint64 given = totalText.toLongLong(&totalOk);
            // Without a known total the given one must at least lie past the last byte:
            // "1000-1499/1500" passes, "1000-1499/1499" does not.
            ok = totalOk && (total >= 0 ? given == total : given > last);
        }
    } else {
        ok = false;
    }
    if (ok)
        return {};
    return QStringLiteral("Server returned another range than the one asked for (\"%1\" for "
                          "bytes %2)!")
        .arg(QString::fromLatin1(text.isEmpty() ? QByteArray("none") : text),
             QString::fromLatin1(asked));
}

qint64 THttpStream::Seek(qint64 offset, TSeekOrigin origin)
{
    // If SeekTarget gives no position, the current one is kept and returned.
    m_position = SeekTarget(offset, origin, m_position, m_size).value_or(m_position);
    return m_position;
}

// Counts attempts, so a request that is repeated after a failure counts again.
qint64 THttpStream::TotalRequests()
{
    return g_requests.load(std::memory_order_relaxed);
}

qint64 THttpStream::TotalBytesRead()
{
    return g_bytes.load(std::memory_order_relaxed);
}

// Turns an error page into plain text for a message. Script and style blocks go first, since
// removing the tags alone would leave their contents standing as text.
QString THttpStream::BodyToText(const QByteArray &body)
{
    // Each pass copies what lies outside the blocks once: an error page of many tags (up to
    // the 1 MiB that is read of one) costs one pass, not one shift of the rest per tag.
    const auto removeBetween = [](const QString &in, QLatin1String open, QLatin1String close) {
        QString out;
        out.reserve(in.size());
        qsizetype from = 0;
        for (;;) {
            const qsizetype start = in.indexOf(open, from, Qt::CaseInsensitive);
            if (start < 0)
                break;
            // The search for the end starts behind the opening mark. An opening without an end
            // stops the loop, and the text from there on is kept by the last append.
            const qsizetype end = in.indexOf(close, start + open.size(), Qt::CaseInsensitive);
            if (end < 0)
                break;
            out += QStringView(in).mid(from, start - from);
            from = end + close.size();
        }
        out += QStringView(in).mid(from);
        return out;
    };
    QString text = QString::fromUtf8(body);
    text = removeBetween(text, QLatin1String("<script>"), QLatin1String("</script>"));
    text = removeBetween(text, QLatin1String("<style>"), QLatin1String("</style>"));
    text = removeBetween(text, QLatin1String("<"), QLatin1String(">"));
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // One pass can leave pairs behind: three line ends become two, and the next pass makes them
    // one.
    while (text.contains(QLatin1String("\n\n")))
        text.replace(QLatin1String("\n\n"), QLatin1String("\n"));
    return text;
}

bool THttpStream::ParseSizeAnswer(const QByteArray &body, qint64 &size)
{
    if (body.size() < 4)
        return false;
    // The bytes 10 27 00 00 (hex) give 10000. The value is read as unsigned, so sizes from 2 GiB
    // up to just below 4 GiB stay positive.
    size = qint64(qFromLittleEndian<quint32>(body.constData()));
    return true;
}

// Builds the message of a bag request: the type, the path length as 16 bits, the path, and for
// type 0xA2 the position and count as 32 bits each, with the low byte first. Path "a.bag" makes 8
// bytes for type 0xA1 and 16 for 0xA2. A path above kMaxBagPath gives an empty body; the limit
// also keeps the length within its 16 bits.
QByteArray THttpStream::BagRequestBody(quint8 type, const QByteArray &path, quint32 position,
                                       quint32 count)
{
    if (path.size() > kMaxBagPath)
        return {};
    QByteArray body;
    body.reserve(3 + path.size() + 8);
    body.append(char(type));
    char word[4];
    qToLittleEndian<quint16>(quint16(path.size()), word);
    body.append(word, 2);
    body.append(path);
    if (type == 0xA2) {
        qToLittleEndian<quint32>(position, word);
        body.append(word, 4);
        qToLittleEndian<quint32>(count, word);
        body.append(word, 4);
    }
    return body;
}
