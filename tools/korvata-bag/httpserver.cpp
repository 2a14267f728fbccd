// SPDX-License-Identifier: MIT
#include "httpserver.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string_view>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// How long a connection whose write side is shut may stay open while its remaining input is
// discarded. Reads do not extend it, so a peer that keeps sending is cut off all the same.
constexpr int kLingerSeconds = 5;
constexpr size_t kReadChunk = 64 * 1024;
// Upper limit of one sendfile call. With the 8 MiB budget per turn, two full calls use up a
// connection's turn.
constexpr size_t kSendfileChunk = 4 * 1024 * 1024;
// What one connection may read or send before the loop turns to the others.
constexpr int kReadsPerTurn = 16;
constexpr int64_t kBytesPerTurn = 8 * 1024 * 1024;

int64_t NowSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec;
}

// The sizes are compared first because the three-iterator std::equal would read past a shorter b.
// The casts matter too: std::tolower is undefined for negative char values.
bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Strips blanks at both ends and also a trailing carriage return, so that a line cut at its line
// feed loses the CR of its CRLF here.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Whether a comma-separated header value holds token (any case).
bool HasToken(std::string_view value, std::string_view token)
{
    // For "Keep-Alive, close" the first pass compares "Keep-Alive" and the second "close". Without
    // a comma, substr takes the whole rest and the loop ends after that comparison.
    while (!value.empty()) {
        const size_t comma = value.find(',');
        if (EqualsIgnoringCase(Trimmed(value.substr(0, comma)), token))
            return true;
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    return false;
}

// The value 0 to 15 of a hex digit in either case, or -1 for another character, which TargetPath
// takes as a malformed escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The path of a request target (origin or absolute form), percent-decoded, without query.
bool TargetPath(std::string_view target, std::string &path)
{
    if (target.substr(0, 7) == "http://" || target.substr(0, 8) == "https://") {
        const size_t slash = target.find('/', target.find("//") + 2);
        target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    if (target.empty() || target.front() != '/')
        return false;
    // The query is cut off before decoding, so an encoded question mark (%3F) stays part of the
    // path.
    target = target.substr(0, target.find_first_of("?#"));
    path.clear();
    path.reserve(target.size());
    for (size_t i = 0; i < target.size(); ++i) {
        if (target[i] != '%') {
            path += target[i];
            continue;
        }
        // Both digits must lie inside the target: "%4" at the end leaves high at -1, which also
        // keeps low from being read. "%41" gives 4 * 16 + 1 = 65, "A".
        const int high = i + 2 < target.size() ? HexValue(target[i + 1]) : -1;
        const int low = high >= 0 ? HexValue(target[i + 2]) : -1;
        if (low < 0)
            return false;
        path += char(high * 16 + low);
        // Skips the two digits just used. Decoded output is not scanned again, so "%2541" becomes
        // "%41" and not "A".
        i += 2;
    }
    return true;
}

// Text for the log: control characters of a decoded path would break its one line per
// request, so they are written as escapes.
std::string Printable(const std::string &text)
{
    // Ordinary text is returned unchanged. The casts keep bytes from 0x80 up, such as UTF-8
    // sequences, from counting as control characters where char is signed.
    if (std::none_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return text;
    std::string printable;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) {
            printable += c;
            continue;
        }
        // Room for the percent sign, two hex digits and the terminating null; a line feed becomes
        // "%0A".
        char escape[4];
        std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(c));
        printable += escape;
    }
    return printable;
}

// The numeric address without its port, used in the log and in HttpRequest::peer. An address
// family other than IPv4 and IPv6 leaves the text empty.
std::string PeerText(const sockaddr_storage &address)
{
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in &>(address).sin_addr, text,
                  sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 &>(address).sin6_addr, text,
                  sizeof text);
    return text;
}

} // namespace

// The reason phrase for the status line StartAnswer writes. A status not listed still gets a
// phrase, so the line stays well formed.
const char *HttpReason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 206:
        return "Partial Content";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 416:
        return "Range Not Satisfiable";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Error";
    }
}

