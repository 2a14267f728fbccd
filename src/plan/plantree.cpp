// SPDX-License-Identifier: MIT
#include "plan/plantree.h"

#include "plan/nodeproxy3.h"

#include <algorithm>
#include <climits>

// A tree holds a node per learning-path element of every plan: a node with its proxy fills one
// allocation of 128 bytes on 64-bit systems.
static_assert(sizeof(void *) != 8 || sizeof(TPlanNode) <= 128);

TPlanNode::TPlanNode() = default;

// Each pass takes the last child, hangs its children on this node and lets it die childless, so
// its own destructor finds an empty list. A chain of 100000 nodes is thus freed at one nested
// destructor call instead of 100000.
TPlanNode::~TPlanNode()
{
    // Free deep subtrees without deep recursion: move grandchildren up before each child dies.
    while (!m_children.empty()) {
        std::unique_ptr<TPlanNode> child = std::move(m_children.back());
        m_children.pop_back();
        for (auto &grandChild : child->m_children)
            m_children.push_back(std::move(grandChild));
        child->m_children.clear();
    }
}

// Rows are numbered lazily: an insert or removal in the middle only marks the parent, and the
// first question afterwards renumbers all its children. Though const, the call can therefore write
// to siblings, and it needs every slot of the parent to hold a node.
int TPlanNode::Row() const
{
    if (m_parent && m_parent->m_rowsDirty)
        m_parent->renumberFrom(0);
    return m_row;
}

// Clears the mark for the whole list, so the rows before first must already be right.
void TPlanNode::renumberFrom(size_t first) const
{
    for (size_t i = first; i < m_children.size(); ++i)
        m_children[i]->m_row = int(i);
    m_rowsDirty = false;
}

int TPlanNode::Depth() const
{
    int depth = 0;
    for (const TPlanNode *p = Parent(); p; p = p->Parent())
        ++depth;
    return depth;
}

// A node contains itself; null gives false.
bool TPlanNode::Contains(const TPlanNode *node) const
{
    for (; node; node = node->m_parent)
        if (node == this)
            return true;
    return false;
}

TPlanTree::TPlanTree() : m_root(new TPlanNode)
{
    // The mark is what ends the climb in NextPreOrder. The root itself is not part of m_nodeCount:
    // Clear keeps it and sets the count to 0.
    m_root->m_isRoot = true;
}

TPlanTree::~TPlanTree() = default;

int TPlanTree::ChildCount(const TPlanNode *parent) const
{
    return parent ? parent->ChildCount() : m_root->ChildCount();
}

TPlanNode *TPlanTree::ChildAt(const TPlanNode *parent, int index) const
{
    return parent ? parent->Child(index) : m_root->Child(index);
}

std::unique_ptr<TPlanNode> TPlanTree::newNode()
{
    return std::unique_ptr<TPlanNode>(new TPlanNode);
}

TPlanNode *TPlanTree::AddChild(TPlanNode *parent)
{
    return InsertChild(parent, -1);
}

// An index below 0 or past the end appends. It is settled before the observer is told, so the
// observer hears the row the node really gets.
TPlanNode *TPlanTree::InsertChild(TPlanNode *parent, int index)
{
    TPlanNode *h = holder(parent);
    if (index < 0 || index > h->ChildCount())
        index = h->ChildCount();
    std::unique_ptr<TPlanNode> node = newNode();
    TPlanNode *result = node.get();
    // During an update single changes stay silent, since the reset raised by the outermost
    // BeginUpdate and EndUpdate covers them.
    const bool notify = m_observer && !Updating();
    if (notify)
        m_observer->nodesAboutToInsert(parent, index, index);
    attach(std::move(node), h, index);
    ++m_nodeCount;
    if (notify)
        m_observer->nodesInserted();
    return result;
}

// Leaves m_nodeCount to the callers: InsertChild and PutCounted add to it, Move must not.
// Appending keeps the numbering as it is; an insert in the middle shifts the later rows, so it
// marks them for the next Row().
void TPlanTree::attach(std::unique_ptr<TPlanNode> node, TPlanNode *h, int index)
{
    node->m_parent = h;
    if (index >= h->ChildCount()) {
        node->m_row = h->ChildCount();
        h->m_children.push_back(std::move(node));
    } else {
        h->m_children.insert(h->m_children.begin() + index, std::move(node));
        h->m_rowsDirty = true;
    }
}

