// SPDX-License-Identifier: MIT
// Remote reading on loopback, each figure a ratio against a baseline of the same run:
// - a 50 MB item through THttpStream against `curl -o /dev/null` of the same URL (nginx);
// - `korvata-designer export` of the large generated course's plans with the course on nginx
//   ("http://") and on korvata-bag serve ("httpbag://"), cold and warm, against the same
//   export of the local course, with the requests the servers logged.
// Needs nginx, curl, and korvata-gen, korvata-designer and korvata-bag (built beside this
// program).
#include "baggage/baggage.h"
#include "baggage/httpstream.h"
#include "util/messageservice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include <zip.h>

namespace {

// 50 << 20 is 52,428,800 bytes, exactly 50 blocks of 1 MiB. The write loop in Fixture adds whole
// blocks, so a size that is no multiple of the block would leave big.bin longer than this
// constant.
constexpr qint64 kBigItem = 50ll << 20;

// nginx on 127.0.0.1 serving a folder with one big file.
class Fixture
{
public:
    Fixture()
    {
        const QString root = m_root.path();
        QFile big(root + "/big.bin");
        big.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, 0);
        // The pattern starts 7, 38, 69 and wraps at a byte: i = 9 gives 286, stored as 30. It
        // repeats after 256 bytes, because 31 is odd.
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 + 7);
        for (qint64 i = 0; i < kBigItem; i += block.size())
            big.write(block);
        // Closing flushes what QFile still buffers, so the file has its full length on disk before
        // nginx serves it.
        big.close();
        {
            // Listening on port 0 lets the system pick a free port. The inner scope then destroys
            // the probe, which releases the port for nginx to bind.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            m_port = probe.serverPort();
        }
        const QString prefix = m_nginxDir.path();
        QFile conf(prefix + "/nginx.conf");
        conf.open(QIODevice::WriteOnly);
        // With daemon and master process off, nginx stays the one process that QProcess started,
        // so terminate() reaches the server itself. The pid, log and temp paths all point into the
        // temporary folder, so none of them needs write access to system folders.
        conf.write(QStringLiteral("daemon off;\nmaster_process off;\npid %1/nginx.pid;\n"
                                  "error_log %1/error.log;\nevents {}\nhttp {\n access_log off;\n"
                                  " client_body_temp_path %1/b;\n proxy_temp_path %1/p;\n"
                                  " fastcgi_temp_path %1/f;\n uwsgi_temp_path %1/u;\n"
                                  " scgi_temp_path %1/s;\n sendfile on;\n"
                                  " server { listen 127.0.0.1:%2; root %3; }\n}\n")
                       .arg(prefix)
                       .arg(m_port)
                       .arg(root)
                       .toUtf8());
        conf.close();
        m_nginx.start("/usr/sbin/nginx",
                      {"-p", prefix, "-c", conf.fileName(), "-e", prefix + "/error.log"});
        // A started process is not yet a listening one, so the port is polled for up to 30 s.
        // Without this the first transfer could be refused.
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, m_port);
            if (probe.waitForConnected(500))
                break;
            QThread::msleep(50);
        }
    }
    ~Fixture()
    {
        m_nginx.terminate();
        // Waits for nginx to end before the members, and with them the temporary folders it works
        // in, are destroyed.
        m_nginx.waitForFinished(10000);
    }
    QString Url(const QString &name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(name);
    }
    QString Local(const QString &name) const { return m_root.filePath(name); }

private:
    // Members are destroyed in reverse order, so the process object goes before both folders. Keep
    // the folders declared first.
    QTemporaryDir m_root;
    QTemporaryDir m_nginxDir;
    QProcess m_nginx;
    quint16 m_port = 0;
};

Fixture &Shared()
{
    // Built on the first call, so a run that filters this benchmark out neither writes the 50 MB
    // file nor starts nginx.
    static Fixture fixture;
    return fixture;
}

