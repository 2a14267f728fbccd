// SPDX-License-Identifier: MIT
// Opening a generated course's interfaces in the designer's order (project, dialog, exercise,
// dictionary with its word list, textpool, features), each step timed on its own, at the
// "large" size times KORVATA_BENCH_SCALE (default 1) and twice that. Baseline: reading the
// whole baggage file into memory. BM_OpenInterfacesFigure reports the whole sequence as a
// ratio against that baseline (best of several runs each), with its CPU time and the heap it
// keeps (the bytes malloc has handed out and not got back; the baggage's mapped file pages are
// not heap). A repeated GetText is timed against a QHash lookup; exercise lookups are timed as
// the designer makes them (many lookups of a smaller set) against a QHash lookup.
#include "coursegenerator.h"

#include "baggage/baggage.h"
#include "content/course.h"
#include "content/dialoginterface.h"
#include "content/dictionaryinterface.h"
#include "content/exerciseinterface.h"
#include "content/featureinterface.h"
#include "content/projectinterface.h"
#include "content/textpoolinterface.h"
#include "tables/atable.h"
#include "util/messageservice.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <random>

namespace {
double BaseScale()
{
    const char *env = std::getenv("KORVATA_BENCH_SCALE");
    return env ? std::atof(env) : 1.0;
}

// The course file of a size factor, generated once per seed and size.
QString CoursePath(int factor)
{
    const TGeneratorSizes sizes = TGeneratorSizes::Large().Scaled(BaseScale() * factor);
    const QString path = QDir::temp().filePath(
        QStringLiteral("korvata-bench-%1-%2.bag").arg(BaseScale() * factor).arg(sizes.seed));
    if (!QFile::exists(path))
        GenerateCourse(sizes, path);
    return path;
}

void OpenCourse(TCourse &course, const QString &path)
{
    course.Clear();
    course.Container().Initialize(QStringLiteral("/BAG=") + path);
}

enum Step { kProject, kDialog, kExercise, kDictionary, kTextpool, kFeatures, kStepCount };

void RunStep(TCourse &course, int step)
{
    switch (step) {
    case kProject:
        course.Project().Open(false);
        course.Project().Select(0, false);
        course.Project().SetTranslationLanguage(course.Project().CourseLanguage());
        break;
    case kDialog:
        course.Dialogs().Open(false);
        course.Dialogs().SetOnDemand(true);
        break;
    case kExercise:
        course.Exercises().Open(false);
        course.Exercises().SetDesignerMode(true);
        break;
    case kDictionary:
        course.Dictionary().Open(false);
        course.Dictionary().LoadWords();
        break;
    case kTextpool:
        course.Textpool().Open();
        break;
    case kFeatures:
        course.Features().Load();
        break;
    }
}

// The first count steps of the opening, in order (all of them by default).
void RunSteps(TCourse &course, int count = kStepCount)
{
    for (int s = 0; s < count; ++s)
        RunStep(course, s);
}

double CpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Bytes in use by malloc, over all arenas.
double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// One step of the opening; the steps before it run untimed.
void BM_OpenStep(benchmark::State &state)
{
    const int step = int(state.range(0));
    const QString path = CoursePath(int(state.range(1)));
    MessageRecorder quiet;
    TCourse course;
    OpenCourse(course, path);
    double heap = 0;
    for (auto _ : state) {
        state.PauseTiming();
        course.CloseInterfaces();
        RunSteps(course, step);
        const double heapBefore = HeapBytes();
        state.ResumeTiming();
        RunStep(course, step);
        state.PauseTiming();
        heap = std::max(heap, HeapBytes() - heapBefore);
        state.ResumeTiming();
    }
    course.CloseInterfaces();
    state.counters["heap_MB"] = heap / 1e6;
}

void BM_OpenAll(benchmark::State &state)
{
    const QString path = CoursePath(int(state.range(0)));
    MessageRecorder quiet;
    TCourse course;
    OpenCourse(course, path);
    for (auto _ : state) {
        course.CloseInterfaces();
        RunSteps(course);
    }
    course.CloseInterfaces();
}

double ReadFileSeconds(const QString &path)
{
    QElapsedTimer timer;
    timer.start();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    benchmark::DoNotOptimize(file.readAll());
    return double(timer.nsecsElapsed()) / 1e9;
}

// The designer's whole opening sequence: wall time as a ratio against reading the baggage file
// (best of the runs of each), CPU seconds and heap megabytes kept by the open interfaces.
void BM_OpenInterfacesFigure(benchmark::State &state)
{
    const QString path = CoursePath(int(state.range(0)));
    MessageRecorder quiet;
    TCourse course;
    OpenCourse(course, path);
    double bestOpen = 1e9, bestRead = 1e9, bestCpu = 1e9, heap = 0;
    for (auto _ : state) {
        course.CloseInterfaces();
        const double heapBefore = HeapBytes();
        QElapsedTimer timer;
        const double cpuBefore = CpuSeconds();
        timer.start();
        RunSteps(course);
        bestOpen = std::min(bestOpen, double(timer.nsecsElapsed()) / 1e9);
        bestCpu = std::min(bestCpu, CpuSeconds() - cpuBefore);
        heap = std::max(heap, HeapBytes() - heapBefore);
        bestRead = std::min(bestRead, ReadFileSeconds(path));
    }
    course.CloseInterfaces();
    state.counters["open_ms"] = bestOpen * 1e3;
    state.counters["cpu_ms"] = bestCpu * 1e3;
    state.counters["read_ms"] = bestRead * 1e3;
    state.counters["ratio_vs_read"] = bestOpen / bestRead;
    state.counters["heap_MB"] = heap / 1e6;
}

// The designer's exercise lookups: every exercise node of every plan (many lookups of a
// smaller set of exercises, in random order) asks Find and takes its fields from the record.
void BM_ExerciseFind(benchmark::State &state)
{
    const QString path = CoursePath(1);
    MessageRecorder quiet;
    TCourse course;
    OpenCourse(course, path);
    RunSteps(course);
    TExerciseInterface &ex = course.Exercises();
    std::mt19937 rnd(7);
    std::vector<quint32> ids;
    ex.Table().First();
    std::vector<quint32> all;
    for (; !ex.Table().Eof() && all.size() < 20000; ex.Table().Next())
        all.push_back(quint32(ex.Table().FieldByName(QStringLiteral("ID")).GetAsInteger()));
    for (int i = 0; i < 500000; ++i)
        ids.push_back(all[rnd() % all.size()]);
    for (auto _ : state) {
        quint64 sum = 0;
        for (quint32 id : ids)
            if (const TExerciseInfo *info = ex.Find(id))
                sum += TExerciseInterface::OptionFlagsOf(*info) + info->type + info->category;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(qint64(state.iterations()) * qint64(ids.size()));
    course.CloseInterfaces();
}

void BM_ExerciseFindHashBaseline(benchmark::State &state)
{
    QHash<quint32, quint32> hash;
    std::mt19937 rnd(7);
    for (quint32 i = 0; i < 20000; ++i)
        hash.insert(2000000 + i, i);
    std::vector<quint32> ids;
    for (int i = 0; i < 500000; ++i)
        ids.push_back(2000000 + rnd() % 20000);
    for (auto _ : state) {
        quint64 sum = 0;
        for (quint32 id : ids)
            sum += hash.value(id);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(qint64(state.iterations()) * qint64(ids.size()));
}

// Baseline: the whole baggage file read into memory.
void BM_ReadBaggageFile(benchmark::State &state)
{
    const QString path = CoursePath(int(state.range(0)));
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.readAll());
    }
}

// A text asked for before: answered from the cache, against a plain hash lookup.
void BM_GetTextCached(benchmark::State &state)
{
    const QString path = CoursePath(1);
    MessageRecorder quiet;
    TCourse course;
    OpenCourse(course, path);
    RunSteps(course);
    TTextpoolInterface &tp = course.Textpool();
    for (quint32 id = 1000000; id < 1000100; ++id)
        tp.GetText(id);
    quint32 id = 1000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tp.GetText(id));
        id = id == 1000099 ? 1000000 : id + 1;
    }
    course.CloseInterfaces();
}

void BM_HashLookupBaseline(benchmark::State &state)
{
    QHash<quint32, QString> hash;
    for (quint32 id = 1000000; id < 1000100; ++id)
        hash.insert(id, QStringLiteral("Text %1").arg(id));
    quint32 id = 1000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(hash.value(id));
        id = id == 1000099 ? 1000000 : id + 1;
    }
}

void StepArgs(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"step", "size"});
    for (int size : {1, 2})
        for (int step = 0; step < kStepCount; ++step)
            b->Args({step, size});
}
} // namespace

BENCHMARK(BM_ReadBaggageFile)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenStep)->Apply(StepArgs)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenAll)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OpenInterfacesFigure)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ExerciseFind)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExerciseFindHashBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetTextCached);
BENCHMARK(BM_HashLookupBaseline);
BENCHMARK_MAIN();
