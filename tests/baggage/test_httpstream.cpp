// SPDX-License-Identifier: MIT
// THttpStream against a scripted server: what is asked for, and every fault a server can make.
#include "bagtestutil.h"
#include "httptestservers.h"

#include "baggage/httpstream.h"
#include "baggage/urlcache.h"
#include "util/messageservice.h"
#include "util/settings.h"

#include <QtEndian>
#include <memory>

namespace {

// Runs THttpStream against local servers that answer with prepared or streamed replies, and checks
// the requests it sends, the bytes it returns and the message of each failure. Creating a stream
// sends the first request, which gives the size; reads send the later ones, so the order of the
// replies in a script must match the order of the calls. The fixture sets short timeouts and a
// cache folder of its own through settings shared by the process. Faults are checked through the
// exception, the questions put to the user and the stream's position afterwards.
const QByteArray kItem = Pattern(100, 5);

// A server that stalls is given up after two seconds; generous for a loaded machine, short
// for a test.
class HttpStreamTest : public ::testing::Test
{
protected:
    // TearDown undoes all three changes, because they live outside the fixture. The folder in
    // particular must be reset there, since the directory behind it is deleted with m_cache.
    void SetUp() override
    {
        auto settings = OpenSettings();
        settings->setValue("Network/StallSeconds", 2);
        settings->setValue("Network/ConnectTimeout", 10);
        TUrlCache::SetFolder(m_cache.path());
    }
    void TearDown() override
    {
        auto settings = OpenSettings();
        settings->remove("Network/StallSeconds");
        settings->remove("Network/ConnectTimeout");
        TUrlCache::SetFolder({});
    }
    // The answer to the request a stream sends when it is created. The length of the body becomes
    // the stream's size, and the date its LastModified.
    static CannedReply Created(qint64 size = kItem.size())
    {
        return Reply("200 OK", kItem.left(size),
                     "Last-Modified: Sun, 06 Nov 1994 08:49:37 GMT\r\n");
    }
    // Bytes from 10 on of the 100-byte item, with the range they are.
    static CannedReply Partial(const QByteArray &body, qint64 contentLength = -1)
    {
        // Without a contentLength the range follows the body: 50 bytes give 10 + 50 - 1 = 59, so
        // "bytes 10-59/100", while 40 bytes give "bytes 10-49/100".
        const qint64 n = contentLength >= 0 ? contentLength : body.size();
        return Reply("206 Partial Content", body,
                     "Content-Range: bytes 10-" + QByteArray::number(10 + n - 1) + "/100\r\n",
                     contentLength);
    }
    QTemporaryDir m_cache;
    // Answers any question nobody expected with Cancel, so that a fault cannot loop.
    MessageRecorder m_unexpected{mbCancel};
};

// Gives the first header of that name, compared without regard to case. The colon is part of the
// comparison, so that a longer name with the same beginning does not match. A missing header and
// an empty one both give an empty value.
QByteArray HeaderValue(const QByteArray &request, const QByteArray &name)
{
    for (const QByteArray &line : request.split('\n'))
        if (line.toLower().startsWith(name.toLower() + ':'))
            return line.mid(name.size() + 1).trimmed();
    return {};
}

TEST_F(HttpStreamTest, ReadsAskForExactlyTheBytesNeeded)
{
    // One reply each for the creation, the read of the whole item and the read of its middle. The
    // second is a plain 200 because a read of everything asks for no range.
    ScriptedServer server({Created(), Reply("200 OK", kItem), Partial(kItem.mid(10, 50))});
    THttpStream stream(nullptr, false, false, "item.bin", server.Url());
    EXPECT_EQ(stream.Size(), 100);
    EXPECT_EQ(stream.LastModified(),
              QDateTime(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC).toLocalTime());

    QByteArray whole(100, 0);
    EXPECT_EQ(stream.Read(whole.data(), 100), 100);
    EXPECT_EQ(whole, kItem);
    QByteArray part(50, 0);
    stream.Seek(10, soBeginning);
    EXPECT_EQ(stream.Read(part.data(), 50), 50);
    EXPECT_EQ(part, kItem.mid(10, 50));
    stream.Seek(0, soEnd);
    EXPECT_EQ(stream.Read(part.data(), 50), 0); // at Size: no request
    stream.Seek(7, TSeekOrigin(9));             // an unknown origin leaves the position
    // The position is still 100 from the seek to the end; had the unknown origin been taken for a
    // known one, the 7 would show here.
    EXPECT_EQ(stream.Seek(0, soCurrent), 100);

    const QList<QByteArray> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_TRUE(requests[0].startsWith("GET /item.bin HTTP/1.1\r\n"));
    EXPECT_EQ(HeaderValue(requests[0], "User-Agent"), "Baggage.Executable");
    EXPECT_EQ(HeaderValue(requests[0], "Accept"), "*/*");
    EXPECT_EQ(HeaderValue(requests[1], "Range"), "");
    // The end of a range is inclusive: 50 bytes from 10 end at 59.
    EXPECT_EQ(HeaderValue(requests[2], "Range"), "bytes=10-59");
    // The read at the end counts neither as a read nor as bytes: 100 + 50 = 150 in two reads.
    EXPECT_EQ(stream.ReadCount(), 2);
    EXPECT_EQ(stream.BytesRead(), 150);
}

TEST_F(HttpStreamTest, BagModeSendsTheEndpointBodies)
{
    char size[4];
    // In this mode the size comes as the body of the answer, four bytes with the lowest first, so
    // 100 is sent as 64 00 00 00.
    qToLittleEndian<quint32>(100, size);
    // The data comes with status 200 and no Content-Range, as the range was asked for in the
    // request body and not in a header.
    ScriptedServer server(
        {Reply("200 OK", QByteArray(size, 4)), Reply("200 OK", kItem.mid(10, 50))});
    THttpStream stream(nullptr, false, true, "item.bin",
                       QStringLiteral("httpbag://127.0.0.1:%1/courses/c.bag").arg(server.Port()));
    EXPECT_EQ(stream.Size(), 100);
    QByteArray part(50, 0);
    stream.Seek(10, soBeginning);
    EXPECT_EQ(stream.Read(part.data(), 50), 50);
    EXPECT_EQ(part, kItem.mid(10, 50));

    const QList<QByteArray> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].startsWith("POST /qzwebbag HTTP/1.1\r\n"));
    // The two bytes after the first are the length of the name, low byte first: "courses/c.bag"
    // has 13 characters, 0D 00. The explicit 7 is needed because the literal contains a zero byte.
    EXPECT_TRUE(requests[0].endsWith(QByteArray("\r\n\r\n\xA1\x0D\x00", 7) + "courses/c.bag"));
    // After the name follow the position and the count, four bytes each with the lowest first: 0A
    // is 10 and 32 is 50.
    EXPECT_TRUE(requests[1].endsWith(QByteArray("\xA2\x0D\x00", 3) + "courses/c.bag" +
                                     QByteArray("\x0A\0\0\0\x32\0\0\0", 8)));
    // A name of 1025 bytes gives no body at all, rather than one with a shortened name.
    EXPECT_EQ(THttpStream::BagRequestBody(0xA1, QByteArray(1025, 'a')), QByteArray());
}

