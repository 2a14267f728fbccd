// SPDX-License-Identifier: MIT
#pragma once

// Real servers on 127.0.0.1 for the remote baggage tests: a scripted server that replays
// canned raw responses (for faults no real server makes on purpose), nginx with a temporary
// configuration, and korvata-bag serve.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

// One canned answer: raw bytes written as they are. With holdOpen the connection then stays
// open without another byte (a stalled server); with close it is closed after the bytes.
struct CannedReply
{
    QByteArray raw;
    bool close = false;
    bool holdOpen = false;
};

// A plain HTTP response with the given status line, headers and body.
inline CannedReply Reply(const QByteArray &statusLine, const QByteArray &body,
                         const QByteArray &extraHeaders = {}, qint64 contentLength = -1)
{
    QByteArray raw = "HTTP/1.1 " + statusLine + "\r\n";
    raw +=
        "Content-Length: " + QByteArray::number(contentLength >= 0 ? contentLength : body.size()) +
        "\r\n";
    raw += extraHeaders;
    raw += "\r\n" + body;
    return {raw};
}

// Serves canned replies in order, one per request, on its own thread with Qt's blocking socket
// calls. Every request (headers and body) is recorded.
class ScriptedServer
{
public:
    explicit ScriptedServer(QList<CannedReply> replies) : m_replies(std::move(replies))
    {
        std::promise<quint16> port;
        auto ready = port.get_future();
        m_thread = std::thread([this, &port] { Run(port); });
        m_port = ready.get();
    }
    ~ScriptedServer()
    {
        m_stop = true;
        m_thread.join();
    }
    quint16 Port() const { return m_port; }
    QString Url(const QString &path = QStringLiteral("/item.bin")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    QList<QByteArray> Requests() const
    {
        const std::lock_guard lock(m_lock);
        return m_requests;
    }

private:
    struct Connection
    {
        std::unique_ptr<QTcpSocket> socket;
        QByteArray pending;
        bool holding = false;
    };

    void Run(std::promise<quint16> &port)
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        std::vector<Connection> connections;
        while (!m_stop) {
            if (server.waitForNewConnection(5))
                while (QTcpSocket *s = server.nextPendingConnection()) {
                    s->setParent(nullptr);
                    connections.push_back({std::unique_ptr<QTcpSocket>(s), {}, false});
                }
            for (Connection &c : connections) {
                if (c.socket->state() != QAbstractSocket::ConnectedState)
                    continue;
                c.socket->waitForReadyRead(5);
                c.pending += c.socket->readAll();
                if (c.holding)
                    continue;
                const qsizetype end = c.pending.indexOf("\r\n\r\n");
                if (end < 0)
                    continue;
                qint64 length = 0;
                for (const QByteArray &line : c.pending.left(end).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                if (c.pending.size() < end + 4 + length)
                    continue;
                const QByteArray request = c.pending.left(end + 4 + length);
                c.pending.remove(0, request.size());
                CannedReply reply{"", true, false};
                {
                    const std::lock_guard lock(m_lock);
                    m_requests.append(request);
                    if (!m_replies.isEmpty())
                        reply = m_replies.takeFirst();
                }
                c.socket->write(reply.raw);
                c.socket->waitForBytesWritten(1000);
                if (reply.holdOpen)
                    c.holding = true;
                else if (reply.close)
                    c.socket->disconnectFromHost();
            }
            std::erase_if(connections, [](const Connection &c) {
                return c.socket->state() == QAbstractSocket::UnconnectedState;
            });
        }
    }

    QList<CannedReply> m_replies; // guarded by m_lock
    QList<QByteArray> m_requests;
    mutable std::mutex m_lock;
    std::atomic_bool m_stop{false};
    quint16 m_port = 0;
    std::thread m_thread;
};

// Answers each request by a function that writes to the socket as it likes: slowly, without
// end, or with lying headers. Every connection has a thread of its own; the function gets the
// request's number (from 0, over all connections), the raw request, the socket and the server
// (Stopping asks it to return).
class StreamingServer
{
public:
    using Respond = std::function<void(int index, const QByteArray &request, QTcpSocket &socket,
                                       StreamingServer &server)>;

    explicit StreamingServer(Respond respond) : m_respond(std::move(respond))
    {
        std::promise<quint16> port;
        auto ready = port.get_future();
        m_thread = std::thread([this, &port] { Run(port); });
        m_port = ready.get();
    }
    ~StreamingServer()
    {
        m_stop = true;
        m_thread.join();
    }
    quint16 Port() const { return m_port; }
    QString Url(const QString &path = QStringLiteral("/item.bin")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
    }
    // Body bytes the function reported as written (see Sent).
    qint64 BytesSent() const { return m_sent; }
    // For the function: counts bytes written to the client.
    void Sent(qint64 bytes) { m_sent += bytes; }
    bool Stopping() const { return m_stop; }

    // Writes bytes and waits until they left, or until the client is gone; false then.
    static bool WriteAll(QTcpSocket &socket, const QByteArray &bytes)
    {
        socket.write(bytes);
        while (socket.bytesToWrite() > 0)
            if (!socket.waitForBytesWritten(1000) ||
                socket.state() != QAbstractSocket::ConnectedState)
                return false;
        return socket.state() == QAbstractSocket::ConnectedState;
    }
    // The value of a request header, or empty.
    static QByteArray Header(const QByteArray &request, const QByteArray &name)
    {
        for (const QByteArray &line : request.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ':'))
                return line.mid(name.size() + 1).trimmed();
        return {};
    }

private:
    // Hands accepted connections over as descriptors, for sockets on other threads.
    class DescriptorServer : public QTcpServer
    {
    public:
        std::vector<qintptr> accepted;

