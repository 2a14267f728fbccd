// SPDX-License-Identifier: MIT
#include "gui/nodedragdata.h"

#include "gui/dragoutfolder.h"

#include "document/korvatadataobject.h"
#include "document/nodestream.h"

#include <QMimeData>
#include <QUrl>

// Packs tree nodes into one QMimeData that offers them in several formats side by side. Create
// stores the node stream first, then asks one TKorvataDataObject for the descriptor and for each
// node's contents, which FileContents keys by position. The same bytes are reused for the files
// written to the folder.
QString NodeMime::FileContents(int index)
{
    return index == 0 ? QStringLiteral("FileContents")
                      : QStringLiteral("FileContents;index=%1").arg(index);
}

QMimeData *TNodeDragData::Create(const TDesignerDocument &document,
                                 const std::vector<TPlanNode *> &nodes, TDragOutFolder *folder)
{
    // The unique_ptr frees the data if writing the files raises an error; release() at the end
    // hands it to the caller.
    auto data = std::make_unique<QMimeData>();
    data->setData(NodeMime::Nodes, TNodeStream::SaveNodes(nodes));
    const TKorvataDataObject object(document, nodes);
    QByteArray bytes;
    TDataRequest request;
    request.format = NodeMime::FileGroupDescriptor;
    if (object.GetData(request, bytes) == drOk)
        data->setData(NodeMime::FileGroupDescriptor, bytes);
    // Every node's document is made once, for its "FileContents" and for its file.
    std::vector<std::pair<QString, QByteArray>> files;
    request.format = QStringLiteral("FileContents");
    request.media = TDataRequest::Stream;
    for (size_t k = 0; k < nodes.size(); ++k) {
        request.index = int(k);
        if (object.GetData(request, bytes) != drOk)
            continue; // the data object has shown why
        // A failed node leaves a gap and shifts no index: if the second of three fails,
        // "FileContents" and "FileContents;index=2" remain.
        data->setData(NodeMime::FileContents(int(k)), bytes);
        files.emplace_back(TKorvataDataObject::FileName(nodes[k]), bytes);
    }
    if (folder && !files.empty()) {
        QList<QUrl> urls;
        for (const QString &path : folder->Write(files))
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
    }
    return data.release();
}
