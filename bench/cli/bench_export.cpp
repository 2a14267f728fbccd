// SPDX-License-Identifier: MIT
// Times `korvata-designer export` of the generator's large plan archive (1,000 plans of 500
// nodes naming a generated course) as a whole process, against `unzip -p ARCHIVE > /dev/null`
// in the same run, and reports the wall-time ratio and the peak resident size against the
// uncompressed size of the archive's documents. The same archive with twice the plans shows how
// the time grows. Run: bench_cli (the archives are generated once into a temporary folder).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <numeric>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <zip.h>

namespace {
struct ProcessResult
{
    double seconds = 0;
    long peakKiB = 0;
};

QTemporaryDir &dataFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// Runs args in folder with standard output to /dev/null; wall time and peak resident size.
// The peak comes from /usr/bin/time, whose own small process forks the command: a child forked
// from this larger process would count this process's pages in its peak.
ProcessResult runProcess(const std::vector<std::string> &args, const std::string &folder)
{
    const std::string report = dataFolder().filePath(QStringLiteral("time.txt")).toStdString();
    std::vector<std::string> command{"/usr/bin/time", "-f", "%M", "-o", report};
    command.insert(command.end(), args.begin(), args.end());
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (::chdir(folder.c_str()) != 0)
            _exit(126);
        std::freopen("/dev/null", "w", stdout);
        std::vector<char *> argv;
        for (const auto &a : command)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ProcessResult r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    QFile file(QString::fromStdString(report));
    if (file.open(QIODevice::ReadOnly))
        r.peakKiB = file.readAll().trimmed().split('\n').last().toLong();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
    return r;
}

// The total uncompressed size of the archive's entries.
qint64 uncompressedSize(const QString &path)
{
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!za)
        return 0;
    qint64 total = 0;
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
        zip_stat_t st;
        if (zip_stat_index(za, zip_uint64_t(i), 0, &st) == 0)
            total += qint64(st.size);
    }
    zip_close(za);
    return total;
}

struct Archive
{
    QString folder;
    QString path;
    qint64 uncompressed = 0;
};

// The large preset's course and plans; factor 2 doubles the number of plans.
const Archive &archiveOf(int factor)
{
    static std::map<int, Archive> archives;
    auto it = archives.find(factor);
    if (it != archives.end())
        return it->second;
    Archive a;
    a.folder = dataFolder().filePath(QStringLiteral("x%1").arg(factor));
    QDir().mkpath(a.folder);
    QStringList args{QStringLiteral("--preset"), QStringLiteral("large"), QStringLiteral("--out"),
                     a.folder};
    if (factor != 1)
        args << QStringLiteral("--plans") << QString::number(1000 * factor);
    QProcess::execute(QStringLiteral(KORVATA_BIN_DIR "/korvata-gen"), args);
    a.path = a.folder + QStringLiteral("/plans.zip");
    a.uncompressed = uncompressedSize(a.path);
    return archives.emplace(factor, a).first->second;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each iteration runs unzip and the export back to back, for the archive and for the one with
// twice the plans, so that all four figures of an iteration share the machine's state. The
// machines are shared: besides the ratio of the means, the ratio of the medians, which a slow
// spell in a few runs leaves alone.
void BM_ExportVsUnzip(benchmark::State &state)
{
    const Archive *archives[] = {&archiveOf(1), &archiveOf(2)};
    const std::string designer = KORVATA_BIN_DIR "/korvata-designer";
    std::vector<double> exportSeconds[2], unzipSeconds[2];
    long peak[2] = {};
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const std::string path = archives[k]->path.toStdString();
            const std::string folder = archives[k]->folder.toStdString();
            const ProcessResult u = runProcess({"unzip", "-p", path}, folder);
            const ProcessResult e = runProcess({designer, "export", path}, folder);
            unzipSeconds[k].push_back(u.seconds);
            exportSeconds[k].push_back(e.seconds);
            peak[k] = std::max(peak[k], e.peakKiB);
            if (k == 0)
                state.SetIterationTime(e.seconds);
        }
    }
    const auto sum = [](const std::vector<double> &v) {
        return std::accumulate(v.begin(), v.end(), 0.0);
    };
    const qint64 docs = archives[0]->uncompressed;
    state.counters["export_s"] = median(exportSeconds[0]);
    state.counters["unzip_s"] = median(unzipSeconds[0]);
    state.counters["time_ratio"] = median(exportSeconds[0]) / median(unzipSeconds[0]);
    state.counters["mean_ratio"] = sum(exportSeconds[0]) / sum(unzipSeconds[0]);
    state.counters["rss_MiB"] = double(peak[0]) / 1024.0;
    state.counters["docs_MiB"] = double(docs) / (1024.0 * 1024.0);
    state.counters["rss_ratio"] = double(peak[0]) * 1024.0 / double(docs);
    // Twice the plans: time against the archive's in the same iterations (target at most 2.2),
    // and against unzip of its own archive.
    state.counters["x2_export_s"] = median(exportSeconds[1]);
    state.counters["x2_growth"] = median(exportSeconds[1]) / median(exportSeconds[0]);
    state.counters["x2_time_ratio"] = median(exportSeconds[1]) / median(unzipSeconds[1]);
    state.counters["x2_rss_ratio"] = double(peak[1]) * 1024.0 / double(archives[1]->uncompressed);
}
BENCHMARK(BM_ExportVsUnzip)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
