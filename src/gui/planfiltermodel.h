// SPDX-License-Identifier: MIT
#pragma once

#include "document/planfilter.h"

#include <QSortFilterProxyModel>

class TDesignerDocument;
class TPlanTreeModel;

// The learning-path tree with a filter applied: the leaves TPlanFilter accepts and their
// ancestors (recursive filtering). It keeps the order of the tree model (the document sorts the
// plans itself) and hands its cells through unchanged, so a filtered view paints as fast as the
// unfiltered one.
class TPlanFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    // Neither is owned; the source model is attached while a filter is active.
    TPlanFilterModel(TDesignerDocument &document, TPlanTreeModel &source,
                     QObject *parent = nullptr);

    const TPlanFilter &Filter() const { return m_filter; }
    void SetFilter(const TPlanFilter &filter);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    TDesignerDocument &m_document;
    TPlanTreeModel &m_source;
    TPlanFilter m_filter;
};
