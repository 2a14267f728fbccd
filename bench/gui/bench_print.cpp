// SPDX-License-Identifier: MIT
// Printing the fully expanded tree of a large plan archive into a PDF file: time, pages and the
// growth of the peak resident size while printing, for the whole tree and for its first half.
// The archive comes from KORVATA_PRINT_ARCHIVE or is made by korvata-gen --preset large.
#include "document/designerdocument.h"
#include "gui/coursebuildertreedelegate.h"
#include "gui/pdfreport.h"
#include "gui/plantreemodel.h"
#include "gui/treeprinter.h"
#include "largearchive.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {
// The peak resident size in kB since the last reset.
long peakKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

struct Archive
{
    QTemporaryDir dir;
    std::unique_ptr<TDesignerDocument> doc;
    std::unique_ptr<TPlanTreeModel> model;
    int rows = 0;

    Archive()
    {
        const QString zip = LargeArchive("KORVATA_PRINT_ARCHIVE", dir);
        doc = std::make_unique<TDesignerDocument>();
        model = std::make_unique<TPlanTreeModel>(*doc);
        QObject::connect(doc.get(), &TDesignerDocument::columnsSetupRequested,
                         [this] { model->Cells().SetupHeaders(); });
        doc->OpenCommandFiles({zip});
        TPrintRow row;
        for (TPrintRowSource all = TTreePrinter::AllRows(*model); all(row);)
            ++rows;
    }
};

Archive &archive()
{
    static Archive a;
    return a;
}

// Prints the first rows/parts of the rows.
void BM_PrintExpandedTree(benchmark::State &state)
{
    Archive &a = archive();
    const int limit = a.rows * int(state.range(0)) / 2;
    TCourseBuilderTreeDelegate delegate;
    const TTreePrinter printer(*a.model, delegate, TTreePrinter::DesignedLayout());
    const QString pdf = a.dir.filePath(QStringLiteral("bench.pdf"));
    TTreePrinter::Result result;
    long growth = 0;
    for (auto _ : state) {
        resetPeak();
        const long before = peakKb();
        auto all = TTreePrinter::AllRows(*a.model);
        auto counted = std::make_shared<int>(0);
        TPrintRowSource rows = [all, counted, limit](TPrintRow &row) {
            return (*counted)++ < limit && all(row);
        };
        QString error;
        result =
            WritePdfReport(pdf, printer, rows, ReportPageLayout(), QStringLiteral("bench"), &error);
        growth = peakKb() - before;
    }
    state.counters["rows"] = result.rows;
    state.counters["pages"] = result.pages;
    state.counters["peak_growth_kB"] = double(growth);
    state.counters["pdf_kB"] = double(QFile(pdf).size() / 1024);
}
BENCHMARK(BM_PrintExpandedTree)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