// The state and event loop behind HttpServer, all run on the thread that calls Run. Receive fills
// a connection's input, Advance parses it, calls the handler and sends the answer, and Sweep
// enforces deadlines. Because the handler is called inside the loop, a slow one delays all other
// connections.
struct HttpServer::Impl
{
    // One client and its progress through reading, answering and closing. It owns both
    // descriptors, so destroying the object is what ends the connection.
    struct Connection
    {
        int fd = -1;
        std::string peer;
        uint32_t events = 0; // the interest registered with epoll
        // Compared with now by Sweep. What it limits depends on the state: receiving a request,
        // idling, a stalled send, or lingering while draining.
        int64_t deadline = 0;

        // Reading: bytes received and not yet consumed, and the scan of the current head.
        std::string in;
        // Where ScanHead resumes, so that a head arriving in small pieces is not searched again
        // from the start. This and lineStart are offsets into in and must be reset when its front
        // is erased.
        size_t scanned = 0;
        size_t lineStart = 0;
        int lines = 0;
        size_t headEnd = 0; // 0 while the head is incomplete
        size_t bodyLength = 0;
        bool headTimer = true; // the deadline counts for a request head, not idle time
        bool keepAlive = false;
        bool expectContinue = false;
        bool continueSent = false;
        bool peerClosed = false;
        HttpRequest request;

        // Writing: the answer's header (and small body), then a file part.
        std::string out;
        size_t outSent = 0;
        // Set while a file part is being sent and owned by the connection from then on; closed by
        // FinishAnswer, or by the destructor when the connection ends early.
        int file = -1;
        int64_t fileOffset = 0;
        int64_t fileLeft = 0;
        bool sending = false;
        bool interim = false;    // the answer is "100 Continue"
        bool closeAfter = false; // close once the answer is out
        bool draining = false;   // write side shut; input is discarded until the peer closes

        ~Connection()
        {
            if (file >= 0)
                ::close(file);
            if (fd >= 0)
                ::close(fd);
        }
    };

    // After Closed the Connection has been destroyed, so the caller must return without touching
    // it.
    enum class Flushed { Done, Pending, Closed };
    // Real statuses start at 100, so a plain int can carry either these two values or the status
    // to refuse with.
    enum Parsed { Incomplete = 0, Ready = 1 }; // other values: the status of a refusal

    Handler handler;
    FILE *log;
    ErrorPage errorPage;
    size_t maxBody;
    int listener = -1;
    int epoll = -1;
    bool listenerPaused = false;
    bool logPending = false;
    int64_t now = 0;
    // The descriptor is the index, so an event finds its connection without a search. A null slot
    // means no connection; the system reuses low descriptor numbers, which keeps the vector short.
    std::vector<std::unique_ptr<Connection>> connections; // by descriptor
    // A receive buffer shared by all connections. Receive copies from it into the connection's own
    // input before returning, so nothing in it outlasts a call.
    std::vector<char> scratch = std::vector<char>(kReadChunk);

    // Input kept per connection: one request head and body, plus room for pipelined ones.
    size_t InputCap() const { return kMaxHeadBytes + maxBody + kReadChunk; }

