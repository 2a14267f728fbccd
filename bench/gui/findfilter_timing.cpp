// SPDX-License-Identifier: MIT
// Find and filter on a large archive in the window (offscreen): time to the first hit and to all
// hits of a few queries, the filter model's pass alone, applying and clearing filters in the
// window up to the first screen painted, and painting one screen of the tree filtered and
// unfiltered. Each figure is also given as
// a ratio to one plain pre-order walk of the same tree, measured in the same run. Usage:
// bench_findfilter plans.zip
#include "document/nodesearch.h"
#include "document/planfilter.h"
#include "gui/coursebuildertree.h"
#include "gui/designerapplication.h"
#include "gui/findbar.h"
#include "gui/korvatadesignerform.h"
#include "gui/planfiltermodel.h"
#include "gui/plantreemodel.h"
#include "gui/viewfilter.h"
#include "gui/windowmessages.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
double millis(const std::function<void()> &fn)
{
    QElapsedTimer timer;
    timer.start();
    fn();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The shortest of three runs: the machine may be busy with other work.
double bestOfThree(const std::function<void()> &fn)
{
    return std::min({millis(fn), millis(fn), millis(fn)});
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    RegisterWindowMessages();
    TDesignerApplication app(argc, argv);
    TKorvataDesignerForm window;
    window.SetCommandLineArguments({});
    window.resize(1200, 900);
    window.show();
    window.OpenCommandFiles(app.arguments().mid(1));
    const TPlanTree &tree = window.Document().Tree();
    auto *view = window.findChild<TCourseBuilderTree *>();
    std::printf("nodes %lld\n", qlonglong(tree.NodeCount()));

    qsizetype walked = 0;
    const double walk =
        bestOfThree([&] { tree.ForEachPreOrder(nullptr, [&](TPlanNode *) { ++walked; }); });
    std::printf("baseline: one pre-order walk %.1f ms (%lld nodes, best of three)\n", walk,
                qlonglong(walked / 3));

    // The window's search slices.
    for (const char *query : {"unit", "1", "5000", "é", "no such text"}) {
        TNodeSearch search(tree);
        double first = -1;
        QElapsedTimer timer;
        timer.start();
        search.Start(QString::fromUtf8(query));
        while (!search.Step(10000))
            if (first < 0 && !search.Hits().empty())
                first = double(timer.nsecsElapsed()) / 1e6;
        const double all = double(timer.nsecsElapsed()) / 1e6;
        if (first < 0 && !search.Hits().empty())
            first = all;
        std::printf("find \"%s\": %zu hits, first after %.1f ms, all after %.1f ms (%.2f walks)\n",
                    query, search.Hits().size(), first, all, all / walk);
    }

    auto *bar = window.findChild<TFindBar *>();
    TViewFilter &filter = *bar->ViewFilter();
    const auto paint = [&] {
        return millis([&] {
                   for (int i = 0; i < 20; ++i)
                       view->viewport()->grab();
               }) /
               20;
    };
    view->expandToDepth(2);
    const double plainPaint = paint();
    struct Case
    {
        const char *name;
        QString learner;
        int below;
        bool notDone;
    };
    const Case cases[] = {
        {"learner \"a\"", QStringLiteral("a"), -1, false},
        {"below 50", QString(), 50, false},
        {"not done", QString(), -1, true},
    };
    const auto filterOf = [](const Case &c) {
        TPlanFilter f;
        f.SetLearner(c.learner);
        f.SetBelow(c.below);
        f.SetNotDone(c.notDone);
        return f;
    };
    // The pass that finds the shown rows, in a filter model no view shows: one per change of
    // the filter (the first attaches the model).
    {
        TPlanFilterModel pass(window.Document(), (*window.findChild<TPlanTreeModel *>()));
        for (const Case &c : cases) {
            const double ms = bestOfThree([&] { pass.SetFilter(filterOf(c)); });
            std::printf("filter pass %s: %.1f ms (%.2f walks, best of three)\n", c.name, ms,
                        ms / walk);
        }
    }
    // The first change of the current row builds the results panel's index: not timed.
    filter.Apply(filterOf(cases[1]));
    filter.Clear();
    // Each change also up to the first screen painted after it: a filter model that filters
    // rows only as the view asks for them has done little when Apply returns.
    const auto firstScreen = [&] { return millis([&] { view->viewport()->grab(); }); };
    for (const bool collapsed : {true, false})
        for (const Case &c : cases) {
            if (collapsed)
                view->collapseAll();
            else
                view->expandToDepth(2);
            const TPlanFilter f = filterOf(c);
            const double apply = millis([&] { filter.Apply(f); });
            const double applyShown = apply + firstScreen();
            const double expand = millis([&] { view->expandToDepth(2); }) + firstScreen();
            const double filteredPaint = paint();
            if (collapsed)
                view->collapseAll();
            const double clear = millis([&] { filter.Clear(); });
            const double clearShown = clear + firstScreen();
            std::printf("%s filter %s: apply %.1f ms (%.2f walks), %.1f ms to the first screen "
                        "(%.2f walks); then expand to depth 2 %.1f ms (%.2f walks); clear %.1f ms "
                        "(%.2f walks), %.1f ms to the first screen (%.2f walks); paint one screen "
                        "%.2f ms filtered / %.2f ms unfiltered\n",
                        collapsed ? "collapsed" : "expanded to depth 2", c.name, apply,
                        apply / walk, applyShown, applyShown / walk, expand, expand / walk, clear,
                        clear / walk, clearShown, clearShown / walk, filteredPaint, plainPaint);
        }
    return 0;
}
