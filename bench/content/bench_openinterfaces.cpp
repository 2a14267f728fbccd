// Opening a generated course's interfaces in the designer's order (project, dialog, exercise,
// dictionary with its word list, textpool, features), each step timed on its own, at the
// "large" size times KORVATA_BENCH_SCALE (default 1) and twice that. Baseline: reading the
// whole baggage file into memory. A repeated GetText is timed against a QHash lookup.
#include "coursegenerator.h"

#include "baggage/baggage.h"
#include "content/dialoginterface.h"
#include "content/dictionaryinterface.h"
#include "content/exerciseinterface.h"
#include "content/featureinterface.h"
#include "content/projectinterface.h"
#include "content/textpoolinterface.h"
#include "util/messageservice.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <benchmark/benchmark.h>
#include <cstdlib>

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

void CloseAll()
{
    FeatureInterface().Clear();
    ProjectInterface().Close();
    DialogInterface().Close();
    ExerciseInterface().Close();
    TextpoolInterface().Close();
    DictionaryInterface().Close();
    TextpoolInterface().ClearAllCaches();
}

void OpenCourse(const QString &path)
{
    CloseAll();
    Baggage().Clear();
    Baggage().Initialize(QStringLiteral("/BAG=") + path);
}

enum Step { kProject, kDialog, kExercise, kDictionary, kTextpool, kFeatures, kStepCount };

void RunStep(int step)
{
    switch (step) {
    case kProject:
        ProjectInterface().Open(false);
        ProjectInterface().Select(0, false);
        ProjectInterface().SetTranslationLanguage(ProjectInterface().CourseLanguage());
        break;
    case kDialog:
        DialogInterface().Open(false);
        DialogInterface().SetOnDemand(true);
        break;
    case kExercise:
        ExerciseInterface().Open(false);
        ExerciseInterface().SetDesignerMode(true);
        break;
    case kDictionary:
        DictionaryInterface().Open(false);
        DictionaryInterface().LoadWords();
        break;
    case kTextpool:
        TextpoolInterface().Open();
        break;
    case kFeatures:
        FeatureInterface().Load();
        break;
    }
}

// One step of the opening; the steps before it run untimed.
void BM_OpenStep(benchmark::State &state)
{
    const int step = int(state.range(0));
    const QString path = CoursePath(int(state.range(1)));
    MessageRecorder quiet;
    OpenCourse(path);
    for (auto _ : state) {
        state.PauseTiming();
        CloseAll();
        for (int s = 0; s < step; ++s)
            RunStep(s);
        state.ResumeTiming();
        RunStep(step);
    }
    CloseAll();
}

void BM_OpenAll(benchmark::State &state)
{
    const QString path = CoursePath(int(state.range(0)));
    MessageRecorder quiet;
    OpenCourse(path);
    for (auto _ : state) {
        CloseAll();
        for (int s = 0; s < kStepCount; ++s)
            RunStep(s);
    }
    CloseAll();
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
    OpenCourse(path);
    for (int s = 0; s < kStepCount; ++s)
        RunStep(s);
    TTextpoolInterface &tp = TextpoolInterface();
    for (quint32 id = 1000000; id < 1000100; ++id)
        tp.GetText(id);
    quint32 id = 1000000;
    for (auto _ : state) {
        benchmark::DoNotOptimize(tp.GetText(id));
        id = id == 1000099 ? 1000000 : id + 1;
    }
    CloseAll();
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
BENCHMARK(BM_GetTextCached);
BENCHMARK(BM_HashLookupBaseline);
BENCHMARK_MAIN();
