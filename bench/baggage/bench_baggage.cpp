// SPDX-License-Identifier: MIT
// A generated baggage of 100,000 items, measured against plain baselines in the same run:
//   Lookup of every name (random order)  vs  binary search with an ASCII case-insensitive compare
//   every item read in 64 KiB blocks     vs  reading the same byte ranges from the file directly
//   (directory order)
//   (also for scrambled items)
//   opening the baggage                  vs  reading and inflating its compressed directory
// The ratios are printed after the table.
#include "baggage/baggage.h"
#include "baggage/baggagewriter.h"

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <fcntl.h>
#include <map>
#include <random>
#include <strings.h>
#include <unistd.h>
#include <zlib.h>

namespace {

// Builds one plain and one scrambled baggage with the same item names, then times lookups, item
// reads and opening beside a hand-written baseline for each. Data holds the single Fixture that
// the benchmarks share and only read. main calls it before running anything, so that generation
// falls outside the measurements. RatioReporter gathers the times by function name as results
// arrive and divides them by their baselines at the end.
constexpr int kItems = 100000;
constexpr qint64 kBlock = 64 * 1024;

struct Fixture
{
    QTemporaryDir dir;
    QString plainPath, scrambledPath;
    std::vector<QString> names;         // in random order
    std::vector<std::string> namesStd;  // the same, for the baseline
    std::vector<std::string> sortedStd; // sorted case-insensitively
    // Every item in directory order: its name, and its byte range for the baseline.
    std::vector<QString> directoryOrder;
    // Runs parallel to directoryOrder: element i is the offset and size of the item with name i,
    // so both read benchmarks visit the items in the same order.
    std::vector<std::pair<quint32, quint32>> ranges;

    Fixture()
    {
        // Fixed seeds give the same names, sizes and shuffle on each run with the same standard
        // library.
        std::mt19937 rng(42);
        std::uniform_int_distribution<int> letter(0, 25), size(16, 1024);
        std::vector<QString> unique;
        std::map<std::string, bool> seen;
        while (int(unique.size()) < kItems) {
            std::string n;
            for (int i = 0; i < 8; ++i)
                n += char((i % 2 ? 'a' : 'A') + letter(rng));
            n += ".Bin";
            // A repeated name is dropped and drawn again. Upper and lower case alternate by
            // position, so two names that differ here also differ when case is ignored, and a
            // case-insensitive search has just one match.
            if (!seen.emplace(n, true).second)
                continue;
            unique.push_back(QString::fromStdString(n));
        }
        for (bool scrambled : {false, true}) {
            TBaggageWriter w;
            w.SetCompressed(true);
            // Seeded anew for each baggage, so an item has the same size in the plain and the
            // scrambled file and their read times can be compared.
            std::mt19937 sizes(7);
            for (const QString &name : unique)
                w.AddItem(name, QByteArray(size(sizes), 'x'), scrambled);
            const QString path = dir.filePath(scrambled ? "scrambled.bag" : "plain.bag");
            w.SaveToFile(path);
            (scrambled ? scrambledPath : plainPath) = path;
        }
        // The order and byte ranges are taken from the finished file, since the directory need not
        // keep the order in which items were added.
        TBaggage b;
        b.Open(plainPath);
        for (const TBagEntry &e : b.Objects()[0]->Entries) {
            directoryOrder.push_back(e.Name());
            ranges.push_back({e.Offset(), e.Size()});
        }
        names = unique;
        std::shuffle(names.begin(), names.end(), rng);
        // Copied after the shuffle, so the baseline searches for the same names in the same order
        // as BM_Lookup.
        for (const QString &n : names)
            namesStd.push_back(n.toStdString());
        sortedStd = namesStd;
        // The comparison must match the one in BM_LookupBaseline, because lower_bound works only
        // on a range sorted by its own ordering.
        std::sort(sortedStd.begin(), sortedStd.end(),
                  [](const std::string &a, const std::string &b) {
                      return strcasecmp(a.c_str(), b.c_str()) < 0;
                  });
    }
};

Fixture &Data()
{
    static Fixture fixture;
    return fixture;
}

void BM_Lookup(benchmark::State &state)
{
    TBaggage baggage;
    // Opened before the loop, so the lookups are timed without the cost of loading the directory.
    baggage.Open(Data().plainPath);
    for (auto _ : state)
        for (const QString &name : Data().names) {
            int index;
            benchmark::DoNotOptimize(baggage.Lookup(name, index));
        }
    // One iteration looks up every name, so the item rate is per lookup and not per pass.
    state.SetItemsProcessed(state.iterations() * kItems);
}

void BM_LookupBaseline(benchmark::State &state)
{
    const auto &sorted = Data().sortedStd;
    for (auto _ : state)
        for (const std::string &name : Data().namesStd) {
            // Each name is in the sorted list, so the search ends on a real match, after about 17
            // comparisons for 100,000 names.
            auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                                       [](const std::string &a, const std::string &b) {
                                           return strcasecmp(a.c_str(), b.c_str()) < 0;
                                       });
            benchmark::DoNotOptimize(it);
        }
    state.SetItemsProcessed(state.iterations() * kItems);
}

