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

class TPlanRebuilder::Detached
{
public:
    TPlanTreeBuilder::DetachedPlan nodes;
    QString baggageList; // the document's "Baggage" parameter
};

TPlanRebuilder::TPlanRebuilder(const TCourse &course)
    : m_tree(std::make_unique<TPlanTree>()),
      m_builder(std::make_unique<TPlanTreeBuilder>(*m_tree, course))
{
}

TPlanRebuilder::~TPlanRebuilder() = default;

TPlanNode *TPlanRebuilder::build(const TUnitList &plan)
{
    return finish(m_builder->BuildParsedPlan(plan, QString()).top);
}

TPlanNode *TPlanRebuilder::build(Detached &plan)
{
    return finish(m_builder->PutDetachedPlan(std::move(plan.nodes)).top);
}

TPlanNode *TPlanRebuilder::finish(TPlanNode *top)
{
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
    return savedDocument(build(plan), plan.Params().ValueOf(QStringLiteral("Baggage")), totals);
}

std::shared_ptr<TPlanRebuilder::Detached> TPlanRebuilder::Detach(const TUnitList &plan) const
{
    auto detached = std::make_shared<Detached>();
    detached->nodes = m_builder->BuildDetachedPlan(plan, QString());
    detached->baggageList = plan.Params().ValueOf(QStringLiteral("Baggage"));
    return detached;
}

TPlanTotals TPlanRebuilder::Totals(Detached &plan)
{
    TPlanNode *top = build(plan);
    const TPlanTotals totals = TotalsOf(*m_tree, top);
    m_tree->Delete(top);
    return totals;
}

std::unique_ptr<TUnitList> TPlanRebuilder::SavedDocument(Detached &plan, TPlanTotals *totals)
{
    return savedDocument(build(plan), plan.baggageList, totals);
}

std::function<QByteArray()> TPlanRebuilder::TakeSavedDocument(Detached &plan, TPlanTotals *totals)
{
    TPlanNode *top = build(plan);
    if (totals)
        *totals = TotalsOf(*m_tree, top);
    std::function<QByteArray()> document =
        TPlanFiles::TakeDocument(*m_tree, *m_builder, top, plan.baggageList);
    m_tree->Delete(top);
    return document;
}

std::unique_ptr<TUnitList> TPlanRebuilder::savedDocument(TPlanNode *top, const QString &baggageList,
                                                         TPlanTotals *totals)
{
    if (totals)
        *totals = TotalsOf(*m_tree, top);
    std::unique_ptr<TUnitList> doc = TPlanFiles::PlanDocument(*m_builder, top, baggageList);
    m_tree->Delete(top);
    return doc;
}
