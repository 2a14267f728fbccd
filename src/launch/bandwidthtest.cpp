// SPDX-License-Identifier: MIT
#include "launch/bandwidthtest.h"

#include "baggage/baggage.h"
#include "baggage/curlapi.h"
#include "util/errors.h"
#include "util/settings.h"

#include <QElapsedTimer>
#include <QUrl>
#include <memory>

namespace {
// Times the opening of a baggage item, its first byte and a bulk read of up to 1048576 bytes, then
// sends latency and rate as a form post. Run reports each stage through the optional callbacks and
// works on the shared baggage object, which it clears first. The figures are stored once the bulk
// read is through and before the post, so a failed post neither undoes them nor changes the
// result. PostForm needs no run before it and reports failure only by an exception.
constexpr qint64 kSampleBytes = 1048576;

// Without a write callback libcurl prints the reply to standard output. Returning less than size *
// count would make it end the transfer with an error.
size_t DiscardBody(char *, size_t size, size_t count, void *)
{
    return size * count;
}
} // namespace

void TBandwidthTest::PostForm(const QString &url, const QByteArray &form)
{
    const TCurlApi *api = TCurlApi::Get();
    CURL *handle = api ? api->easyInit() : nullptr;
    if (!handle)
        throw Exception(QStringLiteral("Cannot initialise the HTTP client"));
    // Owned from here on, so the exceptions thrown below still release the handle.
    std::unique_ptr<CURL, decltype(api->easyCleanup)> curl(handle, api->easyCleanup);
    const QByteArray address = url.toUtf8();
    curl_slist *headers =
        api->slistAppend(nullptr, "Content-Type: application/x-www-form-urlencoded");
    // libcurl keeps a pointer to the list, not a copy, so it has to live until the transfer is
    // over.
    std::unique_ptr<curl_slist, decltype(api->slistFreeAll)> headerList(headers, api->slistFreeAll);
    const long connectTimeout = SettingValue(QStringLiteral("Network/ConnectTimeout"), 30).toInt();
    const long stallSeconds = SettingValue(QStringLiteral("Network/StallSeconds"), 60).toInt();
    api->easySetopt(curl.get(), CURLOPT_URL, address.constData());
    // The body is not copied either; form must stay unchanged until easyPerform returns. Setting
    // it also turns the request into a POST.
    api->easySetopt(curl.get(), CURLOPT_POSTFIELDS, form.constData());
    api->easySetopt(curl.get(), CURLOPT_POSTFIELDSIZE, long(form.size()));
    api->easySetopt(curl.get(), CURLOPT_HTTPHEADER, headers);
    api->easySetopt(curl.get(), CURLOPT_WRITEFUNCTION, &DiscardBody);
    api->easySetopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    api->easySetopt(curl.get(), CURLOPT_CONNECTTIMEOUT, connectTimeout);
    // Less than 1 byte per second for stallSeconds ends the transfer. There is no limit on the
    // total time, so a slow but moving post goes on.
    api->easySetopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->easySetopt(curl.get(), CURLOPT_LOW_SPEED_TIME, stallSeconds);
    const CURLcode result = api->easyPerform(curl.get());
    if (result != CURLE_OK)
        throw Exception(QString::fromUtf8(api->easyStrerror(result)));
    long status = 0;
    api->easyGetinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // libcurl reports success for a reply such as 404, and redirects are not followed, so the
    // status has to be checked separately.
    if (status != 200)
        throw Exception(
            QStringLiteral("HttpQueryInfo with HTTP_QUERY_STATUS_CODE returned %1!").arg(status));
}

