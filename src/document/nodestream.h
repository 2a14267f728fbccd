// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <vector>

class TNodeProxy3;
class TPlanNode;
class TStream;

// The tree's own node format for the clipboard and drags inside the program. One node is the
// binary property list of its proxy's stored properties, internal ones included, so type,
// image, level and exercise bits travel with it. A block of nodes is a 32-bit little-endian
// count of top nodes, then each node in pre-order as its property list followed by its 32-bit
// child count.
class TNodeStream
{
public:
    // Writes the node's proxy as a property list.
    static void SaveNode(TNodeProxy3 &proxy, TStream &stream);
    // Reads a property list and applies every entry to the proxy ("EXPANDED" and "TOP" are
    // skipped, names the proxy lacks are ignored). Raises the stream and value errors.
    static void LoadNode(TNodeProxy3 &proxy, TStream &stream);

    // The nodes with their subtrees (iterative at any depth).
    static QByteArray SaveNodes(const std::vector<TPlanNode *> &nodes);
    // Builds the nodes of a block outside any tree. Every count is checked against the bytes
    // left before anything is made of it; a damaged block raises EStreamError "Stream read
    // error".
    static std::vector<std::unique_ptr<TPlanNode>> LoadNodes(QByteArrayView bytes);
};