void BM_BigItemAgainstCurl(benchmark::State &state)
{
    // The first call of Shared() does the whole setup here, ahead of the timed loop.
    const QString url = Shared().Url("big.bin");
    QByteArray buffer(kBigItem, Qt::Uninitialized);
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The stream is built after the timer starts, so its setup counts as ours, just as curl's
        // process start counts as its own. Its destructor runs at the end of the iteration,
        // outside both sums.
        THttpStream stream(nullptr, false, false, "big.bin", url);
        if (stream.Read(buffer.data(), kBigItem) != kBigItem)
            state.SkipWithError("short read");
        ours += double(timer.nsecsElapsed());
        timer.restart();
        QProcess curl;
        curl.start("curl", {"-s", "-o", "/dev/null", url});
        curl.waitForFinished(120000);
        theirs += double(timer.nsecsElapsed());
    }
    // Speed of ours relative to curl's: 1.0 is as fast, 0.5 half as fast.
    state.counters["speed_vs_curl"] = theirs / ours;
    // Bytes per nanosecond times 1e3 is 10^6 bytes per second. Three reads, 157,286,400 bytes, in
    // 300,000,000 ns give 0.524 bytes per ns, or about 524 MB/s.
    state.counters["MB_per_s"] = double(kBigItem) * double(state.iterations()) / ours * 1e3;
}
// The time the library prints covers both transfers of an iteration; the counters hold the figures
// to compare.
BENCHMARK(BM_BigItemAgainstCurl)->Unit(benchmark::kMillisecond)->Iterations(3);

