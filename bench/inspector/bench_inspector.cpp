// SPDX-License-Identifier: MIT
// Selection changes over exercise and folder nodes, each rebuilding the node inspector (and, in
// the painted variant, drawing the grid), against parsing the node type's declarations alone.
#include "inspector/nodeinspectorform.h"
#include "inspector/propertyinspector.h"
#include "plan/nodeproxy3.h"
#include "propertyeditors/nodedeclarations.h"
#include "props/propertytrustee.h"

#include <QApplication>
#include <QPixmap>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Both benchmarks loop this many times per iteration and multiply by it in per_change_us, so loop
// and counter have to use the same number.
constexpr int kChanges = 1000;

// Folders and exercises with a few stored values each, selected in turn.
std::vector<std::unique_ptr<TNodeProxy3>> makeNodes()
{
    std::vector<std::unique_ptr<TNodeProxy3>> nodes;
    for (int i = 0; i < 50; ++i) {
        auto node = std::make_unique<TNodeProxy3>();
        // Odd numbers are exercises and even ones folders, so stepping through the list changes
        // the node type at each selection, also from node 49 back to node 0.
        node->SetVexaNodeType(i % 2 ? inExercise : inFolder);
        node->SetID(quint32(1000 + i));
        node->SetName(QStringLiteral("Node %1").arg(i));
        node->SetNameStored(true);
        node->SetBool(TNodeProp::Test, i % 3 == 0);
        node->SetText(TNodeProp::Pict, QStringLiteral("picture%1.jpg").arg(i));
        nodes.push_back(std::move(node));
    }
    return nodes;
}

void BM_ParseDeclarationsOnly(benchmark::State &state)
{
    const auto nodes = makeNodes();
    TPropertyTrustee trustee;
    for (auto _ : state) {
        for (int i = 0; i < kChanges; ++i) {
            const TNodeProxy3 &node = *nodes[size_t(i) % nodes.size()];
            trustee.SetDeclarations(NodeTypeDeclarations(node.VexaNodeType()));
        }
    }
    // An inverted rate is the time per change in seconds: 1,000 changes in 20 ms are 50,000 per
    // second, inverted 0.00002, which the console prints as 20u.
    state.counters["per_change_us"] =
        benchmark::Counter(double(state.iterations()) * kChanges,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
}

void BM_SelectionChange(benchmark::State &state)
{
    const auto nodes = makeNodes();
    // Declared after the nodes and so destroyed before them: InspectNode is given plain pointers
    // to nodes that the list owns.
    TNodeInspectorForm form;
    form.show();
    const bool painted = state.range(0) != 0;
    for (auto _ : state) {
        for (int i = 0; i < kChanges; ++i) {
            form.InspectNode(nodes[size_t(i) % nodes.size()].get());
            if (painted)
                benchmark::DoNotOptimize(form.PropertyInspector()->viewport()->grab());
        }
        // No event loop runs here, so objects passed to deleteLater would pile up from one
        // iteration to the next. This frees them once per 1,000 changes, within the measured time.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.counters["per_change_us"] =
        benchmark::Counter(double(state.iterations()) * kChanges,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
                           benchmark::Counter::OneK::kIs1000);
}

} // namespace

BENCHMARK(BM_ParseDeclarationsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectionChange)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Has to precede QApplication, which loads its platform plugin when constructed; a platform
    // set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The form needs the application object. Qt also takes its own options out of argc and argv
    // before the benchmark library reads the rest.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
