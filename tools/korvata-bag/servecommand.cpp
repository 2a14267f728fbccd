// SPDX-License-Identifier: MIT
// korvata-bag serve DIR [--bind ADDR] [--port N]: serves the files below DIR over HTTP/1.1 for
// remote courses. GET (and HEAD) with single byte ranges and Last-Modified; POST "/qzwebbag",
// the baggage endpoint (0xA1 size query, 0xA2 range read). File bodies go from the open file to
// the socket (sendfile), never read whole. One log line per request on standard output, after
// the first line that names the address served.
#include "commands.h"
#include "httpserver.h"

#include "util/commandline.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Open applies this limit to each path, Bag applies it to the length field, and RunServe derives
// the largest accepted request body from it.
constexpr size_t kMaxBagPath = 1024;

// Every refusal carries a small HTML page.
void Refuse(HttpResponse &res, int status, const std::string &detail)
{
    // Replaces status, content type and body but leaves res.headers alone, so a caller can put
    // lines such as Allow or Content-Range there before refusing.
    res.status = status;
    const std::string reason = HttpReason(status);
    res.contentType = "text/html";
    res.body = "<html><head><title>" + std::to_string(status) + " " + reason +
               "</title></head>\n<body>\n<h1>" + reason + "</h1>\n<p>" + detail +
               "</p>\n</body></html>\n";
}

// Day and month names come from fixed English tables, because strftime would follow the locale.
// Time 0 gives "Thu, 01 Jan 1970 00:00:00 GMT". Get compares this exact text with If-Range, so a
// change of format makes clients' stored dates stop matching.
std::string HttpDate(time_t time)
{
    static const char *const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    tm utc{};
    gmtime_r(&time, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[utc.tm_wday],
                  utc.tm_mday, kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min,
                  utc.tm_sec);
    return text;
}

// A decimal number; values beyond the 64-bit range saturate.
bool Digits(std::string_view text, int64_t &value)
{
    // Only digits pass: a sign, an inner space or an empty text is refused, and value is then left
    // untouched.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    value = 0;
    // The test runs before the multiplication, so value * 10 + 9 cannot overflow. Once saturated,
    // value stays at INT64_MAX, since that is itself above the limit.
    for (const char c : text)
        value = value > (INT64_MAX - 9) / 10 ? INT64_MAX : value * 10 + (c - '0');
    return true;
}

// Strips spaces and tabs only. The result is a view into the caller's characters and is valid only
// as long as they are.
std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Decides the answer in Get: Ignored sends the whole file with 200, Satisfiable sends a part with
// 206, Unsatisfiable is refused with 416.
enum class Range { Ignored, Satisfiable, Unsatisfiable };

// A Range header against a file of size bytes. Only one byte range is honoured; another unit,
// a malformed value or several ranges leave the header ignored (the whole file is sent).
Range ReadRange(std::string_view header, int64_t size, int64_t &first, int64_t &last)
{
    // The outputs first and last may be written even when the result is Ignored, so a caller may
    // use them only after Satisfiable.
    const size_t equals = header.find('=');
    if (equals == std::string_view::npos)
        return Range::Ignored;
    const std::string_view unit = Trimmed(header.substr(0, equals));
    // The length is tested first, so exactly five bytes are copied for the comparison, which
    // ignores case as range units require.
    if (unit.size() != 5 || QByteArray(unit.data(), 5).toLower() != "bytes")
        return Range::Ignored;
    const std::string_view set = Trimmed(header.substr(equals + 1));
    const size_t dash = set.find('-');
    if (set.find(',') != std::string_view::npos || dash == std::string_view::npos)
        return Range::Ignored;
    const std::string_view from = Trimmed(set.substr(0, dash));
    const std::string_view to = Trimmed(set.substr(dash + 1));
    // With "bytes=-500" and a file of 2000 bytes the range is 1500 to 1999. A suffix longer than
    // the file starts at 0 and so covers all of it. An empty file has no last byte to name, so the
    // header is ignored there.
    if (from.empty()) { // the last bytes
        int64_t suffix = 0;
        if (!Digits(to, suffix) || size == 0)
            return Range::Ignored;
        if (suffix == 0)
            return Range::Unsatisfiable;
        first = std::max<int64_t>(0, size - suffix);
        last = size - 1;
        return Range::Satisfiable;
    }
    // Stays at the maximum for an open end such as "bytes=100-" and is cut to the file's last byte
    // below. "bytes=500-9999" of 2000 bytes becomes 500 to 1999, while a reversed "9-5" is
    // ignored.
    last = INT64_MAX;
    if (!Digits(from, first) || (!to.empty() && !Digits(to, last)) || last < first)
        return Range::Ignored;
    if (first >= size)
        return Range::Unsatisfiable;
    last = std::min(last, size - 1);
    return Range::Satisfiable;
}

