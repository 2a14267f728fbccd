// SPDX-License-Identifier: MIT
#include "gui/planfiltermodel.h"

#include "document/designerdocument.h"
#include "gui/plantreemodel.h"

#include <algorithm>

TPlanFilterModel::TPlanFilterModel(TDesignerDocument &document, TPlanTreeModel &source,
                                   QObject *parent)
    : QAbstractProxyModel(parent), m_document(document), m_source(source)
{
}

void TPlanFilterModel::setSourceModel(QAbstractItemModel *source)
{
    // Only the tree model (or nothing) is ever attached.
    Q_ASSERT(!source || source == &m_source);
    if (source == sourceModel())
        return;
    beginResetModel();
    for (const QMetaObject::Connection &c : std::as_const(m_sourceConnections))
        disconnect(c);
    m_sourceConnections.clear();
    forgetLookup();
    QAbstractProxyModel::setSourceModel(source);
    if (source) {
        using M = QAbstractItemModel;
        m_sourceConnections
            << connect(source, &M::modelAboutToBeReset, this, &TPlanFilterModel::sourceAboutToReset)
            << connect(source, &M::modelReset, this, &TPlanFilterModel::sourceReset)
            << connect(source, &M::layoutAboutToBeChanged, this,
                       &TPlanFilterModel::sourceLayoutAboutToChange)
            << connect(source, &M::layoutChanged, this, &TPlanFilterModel::sourceLayoutChanged)
            << connect(source, &M::rowsAboutToBeInserted, this, &TPlanFilterModel::beginLayout)
            << connect(source, &M::rowsInserted, this, &TPlanFilterModel::sourceRowsInserted)
            << connect(source, &M::rowsAboutToBeRemoved, this,
                       &TPlanFilterModel::sourceRowsAboutToBeRemoved)
            << connect(source, &M::rowsRemoved, this, &TPlanFilterModel::sourceRowsRemoved)
            << connect(source, &M::rowsAboutToBeMoved, this, &TPlanFilterModel::beginLayout)
            << connect(source, &M::rowsMoved, this,
                       [this] {
                           // A moved subtree may land in another plan: everything is marked
                           // anew.
                           markAll();
                           endLayout();
                       })
            << connect(source, &M::dataChanged, this, &TPlanFilterModel::sourceDataChanged)
            << connect(source, &M::headerDataChanged, this, &M::headerDataChanged)
            // Columns are the same for every row: those of the top level come and go here too.
            << connect(source, &M::columnsAboutToBeInserted, this,
                       [this](const QModelIndex &parent, int first, int last) {
                           if (!parent.isValid())
                               beginInsertColumns({}, first, last);
                       })
            << connect(source, &M::columnsInserted, this,
                       [this](const QModelIndex &parent) {
                           if (!parent.isValid())
                               endInsertColumns();
                       })
            << connect(source, &M::columnsAboutToBeRemoved, this,
                       [this](const QModelIndex &parent, int first, int last) {
                           if (!parent.isValid())
                               beginRemoveColumns({}, first, last);
                       })
            << connect(source, &M::columnsRemoved, this, [this](const QModelIndex &parent) {
                   if (!parent.isValid())
                       endRemoveColumns();
               });
    }
    endResetModel();
}

void TPlanFilterModel::SetFilter(const TPlanFilter &filter,
                                 std::vector<const TPlanNode *> *invisible)
{
    m_filter = filter;
    if (!m_filter.IsActive()) {
        // Without a filter this model holds nothing and follows no change of the tree.
        setSourceModel(nullptr);
        forgetLookup();
        m_shownRows.clear();
        m_shownRows.squeeze();
        m_filter.SetPlans({});
        return;
    }
    if (sourceModel() != &m_source) {
        // A fresh start: the views of this model lay out their rows anew.
        m_invisible = invisible;
        markAll();
        m_invisible = nullptr;
        setSourceModel(&m_source);
        return;
    }
    // One layout change: the rows the views show follow their nodes.
    beginLayout();
    m_invisible = invisible;
    markAll();
    m_invisible = nullptr;
    endLayout();
}