    protected:
        void incomingConnection(qintptr descriptor) override { accepted.push_back(descriptor); }
    };

    void Run(std::promise<quint16> &port)
    {
        DescriptorServer server;
        server.listen(QHostAddress::LocalHost, 0);
        port.set_value(server.serverPort());
        std::vector<std::thread> connections;
        while (!m_stop) {
            server.waitForNewConnection(20);
            for (const qintptr descriptor : server.accepted)
                connections.emplace_back([this, descriptor] { Serve(descriptor); });
            server.accepted.clear();
        }
        for (std::thread &connection : connections)
            connection.join();
    }
    void Serve(qintptr descriptor)
    {
        QTcpSocket socket;
        socket.setSocketDescriptor(descriptor);
        QByteArray pending;
        while (!m_stop && socket.state() == QAbstractSocket::ConnectedState) {
            socket.waitForReadyRead(20);
            pending += socket.readAll();
            const qsizetype end = pending.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            const qint64 length = Header(pending.left(end + 2), "Content-Length").toLongLong();
            if (pending.size() < end + 4 + length)
                continue;
            const QByteArray request = pending.left(end + 4 + length);
            pending.remove(0, request.size());
            m_respond(m_index++, request, socket, *this);
        }
    }

    Respond m_respond;
    std::atomic_bool m_stop{false};
    std::atomic<qint64> m_sent{0};
    std::atomic_int m_index{0};
    quint16 m_port = 0;
    std::thread m_thread;
};

// A port that was free a moment ago.
inline quint16 FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

inline bool WaitForPort(quint16 port, int milliseconds = 30000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(500))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// nginx serving root on 127.0.0.1 with a temporary configuration; everything it writes stays
// in its own temporary folder. Below "/noranges/" it answers ranged requests with the whole
// file (max_ranges 0).
class Nginx
{
public:
    explicit Nginx(const QString &root)
    {
        const QString prefix = m_dir.path();
        m_port = FreePort();
        const QString conf = prefix + "/nginx.conf";
        QFile file(conf);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("daemon off;\nmaster_process off;\npid %1/nginx.pid;\n"
                                  "error_log %1/error.log;\nevents { worker_connections 64; }\n"
                                  "http {\n access_log %1/access.log;\n"
                                  " client_body_temp_path %1/body;\n proxy_temp_path %1/proxy;\n"
                                  " fastcgi_temp_path %1/fastcgi;\n uwsgi_temp_path %1/uwsgi;\n"
                                  " scgi_temp_path %1/scgi;\n"
                                  " server {\n  listen 127.0.0.1:%2;\n  root %3;\n"
                                  "  location /noranges/ { max_ranges 0; }\n }\n}\n")
                       .arg(prefix)
                       .arg(m_port)
                       .arg(root)
                       .toUtf8());
        file.close();
        m_process.start(QStringLiteral("/usr/sbin/nginx"),
                        {"-p", prefix, "-c", conf, "-e", prefix + "/error.log"});
        m_ok = m_process.waitForStarted(10000) && WaitForPort(m_port);
    }
    ~Nginx()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool Ok() const { return m_ok; }
    QString Url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path);
    }
    // Lines of the access log: one per request.
    int Requests() const
    {
        QFile log(m_dir.path() + "/access.log");
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return int(log.readAll().count('\n'));
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_ok = false;
};

inline QString ToolPath(const QString &name)
{
    QString bin = qEnvironmentVariable("KORVATA_BIN_DIR");
    if (bin.isEmpty())
        bin = QStringLiteral(KORVATA_BINARY_DIR "/bin");
    return bin + QLatin1Char('/') + name;
}

// korvata-bag serve DIR --port 0; the first line it prints names the address.
class BagServe
{
public:
    explicit BagServe(const QString &root)
    {
        m_process.start(ToolPath("korvata-bag"), {"serve", root, "--port", "0"});
        QDeadlineTimer deadline(60000);
        while (!m_process.canReadLine() && !deadline.hasExpired() &&
               m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(200);
        m_base = QString::fromUtf8(m_process.readLine()).trimmed();
        m_port = quint16(m_base.section(':', -1).remove('/').toUInt());
    }
    ~BagServe()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    bool Ok() const { return m_port != 0; }
    quint16 Port() const { return m_port; }
    qint64 ProcessId() const { return m_process.processId(); }
    QString Url(const QString &scheme, const QString &path) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/%3").arg(scheme).arg(m_port).arg(path);
    }
    // The log lines written so far (one per request).
    QStringList Log()
    {
        while (m_process.waitForReadyRead(200))
            ;
        m_log += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_log.split('\n', Qt::SkipEmptyParts);
    }

private:
    QProcess m_process;
    QString m_base;
    QString m_log;
    quint16 m_port = 0;
};

// Sends raw bytes and returns everything the server answers before it closes.
inline QByteArray RawExchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(10000))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(10000);
    QByteArray answer;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(200);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    return answer;
}