// The baggage is opened once outside the timing, but a stream is created for each item inside it,
// so the cost of finding and setting up an item is part of the result. Each stream is read until
// Read returns zero or less.
void ReadItems(benchmark::State &state, const QString &path)
{
    TBaggage baggage;
    baggage.Open(path);
    QByteArray block(kBlock, '\0');
    for (auto _ : state)
        for (const QString &name : Data().directoryOrder) {
            auto stream = baggage.CreateStream(name);
            while (stream->Read(block.data(), kBlock) > 0) {
            }
        }
}
void BM_ReadItems(benchmark::State &state)
{
    ReadItems(state, Data().plainPath);
}
void BM_ReadItemsScrambled(benchmark::State &state)
{
    ReadItems(state, Data().scrambledPath);
}

void BM_ReadItemsBaseline(benchmark::State &state)
{
    const int fd = ::open(QFile::encodeName(Data().plainPath).constData(), O_RDONLY);
    QByteArray block(kBlock, '\0');
    for (auto _ : state)
        for (const auto &[offset, size] : Data().ranges)
            for (qint64 done = 0; done < size;) {
                // pread takes its offset explicitly, so no seek is needed between items. An item
                // of 1000 bytes asks for min(65536, 1000) bytes and is done after one full read; a
                // short read continues at offset + done.
                const ssize_t n =
                    ::pread(fd, block.data(), size_t(std::min<qint64>(kBlock, size - done)),
                            off_t(offset + done));
                // Without this, an error or the end of the file would leave done unchanged and the
                // loop would never end.
                if (n <= 0)
                    break;
                done += n;
            }
    ::close(fd);
}

void BM_Open(benchmark::State &state)
{
    for (auto _ : state) {
        // Constructed inside the loop, so each iteration loads the directory afresh and also pays
        // for releasing it.
        TBaggage baggage;
        baggage.Open(Data().plainPath);
        benchmark::DoNotOptimize(baggage.Objects().Count());
    }
}

void BM_OpenBaseline(benchmark::State &state)
{
    for (auto _ : state) {
        QFile f(Data().plainPath);
        f.open(QIODevice::ReadOnly);
        TBagHeader header;
        f.read(reinterpret_cast<char *>(header.Bytes), 36);
        const QByteArray compressed = f.read(header.CompressedLength());
        // Each directory entry takes 22 bytes once inflated, so 100,000 entries need 2,200,000.
        // uncompress reads length as the room available and writes back the size produced.
        uLongf length = uLongf(header.EntryCount()) * 22;
        QByteArray directory(qsizetype(length), Qt::Uninitialized);
        uncompress(reinterpret_cast<Bytef *>(directory.data()), &length,
                   reinterpret_cast<const Bytef *>(compressed.constData()),
                   uLong(compressed.size()));
        benchmark::DoNotOptimize(directory.data());
    }
}

BENCHMARK(BM_Lookup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LookupBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadItems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadItemsScrambled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadItemsBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenBaseline)->Unit(benchmark::kMillisecond);

// Prints the table as usual and then each measurement as a ratio to its baseline.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        // Single runs, or the median when repetitions are asked for.
        for (const Run &run : runs) {
            const std::string name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // A single run is stored only while no median is known for that name, so a median wins
            // whichever of the two arrives first. Without repetitions the single run is all there
            // is.
            if (median || (run.run_type == Run::RT_Iteration && !m_median.count(name))) {
                m_real[name] = run.GetAdjustedRealTime();
                m_cpu[name] = run.GetAdjustedCPUTime();
                if (median)
                    m_median[name] = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const char *pairs[][3] = {
            {"BM_Lookup", "BM_LookupBaseline", "lookup vs binary search"},
            {"BM_ReadItems", "BM_ReadItemsBaseline", "item reads vs direct reads"},
            {"BM_ReadItemsScrambled", "BM_ReadItemsBaseline", "scrambled reads vs direct reads"},
            {"BM_Open", "BM_OpenBaseline", "open vs read+inflate directory"},
        };
        // A command-line filter can leave out either side of a pair, and such a pair is skipped.
        // All benchmarks here report in milliseconds, so the units cancel: 30 ms against 20 ms
        // prints 1.50x.
        for (const auto &p : pairs)
            if (m_real.count(p[0]) && m_real.count(p[1]))
                std::printf("ratio %-34s %.2fx real, %.2fx cpu\n", p[2],
                            m_real[p[0]] / m_real[p[1]], m_cpu[p[0]] / m_cpu[p[1]]);
    }

private:
    std::map<std::string, double> m_real, m_cpu;
    std::map<std::string, bool> m_median;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The first call does the whole generation; made here, it cannot land inside the first
    // benchmark that needs the data.
    Data();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
