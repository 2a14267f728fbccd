// SPDX-License-Identifier: MIT
// Times `korvata-designer migrate` of the generator's large plan archive (1,000 plans of 500
// nodes) onto the generator's second version of its course, as a whole process, against
// `export` of the same archive in the same run (time) and against `edit` rewriting every plan
// (peak resident size, from /usr/bin/time). Run: bench_migration (the courses and the archive
// are generated once into a temporary folder).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct ProcessResult
{
    double seconds = 0;
    long peakKiB = 0;
    bool ok = false;
};

QTemporaryDir &dataFolder()
{
    static QTemporaryDir dir;
    return dir;
}

std::string inData(const char *name)
{
    return dataFolder().filePath(QLatin1String(name)).toStdString();
}

// Runs args with standard output to /dev/null: wall time and peak resident size, the peak from
// /usr/bin/time, whose own small process forks the command.
ProcessResult runProcess(const std::vector<std::string> &args)
{
    const std::string report = inData("time.txt");
    std::vector<std::string> command{"/usr/bin/time", "-f", "%M", "-o", report};
    command.insert(command.end(), args.begin(), args.end());
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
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
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!r.ok)
        std::fprintf(stderr, "%s %s failed\n", args[0].c_str(), args[1].c_str());
    return r;
}

// The large preset's course (v1, with its plans) and its second version (v2).
void generate()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString gen = QStringLiteral(KORVATA_BIN_DIR "/korvata-gen");
    const QString v1 = QString::fromStdString(inData("v1"));
    QProcess::execute(
        gen, {QStringLiteral("--preset"), QStringLiteral("large"), QStringLiteral("--out"), v1});
    QProcess::execute(gen, {QStringLiteral("--update-of"), v1, QStringLiteral("--seed"),
                            QStringLiteral("2"), QStringLiteral("--out"),
                            QString::fromStdString(inData("v2"))});
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Each iteration runs the export, the migration and the edit back to back on the same archive,
// so that the figures of an iteration share the machine's state.
void BM_MigrateVsExport(benchmark::State &state)
{
    generate();
    const std::string designer = KORVATA_BIN_DIR "/korvata-designer";
    const std::string plans = inData("v1/plans.zip");
    const std::string migrated = inData("migrated.zip");
    const std::string edited = inData("edited.zip");
    std::vector<double> exportSeconds, migrateSeconds, editSeconds;
    long exportPeak = 0, migratePeak = 0, editPeak = 0;
    for (auto _ : state) {
        QFile::remove(QString::fromStdString(migrated));
        QFile::remove(QString::fromStdString(edited));
        const ProcessResult e = runProcess({designer, "export", plans});
        const ProcessResult m =
            runProcess({designer, "migrate", plans, "--from", inData("v1/course.bag"), "--to",
                        inData("v2/course.bag"), "-o", migrated});
        // The edit rewrites every plan, as the migration does.
        const ProcessResult d = runProcess({designer, "edit", plans, "--reset", "", "-o", edited});
        if (!e.ok || !m.ok || !d.ok) {
            state.SkipWithError("a command failed");
            return;
        }
        exportSeconds.push_back(e.seconds);
        migrateSeconds.push_back(m.seconds);
        editSeconds.push_back(d.seconds);
        exportPeak = std::max(exportPeak, e.peakKiB);
        migratePeak = std::max(migratePeak, m.peakKiB);
        editPeak = std::max(editPeak, d.peakKiB);
        state.SetIterationTime(m.seconds);
    }
    state.counters["migrate_s"] = median(migrateSeconds);
    state.counters["export_s"] = median(exportSeconds);
    state.counters["edit_s"] = median(editSeconds);
    // Target: at most 2.
    state.counters["time_vs_export"] = median(migrateSeconds) / median(exportSeconds);
    state.counters["migrate_peak_MiB"] = double(migratePeak) / 1024;
    state.counters["edit_peak_MiB"] = double(editPeak) / 1024;
    state.counters["export_peak_MiB"] = double(exportPeak) / 1024;
    // Target: about 1 (a few plans held at a time, as the edit holds them).
    state.counters["peak_vs_edit"] = double(migratePeak) / double(std::max(1L, editPeak));
}
BENCHMARK(BM_MigrateVsExport)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
