// SPDX-License-Identifier: MIT
#pragma once
// Shared set-up of the whole-program fuzz targets: an application object, messages swallowed,
// the demo course's folder as the current folder (plans name "demo.bag" relative to it), and a
// walk over every cell text of the finished tree, as the export prints them.

#include "document/celltexts.h"
#include "document/designerdocument.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <string>

namespace fuzzcli {

inline QTemporaryDir &Setup()
{
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    static const bool ready = [] {
        MessageService::setHandler([](const MessageRequest &request) {
            for (MsgButton b : {mbOK, mbNo, mbCancel, mbAbort})
                if (request.buttons & b)
                    return b;
            return mbOK;
        });
        QDir::setCurrent(QStringLiteral(KORVATA_BINARY_DIR "/examples/demo"));
        return true;
    }();
    (void)ready;
    return dir;
}

// Every cell text of every shown node, as the export prints them.
inline void WalkRows(const TDesignerDocument &doc)
{
    TCellTexts cells(doc);
    cells.SetupHeaders();
    std::string out;
    for (TPlanNode *n = doc.Tree().TopLevelCount() ? doc.Tree().TopLevel(0) : nullptr; n;
         n = TPlanTree::NextPreOrder(n)) {
        for (int c = 0; c < TCellTexts::kColumnCount; ++c) {
            cells.AppendText(out, n, c);
            (void)cells.Data(n, c, 0);
        }
        out.clear();
    }
}

// Opens the bytes as a file of the given ending through the dispatch of the export, finishes
// what it can and walks the rows.
inline void OpenAsFile(const uint8_t *data, size_t size, const char *ending)
{
    QTemporaryDir &dir = Setup();
    const QString path = dir.filePath(QStringLiteral("input") + QLatin1String(ending));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    TDesignerDocument doc;
    try {
        doc.OpenCommandFiles({path});
        if (doc.GroupMode() != 0)
            doc.GroupTree(1);
        doc.SortTree(4, true);
    } catch (const Exception &) {
    }
    // The headers read the course's text pool, which a damaged course may hold in a field that
    // cannot be read as text: the export reports that error, and so does this walk.
    try {
        WalkRows(doc);
    } catch (const Exception &) {
    }
}

} // namespace fuzzcli
