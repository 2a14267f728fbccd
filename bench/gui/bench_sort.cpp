// SPDX-License-Identifier: MIT
// A header click that sorts the plans of the fully expanded large archive in the window, against
// the baselines of one plain walk over every row the view shows and of one layout of those rows
// by the view (in the same run). The archive
// comes from KORVATA_SORT_ARCHIVE or is made by korvata-gen --preset large.
#include "gui/coursebuildertree.h"
#include "gui/korvatadesignerform.h"
#include "largearchive.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>

namespace {
struct Window
{
    QTemporaryDir dir;
    std::unique_ptr<TKorvataDesignerForm> form;

    Window()
    {
        const QString zip = LargeArchive("KORVATA_SORT_ARCHIVE", dir);
        form = std::make_unique<TKorvataDesignerForm>();
        form->SetCommandLineArguments({});
        form->resize(1200, 800);
        form->show();
        QCoreApplication::processEvents();
        form->OpenCommandFiles({zip});
        form->findChild<TCourseBuilderTree *>()->expandAll();
        QCoreApplication::processEvents();
    }
    TCourseBuilderTree &tree() { return *form->findChild<TCourseBuilderTree *>(); }
};

std::unique_ptr<Window> g_window; // made at the first benchmark, gone before the application

Window &window()
{
    if (!g_window)
        g_window = std::make_unique<Window>();
    return *g_window;
}

void BM_WalkShownRows(benchmark::State &state)
{
    TCourseBuilderTree &tree = window().tree();
    for (auto _ : state) {
        qint64 rows = 0;
        for (QModelIndex i = tree.model()->index(0, 0); i.isValid(); i = tree.indexBelow(i))
            ++rows;
        benchmark::DoNotOptimize(rows);
        state.counters["rows"] = double(rows);
    }
}

// The view laying out every shown row again and painting: what any change of the rows' order
// costs a tree view at the least.
void BM_LayoutShownRows(benchmark::State &state)
{
    TCourseBuilderTree &tree = window().tree();
    for (auto _ : state) {
        tree.doItemsLayout();
        tree.viewport()->repaint();
        QCoreApplication::processEvents();
    }
}

// One header click on a sortable column (alternating the direction) until the view has laid
// out and painted its rows again.
void BM_SortByHeaderClick(benchmark::State &state)
{
    TCourseBuilderTree &tree = window().tree();
    const int column = int(state.range(0));
    for (auto _ : state) {
        tree.HeaderClick(column, Qt::LeftButton);
        tree.viewport()->repaint();
        QCoreApplication::processEvents();
    }
}
} // namespace

BENCHMARK(BM_WalkShownRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutShownRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByHeaderClick)->Arg(0)->Arg(4)->Arg(7)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_window.reset();
    return 0;
}
