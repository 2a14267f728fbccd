// SPDX-License-Identifier: MIT
#include "migration/planrebuilder.h"

#include "migration/coursefacts.h"

#include "document/planfiles.h"
#include "document/plantreebuilder.h"
#include "document/resultaggregator.h"
#include "plan/nodeproxy3.h"
#include "plan/plantree.h"
#include "plan/unitlist.h"

#include <vector>

namespace {

// The nodes of the subtree at top, top included.
qint64 SubtreeSize(const TPlanNode *top)
{
    // An explicit stack takes the place of recursion, so a deep plan uses heap rather than call
    // stack. Nodes come off in no particular sibling order, which does not matter for a count: a
    // top with two leaves gives 3.
    qint64 count = 0;
    std::vector<const TPlanNode *> pending{top};
    while (!pending.empty()) {
        const TPlanNode *node = pending.back();
        pending.pop_back();
        ++count;
        for (int i = 0; i < node->ChildCount(); ++i)
            pending.push_back(node->Child(i));
    }
    return count;
}

// Only reads the sums already stored on top, so aggregation must have run before; it computes
// nothing but the node count.
TPlanTotals TotalsOf(const TPlanNode *top)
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
    // SubtreeSize counts top itself, while the totals count only the nodes below it: a plan of one
    // lone node gives 0.
    t.nodes = SubtreeSize(top) - 1;
    return t;
}

// Completes and totals a plan's nodes from facts, as finish does from the course.
bool CompleteAndTotal(TPlanNode *top, const TCourseFacts &facts)
{
    // Stops before any totalling, so a plan the facts cannot complete never yields totals.
    if (!facts.Complete(top))
        return false;
    // The same two passes in the same order as in finish; a change to one of them belongs in the
    // other too, or the two routes would total differently.
    TResultAggregator aggregator(facts.NumberedTestCaption());
    aggregator.AggregateResults(top, psNone);
    aggregator.AggregateCategoryResults(top);
    return true;
}

} // namespace

// Carries the baggage text beside the nodes because the later steps receive no unit list to read
// it from.
class TPlanRebuilder::Detached
{
public:
    TPlanTreeBuilder::DetachedPlan nodes;
    QString baggageList; // the document's "Baggage" parameter
};

// The builder is given a reference to the tree, so m_tree must stay declared before m_builder: it
// is then made first and destroyed last.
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
    // Moves only the nodes out and leaves baggageList in place, so SavedDocument and
    // TakeSavedDocument can still read it whatever order their arguments are evaluated in.
    return finish(m_builder->PutDetachedPlan(std::move(plan.nodes)).top);
}

TPlanNode *TPlanRebuilder::finish(TPlanNode *top)
{
    // As reading completes a plan, without the message about references the course lacks:
    // the nodes a migration retires are such references, and its report names them.
    for (TPlanNode *n : m_tree->PreOrder(top))
        m_builder->FillNodeFromTables(n);
    // Starts only after the loop has filled every node, since the totals of a parent rest on the
    // nodes below it.
    TResultAggregator aggregator(*m_builder);
    aggregator.AggregateResults(top, psNone);
    aggregator.AggregateCategoryResults(top);
    return top;
}

TPlanTotals TPlanRebuilder::Totals(const TUnitList &plan)
{
    TPlanNode *top = build(plan);
    // Copied out by value because Delete then ends the life of top.
    const TPlanTotals totals = TotalsOf(top);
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
    const TPlanTotals totals = TotalsOf(top);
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
        *totals = TotalsOf(top);
    // Must run while top is still in the tree; the totals are read before it, and Delete comes
    // last.
    std::function<QByteArray()> document =
        TPlanFiles::TakeDocument(*m_tree, *m_builder, top, plan.baggageList);
    m_tree->Delete(top);
    return document;
}

std::unique_ptr<TUnitList> TPlanRebuilder::savedDocument(TPlanNode *top, const QString &baggageList,
                                                         TPlanTotals *totals)
{
    if (totals)
        *totals = TotalsOf(top);
    std::unique_ptr<TUnitList> doc = TPlanFiles::PlanDocument(*m_builder, top, baggageList);
    m_tree->Delete(top);
    return doc;
}

bool TPlanRebuilder::Totals(Detached &plan, const TCourseFacts &facts, TPlanTotals &totals) const
{
    // The nodes stay owned by plan and never enter m_tree, which is what lets this method be
    // const.
    TPlanNode *top = plan.nodes.top.get();
    if (!CompleteAndTotal(top, facts))
        return false;
    totals = TotalsOf(top);
    return true;
}

std::function<QByteArray()> TPlanRebuilder::TakeSavedDocument(Detached &plan,
                                                              const TCourseFacts &facts,
                                                              TPlanTotals *totals) const
{
    TPlanNode *top = plan.nodes.top.get();
    // On failure the nodes are still in plan, and the caller must test the returned function
    // before calling it, as an empty std::function throws when called.
    if (!CompleteAndTotal(top, facts))
        return {};
    if (totals)
        *totals = TotalsOf(top);
    // The nodes go with the function and are let go of as soon as they are in the document.
    std::shared_ptr<TPlanNode> nodes(std::move(plan.nodes.top));
    // std::function needs a copyable callable, hence a shared_ptr rather than the unique_ptr the
    // nodes came in. The lambda is mutable because it resets its own nodes, so it can be called
    // only once. The builder is held as a plain pointer into this rebuilder.
    return [nodes, baggageList = plan.baggageList, builder = m_builder.get()]() mutable {
        std::unique_ptr<TUnitList> document =
            TPlanFiles::PlanDocument(*builder, nodes.get(), baggageList);
        nodes.reset();
        return document->SaveToBytes();
    };
}
