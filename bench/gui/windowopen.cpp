// SPDX-License-Identifier: MIT
// Opens the given files in the designer's window (offscreen) exactly as the command line does and
// ends once the tree is shown and the event loop is idle; with --expand-all every row is
// expanded as well. Timed as a whole process against `korvata-designer export` of the same
// files (bench/gui/windowopen.sh).
#include "gui/coursebuildertree.h"
#include "gui/designerapplication.h"
#include "gui/korvatadesignerform.h"
#include "gui/windowmessages.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QTreeView>
#include <cstdio>

// As in the program: freed pages go back to the system after a quarter of a second, the plan
// nodes' blocks in slabs of four pages.
extern const char *malloc_conf;
const char *malloc_conf = "dirty_decay_ms:250,slab_sizes:128-128:4";

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    RegisterWindowMessages();
    TDesignerApplication app(argc, argv);
    QStringList files = app.arguments().mid(1);
    const bool expandAll = files.removeAll(QStringLiteral("--expand-all")) > 0;
    QElapsedTimer timer;
    timer.start();
    TKorvataDesignerForm window;
    window.SetCommandLineArguments(files);
    window.show();
    // The window dispatches its command line after its first paint; a zero timer polls between
    // events until the tree holds the nodes, then the queue behind them is let run once more.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (window.Document().Tree().NodeCount() == 0 && timer.elapsed() < 600000)
            return;
        poll.stop();
        QTimer::singleShot(0, &window, [&] {
            if (expandAll)
                window.findChild<TCourseBuilderTree *>()->expandAll();
            window.repaint();
            std::printf("rows shown after %lld ms; nodes %lld\n", timer.elapsed(),
                        qlonglong(window.Document().Tree().NodeCount()));
            app.quit();
        });
    });
    poll.start(0);
    return app.exec();
}