// ---------------------------------------------------------------------------------------------
// Rows and indexes

const std::vector<int> &TPlanFilterModel::rowsOf(const TPlanNode *parent) const
{
    auto it = m_rowLists.find(parent);
    if (it != m_rowLists.end())
        return *it;
    std::vector<int> rows;
    if (const auto bits = m_shownRows.constFind(parent); bits != m_shownRows.cend()) {
        rows.reserve(size_t(std::count(bits->cbegin(), bits->cend(), true)));
        for (size_t row = 0; row < bits->size(); ++row)
            if ((*bits)[row])
                rows.push_back(int(row));
    }
    return *m_rowLists.insert(parent, std::move(rows));
}

int TPlanFilterModel::rankOf(const TPlanNode *node) const
{
    if (m_resetting || !Shows(node))
        return -1;
    const std::vector<int> &rows = rowsOf(node->Parent());
    const auto it = std::lower_bound(rows.cbegin(), rows.cend(), node->Row());
    return int(it - rows.cbegin());
}

QModelIndex TPlanFilterModel::index(int row, int column, const QModelIndex &parent) const
{
    if (!sourceModel() || m_resetting || row < 0 || column < 0 ||
        column >= m_source.columnCount() || parent.column() > 0)
        return {};
    const TPlanNode *p = nodeAt(parent);
    const std::vector<int> &rows = rowsOf(p);
    if (size_t(row) >= rows.size())
        return {};
    return createIndex(row, column, m_document.Tree().ChildAt(p, rows[size_t(row)]));
}

QModelIndex TPlanFilterModel::parent(const QModelIndex &child) const
{
    if (!child.isValid() || m_resetting)
        return {};
    const TPlanNode *p = nodeAt(child)->Parent();
    if (!p)
        return {};
    return createIndex(rankOf(p), 0, const_cast<TPlanNode *>(p));
}

QModelIndex TPlanFilterModel::sibling(int row, int column, const QModelIndex &index) const
{
    if (index.isValid() && row == index.row() && column >= 0 && column < m_source.columnCount())
        return createIndex(row, column, index.internalPointer());
    return QAbstractProxyModel::sibling(row, column, index);
}

int TPlanFilterModel::rowCount(const QModelIndex &parent) const
{
    if (!sourceModel() || m_resetting || parent.column() > 0)
        return 0;
    return int(rowsOf(nodeAt(parent)).size());
}

int TPlanFilterModel::columnCount(const QModelIndex &) const
{
    return sourceModel() ? m_source.columnCount() : 0;
}

bool TPlanFilterModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant TPlanFilterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    return sourceModel() ? m_source.headerData(section, orientation, role) : QVariant();
}

QModelIndex TPlanFilterModel::mapToSource(const QModelIndex &proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || m_resetting)
        return {};
    return m_source.IndexOf(nodeAt(proxyIndex), proxyIndex.column());
}

QModelIndex TPlanFilterModel::mapFromSource(const QModelIndex &sourceIndex) const
{
    if (!sourceIndex.isValid() || !sourceModel() || m_resetting)
        return {};
    const TPlanNode *node = nodeAt(sourceIndex);
    const int rank = rankOf(node);
    if (rank < 0)
        return {};
    return createIndex(rank, sourceIndex.column(), const_cast<TPlanNode *>(node));
}

// ---------------------------------------------------------------------------------------------
// Marking the shown rows

bool TPlanFilterModel::Shows(const TPlanNode *node) const
{
    const auto it = m_shownRows.constFind(node->Parent());
    const size_t row = size_t(node->Row());
    return it != m_shownRows.cend() && row < it->size() && (*it)[row];
}