    // Takes waiting connections until accept4 finds none left. A new one starts with the deadline
    // for a request head, so a client that connects and sends nothing is dropped by Sweep.
    void Accept()
    {
        for (;;) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            const int fd = ::accept4(listener, reinterpret_cast<sockaddr *>(&address), &length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // These concern a single call or a client that has already gone, so the next one
                // is tried.
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of descriptors: stop accepting until the next sweep frees some.
                    epoll_ctl(epoll, EPOLL_CTL_DEL, listener, nullptr);
                    // The listener is watched level-triggered: left registered, it would wake
                    // epoll_wait again at once with nothing to be done. Sweep registers it again.
                    listenerPaused = true;
                }
                return;
            }
            const int one = 1;
            // Sends the last small segment of an answer at once instead of holding it until
            // earlier data is acknowledged.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto connection = std::make_unique<Connection>();
            connection->fd = fd;
            connection->peer = PeerText(address);
            connection->deadline = now + kHeadSeconds;
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = fd;
            if (epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event) != 0)
                continue; // closed by the destructor
            connection->events = EPOLLIN;
            if (size_t(fd) >= connections.size())
                connections.resize(size_t(fd) + 1);
            connections[size_t(fd)] = std::move(connection);
        }
    }

    // Destroys the connection, so c is dangling afterwards. Methods that may call this tell their
    // callers through the return value, or are the last thing done with c.
    void Close(Connection *c) { connections[size_t(c->fd)].reset(); }

    void SetInterest(Connection *c, uint32_t events)
    {
        // Saves a system call when nothing changes, as with successive requests that are each
        // answered in one go.
        if (events == c->events)
            return;
        epoll_event event{};
        event.events = events;
        event.data.fd = c->fd;
        epoll_ctl(epoll, EPOLL_CTL_MOD, c->fd, &event);
        c->events = events;
    }

    // Input is taken in before Advance runs, so new bytes are parsed in the same turn. A draining
    // connection stops after Receive, since it will not be answered any more.
    void OnEvent(int fd, uint32_t events)
    {
        Connection *c = size_t(fd) < connections.size() ? connections[size_t(fd)].get() : nullptr;
        if (!c)
            return;
        if (events & EPOLLERR) {
            Close(c);
            return;
        }
        if ((events & (EPOLLIN | EPOLLHUP)) && !Receive(c))
            return;
        if (c->draining)
            return;
        Advance(c);
    }

    // Reads what has arrived; false when the connection was closed.
    bool Receive(Connection *c)
    {
        for (int reads = 0; reads < kReadsPerTurn; ++reads) {
            // A full buffer is not an error: reading pauses until answers consume input. An
            // incomplete request cannot fill it, because ScanHead and ReadHead refuse larger heads
            // and bodies and the cap has room beyond both.
            if (c->peerClosed || (!c->draining && c->in.size() >= InputCap()))
                return true;
            const size_t room =
                c->draining ? scratch.size() : std::min(scratch.size(), InputCap() - c->in.size());
            const ssize_t n = ::recv(c->fd, scratch.data(), room, 0);
            if (n > 0) {
                if (!c->draining)
                    c->in.append(scratch.data(), size_t(n));
                // A short read means the socket was most likely emptied, which saves a recv that
                // would find nothing. Anything that arrives later raises a new event.
                if (size_t(n) < room)
                    return true;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return true;
            // The peer may have shut only its sending side, so complete requests already received
            // are still answered. While draining, the same end of input falls through to Close.
            if (n == 0 && !c->draining) {
                c->peerClosed = true;
                return true;
            }
            Close(c);
            return false;
        }
        return true; // more is read on the next turn
    }

    // Sends answers and starts the next pipelined request until the connection must wait.
    void Advance(Connection *c)
    {
        for (;;) {
            if (c->sending) {
                const Flushed flushed = Flush(c);
                if (flushed == Flushed::Closed)
                    return;
                if (flushed == Flushed::Pending) {
                    // Input is still watched while an answer is pending, but not once the peer has
                    // closed or the buffer is full: a level-triggered event nobody consumes would
                    // spin the loop.
                    SetInterest(c, EPOLLOUT | (ReadWanted(c) ? EPOLLIN : 0));
                    return;
                }
                FinishAnswer(c);
            }
            if (c->closeAfter) {
                Shut(c);
                return;
            }
            const int parsed = Parse(c);
            if (parsed == Incomplete) {
                // The rest of the request can no longer arrive.
                if (c->peerClosed) {
                    Close(c);
                    return;
                }
                // The first bytes of a following request replace the idle deadline with that for a
                // request head. The flag makes this happen once per request, so a client sending
                // byte by byte cannot keep pushing the deadline back.
                if (!c->in.empty() && !c->headTimer) {
                    c->headTimer = true;
                    c->deadline = now + kHeadSeconds;
                }
                if (!c->sending) {
                    SetInterest(c, EPOLLIN);
                    return;
                }
                continue; // "100 Continue" to send
            }
            if (parsed == Ready) {
                HttpResponse response;
                handler(c->request, response);
                // Hands over the response's file descriptor too; StartAnswer closes it or stores
                // it in the connection.
                StartAnswer(c, response, c->keepAlive);
            } else {
                Refuse(c, parsed);
            }
        }
    }

    bool ReadWanted(const Connection *c) const
    {
        return !c->peerClosed && c->in.size() < InputCap();
    }

    // Answers with an error page and ends the connection. After a refused head it is not known
    // where the next request would begin, so nothing further is parsed from the input.
    void Refuse(Connection *c, int status)
    {
        HttpResponse response;
        response.status = status;
        errorPage(status, response);
        StartAnswer(c, response, false);
    }

    // Prepares the scan for the next request; called once the current one has been erased from in,
    // as the offsets then start at zero again.
    void ResetHead(Connection *c)
    {
        c->scanned = c->lineStart = c->headEnd = c->bodyLength = 0;
        c->lines = 0;
        c->expectContinue = c->continueSent = false;
    }

    // Scans for the end of the request head; empty lines before a request line are skipped.
    int ScanHead(Connection *c)
    {
        std::string &in = c->in;
        for (size_t i = c->scanned; i < in.size(); ++i) {
            if (in[i] != '\n')
                continue;
            const size_t length = i - c->lineStart;
            // A line may end in CRLF or a bare line feed. In "GET / HTTP/1.1\r\n\r\n" the first
            // line feed is at 15 and lineStart becomes 16; the next is at 17, so length is 1, the
            // character is a CR, and headEnd is 18.
            if (length == 0 || (length == 1 && in[c->lineStart] == '\r')) {
                if (c->lines > 0) {
                    c->headEnd = i + 1;
                    return c->headEnd > kMaxHeadBytes ? 431 : Ready;
                }
                in.erase(0, i + 1);
                // Wraps to 0 with the loop's increment, so the scan restarts at the new front of
                // the input.
                i = size_t(-1);
                c->lineStart = 0;
                continue;
            }
            // The extra one is the request line, which is counted with the headers.
            if (++c->lines > kMaxHeaderLines + 1)
                return 431;
            c->lineStart = i + 1;
        }
        c->scanned = in.size();
        // Refuses an endless head as soon as it exceeds the limit, without waiting for its last
        // line.
        return in.size() > kMaxHeadBytes ? 431 : Incomplete;
    }

    // Yields Ready with c->request filled and its bytes removed from in, Incomplete, or a
    // refusal's status. Any pipelined request behind it stays in the buffer for Advance's next
    // pass.
    int Parse(Connection *c)
    {
        // A non-zero headEnd means that the head was read on an earlier call and just the body is
        // awaited, so the headers are parsed once per request.
        if (c->headEnd == 0) {
            const int scanned = ScanHead(c);
            if (scanned != Ready)
                return scanned;
            const int status = ReadHead(c);
            if (status != 0)
                return status;
        }
        if (c->in.size() < c->headEnd + c->bodyLength) {
            // Sent once, and just when the body has not fully arrived. Parse still returns
            // Incomplete; Advance sees sending set and loops to send this before it waits for
            // input.
            if (c->expectContinue && !c->continueSent) {
                c->continueSent = true;
                c->out = "HTTP/1.1 100 Continue\r\n\r\n";
                c->outSent = 0;
                c->sending = c->interim = true;
            }
            return Incomplete;
        }
        c->request.body.assign(c->in, c->headEnd, c->bodyLength);
        c->in.erase(0, c->headEnd + c->bodyLength);
        ResetHead(c);
        return Ready;
    }

    // Reads the request line and the headers this server uses; 0 or a refusal's status.
    int ReadHead(Connection *c)
    {
        HttpRequest &request = c->request;
        request = HttpRequest{};
        request.peer = c->peer;
        std::string_view head(c->in.data(), c->headEnd);
        size_t end = head.find('\n');
        // For "GET /a HTTP/1.1" the first space is at 3 and the last at 6, giving a target of 2
        // characters. "GET /a" has one space, so first equals last and the line is refused.
        const std::string_view line = Trimmed(head.substr(0, end));
        const size_t first = line.find(' ');
        const size_t last = line.rfind(' ');
        if (first == std::string_view::npos || first == 0 || last == first)
            return 400;
        request.method = std::string(line.substr(0, first));
        const std::string_view target = line.substr(first + 1, last - first - 1);
        const std::string_view version = line.substr(last + 1);
        // The raw target is stored first so that a refusal further down still logs what was asked
        // for; the decoded path replaces it at the end.
        request.path = std::string(target);
        if (target.find(' ') != std::string_view::npos)
            return 400;
        bool http11 = version == "HTTP/1.1";
        // Another HTTP version, such as "HTTP/2.0", gets 505; anything else in its place is a
        // malformed line.
        if (!http11 && version != "HTTP/1.0")
            return version.substr(0, 5) == "HTTP/" ? 505 : 400;
        // HTTP/1.1 connections persist unless told otherwise, HTTP/1.0 ones close unless
        // keep-alive is asked for.
        bool keepAlive = http11;
        bool hasLength = false;
        while (end + 1 < head.size()) {
            const size_t next = head.find('\n', end + 1);
            std::string_view field = head.substr(end + 1, next - end - 1);
            end = next;
            if (!field.empty() && field.back() == '\r')
                field.remove_suffix(1);
            if (field.empty())
                break;
            const size_t colon = field.find(':');
            // Refuses continuation lines, lines without a name or colon, and blanks within or
            // after the name, as in "Range : x".
            if (field.front() == ' ' || field.front() == '\t' || colon == 0 ||
                colon == std::string_view::npos ||
                field.substr(0, colon).find_first_of(" \t") != std::string_view::npos)
                return 400;
            const std::string_view name = field.substr(0, colon);
            const std::string_view value = Trimmed(field.substr(colon + 1));
            if (EqualsIgnoringCase(name, "content-length")) {
                // At most 15 digits fit easily into 64 bits, so neither stoull nor the later sum
                // with headEnd can overflow. Signs and lists such as "5, 5" are refused.
                if (value.empty() || value.size() > 15 ||
                    value.find_first_not_of("0123456789") != std::string_view::npos)
                    return 400;
                const size_t length = std::stoull(std::string(value));
                // A repeated header is accepted if it gives the same length; two different ones
                // would leave the end of the body ambiguous.
                if (hasLength && length != c->bodyLength)
                    return 400;
                hasLength = true;
                c->bodyLength = length;
            } else if (EqualsIgnoringCase(name, "transfer-encoding")) {
                // Chunked bodies are not decoded, so the end of this request cannot be found. The
                // refusal also closes the connection.
                return 501;
            } else if (EqualsIgnoringCase(name, "connection")) {
                if (HasToken(value, "close"))
                    keepAlive = false;
                else if (HasToken(value, "keep-alive"))
                    keepAlive = true;
            } else if (EqualsIgnoringCase(name, "range")) {
                request.range = std::string(value);
            } else if (EqualsIgnoringCase(name, "if-range")) {
                request.ifRange = std::string(value);
                request.hasIfRange = true;
            } else if (EqualsIgnoringCase(name, "expect")) {
                c->expectContinue = http11 && EqualsIgnoringCase(value, "100-continue");
            }
        }
        c->keepAlive = keepAlive;
        // Checked before any waiting for the body, so an oversized upload is refused without "100
        // Continue" being sent.
        if (c->bodyLength > maxBody)
            return 413;
        std::string path;
        if (!TargetPath(target, path))
            return 400;
        request.path = std::move(path);
        return 0;
    }

    // Builds the header, queues the body or file part and writes the log line; Flush does the
    // sending. It takes over response.file in all cases.
    void StartAnswer(Connection *c, HttpResponse &response, bool keepAlive)
    {
        const bool head = c->request.method == "HEAD";
        // HEAD announces the same length as GET would, though no body follows.
        const int64_t length = response.file >= 0 ? response.count : int64_t(response.body.size());
        std::string &out = c->out;
        out.clear();
        out += "HTTP/1.1 ";
        out += std::to_string(response.status);
        out += ' ';
        out += HttpReason(response.status);
        out += "\r\nContent-Type: ";
        out += response.contentType;
        out += "\r\nContent-Length: ";
        out += std::to_string(length);
        out += "\r\n";
        out += response.headers;
        out += keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
        if (!head && response.file < 0)
            out += response.body;
        c->outSent = 0;
        // The descriptor is kept when there are file bytes to send; for HEAD or an empty part it
        // is closed here, as no later step would do so.
        if (!head && response.file >= 0 && response.count > 0) {
            c->file = response.file;
            c->fileOffset = response.offset;
            c->fileLeft = response.count;
        } else if (response.file >= 0) {
            ::close(response.file);
        }
        response.file = -1;
        c->sending = true;
        c->interim = false;
        // Once set it stays set, so a later keep-alive cannot revoke a close.
        c->closeAfter = c->closeAfter || !keepAlive;
        c->deadline = now + kSendStallSeconds;
        std::fprintf(log, "%s %s %s %d %lld\n", c->peer.c_str(),
                     Printable(c->request.method).c_str(), Printable(c->request.path).c_str(),
                     response.status, static_cast<long long>(length));
        logPending = true;
    }

    // Sends the header text, then the file part, and keeps its position in the connection so that
    // a later call resumes there. Progress moves the deadline, so a slow but steady download is
    // not cut off.
    Flushed Flush(Connection *c)
    {
        int64_t budget = kBytesPerTurn;
        while (c->outSent < c->out.size()) {
            // The header waits for the file part, so that both leave in the same segments.
            const int flags = MSG_NOSIGNAL | (c->fileLeft > 0 ? MSG_MORE : 0);
            const ssize_t n =
                ::send(c->fd, c->out.data() + c->outSent, c->out.size() - c->outSent, flags);
            if (n > 0) {
                c->outSent += size_t(n);
                c->deadline = now + kSendStallSeconds;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return Flushed::Pending;
            } else {
                Close(c);
                return Flushed::Closed;
            }
        }
        while (c->fileLeft > 0) {
            // Pending although the socket may still take data: EPOLLOUT then fires again at once,
            // after other connections had their turn. The last call may overshoot the budget by
            // less than one chunk.
            if (budget <= 0)
                return Flushed::Pending; // the rest on the next turn
            // With an offset passed, sendfile leaves the descriptor's own file position alone and
            // reports the new offset here.
            off_t offset = c->fileOffset;
            const ssize_t n = ::sendfile(c->fd, c->file, &offset,
                                         size_t(std::min<int64_t>(c->fileLeft, kSendfileChunk)));
            if (n > 0) {
                c->fileOffset = offset;
                c->fileLeft -= n;
                budget -= n;
                c->deadline = now + kSendStallSeconds;
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                return Flushed::Pending;
            } else {
                // An error, or the file became shorter than the length already announced.
                Close(c);
                return Flushed::Closed;
            }
        }
        return Flushed::Done;
    }

    void FinishAnswer(Connection *c)
    {
        c->sending = false;
        c->out.clear();
        c->outSent = 0;
        if (c->file >= 0) {
            ::close(c->file);
            c->file = -1;
        }
        // The request that "100 Continue" belongs to is still being received, so its parsed head
        // must be kept.
        if (c->interim)
            return;
        // Clears the old method and path; otherwise a refusal before the next head is read would
        // be logged under them, and after a HEAD it would lose its body.
        c->request = HttpRequest{};
        c->headTimer = false;
        c->deadline = now + kIdleSeconds;
    }

    // Ends a connection after its last answer. Input still arriving would make the system
    // reset the connection and could destroy that answer, so it is read and dropped first.
    void Shut(Connection *c)
    {
        int unread = 0;
        // Nothing is unread, neither in the buffer nor in the system (FIONREAD gives the byte
        // count), so closing at once cannot cause a reset.
        if (c->peerClosed ||
            (c->in.empty() && ioctl(c->fd, FIONREAD, &unread) == 0 && unread == 0)) {
            Close(c);
            return;
        }
        ::shutdown(c->fd, SHUT_WR);
        c->draining = true;
        // Swapping with an empty string releases the memory, which clear() need not do.
        std::string().swap(c->in);
        c->deadline = now + kLingerSeconds;
        SetInterest(c, EPOLLIN);
    }

    // Ends connections whose deadline passed: a request head that is not complete in time is
    // answered 408; idle and stalled connections are closed.
    void Sweep()
    {
        if (listenerPaused) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = listener;
            // If registering fails, the flag stays set and the next sweep tries again.
            listenerPaused = epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event) != 0;
        }
        for (auto &slot : connections) {
            Connection *c = slot.get();
            if (!c || c->deadline > now)
                continue;
            if (c->sending || c->draining || c->in.empty()) {
                Close(c);
                continue;
            }
            // The partial request is dropped and its fields are cleared, so the 408 carries a body
            // even if the method was HEAD. Refuse sets closeAfter, so Advance does not parse again
            // after sending.
            c->in.clear();
            c->request = HttpRequest{};
            Refuse(c, 408);
            Advance(c);
        }
    }
};

