// SPDX-License-Identifier: MIT
// korvata-bag serve DIR [--bind ADDR] [--port N]: serves the files below DIR over HTTP/1.1 for
// remote courses. GET (and HEAD) with single byte ranges and Last-Modified; POST "/qzwebbag",
// the baggage endpoint (0xA1 size query, 0xA2 range read). Files are streamed in pieces, never
// read whole. One log line per request on standard output, after the first line that names
// the address served.
#include "commands.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QtEndian>
#include <cstdio>
#include <fcntl.h>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <optional>
#include <unistd.h>

namespace {

// Answers HTTP requests for files below one folder, either as plain downloads with an optional
// byte range or through a small binary POST protocol. RunServe reads the options, binds the
// address, prints it and then blocks in the server loop. Both handlers go the same way: Resolve
// turns the requested path into a real file or writes a refusal, the handler works out the range,
// and Provide attaches a callback that reads the file piece by piece. Handlers may run on several
// threads at once; they share one FileServer, whose only state is the root path fixed at
// construction, so only the log needs a lock.
constexpr int kMaxBagPath = 1024;
constexpr size_t kChunk = 256 * 1024;

// A file opened for one response, closed when the response is done.
struct OpenFile
{
    explicit OpenFile(int descriptor) : fd(descriptor) {}
    ~OpenFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int fd;
};

// Used for the text of the error page only; a status not listed here, such as 411, gets the plain
// word "Error".
const char *ReasonOf(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 414:
        return "URI Too Long";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    default:
        return "Error";
    }
}

// Every refusal carries a small HTML page.
void Refuse(httplib::Response &res, int status, const std::string &detail)
{
    res.status = status;
    const std::string reason = ReasonOf(status);
    // detail goes into the page as it is, so it must already be valid HTML text. The body is never
    // empty, which is how the error handler in RunServe recognises a page written here.
    res.set_content("<html><head><title>" + std::to_string(status) + " " + reason +
                        "</title></head>\n<body>\n<h1>" + reason + "</h1>\n<p>" + detail +
                        "</p>\n</body></html>\n",
                    "text/html");
}