// Answers requests from one folder. Answer picks Get or Bag by method and path, and both obtain
// their file through Open, which either returns a descriptor or has already written the refusal. A
// descriptor put into res.file belongs to the response; on the other ways out the method that
// opened it closes it. The object does not change after construction.
class FileServer
{
public:
    explicit FileServer(const QString &root)
    {
        char real[PATH_MAX];
        struct stat info
        {
        };
        // The root is stored in resolved form because Open compares it as a prefix with resolved
        // file paths. If the folder is missing or is no folder, m_root stays empty and Valid
        // returns false.
        if (::realpath(QFile::encodeName(root).constData(), real) && ::stat(real, &info) == 0 &&
            S_ISDIR(info.st_mode))
            m_root = real;
    }

    bool Valid() const { return !m_root.empty(); }

    void Answer(const HttpRequest &req, HttpResponse &res) const
    {
        if (req.method == "GET" || req.method == "HEAD") {
            // HEAD shares the GET code and so gets the same headers and length, but Get does not
            // apply a Range header to it.
            Get(req, res);
        } else if (req.method == "POST") {
            if (req.path == "/qzwebbag")
                Bag(req, res);
            else
                Refuse(res, 404, "The requested file was not found.");
        } else {
            res.headers = "Allow: GET, HEAD, POST\r\n";
            Refuse(res, 405, "The method is not supported.");
        }
    }

private:
    // The open file a request path names, or -1 with a refusal written into res.
    int Open(std::string_view path, HttpResponse &res, struct stat &info) const
    {
        if (!path.empty() && path.front() == '/')
            path.remove_prefix(1);
        // The baggage endpoint's paths have up to kMaxBagPath bytes after the leading "/".
        if (path.size() > kMaxBagPath) {
            Refuse(res, 414, "The path is too long.");
            return -1;
        }
        std::string relative;
        // Each round takes the text up to the next "/" and drops empty parts, so "a//b/" becomes
        // "/a/b". A missing slash is clamped to the path's length; start then moves one past it,
        // which ends the loop. An empty path yields the root folder, which the regular-file test
        // below turns into a 404.
        for (size_t start = 0; start <= path.size();) {
            const size_t slash = std::min(path.find('/', start), path.size());
            const std::string_view part = path.substr(start, slash - start);
            // Only a whole ".." component is refused; a name like "a..b" passes. A NUL must not
            // get through, because c_str() would end the path there and a different file would be
            // looked up.
            if (part == ".." || part.find('\\') != std::string_view::npos ||
                part.find('\0') != std::string_view::npos) {
                Refuse(res, 403, "The path leaves the served folder.");
                return -1;
            }
            if (!part.empty())
                relative.append("/").append(part);
            start = slash + 1;
        }
        char real[PATH_MAX];
        // Resolves symbolic links and "." components, and fails for a name that does not exist.
        if (!::realpath((m_root + relative).c_str(), real)) {
            Refuse(res, 404, "The requested file was not found.");
            return -1;
        }
        // A symbolic link may still point elsewhere.
        const std::string_view resolved(real);
        // The character after the prefix must be a slash, or a root /srv/course would also admit
        // /srv/course2. The index is in range: the prefix matched and the two are not equal, so
        // resolved is longer.
        if (resolved != m_root &&
            (resolved.substr(0, m_root.size()) != m_root || resolved[m_root.size()] != '/')) {
            Refuse(res, 403, "The path leaves the served folder.");
            return -1;
        }
        const int fd = ::open(real, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            if (errno == EACCES)
                Refuse(res, 403, "The file cannot be read.");
            else
                Refuse(res, 404, "The requested file was not found.");
            return -1;
        }
        // The test uses the open descriptor, so type, size and time describe the very file that
        // will be sent, even if the name is replaced meanwhile. A folder can be opened for reading
        // and is turned away here.
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            ::close(fd);
            Refuse(res, 404, "The requested file was not found.");
            return -1;
        }
        return fd;
    }

    void Get(const HttpRequest &req, HttpResponse &res) const
    {
        struct stat info
        {
        };
        const int fd = Open(req.path, res, info);
        if (fd < 0)
            return;
        const int64_t size = info.st_size;
        const std::string modified = HttpDate(info.st_mtime);
        res.headers = "Last-Modified: " + modified + "\r\nAccept-Ranges: bytes\r\n";
        int64_t first = 0;
        int64_t last = size - 1;
        // Ranges apply to GET only, and with If-Range only while the file is unchanged.
        Range range = Range::Ignored;
        // If-Range counts only when its text equals our Last-Modified value exactly. An entity tag
        // or another spelling of the date leads to the whole file, which is the safe reading of
        // that header.
        if (req.method == "GET" && !req.range.empty() &&
            (!req.hasIfRange || req.ifRange == modified))
            range = ReadRange(req.range, size, first, last);
        // The descriptor is not in res yet, so nobody else would close it. The header with the
        // file's size goes in before Refuse, which keeps it.
        if (range == Range::Unsatisfiable) {
            ::close(fd);
            res.headers += "Content-Range: bytes */" + std::to_string(size) + "\r\n";
            Refuse(res, 416, "The requested range cannot be satisfied.");
            return;
        }
        if (range == Range::Satisfiable) {
            res.status = 206;
            res.headers += "Content-Range: bytes " + std::to_string(first) + "-" +
                           std::to_string(last) + "/" + std::to_string(size) + "\r\n";
        }
        res.file = fd;
        res.offset = range == Range::Satisfiable ? first : 0;
        // Both ends are inclusive, hence the + 1: 500 to 999 is 500 bytes.
        res.count = range == Range::Satisfiable ? last - first + 1 : size;
    }

    // The body is a type byte, a little-endian 16-bit path length, the path and, for 0xA2 only, a
    // 32-bit position and a 32-bit count. With a 5-byte path that makes 8 bytes for 0xA1 and 16
    // for 0xA2.
    void Bag(const HttpRequest &req, HttpResponse &res) const
    {
        const std::string &body = req.body;
        if (body.size() < 3) {
            Refuse(res, 400, "Malformed baggage request.");
            return;
        }
        // The cast matters: where char is signed, 0xA1 would be negative and never equal the
        // constants below.
        const quint8 type = quint8(body[0]);
        const quint16 length = qFromLittleEndian<quint16>(body.data() + 1);
        // The body must have exactly this size. That also guarantees that the path and the two
        // numbers read further down lie inside it.
        const size_t expected = 3 + size_t(length) + (type == 0xA2 ? 8 : 0);
        if ((type != 0xA1 && type != 0xA2) || body.size() != expected) {
            Refuse(res, 400, "Malformed baggage request.");
            return;
        }
        if (length > kMaxBagPath) {
            Refuse(res, 414, "The path is too long.");
            return;
        }
        struct stat info
        {
        };
        const int fd = Open(std::string_view(body).substr(3, length), res, info);
        if (fd < 0)
            return;
        const int64_t size = info.st_size;
        if (type == 0xA1) {
            ::close(fd);
            // The reply has only 32 bits for the size, and a truncated number would mislead the
            // client.
            if (size > int64_t(UINT32_MAX)) {
                Refuse(res, 413, "The file is too large for the baggage endpoint.");
                return;
            }
            // A size of 1000 is sent as the bytes E8 03 00 00.
            char answer[4];
            qToLittleEndian<quint32>(quint32(size), answer);
            res.body.assign(answer, 4);
            return;
        }
        // Both numbers are widened to 64 bits, so their sum cannot wrap. Unlike a Range header, a
        // request that runs past the end is refused, not shortened; a count of 0 exactly at the
        // end is allowed.
        const int64_t position = qFromLittleEndian<quint32>(body.data() + 3 + length);
        const int64_t count = qFromLittleEndian<quint32>(body.data() + 7 + length);
        if (position + count > size) {
            ::close(fd);
            Refuse(res, 416, "The requested range cannot be satisfied.");
            return;
        }
        res.file = fd;
        res.offset = position;
        res.count = count;
    }

    std::string m_root;
};

} // namespace