TEST_F(HttpStreamTest, StatusErrorCarriesThePageAsText)
{
    // The script holds a tag inside a string, and the blank lines after the heading must shrink to
    // one line break. The contents of style and script must vanish, but the title stays.
    const QByteArray page =
        "<html><head><title>404 Not Found</title><style>h1 {color: red}</style></head>\r\n"
        "<body><script>var x = '<b>';</script><h1>Not Found</h1>\r\n\r\n\r\n"
        "<p>No course <i>here</i>.</p></body></html>";
    const QString expected = "HttpQueryInfo returned 404 (Not Found)!\n"
                             "404 Not Found\nNot Found\nNo course here.";
    // Silence changes only the class of the exception, EAbort instead of EBaggage; the message is
    // the same.
    for (const bool silent : {false, true}) {
        ScriptedServer server({Reply("404 Not Found", page, "Content-Type: text/html\r\n")});
        try {
            THttpStream stream(nullptr, silent, false, "item.bin", server.Url());
            ADD_FAILURE() << "no error";
        } catch (const EAbort &e) {
            EXPECT_TRUE(silent);
            EXPECT_EQ(e.message(), expected);
        } catch (const EBaggage &e) {
            EXPECT_FALSE(silent);
            EXPECT_EQ(e.message(), expected);
        }
    }
    // A status line without a reason gets a substitute text, and the empty body leaves nothing
    // after the line break.
    ScriptedServer bare({{"HTTP/1.1 500\r\nContent-Length: 0\r\n\r\n"}});
    EXPECT_EQ(ErrorOf([&] { THttpStream(nullptr, false, false, "x", bare.Url()); }),
              "HttpQueryInfo returned 500 (Cannot retrieve status text!)!\n");
}

