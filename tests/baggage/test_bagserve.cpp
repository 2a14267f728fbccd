// SPDX-License-Identifier: MIT
// korvata-bag serve as a real process: ranged GETs, the baggage endpoint and its refusals.
#include "bagtestutil.h"
#include "httptestservers.h"

#include <QtEndian>

namespace {

// Builds a request body: one type byte, the path length as 16 bits little-endian, then the path.
// Type 0xA2 adds position and count as 32 bits each, so for "sub/data.bin" it has 1 + 2 + 12 + 8 =
// 23 bytes; other types ignore those two arguments.
QByteArray BagBody(quint8 type, const QByteArray &path, quint32 position = 0, quint32 count = 0)
{
    QByteArray body(1, char(type));
    char word[4];
    qToLittleEndian<quint16>(quint16(path.size()), word);
    body.append(word, 2).append(path);
    if (type == 0xA2) {
        qToLittleEndian<quint32>(position, word);
        body.append(word, 4);
        qToLittleEndian<quint32>(count, word);
        body.append(word, 4);
    }
    return body;
}

QByteArray Post(quint16 port, const QByteArray &body)
{
    // Content-Length is taken from the body as passed, so a deliberately shortened or empty body
    // still forms a complete HTTP request and the refusal must come from the endpoint.
    return RawExchange(port, "POST /qzwebbag HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                             "Content-Length: " +
                                 QByteArray::number(body.size()) + "\r\n\r\n" + body);
}

QByteArray Get(quint16 port, const QByteArray &path, const QByteArray &range = {})
{
    return RawExchange(port, "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" +
                                 (range.isEmpty() ? QByteArray() : "Range: " + range + "\r\n") +
                                 "\r\n");
}

QByteArray BodyOf(const QByteArray &response)
{
    // The blank line ending the headers takes 4 bytes. If it is absent, indexOf gives -1 and the
    // result starts at byte 3, so the value means something only for a complete response.
    return response.mid(response.indexOf("\r\n\r\n") + 4);
}

class BagServeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QDir(m_root.path()).mkpath("sub");
        WriteFile(m_root.filePath("sub/data.bin"), m_data);
        WriteFile(m_outside.filePath("secret.txt"), "secret");
        // The link sits inside the served folder but leads to a file outside it, so checking the
        // path text alone would not catch it.
        QFile::link(m_outside.filePath("secret.txt"), m_root.filePath("link.txt"));
    }
    QTemporaryDir m_root;
    QTemporaryDir m_outside;
    const QByteArray m_data = Pattern(300000, 9);
};

TEST_F(BagServeTest, GetAnswersSingleRanges)
{
    BagServe serve(m_root.path());
    ASSERT_TRUE(serve.Ok());
    const QByteArray whole = Get(serve.Port(), "/sub/data.bin");
    EXPECT_TRUE(whole.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(whole.contains("Last-Modified: "));
    EXPECT_EQ(BodyOf(whole), m_data);
    const QByteArray part = Get(serve.Port(), "/sub/data.bin", "bytes=10-59");
    EXPECT_TRUE(part.startsWith("HTTP/1.1 206 Partial Content\r\n"));
    EXPECT_TRUE(part.contains("Content-Range: bytes 10-59/300000\r\n"));
    // Both ends of an HTTP range are inclusive: 10-59 is 50 bytes. The form -5 below asks for the
    // last five.
    EXPECT_EQ(BodyOf(part), m_data.mid(10, 50));
    EXPECT_EQ(BodyOf(Get(serve.Port(), "/sub/data.bin", "bytes=-5")), m_data.right(5));
    // The last valid offset is 299999, so a range starting at 300000 has nothing to deliver; the
    // reply still states the full size.
    const QByteArray beyond = Get(serve.Port(), "/sub/data.bin", "bytes=300000-");
    EXPECT_TRUE(beyond.startsWith("HTTP/1.1 416 "));
    EXPECT_TRUE(beyond.contains("Content-Range: bytes */300000\r\n"));
    EXPECT_TRUE(Get(serve.Port(), "/nothing").startsWith("HTTP/1.1 404 "));
    // One log line per request.
    QDeadlineTimer deadline(10000);
    // The server is a separate process and its log may arrive after the answers, so the test polls
    // for up to ten seconds. Five is the number of GETs above, including the refused ones.
    while (serve.Log().size() < 5 && !deadline.hasExpired())
        QThread::msleep(50);
    EXPECT_EQ(serve.Log().size(), 5);
}

TEST_F(BagServeTest, EndpointAnswersSizeAndRanges)
{
    BagServe serve(m_root.path());
    ASSERT_TRUE(serve.Ok());
    const QByteArray size = Post(serve.Port(), BagBody(0xA1, "sub/data.bin"));
    // Stops the test on a refusal, before the next line reads four bytes of the body as the size.
    ASSERT_TRUE(size.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_EQ(qFromLittleEndian<quint32>(BodyOf(size).constData()), 300000u);
    EXPECT_EQ(BodyOf(Post(serve.Port(), BagBody(0xA2, "sub/data.bin", 100000, 70000))),
              m_data.mid(100000, 70000));
}

TEST_F(BagServeTest, EndpointRefusesBadRequestsWithAPage)
{
    BagServe serve(m_root.path());
    ASSERT_TRUE(serve.Ok());
    QByteArray truncated = BagBody(0xA2, "sub/data.bin", 0, 10);
    // Drops the last byte of the count field, leaving 22 of the 23 bytes.
    truncated.chop(1);
    // One byte over the limit of 1024.
    QByteArray longPath = BagBody(0xA1, QByteArray(1025, 'a'));
    const struct
    {
        const char *what;
        QByteArray body;
        // The last row asks for 299990 + 20 = 300010, ten bytes past the end. It is refused
        // outright rather than shortened to what is there.
        const char *status;
    } rows[] = {
        {"path over 1024 bytes", longPath, "414"},
        {"no body", QByteArray(), "400"},
        {"truncated range read", truncated, "400"},
        {"unknown request type", BagBody(0xA3, "sub/data.bin"), "400"},
        {"leaves the folder", BagBody(0xA1, "../" + m_outside.filePath("secret.txt").toUtf8()),
         "403"},
        {"link out of the folder", BagBody(0xA1, "link.txt"), "403"},
        {"missing file", BagBody(0xA1, "sub/none.bin"), "404"},
        {"range beyond the file", BagBody(0xA2, "sub/data.bin", 299990, 20), "416"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        const QByteArray answer = Post(serve.Port(), row.body);
        // The space after the code makes the match cover the whole status number.
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 " + QByteArray(row.status) + " "))
            << answer.left(200).constData();
        EXPECT_TRUE(BodyOf(answer).startsWith("<html>"));
    }
    // A plain GET must refuse to climb out of the folder just as the endpoint does.
    EXPECT_TRUE(Get(serve.Port(), "/../" + m_outside.filePath("secret.txt").toUtf8())
                    .startsWith("HTTP/1.1 403 "));
}

} // namespace
