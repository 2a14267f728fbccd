// SPDX-License-Identifier: MIT
#pragma once

#include "document/resultdistribution.h"
#include "document/resultindex.h"

#include <QDockWidget>
#include <QTimer>
#include <functional>
#include <optional>

class QMainWindow;
class QModelIndex;
class TCourseBuilderTree;
class TDesignerDocument;
class TPlanNode;
class TPlanTreeModel;
class TResultsPanel;

// The dock beside the tree with the results picture of the focused node over all learners of
// the archive, or on a plan's top node over that learner's units (View > Results Panel). It keeps
// the index of places per opened archive and makes it anew only after the tree's structure changed,
// so that a focus change costs a lookup and the node's matches.
class TResultsDock : public QDockWidget
{
    Q_OBJECT
public:
    // Docks itself on the window's right side and adds its entries to the View menu; owned by
    // the window (Qt parent).
    TResultsDock(TDesignerDocument &document, TCourseBuilderTree &tree, TPlanTreeModel &model,
                 QMainWindow &window);

    TResultsPanel *Panel() const { return m_panel; }
    const TResultIndex &Index() const { return m_index; }
    // Shows the picture of node now (nullptr: no node); while the tree changes, once it is done.
    void ShowNode(const TPlanNode *node);
    // The distribution of a node in an older snapshot, shown beside the node's own while a
    // comparison is on (none: the picture shows the node alone). Shows the focused node anew.
    using BeforeSource =
        std::function<std::optional<TResultDistribution>(const TPlanNode *, TResultMeasure)>;
    void SetBeforeSource(BeforeSource source);
    // Shows the focused node anew (what the picture shows changed).
    void Refresh() { refreshSoon(); }

private:
    void currentChanged(const QModelIndex &current);
    // Nodes are about to go, come or move, and have done so.
    void structureChanging();
    void structureChanged();
    void refreshSoon();
    // The nodes whose results make the picture: the node's place in every plan, or for a group
    // node the plans under it.
    std::vector<TResultIndex::Match> nodesOf(const TPlanNode *node);
    // The units of the plan whose top node is top: its shown nodes without children.
    std::vector<const TPlanNode *> unitsOf(const TPlanNode *top) const;

    TDesignerDocument &m_document;    // not owned
    TCourseBuilderTree &m_tree;       // not owned
    TPlanTreeModel &m_model;          // not owned
    TResultsPanel *m_panel = nullptr; // owned (Qt parent)
    TResultIndex m_index;
    bool m_indexStale = true;
    bool m_changing = false; // between the announcement of a structure change and its end
    QTimer m_refresh;
    BeforeSource m_before;
};
