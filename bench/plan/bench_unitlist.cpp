// SPDX-License-Identifier: MIT
// Reads and writes a generated plan document of about 50 MB and, in the same run, parses the
// same bytes with pugixml into its DOM and saves that DOM. Ratios to report: read / parse,
// write / save; the read benchmark also reports the memory of the read document per byte of
// the document ("mem_per_byte").

#include "plan/unitlist.h"
#include "util/stream.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <pugixml.hpp>
#include <random>
#include <string>

namespace {

// A plan: course, folders, exercises below them; 10 to 40 attributes per element, values of
// mixed length, some holding characters that need escapes or non-ASCII text.
QByteArray GeneratePlan(qsizetype targetBytes)
{
    // The fixed seed gives the same sequence in each run, so figures from separate runs refer to
    // the same document.
    std::mt19937 random(42);
    const QString pieces[] = {QStringLiteral("Lorem ipsum dolor sit amet "),
                              QStringLiteral("consectetur adipiscing elit "),
                              QStringLiteral("a < b & c > d "),
                              QStringLiteral("\"quoted\" 'text' "),
                              QStringLiteral("M\u00E4nner \u0416\u0443\u043A \u4E2D\u6587 "),
                              QStringLiteral("0123456789 ")};
    // Joins 1 to maxPieces random pieces. The modulus 6 is the length of the array above, so the
    // two have to change together.
    auto value = [&](int maxPieces) {
        QString v;
        for (int n = 1 + int(random() % unsigned(maxPieces)); n > 0; --n)
            v += pieces[random() % 6];
        return v;
    };
    TUnitList doc(QStringLiteral("course"));
    doc.SetUtf8(true);
    doc.Params().SetValue(QStringLiteral("UserName"), QStringLiteral("Bench"));
    doc.Params().SetValue(QStringLiteral("Baggage"), QStringLiteral("course.bag"));
    qsizetype size = 0;
    TUnitList *folder = nullptr;
    int index = 0;
    while (size < targetBytes) {
        TUnitList *element = nullptr;
        // Elements come in groups of 20: index 0 makes a folder directly under the course, 1 to 19
        // its exercises, and 20 the next folder.
        if (!folder || index % 20 == 0)
            element = folder = doc.AddChild(QStringLiteral("folder"));
        else
            element = folder->AddChild(QStringLiteral("exercise"));
        // The remainder is 0 to 30, which gives 10 to 40 attributes.
        const int attributes = 10 + int(random() % 31);
        for (int a = 0; a < attributes; ++a) {
            // Every fifth value, from attribute 0 on, may reach 60 pieces and the others 4, so
            // long and short texts mix within one element.
            const QString v = value(a % 5 == 0 ? 60 : 4);
            element->Attributes().SetValue(QStringLiteral("Property%1Value").arg(a), v);
            // An estimate: 20 stands for the name, the blank, the equals sign and the quotes (18
            // characters for Property0Value, 19 for Property12Value). Tags, escapes and the extra
            // bytes of non-ASCII text are not counted, so the target size is met only roughly.
            size += v.size() + 20;
        }
        ++index;
    }
    return doc.SaveToBytes();
}

const QByteArray &Plan()
{
    // Built on first use and then kept: the library may call a benchmark function several times,
    // and the ratios hold only if all of them work on the same bytes. The callers fetch it ahead
    // of their timed loops.
    static const QByteArray plan = GeneratePlan(50 * 1024 * 1024);
    return plan;
}

size_t HeapInUse()
{
    // glibc counts blocks it maps directly in hblkhd and not in uordblks; without the sum, large
    // buffers would be missing from the figure.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

struct StringWriter : pugi::xml_writer
{
    std::string out;
    void write(const void *data, size_t size) override
    {
        out.append(static_cast<const char *>(data), size);
    }
};

void BM_UnitListRead(benchmark::State &state)
{
    const QByteArray &plan = Plan();
    TMemoryStream stream(plan);
    double memory = 0;
    for (auto _ : state) {
        // The iterations share one stream, so each has to go back to the first byte.
        stream.SetPosition(0);
        const size_t before = HeapInUse();
        TUnitList doc;
        doc.LoadFromStream(stream);
        // Measured while doc is alive, so it shows what the document keeps rather than what
        // reading used in passing. The value of the last iteration is the one reported.
        memory = double(HeapInUse() - before);
        benchmark::DoNotOptimize(doc.ChildCount());
    }
    state.SetBytesProcessed(state.iterations() * plan.size());
    state.counters["mem_per_byte"] = memory / double(plan.size());
    state.counters["elements"] = [&] {
        // A separate read after the timed loop, so that counting the elements does not add to the
        // read time.
        stream.SetPosition(0);
        TUnitList doc;
        doc.LoadFromStream(stream);
        int count = 0;
        doc.ForEach([&count](const TUnitList &, int) { ++count; });
        return double(count);
    }();
}

void BM_PugiParse(benchmark::State &state)
{
    const QByteArray &plan = Plan();
    for (auto _ : state) {
        pugi::xml_document doc;
        // load_buffer parses a copy of its own and leaves the input unchanged, so the same plan
        // serves each iteration; making the copy is part of the time.
        const pugi::xml_parse_result result = doc.load_buffer(
            plan.constData(), size_t(plan.size()), pugi::parse_default, pugi::encoding_utf8);
        if (!result)
            state.SkipWithError(result.description());
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(state.iterations() * plan.size());
}

void BM_UnitListWrite(benchmark::State &state)
{
    const QByteArray &plan = Plan();
    TMemoryStream in(plan);
    TUnitList doc;
    // Read once ahead of the loop, so that only saving is timed.
    doc.LoadFromStream(in);
    for (auto _ : state) {
        TMemoryStream out;
        doc.SaveToStream(out);
        benchmark::DoNotOptimize(out.Data().constData());
    }
    state.SetBytesProcessed(state.iterations() * plan.size());
}

void BM_PugiSave(benchmark::State &state)
{
    const QByteArray &plan = Plan();
    pugi::xml_document doc;
    doc.load_buffer(plan.constData(), size_t(plan.size()), pugi::parse_default,
                    pugi::encoding_utf8);
    for (auto _ : state) {
        StringWriter writer;
        writer.out.reserve(size_t(plan.size()) * 3 / 2); // spare pugixml the regrowth
        // format_raw writes no indentation or line breaks, so the time goes into the content and
        // its escapes.
        doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
        benchmark::DoNotOptimize(writer.out.data());
    }
    state.SetBytesProcessed(state.iterations() * plan.size());
}

// One element of n attributes in shuffled order: reading stays n log n (the same ratio to
// pugixml's linear parse for every n).
QByteArray ManyAttributes(int n)
{
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    // Each number from 0 to n - 1 stays in the list once, so no attribute name repeats. The fixed
    // seed gives both readers the same bytes for the same n.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    QByteArray doc("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<folder");
    for (int i : order)
        doc += " N" + QByteArray::number(i) + "=\"" + QByteArray::number(i % 97) + '"';
    return doc + "/>\r\n";
}

void BM_ManyAttributesRead(benchmark::State &state)
{
    const QByteArray doc = ManyAttributes(int(state.range(0)));
    TMemoryStream stream(doc);
    for (auto _ : state) {
        stream.SetPosition(0);
        TUnitList list;
        list.LoadFromStream(stream);
        benchmark::DoNotOptimize(list.Attributes().Count());
    }
    // Items are attributes, so rates can be compared across sizes: from 100,000 to 1,000,000, n
    // log n work lowers the rate by a factor of about 1.2 (log2 is 16.6 and 19.9), quadratic work
    // by 10.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ManyAttributesPugiParse(benchmark::State &state)
{
    const QByteArray doc = ManyAttributes(int(state.range(0)));
    for (auto _ : state) {
        pugi::xml_document parsed;
        parsed.load_buffer(doc.constData(), size_t(doc.size()), pugi::parse_default,
                           pugi::encoding_utf8);
        benchmark::DoNotOptimize(parsed.first_child());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_ManyAttributesRead)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyAttributesPugiParse)
    ->Arg(100000)
    ->Arg(200000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
// One pass over about 50 MB is long, so a minimum time of two seconds makes room for more passes.
BENCHMARK(BM_UnitListRead)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PugiParse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_UnitListWrite)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_PugiSave)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