bool TBandwidthTest::Run(const QString &baggage, const QString &item, bool viaBaggageServer,
                         const QString &email, const QString &postUrl)
{
    try {
        Emit(Log, QStringLiteral("Testing bandwidth..."));
        Emit(Status, QStringLiteral("Testing bandwidth..."));
        if (Progress)
            Progress(100, 0);
        Baggage().Clear();
        Emit(Log, QStringLiteral("Initialize..."));

        QString location = baggage;
        if (viaBaggageServer) {
            if (location.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
                location.replace(0, 7, QStringLiteral("httpbag://"));
            Emit(Log, QStringLiteral("Using baggage server"));
        }

        QElapsedTimer timer;
        timer.start();
        try {
            Baggage().Initialize(QStringLiteral("/BAG=") + location);
        } catch (const Exception &e) {
            Emit(Log, QStringLiteral("Cannot initialize baggage (%1)!").arg(e.message()));
            Emit(Status, QStringLiteral("Error!"));
            // Failing to initialize or to open the item ends with "Error!"; an Exception from the
            // reads further down ends with "Aborted!".
            return false;
        }
        Emit(Log, QStringLiteral("Initialized in %1 ms.").arg(timer.elapsed()));

        Emit(Log, QStringLiteral("Open stream..."));
        timer.restart();
        std::unique_ptr<TBaggageStream> stream;
        try {
            stream = Baggage().CreateStream(item);
        } catch (const Exception &e) {
            Emit(Log, QStringLiteral("Cannot create baggage stream (%1)!").arg(e.message()));
            Emit(Status, QStringLiteral("Error!"));
            return false;
        }
        Emit(Log, QStringLiteral("Stream opened in %1 ms.").arg(timer.elapsed()));

        char first = 0;
        Emit(Log, QStringLiteral("Read 1 byte from stream..."));
        timer.restart();
        stream->ReadBuffer(&first, 1);
        const qint64 latency = timer.elapsed();
        Emit(Log, QStringLiteral("Read 1 byte from stream in %1 ms.").arg(latency));

        // Back to the start, so that the sample includes the byte already read for the latency.
        stream->SetPosition(0);
        const qint64 count = qMin(stream->Size(), kSampleBytes);
        Emit(Log, QStringLiteral("Read %1 bytes from stream...").arg(count));
        QByteArray buffer(65536, Qt::Uninitialized);
        timer.restart();
        qint64 done = 0;
        while (done < count) {
            // The last piece is shorter: for 100000 bytes the reads are 65536 and 34464, and
            // progress goes to 65 and then 100.
            const qint64 n = qMin<qint64>(buffer.size(), count - done);
            stream->ReadBuffer(buffer.data(), n);
            done += n;
            if (Progress)
                Progress(100, int(done * 100 / count));
        }
        const qint64 elapsed = timer.elapsed();
        Emit(Log, QStringLiteral("Read %1 bytes from stream in %2 ms.").arg(count).arg(elapsed));
        // A read faster than the clock's resolution counts as one millisecond.
        const qint64 rate = count * 1000 / qMax<qint64>(elapsed, 1) / 1024;

        m_latency = latency;
        // For example, 1048576 bytes in 500 ms are 2097152 bytes per second, which gives 2048
        // KB/s.
        m_dataRate = rate;
        Emit(Log, QStringLiteral("Latency %1 ms.").arg(latency));
        Emit(Log, QStringLiteral("Data rate %1 KB/s.").arg(rate));
        Emit(Log, QStringLiteral("Test completed successfully."));
        Emit(Status, QStringLiteral("Test completed successfully."));

        // The address is encoded, so that it cannot add fields to the form.
        const QByteArray form = "email=" + QUrl::toPercentEncoding(email) +
                                "&latency=" + QByteArray::number(latency) +
                                "&bandwidth=" + QByteArray::number(rate);
        try {
            PostForm(postUrl, form);
        } catch (const Exception &e) {
            // The outcome of the post is not shown; the log keeps it for diagnosis.
            Emit(Log, e.message());
        }
        return true;
    } catch (const Exception &) {
        Emit(Log, QStringLiteral("Aborted!"));
        Emit(Status, QStringLiteral("Aborted!"));
        return false;
    }
}