std::unique_ptr<TPlanNode> TPlanTree::detach(TPlanNode *node)
{
    TPlanNode *h = node->m_parent;
    // Asked before the slot is emptied, because renumbering writes through every slot of the
    // parent.
    const int row = node->Row();
    std::unique_ptr<TPlanNode> owned = std::move(h->m_children[size_t(row)]);
    h->m_children.erase(h->m_children.begin() + row);
    // Taking the last child leaves the other rows right, so only a removal further up marks them.
    if (size_t(row) < h->m_children.size())
        h->m_rowsDirty = true;
    owned->m_parent = nullptr;
    return owned;
}

// The index counts the children as they stand before the move. newParent must be neither node nor
// a node below it, or the subtree would end up owning itself.
void TPlanTree::Move(TPlanNode *node, TPlanNode *newParent, int index)
{
    TPlanNode *h = holder(newParent);
    const int count = h->ChildCount();
    if (index < 0 || index > count)
        index = count;
    const bool notify = m_observer && !Updating();
    if (notify && !m_observer->nodeAboutToMove(node, newParent, index)) {
        // Moving within the same parent to an equivalent place: nothing to do.
        return;
    }
    const bool sameParent = node->m_parent == h;
    const int oldRow = node->Row();
    std::unique_ptr<TPlanNode> owned = detach(node);
    // Detaching moved the later siblings up by one. With children A B C D, moving B (row 1) to
    // index 3 becomes index 2 after the removal and gives A C B D.
    if (sameParent && oldRow < index)
        --index;
    attach(std::move(owned), h, index);
    if (notify)
        m_observer->nodeMoved();
}

// Counts the descendants without node itself, and stops once the count exceeds limit. A result
// above limit only says that there are more than limit: with limit 10, a node with 25 children
// gives 25, whatever lies below them.
qsizetype TPlanTree::NodesBelow(const TPlanNode *node, qsizetype limit)
{
    qsizetype count = 0;
    std::vector<const TPlanNode *> stack{node};
    while (!stack.empty() && count <= limit) {
        const TPlanNode *n = stack.back();
        stack.pop_back();
        count += qsizetype(n->m_children.size());
        for (const auto &c : n->m_children)
            stack.push_back(c.get());
    }
    return count;
}

qsizetype TPlanTree::countSubtree(const TPlanNode *node)
{
    return NodesBelow(node) + 1;
}

void TPlanTree::Delete(TPlanNode *node)
{
    const bool notify = m_observer && !Updating();
    TPlanNode *parent = node->Parent();
    const int row = node->Row();
    if (notify)
        m_observer->nodesAboutToRemove(parent, row, row);
    // Counted while the subtree still exists; the next line frees it. Parent and row were read
    // earlier for the same reason.
    m_nodeCount -= countSubtree(node);
    detach(node).reset();
    if (notify)
        m_observer->nodesRemoved();
}

// Works like Delete, but hands the subtree to the caller, who may give it back through Put. The
// observer sees an ordinary removal.
std::unique_ptr<TPlanNode> TPlanTree::Take(TPlanNode *node)
{
    const bool notify = m_observer && !Updating();
    const int row = node->Row();
    if (notify)
        m_observer->nodesAboutToRemove(node->Parent(), row, row);
    m_nodeCount -= countSubtree(node);
    std::unique_ptr<TPlanNode> owned = detach(node);
    if (notify)
        m_observer->nodesRemoved();
    return owned;
}

TPlanNode *TPlanTree::Put(std::unique_ptr<TPlanNode> node, TPlanNode *parent, int index)
{
    // Counted in a statement of its own: within the call below, node could be moved away before
    // the count is taken, as the order of arguments is not fixed.
    const qsizetype count = countSubtree(node.get());
    return PutCounted(std::move(node), count, parent, index);
}

