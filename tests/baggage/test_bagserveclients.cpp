// SPDX-License-Identifier: MIT
// korvata-bag serve under real clients, spoken to with raw sockets: crowds of idle and slowly
// dripping connections, header floods, pipelined requests, the byte-range forms and the longest
// path of the baggage endpoint. A normal client must be answered meanwhile.
#include "bagtestutil.h"
#include "httptestservers.h"

#include <QtEndian>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A blocking TCP connection to 127.0.0.1, closed with the object.
class RawSocket
{
public:
    // Failure is kept in m_connected and does not throw. A successful connect shows that the
    // kernel took the connection, not that the server has accepted it yet.
    explicit RawSocket(quint16 port)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    ~RawSocket() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    RawSocket(const RawSocket &) = delete;
    RawSocket &operator=(const RawSocket &) = delete;

    bool Connected() const { return m_connected; }
    bool Send(const QByteArray &bytes)
    {
        // send may take just part of the bytes, so the loop goes on from where it stopped.
        for (qsizetype sent = 0; sent < bytes.size();) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error. Without it SIGPIPE
            // would end the whole test program.
            const ssize_t n =
                ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += n;
        }
        return true;
    }
    // Waits up to ms for bytes; appends them to m_received. False once the peer has closed.
    bool Receive(int ms)
    {
        pollfd p{m_fd, POLLIN, 0};
        // A timeout also returns true: true means "not known to be closed", not that bytes have
        // arrived.
        if (::poll(&p, 1, ms) <= 0)
            return true;
        char buffer[65536];
        // 0 is an orderly close and -1 an error such as a reset; both count as the end.
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n > 0)
            m_received.append(buffer, n);
        return n > 0;
    }
    // Everything until the server closes, within ms.
    QByteArray ReadToEnd(int ms)
    {
        QDeadlineTimer deadline(ms);
        // Each wait is limited to the time left, at least 1 ms. What has arrived by the deadline
        // is returned even if the server has not closed, so callers have to check that the answer
        // is complete.
        while (!deadline.hasExpired() &&
               Receive(int(std::max<qint64>(1, deadline.remainingTime()))))
            ;
        return m_received;
    }
    const QByteArray &Received() const { return m_received; }

private:
    int m_fd = -1;
    bool m_connected = false;
    QByteArray m_received;
};

struct Answer
{
    QByteArray status; // "206", ...
    QByteArray head;
    QByteArray body;
};

// Splits a stream of answers; headOnly[i] marks the answers to HEAD requests (no body).
QList<Answer> SplitAnswers(QByteArray stream, const QList<bool> &headOnly)
{
    // Stops at the first answer that is not complete, so the list may be shorter than headOnly.
    // Callers check its size before they index it.
    QList<Answer> answers;
    while (answers.size() < headOnly.size()) {
        const qsizetype end = stream.indexOf("\r\n\r\n");
        if (end < 0)
            break;
        Answer answer;
        // Keeps the line end of the last header, so a search for a header with its "\r\n" works
        // there too.
        answer.head = stream.left(end + 2);
        // "HTTP/1.1 " takes nine characters; the three after it are the status.
        answer.status = answer.head.mid(9, 3);
        qint64 length = 0;
        for (const QByteArray &line : answer.head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // An answer to HEAD announces a length but carries no body. Taking that length seriously
        // would swallow the next answer in the stream.
        if (headOnly[answers.size()])
            length = 0;
        if (stream.size() < end + 4 + length)
            break;
        answer.body = stream.mid(end + 4, length);
        stream.remove(0, end + 4 + length);
        answers.append(answer);
    }
    return answers;
}

// extra consists of whole header lines with their line ends, since the empty line that closes the
// head follows at once. Without "Connection: close" the connection stays open after the answer.
QByteArray GetRequest(const QByteArray &path, const QByteArray &extra = {},
                      const QByteArray &method = "GET")
{
    return method + " " + path + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

QByteArray BagBody(quint8 type, const QByteArray &path)
{
    // One type byte, the path length as a little-endian 16-bit word, then the path. For
    // "sub/data.bin" with type A1 that is A1 0C 00 and twelve characters, 15 bytes in all.
    QByteArray body(1, char(type));
    char word[2];
    qToLittleEndian<quint16>(quint16(path.size()), word);
    return body.append(word, 2).append(path);
}

QByteArray PostRequest(const QByteArray &body, const QByteArray &extra = {})
{
    return "POST /qzwebbag HTTP/1.1\r\nHost: x\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// The peak resident memory of a process in KiB, from /proc.
qint64 PeakMemoryKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // VmHWM is the high-water mark and never falls, so even a short peak between two readings
    // shows up. The number is the first word after the label.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    // The caller requires a positive value, so a missing line fails the test and is not taken for
    // a small peak.
    return -1;
}

class BagServeClientsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(m_root.path()).mkpath("sub");
        WriteFile(m_root.filePath("sub/data.bin"), m_data);
    }

    // A normal client's GET of the whole file, on a connection of its own: the answer must be
    // complete within a second.
    void ExpectAnsweredPromptly(quint16 port)
    {
        RawSocket client(port);
        // A failed ASSERT leaves just this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.Send(GetRequest("/sub/data.bin", "Connection: close\r\n")));
        // An answer still incomplete after the second is not split off, and the size check below
        // reports it.
        const QList<Answer> answers = SplitAnswers(client.ReadToEnd(1000), {false});
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ(answers[0].status, "200");
        EXPECT_EQ(answers[0].body, m_data);
    }

    // A test gets its own folder as server root, with one file of 100000 bytes in it.
    QTemporaryDir m_root;
    const QByteArray m_data = Pattern(100000, 3);
};

