// SPDX-License-Identifier: MIT
// Editing the large generated archive in the window (offscreen), through the real edit actions:
// deleting the whole content of one plan, resetting the results of one plan, and pasting about
// 1,000 copied nodes. Each edit is undone outside the timing, so every run edits the same tree.
// Baseline of the same run: opening the archive once, per node.
//
//   bench_edit DIR   (DIR holds plans.zip and course.bag of `korvata-gen --preset large`)
#include "document/designerdocument.h"
#include "gui/coursebuildertree.h"
#include "gui/designerapplication.h"
#include "gui/editactions.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "plan/nodeproxy3.h"
#include "util/messageservice.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QUndoStack>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {
// The archive is opened once in the constructor and then shared by all three benchmarks. Each one
// must therefore put the tree back and leave the undo stack empty for the next.
struct Window
{
    // Declared before the form, so it exists while the form is built and outlives it.
    MessageRecorder messages{mbYes};
    TKorvataDesignerForm form;
    double openMsPerNode = 0;

    explicit Window(const QString &dir)
    {
        // Plans name their course relative to the current folder.
        QDir::setCurrent(dir);
        form.show();
        QElapsedTimer timer;
        timer.start();
        form.OpenCommandFiles({QDir(dir).filePath(QStringLiteral("plans.zip"))});
        // Queued work is handled before the clock is read, so it counts as part of opening.
        QCoreApplication::processEvents();
        // For example, 5,000 ms for 500,000 nodes gives 0.01 ms per node, which main prints as
        // 10.000 us.
        openMsPerNode = double(timer.elapsed()) / double(form.Document().Tree().NodeCount());
    }
    // The index is unchecked: the delete and reset runs need at least 501 plans.
    TPlanNode *plan(int k) { return form.Document().Plans()[size_t(k)].top; }
    // The list must not be empty, because its first node becomes the current row.
    void select(const std::vector<TPlanNode *> &nodes)
    {
        QTreeView *tree = form.findChild<TCourseBuilderTree *>();
        tree->selectionModel()->clearSelection();
        tree->setCurrentIndex((*form.findChild<TPlanTreeModel *>()).IndexOf(nodes.front()));
        for (TPlanNode *node : nodes)
            tree->selectionModel()->select((*form.findChild<TPlanTreeModel *>()).IndexOf(node),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    std::vector<TPlanNode *> children(TPlanNode *node)
    {
        std::vector<TPlanNode *> out;
        for (int i = 0; i < node->ChildCount(); ++i)
            out.push_back(node->Child(i));
        return out;
    }
    QUndoStack &undo() { return *form.findChild<TEditActions *>()->UndoStack(); }
};

Window *g_window = nullptr; // owned by main

// Counts the node itself too, so a leaf gives 1.
qint64 SubtreeSize(const TPlanNode *node)
{
    qint64 n = 1;
    for (int i = 0; i < node->ChildCount(); ++i)
        n += SubtreeSize(node->Child(i));
    return n;
}

void BM_DeletePlanContent(benchmark::State &state)
{
    Window &w = *g_window;
    TPlanNode *top = w.plan(500);
    // The plan's top node stays in the tree, so it is not counted.
    const qint64 nodes = SubtreeSize(top) - 1;
    for (auto _ : state) {
        state.PauseTiming();
        // The children are read afresh in each run, so no pointer from before the last delete and
        // undo is used.
        w.select(w.children(top));
        state.ResumeTiming();
        w.form.findChild<TEditActions *>()->DeleteAction()->trigger();
        state.PauseTiming();
        if (top->ChildCount() != 0)
            state.SkipWithError("nothing deleted");
        w.undo().undo();
        // An empty stack lets BM_ResetPlan expect exactly one command after its action.
        w.undo().clear();
        // The next pass begins with PauseTiming, which needs a running timer.
        state.ResumeTiming();
    }
    state.counters["nodes"] = double(nodes);
}

void BM_ResetPlan(benchmark::State &state)
{
    Window &w = *g_window;
    TPlanNode *top = w.plan(500);
    for (auto _ : state) {
        state.PauseTiming();
        w.select({top});
        state.ResumeTiming();
        w.form.findChild<TEditActions *>()->ResetAction()->trigger();
        state.PauseTiming();
        if (w.undo().count() != 1)
            state.SkipWithError("nothing reset");
        w.undo().undo();
        w.undo().clear();
        state.ResumeTiming();
    }
    state.counters["nodes"] = double(SubtreeSize(top));
}

// The content of one plan copied once, pasted into new folders of other plans (one each) until
// at least 1,000 nodes went in.
void BM_PasteThousandNodes(benchmark::State &state)
{
    Window &w = *g_window;
    TPlanNode *source = w.plan(10);
    w.select(w.children(source));
    // Copied before the loop, so copying is not timed and every paste draws on the same copy.
    w.form.findChild<TEditActions *>()->CopyAction()->trigger();
    qint64 pasted = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const qint64 before = w.form.Document().Tree().NodeCount();
        pasted = 0;
        // With 300 nodes per paste, four rounds reach 1,200 and stop. The limit of 100 keeps to
        // plans 20 to 119 and ends the loop even if nothing is pasted.
        for (int k = 0; pasted < 1000 && k < 100; ++k) {
            TPlanNode *target = w.plan(20 + k);
            w.select({target});
            w.form.findChild<TEditActions *>()->NewFolderAction()->trigger();
            // Relies on the new folder being the target's last child.
            TPlanNode *folder = target->LastChild();
            w.form.findChild<TCourseBuilderTree *>()->setCurrentIndex(
                (*w.form.findChild<TPlanTreeModel *>()).IndexOf(folder));
            // Counted after the folder was added, so only pasted nodes go into the sum.
            const qint64 withFolder = w.form.Document().Tree().NodeCount();
            state.ResumeTiming();
            w.form.findChild<TEditActions *>()->PasteAction()->trigger();
            state.PauseTiming();
            pasted += w.form.Document().Tree().NodeCount() - withFolder;
        }
        if (pasted < 1000)
            state.SkipWithError("fewer than 1,000 nodes pasted");
        // The number of commands depends on how many plans were needed, so everything is undone
        // until the stack has no more.
        while (w.undo().canUndo())
            w.undo().undo();
        w.undo().clear();
        if (w.form.Document().Tree().NodeCount() != before)
            state.SkipWithError("undo left nodes");
        state.ResumeTiming();
    }
    state.counters["nodes"] = double(pasted);
}
} // namespace

// The count is fixed because the library would otherwise repeat until enough timed work adds up,
// with the slow untimed undo in every pass.
BENCHMARK(BM_DeletePlanContent)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ResetPlan)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_PasteThousandNodes)->Unit(benchmark::kMillisecond)->Iterations(20);

int main(int argc, char **argv)
{
    // Must be set before the application object is built, as Qt chooses its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TDesignerApplication app(argc, argv);
    // Removes the library's own flags from argv, so the folder is then argv[1].
    benchmark::Initialize(&argc, argv);
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: bench_edit DIR (with plans.zip of korvata-gen --preset large)\n");
        return 2;
    }
    // Created after the application and so destroyed before it, as widgets require.
    auto window = std::make_unique<Window>(QString::fromLocal8Bit(argv[1]));
    g_window = window.get();
    std::printf("opened %lld nodes in %.3f us per node\n",
                qlonglong(window->form.Document().Tree().NodeCount()),
                window->openMsPerNode * 1000);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
