// SPDX-License-Identifier: MIT
// Remote reading on loopback, each figure a ratio against a baseline of the same run:
// - a 50 MB item through THttpStream against `curl -o /dev/null` of the same URL (nginx);
// - opening the large generated course over HTTP with a cold and a warm URL cache against
//   opening it locally, with the requests and bytes moved.
// Needs nginx, curl and korvata-gen (built beside this program).
#include "baggage/baggage.h"
#include "baggage/httpstream.h"
#include "baggage/urlcache.h"
#include "util/messageservice.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// Serves a generated folder through a private nginx and compares reading from it with curl and
// with the local file. Shared starts the server on first use, and both benchmarks get their URLs
// and paths from it. Its constructor needs the QCoreApplication made in main, because it looks up
// the program's folder to find the generator. The course benchmark also switches the process-wide
// cache folder of TUrlCache between its openings, so the order of its steps decides what counts as
// cold or warm.
constexpr qint64 kBigItem = 50ll << 20;

// nginx on 127.0.0.1 serving one folder, for the whole program.
class Fixture
{
public:
    Fixture()
    {
        const QString root = m_root.path();
        QFile big(root + "/big.bin");
        big.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, 0);
        // A byte pattern that repeats every 256 positions, since 31 is odd: position 10 gives 317,
        // which is 61 as a byte.
        for (int i = 0; i < block.size(); ++i)
            block[i] = char(i * 31 + 7);
        // The item size is an exact multiple of the 1 MiB block, so 50 writes produce it without a
        // remainder.
        for (qint64 i = 0; i < kBigItem; i += block.size())
            big.write(block);
        big.close();
        QProcess gen;
        gen.start(QCoreApplication::applicationDirPath() + "/korvata-gen",
                  {"--preset", "large", "--out", root});
        // Allows half an hour, as the default wait of QProcess is only 30 seconds.
        gen.waitForFinished(1800000);
        {
            // Listening on port 0 makes the system choose a free port. The inner scope closes the
            // probe again before nginx has to bind the same port.
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            m_port = probe.serverPort();
        }
        const QString prefix = m_nginxDir.path();
        QFile conf(prefix + "/nginx.conf");
        conf.open(QIODevice::WriteOnly);
        // With daemon and master_process off, nginx stays the one process that QProcess started,
        // so terminate in the destructor reaches the server itself. The pid file, logs and
        // temporary paths all lie in the private folder, away from any system-wide nginx.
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
        QDeadlineTimer deadline(30000);
        // nginx is started asynchronously, so connections are tried until one succeeds, for at
        // most about 30 seconds. Otherwise the first benchmark could meet a port where nothing
        // listens yet.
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
        // The server should be gone before the members are destroyed, as that removes the folders
        // it serves from and writes to.
        m_nginx.waitForFinished(10000);
    }
    QString Url(const QString &name) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(name);
    }
    QString Local(const QString &name) const { return m_root.filePath(name); }

private:
    QTemporaryDir m_root;
    QTemporaryDir m_nginxDir;
    QProcess m_nginx;
    quint16 m_port = 0;
};

Fixture &Shared()
{
    static Fixture fixture;
    return fixture;
}

void BM_BigItemAgainstCurl(benchmark::State &state)
{
    const QString url = Shared().Url("big.bin");
    // Allocated once outside the timing; the contents need no initial value because the read
    // overwrites them.
    QByteArray buffer(kBigItem, Qt::Uninitialized);
    double ours = 0;
    double theirs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The stream is made after the timer starts, so any work in its constructor counts, just
        // as curl's process start counts on the other side.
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
    // Bytes per nanosecond times 1000 is millions of bytes per second: 52,428,800 bytes in 100 ms,
    // or 1e8 ns, gives about 524.
    state.counters["MB_per_s"] = double(kBigItem) * double(state.iterations()) / ours * 1e3;
}
BENCHMARK(BM_BigItemAgainstCurl)->Unit(benchmark::kMillisecond)->Iterations(3);

