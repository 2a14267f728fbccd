// SPDX-License-Identifier: MIT
#pragma once

class TDesignerDocument;
class TPlanNode;

// The placement rules of tree edits: which node a folder accepts as a child, and whether a move
// is allowed at all (read-only plans, root and course nodes, the folder item limit).
class TTreeEditRules
{
public:
    explicit TTreeEditRules(const TDesignerDocument &document) : m_document(document) {}

    // Whether target takes moved (nullptr: a new node) as a child.
    bool CanAcceptChild(TPlanNode *moved, TPlanNode *target) const;
    // attachMode: 1 before target, 2 after, 3 first child, 4 last child.
    bool MoveAllowed(TPlanNode *node, TPlanNode *target, int attachMode) const;

private:
    const TDesignerDocument &m_document; // not owned
};