HttpServer::HttpServer(Handler handler, FILE *log, ErrorPage errorPage, size_t maxBody)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->handler = std::move(handler);
    m_impl->log = log;
    m_impl->errorPage = std::move(errorPage);
    m_impl->maxBody = maxBody;
}

// Connections go first, closing their sockets and files while the epoll instance still exists.
HttpServer::~HttpServer()
{
    m_impl->connections.clear();
    if (m_impl->epoll >= 0)
        ::close(m_impl->epoll);
    if (m_impl->listener >= 0)
        ::close(m_impl->listener);
}

// Binds the first address of host that works and returns the actual port, or -1 with errno set.
// Must succeed before Run.
int HttpServer::Listen(const std::string &host, int port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo *found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) {
        // getaddrinfo reports failure through its own codes, so errno is given a value for the
        // caller here.
        errno = EADDRNOTAVAIL;
        return -1;
    }
    int fd = -1;
    for (addrinfo *a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const int one = 1;
        // Lets a restarted server bind its port while old connections are still in TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
            // close may overwrite errno, so the reason for the failed bind or listen is kept
            // across it.
            const int error = errno;
            ::close(fd);
            fd = -1;
            errno = error;
        }
    }
    freeaddrinfo(found);
    if (fd < 0)
        return -1;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // Asks for the bound address because with port 0 the system picks a free one, which the caller
    // learns from the return value.
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    m_impl->listener = fd;
    return address.ss_family == AF_INET6
               ? ntohs(reinterpret_cast<const sockaddr_in6 &>(address).sin6_port)
               : ntohs(reinterpret_cast<const sockaddr_in &>(address).sin_port);
}

