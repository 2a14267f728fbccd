// SPDX-License-Identifier: MIT
// Table store speed as ratios against baselines in the same run:
//   GotoKey on a generated 300,000-record table keyed by (ID, LANGUAGE), read from a local
//   baggage file and from a plain file, against std::lower_bound over the same keys in memory;
//   a full First/Next scan reading three fields per record against reading the file's bytes.
//   The scans read ID and LANGUAGE with GetAsInteger and TEXT with GetAsString (a new 8-bit
//   string per record, as the content interfaces read their 8-bit columns), with
//   GetAsWideString (as the textpool reads its texts) or with the zero-copy StringView.
// Run: bench_tables [--benchmark_filter=...]; the ratios of CPU times are printed at the end
// (CPU time, since the machines are shared and wall time includes waiting for a core).
#include "baggage/baggage.h"
#include "baggage/baggagewriter.h"
#include "tables/atable.h"
#include "tables/tablewriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <unistd.h>

namespace {

constexpr int kRecords = 300000;
constexpr int kLanguages = 3;

struct Data
{
    QTemporaryDir dir;
    std::vector<std::pair<qint32, qint16>> keys;   // sorted, as in the file
    std::vector<std::pair<qint32, qint16>> probes; // random existing keys
    TBaggage baggage;

    Data()
    {
        TTableWriter w({{"ID", ftInteger}, {"LANGUAGE", ftSmallint}, {"TEXT", ftString, 128}}, 2);
        std::mt19937 random(42);
        for (int i = 0; i < kRecords; ++i) {
            const qint32 id = 100000 + (i / kLanguages) * 3;
            const qint16 language = qint16(1 + i % kLanguages);
            keys.emplace_back(id, language);
            const int length = 10 + int(random() % 60);
            QByteArray text = QByteArray::number(id) + " text ";
            text += QByteArray(length, char('a' + i % 26));
            w.AddRecord({qint64(id), qint64(language), text});
        }
        w.SaveToFile(dir.filePath("_TXT.ADB"));
        QFile file(dir.filePath("_TXT.ADB"));
        file.open(QIODevice::ReadOnly);
        TBaggageWriter bag;
        bag.AddItem("_TXT.ADB", file.readAll());
        bag.SaveToFile(dir.filePath("course.bag"));
        baggage.Open(dir.filePath("course.bag"));
        for (int i = 0; i < 4096; ++i)
            probes.push_back(keys[random() % keys.size()]);
    }
};

Data &TheData()
{
    static Data data;
    return data;
}

std::unique_ptr<TATable> OpenTable(bool external)
{
    auto table = std::make_unique<TATable>(&TheData().baggage);
    table->SetExternalTable(external);
    if (external)
        table->SetDatabaseName(TheData().dir.path());
    table->SetTableName("_txt");
    table->Open();
    if (!table->Active())
        std::abort();
    return table;
}

void GotoKey(benchmark::State &state, bool external)
{
    auto table = OpenTable(external);
    const auto &probes = TheData().probes;
    size_t i = 0;
    for (auto _ : state) {
        const auto &key = probes[i++ % probes.size()];
        if (!table->GotoKey({key.first, int(key.second)}))
            std::abort();
        benchmark::DoNotOptimize(table->RecNo());
    }
}
void BM_GotoKey_Baggage(benchmark::State &state)
{
    GotoKey(state, false);
}
void BM_GotoKey_PlainFile(benchmark::State &state)
{
    GotoKey(state, true);
}

void BM_BinarySearch_Memory(benchmark::State &state)
{
    const auto &keys = TheData().keys;
    const auto &probes = TheData().probes;
    size_t i = 0;
    for (auto _ : state) {
        const auto &key = probes[i++ % probes.size()];
        const auto it = std::lower_bound(keys.begin(), keys.end(), key);
        if (it == keys.end() || *it != key)
            std::abort();
        benchmark::DoNotOptimize(it);
    }
}

// A full scan reading ID and LANGUAGE with GetAsInteger and the TEXT field (as Field) through
// textSize, which returns the length of what it read.
template<class Field, class TextSize>
void ScanReading(benchmark::State &state, bool external, TextSize textSize)
{
    auto table = OpenTable(external);
    TAField &id = table->FieldByName("ID");
    TAField &language = table->FieldByName("LANGUAGE");
    auto &text = dynamic_cast<Field &>(table->FieldByName("TEXT"));
    for (auto _ : state) {
        qint64 sum = 0;
        for (table->First(); !table->Eof(); table->Next())
            sum += id.GetAsInteger() + language.GetAsInteger() + qint64(textSize(text));
        benchmark::DoNotOptimize(sum);
    }
}

void Scan(benchmark::State &state, bool external)
{
    ScanReading<TAField>(state, external, [](TAField &text) { return text.GetAsString().size(); });
}
void BM_Scan_Baggage(benchmark::State &state)
{
    Scan(state, false);
}
void BM_Scan_PlainFile(benchmark::State &state)
{
    Scan(state, true);
}

void BM_ScanWide_Baggage(benchmark::State &state)
{
    ScanReading<TAField>(state, false, [](TAField &text) { return text.GetAsWideString().size(); });
}

// The same scan reading the text without a copy (TStringField::StringView).
void ScanView(benchmark::State &state, bool external)
{
    ScanReading<TStringField>(state, external,
                              [](TStringField &text) { return text.StringView().size(); });
}
void BM_ScanView_Baggage(benchmark::State &state)
{
    ScanView(state, false);
}
void BM_ScanView_PlainFile(benchmark::State &state)
{
    ScanView(state, true);
}

void BM_ReadFileBytes(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(TheData().dir.filePath("_TXT.ADB"));
    std::vector<char> block(65536);
    for (auto _ : state) {
        const int fd = ::open(path.constData(), O_RDONLY);
        qint64 total = 0;
        for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;)
            total += n;
        ::close(fd);
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_BinarySearch_Memory);
BENCHMARK(BM_GotoKey_Baggage);
BENCHMARK(BM_GotoKey_PlainFile);
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_Baggage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Scan_PlainFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanWide_Baggage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanView_Baggage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanView_PlainFile)->Unit(benchmark::kMillisecond);

// Collects the mean time per iteration of each benchmark for the ratios.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, double> times;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            times[run.benchmark_name()] =
                run.GetAdjustedCPUTime() * benchmark::GetTimeUnitMultiplier(run.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &t = reporter.times;
    const auto ratio = [&](const char *a, const char *b) {
        if (t.count(a) && t.count(b))
            std::printf("%-24s / %-24s = %6.2fx\n", a, b, t[a] / t[b]);
    };
    ratio("BM_GotoKey_Baggage", "BM_BinarySearch_Memory");
    ratio("BM_GotoKey_PlainFile", "BM_BinarySearch_Memory");
    ratio("BM_Scan_Baggage", "BM_ReadFileBytes");
    ratio("BM_Scan_PlainFile", "BM_ReadFileBytes");
    ratio("BM_ScanWide_Baggage", "BM_ReadFileBytes");
    ratio("BM_ScanView_Baggage", "BM_ReadFileBytes");
    ratio("BM_ScanView_PlainFile", "BM_ReadFileBytes");
    benchmark::Shutdown();
    return 0;
}