// Faults while reading 50 bytes at 10; the retry question is answered with Cancel.
TEST_F(HttpStreamTest, ReadFaultsEndWithTheirMessages)
{
    // Promises 50 bytes. The rows that use it send only 20, so the fault comes in the body, after
    // headers that are in order.
    const QByteArray head = "HTTP/1.1 206 Partial Content\r\nContent-Length: 50\r\n"
                            "Content-Range: bytes 10-59/100\r\n\r\n";
    // The first row also names the range 10-49 instead of 10-59, so it pins down that a wrong
    // length is reported before a wrong range.
    const struct
    {
        const char *what;
        CannedReply reply;
        QString message;
        // Whether the retry question comes: here it does when the transfer breaks off or stalls,
        // not when a complete answer is unsuitable.
        bool asked;
    } rows[] = {
        {"wrong length", Partial(kItem.mid(10, 40)), "Server response has incorrect length!",
         false},
        {"ignores ranges", Reply("200 OK", kItem), "Server did not return partial content!", false},
        {"cut short",
         {head + kItem.mid(10, 20), true},
         "InternetReadFile: Transferred a partial file (18)!",
         true},
        {"stalls in the body",
         {head + kItem.mid(10, 20), false, true},
         "InternetReadFile: Timeout was reached (28)!",
         true},
        {"stalls before answering",
         {"", false, true},
         "HttpSendRequest: Timeout was reached (28)!",
         true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        ScriptedServer server({Created(), row.reply});
        THttpStream stream(nullptr, true, false, "item.bin", server.Url());
        MessageRecorder recorder(mbCancel);
        stream.Seek(10, soBeginning);
        QByteArray part(50, 0);
        EXPECT_EQ(ErrorOf([&] { stream.Read(part.data(), 50); }), row.message);
        // Must stop the test on failure, since the first message is read next.
        ASSERT_EQ(recorder.messages.size(), row.asked ? 1 : 0);
        if (row.asked) { // also for a silent stream
            EXPECT_EQ(recorder.messages[0].caption, "Baggage");
            EXPECT_EQ(recorder.messages[0].text, row.message);
            EXPECT_EQ(recorder.messages[0].buttons, unsigned(mbRetry | mbCancel));
        }
        EXPECT_EQ(stream.Seek(0, soCurrent), 10); // nothing was consumed
    }
}

// A partial answer is taken only for the range asked for: a server that sends other bytes than
// those asked for (and says so) must not have them stored as the item.
TEST_F(HttpStreamTest, PartialAnswerMustNameTheRangeAskedFor)
{
    // The message quotes the value of the header as the server sent it, or "none" when there was
    // no such header.
    const auto failure = [](const char *given) {
        return QStringLiteral("Server returned another range than the one asked for (\"%1\" for "
                              "bytes 10-59/100)!")
            .arg(QLatin1String(given));
    };
    // A total of "*" is accepted as unknown, but a total of 120 is refused even with the right
    // range, because the size answer said 100.
    const struct
    {
        QByteArray header; // Content-Range line, or none
        QString message;   // empty: accepted
    } rows[] = {
        {"Content-Range: bytes 10-59/100\r\n", {}},
        {"Content-Range: bytes 10-59/*\r\n", {}},
        {"Content-Range: bytes 17-66/100\r\n", failure("bytes 17-66/100")},
        {"Content-Range: bytes 10-59/120\r\n", failure("bytes 10-59/120")},
        {"Content-Range: bytes 0-49/100\r\n", failure("bytes 0-49/100")},
        {"Content-Range: items 10-59/100\r\n", failure("items 10-59/100")},
        {"Content-Range: bytes 10-x/100\r\n", failure("bytes 10-x/100")},
        {{}, failure("none")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.header.toStdString());
        // The body is bytes 17 to 66 in every row and has the right length, so nothing but the
        // header can decide. That is why the data of the accepted rows is not compared.
        ScriptedServer server(
            {Created(), Reply("206 Partial Content", kItem.mid(17, 50), row.header)});
        THttpStream stream(nullptr, false, false, "item.bin", server.Url());
        stream.Seek(10, soBeginning);
        QByteArray part(50, 0);
        EXPECT_EQ(ErrorOf([&] { stream.Read(part.data(), 50); }), row.message);
        // An accepted read moves the position from 10 to 60; a refused one leaves it at 10.
        EXPECT_EQ(stream.Seek(0, soCurrent), row.message.isEmpty() ? 60 : 10);
    }
}

// Error pages and size answers that never end: reading stops at 1 MiB (a page) or 4 bytes (a
// size), and the request fails with its message.
TEST_F(HttpStreamTest, EndlessAnswersAreCutAtTheirLimits)
{
    const auto endless = [](const QByteArray &head) {
        // The head is captured by value, because the parameter is gone by the time the server
        // calls the handler.
        return [head](QTcpSocket &socket, StreamingServer &server) {
            if (!StreamingServer::WriteAll(socket, head))
                return;
            // 16 characters repeated 4096 times, 64 KiB for each write.
            const QByteArray chunk = QByteArray("<p>and more</p>\n").repeated(4096);
            // Bounded only so that a reader that never stops cannot hang the test.
            while (!server.Stopping() && server.BytesSent() < (qint64(512) << 20)) {
                if (!StreamingServer::WriteAll(socket, chunk))
                    return;
                server.Sent(chunk.size());
            }
        };
    };
    char size[4];
    qToLittleEndian<quint32>(100, size);
    const QByteArray sizeAnswer =
        "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n" + QByteArray(size, 4);
    // Without a Content-Length the body ends only when the connection does, so the reader cannot
    // know beforehand that it is too long.
    const QByteArray notFound = "HTTP/1.1 404 Not Found\r\nContent-Type: text/html\r\n"
                                "Connection: close\r\n\r\n";
    const QByteArray endlessSize = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n";
    const struct
    {
        const char *what;
        bool bagMode;
        bool read; // the endless answer comes to a read, after a proper size answer
        QByteArray head;
        QString message; // how the message begins
    } rows[] = {
        {"error page at creation", false, false, notFound,
         "HttpQueryInfo returned 404 (Not Found)!\n"},
        {"error page of the endpoint", true, false, notFound,
         "HttpQueryInfo returned 404 (Not Found)!\n"},
        {"endless size answer", true, false, endlessSize, "Server response has incorrect length!"},
        {"error page of a read", true, true, notFound, "HttpQueryInfo returned 404 (Not Found)!\n"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const auto answer = endless(row.head);
        const bool read = row.read;
        // The handler refers to answer and sizeAnswer, which must therefore be declared before the
        // server and outlive it.
        auto server = std::make_unique<StreamingServer>(
            [&, read](int index, const QByteArray &, QTcpSocket &socket, StreamingServer &self) {
                // The first request gets a proper size, so that creation succeeds and the endless
                // page meets the read.
                if (read && index == 0)
                    StreamingServer::WriteAll(socket, sizeAnswer);
                else
                    answer(socket, self);
            });
        const QString url = QStringLiteral("%1://127.0.0.1:%2/item.bin")
                                .arg(row.bagMode ? "httpbag" : "http")
                                .arg(server->Port());
        const QString message = ErrorOf([&] {
            THttpStream stream(nullptr, false, row.bagMode, "item.bin", url);
            QByteArray part(50, 0);
            stream.Read(part.data(), 50);
        });
        EXPECT_TRUE(message.startsWith(row.message)) << qPrintable(message.left(200));
        // 1 MiB of page at the most, with 100 characters to spare for the status line before it.
        EXPECT_LE(message.size(), (1 << 20) + 100);
        // The server counts what it has written, which may be more than was read because sockets
        // buffer. The limit is half of the 512 MiB at which the handler gives up, so a reader that
        // never stops fails here.
        EXPECT_LT(server->BytesSent(), qint64(256) << 20);
        EXPECT_TRUE(m_unexpected.messages.isEmpty());
    }
}

// A body that drips a few bytes at a time never stalls, but stays below the minimum rate.
TEST_F(HttpStreamTest, DrippingBodyFailsWithTheStallMessage)
{
    auto settings = OpenSettings();
    // Far longer than the test, so that only the minimum rate of 1024 bytes a second, measured
    // over one second, can end the read.
    settings->setValue("Network/StallSeconds", 600);
    settings->setValue("Network/MinBytesPerSecond", 1024);
    settings->setValue("Network/MinRateSeconds", 1);
    // 4 bytes every 100 ms: 40 bytes a second for ten seconds.
    const QByteArray body = Pattern(400, 3);
    // Creation and read get this same answer. Creation has to be content with the length in the
    // header, as it runs outside ErrorOf.
    StreamingServer server([&body](int, const QByteArray &, QTcpSocket &socket,
                                   StreamingServer &self) {
        if (!StreamingServer::WriteAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n\r\n"))
            return;
        for (int i = 0; i < 100 && !self.Stopping(); ++i) {
            if (!StreamingServer::WriteAll(socket, body.mid(i * 4, 4)))
                return;
            QThread::msleep(100);
        }
    });
    const QString message = "InternetReadFile: Timeout was reached (28)!";
    {
        THttpStream stream(nullptr, false, false, "item.bin", server.Url());
        MessageRecorder recorder(mbCancel);
        QByteArray whole(400, 0);
        EXPECT_EQ(ErrorOf([&] { stream.Read(whole.data(), 400); }), message);
        EXPECT_EQ(recorder.texts(), QStringList{message});
    }
    // TearDown does not know these two keys; left behind, they would apply to later tests.
    settings->remove("Network/MinBytesPerSecond");
    settings->remove("Network/MinRateSeconds");
}

TEST_F(HttpStreamTest, BusyServerIsRetriedOnRequest)
{
    // The retry happens inside the one call of Read: the second reply is refused, the question is
    // answered with Retry, and the third reply fills the buffer.
    ScriptedServer server({Created(), Reply("503 Service Unavailable", "<html><p>Busy</p></html>"),
                           Partial(kItem.mid(10, 50))});
    THttpStream stream(nullptr, false, false, "item.bin", server.Url());
    MessageRecorder recorder(mbRetry);
    stream.Seek(10, soBeginning);
    QByteArray part(50, 0);
    EXPECT_EQ(stream.Read(part.data(), 50), 50);
    EXPECT_EQ(part, kItem.mid(10, 50));
    EXPECT_EQ(recorder.texts(),
              QStringList{"HttpQueryInfo returned 503 (Service Unavailable)!\nBusy"});
    EXPECT_EQ(server.Requests().size(), 3);
}

TEST_F(HttpStreamTest, UnreachableServerAsksUnlessSilent)
{
    const QString url = QStringLiteral("http://127.0.0.1:%1/x.bag").arg(FreePort());
    const QString message = "HttpSendRequest: Couldn't connect to server (7)!";
    {
        // A silent stream does not ask when its creation fails, unlike a read, which asks even
        // then. The recorder has its own scope so that the next one starts alone.
        MessageRecorder recorder(mbCancel);
        try {
            THttpStream(nullptr, true, false, "x.bag", url);
            ADD_FAILURE() << "no error";
        } catch (const EAbort &e) {
            EXPECT_EQ(e.message(), message);
        }
        EXPECT_TRUE(recorder.messages.isEmpty());
    }
    MessageRecorder recorder(mbCancel);
    try {
        THttpStream(nullptr, false, false, "x.bag", url);
        ADD_FAILURE() << "no error";
    } catch (const EWinInetBaggage &e) {
        EXPECT_EQ(e.message(), message);
    }
    EXPECT_EQ(recorder.texts(), QStringList{message});
}

TEST_F(HttpStreamTest, ProgressMayCancelTheDownload)
{
    ScriptedServer server({Created(), Reply("200 OK", kItem)});
    TBaggage bag;
    auto stream = bag.CreateStream(server.Url(), TBaggageStreamOption::External);
    QList<qint64> maxima;
    // Returning false cancels, which the caller of Read sees as EAbort.
    stream->OnProgress = [&](qint64 maximum, qint64) {
        maxima.append(maximum);
        return false;
    };
    QByteArray whole(100, 0);
    EXPECT_THROW(stream->Read(whole.data(), 100), EAbort);
    ASSERT_FALSE(maxima.isEmpty());
    EXPECT_EQ(maxima.first(), 100);
}

TEST_F(HttpStreamTest, TraceHooksSeeLabelsAndRawHeaders)
{
    ScriptedServer server({Created(), Partial(kItem.mid(10, 50))});
    TBaggage bag;
    QStringList labels;
    QStringList messages;
    // Both hooks are set before the stream is created, because the labels and the message of the
    // creation are checked too.
    bag.SetCheckpointHook([&](const QString &text) { labels.append(text); });
    bag.SetHttpMessageHook([&](const QString &text) { messages.append(text); });
    auto stream = bag.CreateStream(server.Url(), TBaggageStreamOption::External);
    stream->Seek(10, soBeginning);
    QByteArray part(50, 0);
    EXPECT_EQ(stream->Read(part.data(), 50), 50);
    // Only these labels are required; others may come between them, and the order is not checked.
    for (const char *label :
         {"THttpStream.Create #1", "THttpStream.Create #3.1", "THttpStream.Create #5",
          "THttpStream.Read #1", "THttpStream.Read #4.1 (50)", "THttpStream.Read #6"})
        EXPECT_TRUE(labels.contains(label)) << label;
    // One message per request, the first from the creation and the second from the read.
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].startsWith("THttpStream.Create: " + server.Url() +
                                       "\r\nRequest:\r\n> GET /item.bin HTTP/1.1\r\n"))
        << qPrintable(messages[0]);
    EXPECT_TRUE(
        messages[0].contains("\r\nResponse:\r\n> HTTP/1.1 200 OK\r\n> Content-Length: 100"));
    EXPECT_TRUE(messages[1].startsWith("THttpStream.Read: "));
    EXPECT_TRUE(messages[1].contains("> Range: bytes=10-59\r\n"));
}

TEST(HttpResponseText, BodyToTextAndSizeAnswer)
{
    // Script and style go with their contents, other tags go without leaving a blank, and three
    // line breaks become one.
    EXPECT_EQ(THttpStream::BodyToText("a<script>x</script>b<style>y</style>c<p>d</p>\n\n\ne"),
              "abcd\ne");
    // A script that is never closed loses only its tag, so the text after it is kept, with the
    // blanks from both sides.
    EXPECT_EQ(THttpStream::BodyToText("no end <script> here"), "no end  here");
    EXPECT_EQ(THttpStream::BodyToText("1 < 2"), "1 < 2");
    qint64 size = -1;
    // Three bytes are too few for a size. Of the eight below only the first four count: 01 02 00
    // 00 is 0x0201, or 513.
    EXPECT_FALSE(THttpStream::ParseSizeAnswer("abc", size));
    EXPECT_TRUE(THttpStream::ParseSizeAnswer(QByteArray("\x01\x02\0\0rest", 8), size));
    EXPECT_EQ(size, 0x0201);
}

} // namespace
