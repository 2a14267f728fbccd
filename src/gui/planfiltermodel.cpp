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
    // The plan tops must be known before this model filters new rows: these connections come
    // before the ones setSourceModel makes, so they run first.
    const auto refreshPlans = [this] { m_filter.SetPlans(m_document.Plans()); };
    connect(&source, &QAbstractItemModel::modelReset, this, refreshPlans);
    connect(&source, &QAbstractItemModel::rowsInserted, this, refreshPlans);
    connect(&source, &QAbstractItemModel::rowsMoved, this, refreshPlans);
    // Rows put back under a parent this model had filtered out (an undone delete) are not
    // always brought in with their ancestors by the incremental update: edits filter anew.
    connect(
        &source, &QAbstractItemModel::rowsInserted, this,
        [this] {
            if (sourceModel())
                invalidate();
        },
        Qt::QueuedConnection);
}

void TPlanFilterModel::SetFilter(const TPlanFilter &filter)
{
    m_filter = filter;
    m_filter.SetPlans(m_document.Plans());
    if (!m_filter.IsActive()) {
        // Without a filter this model holds nothing and follows no change of the tree.
        setSourceModel(nullptr);
    } else if (sourceModel() != &m_source) {
        // A fresh start: rows are filtered as a view asks for them.
        setSourceModel(&m_source);
    } else {
        // One layout change: filtering in place would remove and insert rows range by range,
        // and a view with many rows shown answers each of them.
        invalidate();
    }
}

bool TPlanFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    const QModelIndex index = m_source.index(sourceRow, 0, sourceParent);
    const TPlanNode *node = TPlanTreeModel::NodeOf(index);
    return node && m_filter.Accepts(node);
}
