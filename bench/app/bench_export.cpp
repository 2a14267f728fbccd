// Times `korvata-designer export` of a large plan archive as a whole process, against
// `unzip -p ARCHIVE > /dev/null` in the same run, and reports the ratios and the peak resident
// size against the uncompressed size of the documents. The archive comes from korvata-gen when
// it is built (large preset), otherwise it is written here with the same shape: plans of 500
// nodes (a course, 10 folders of 49 exercises with results).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

namespace {
// Runs two child processes per iteration over one zip archive and turns their wall times and the
// export's peak memory into counters. BM_ExportVsUnzip asks archiveOf for the archive before its
// loop, so building it is not timed, then calls runProcess once for unzip and once for the export.
// archiveOf keeps each archive for the life of the program, in the temporary folder owned by
// dataFolder. makeArchive fills it with the texts of planDocument, which depend on the plan number
// alone.
struct ProcessResult
{
    double seconds = 0;
    long peakKiB = 0;
};

// Runs argv with standard output to /dev/null; wall time and peak resident size.
ProcessResult runProcess(const std::vector<std::string> &args)
{
    // The clock starts before fork, so process creation and program loading count for both
    // commands alike.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only the child's stdout is redirected; the benchmark's own table still prints normally.
        std::freopen("/dev/null", "w", stdout);
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only if execvp fails. _exit leaves without flushing the stdio buffers copied
        // from the parent, which would print them twice.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so the peak of an earlier, larger process cannot
    // leak into it. Linux gives ru_maxrss in KiB.
    wait4(pid, &status, 0, &usage);
    ProcessResult r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakKiB = usage.ru_maxrss;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "%s failed\n", args[0].c_str());
    return r;
}

QByteArray planDocument(int plan)
{
    QByteArray doc = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n";
    doc += "<?params UserName=\"learner" + QByteArray::number(plan % 400) +
           "\" FirstName=\"First\" LastName=\"Last" + QByteArray::number(plan) + "\"?>\r\n";
    doc += "<course Name=\"Course " + QByteArray::number(plan % 3) + "\">\r\n";
    // The number runs on across folders: the first holds 1000 to 1048 and the second starts at
    // 1049, so no exercise ID repeats within a plan.
    int id = 1000;
    for (int f = 0; f < 10; ++f) {
        doc += "<folder Name=\"Unit " + QByteArray::number(f) + "\" ID=\"" +
               QByteArray::number(500 + f) + "\">\r\n";
        // The remainder by 101 keeps the result between 0 and 100: plan 2, exercise 10 gives 14 +
        // 130 = 144, hence 43.
        for (int e = 0; e < 49; ++e, ++id)
            doc += "<exercise ID=\"" + QByteArray::number(id) +
                   "\" States=\"[npsReadOnly,npsTestable,npsDone]\" ContentAvailableCount=\"1\" "
                   "ContentResultSum=\"" +
                   QByteArray::number((plan * 7 + e * 13) % 101) + "\" Elapsed=\"" +
                   QByteArray::number(30 + e) + "\" Date=\"24.12.2008 17:05:00\"/>\r\n";
        doc += "</folder>\r\n";
    }
    doc += "</course>\r\n";
    return doc;
}

struct Archive
{
    QString path;
    qint64 uncompressed = 0;
};

Archive makeArchive(const QString &folder, int plans)
{
    Archive a;
    a.path = folder + QStringLiteral("/plans%1.zip").arg(plans);
    int error = 0;
    zip_t *za = zip_open(QFile::encodeName(a.path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // libzip does not copy these buffers and reads them only in zip_close, so the documents must
    // outlive that call. The final 0 passed to zip_source_buffer leaves their ownership here.
    std::vector<QByteArray> docs;
    docs.reserve(size_t(plans));
    for (int p = 0; p < plans; ++p) {
        docs.push_back(planDocument(p));
        a.uncompressed += docs.back().size();
        zip_source_t *src =
            zip_source_buffer(za, docs.back().constData(), zip_uint64_t(docs.back().size()), 0);
        const QByteArray name = QStringLiteral("plan%1.xml").arg(p).toUtf8();
        zip_file_add(za, name.constData(), src, 0);
    }
    zip_close(za);
    return a;
}

QTemporaryDir &dataFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// References into a std::map survive later insertions, so the one handed out for 500 plans stays
// valid when 1000 is added.
const Archive &archiveOf(int plans)
{
    static std::map<int, Archive> archives;
    auto it = archives.find(plans);
    if (it == archives.end())
        it = archives.emplace(plans, makeArchive(dataFolder().path(), plans)).first;
    return it->second;
}

void BM_ExportVsUnzip(benchmark::State &state)
{
    const Archive &a = archiveOf(int(state.range(0)));
    const std::string designer = KORVATA_BIN_DIR "/korvata-designer";
    const std::string path = a.path.toStdString();
    double exportSeconds = 0, unzipSeconds = 0;
    long peak = 0;
    for (auto _ : state) {
        const ProcessResult u = runProcess({"unzip", "-p", path});
        const ProcessResult e = runProcess({designer, "export", "-o", "/dev/null", path});
        unzipSeconds += u.seconds;
        exportSeconds += e.seconds;
        peak = std::max(peak, e.peakKiB);
        // Only the export's time becomes the reported time; this works together with UseManualTime
        // in the registration.
        state.SetIterationTime(e.seconds);
    }
    state.counters["export_s"] = exportSeconds / double(state.iterations());
    state.counters["unzip_s"] = unzipSeconds / double(state.iterations());
    state.counters["time_ratio"] = exportSeconds / unzipSeconds;
    state.counters["rss_MiB"] = double(peak) / 1024.0;
    state.counters["docs_MiB"] = double(a.uncompressed) / (1024.0 * 1024.0);
    // The peak is in KiB and the documents in bytes: 51200 KiB against 104857600 bytes gives 0.5.
    state.counters["rss_ratio"] = double(peak) * 1024.0 / double(a.uncompressed);
}
BENCHMARK(BM_ExportVsUnzip)
    ->Arg(500)
    ->Arg(1000)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
