// SPDX-License-Identifier: MIT
// Renders the learning-path tree of the given files into a PNG, to look at the display:
//   treeview_shot OUT.png [--users] FILE...
#include "document/designerdocument.h"
#include "gui/coursebuildertree.h"
#include "gui/plantreemodel.h"
#include "util/errors.h"

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <cstdio>

// Puts the document, its tree model and the view together by hand, without the designer's window,
// then opens the files and saves a grab of the shown view; the image format follows the suffix of
// the output name.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fputs("usage: treeview_shot OUT.png [--users] FILE...\n", stderr);
        return 2;
    }
    const QString out = args.takeFirst();
    const bool users = args.removeAll(QStringLiteral("--users")) > 0;

    TDesignerDocument doc;
    TPlanTreeModel model(doc);
    TCourseBuilderTree tree(doc);
    tree.setModel(&model);
    QObject::connect(&doc, &TDesignerDocument::columnsSetupRequested, &model,
                     [&model] { model.Cells().SetupHeaders(); });
    const int widths[15] = {197, 12, 20, 20, 80, 100, 60, 38, 30, 20, 80, 50, 50, 50, 50};
    // moveSection works on visual places, so logical column 9 is looked up first and then moved to
    // place 2. The widths below go by logical number, so it still gets its 20 pixels.
    tree.header()->moveSection(tree.header()->visualIndex(9), 2);
    for (int c = 0; c < 15; ++c)
        tree.setColumnWidth(c, widths[c]);
    try {
        doc.OpenCommandFiles(args);
        if (users)
            doc.GroupTree(1);
    } catch (const Exception &e) {
        // A failed open or grouping is only printed; the picture is still made from what the
        // document holds.
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
    }
    tree.expandToDepth(3);
    tree.resize(1000, 640);
    tree.show();
    QApplication::processEvents();
    if (!tree.grab().save(out)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(out));
        return 1;
    }
    return 0;
}
