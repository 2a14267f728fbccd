// SPDX-License-Identifier: MIT
#include "launchfixture.h"

#include "baggage/baggage.h"
#include "baggage/baggagewriter.h"
#include "launch/launchcontrol.h"

#include <QRegularExpression>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// A one-request HTTP server on 127.0.0.1 that records the request and answers with status.
class FormReceiver
{
public:
    // Binds with port 0, so the system picks a free port, which getsockname then reads back for
    // Url(). The thread starts last because Serve() uses the listening socket and the status.
    explicit FormReceiver(int status) : m_status(status)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        ::listen(m_listen, 1);
        m_thread = std::thread([this] { Serve(); });
    }
    // Shutting the socket down wakes an accept that still waits, so the join returns even if no
    // client ever connected.
    ~FormReceiver()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    QString Url() const { return QStringLiteral("http://127.0.0.1:%1/log.php").arg(m_port); }
    // The request as received (valid after the test's post).
    QByteArray request;

private:
    // Collects bytes until the header and the announced body are complete, then stores the request
    // and answers. A failed accept ends the thread with an empty request.
    void Serve()
    {
        const int client = ::accept(m_listen, nullptr, nullptr);
        if (client < 0)
            return;
        QByteArray bytes;
        char buffer[4096];
        for (;;) {
            const int header = int(bytes.indexOf("\r\n\r\n"));
            if (header >= 0) {
                const QRegularExpression lengthField(QStringLiteral("Content-Length: *(\\d+)"),
                                                     QRegularExpression::CaseInsensitiveOption);
                const auto match = lengthField.match(QString::fromLatin1(bytes.left(header)));
                // With the blank line at offset 100 and "Content-Length: 60", the request is
                // complete at 100 + 4 + 60 = 164 bytes. Without a length field the body counts as
                // empty.
                if (bytes.size() >= header + 4 + (match.hasMatch() ? match.captured(1).toInt() : 0))
                    break;
            }
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            // Zero means the client closed its side, a negative value an error; what has arrived
            // so far is still recorded.
            if (n <= 0)
                break;
            bytes.append(buffer, n);
        }
        // Stored before the answer goes out, so a test whose post has been answered can read it.
        request = bytes;
        const QByteArray answer = "HTTP/1.1 " + QByteArray::number(m_status) +
                                  " X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(client, answer.constData(), answer.size(), 0);
        ::close(client);
    }

    int m_status;
    int m_listen = -1;
    quint16 m_port = 0;
    std::thread m_thread;
};

// Gives each test a bag file with one item of 300000 bytes, the size that the expected log lines
// name.
class BandwidthTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TBaggageWriter writer;
        QByteArray item(300000, Qt::Uninitialized);
        for (int i = 0; i < item.size(); ++i)
            item[i] = char(i * 31);
        writer.AddItem(QStringLiteral("_EX.ADB"), item);
        bag = dir.path() + "/course.bag";
        writer.SaveToFile(bag);
    }
    // Runs before the members are destroyed, so the baggage is cleared while the bag file still
    // exists.
    void TearDown() override { Baggage().Clear(); }

    QTemporaryDir dir;
    QString bag;
};

TEST_F(BandwidthTest, LogsLatencyAndRateAndPostsTheForm)
{
    FormReceiver receiver(200);
    TLaunchControl control;
    control.SetRemoteBaggage(bag);
    control.SetPostURL(receiver.Url());
    // Unescaped, the "&" and "=" would split the address into extra form fields.
    control.SetEMail(QStringLiteral("ann&x=1@example.org"));
    control.RunBandwidthTest(0);
    const QStringList lines = control.Log().Lines();
    // The times and the rate differ from run to run, so the lines are matched as patterns, with
    // the fixed punctuation escaped.
    const QStringList patterns = {"Testing bandwidth\\.\\.\\.",
                                  "Initialize\\.\\.\\.",
                                  "Initialized in \\d+ ms\\.",
                                  "Open stream\\.\\.\\.",
                                  "Stream opened in \\d+ ms\\.",
                                  "Read 1 byte from stream\\.\\.\\.",
                                  "Read 1 byte from stream in \\d+ ms\\.",
                                  "Read 300000 bytes from stream\\.\\.\\.",
                                  "Read 300000 bytes from stream in \\d+ ms\\.",
                                  "Latency \\d+ ms\\.",
                                  "Data rate \\d+ KB/s\\.",
                                  "Test completed successfully\\."};
    // The log has one line ahead of the test's own, so pattern i belongs to line i + 1. The size
    // must be right before the lines below are indexed.
    ASSERT_EQ(lines.size(), patterns.size() + 1) << lines.join('\n').toStdString();
    for (int i = 0; i < patterns.size(); ++i)
        EXPECT_TRUE(QRegularExpression("^" + patterns[i] + "$").match(lines[i + 1]).hasMatch())
            << lines[i + 1].toStdString();
    EXPECT_EQ(control.StatusText(), QStringLiteral("Test completed successfully."));

    // "Latency 12 ms." yields "12" as its field 1, and "Data rate 850 KB/s." yields "850" as its
    // field 2. The form must carry the same numbers as the log.
    const QString latency = lines[10].section(' ', 1, 1);
    const QString rate = lines[11].section(' ', 2, 2);
    EXPECT_TRUE(receiver.request.startsWith("POST /log.php "));
    EXPECT_TRUE(receiver.request.contains("Content-Type: application/x-www-form-urlencoded\r\n"));
    const QByteArray body = receiver.request.mid(receiver.request.indexOf("\r\n\r\n") + 4);
    EXPECT_EQ(body, "email=ann%26x%3D1%40example.org&latency=" + latency.toUtf8() +
                        "&bandwidth=" + rate.toUtf8());
}

// Covers a refused post, an item that the bag lacks and a bag that does not exist. The measurement
// is already over when the post is refused, so the status text stays at success and the 500 shows
// up in the log alone; the other two end with "Error!".
TEST_F(BandwidthTest, FailuresEndTheTest)
{
    {
        FormReceiver receiver(500);
        TLaunchControl control;
        control.SetRemoteBaggage(bag);
        control.SetPostURL(receiver.Url());
        control.RunBandwidthTest(0);
        EXPECT_EQ(control.StatusText(), QStringLiteral("Test completed successfully."));
        EXPECT_EQ(control.Log().Lines().last(),
                  QStringLiteral("HttpQueryInfo with HTTP_QUERY_STATUS_CODE returned 500!"));
    }
    {
        TLaunchControl control;
        control.SetRemoteBaggage(bag);
        control.SetBaggageItem(QStringLiteral("NONE.ADB"));
        control.RunBandwidthTest(0);
        EXPECT_TRUE(control.Log().Lines().last().startsWith(QStringLiteral(
            "Cannot create baggage stream (TBaggageStream.Create failed (NONE.ADB)!")));
        EXPECT_EQ(control.StatusText(), QStringLiteral("Error!"));
    }
    {
        TLaunchControl control;
        control.SetRemoteBaggage(dir.path() + "/missing.bag");
        // The argument 1 selects the baggage server, which the log names before the initialization
        // fails.
        control.RunBandwidthTest(1);
        EXPECT_TRUE(control.Log().Lines().contains(QStringLiteral("Using baggage server")));
        EXPECT_TRUE(
            control.Log().Lines().last().startsWith(QStringLiteral("Cannot initialize baggage (")));
        EXPECT_EQ(control.StatusText(), QStringLiteral("Error!"));
    }
}

} // namespace
