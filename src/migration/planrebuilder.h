// SPDX-License-Identifier: MIT
#pragma once

#include "migration/planmigration.h"

#include <QString>
#include <memory>

class TCourse;
class TPlanNode;
class TPlanTree;
class TPlanTreeBuilder;
class TUnitList;

// Builds plan documents against an open course as reading builds them (every node completed from
// the course's tables, results totalled), for their totals and for the document as saving writes
// it. Uses the course's interfaces, so one rebuilder serves one thread; it holds one plan at a
// time.
class TPlanRebuilder
{
public:
    explicit TPlanRebuilder(const TCourse &course); // not owned, must stay open
    ~TPlanRebuilder();
    TPlanRebuilder(const TPlanRebuilder &) = delete;
    TPlanRebuilder &operator=(const TPlanRebuilder &) = delete;

    // The totals of the plan's top node as reading computes them.
    TPlanTotals Totals(const TUnitList &plan);
    // The plan as saving writes it (nodes with their totals, the learner, the "Baggage"
    // parameter and "Runtime"); totals, when given, receives the top node's totals.
    std::unique_ptr<TUnitList> SavedDocument(const TUnitList &plan, TPlanTotals *totals = nullptr);

private:
    // Builds the plan at the top level of the tree and totals it; the caller deletes it.
    TPlanNode *build(const TUnitList &plan);

    std::unique_ptr<TPlanTree> m_tree;
    std::unique_ptr<TPlanTreeBuilder> m_builder;
};
