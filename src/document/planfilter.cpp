// SPDX-License-Identifier: MIT
#include "document/planfilter.h"

#include "document/plangrouping.h"
#include "document/planrecord.h"
#include "plan/nodeproxy3.h"
#include "plan/plantree.h"

// Replaces the earlier set whole. Only node addresses are kept, so call it again whenever plans
// are added or removed.
void TPlanFilter::SetPlans(const std::vector<TPlanRecord> &plans)
{
    m_planTops.clear();
    m_planTops.reserve(qsizetype(plans.size()));
    for (const TPlanRecord &plan : plans)
        m_planTops.insert(plan.top);
}

bool TPlanFilter::PlanPasses(const TNodeProxy3 &top) const
{
    return m_learner.isEmpty() ||
           TPlanGrouping::LearnerName(top).contains(m_learner, Qt::CaseInsensitive);
}

bool TPlanFilter::LeafPasses(const TNodeProxy3 &leaf) const
{
    if (!HasLeafRule())
        return true;
    const int result = ShownResult(leaf);
    // A negative result means none. The rules are alternatives: with a threshold of 60 and "not
    // done" set, -1 and 45 pass while 60 and 75 do not.
    if (m_notDone && result < 0)
        return true;
    return m_below >= 0 && result >= 0 && result < m_below;
}

bool TPlanFilter::Accepts(const TPlanNode *node) const
{
    if (node->ChildCount() > 0 || !LeafPasses(*node->Proxy()))
        return false;
    // A node below a hidden one is not shown; outside any plan there is no learner to match.
    bool planPasses = m_learner.isEmpty();
    for (const TPlanNode *up = node; up; up = up->Parent()) {
        if (!up->Visible())
            return false;
        // Only the nearest plan top at or above the node is asked; the walk then goes on to the
        // root just to find hidden ancestors.
        if (!planPasses && m_planTops.contains(up)) {
            if (!PlanPasses(*up->Proxy()))
                return false;
            planPasses = true;
        }
    }
    return planPasses;
}

int TPlanFilter::ShownResult(const TNodeProxy3 &x)
{
    using P = TNodeProp;
    // Both counts must be positive, which keeps a real result of 0 percent apart from -1.
    if (x.Int(P::ContentResultCount) > 0 && x.Int(P::ContentAvailableCount) > 0)
        return x.ContentPercent();
    if (x.Int(P::PronunciationResultCount) > 0 && x.Int(P::PronunciationAvailableCount) > 0)
        return x.PronunciationPercent();
    return -1;
}
