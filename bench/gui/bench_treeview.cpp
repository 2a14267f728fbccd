// SPDX-License-Identifier: MIT
// Tree display costs: one viewport render of a fully expanded large tree against a small one,
// sorting the plan top nodes, and opening and expanding one node of many siblings.
#include "document/designerdocument.h"
#include "gui/coursebuildertree.h"
#include "gui/plantreemodel.h"
#include "plan/nodeproxy3.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

using P = TNodeProp;

// A document of `plans` learners' plans under one course group: each plan holds `folders`
// folders of `exercises` scored exercises (plans * (1 + folders * (1 + exercises)) nodes).
std::unique_ptr<TDesignerDocument> makeDocument(int plans, int folders, int exercises)
{
    auto doc = std::make_unique<TDesignerDocument>();
    TPlanTree &tree = doc->Tree();
    std::mt19937 random(7);
    TPlanNode *group = tree.AddChild(nullptr);
    group->Proxy()->SetVexaNodeType(inCourse);
    group->Proxy()->SetName(QStringLiteral("Course group"));
    for (int p = 0; p < plans; ++p) {
        TPlanNode *plan = tree.AddChild(group);
        TNodeProxy3 &x = *plan->Proxy();
        x.SetVexaNodeType(inCourse);
        x.SetUserName(QStringLiteral("learner %1").arg(random() % 100000));
        x.SetInt(P::ContentResultCount, 1 + random() % 20);
        x.SetInt(P::ContentAvailableCount, 20);
        x.SetInt(P::ContentResultSum, random() % 2000);
        x.SetInt(P::Elapsed, random() % 10000);
        x.SetFloat(P::Date, 39000 + random() % 1000);
        for (int f = 0; f < folders; ++f) {
            TPlanNode *folder = tree.AddChild(plan);
            folder->Proxy()->SetVexaNodeType(inFolder);
            folder->Proxy()->SetName(QStringLiteral("Unit %1").arg(f + 1));
            for (int e = 0; e < exercises; ++e) {
                TNodeProxy3 &ex = *tree.AddChild(folder)->Proxy();
                ex.SetVexaNodeType(inExercise);
                ex.SetName(QStringLiteral("Exercise %1").arg(e + 1));
                ex.SetInt(P::ImageIndex, 40 + e % 64);
                ex.SetInt(P::ContentResultCount, 1);
                ex.SetInt(P::ContentAvailableCount, 1);
                ex.SetInt(P::ContentResultSum, random() % 100);
                ex.SetInt(P::Elapsed, random() % 600);
                ex.SetFloat(P::Date, 39000.5 + random() % 1000);
            }
        }
    }
    return doc;
}

struct Fixture
{
    std::unique_ptr<TDesignerDocument> doc;
    std::unique_ptr<TPlanTreeModel> model;
    std::unique_ptr<TCourseBuilderTree> view;

    Fixture(int plans, int folders, int exercises)
        : doc(makeDocument(plans, folders, exercises)),
          model(std::make_unique<TPlanTreeModel>(*doc)),
          view(std::make_unique<TCourseBuilderTree>(*doc))
    {
        view->setModel(model.get());
        view->resize(1000, 700);
        view->expandAll();
        view->show();
        QCoreApplication::processEvents();
        // Look at the middle of the tree.
        QScrollBar *bar = view->verticalScrollBar();
        bar->setValue(bar->maximum() / 2);
        QCoreApplication::processEvents();
    }
};

void renderViewport(benchmark::State &state, int plans)
{
    Fixture f(plans, 10, 49);
    QImage image(f.view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        f.view->viewport()->render(&image);
        benchmark::DoNotOptimize(image.bits());
    }
    state.counters["nodes"] = double(f.doc->Tree().NodeCount());
}

// Baseline: a 5,010-node tree.
void BM_RenderViewport_Small(benchmark::State &state)
{
    renderViewport(state, 10);
}
// The large tree: about half a million nodes, all expanded.
void BM_RenderViewport_Large(benchmark::State &state)
{
    renderViewport(state, 1000);
}

// Sorting the plan top nodes by each sortable column, alternating the direction.
void BM_SortPlans(benchmark::State &state)
{
    const int plans = int(state.range(0));
    const int column = int(state.range(1));
    auto doc = makeDocument(plans, 2, 2);
    bool descending = false;
    for (auto _ : state) {
        doc->SortTree(column, descending);
        descending = !descending;
    }
    state.SetComplexityN(plans);
}

// One node holding `siblings` exercises: the shape of 1,000 plan tops under one group, larger.
std::unique_ptr<TDesignerDocument> makeSiblings(int siblings)
{
    auto doc = std::make_unique<TDesignerDocument>();
    TPlanTree &tree = doc->Tree();
    TPlanNode *group = tree.AddChild(nullptr);
    group->Proxy()->SetVexaNodeType(inCourse);
    group->Proxy()->SetName(QStringLiteral("Course group"));
    for (int i = 0; i < siblings; ++i) {
        TNodeProxy3 &x = *tree.AddChild(group)->Proxy();
        x.SetVexaNodeType(inExercise);
        x.SetName(QStringLiteral("Exercise %1").arg(i));
    }
    tree.SetExpanded(group);
    return doc;
}

// Opening a document whose one node holds many siblings in the model and view, expanding that
// node, scrolling to its last child and looking up every sibling's index: linear in the
// number of siblings (the reported complexity), never quadratic.
void BM_OpenExpandSiblings(benchmark::State &state)
{
    const int siblings = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = makeSiblings(siblings);
        state.ResumeTiming();
        TPlanTreeModel model(*doc);
        TCourseBuilderTree view(*doc);
        view.setModel(&model);
        view.resize(1000, 700);
        const QModelIndex group = model.index(0, 0);
        view.expand(group);
        view.show();
        QCoreApplication::processEvents();
        const TPlanNode *top = doc->Tree().TopLevel(0);
        qint64 rows = 0;
        for (int i = 0; i < top->ChildCount(); ++i)
            rows += model.IndexOf(top->Child(i)).row();
        view.scrollTo(model.index(siblings - 1, 0, group));
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(rows);
        state.PauseTiming();
        view.setModel(nullptr);
        state.ResumeTiming();
    }
    state.SetComplexityN(siblings);
}

} // namespace

BENCHMARK(BM_OpenExpandSiblings)
    ->RangeMultiplier(10)
    ->Range(1000, 100000)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
BENCHMARK(BM_RenderViewport_Small)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderViewport_Large)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortPlans)
    ->ArgsProduct({{250, 500, 1000}, {0, 4, 5, 6, 7, 11}})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