// For callers that already know the size of the subtree, node included, and so save the walk.
// Where asserts are compiled out the number is taken as given, and a wrong one would stay in
// m_nodeCount.
TPlanNode *TPlanTree::PutCounted(std::unique_ptr<TPlanNode> node, qsizetype subtreeNodes,
                                 TPlanNode *parent, int index)
{
    Q_ASSERT(subtreeNodes == countSubtree(node.get()));
    TPlanNode *h = holder(parent);
    if (index < 0 || index > h->ChildCount())
        index = h->ChildCount();
    TPlanNode *result = node.get();
    const bool notify = m_observer && !Updating();
    if (notify)
        m_observer->nodesAboutToInsert(parent, index, index);
    m_nodeCount += subtreeNodes;
    attach(std::move(node), h, index);
    if (notify)
        m_observer->nodesInserted();
    return result;
}

// Builds up a subtree outside the tree: nobody is notified and m_nodeCount stays. The nodes are
// counted when Put brings in the top node, so detachedParent must not be in the tree yet.
void TPlanTree::AppendDetached(TPlanNode *detachedParent, std::unique_ptr<TPlanNode> child)
{
    child->m_parent = detachedParent;
    child->m_row = detachedParent->ChildCount();
    detachedParent->m_children.push_back(std::move(child));
}

// The copy is detached and counts only once it is put into a tree. Only the proxy's data is
// carried over, not the expanded state.
std::unique_ptr<TPlanNode> TPlanTree::CopySubtree(const TPlanNode *node) const
{
    auto copyOne = [](const TPlanNode *source) {
        std::unique_ptr<TPlanNode> copy(new TPlanNode);
        TNodeProxy3 &to = copy->m_proxy;
        const TNodeProxy3 &from = source->m_proxy;
        to.Assign(from);
        to.SetCaption(from.Caption());
        to.SetUserName(from.UserName());
        to.SetFirstName(from.FirstName());
        to.SetLastName(from.LastName());
        to.SetSubscriptionStarted(from.SubscriptionStarted());
        if (from.HasCategoryResults())
            for (int c = 0; c < 8; ++c)
                to.SetCategory(c, from.GetCategory(c));
        return copy;
    };
    std::unique_ptr<TPlanNode> top = copyOne(node);
    // Iterative: (source, its copy) pairs whose children are still to be copied.
    std::vector<std::pair<const TPlanNode *, TPlanNode *>> stack{{node, top.get()}};
    while (!stack.empty()) {
        const auto [source, copy] = stack.back();
        stack.pop_back();
        copy->m_children.reserve(source->m_children.size());
        for (const auto &child : source->m_children) {
            std::unique_ptr<TPlanNode> c = copyOne(child.get());
            c->m_parent = copy;
            c->m_row = int(copy->m_children.size());
            // The stack keeps pointers to the nodes, not to their slots, so they stay valid when
            // ownership moves into the list on the next line.
            stack.emplace_back(child.get(), c.get());
            copy->m_children.push_back(std::move(c));
        }
    }
    return top;
}

void TPlanTree::Clear()
{
    BeginUpdate();
    m_root->m_children.clear();
    m_root->m_rowsDirty = false;
    m_nodeCount = 0;
    EndUpdate();
}

std::vector<std::unique_ptr<TPlanNode>> TPlanTree::TakeChildren(TPlanNode *parent)
{
    qsizetype below = 0;
    for (const auto &child : holder(parent)->m_children)
        below += countSubtree(child.get());
    return TakeCountedChildren(parent, below);
}

// nodesBelow must be the number of all nodes under parent, not just its direct children; debug
// builds recount it.
std::vector<std::unique_ptr<TPlanNode>> TPlanTree::TakeCountedChildren(TPlanNode *parent,
                                                                       qsizetype nodesBelow)
{
    TPlanNode *h = holder(parent);
    // Returns before notifying, as an empty list would announce the rows 0 to -1.
    if (h->m_children.empty())
        return {};
    const bool notify = m_observer && !Updating();
    if (notify)
        m_observer->nodesAboutToRemove(parent, 0, h->ChildCount() - 1);
    std::vector<std::unique_ptr<TPlanNode>> taken;
    taken.reserve(h->m_children.size());
    for (auto &child : h->m_children)
        taken.push_back(std::move(child));
    h->m_children.clear();
    h->m_rowsDirty = false;
#ifndef QT_NO_DEBUG
    qsizetype counted = 0;
    for (const auto &child : taken)
        counted += countSubtree(child.get());
    Q_ASSERT(counted == nodesBelow);
#endif
    m_nodeCount -= nodesBelow;
    for (const auto &child : taken)
        child->m_parent = nullptr;
    if (notify)
        m_observer->nodesRemoved();
    return taken;
}

