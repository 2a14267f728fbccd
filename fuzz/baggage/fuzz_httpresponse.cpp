// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the response side of the HTTP stream. The first byte chooses:
// even - the body-to-text and size-answer parsers; odd - the rest is the raw answer of a
// loopback server to every request, so that status line, headers and body run through the
// client's callbacks for a stream's creation and a ranged read.
#include "baggage/httpstream.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QByteArray>
#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Answers every connection with the same bytes, then closes it.
class CannedServer
{
public:
    explicit CannedServer(QByteArray answer) : m_answer(std::move(answer))
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_socket, reinterpret_cast<sockaddr *>(&address), sizeof address);
        ::listen(m_socket, 8);
        ::getsockname(m_socket, reinterpret_cast<sockaddr *>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CannedServer()
    {
        m_stop = true;
        ::shutdown(m_socket, SHUT_RDWR);
        ::close(m_socket);
        m_thread.join();
    }
    int Port() const { return m_port; }

private:
    void Run()
    {
        while (!m_stop) {
            const int client = ::accept(m_socket, nullptr, nullptr);
            if (client < 0)
                return;
            char request[4096];
            (void)::recv(client, request, sizeof request, 0);
            (void)::send(client, m_answer.constData(), size_t(m_answer.size()), MSG_NOSIGNAL);
            ::shutdown(client, SHUT_WR);
            ::close(client);
        }
    }

    QByteArray m_answer;
    int m_socket = -1;
    int m_port = 0;
    std::atomic_bool m_stop{false};
    std::thread m_thread;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        // Every retry question is cancelled: one attempt per input.
        MessageService::setHandler([](const MessageRequest &) { return mbCancel; });
        return true;
    }();
    (void)quiet;
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    if ((data[0] & 1) == 0) {
        THttpStream::BodyToText(bytes);
        qint64 answer = 0;
        THttpStream::ParseSizeAnswer(bytes, answer);
        return 0;
    }
    CannedServer server(bytes);
    const bool bagMode = data[0] & 2;
    const QString url = QStringLiteral("%1://127.0.0.1:%2/c.bag")
                            .arg(bagMode ? "httpbag" : "http")
                            .arg(server.Port());
    try {
        THttpStream stream(nullptr, true, bagMode, QStringLiteral("c.bag"), url);
        const qint64 count = std::min<qint64>(stream.Size(), 1 << 20);
        QByteArray buffer(count, 0);
        stream.Seek(stream.Size() > 1 ? 1 : 0, soBeginning);
        stream.Read(buffer.data(), count);
    } catch (const Exception &) {
    }
    return 0;
}
