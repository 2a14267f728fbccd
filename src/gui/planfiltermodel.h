// SPDX-License-Identifier: MIT
#pragma once

#include "document/planfilter.h"

#include <QHash>
#include <QSortFilterProxyModel>
#include <vector>

class TDesignerDocument;
class TPlanNode;
class TPlanTreeModel;

// The learning-path tree with a filter applied: the leaves TPlanFilter accepts and their
// ancestors. One pass over the tree per filter change finds the nodes shown and keeps, for each
// node with shown children, one bit per child row; filterAcceptsRow only reads that bit. Edits
// of the tree update the bits of the nodes they touch and of their ancestors. The model keeps the
// order of the tree model (the document sorts the plans itself) and hands its cells through
// unchanged, so a filtered view paints as fast as the unfiltered one.
class TPlanFilterModel : public QSortFilterProxyModel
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

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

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
    // The shown-row bits of parent's children, or nullptr: the last answer is kept, because the
    // base class asks about every child row of one parent in turn when it maps that parent.
    const std::vector<bool> *shownRowsOf(const TPlanNode *parent) const;
    // Drops the kept answer: called before m_shownRows changes.
    void forgetLookup() const { m_lookupValid = false; }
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

    // Before the base class handles a change of the tree model: the shown rows follow it.
    void beforeReset();
    void beforeRowsInserted(const QModelIndex &parent, int first, int last);
    void beforeRowsAboutToBeRemoved(const QModelIndex &parent, int first, int last);
    void beforeRowsRemoved(const QModelIndex &parent, int first, int last);
    void beforeDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight);
    // After the base class handled it: rows whose ancestors it did not look at.
    void afterStructureChanged();
    // Once the current change is through: plans registered after their rows came in, and a
    // refilter for changed data.
    void refilterLater();

    TDesignerDocument &m_document; // not owned
    TPlanTreeModel &m_source;      // not owned
    TPlanFilter m_filter;
    // The shown child rows of each node that has any (the top level under nullptr); nodes
    // without shown children have no entry. A few bits per shown inner node, where a set of
    // shown nodes would hold every shown leaf.
    QHash<const TPlanNode *, std::vector<bool>> m_shownRows;
    mutable const TPlanNode *m_lookupParent = nullptr;
    mutable const std::vector<bool> *m_lookupRows = nullptr;
    mutable bool m_lookupValid = false;
    std::vector<const TPlanNode *> *m_invisible = nullptr; // during SetFilter only; not owned
    size_t m_planCount = 0;                                // the plans the filter knows
    bool m_refilter = false; // rows above changed ones changed: filter everything again
    bool m_refilterQueued = false;
    QList<QMetaObject::Connection> m_afterConnections;
};