// While this runs, the slots of children already kept are empty. drop must therefore judge the
// child by itself, without asking for rows or looking at siblings.
void TPlanTree::DeleteChildrenIf(TPlanNode *parent, const std::function<bool(TPlanNode *)> &drop)
{
    TPlanNode *h = holder(parent);
    BeginUpdate();
    std::vector<std::unique_ptr<TPlanNode>> kept;
    kept.reserve(h->m_children.size());
    for (auto &child : h->m_children) {
        if (drop(child.get()))
            m_nodeCount -= countSubtree(child.get());
        else
            kept.push_back(std::move(child));
    }
    h->m_children = std::move(kept);
    h->renumberFrom(0);
    EndUpdate();
}

// newParents runs parallel to the children. A child stays if its entry is null, is oldParent or is
// missing: children A B C D with {G, null, G} send A and C to G, while B and D stay. Nodes only
// change places, so m_nodeCount is untouched.
void TPlanTree::MoveChildrenTo(TPlanNode *oldParent, const std::vector<TPlanNode *> &newParents)
{
    TPlanNode *h = holder(oldParent);
    BeginUpdate();
    TCompactVector<std::unique_ptr<TPlanNode>> children = std::move(h->m_children);
    std::vector<std::unique_ptr<TPlanNode>> stay;
    for (size_t i = 0; i < children.size(); ++i) {
        TPlanNode *target = i < newParents.size() ? newParents[i] : nullptr;
        if (target == nullptr || target == oldParent) {
            stay.push_back(std::move(children[i]));
            continue;
        }
        children[i]->m_parent = target;
        children[i]->m_row = target->ChildCount();
        target->m_children.push_back(std::move(children[i]));
    }
    // Children that stay keep their order, after any nodes appended meanwhile (new groups).
    TCompactVector<std::unique_ptr<TPlanNode>> appended = std::move(h->m_children);
    // The staying children come first and the appended ones behind them: B and D staying with a
    // new G give B D G.
    h->m_children = std::move(stay);
    for (auto &n : appended)
        h->m_children.push_back(std::move(n));
    for (auto &n : h->m_children)
        n->m_parent = h;
    h->renumberFrom(0);
    EndUpdate();
}

// Each pair is a node and its new parent, and a node may occur only once, since its slot is empty
// after the first take. Nodes reach their new parents in the order of moves.
void TPlanTree::MoveNodesToEnd(const std::vector<std::pair<TPlanNode *, TPlanNode *>> &moves)
{
    BeginUpdate();
    // Rows first: no renumbering may run while slots are empty.
    std::vector<int> rows;
    rows.reserve(moves.size());
    for (const auto &move : moves)
        rows.push_back(move.first->Row());
    std::vector<std::unique_ptr<TPlanNode>> owned;
    owned.reserve(moves.size());
    std::vector<TPlanNode *> losers;
    for (size_t i = 0; i < moves.size(); ++i) {
        TPlanNode *h = moves[i].first->m_parent;
        // Leaves an empty slot instead of erasing, so the rows collected above stay right for
        // further nodes of the same parent.
        owned.push_back(std::move(h->m_children[size_t(rows[i])]));
        losers.push_back(h);
    }
    // A parent that lost several nodes is listed several times; sorting and removing duplicates
    // lets it be compacted and renumbered just once.
    std::sort(losers.begin(), losers.end());
    losers.erase(std::unique(losers.begin(), losers.end()), losers.end());
    for (TPlanNode *h : losers) {
        h->m_children.eraseIf([](const std::unique_ptr<TPlanNode> &c) { return !c; });
        h->renumberFrom(0);
    }
    // INT_MAX is never below the child count, so attach always appends.
    for (size_t i = 0; i < moves.size(); ++i)
        attach(std::move(owned[i]), holder(moves[i].second), INT_MAX);
    EndUpdate();
}

