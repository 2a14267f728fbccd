// SPDX-License-Identifier: MIT
// window_probe FILE: opens the file in the designer's window as a user's start would (offscreen),
// expands the whole tree and paints the window once, then ends: 0 when the file opened, 1 with
// the message on standard error when it was refused.
#include "gui/coursebuildertree.h"
#include "gui/designerapplication.h"
#include "gui/korvatadesignerform.h"
#include "util/errors.h"

#include <QTreeView>
#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TDesignerApplication app(argc, argv);
    if (app.arguments().size() != 2) {
        std::fputs("usage: window_probe FILE\n", stderr);
        return 2;
    }
    TKorvataDesignerForm window;
    window.resize(1000, 700);
    window.show();
    QCoreApplication::processEvents();
    try {
        window.OpenCommandFiles({app.arguments().at(1)});
    } catch (const Exception &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    window.findChild<TCourseBuilderTree *>(QStringLiteral("CourseBuilderTree"))->expandAll();
    QCoreApplication::processEvents();
    window.grab();
    return 0;
}