// Serves until an epoll failure; it has no other way out, so a return always means false.
bool HttpServer::Run()
{
    Impl &d = *m_impl;
    // send is given MSG_NOSIGNAL, but sendfile has no such flag: without this, a client that hangs
    // up during a download would kill the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Every connection costs a descriptor: allow as many as the system lets this process have.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }
    d.epoll = epoll_create1(EPOLL_CLOEXEC);
    if (d.epoll < 0 || d.listener < 0)
        return false;
    epoll_event listen{};
    listen.events = EPOLLIN;
    listen.data.fd = d.listener;
    if (epoll_ctl(d.epoll, EPOLL_CTL_ADD, d.listener, &listen) != 0)
        return false;
    std::vector<epoll_event> events(512);
    d.now = NowSeconds();
    int64_t nextSweep = d.now + 1;
    for (;;) {
        // Flushes once before waiting instead of per request, so a burst of requests costs one
        // write while the log is still current whenever the loop sleeps.
        if (d.logPending) {
            std::fflush(d.log);
            d.logPending = false;
        }
        // The timeout of one second wakes the loop without traffic, so that Sweep still runs and
        // deadlines are kept.
        const int n = epoll_wait(d.epoll, events.data(), int(events.size()), 1000);
        if (n < 0 && errno != EINTR)
            return false;
        // Read once per turn; deadlines set while handling this batch all count from the same
        // moment. After an interrupted wait n is -1 and the event loop below is skipped.
        d.now = NowSeconds();
        for (int i = 0; i < n; ++i) {
            if (events[size_t(i)].data.fd == d.listener)
                d.Accept();
            else
                d.OnEvent(events[size_t(i)].data.fd, events[size_t(i)].events);
        }
        if (d.now >= nextSweep) {
            d.Sweep();
            nextSweep = d.now + 1;
        }
    }
}