TPlanFilterModel::Scope TPlanFilterModel::topScope() const
{
    // Without a plan rule (learner, activity) every node is as good as inside a passing plan;
    // with one, a node outside any plan has no plan to match.
    const bool anyPlan = !m_filter.HasPlanRule();
    return Scope{false, anyPlan, anyPlan};
}

TPlanFilterModel::Scope TPlanFilterModel::scopeBelow(const TPlanNode *parent) const
{
    Scope scope = topScope();
    for (const TPlanNode *up = parent; up; up = up->Parent()) {
        scope.hidden = scope.hidden || !up->Visible();
        if (!scope.inPlan && m_filter.IsPlanTop(up)) {
            scope.inPlan = true;
            scope.planPasses = m_filter.PlanPasses(*up->Proxy());
        }
    }
    return scope;
}

void TPlanFilterModel::setShown(const TPlanNode *node, bool shown)
{
    forgetLookup();
    const TPlanNode *parent = node->Parent();
    const size_t row = size_t(node->Row());
    auto it = m_shownRows.find(parent);
    if (shown) {
        if (it == m_shownRows.end())
            it = m_shownRows.insert(parent, {});
        it->resize(size_t(m_document.Tree().ChildCount(parent)));
        (*it)[row] = true;
    } else if (it != m_shownRows.end() && row < it->size()) {
        (*it)[row] = false;
        if (std::find(it->cbegin(), it->cend(), true) == it->cend())
            m_shownRows.erase(it);
    }
}

bool TPlanFilterModel::markSubtree(const TPlanNode *node, Scope scope)
{
    forgetLookup();
    if (scope.hidden)
        return false;
    if (!node->Visible()) {
        if (m_invisible)
            m_invisible->push_back(node);
        return false;
    }
    // Plans do not nest: the first plan top on the way down is the node's plan.
    if (!scope.inPlan && m_filter.IsPlanTop(node)) {
        scope.inPlan = true;
        scope.planPasses = m_filter.PlanPasses(*node->Proxy());
    }
    // A plan the learner rule leaves out shows nothing: its subtree is looked at only for the
    // nodes the tree hides.
    if (scope.inPlan && !scope.planPasses && !m_invisible)
        return false;
    // A row of a plan passes for itself by its own shown result; outside the plans only a
    // leaf does.
    const int count = node->ChildCount();
    const bool own = scope.planPasses && (scope.inPlan || count == 0) &&
                     m_filter.RowPasses(*node->Proxy()) && m_filter.NodePasses(node);
    if (count == 0)
        return own;
    std::vector<bool> rows;
    for (int i = 0; i < count; ++i) {
        if (markSubtree(node->Child(i), scope)) {
            if (rows.empty())
                rows.resize(size_t(count));
            rows[size_t(i)] = true;
        }
    }
    if (rows.empty())
        return own;
    m_shownRows.insert(node, std::move(rows));
    return true;
}

void TPlanFilterModel::forgetSubtree(const TPlanNode *node)
{
    forgetLookup();
    std::vector<const TPlanNode *> pending{node};
    while (!pending.empty()) {
        const TPlanNode *n = pending.back();
        pending.pop_back();
        if (m_shownRows.remove(n) == 0)
            continue; // no shown child: nothing below has bits either
        for (int i = 0, count = n->ChildCount(); i < count; ++i)
            pending.push_back(n->Child(i));
    }
}

void TPlanFilterModel::remarkSubtree(const TPlanNode *node)
{
    // A node put back into the tree (an undone delete) may have been marked before it left.
    forgetSubtree(node);
    setShown(node, markSubtree(node, scopeBelow(node->Parent())));
}