TEST_F(BagServeClientsTest, IdleAndDrippingClientsDoNotHoldUpOthers)
{
    BagServe serve(m_root.path());
    ASSERT_TRUE(serve.Ok());
    std::vector<std::unique_ptr<RawSocket>> idle;
    std::vector<std::unique_ptr<RawSocket>> drip;
    // These connections stay open without sending a byte.
    for (int i = 0; i < 200; ++i) {
        idle.push_back(std::make_unique<RawSocket>(serve.Port()));
        ASSERT_TRUE(idle.back()->Connected());
    }
    const QByteArray head = GetRequest("/sub/data.bin", "X-Slow: ") + "aaaaaaaa";
    for (int i = 0; i < 100; ++i) {
        drip.push_back(std::make_unique<RawSocket>(serve.Port()));
        ASSERT_TRUE(drip.back()->Connected());
        // Twenty bytes end within the request line, at "GET /sub/data.bin HT". The four single
        // bytes that follow reach "HTTP/1", so no head is complete in this test.
        ASSERT_TRUE(drip.back()->Send(head.left(20)));
    }
    ExpectAnsweredPromptly(serve.Port());
    // The dripping clients send one more byte each time; none of them is answered yet.
    for (qsizetype step = 20; step < 24; ++step) {
        for (auto &client : drip)
            ASSERT_TRUE(client->Send(head.mid(step, 1)));
        ExpectAnsweredPromptly(serve.Port());
    }
    for (auto &client : drip) {
        // Looks without waiting; anything the server had sent too early would now be in Received.
        client->Receive(0);
        EXPECT_TRUE(client->Received().isEmpty());
    }
}

TEST_F(BagServeClientsTest, UnfinishedHeadsAreGivenUp)
{
    BagServe serve(m_root.path());
    ASSERT_TRUE(serve.Ok());
    // Opened before the other one but sends nothing, so there is no request to answer and no
    // status is expected.
    RawSocket silent(serve.Port());
    RawSocket dripping(serve.Port());
    ASSERT_TRUE(dripping.Send("GET /sub/data.bin HTTP/1.1\r\nHo"));
    // Both are dropped after the head deadline; the unfinished request is answered 408.
    const QByteArray answer = dripping.ReadToEnd(30000);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 408 ")) << answer.left(100).constData();
    EXPECT_TRUE(silent.ReadToEnd(30000).isEmpty());
    ExpectAnsweredPromptly(serve.Port());
}

