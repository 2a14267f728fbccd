// SPDX-License-Identifier: MIT
#pragma once

#include "migration/planmigration.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class TCourse;
class TCourseFacts;
class TPlanNode;
class TPlanTree;
class TPlanTreeBuilder;
class TUnitList;

// Builds plan documents against an open course as reading builds them (every node completed from
// the course's tables, results totalled), for their totals and for the document as saving writes
// it. Uses the course's interfaces, so one rebuilder serves one thread; it holds one plan at a
// time. The nodes of a plan may be built beforehand on any thread (Detach), so that this thread
// only completes and totals them.
class TPlanRebuilder
{
public:
    // A plan's nodes built outside the tree, not yet completed from the course.
    class Detached;
    explicit TPlanRebuilder(const TCourse &course); // not owned, must stay open
    ~TPlanRebuilder();
    TPlanRebuilder(const TPlanRebuilder &) = delete;
    TPlanRebuilder &operator=(const TPlanRebuilder &) = delete;

    // The totals of the plan's top node as reading computes them.
    TPlanTotals Totals(const TUnitList &plan);
    // The plan as saving writes it (nodes with their totals, the learner, the "Baggage"
    // parameter and "Runtime"); totals, when given, receives the top node's totals.
    std::unique_ptr<TUnitList> SavedDocument(const TUnitList &plan, TPlanTotals *totals = nullptr);

    // The plan's nodes, built without the tree and the course: any thread may call it while
    // the rebuilder is used on its own thread.
    std::shared_ptr<Detached> Detach(const TUnitList &plan) const;
    // Totals and SavedDocument for nodes built by Detach (each Detached serves once).
    TPlanTotals Totals(Detached &plan);
    std::unique_ptr<TUnitList> SavedDocument(Detached &plan, TPlanTotals *totals = nullptr);
    // The same as a function that makes the document's bytes later, on any thread (the nodes
    // leave the tree now and go with it); the rebuilder must outlive the function.
    std::function<QByteArray()> TakeSavedDocument(Detached &plan, TPlanTotals *totals = nullptr);

    // The same for nodes built by Detach, completed from facts read from a course instead of the
    // course itself: const, so that several threads may call them at a time while the
    // rebuilder's own thread uses it. They do nothing and answer false (an empty function) when
    // the facts lack what the plan names: the plan is then left for the course's thread.
    bool Totals(Detached &plan, const TCourseFacts &facts, TPlanTotals &totals) const;
    std::function<QByteArray()> TakeSavedDocument(Detached &plan, const TCourseFacts &facts,
                                                  TPlanTotals *totals = nullptr) const;

private:
    // Builds the plan at the top level of the tree and totals it; the caller deletes it.
    TPlanNode *build(const TUnitList &plan);
    // Puts nodes built before at the top level of the tree, completes and totals them.
    TPlanNode *build(Detached &plan);
    TPlanNode *finish(TPlanNode *top);
    // The document of the plan at top, which then leaves the tree.
    std::unique_ptr<TUnitList> savedDocument(TPlanNode *top, const QString &baggageList,
                                             TPlanTotals *totals);

    std::unique_ptr<TPlanTree> m_tree;
    std::unique_ptr<TPlanTreeBuilder> m_builder;
};
