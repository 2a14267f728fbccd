// SPDX-License-Identifier: MIT
// The window's whole-tree actions on the large archive, offscreen, as a user starts them: the
// View menu's Expand All and Collapse All, the keys on the tree's current row, a click on the
// find bar's filter check box and on its clear button, a header click that sorts. Each action
// is timed until the view has handled it and painted its screen again, and given as a ratio
// against baselines measured in the same run: one repaint of the fully expanded view and one
// layout of all its rows. Every figure is the shortest of five runs, each from the same
// starting state (set up untimed). Usage: bench_treeactions [plans.zip] (without an argument
// the archive of korvata-gen --preset large is made in a temporary folder; a second argument
// runs only the actions whose names hold it).
#include "gui/coursebuildertree.h"
#include "gui/designerapplication.h"
#include "gui/findbar.h"
#include "gui/korvatadesignerform.h"
#include "gui/viewfilter.h"
#include "gui/windowmessages.h"
#include "largearchive.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {
constexpr int kRuns = 5;

// Lets the view handle what is queued and paints its screen now.
void settle(TCourseBuilderTree &view)
{
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    QCoreApplication::processEvents();
}

// The shortest of kRuns runs of act, each after setUp (untimed), up to the painted screen.
double timed(TCourseBuilderTree &view, const std::function<void()> &setUp,
             const std::function<void()> &act)
{
    double best = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        setUp();
        settle(view);
        QElapsedTimer timer;
        timer.start();
        act();
        settle(view);
        best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
    }
    return best;
}

QAction *menuAction(QMainWindow &window, const QString &menuName, const QString &text)
{
    auto *menu = window.menuBar()->findChild<QMenu *>(menuName);
    for (QAction *action : menu ? menu->actions() : QList<QAction *>())
        if (action->text().remove(QLatin1Char('&')) == text)
            return action;
    std::fprintf(stderr, "no menu item %s\n", qPrintable(text));
    std::exit(1);
}

