// SPDX-License-Identifier: MIT
// Opening a course builds the preference trustee from the declaration table and loads the
// course's option text. The baseline is merely tokenizing the same declaration text; the ratios
// are printed after the runs.

#include "prefs/preferencedeclarations.h"
#include "prefs/preferences.h"
#include "props/parserstream.h"
#include "props/propertytrustee.h"
#include "props/simpledeclparser.h"
#include "props/widetypeinfo.h"

#include <benchmark/benchmark.h>

#include <QMap>
#include <cstdio>

namespace {

// 50 assignments spread over the table, each with a value of its property's kind.
QString optionsText()
{
    auto prefs = CreatePreferenceTrustee();
    QStringList assignments;
    const int step = prefs->Count() / 50;
    for (int i = 0; i < prefs->Count() && assignments.size() < 50; i += step) {
        const TPropertyInfo *info = prefs->Property(i);
        QString value;
        switch (info->PropType->Kind) {
        case tkEnumeration:
            value = QStringLiteral("True");
            break;
        case tkInteger:
            value = QString::number(i % 200);
            break;
        default:
            value = QStringLiteral("value %1").arg(i);
        }
        assignments << QStringLiteral("%1 = \"%2\"").arg(info->Name, value);
    }
    return assignments.join(QStringLiteral("\r\n"));
}

void BM_TokenizeDeclarations(benchmark::State &state)
{
    // The trustee parses the lines joined with CR LF; tokenize exactly that text.
    QString text = PreferenceDeclarationLines().join(QStringLiteral("\r\n"));
    for (auto _ : state) {
        TParserStream stream(text);
        TSimpleDeclParser parser(stream);
        int tokens = 0;
        while (parser.Advance() != ptEndOfInput)
            ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
}
BENCHMARK(BM_TokenizeDeclarations)->Unit(benchmark::kMicrosecond);

void BM_BuildPreferencesAndLoad50(benchmark::State &state)
{
    const QString options = optionsText();
    for (auto _ : state) {
        auto prefs = CreatePreferenceTrustee(options);
        benchmark::DoNotOptimize(prefs.get());
    }
}
BENCHMARK(BM_BuildPreferencesAndLoad50)->Unit(benchmark::kMicrosecond);

void BM_EvaluateLevelCondition(benchmark::State &state)
{
    auto prefs = CreatePreferenceTrustee();
    QStringList lines = PreferenceDeclarationLines();
    lines << QStringLiteral("Level: Integer = 3;")
          << QStringLiteral("LevelHint: Boolean = False; [Level > 2] 'Player'");
    prefs->SetDeclarations(lines);
    int level = 0;
    for (auto _ : state) {
        prefs->SetValue(u"Level", level++ % 5);
        prefs->EvaluateConditions();
        benchmark::DoNotOptimize(prefs->FindProperty(u"LevelHint")->Enabled);
    }
}
BENCHMARK(BM_EvaluateLevelCondition)->Unit(benchmark::kMicrosecond);

// Keeps the mean real and CPU time per iteration of every benchmark over its repetitions.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Times
    {
        double real = 0;
        double cpu = 0;
        int runs = 0;
    };

    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            // Aggregates alone arrive with --benchmark_report_aggregates_only; use their mean.
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (run.run_type != Run::RT_Iteration && !mean)
                continue;
            Times &t = (mean ? means : times)[QString::fromStdString(run.run_name.function_name)];
            t.real += run.GetAdjustedRealTime();
            t.cpu += run.GetAdjustedCPUTime();
            ++t.runs;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    Times of(const QString &name) const { return means.value(name, times.value(name)); }

    QMap<QString, Times> times;
    QMap<QString, Times> means;
};

void printRatio(const char *label, const RatioReporter::Times &a, const RatioReporter::Times &b)
{
    if (a.runs == 0 || b.runs == 0 || b.real <= 0 || b.cpu <= 0)
        return;
    std::printf("%s: %.3f real, %.3f CPU\n", label, (a.real / a.runs) / (b.real / b.runs),
                (a.cpu / a.runs) / (b.cpu / b.runs));
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto tokenize = reporter.of(QStringLiteral("BM_TokenizeDeclarations"));
    const auto build = reporter.of(QStringLiteral("BM_BuildPreferencesAndLoad50"));
    const auto evaluate = reporter.of(QStringLiteral("BM_EvaluateLevelCondition"));
    printRatio("build + load 50 / tokenize (target <= 10)", build, tokenize);
    printRatio("evaluate [Level > 2] / build + load 50", evaluate, build);
    benchmark::Shutdown();
    return 0;
}