// Opens the course and reads every item whole, as the table store does when a course opens.
qint64 OpenCourse(const QString &location, TBaggageStreamOptions options)
{
    // A new object for each call, so nothing held in the baggage itself carries over from one
    // opening to the next.
    TBaggage bag;
    bag.Initialize("/BAG=" + location);
    qint64 bytes = 0;
    for (const TBagObject *object : bag.Objects())
        for (const TBagEntry &entry : object->Entries)
            bytes += bag.CreateStream(entry.Name(), options)->ReadAll().size();
    return bytes;
}

void BM_OpenCourseRemoteAgainstLocal(benchmark::State &state)
{
    Fixture &fixture = Shared();
    const TBaggageStreamOptions remoteOptions =
        TBaggageStreamOption::CacheAfterRead | TBaggageStreamOption::Buffered;
    double local = 0;
    double cold = 0;
    double warm = 0;
    double uncached = 0;
    qint64 coldRequests = 0;
    qint64 coldBytes = 0;
    qint64 warmRequests = 0;
    qint64 warmBytes = 0;
    for (auto _ : state) {
        // The local and uncached openings get a cache folder of their own, new in each iteration,
        // so nothing from an earlier iteration can serve them.
        QTemporaryDir cache;
        TUrlCache::SetFolder(cache.path());
        QElapsedTimer timer;
        timer.start();
        OpenCourse(fixture.Local("course.bag"), {});
        local += double(timer.nsecsElapsed());

        // The transfer alone: nothing is stored for later.
        timer.restart();
        OpenCourse(fixture.Url("course.bag"), {});
        uncached += double(timer.nsecsElapsed());
        // The cold opening must start from an empty folder. It stays in place until the iteration
        // ends, because the warm opening depends on what the cold one stored there.
        QTemporaryDir emptyCache;
        TUrlCache::SetFolder(emptyCache.path());

        // The totals run on for the whole program, so each opening is counted as the difference
        // from values taken just before it.
        qint64 requests = THttpStream::TotalRequests();
        qint64 bytes = THttpStream::TotalBytesRead();
        timer.restart();
        OpenCourse(fixture.Url("course.bag"), remoteOptions);
        cold += double(timer.nsecsElapsed());
        coldRequests += THttpStream::TotalRequests() - requests;
        coldBytes += THttpStream::TotalBytesRead() - bytes;

        requests = THttpStream::TotalRequests();
        bytes = THttpStream::TotalBytesRead();
        timer.restart();
        // Same address, options and cache folder as the cold opening; only the stored data makes
        // the difference.
        OpenCourse(fixture.Url("course.bag"), remoteOptions);
        warm += double(timer.nsecsElapsed());
        warmRequests += THttpStream::TotalRequests() - requests;
        warmBytes += THttpStream::TotalBytesRead() - bytes;
    }
    const double n = double(state.iterations());
    // The times are sums over equally many openings, so their quotient equals the ratio of the
    // means. The request and byte counts have no such partner and are divided by the iterations
    // instead.
    state.counters["cold_vs_local"] = cold / local;
    state.counters["warm_vs_local"] = warm / local;
    state.counters["uncached_vs_local"] = uncached / local;
    state.counters["cold_requests"] = double(coldRequests) / n;
    state.counters["cold_bytes"] = double(coldBytes) / n;
    state.counters["warm_requests"] = double(warmRequests) / n;
    state.counters["warm_bytes"] = double(warmBytes) / n;
    state.counters["local_ms"] = local / n / 1e6;
    // The temporary folders from the loop are deleted by now, so the shared setting must not go on
    // naming one of them.
    TUrlCache::SetFolder({});
}
BENCHMARK(BM_OpenCourseRemoteAgainstLocal)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Messages are answered without a user, so a run cannot stall on a question: the text goes to
    // stderr, and the reply is Cancel where that button is offered and OK otherwise.
    MessageService::setHandler([](const MessageRequest &request) {
        std::fprintf(stderr, "%s\n", qPrintable(request.text));
        return request.buttons & mbCancel ? mbCancel : mbOK;
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