qsizetype shownRows(const TCourseBuilderTree &view)
{
    qsizetype rows = 0;
    for (QModelIndex i = view.model()->index(0, 0); i.isValid(); i = view.indexBelow(i))
        ++rows;
    return rows;
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    RegisterWindowMessages();
    TDesignerApplication app(argc, argv);
    QTemporaryDir dir;
    const QString zip = app.arguments().size() > 1
                            ? app.arguments().at(1)
                            : LargeArchive("KORVATA_TREEACTIONS_ARCHIVE", dir);
    // A second argument runs only the actions whose names hold it (for a profiler).
    const QString only = app.arguments().value(2);
    TKorvataDesignerForm window;
    window.SetCommandLineArguments({});
    window.resize(1200, 900);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    window.OpenCommandFiles({zip});
    auto &view = *window.findChild<TCourseBuilderTree *>();
    auto &bar = *window.findChild<TFindBar *>();
    QAction *expandAll =
        menuAction(window, QStringLiteral("ViewMenu"), QStringLiteral("Expand All"));
    QAction *collapseAll =
        menuAction(window, QStringLiteral("ViewMenu"), QStringLiteral("Collapse All"));
    QAction *filterItem =
        menuAction(window, QStringLiteral("ViewMenu"), QStringLiteral("Filter..."));
    auto *clearButton = bar.findChild<QToolButton *>(QStringLiteral("FilterClear"));
    const auto expanded = [&] {
        if (bar.ViewFilter()->Active())
            QTest::mouseClick(clearButton, Qt::LeftButton);
        expandAll->trigger();
    };
    const auto collapsed = [&] {
        if (bar.ViewFilter()->Active())
            QTest::mouseClick(clearButton, Qt::LeftButton);
        collapseAll->trigger();
    };
    // The filter "result below 50 %", applied by a click on its check box.
    const auto clickBelow = [&] { QTest::mouseClick(bar.BelowCheck(), Qt::LeftButton); };
    const auto filtered = [&](bool expand) {
        if (!bar.ViewFilter()->Active())
            clickBelow();
        (expand ? expandAll : collapseAll)->trigger();
    };
    const auto atFirstRow = [&] {
        view.setFocus();
        view.setCurrentIndex(view.model()->index(0, 0));
    };
    const auto key = [&](Qt::Key k) { return [&view, k] { QTest::keyClick(&view, k); }; };
    filterItem->trigger(); // the find bar stays open
    expanded();
    settle(view);
    qsizetype inner = 0;
    window.Document().Tree().ForEachPreOrder(
        nullptr, [&](TPlanNode *node) { inner += node->ChildCount() > 0; });
    std::printf("nodes %lld (with children %lld), rows shown fully expanded %lld\n",
                qlonglong(window.Document().Tree().NodeCount()), qlonglong(inner),
                qlonglong(shownRows(view)));
    filtered(true);
    settle(view);
    std::printf("rows shown filtered (result below 50 %%) and fully expanded %lld\n",
                qlonglong(shownRows(view)));
    expanded();

    const double repaint = timed(
        view, [] {}, [&] { view.viewport()->update(); });
    const double layout = timed(
        view, [] {}, [&] { view.doItemsLayout(); });
    std::printf("baseline: one repaint of the expanded view %.2f ms, one layout of its rows "
                "%.1f ms\n",
                repaint, layout);

    struct Case
    {
        const char *name;
        std::function<void()> setUp;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"Expand All, collapsed", collapsed, [&] { expandAll->trigger(); }},
        {"Expand All, already expanded", expanded, [&] { expandAll->trigger(); }},
        {"Collapse All, expanded", expanded, [&] { collapseAll->trigger(); }},
        {"key * on the first row, collapsed",
         [&] {
             collapsed();
             atFirstRow();
         },
         key(Qt::Key_Asterisk)},
        {"key End, expanded",
         [&] {
             expanded();
             atFirstRow();
         },
         key(Qt::Key_End)},
        {"key Left on the first row, expanded",
         [&] {
             expanded();
             atFirstRow();
         },
         key(Qt::Key_Left)},
        {"key Right on the first row, collapsed",
         [&] {
             collapsed();
             atFirstRow();
         },
         key(Qt::Key_Right)},
        {"header click sort, expanded", expanded,
         [&] { view.HeaderClick(view.SortColumn() == 4 ? 7 : 4, Qt::LeftButton); }},
        {"filter on (click), expanded", expanded, clickBelow},
        {"filter on (click), collapsed", collapsed, clickBelow},
        {"filter off (click), expanded", [&] { filtered(true); },
         [&] { QTest::mouseClick(clearButton, Qt::LeftButton); }},
        {"filtered: Expand All, collapsed", [&] { filtered(false); },
         [&] { expandAll->trigger(); }},
        {"filtered: Collapse All, expanded", [&] { filtered(true); },
         [&] { collapseAll->trigger(); }},
        {"filtered: key * on the first row, collapsed",
         [&] {
             filtered(false);
             atFirstRow();
         },
         key(Qt::Key_Asterisk)},
        {"filtered: key Right on the first row, collapsed",
         [&] {
             filtered(false);
             atFirstRow();
         },
         key(Qt::Key_Right)},
        {"filtered: header click sort, expanded", [&] { filtered(true); },
         [&] { view.HeaderClick(view.SortColumn() == 4 ? 7 : 4, Qt::LeftButton); }},
        {"filtered: one layout of the rows, expanded", [&] { filtered(true); },
         [&] { view.doItemsLayout(); }},
        {"filtered: key Left on the first row, expanded",
         [&] {
             filtered(true);
             atFirstRow();
         },
         key(Qt::Key_Left)},
    };
    std::printf("%-50s %10s %10s %10s\n", "action (until painted)", "ms", "/repaint", "/layout");
    for (const Case &c : cases) {
        if (!only.isEmpty() && !QString::fromUtf8(c.name).contains(only))
            continue;
        const double ms = timed(view, c.setUp, c.act);
        std::printf("%-50s %10.1f %10.1f %10.2f\n", c.name, ms, ms / repaint, ms / layout);
        std::fflush(stdout);
    }
    return 0;
}
