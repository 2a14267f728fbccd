// SPDX-License-Identifier: MIT
#pragma once

#include "plan/compactvector.h"
#include "plan/nodeproxy3.h"

#include <QtGlobal>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

class TPlanTree;

// One node of the learning-path tree: its proxy (owned), its children (owned) and the view state
// that the program sets (expanded, shown, enabled). Free of any view class.
class TPlanNode
{
public:
    ~TPlanNode();
    TPlanNode(const TPlanNode &) = delete;
    TPlanNode &operator=(const TPlanNode &) = delete;

    // The parent node; nullptr for top-level nodes.
    TPlanNode *Parent() const { return m_parent && !m_parent->m_isRoot ? m_parent : nullptr; }
    // Index among the parent's (or the top level's) children.
    int Row() const;
    int ChildCount() const { return int(m_children.size()); }
    TPlanNode *Child(int index) const { return m_children[size_t(index)].get(); }
    TPlanNode *FirstChild() const
    {
        return m_children.empty() ? nullptr : m_children.front().get();
    }
    TPlanNode *LastChild() const { return m_children.empty() ? nullptr : m_children.back().get(); }
    // The proxy of the node; never null.
    TNodeProxy3 *Proxy() const { return &m_proxy; }
    // Depth in the tree: 0 for top-level nodes.
    int Depth() const;
    // True when node is this node or lies in its subtree.
    bool Contains(const TPlanNode *node) const;

    bool Expanded() const { return m_expanded; }
    bool Visible() const { return m_visible; }
    bool Enabled() const { return m_enabled; }
    void SetVisible(bool value) { m_visible = value; }
    void SetEnabled(bool value) { m_enabled = value; }

private:
    friend class TPlanTree;
    TPlanNode();
    void renumberFrom(size_t first) const;

    TPlanNode *m_parent = nullptr; // not owned
    // One pointer: most nodes are leaves, and a tree holds hundreds of thousands of nodes.
    TCompactVector<std::unique_ptr<TPlanNode>> m_children;
    mutable int m_row = 0;
    // Bits: with the proxy a node takes 128 bytes.
    mutable bool m_rowsDirty : 1 = false; // the children's rows need renumbering
    bool m_isRoot : 1 = false;            // the invisible root that holds the top-level nodes
    bool m_expanded : 1 = false;
    bool m_visible : 1 = true;
    bool m_enabled : 1 = true;
    // Held in place: one allocation per node instead of two.
    mutable TNodeProxy3 m_proxy;
};

// Receives the changes of a TPlanTree (the item model over it).
class TPlanTreeObserver
{
public:
    virtual ~TPlanTreeObserver() = default;
    // A batch of changes begins/ends; no other notification comes in between.
    virtual void treeAboutToReset() = 0;
    virtual void treeReset() = 0;
    virtual void nodesAboutToInsert(TPlanNode *parent, int first, int last) = 0;
    virtual void nodesInserted() = 0;
    virtual void nodesAboutToRemove(TPlanNode *parent, int first, int last) = 0;
    virtual void nodesRemoved() = 0;
    // Returns false when the move cannot be announced (it is then done as remove and insert).
    virtual bool nodeAboutToMove(TPlanNode *node, TPlanNode *newParent, int destRow) = 0;
    virtual void nodeMoved() = 0;
    virtual void nodeChanged(TPlanNode *node) = 0;
    virtual void nodeExpanded(TPlanNode *node) = 0;
    // Children are reordered within their parents; every node stays, only rows change.
    virtual void layoutAboutToChange() = 0;
    virtual void layoutChanged() = 0;
};

// The learning-path tree: an invisible root whose children are the top-level nodes. Nodes are
// created with a proxy at its defaults. A parent of nullptr means the top level everywhere.
// Between BeginUpdate and EndUpdate the observer sees one reset instead of single changes.
class TPlanTree
{
public:
    TPlanTree();
    ~TPlanTree();
    TPlanTree(const TPlanTree &) = delete;
    TPlanTree &operator=(const TPlanTree &) = delete;

    void SetObserver(TPlanTreeObserver *observer) { m_observer = observer; } // not owned

    int TopLevelCount() const { return m_root->ChildCount(); }
    TPlanNode *TopLevel(int index) const { return m_root->Child(index); }
    // The children of parent (nullptr: the top level).
    int ChildCount(const TPlanNode *parent) const;
    TPlanNode *ChildAt(const TPlanNode *parent, int index) const;
    qsizetype NodeCount() const { return m_nodeCount; }