void TPlanFilterModel::markAll()
{
    forgetLookup();
    m_filter.SetPlans(m_document.Plans());
    m_planCount = m_document.Plans().size();
    const qsizetype before = m_shownRows.size();
    m_shownRows.clear();
    m_shownRows.reserve(before);
    const TPlanTree &tree = m_document.Tree();
    const Scope scope = topScope();
    std::vector<bool> rows;
    for (int i = 0, n = tree.TopLevelCount(); i < n; ++i) {
        if (markSubtree(tree.TopLevel(i), scope)) {
            if (rows.empty())
                rows.resize(size_t(n));
            rows[size_t(i)] = true;
        }
    }
    if (!rows.empty())
        m_shownRows.insert(nullptr, std::move(rows));
}

bool TPlanFilterModel::remarkPath(const TPlanNode *node)
{
    bool changed = false;
    for (const TPlanNode *n = node; n; n = n->Parent()) {
        const bool shown = hasShownChild(n) || m_filter.Accepts(n);
        // The ancestors of an unchanged node stay as they are.
        if (shown == Shows(n))
            break;
        setShown(n, shown);
        changed = true;
    }
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Following the tree model

void TPlanFilterModel::beginLayout()
{
    if (m_layoutDepth++ > 0)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::NoLayoutChangeHint);
    m_layoutIndexes = persistentIndexList();
}

void TPlanFilterModel::endLayout()
{
    if (m_layoutDepth == 0 || --m_layoutDepth > 0)
        return;
    forgetLookup();
    QModelIndexList moved;
    moved.reserve(m_layoutIndexes.size());
    for (const QModelIndex &index : std::as_const(m_layoutIndexes)) {
        const TPlanNode *node = nodeAt(index);
        // The node of an index is looked at only when it is still in the tree.
        const int rank = m_leaving.contains(node) ? -1 : rankOf(node);
        moved.push_back(rank < 0
                            ? QModelIndex()
                            : createIndex(rank, index.column(), const_cast<TPlanNode *>(node)));
    }
    changePersistentIndexList(m_layoutIndexes, moved);
    m_layoutIndexes.clear();
    m_leaving.clear();
    Q_EMIT layoutChanged({}, QAbstractItemModel::NoLayoutChangeHint);
}

void TPlanFilterModel::sourceLayoutAboutToChange()
{
    beginLayout();
    m_shownBeforeLayout.clear();
    const TPlanTree &tree = m_document.Tree();
    for (auto it = m_shownRows.cbegin(); it != m_shownRows.cend(); ++it) {
        std::vector<const TPlanNode *> &nodes = m_shownBeforeLayout[it.key()];
        for (size_t row = 0; row < it->size(); ++row)
            if ((*it)[row])
                nodes.push_back(tree.ChildAt(it.key(), int(row)));
    }
}

void TPlanFilterModel::sourceLayoutChanged()
{
    forgetLookup();
    const TPlanTree &tree = m_document.Tree();
    bool sameParents = true;
    for (auto it = m_shownBeforeLayout.cbegin(); it != m_shownBeforeLayout.cend() && sameParents;
         ++it) {
        std::vector<bool> &bits = m_shownRows[it.key()];
        bits.assign(size_t(tree.ChildCount(it.key())), false);
        for (const TPlanNode *node : *it) {
            sameParents = sameParents && node->Parent() == it.key();
            if (sameParents)
                bits[size_t(node->Row())] = true;
        }
    }
    m_shownBeforeLayout.clear();
    // A node that went to another parent may now be in another plan: everything anew.
    if (!sameParents)
        markAll();
    endLayout();
}

void TPlanFilterModel::sourceAboutToReset()
{
    beginResetModel();
    m_resetting = true;
}

void TPlanFilterModel::sourceReset()
{
    m_resetting = false;
    markAll();
    endResetModel();
}

void TPlanFilterModel::sourceRowsInserted(const QModelIndex &parent, int first, int last)
{
    m_filter.SetPlans(m_document.Plans());
    m_planCount = m_document.Plans().size();
    const TPlanNode *p = nodeAt(parent);
    forgetLookup();
    const auto it = m_shownRows.find(p);
    if (it != m_shownRows.end() && size_t(first) <= it->size())
        it->insert(it->begin() + first, size_t(last - first + 1), false);
    const TPlanTree &tree = m_document.Tree();
    for (int row = first; row <= last; ++row)
        remarkSubtree(tree.ChildAt(p, row));
    remarkPath(p);
    endLayout();
    // A plan read into the tree is registered after its rows came in.
    refilterLater();
}