int RunServe(const QStringList &args)
{
    TCommandLine line(QStringLiteral("korvata-bag serve DIR [--bind ADDR] [--port N]"),
                      QStringLiteral("Serves the files below DIR over HTTP for remote courses, "
                                     "one log line per request on standard output."));
    line.AddOption({QStringLiteral("bind")},
                   QStringLiteral("The address to listen on (default 127.0.0.1)."),
                   QStringLiteral("ADDR"));
    line.AddOption({QStringLiteral("port")},
                   QStringLiteral("The port to listen on (default 8080; 0: a free port)."),
                   QStringLiteral("N"));
    if (!line.Parse(args, 1, 1))
        return 0;
    const QString dir = line.Positional().first();
    const QString bind = line.IsSet(QStringLiteral("bind")) ? line.Value(QStringLiteral("bind"))
                                                            : QStringLiteral("127.0.0.1");
    const int port = int(line.Integer(QStringLiteral("port"), 8080, 0, 65535));
    // Must be declared before the server, whose handler holds a reference to it; destruction in
    // reverse order keeps that reference valid.
    const FileServer files(dir);
    if (!files.Valid()) {
        std::fprintf(stderr, "korvata-bag: \"%s\" is not a folder\n", qPrintable(dir));
        return 1;
    }
    // The body limit is 3 bytes for type and length, 1024 for the path, 8 for position and count,
    // and 1024 spare: 2059. Slightly oversized requests thus still reach Bag and get its specific
    // refusal.
    HttpServer server(
        [&files](const HttpRequest &req, HttpResponse &res) { files.Answer(req, res); }, stdout,
        [](int status, HttpResponse &res) { Refuse(res, status, "The request cannot be served."); },
        3 + kMaxBagPath + 8 + 1024);
    const std::string host = bind.toStdString();
    const int bound = server.Listen(host, port);
    if (bound < 0) {
        if (port == 0)
            std::fprintf(stderr, "korvata-bag: cannot listen on %s\n", host.c_str());
        else
            std::fprintf(stderr, "korvata-bag: cannot listen on %s:%d\n", host.c_str(), port);
        return 1;
    }
    // Prints the port really bound, which differs from the option when that is 0. The flush lets a
    // program reading through a pipe learn the address before Run blocks.
    std::printf("http://%s:%d/\n", host.c_str(), bound);
    std::fflush(stdout);
    return server.Run() ? 0 : 1;
}
