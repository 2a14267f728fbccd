// SPDX-License-Identifier: MIT
#pragma once

#include "document/planfilter.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <vector>

class QAbstractItemModel;
class TCourseBuilderTree;
class TDesignerDocument;
class TPlanFilterModel;
class TPlanNode;
class TPlanTreeModel;

// Puts a filter between the tree view and its model while one is applied, and takes it away
// again when it is cleared: without a filter the view shows the tree model itself. Clearing
// brings back the expansion, the columns and the current node the unfiltered view had.
class TViewFilter : public QObject
{
    Q_OBJECT
public:
    // None is owned; the filter model is a child of this object.
    TViewFilter(TDesignerDocument &document, TCourseBuilderTree &tree, TPlanTreeModel &model,
                QObject *parent = nullptr);

    // Applies filter; an inactive filter clears.
    void Apply(const TPlanFilter &filter);
    void Clear();
    bool Active() const { return m_active; }
    const TPlanFilter &Filter() const;
    TPlanFilterModel *FilterModel() const { return m_filterModel; }

Q_SIGNALS:
    void activeChanged(bool active);
    // A filter was applied or cleared.
    void filterChanged();

private:
    // Notes which nodes the unfiltered view has expanded.
    void rememberExpanded();
    void switchModel(QAbstractItemModel *model);
    // Hides the rows of nodes made invisible (a new model for the view shows all rows): one
    // walk over the tree, for when the rows kept from Apply were lost.
    void hideInvisibleRows();

    TDesignerDocument &m_document;   // not owned
    TCourseBuilderTree &m_tree;      // not owned
    TPlanTreeModel &m_model;         // not owned
    TPlanFilterModel *m_filterModel; // owned (Qt parent)
    bool m_active = false;
    // The nodes the unfiltered view had expanded.
    std::vector<QPersistentModelIndex> m_expanded;
    bool m_allExpanded = false; // every node with children was expanded (m_expanded is empty)
    // The rows the unfiltered view hides, found by the filter's pass; unless the tree model
    // was reset since (it drops them), Clear hides them again without walking the tree.
    std::vector<QPersistentModelIndex> m_hidden;
    bool m_hiddenKept = false;
};