TEST_F(BagServeClientsTest, OversizedHeadsAreRefusedWithoutGrowing)
{
    BagServe serve(m_root.path());
    ASSERT_TRUE(serve.Ok());
    // Serving one normal request before the first reading puts its memory into the baseline.
    ExpectAnsweredPromptly(serve.Port());
    const qint64 peakBefore = PeakMemoryKiB(serve.ProcessId());
    ASSERT_GT(peakBefore, 0);

    // Host, 98 more and Connection: 100 header lines.
    QByteArray lines100 = "Connection: close\r\n";
    for (int i = 0; i < 98; ++i)
        lines100 += "X-Line-" + QByteArray::number(i) + ": a\r\n";
    // One line more than the limit, with everything else equal, so the pair of rows marks the
    // exact border.
    const QByteArray lines101 = lines100 + "X-Line-98: a\r\n";
    const struct
    {
        const char *what;
        QByteArray request;
        const char *status;
    } rows[] = {
        {"100 lines", GetRequest("/sub/data.bin", lines100), "200"},
        {"101 lines", GetRequest("/sub/data.bin", lines101), "431"},
        {"a header over 16 KiB",
         GetRequest("/sub/data.bin", "X-Big: " + QByteArray(17000, 'b') + "\r\n"), "431"},
        {"a request line over 16 KiB", GetRequest("/" + QByteArray(17000, 'p')), "431"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        RawSocket client(serve.Port());
        ASSERT_TRUE(client.Send(row.request));
        const QList<Answer> answers = SplitAnswers(client.ReadToEnd(5000), {false});
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ(answers[0].status, row.status);
    }

    // Header lines without end on several connections at once: each is refused after its
    // first 16 KiB, and the server does not keep what the clients go on sending.
    const QByteArray chunk =
        QByteArray("X-Flood: ").append(QByteArray(1000, 'f')).append("\r\n").repeated(64);
    std::vector<std::unique_ptr<RawSocket>> flood;
    for (int i = 0; i < 8; ++i) {
        flood.push_back(std::make_unique<RawSocket>(serve.Port()));
        ASSERT_TRUE(flood.back()->Send("GET /sub/data.bin HTTP/1.1\r\n"));
    }
    qint64 sent = 0;
    // A chunk is 64 lines of 1011 bytes, 64704 bytes. Over 128 rounds and 8 clients that offers up
    // to about 63 MiB, far above the growth allowed below. A client stops once it has an answer or
    // its connection fails.
    for (int round = 0; round < 128; ++round)
        for (auto &client : flood)
            if (client->Received().isEmpty() && client->Send(chunk)) {
                sent += chunk.size();
                // Picks up a refusal without waiting, which ends the sending for this client.
                client->Receive(0);
            }
    for (auto &client : flood) {
        const QByteArray answer = client->ReadToEnd(10000);
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 431 ")) << answer.left(100).constData();
    }
    // More than 16 KiB per client on average was taken, so the flood went past the limit.
    EXPECT_GT(sent, 16 * 1024 * 8);
    ExpectAnsweredPromptly(serve.Port());
    const qint64 peakAfter = PeakMemoryKiB(serve.ProcessId());
    // Both sides are in KiB, so the allowed growth is 16 MiB.
    EXPECT_LT(peakAfter - peakBefore, 16 * 1024) << peakBefore << " KiB -> " << peakAfter;
}

TEST_F(BagServeClientsTest, PipelinedRequestsAreAnsweredInOrder)
{
    BagServe serve(m_root.path());
    ASSERT_TRUE(serve.Ok());
    // Just the last request asks for the connection to be closed, and that is what ends ReadToEnd.
    const QByteArray requests =
        GetRequest("/sub/data.bin", "Range: bytes=10-19\r\n") +
        PostRequest(BagBody(0xA1, "sub/data.bin")) + GetRequest("/sub/data.bin", {}, "HEAD") +
        GetRequest("/none%0Aline") + GetRequest("/sub/data.bin", "Connection: close\r\n");
    // Once in one write, once cut into pieces that end inside heads and bodies.
    const QList<QList<QByteArray>> writes = {
        {requests},
        {requests.left(30), requests.mid(30, 60), requests.mid(90, 1), requests.mid(91)},
    };
    for (const QList<QByteArray> &pieces : writes) {
        SCOPED_TRACE(pieces.size());
        RawSocket client(serve.Port());
        // The first request is 59 bytes long. The cut at 30 falls in its Host line, and the next
        // piece holds its end together with the start of the POST.
        for (const QByteArray &piece : pieces) {
            ASSERT_TRUE(client.Send(piece));
            // The short wait lets a piece reach the server on its own before the next is sent, and
            // collects answers that are already there.
            client.Receive(20);
        }
        // The third request is HEAD and must be marked, or its announced 100000 bytes would be
        // taken from the answers behind it.
        const QList<Answer> answers =
            SplitAnswers(client.ReadToEnd(10000), {false, false, true, false, false});
        ASSERT_EQ(answers.size(), 5);
        EXPECT_EQ(answers[0].status, "206");
        EXPECT_EQ(answers[0].body, m_data.mid(10, 10));
        EXPECT_EQ(answers[1].status, "200");
        // The endpoint's answer begins with the file size as a little-endian 32-bit number.
        EXPECT_EQ(qFromLittleEndian<quint32>(answers[1].body.constData()), quint32(m_data.size()));
        EXPECT_EQ(answers[2].status, "200");
        EXPECT_TRUE(answers[2].head.contains("Content-Length: 100000\r\n"));
        EXPECT_EQ(answers[3].status, "404");
        EXPECT_EQ(answers[4].status, "200");
        EXPECT_EQ(answers[4].body, m_data);
    }
    // The server is a process of its own and may log later than it answers. Five requests in two
    // passes make ten entries, and the encoded line break in one path must not add another.
    QDeadlineTimer deadline(10000);
    while (serve.Log().size() < 10 && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(serve.Log().size(), 10);
}

TEST_F(BagServeClientsTest, BodyWaitingForContinueIsInvited)
{
    BagServe serve(m_root.path());
    ASSERT_TRUE(serve.Ok());
    RawSocket client(serve.Port());
    const QByteArray body = BagBody(0xA1, "sub/data.bin");
    const QByteArray request = PostRequest(body, "Expect: 100-continue\r\n");
    // Sends the head alone and holds the body back, as a client does that waits for permission.
    ASSERT_TRUE(client.Send(request.left(request.size() - body.size())));
    QDeadlineTimer deadline(10000);
    while (!client.Received().contains("\r\n\r\n") && !deadline.hasExpired())
        client.Receive(100);
    // Exactly the interim answer: the final one may not come before the body has been sent.
    EXPECT_EQ(client.Received(), "HTTP/1.1 100 Continue\r\n\r\n");
    ASSERT_TRUE(client.Send(body));
    QList<Answer> answers;
    while (answers.isEmpty() && !deadline.hasExpired()) {
        client.Receive(100);
        // The interim answer is 25 bytes long and has no body, so the final answer starts right
        // behind it.
        answers = SplitAnswers(client.Received().mid(25), {false});
    }
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].status, "200");
    EXPECT_EQ(qFromLittleEndian<quint32>(answers[0].body.constData()), quint32(m_data.size()));
}