// The export of the large course's plans by the real program, with the course named by the
// plan documents as a local file, by "http://" on nginx and by "httpbag://" on korvata-bag
// serve: cold (empty URL cache) and warm (the cache of the cold run), as ratios against the
// local export of the same iteration, and the requests each run sent (from the servers' logs).
class ExportFixture
{
public:
    ExportFixture()
    {
        // The order matters: both servers serve the folder that Generate() fills. A step that
        // fails keeps the later ones from starting and leaves m_ok false.
        m_ok = Generate() && StartNginx() && StartServe();
        if (!m_ok)
            return;
        // The locations contain the ports, so the plans can be rewritten only after both servers
        // are up.
        m_plans["http"] =
            Rewritten(QStringLiteral("http://127.0.0.1:%1/course.bag").arg(m_nginxPort));
        m_plans["httpbag"] =
            Rewritten(QStringLiteral("httpbag://127.0.0.1:%1/course.bag").arg(m_servePort));
        m_ok = !m_plans["http"].isEmpty() && !m_plans["httpbag"].isEmpty();
    }
    ~ExportFixture()
    {
        // This also runs after a failed setup. For a process that was never started,
        // waitForFinished() returns false and kill() has no effect.
        for (QProcess *process : {&m_serve, &m_nginx}) {
            process->terminate();
            if (!process->waitForFinished(10000))
                process->kill();
        }
    }
    bool Ok() const { return m_ok; }
    QString Root() const { return m_root.path(); }
    QString Plans(const QString &scheme) const { return m_plans.value(scheme); }
    // Requests the server of a scheme has logged so far.
    qint64 Requests(const QString &scheme) const
    {
        // The whole log is counted afresh on each call, so a caller takes the difference of two
        // calls to get the requests of one run. nginx writes a line per request; the serve log
        // begins with an address line, so there the request path is counted instead of line ends.
        QFile log(scheme == QLatin1String("http") ? m_logs.filePath("access.log")
                                                  : m_logs.filePath("serve.log"));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        const QByteArray text = log.readAll();
        return scheme == QLatin1String("http") ? text.count('\n') : text.count(" /qzwebbag ");
    }

private:
    static QString Tool(const QString &name)
    {
        return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    }
    bool Generate()
    {
        QProcess gen;
        gen.start(Tool("korvata-gen"), {"--preset", "large", "--out", m_root.path()});
        // Allows 30 minutes. The file check catches a generator that exits with 0 but leaves no
        // course.
        return gen.waitForFinished(1800000) && gen.exitCode() == 0 &&
               QFile::exists(m_root.filePath("course_CORE.ZIP"));
    }
    bool StartNginx()
    {
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            m_nginxPort = probe.serverPort();
        }
        const QString prefix = m_logs.path();
        QFile conf(prefix + "/nginx.conf");
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        // Unlike the configuration in Fixture, this one keeps an access log, which Requests()
        // counts.
        conf.write(QStringLiteral("daemon off;\nmaster_process off;\npid %1/nginx.pid;\n"
                                  "error_log %1/error.log;\nevents {}\nhttp {\n"
                                  " access_log %1/access.log;\n"
                                  " client_body_temp_path %1/b;\n proxy_temp_path %1/p;\n"
                                  " fastcgi_temp_path %1/f;\n uwsgi_temp_path %1/u;\n"
                                  " scgi_temp_path %1/s;\n sendfile on;\n"
                                  " server { listen 127.0.0.1:%2; root %3; }\n}\n")
                       .arg(prefix)
                       .arg(m_nginxPort)
                       .arg(m_root.path())
                       .toUtf8());
        conf.close();
        m_nginx.start("/usr/sbin/nginx",
                      {"-p", prefix, "-c", conf.fileName(), "-e", prefix + "/error.log"});
        // waitForStarted() reports a missing nginx at once, which saves polling the port for the
        // full 30 s.
        return m_nginx.waitForStarted(10000) && WaitForPort(m_nginxPort);
    }
    bool StartServe()
    {
        // Its log of one line per request goes to a file; the first line names the address.
        const QString log = m_logs.filePath("serve.log");
        // Must be set before start(). Requests() later reads the same file.
        m_serve.setStandardOutputFile(log);
        m_serve.start(Tool("korvata-bag"), {"serve", m_root.path(), "--port", "0"});
        QDeadlineTimer deadline(60000);
        while (!deadline.hasExpired() && m_serve.state() != QProcess::NotRunning) {
            // Opened anew in each pass, so reading starts again at the first line.
            QFile file(log);
            const QByteArray line = file.open(QIODevice::ReadOnly) ? file.readLine() : QByteArray();
            // A line without its end may still be half written, and a port cut from 8123 to 81
            // would parse as a valid number.
            if (line.endsWith('\n')) {
                const QString first = QString::fromUtf8(line).trimmed();
                m_servePort = quint16(first.section(':', -1).remove('/').toUInt());
                return m_servePort != 0 && WaitForPort(m_servePort);
            }
            QThread::msleep(50);
        }
        return false;
    }
    static bool WaitForPort(quint16 port)
    {
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired()) {
            QTcpSocket probe;
            probe.connectToHost(QHostAddress::LocalHost, port);
            if (probe.waitForConnected(500))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    // The plan archive with the course's name replaced by the location, beside the original.
    QString Rewritten(const QString &location) const
    {
        // The scheme becomes part of the name, plans-http.zip or plans-httpbag.zip, so the two
        // archives don't overwrite each other.
        const QString to =
            m_root.filePath(QStringLiteral("plans-%1.zip").arg(location.section(':', 0, 0)));
        int error = 0;
        zip_t *in = zip_open(QFile::encodeName(m_root.filePath("plans.zip")).constData(),
                             ZIP_RDONLY, &error);
        zip_t *out = zip_open(QFile::encodeName(to).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        if (!in || !out)
            return {};
        std::vector<QByteArray> keep; // libzip reads the buffers at zip_close
        keep.reserve(size_t(zip_get_num_entries(in, 0)));
        for (zip_int64_t i = 0; i < zip_get_num_entries(in, 0); ++i) {
            zip_stat_t st;
            zip_stat_index(in, zip_uint64_t(i), 0, &st);
            zip_file_t *file = zip_fopen_index(in, zip_uint64_t(i), 0);
            QByteArray data(qsizetype(st.size), 0);
            zip_fread(file, data.data(), st.size);
            zip_fclose(file);
            data.replace("Baggage=\"course.bag\"", "Baggage=\"" + location.toLatin1() + "\"");
            keep.push_back(data);
            // The last argument, 0, tells libzip not to free the buffer; it stays owned by keep,
            // which outlives zip_close().
            zip_source_t *source =
                zip_source_buffer(out, keep.back().constData(), zip_uint64_t(data.size()), 0);
            zip_file_add(out, st.name, source, ZIP_FL_OVERWRITE);
        }
        // The input can go before the output is written, since zip_fread() has already copied the
        // entries' bytes.
        zip_discard(in);
        // zip_close() does the actual writing. A failure returns an empty path, which makes the
        // constructor clear m_ok.
        return zip_close(out) == 0 ? to : QString();
    }

    QTemporaryDir m_root;
    QTemporaryDir m_logs;
    QProcess m_nginx;
    QProcess m_serve;
    quint16 m_nginxPort = 0;
    quint16 m_servePort = 0;
    // Maps a scheme, "http" or "httpbag", to the path of its rewritten plan archive.
    QMap<QString, QString> m_plans;
    bool m_ok = false;
};

// One `korvata-designer export` with its own configuration, data and cache folders below
// home; the rows go to a file. Returns the elapsed nanoseconds, or -1 when it failed.
double TimedExport(const QString &root, const QString &plans, const QString &home,
                   const QString &rows)
{
    // Starts from the full environment, so PATH and the like remain, and redirects only the three
    // folders. Passing the same home again reuses its cache, which is what makes a run warm.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    QProcess p;
    // Lets relative names resolve in the course folder, such as the "plans.zip" of the local run.
    p.setWorkingDirectory(root);
    p.setProcessEnvironment(env);
    p.setStandardOutputFile(rows);
    p.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    p.start(QCoreApplication::applicationDirPath() + "/korvata-designer", {"export", plans});
    const bool ok =
        p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    // Read right after the wait, so the figure includes the start of the process as well as the
    // export.
    const double elapsed = double(timer.nsecsElapsed());
    return ok ? elapsed : -1;
}

// An unreadable file looks the same as an empty one. The benchmark therefore rejects an empty
// local result before comparing others with it.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_RemoteExportAgainstLocal(benchmark::State &state)
{
    static ExportFixture fixture;
    if (!fixture.Ok()) {
        state.SkipWithError("could not generate the course or start nginx and korvata-bag serve");
        return;
    }
    const QStringList schemes = {"http", "httpbag"};
    double local = 0;
    QMap<QString, double> cold, warm;
    QMap<QString, qint64> coldRequests, warmRequests;
    for (auto _ : state) {
        // A new folder per iteration gives the first run of each scheme an empty cache, and it is
        // removed when the iteration ends.
        QTemporaryDir run;
        const double localTime = TimedExport(fixture.Root(), "plans.zip", run.filePath("local"),
                                             run.filePath("local.csv"));
        const QByteArray expected = FileBytes(run.filePath("local.csv"));
        if (localTime < 0 || expected.isEmpty()) {
            state.SkipWithError("the local export failed");
            return;
        }
        local += localTime;
        for (const QString &scheme : schemes) {
            const QString home = run.filePath(scheme);
            // Cold must come first: the warm run shares its home and finds the cache it filled.
            for (const bool isWarm : {false, true}) {
                const QString rows = run.filePath(scheme + (isWarm ? "-warm.csv" : "-cold.csv"));
                const qint64 before = fixture.Requests(scheme);
                const double t = TimedExport(fixture.Root(), fixture.Plans(scheme), home, rows);
                // The rows must match the local export byte for byte, so a fast but incomplete
                // remote export yields no figure.
                if (t < 0 || FileBytes(rows) != expected) {
                    state.SkipWithError(
                        qPrintable(scheme + " export failed or differs from the local one"));
                    return;
                }
                (isWarm ? warm : cold)[scheme] += t;
                (isWarm ? warmRequests : coldRequests)[scheme] += fixture.Requests(scheme) - before;
            }
        }
    }
    const double n = double(state.iterations());
    state.counters["local_ms"] = local / n / 1e6;
    for (const QString &scheme : schemes) {
        const std::string name = scheme.toStdString();
        // Both are sums over the same iterations, so their quotient is the ratio of the means: 15
        // s cold against 10 s local gives 1.5.
        state.counters[name + "_cold_vs_local"] = cold[scheme] / local;
        state.counters[name + "_warm_vs_local"] = warm[scheme] / local;
        state.counters[name + "_cold_requests"] = double(coldRequests[scheme]) / n;
        state.counters[name + "_warm_requests"] = double(warmRequests[scheme]) / n;
    }
}
// The printed time of an iteration covers five exports, one local and two per scheme.
BENCHMARK(BM_RemoteExportAgainstLocal)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // Must exist before the fixtures run, as Tool() and TimedExport() ask it for the program's
    // folder.
    QCoreApplication app(argc, argv);
    // Messages go to stderr and are answered at once, with Cancel where it is offered and OK
    // otherwise, so no benchmark waits for a user.
    MessageService::setHandler([](const MessageRequest &request) {
        std::fprintf(stderr, "%s\n", qPrintable(request.text));
        return request.buttons & mbCancel ? mbCancel : mbOK;
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