std::string HttpDate(const QDateTime &time)
{
    // The C locale keeps day and month names English whatever the user's locale, and the time must
    // be converted to UTC because "GMT" is only literal text in the pattern.
    return QLocale::c()
        .toString(time.toUTC(), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
        .toStdString();
}

class FileServer
{
public:
    explicit FileServer(const QString &root) : m_root(QDir(root).canonicalPath()) {}

    // The canonical path is empty when the folder does not exist; Resolve builds on a root that is
    // not empty, so this is checked before serving.
    bool Valid() const { return !m_root.isEmpty(); }

    // The file a request path names, or a refusal already written into res.
    std::optional<QString> Resolve(const std::string &path, httplib::Response &res) const
    {
        if (path.size() > size_t(kMaxBagPath)) {
            Refuse(res, 414, "The path is too long.");
            return std::nullopt;
        }
        const QString relative = QString::fromUtf8(path.data(), qsizetype(path.size()));
        // Empty parts are dropped, so "/a//b.bag" and "a/b.bag" name the same file. Only a whole
        // part equal to ".." is refused; a name such as "a..b" passes.
        const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (parts.contains(QStringLiteral("..")) || relative.contains(QLatin1Char('\\')) ||
            relative.contains(QChar(0))) {
            Refuse(res, 403, "The path leaves the served folder.");
            return std::nullopt;
        }
        const QFileInfo info(m_root + QLatin1Char('/') + parts.join(QLatin1Char('/')));
        // A symbolic link may still point elsewhere.
        const QString real = info.canonicalFilePath();
        // The slash after the root matters: with the root /srv/course, the real path
        // /srv/course2/x would otherwise pass as a match. An empty real path means that nothing
        // exists there and is left to the 404 below.
        if (!real.isEmpty() && real != m_root && !real.startsWith(m_root + QLatin1Char('/'))) {
            Refuse(res, 403, "The path leaves the served folder.");
            return std::nullopt;
        }
        // Folders, the root included, also get 404, as there are no listings.
        if (real.isEmpty() || !QFileInfo(real).isFile()) {
            Refuse(res, 404, "The requested file was not found.");
            return std::nullopt;
        }
        return real;
    }

    // Streams count bytes of the file from start.
    static bool Provide(httplib::Response &res, const QString &file, qint64 start, qint64 count,
                        int status)
    {
        // Opened before anything is set in res, so that on false the caller can still write a
        // refusal.
        const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        // Shared ownership, because the callback is stored as a copyable function and outlives
        // this call; the descriptor is closed when the last copy of the callback goes.
        auto handle = std::make_shared<OpenFile>(fd);
        res.status = status;
        res.set_content_provider(
            size_t(count), "application/octet-stream",
            [handle, start](size_t offset, size_t length, httplib::DataSink &sink) {
                char buffer[kChunk];
                // At most one chunk is delivered per call; the library calls again with a higher
                // offset until count bytes are sent.
                const size_t n = std::min(length, kChunk);
                // offset counts from the start of the response body, not of the file: with start
                // 800, offset 0 reads at byte 800. pread takes the position explicitly, so no seek
                // is needed.
                const ssize_t got = ::pread(handle->fd, buffer, n, off_t(start + qint64(offset)));
                // Zero means that the file became shorter after its size was taken. The announced
                // length can no longer be met, so the transfer is broken off.
                if (got <= 0)
                    return false;
                return sink.write(buffer, size_t(got));
            });
        return true;
    }

    void Get(const httplib::Request &req, httplib::Response &res) const
    {
        const std::optional<QString> file = Resolve(req.path, res);
        if (!file)
            return;
        const QFileInfo info(*file);
        const qint64 size = info.size();
        res.set_header("Last-Modified", HttpDate(info.lastModified()));
        res.set_header("Accept-Ranges", "bytes");
        qint64 first = 0;
        qint64 last = size - 1;
        bool ranged = false;
        // The library would apply ranges on its own; this server answers them itself, so
        // that unsatisfiable ones get 416 and only single ranges are honoured.
        auto &request = const_cast<httplib::Request &>(req);
        if (request.ranges.size() == 1) {
            // An open side is -1. For a file of 1000 bytes, "900-" arrives as (900, -1) and gives
            // 900 to 999; "-200" arrives as (-1, 200) and gives 800 to 999; "0-4999" is cut to 0
            // to 999. The pair is copied, so it stays usable after ranges is cleared.
            const auto [from, to] = request.ranges.front();
            if (from < 0 && to >= 0) { // the last `to` bytes
                first = std::max<qint64>(0, size - to);
            } else {
                first = from;
                if (to >= 0)
                    last = std::min<qint64>(to, size - 1);
            }
            // Refused are a start at or behind the end of the file, an end before the start, and a
            // request for the last 0 bytes.
            if (first >= size || (to >= 0 && from >= 0 && to < from) || (from < 0 && to == 0)) {
                // Cleared on this path too, or the library would apply the range to the error
                // page.
                request.ranges.clear();
                res.set_header("Content-Range", "bytes */" + std::to_string(size));
                Refuse(res, 416, "The requested range cannot be satisfied.");
                return;
            }
            ranged = true;
        }
        request.ranges.clear(); // several ranges: the whole file
        if (ranged)
            res.set_header("Content-Range", "bytes " + std::to_string(first) + "-" +
                                                std::to_string(last) + "/" + std::to_string(size));
        if (!Provide(res, *file, first, ranged ? last - first + 1 : size, ranged ? 206 : 200))
            Refuse(res, 403, "The file cannot be read.");
    }

    void Bag(const httplib::Request &req, httplib::Response &res) const
    {
        const std::string &body = req.body;
        // Type byte and path length must be present before they are read below.
        if (body.size() < 3) {
            Refuse(res, 400, "Malformed baggage request.");
            return;
        }
        const quint8 type = quint8(body[0]);
        const quint16 length = qFromLittleEndian<quint16>(body.data() + 1);
        // Layout: type (1 byte), path length (2, little-endian), path, and for 0xA2 also position
        // (4) and count (4). For "a.bag" a size query has 3 + 5 = 8 bytes and a range read 16. The
        // exact match keeps the reads further down inside the body.
        const size_t expected = 3 + size_t(length) + (type == 0xA2 ? 8 : 0);
        if ((type != 0xA1 && type != 0xA2) || body.size() != expected) {
            Refuse(res, 400, "Malformed baggage request.");
            return;
        }
        if (length > kMaxBagPath) {
            Refuse(res, 414, "The path is too long.");
            return;
        }
        const std::optional<QString> file = Resolve("/" + body.substr(3, length), res);
        if (!file)
            return;
        const qint64 size = QFileInfo(*file).size();
        if (type == 0xA1) {
            // The answer is a 32-bit number, so a larger size cannot be expressed.
            if (size > qint64(UINT32_MAX)) {
                Refuse(res, 413, "The file is too large for the baggage endpoint.");
                return;
            }
            char answer[4];
            qToLittleEndian<quint32>(quint32(size), answer);
            res.set_content(std::string(answer, 4), "application/octet-stream");
            return;
        }
        const qint64 position = qFromLittleEndian<quint32>(body.data() + 3 + length);
        const qint64 count = qFromLittleEndian<quint32>(body.data() + 7 + length);
        // Both values are widened to 64 bits, so the sum cannot wrap: 4000000000 + 1000000000
        // would be 705032704 in 32 bits. A read beyond the end is refused as a whole, not
        // shortened.
        if (position + count > size) {
            Refuse(res, 416, "The requested range cannot be satisfied.");
            return;
        }
        if (!Provide(res, *file, position, count, 200))
            Refuse(res, 403, "The file cannot be read.");
    }

private:
    QString m_root;
};

int Usage()
{
    std::fputs("usage: korvata-bag serve DIR [--bind ADDR] [--port N]\n", stderr);
    return 2;
}

} // namespace

