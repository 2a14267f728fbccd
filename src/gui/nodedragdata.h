// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <vector>

class QMimeData;
class TDesignerDocument;
class TDragOutFolder;
class TPlanNode;

// The formats of nodes that leave the tree by a drag or through the clipboard.
namespace NodeMime {
// The tree's own node stream (drags inside the program and the clipboard).
inline const QString Nodes = QStringLiteral("application/x-korvata-nodes");
inline const QString FileGroupDescriptor = QStringLiteral("FileGroupDescriptor");
inline const QString UriList = QStringLiteral("text/uri-list");
// The format that carries "FileContents" of the node with the index: the plain name for the
// first node, "FileContents;index=K" for the others (a mime type holds no index of its own).
QString FileContents(int index);
} // namespace NodeMime

// Makes the data of nodes leaving the tree: the node stream, "FileGroupDescriptor" and
// "FileContents" of every node (the data object's answers) and, with a folder, the nodes' plan
// documents written there as files, offered as "text/uri-list" for file managers.
class TNodeDragData
{
public:
    // nodes: in tree order. Raises an error when the files cannot be written.
    static QMimeData *Create(const TDesignerDocument &document,
                             const std::vector<TPlanNode *> &nodes, TDragOutFolder *folder);
};
