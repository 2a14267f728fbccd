// SPDX-License-Identifier: MIT
#include "gui/viewfilter.h"

#include "document/designerdocument.h"
#include "gui/coursebuildertree.h"
#include "gui/planfiltermodel.h"
#include "gui/plantreemodel.h"

#include <QHeaderView>
#include <QItemSelectionModel>

TViewFilter::TViewFilter(TDesignerDocument &document, TCourseBuilderTree &tree,
                         TPlanTreeModel &model, QObject *parent)
    : QObject(parent), m_document(document), m_tree(tree), m_model(model),
      m_filterModel(new TPlanFilterModel(document, model, this))
{
    // A reset drops the kept rows; Clear then looks for the hidden nodes in the tree.
    connect(&model, &QAbstractItemModel::modelReset, this, [this] { m_hiddenKept = false; });
}

const TPlanFilter &TViewFilter::Filter() const
{
    return m_filterModel->Filter();
}

void TViewFilter::Apply(const TPlanFilter &filter)
{
    if (!filter.IsActive()) {
        Clear();
        return;
    }
    if (m_active) {
        m_filterModel->SetFilter(filter);
        Q_EMIT filterChanged();
        return;
    }
    rememberExpanded();
    const TPlanNode *current = TPlanTreeModel::NodeOf(m_tree.currentIndex());

    // The pass that filters also finds the rows the unfiltered view hides, for Clear.
    std::vector<const TPlanNode *> invisible;
    m_filterModel->SetFilter(filter, &invisible);
    m_hidden.clear();
    m_hidden.reserve(invisible.size());
    for (const TPlanNode *node : invisible)
        m_hidden.emplace_back(m_model.IndexOf(node));
    m_hiddenKept = true;
    switchModel(m_filterModel);
    if (m_allExpanded) {
        // One layout that opens every row, in place of one lookup and record per node.
        m_tree.ExpandAll();
    } else {
        // Nodes the filter leaves out have no row to expand.
        for (const QPersistentModelIndex &index : m_expanded)
            if (m_filterModel->Shows(TPlanTreeModel::NodeOf(index)))
                m_tree.expand(m_filterModel->mapFromSource(index));
    }
    if (current)
        m_tree.setCurrentIndex(m_tree.ViewIndexOf(current));
    m_active = true;
    Q_EMIT activeChanged(true);
    Q_EMIT filterChanged();
}

void TViewFilter::Clear()
{
    if (!m_active)
        return;
    const TPlanNode *current = TPlanTreeModel::NodeOf(m_tree.currentIndex());
    switchModel(&m_model);
    if (m_hiddenKept) {
        for (const QPersistentModelIndex &index : m_hidden)
            if (index.isValid())
                m_tree.setRowHidden(index.row(), index.parent(), true);
    } else {
        hideInvisibleRows();
    }
    m_hidden.clear();
    if (m_allExpanded) {
        m_tree.ExpandAll();
    } else {
        for (const QPersistentModelIndex &index : m_expanded)
            if (index.isValid())
                m_tree.expand(index);
    }
    m_expanded.clear();
    m_allExpanded = false;
    if (current)
        m_tree.setCurrentIndex(m_model.IndexOf(current));
    m_filterModel->SetFilter(TPlanFilter());
    m_active = false;
    Q_EMIT activeChanged(false);
    Q_EMIT filterChanged();
}

void TViewFilter::rememberExpanded()
{
    m_expanded.clear();
    if (m_tree.AllExpanded()) {
        m_allExpanded = true;
        return;
    }
    // Only the expanded part of the tree is walked, and only nodes with children are asked
    // whether they are expanded (most nodes are leaves).
    std::vector<QModelIndex> expanded;
    bool all = true;
    const TPlanTree &tree = m_document.Tree();
    std::vector<const TPlanNode *> pending{nullptr};
    while (!pending.empty()) {
        const TPlanNode *parent = pending.back();
        pending.pop_back();
        for (int row = 0, n = tree.ChildCount(parent); row < n; ++row) {
            const TPlanNode *child = tree.ChildAt(parent, row);
            if (child->ChildCount() == 0)
                continue;
            const QModelIndex index = m_model.IndexOf(child);
            if (m_tree.isExpanded(index)) {
                expanded.push_back(index);
                pending.push_back(child);
            } else if (child->Visible()) {
                // A hidden row is never laid out, so Expand All does not open it either.
                all = false;
            }
        }
    }
    // A fully expanded tree (after Expand All) is kept as that one fact, not node by node.
    m_allExpanded = all && !expanded.empty();
    if (!m_allExpanded)
        m_expanded.assign(expanded.cbegin(), expanded.cend());
}

void TViewFilter::switchModel(QAbstractItemModel *model)
{
    // The header keeps its columns (order, widths, hidden ones) across the change of model;
    // the view does not delete the selection model it made for the previous one.
    const QByteArray header = m_tree.header()->saveState();
    QItemSelectionModel *oldSelection = m_tree.selectionModel();
    m_tree.setModel(model);
    delete oldSelection;
    m_tree.header()->restoreState(header);
}

void TViewFilter::hideInvisibleRows()
{
    m_document.Tree().ForEachPreOrder(nullptr, [this](TPlanNode *node) {
        if (!node->Visible()) {
            const QModelIndex index = m_model.IndexOf(node);
            m_tree.setRowHidden(index.row(), index.parent(), true);
        }
    });
}
