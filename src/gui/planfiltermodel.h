// SPDX-License-Identifier: MIT
#pragma once

#include "document/planfilter.h"

#include <QAbstractProxyModel>
#include <QHash>
#include <QSet>
#include <vector>

class TDesignerDocument;
class TPlanNode;
class TPlanTreeModel;

// The learning-path tree with a filter applied: the leaves TPlanFilter accepts and their
// ancestors. One pass over the tree per filter change finds the nodes shown and keeps, for each
// node with shown children, one bit per child row; the rows of a node are its shown children in
// the tree's order, listed from those bits the first time they are asked for. An index of this
// model points at its node, as the tree model's indexes do, so that mapping either way is a
// look-up of the node's rank among its shown siblings. Edits of the tree update the bits of the
// nodes they touch and of their ancestors, and reach views as one layout change each, with every
// persistent index following its node. The model keeps the order of the tree model (the
// document sorts the plans itself) and hands its cells through unchanged.
class TPlanFilterModel : public QAbstractProxyModel
{
    Q_OBJECT
public:
    // Neither is owned; the source model is attached while a filter is active.
    TPlanFilterModel(TDesignerDocument &document, TPlanTreeModel &source,
                     QObject *parent = nullptr);

    const TPlanFilter &Filter() const { return m_filter; }
    // Applies filter with one pass over the tree. When invisible is given, the pass also lists
    // there the nodes the tree hides (the highest of each hidden subtree), looking into the
    // plans the filter leaves out as well.
    void SetFilter(const TPlanFilter &filter, std::vector<const TPlanNode *> *invisible = nullptr);
    // Whether the filter shows node: it accepts a leaf in node's subtree (node included).
    bool Shows(const TPlanNode *node) const;

    void setSourceModel(QAbstractItemModel *source) override;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    QModelIndex sibling(int row, int column, const QModelIndex &index) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    // The tree model's columns, whether any row is shown or not.
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    QModelIndex mapToSource(const QModelIndex &proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex &sourceIndex) const override;

private:
    // What a node's ancestors decide for it.
    struct Scope
    {
        bool hidden = false;    // an ancestor is invisible
        bool inPlan = false;    // an ancestor is a plan top (or the learner rule is off)
        bool planPasses = true; // that plan passes the learner rule
    };
    Scope topScope() const;
    Scope scopeBelow(const TPlanNode *parent) const;
    // The source rows of parent's shown children, in order (empty when none).
    const std::vector<int> &rowsOf(const TPlanNode *parent) const;
    // node's row in this model, or -1 when it is not shown.
    int rankOf(const TPlanNode *node) const;
    static const TPlanNode *nodeAt(const QModelIndex &index)
    {
        return static_cast<const TPlanNode *>(index.internalPointer());
    }
    // Drops the row lists made from the bits: called before m_shownRows changes.
    void forgetLookup() const { m_rowLists.clear(); }
    // Whether node has a shown child.
    bool hasShownChild(const TPlanNode *node) const { return m_shownRows.contains(node); }
    void setShown(const TPlanNode *node, bool shown);
    // Marks the shown nodes of node's subtree; returns whether node is shown.
    bool markSubtree(const TPlanNode *node, Scope scope);
    // Forgets the bits kept for node's subtree (node's own bit stays).
    void forgetSubtree(const TPlanNode *node);
    // Marks the subtree of a node that came into the tree.
    void remarkSubtree(const TPlanNode *node);
    void markAll();
    // Sets the bits of node and its ancestors from their children (a leaf from the filter);
    // returns whether any changed.
    bool remarkPath(const TPlanNode *node);

    // A change of the shown rows as views see it: the persistent indexes are noted before and
    // follow their nodes after (to nothing for a node no longer shown or gone).
    void beginLayout();
    void endLayout();

    // The tree model's changes. A new order of rows (a sort) keeps which nodes are shown: the
    // shown nodes are noted before and their bits set at their new rows after.
    void sourceLayoutAboutToChange();
    void sourceLayoutChanged();
    void sourceAboutToReset();
    void sourceReset();
    void sourceRowsInserted(const QModelIndex &parent, int first, int last);
    void sourceRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void sourceRowsRemoved(const QModelIndex &parent, int first, int last);
    void sourceDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                           const QList<int> &roles);
    // Once the current change is through: plans registered after their rows came in.
    void refilterLater();

    TDesignerDocument &m_document; // not owned
    TPlanTreeModel &m_source;      // not owned
    TPlanFilter m_filter;
    // The shown child rows of each node that has any (the top level under nullptr); nodes
    // without shown children have no entry. A few bits per shown inner node, where a set of
    // shown nodes would hold every shown leaf.
    QHash<const TPlanNode *, std::vector<bool>> m_shownRows;
    // The same rows listed, for the nodes asked about since the bits last changed.
    mutable QHash<const TPlanNode *, std::vector<int>> m_rowLists;
    std::vector<const TPlanNode *> *m_invisible = nullptr; // during SetFilter only; not owned
    size_t m_planCount = 0;                                // the plans the filter knows
    bool m_refilterQueued = false;
    // While a layout change runs: the persistent indexes before it, and the nodes that leave
    // the tree meanwhile (their indexes go to nothing; they are never looked at).
    int m_layoutDepth = 0;
    // Between the tree model's announcement of a reset and its end: the nodes the indexes
    // point at may be gone, and no index is mapped.
    bool m_resetting = false;
    QModelIndexList m_layoutIndexes;
    QSet<const TPlanNode *> m_leaving;
    QHash<const TPlanNode *, std::vector<const TPlanNode *>> m_shownBeforeLayout;
    QList<QMetaObject::Connection> m_sourceConnections;
};
