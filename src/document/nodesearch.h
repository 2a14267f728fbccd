// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <vector>

class TNodeProxy3;
class TPlanNode;
class TPlanTree;

// Finds the nodes of a plan tree whose shown text (caption, name, and on a plan's top node its
// learner's name as the tree shows it) contains a text (without case and accents), or whose
// `ID` is the number typed. The search walks the tree once in pre-order, in
// steps of a given number of nodes, so that a window can answer between the steps; the hits
// come in tree order. The tree must not change while a search runs (start it again then).
class TNodeSearch
{
public:
    explicit TNodeSearch(const TPlanTree &tree) : m_tree(tree) {}

    // Begins a search for query; an empty query finds nothing and is finished at once.
    void Start(const QString &query);
    // Forgets the search (the tree is about to change).
    void Cancel();
    // Looks at up to budget further nodes; true when the whole tree has been looked at.
    bool Step(qsizetype budget);
    bool Finished() const { return m_next == nullptr; }
    QString Query() const { return m_query; }
    const std::vector<TPlanNode *> &Hits() const { return m_hits; }

    // Whether a node matches a query folded by Fold (id: the query as a number, or -1).
    static bool Matches(const TNodeProxy3 &node, const QString &folded, qint64 id);
    // The text without case and accents: "Élan" → "elan".
    static QString Fold(const QString &text);

private:
    const TPlanNode *nextSkippingChildren(const TPlanNode *node) const;

    const TPlanTree &m_tree; // not owned
    QString m_query;
    QString m_folded;
    qint64 m_id = -1;
    const TPlanNode *m_next = nullptr; // the next node to look at; null when finished
    std::vector<TPlanNode *> m_hits;
};
