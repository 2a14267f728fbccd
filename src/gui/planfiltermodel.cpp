// SPDX-License-Identifier: MIT
#include "gui/planfiltermodel.h"

#include "document/designerdocument.h"
#include "gui/plantreemodel.h"

#include <algorithm>

TPlanFilterModel::TPlanFilterModel(TDesignerDocument &document, TPlanTreeModel &source,
                                   QObject *parent)
    : QSortFilterProxyModel(parent), m_document(document), m_source(source)
{
    // The shown rows already take in the ancestors of every node the filter accepts (the result
    // of recursive filtering): Qt's own recursion would only look again, into every subtree
    // the filter rejects.
    setRecursiveFilteringEnabled(false);
    setDynamicSortFilter(true);
    // The shown rows must follow a change before the base class asks filterAcceptsRow about it:
    // these connections come before the ones setSourceModel makes, so they run first.
    connect(&source, &QAbstractItemModel::modelReset, this, &TPlanFilterModel::beforeReset);
    connect(&source, &QAbstractItemModel::rowsInserted, this,
            &TPlanFilterModel::beforeRowsInserted);
    connect(&source, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            &TPlanFilterModel::beforeRowsAboutToBeRemoved);
    connect(&source, &QAbstractItemModel::rowsRemoved, this, &TPlanFilterModel::beforeRowsRemoved);
    // A moved subtree may land in another plan: everything is marked and filtered anew.
    connect(&source, &QAbstractItemModel::rowsMoved, this, [this] {
        if (!sourceModel())
            return;
        markAll();
        m_refilter = true;
    });
    connect(&source, &QAbstractItemModel::dataChanged, this, &TPlanFilterModel::beforeDataChanged);
}

void TPlanFilterModel::setSourceModel(QAbstractItemModel *source)
{
    for (const QMetaObject::Connection &c : std::as_const(m_afterConnections))
        disconnect(c);
    m_afterConnections.clear();
    QSortFilterProxyModel::setSourceModel(source);
    if (!source)
        return;
    // Made after the base class's own connections, so they run after it.
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        m_afterConnections << connect(source, signal, this,
                                      &TPlanFilterModel::afterStructureChanged);
    m_afterConnections << connect(source, &QAbstractItemModel::rowsMoved, this,
                                  &TPlanFilterModel::afterStructureChanged);
}

void TPlanFilterModel::SetFilter(const TPlanFilter &filter,
                                 std::vector<const TPlanNode *> *invisible)
{
    m_filter = filter;
    if (!m_filter.IsActive()) {
        // Without a filter this model holds nothing and follows no change of the tree.
        m_shownRows.clear();
        m_shownRows.squeeze();
        m_filter.SetPlans({});
        setSourceModel(nullptr);
        return;
    }
    m_invisible = invisible;
    markAll();
    m_invisible = nullptr;
    if (sourceModel() != &m_source) {
        // A fresh start: rows are filtered as a view asks for them.
        setSourceModel(&m_source);
    } else {
        // One layout change: filtering in place would remove and insert rows range by range,
        // and a view with many rows shown answers each of them.
        invalidate();
    }
}

bool TPlanFilterModel::Shows(const TPlanNode *node) const
{
    const auto it = m_shownRows.constFind(node->Parent());
    const size_t row = size_t(node->Row());
    return it != m_shownRows.cend() && row < it->size() && (*it)[row];
}

bool TPlanFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const auto it = m_shownRows.constFind(TPlanTreeModel::NodeOf(sourceParent));
    return it != m_shownRows.cend() && size_t(sourceRow) < it->size() && (*it)[size_t(sourceRow)];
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

void TPlanFilterModel::beforeReset()
{
    if (sourceModel())
        markAll();
}

void TPlanFilterModel::beforeRowsInserted(const QModelIndex &parent, int first, int last)
{
    if (!sourceModel())
        return;
    m_filter.SetPlans(m_document.Plans());
    m_planCount = m_document.Plans().size();
    const TPlanNode *p = TPlanTreeModel::NodeOf(parent);
    const auto it = m_shownRows.find(p);
    if (it != m_shownRows.end() && size_t(first) <= it->size())
        it->insert(it->begin() + first, size_t(last - first + 1), false);
    const TPlanTree &tree = m_document.Tree();
    for (int row = first; row <= last; ++row)
        remarkSubtree(tree.ChildAt(p, row));
    // The base class filters the new rows; rows above them that change are left to a refilter.
    if (remarkPath(p))
        m_refilter = true;
    // A plan read into the tree is registered after its rows came in.
    refilterLater();
}

void TPlanFilterModel::beforeRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last)
{
    if (!sourceModel())
        return;
    // No bits stay behind for nodes that leave the tree (another node may take the address).
    const TPlanNode *p = TPlanTreeModel::NodeOf(parent);
    for (int row = first; row <= last; ++row)
        forgetSubtree(m_document.Tree().ChildAt(p, row));
}

void TPlanFilterModel::beforeRowsRemoved(const QModelIndex &parent, int first, int last)
{
    if (!sourceModel())
        return;
    const TPlanNode *p = TPlanTreeModel::NodeOf(parent);
    const auto it = m_shownRows.find(p);
    if (it != m_shownRows.end()) {
        const size_t end = std::min(it->size(), size_t(last) + 1);
        if (size_t(first) < end)
            it->erase(it->begin() + first, it->begin() + qsizetype(end));
        if (std::find(it->cbegin(), it->cend(), true) == it->cend())
            m_shownRows.erase(it);
    }
    if (remarkPath(p))
        m_refilter = true;
}

void TPlanFilterModel::beforeDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight)
{
    if (!sourceModel() || !topLeft.isValid())
        return;
    // A row's own values and its shown children decide for it, a plan top's learner for its
    // plan; children say so themselves when they change.
    const TPlanNode *parent = TPlanTreeModel::NodeOf(topLeft.parent());
    const TPlanTree &tree = m_document.Tree();
    const bool planRule = m_filter.HasPlanRule();
    bool changed = false;
    bool planChanged = false;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const TPlanNode *node = tree.ChildAt(parent, row);
        const bool was = Shows(node);
        if (planRule && m_filter.IsPlanTop(node))
            remarkSubtree(node);
        else
            setShown(node, hasShownChild(node) || m_filter.Accepts(node));
        if (Shows(node) != was) {
            changed = true;
            planChanged = planChanged || node->ChildCount() > 0;
        }
    }
    // The base class filters the changed rows themselves, not the rows below or above them.
    if ((changed && remarkPath(parent)) || planChanged) {
        m_refilter = true;
        refilterLater();
    }
}

void TPlanFilterModel::afterStructureChanged()
{
    if (!m_refilter)
        return;
    m_refilter = false;
    invalidate();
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
            if (!sourceModel()) {
                m_refilter = false;
                return;
            }
            if (m_document.Plans().size() != m_planCount) {
                markAll();
                m_refilter = true;
            }
            afterStructureChanged();
        },
        Qt::QueuedConnection);
}
