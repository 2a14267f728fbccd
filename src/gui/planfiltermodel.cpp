// SPDX-License-Identifier: MIT
#include "gui/planfiltermodel.h"

#include "document/designerdocument.h"
#include "gui/plantreemodel.h"

TPlanFilterModel::TPlanFilterModel(TDesignerDocument &document, TPlanTreeModel &source,
                                   QObject *parent)
    : QSortFilterProxyModel(parent), m_document(document), m_source(source)
{
    setRecursiveFilteringEnabled(true);
    setDynamicSortFilter(true);
    // The plan tops must be known before this model filters the new rows: these connections
    // come before the ones setSourceModel makes, so they run first.
    const auto refreshPlans = [this] { m_filter.SetPlans(m_document.Plans()); };
    connect(&source, &QAbstractItemModel::modelReset, this, refreshPlans);
    connect(&source, &QAbstractItemModel::rowsInserted, this, refreshPlans);
    connect(&source, &QAbstractItemModel::rowsMoved, this, refreshPlans);
    setSourceModel(&source);
    // Rows put back under a parent this model had filtered out (an undone delete) are not always
    // brought in with their ancestors by the incremental update: edits filter once more.
    connect(&source, &QAbstractItemModel::rowsInserted, this, [this] {
        if (m_filter.IsActive())
            invalidateFilter();
    });
}

void TPlanFilterModel::SetFilter(const TPlanFilter &filter)
{
    m_filter = filter;
    m_filter.SetPlans(m_document.Plans());
    invalidateFilter();
}

bool TPlanFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = m_source.index(sourceRow, 0, sourceParent);
    const TPlanNode *node = TPlanTreeModel::NodeOf(index);
    return node && (!m_filter.IsActive() || m_filter.Accepts(node));
}
