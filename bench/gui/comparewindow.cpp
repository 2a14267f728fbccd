// SPDX-License-Identifier: MIT
// The comparison in the window (offscreen) on two large snapshots: opening the newer archive
// (the baseline), File > Compare With... the older one, one screen of the expanded tree painted
// with and without the change columns, the filter of the changed rows against the filter of the
// rows not done, and sorting by the change of the result against sorting by the result. Each
// figure is given with its ratio to its baseline, measured in the same run. Usage:
// bench_comparewindow OLDER.zip NEWER.zip
#include "gui/comparisonactions.h"
#include "gui/coursebuildertree.h"
#include "gui/designerapplication.h"
#include "gui/findbar.h"
#include "gui/korvatadesignerform.h"
#include "gui/plantreemodel.h"
#include "gui/windowmessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPixmap>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
double millis(const std::function<void()> &fn)
{
    QElapsedTimer timer;
    timer.start();
    fn();
    QApplication::processEvents();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The shortest of three runs: the machine may be busy with other work.
double bestOfThree(const std::function<void()> &fn)
{
    return std::min({millis(fn), millis(fn), millis(fn)});
}

void report(const char *what, double ms, const char *baseline, double baseMs)
{
    std::printf("%s: %.1f ms, %.2f x %s (%.1f ms)\n", what, ms, ms / baseMs, baseline, baseMs);
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    RegisterWindowMessages();
    TDesignerApplication app(argc, argv);
    const QStringList files = app.arguments().mid(1);
    if (files.size() != 2) {
        std::fprintf(stderr, "usage: bench_comparewindow OLDER.zip NEWER.zip\n");
        return 2;
    }
    TKorvataDesignerForm window;
    window.SetCommandLineArguments({});
    window.resize(1400, 900);
    window.show();
    const double open = millis([&] { window.OpenCommandFiles({files[1]}); });
    auto *actions = window.findChild<TComparisonActions *>();
    auto *view = window.findChild<TCourseBuilderTree *>();
    const double compare = millis([&] { actions->CompareWith(files[0]); });
    if (!actions->Active()) {
        std::fprintf(stderr, "the comparison did not start\n");
        return 1;
    }
    std::printf("nodes %lld\n", qlonglong(window.Document().Tree().NodeCount()));
    report("compare with the older snapshot", compare, "opening the newer", open);

    view->expandAll();
    QApplication::processEvents();
    // Scrolled to the right end, where the change columns stand.
    const auto paint = [&] {
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->maximum());
        view->viewport()->grab();
    };
    const double withColumns = bestOfThree(paint);
    for (int column = 0; column < 3; ++column)
        view->setColumnHidden(TPlanTreeModel::kColumnCount + column, true);
    const double withoutColumns = bestOfThree(paint);
    for (int column = 0; column < 3; ++column)
        view->setColumnHidden(TPlanTreeModel::kColumnCount + column, false);
    report("one screen with the change columns", withColumns, "without them", withoutColumns);

    auto *bar = window.findChild<TFindBar *>();
    const auto toggle = [&](QCheckBox *check) {
        return millis([&] { check->setChecked(true); }) + millis([&] { check->setChecked(false); });
    };
    const double notDone = std::min({toggle(bar->NotDoneCheck()), toggle(bar->NotDoneCheck())});
    const double changed = std::min({toggle(bar->ChangedCheck()), toggle(bar->ChangedCheck())});
    report("changed filter applied and cleared", changed, "the not-done filter", notDone);

    const double byResult = bestOfThree([&] { view->SetSort(4, !view->SortDescending()); });
    const double byChange = bestOfThree([&] {
        actions->SortByChange(0, view->SortColumn() == TPlanTreeModel::kColumnCount &&
                                     !view->SortDescending());
    });
    report("sort by the change of the result", byChange, "sort by the result", byResult);
    return 0;
}
