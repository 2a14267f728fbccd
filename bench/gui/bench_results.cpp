// SPDX-License-Identifier: MIT
// The results panel on the large archive: one focus change (the picture's numbers and its
// painting) against the baseline of one walk over the whole tree, which the index of places
// spares every focus change; and making that index, once per opened archive.
// The archive comes from KORVATA_RESULTS_ARCHIVE or is made by korvata-gen --preset large.
#include "document/designerdocument.h"
#include "document/resultdistribution.h"
#include "document/resultindex.h"
#include "gui/coursebuildertree.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "gui/resultsdock.h"
#include "gui/resultspanel.h"
#include "largearchive.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTreeView>
#include <benchmark/benchmark.h>

#include <memory>

namespace {
struct Window
{
    QTemporaryDir dir;
    std::unique_ptr<TKorvataDesignerForm> form;
    // Nodes to focus in turn: group, plan tops, folders and exercises of several plans.
    std::vector<const TPlanNode *> nodes;

    Window()
    {
        const QString zip = LargeArchive("KORVATA_RESULTS_ARCHIVE", dir);
        form = std::make_unique<TKorvataDesignerForm>();
        form->SetCommandLineArguments({});
        form->resize(1200, 800);
        form->show();
        form->findChild<TResultsDock *>()->show();
        QCoreApplication::processEvents();
        form->OpenCommandFiles({zip});
        QCoreApplication::processEvents();
        const TDesignerDocument &doc = form->Document();
        nodes.push_back(doc.Tree().TopLevel(0));
        for (size_t p = 0; p < doc.Plans().size(); p += doc.Plans().size() / 16 + 1) {
            const TPlanNode *top = doc.Plans()[p].top;
            nodes.push_back(top);
            for (int f = 0; f < top->ChildCount(); f += 7) {
                nodes.push_back(top->Child(f));
                if (top->Child(f)->ChildCount() > 0)
                    nodes.push_back(top->Child(f)->Child(0));
            }
        }
    }
};

Window &window()
{
    static Window w;
    return w;
}

void BM_WalkBaseline(benchmark::State &state)
{
    const TPlanTree &tree = window().form->Document().Tree();
    for (auto _ : state) {
        qint64 sum = 0;
        tree.ForEachPreOrder(nullptr, [&](TPlanNode *n) { sum += n->Proxy()->ID(); });
        benchmark::DoNotOptimize(sum);
    }
    state.counters["nodes"] = double(tree.NodeCount());
}

void BM_IndexBuild(benchmark::State &state)
{
    const TDesignerDocument &doc = window().form->Document();
    TResultIndex index;
    for (auto _ : state)
        index.Build(doc.Plans());
    state.counters["places"] = double(index.PlaceCount());
}

// The numbers alone: the node's matches and their distribution.
void BM_Distribution(benchmark::State &state)
{
    Window &w = window();
    TResultIndex index;
    index.Build(w.form->Document().Plans());
    size_t next = 0;
    for (auto _ : state) {
        const TPlanNode *node = w.nodes[next];
        std::vector<TResultIndex::Match> nodes;
        if (node->Proxy()->VexaNodeType() == inRoot) {
            for (int i = 0; i < node->ChildCount(); ++i)
                nodes.push_back({node->Child(i), index.PlanOfTop(node->Child(i))});
        } else {
            const auto matches = index.Matches(node);
            nodes.assign(matches.begin(), matches.end());
        }
        benchmark::DoNotOptimize(TResultDistribution::Compute(nodes, index).Learners());
        next = (next + 1) % w.nodes.size();
    }
}

// What the panel adds to a focus change: its numbers and its painting.
void BM_PanelUpdate(benchmark::State &state)
{
    Window &w = window();
    TResultsDock *dock = w.form->findChild<TResultsDock *>();
    size_t next = 0;
    for (auto _ : state) {
        dock->ShowNode(w.nodes[next]);
        dock->Panel()->repaint();
        next = (next + 1) % w.nodes.size();
    }
}

// Focus moves to the next node in the tree (the tree's own selection work included); the
// panel computes and paints its picture.
void BM_FocusChange(benchmark::State &state)
{
    Window &w = window();
    QTreeView *tree = w.form->findChild<TCourseBuilderTree *>();
    TResultsPanel *panel = w.form->findChild<TResultsDock *>()->Panel();
    size_t next = 0;
    qint64 learners = 0;
    for (auto _ : state) {
        tree->setCurrentIndex((*w.form->findChild<TPlanTreeModel *>()).IndexOf(w.nodes[next]));
        panel->repaint();
        learners += panel->Picture().distribution.Learners();
        next = (next + 1) % w.nodes.size();
    }
    state.counters["learners/focus"] = double(learners) / double(state.iterations());
}

BENCHMARK(BM_WalkBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Distribution)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PanelUpdate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FocusChange)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