    // Adds a new node as last child of parent.
    TPlanNode *AddChild(TPlanNode *parent);
    // Adds a new node at index among parent's children.
    TPlanNode *InsertChild(TPlanNode *parent, int index);
    // Moves node with its subtree to index among newParent's children (-1: last). newParent must
    // not lie in node's subtree.
    void Move(TPlanNode *node, TPlanNode *newParent, int index = -1);
    // Deletes node with its subtree and proxies.
    void Delete(TPlanNode *node);
    // Takes node with its subtree out of the tree; it keeps its proxies and can be put back.
    std::unique_ptr<TPlanNode> Take(TPlanNode *node);
    // Puts a node taken before (or a copy) at index among parent's children (-1: last).
    TPlanNode *Put(std::unique_ptr<TPlanNode> node, TPlanNode *parent, int index = -1);
    // The same for a subtree whose nodes the caller counted as it built them (node included):
    // no walk over the subtree.
    TPlanNode *PutCounted(std::unique_ptr<TPlanNode> node, qsizetype subtreeNodes,
                          TPlanNode *parent, int index = -1);
    // A new node with a proxy at its defaults, outside the tree (to be put in with Put).
    std::unique_ptr<TPlanNode> CreateNode() const { return newNode(); }
    // Appends child as the last child of a node outside the tree (building a subtree to Put).
    static void AppendDetached(TPlanNode *detachedParent, std::unique_ptr<TPlanNode> child);
    // A copy of node's subtree outside the tree: every published property of each proxy, the
    // unit-level texts (caption, user names) and category results; no view state.
    std::unique_ptr<TPlanNode> CopySubtree(const TPlanNode *node) const;
    // Deletes every node.
    void Clear();
    // Takes every child of parent with its subtree out of the tree and hands them over.
    std::vector<std::unique_ptr<TPlanNode>> TakeChildren(TPlanNode *parent);
    // The same for a parent whose nodes below (all levels) the caller counted since they last
    // changed: no walk over them.
    std::vector<std::unique_ptr<TPlanNode>> TakeCountedChildren(TPlanNode *parent,
                                                                qsizetype nodesBelow);
    // Removes every direct child of parent for which drop is true, in one pass.
    void DeleteChildrenIf(TPlanNode *parent, const std::function<bool(TPlanNode *)> &drop);
    // Moves the children listed (all children of one parent, in their order) under the new
    // parents given per child, appended in list order; one pass over the old parent.
    void MoveChildrenTo(TPlanNode *oldParent, const std::vector<TPlanNode *> &newParents);

    // Moves each node (first) to the end of its target's children (second), in list order; one
    // pass over every parent that loses nodes.
    void MoveNodesToEnd(const std::vector<std::pair<TPlanNode *, TPlanNode *>> &moves);
    // Puts nodes[k] (children of parent) at the child index slots[k]; the other children keep
    // their places.
    void PlaceChildren(TPlanNode *parent, const std::vector<int> &slots,
                       const std::vector<TPlanNode *> &nodes);

    void SetExpanded(TPlanNode *node, bool expanded = true);
    // Tells the observer that the node's data changed (repaint).
    void NodeChanged(TPlanNode *node);

    void BeginUpdate();
    void EndUpdate();
    bool Updating() const { return m_updateCount > 0; }
    // Between BeginReorder and EndReorder only PlaceChildren may change the tree: the observer
    // sees one layout change instead of a reset, so views keep their selection and expansion.
    void BeginReorder();
    void EndReorder();

    // Calls fn for node and its subtree in pre-order (node == nullptr: the whole tree).
    void ForEachPreOrder(TPlanNode *node, const std::function<void(TPlanNode *)> &fn) const;
    // The nodes of node's subtree in pre-order, node first (nullptr: the whole tree).
    std::vector<TPlanNode *> PreOrder(TPlanNode *node) const;
    // The next node in pre-order after node, or nullptr.
    static TPlanNode *NextPreOrder(const TPlanNode *node);
    // The nodes below node, all levels; the count stops once it passes limit.
    static qsizetype NodesBelow(const TPlanNode *node,
                                qsizetype limit = std::numeric_limits<qsizetype>::max());

private:
    TPlanNode *holder(TPlanNode *parent) const { return parent ? parent : m_root.get(); }
    static std::unique_ptr<TPlanNode> newNode();
    std::unique_ptr<TPlanNode> detach(TPlanNode *node);
    void attach(std::unique_ptr<TPlanNode> node, TPlanNode *parent, int index);
    static qsizetype countSubtree(const TPlanNode *node);

    std::unique_ptr<TPlanNode> m_root;
    TPlanTreeObserver *m_observer = nullptr; // not owned
    int m_updateCount = 0;
    int m_reorderCount = 0;
    qsizetype m_nodeCount = 0;
};