int RunServe(const QStringList &args)
{
    QString dir;
    QString bind = QStringLiteral("127.0.0.1");
    int port = 8080;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString &arg = args[i];
        // An option without its value as the last argument fails this test and ends in the usage
        // branch below, as do unknown options and a second folder.
        if (arg == QLatin1String("--bind") && i + 1 < args.size()) {
            bind = args[++i];
        } else if (arg == QLatin1String("--port") && i + 1 < args.size()) {
            bool ok = false;
            port = args[++i].toInt(&ok);
            if (!ok || port < 0 || port > 65535)
                return Usage();
        } else if (arg.startsWith(QLatin1String("--")) || !dir.isEmpty()) {
            return Usage();
        } else {
            dir = arg;
        }
    }
    if (dir.isEmpty())
        return Usage();
    const FileServer files(dir);
    // Both tests are needed: an existing regular file also has a canonical path.
    if (!files.Valid() || !QFileInfo(dir).isDir()) {
        std::fprintf(stderr, "korvata-bag: \"%s\" is not a folder\n", qPrintable(dir));
        return 1;
    }

    httplib::Server server;
    // The longest well-formed request is 3 + 1024 + 8 = 1035 bytes. The extra 1024 let a path that
    // is somewhat too long reach Bag and get its 414 instead of being cut off by the library.
    server.set_payload_max_length(3 + kMaxBagPath + 8 + 1024);
    server.Get(".*", [&files](const httplib::Request &req, httplib::Response &res) {
        files.Get(req, res);
    });
    server.Post("/qzwebbag", [&files](const httplib::Request &req, httplib::Response &res) {
        files.Bag(req, res);
    });
    server.set_error_handler([](const httplib::Request &, httplib::Response &res) {
        // Pages written by Refuse are kept; only errors raised by the library itself, which have
        // no body yet, are filled in.
        if (res.body.empty())
            Refuse(res, res.status, "The request cannot be served.");
    });
    std::mutex logLock;
    server.set_logger([&logLock](const httplib::Request &req, const httplib::Response &res) {
        // Requests finish on different threads; the lock keeps each line and its flush together.
        const std::lock_guard lock(logLock);
        std::printf("%s %s %s %d %s\n", req.remote_addr.c_str(), req.method.c_str(),
                    req.path.c_str(), res.status, res.get_header_value("Content-Length").c_str());
        std::fflush(stdout);
    });

    const std::string host = bind.toStdString();
    // Port 0 lets the system choose a free port; the chosen number replaces it so that the line
    // printed below is usable.
    if (port == 0) {
        port = server.bind_to_any_port(host);
        if (port < 0) {
            std::fprintf(stderr, "korvata-bag: cannot listen on %s\n", host.c_str());
            return 1;
        }
    } else if (!server.bind_to_port(host, port)) {
        std::fprintf(stderr, "korvata-bag: cannot listen on %s:%d\n", host.c_str(), port);
        return 1;
    }
    // Printed only after binding succeeded, and flushed at once, so that a program reading this
    // line through a pipe can connect without delay.
    std::printf("http://%s:%d/\n", host.c_str(), port);
    std::fflush(stdout);
    return server.listen_after_bind() ? 0 : 1;
}