TEST_F(BagServeClientsTest, RangesFollowTheStandard)
{
    BagServe serve(m_root.path());
    ASSERT_TRUE(serve.Ok());
    const QByteArray size = QByteArray::number(m_data.size());
    // Three outcomes: a usable range gives 206 and is cut to the file, so the last 200000 bytes
    // become 0-99999. A range that is malformed, multiple or in another unit is ignored and gives
    // 200 with the whole file. A well-formed range that selects no byte gives 416 and the size
    // alone.
    const struct
    {
        const char *what;
        QByteArray headers;
        const char *status;
        qint64 first; // the body's part of the file; first -1: no body
        qint64 length;
        QByteArray contentRange; // empty: no Content-Range header
    } rows[] = {
        {"one range", "Range: bytes=10-59\r\n", "206", 10, 50, "bytes 10-59/" + size},
        {"open end", "Range: bytes=99990-\r\n", "206", 99990, 10, "bytes 99990-99999/" + size},
        {"end beyond the file", "Range: bytes=5-999999\r\n", "206", 5, 99995,
         "bytes 5-99999/" + size},
        {"last bytes", "Range: bytes=-5\r\n", "206", 99995, 5, "bytes 99995-99999/" + size},
        {"more last bytes than the file", "Range: bytes=-200000\r\n", "206", 0, 100000,
         "bytes 0-99999/" + size},
        {"no numbers", "Range: bytes=-\r\n", "200", 0, 100000, {}},
        {"another unit", "Range: items=0-5\r\n", "200", 0, 100000, {}},
        {"end before start", "Range: bytes=20-10\r\n", "200", 0, 100000, {}},
        {"not a number", "Range: bytes=a-b\r\n", "200", 0, 100000, {}},
        {"several ranges", "Range: bytes=0-1,5-6\r\n", "200", 0, 100000, {}},
        {"start at the end", "Range: bytes=100000-\r\n", "416", -1, 0, "bytes */" + size},
        {"no last bytes", "Range: bytes=-0\r\n", "416", -1, 0, "bytes */" + size},
        {"changed since",
         "Range: bytes=0-9\r\nIf-Range: Mon, 01 Jan 2001 00:00:00 GMT\r\n",
         "200",
         0,
         100000,
         {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        RawSocket client(serve.Port());
        ASSERT_TRUE(
            client.Send(GetRequest("/sub/data.bin", row.headers + "Connection: close\r\n")));
        const QList<Answer> answers = SplitAnswers(client.ReadToEnd(10000), {false});
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ(answers[0].status, row.status);
        if (row.first >= 0)
            EXPECT_EQ(answers[0].body, m_data.mid(row.first, row.length));
        // A missing header gives an empty value, which is what the rows with status 200 expect.
        // The label is 15 characters long.
        const qsizetype at = answers[0].head.indexOf("Content-Range: ");
        EXPECT_EQ(at < 0 ? QByteArray() : answers[0].head.mid(at + 15).split('\r').first(),
                  row.contentRange);
    }
    // A range of HEAD is ignored, and one for the file as it is is honoured.
    RawSocket head(serve.Port());
    // Sent without "Connection: close", so the server keeps this connection open and the answer is
    // awaited by its empty line further down.
    ASSERT_TRUE(head.Send(GetRequest("/sub/data.bin", "Range: bytes=0-9\r\n", "HEAD")));
    RawSocket same(serve.Port());
    ASSERT_TRUE(same.Send(GetRequest("/sub/data.bin", "Connection: close\r\n", "HEAD")));
    const QList<Answer> plain = SplitAnswers(same.ReadToEnd(10000), {true});
    ASSERT_EQ(plain.size(), 1);
    const qsizetype at = plain[0].head.indexOf("Last-Modified: ");
    ASSERT_GE(at, 0);
    // The date goes back in If-Range exactly as the server wrote it, so the test needs no clock or
    // date format of its own.
    const QByteArray modified = plain[0].head.mid(at + 15).split('\r').first();
    const QList<Answer> headAnswers = [&] {
        QDeadlineTimer deadline(10000);
        while (!head.Received().contains("\r\n\r\n") && !deadline.hasExpired())
            head.Receive(100);
        return SplitAnswers(head.Received(), {true});
    }();
    ASSERT_EQ(headAnswers.size(), 1);
    EXPECT_EQ(headAnswers[0].status, "200");
    RawSocket unchanged(serve.Port());
    ASSERT_TRUE(
        unchanged.Send(GetRequest("/sub/data.bin", "Range: bytes=0-9\r\nIf-Range: " + modified +
                                                       "\r\nConnection: close\r\n")));
    const QList<Answer> ranged = SplitAnswers(unchanged.ReadToEnd(10000), {false});
    ASSERT_EQ(ranged.size(), 1);
    EXPECT_EQ(ranged[0].status, "206");
    EXPECT_EQ(ranged[0].body, m_data.left(10));
}

TEST_F(BagServeClientsTest, EndpointTakesThePathsOfTheLongestRequest)
{
    // Four folders of 200 bytes and a name of 220: 1024 bytes with the slashes.
    QByteArray path;
    // Linux limits a single name to 255 bytes, so a path this long has to be spread over folders:
    // 4 * 201 + 220 = 1024.
    for (char c : {'a', 'b', 'c', 'd'})
        path += QByteArray(200, c) + "/";
    QDir(m_root.path()).mkpath(QString::fromLatin1(path));
    path += QByteArray(220, 'e');
    ASSERT_EQ(path.size(), 1024);
    // 77 bytes, a size that cannot be confused with that of data.bin.
    WriteFile(m_root.path() + "/" + QString::fromLatin1(path), m_data.left(77));
    BagServe serve(m_root.path());
    ASSERT_TRUE(serve.Ok());
    RawSocket client(serve.Port());
    // The path length 1024 is 0x0400, so both bytes of the length word matter. The GET behind it
    // takes the same path through the request line and shows that the body was consumed to its
    // exact end.
    ASSERT_TRUE(client.Send(PostRequest(BagBody(0xA1, path)) +
                            GetRequest("/" + path, "Connection: close\r\n")));
    const QList<Answer> answers = SplitAnswers(client.ReadToEnd(10000), {false, false});
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[0].status, "200");
    EXPECT_EQ(qFromLittleEndian<quint32>(answers[0].body.constData()), 77u);
    EXPECT_EQ(answers[1].status, "200");
    EXPECT_EQ(answers[1].body, m_data.left(77));
}

} // namespace