// Puts nodes[k] into row slots[k] and leaves the other children alone. slots must be exactly the
// rows that nodes hold now, in any order: for children A B C, slots {0, 2} and nodes {C, A} give C
// B A.
void TPlanTree::PlaceChildren(TPlanNode *parent, const std::vector<int> &slots,
                              const std::vector<TPlanNode *> &nodes)
{
    TPlanNode *h = holder(parent);
    // Between BeginReorder and EndReorder the layout signals cover the change; otherwise it is
    // wrapped in a reset.
    const bool reset = m_reorderCount == 0;
    if (reset)
        BeginUpdate();
    // All rows are read before the first slot is emptied, because Row() may renumber the whole
    // list.
    std::vector<int> rows;
    rows.reserve(nodes.size());
    for (TPlanNode *n : nodes)
        rows.push_back(n->Row());
    std::vector<std::unique_ptr<TPlanNode>> taken;
    taken.reserve(nodes.size());
    for (int row : rows)
        taken.push_back(std::move(h->m_children[size_t(row)]));
    for (size_t k = 0; k < slots.size(); ++k)
        h->m_children[size_t(slots[k])] = std::move(taken[k]);
    h->renumberFrom(0);
    if (reset)
        EndUpdate();
}

// Collapsing is stored without telling the observer, as is any change during an update.
void TPlanTree::SetExpanded(TPlanNode *node, bool expanded)
{
    if (node->m_expanded == expanded)
        return;
    node->m_expanded = expanded;
    if (m_observer && !Updating() && expanded)
        m_observer->nodeExpanded(node);
}

void TPlanTree::NodeChanged(TPlanNode *node)
{
    if (m_observer && !Updating())
        m_observer->nodeChanged(node);
}

// Calls nest, and only the outermost pair reaches the observer, so every BeginUpdate needs its
// EndUpdate.
void TPlanTree::BeginUpdate()
{
    if (m_updateCount++ == 0 && m_observer)
        m_observer->treeAboutToReset();
}

void TPlanTree::EndUpdate()
{
    if (--m_updateCount == 0 && m_observer)
        m_observer->treeReset();
}

// Silent during an update. A reorder must begin and end on the same side of an update, or the
// observer would get only one of the two layout signals.
void TPlanTree::BeginReorder()
{
    if (m_reorderCount++ == 0 && m_observer && !Updating())
        m_observer->layoutAboutToChange();
}

void TPlanTree::EndReorder()
{
    if (--m_reorderCount == 0 && m_observer && !Updating())
        m_observer->layoutChanged();
}

// Goes to the first child, or else climbs until a node has a next sibling; null after the last
// node. With A holding B, and C next to A, the steps are A, B, C.
TPlanNode *TPlanTree::NextPreOrder(const TPlanNode *node)
{
    if (!node->m_children.empty())
        return node->m_children.front().get();
    for (const TPlanNode *n = node; n && !n->m_isRoot; n = n->m_parent) {
        const TPlanNode *h = n->m_parent;
        const int row = n->Row();
        if (row + 1 < h->ChildCount())
            return h->Child(row + 1);
        if (h->m_isRoot)
            return nullptr;
    }
    return nullptr;
}

// Children are pushed last first, so that the first is popped first. fn runs before the children
// of its node are read and may change them, but it must not delete the node itself or one still
// waiting on the stack.
void TPlanTree::ForEachPreOrder(TPlanNode *node, const std::function<void(TPlanNode *)> &fn) const
{
    std::vector<TPlanNode *> stack;
    if (node) {
        stack.push_back(node);
    } else {
        for (auto it = m_root->m_children.rbegin(); it != m_root->m_children.rend(); ++it)
            stack.push_back(it->get());
    }
    while (!stack.empty()) {
        TPlanNode *n = stack.back();
        stack.pop_back();
        fn(n);
        for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it)
            stack.push_back(it->get());
    }
}

// The list is taken at once, so the caller can move nodes while going through it; pointers to
// deleted nodes go stale.
std::vector<TPlanNode *> TPlanTree::PreOrder(TPlanNode *node) const
{
    std::vector<TPlanNode *> result;
    ForEachPreOrder(node, [&](TPlanNode *n) { result.push_back(n); });
    return result;
}
