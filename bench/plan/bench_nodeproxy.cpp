// SPDX-License-Identifier: MIT
// Heap cost of node proxies and the rate of by-name property access.
//
// Heap bytes are the growth of glibc's in-use heap (mallinfo2().uordblks, chunk headers
// included) while many proxies are alive, divided by their number. By-name access is set
// against two baselines over the same names: a case-insensitive linear scan of the 132 names,
// and a QHash lookup of the lower-cased name.

#include "plan/nodeproxy3.h"

#include <QHash>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

constexpr int kProxies = 20000;

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// A course exercise after loading a learner's plan: identity, caption, image, level, exercise
// bits from the table, content and pronunciation results, time and date, one picture.
void makeTypicalExercise(TNodeProxy3 &p, int i)
{
    p.SetVexaNodeType(inExercise);
    p.SetID(quint32(100000 + i));
    p.SetInt(TNodeProp::CaptionID, 5000 + i);
    p.SetCaption(QString::fromLatin1("Listen and repeat the sentences %1").arg(i % 100));
    p.SetInt(TNodeProp::ImageIndex, 12);
    p.SetInt(TNodeProp::Level, 2);
    p.SetInt(TNodeProp::ExerciseOptionBits, 4);
    p.SetInt(TNodeProp::ExerciseCategoryBits, 2);
    p.SetInt(TNodeProp::ExerciseTypeBits, 64);
    p.SetInt(TNodeProp::ContentAvailableCount, 1);
    p.SetInt(TNodeProp::ContentResultCount, 1);
    p.SetInt(TNodeProp::ContentResultSum, 85);
    p.SetInt(TNodeProp::PronunciationAvailableCount, 1);
    p.SetInt(TNodeProp::PronunciationResultCount, 1);
    p.SetInt(TNodeProp::PronunciationResultSum, 70);
    p.SetInt(TNodeProp::Elapsed, 95);
    p.SetFloat(TNodeProp::Date, 45000.5);
    p.SetState(npsDone, true);
    p.SetText(TNodeProp::Pict, QString::fromLatin1("ex_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
}

template<bool Typical> void BM_ProxyHeapBytes(benchmark::State &state)
{
    double perProxy = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<TNodeProxy3>> proxies;
        proxies.reserve(kProxies);
        const size_t before = heapInUse();
        for (int i = 0; i < kProxies; ++i) {
            proxies.push_back(std::make_unique<TNodeProxy3>());
            if constexpr (Typical)
                makeTypicalExercise(*proxies.back(), i);
        }
        perProxy = double(heapInUse() - before) / kProxies;
        benchmark::DoNotOptimize(proxies.data());
    }
    state.counters["heap_bytes_per_proxy"] = perProxy;
    state.counters["target_bytes"] = Typical ? 320 : 200;
}
BENCHMARK(BM_ProxyHeapBytes<false>)->Name("ProxyHeap/Defaults")->Iterations(3);
BENCHMARK(BM_ProxyHeapBytes<true>)->Name("ProxyHeap/TypicalExercise")->Iterations(3);

// Attribute names and texts as a plan document holds them, in mixed case.
const QList<QPair<QString, QString>> &attributes()
{
    static const QList<QPair<QString, QString>> list = {
        {"ID", "123456"},
        {"CaptionID", "4711"},
        {"States", "[npsReadOnly,npsDone]"},
        {"contentresultsum", "85"},
        {"ContentResultCount", "1"},
        {"ContentAvailableCount", "1"},
        {"Elapsed", "95"},
        {"Date", "24.12.2008 17:05:00"},
        {"Test", "True"},
        {"Pict", "ex_00001.jpg"},
        {"QuickCheckCount", "40%"},
        {"Name", "Unit 1"},
        {"VEXANODETYPE", "inFolder"},
        {"ExerciseTypeBits", "64"},
        {"HelpTip3", "tip"},
        {"ResultsFolder", "True"},
    };
    return list;
}

void BM_SetPropValueByName(benchmark::State &state)
{
    TNodeProxy3 proxy;
    const auto &attrs = attributes();
    const QList<QPair<QString, QVariant>> values = [&] {
        QList<QPair<QString, QVariant>> v;
        for (const auto &a : attrs)
            v.append({a.first, QVariant(a.second)});
        return v;
    }();
    for (auto _ : state)
        for (const auto &v : values)
            benchmark::DoNotOptimize(proxy.SetPropValue(v.first, v.second));
    state.SetItemsProcessed(state.iterations() * values.size());
}
BENCHMARK(BM_SetPropValueByName);

void BM_GetPropValueByName(benchmark::State &state)
{
    TNodeProxy3 proxy;
    for (const auto &a : attributes())
        proxy.SetPropValue(a.first, a.second);
    for (auto _ : state)
        for (const auto &a : attributes())
            benchmark::DoNotOptimize(proxy.GetPropValue(a.first));
    state.SetItemsProcessed(state.iterations() * attributes().size());
}
BENCHMARK(BM_GetPropValueByName);

// The lookup alone, for comparison with the baselines.
void BM_FindPropInfo(benchmark::State &state)
{
    for (auto _ : state)
        for (const auto &a : attributes())
            benchmark::DoNotOptimize(TNodeProxy3::FindPropInfo(a.first));
    state.SetItemsProcessed(state.iterations() * attributes().size());
}
BENCHMARK(BM_FindPropInfo);

void BM_Baseline_LinearNameScan(benchmark::State &state)
{
    for (auto _ : state)
        for (const auto &a : attributes()) {
            int found = -1;
            for (int i = 0; i < NodePropCount && found < 0; ++i)
                if (a.first.compare(QLatin1String(TNodeProxy3::PropInfo(i).Name),
                                    Qt::CaseInsensitive) == 0)
                    found = i;
            benchmark::DoNotOptimize(found);
        }
    state.SetItemsProcessed(state.iterations() * attributes().size());
}
BENCHMARK(BM_Baseline_LinearNameScan);

void BM_Baseline_QHashLowerCase(benchmark::State &state)
{
    QHash<QString, int> hash;
    for (int i = 0; i < NodePropCount; ++i)
        hash.insert(TNodeProxy3::PropInfo(i).NameText().toLower(), i);
    for (auto _ : state)
        for (const auto &a : attributes())
            benchmark::DoNotOptimize(hash.value(a.first.toLower(), -1));
    state.SetItemsProcessed(state.iterations() * attributes().size());
}
BENCHMARK(BM_Baseline_QHashLowerCase);

} // namespace

BENCHMARK_MAIN();
