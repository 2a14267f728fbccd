// SPDX-License-Identifier: MIT
#include "migration/planrebuilder.h"

#include "document/planfiles.h"
#include "document/plantreebuilder.h"
#include "document/resultaggregator.h"
#include "plan/nodeproxy3.h"
#include "plan/plantree.h"
#include "plan/unitlist.h"

namespace {

TPlanTotals TotalsOf(const TPlanTree &tree, TPlanNode *top)
{
    const TNodeProxy3 &x = *top->Proxy();
    TPlanTotals t;
    t.contentResultSum = x.Int(TNodeProp::ContentResultSum);
    t.contentResultCount = x.Int(TNodeProp::ContentResultCount);
    t.contentAvailableCount = x.Int(TNodeProp::ContentAvailableCount);
    t.pronunciationResultSum = x.Int(TNodeProp::PronunciationResultSum);
    t.pronunciationResultCount = x.Int(TNodeProp::PronunciationResultCount);
    t.pronunciationAvailableCount = x.Int(TNodeProp::PronunciationAvailableCount);
    t.elapsed = x.Elapsed();
    t.nodes = qint64(tree.PreOrder(top).size()) - 1;
    return t;
}

} // namespace

TPlanRebuilder::TPlanRebuilder(const TCourse &course)
    : m_tree(std::make_unique<TPlanTree>()),
      m_builder(std::make_unique<TPlanTreeBuilder>(*m_tree, course))
{
}

TPlanRebuilder::~TPlanRebuilder() = default;

TPlanNode *TPlanRebuilder::build(const TUnitList &plan)
{
    TPlanNode *top = m_builder->BuildParsedPlan(plan, QString()).top;
    // As reading completes a plan, without the message about references the course lacks:
    // the nodes a migration retires are such references, and its report names them.
    for (TPlanNode *n : m_tree->PreOrder(top))
        m_builder->FillNodeFromTables(n);
    TResultAggregator aggregator(*m_builder);
    aggregator.AggregateResults(top, psNone);
    aggregator.AggregateCategoryResults(top);
    return top;
}

TPlanTotals TPlanRebuilder::Totals(const TUnitList &plan)
{
    TPlanNode *top = build(plan);
    const TPlanTotals totals = TotalsOf(*m_tree, top);
    m_tree->Delete(top);
    return totals;
}

std::unique_ptr<TUnitList> TPlanRebuilder::SavedDocument(const TUnitList &plan, TPlanTotals *totals)
{
    TPlanNode *top = build(plan);
    if (totals)
        *totals = TotalsOf(*m_tree, top);
    std::unique_ptr<TUnitList> doc =
        TPlanFiles::PlanDocument(*m_builder, top, plan.Params().ValueOf(QStringLiteral("Baggage")));
    m_tree->Delete(top);
    return doc;
}