void TPlanFilterModel::sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    beginLayout();
    // The indexes of nodes that leave go to nothing; no bits stay behind for them (another
    // node may take the address).
    const TPlanNode *p = nodeAt(parent);
    for (const QModelIndex &index : std::as_const(m_layoutIndexes)) {
        for (const TPlanNode *n = nodeAt(index); n; n = n->Parent()) {
            if (n->Parent() == p) {
                if (n->Row() >= first && n->Row() <= last)
                    m_leaving.insert(nodeAt(index));
                break;
            }
        }
    }
    for (int row = first; row <= last; ++row)
        forgetSubtree(m_document.Tree().ChildAt(p, row));
}

void TPlanFilterModel::sourceRowsRemoved(const QModelIndex &parent, int first, int last)
{
    const TPlanNode *p = nodeAt(parent);
    forgetLookup();
    const auto it = m_shownRows.find(p);
    if (it != m_shownRows.end()) {
        const size_t end = std::min(it->size(), size_t(last) + 1);
        if (size_t(first) < end)
            it->erase(it->begin() + first, it->begin() + qsizetype(end));
        if (std::find(it->cbegin(), it->cend(), true) == it->cend())
            m_shownRows.erase(it);
    }
    remarkPath(p);
    endLayout();
}

void TPlanFilterModel::sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                         const QList<int> &roles)
{
    if (!topLeft.isValid())
        return;
    // A row's own values and its shown children decide for it, a plan top's learner for its
    // plan; children say so themselves when they change.
    const TPlanNode *parent = nodeAt(topLeft.parent());
    const TPlanTree &tree = m_document.Tree();
    const bool planRule = m_filter.HasPlanRule();
    // The shown rows change only after views were told: the bits are worked out on a copy
    // first when a row may come or go.
    bool changes = false;
    for (int row = topLeft.row(); row <= bottomRight.row() && !changes; ++row) {
        const TPlanNode *node = tree.ChildAt(parent, row);
        changes = (planRule && m_filter.IsPlanTop(node)) ||
                  Shows(node) != (hasShownChild(node) || m_filter.Accepts(node));
    }
    if (changes) {
        beginLayout();
        for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
            const TPlanNode *node = tree.ChildAt(parent, row);
            if (planRule && m_filter.IsPlanTop(node))
                remarkSubtree(node);
            else
                setShown(node, hasShownChild(node) || m_filter.Accepts(node));
        }
        remarkPath(parent);
        endLayout();
        return;
    }
    // The shown rows among the changed ones: from the first to the last (their ranks follow
    // the tree's order).
    int firstRow = -1;
    int lastRow = -1;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const int rank = rankOf(tree.ChildAt(parent, row));
        if (rank < 0)
            continue;
        if (firstRow < 0)
            firstRow = rank;
        lastRow = rank;
    }
    if (firstRow < 0)
        return;
    const QModelIndex proxyParent = mapFromSource(topLeft.parent());
    if (topLeft.parent().isValid() && !proxyParent.isValid())
        return;
    Q_EMIT dataChanged(index(firstRow, topLeft.column(), proxyParent),
                       index(lastRow, bottomRight.column(), proxyParent), roles);
}

void TPlanFilterModel::refilterLater()
{
    if (m_refilterQueued)
        return;
    m_refilterQueued = true;
    // Once per turn of the event loop, whatever number of changes came in.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refilterQueued = false;
            if (sourceModel() && m_document.Plans().size() != m_planCount) {
                beginLayout();
                markAll();
                endLayout();
            }
        },
        Qt::QueuedConnection);
}
