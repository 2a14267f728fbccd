// SPDX-License-Identifier: MIT
#include "document/planfilter.h"

#include "document/plangrouping.h"
#include "document/planrecord.h"
#include "plan/nodeproxy3.h"
#include "plan/plandatetime.h"
#include "plan/plantree.h"

#include <QRegularExpression>

// Decides which tree nodes pass a filter made of plan rules, row rules and a rule of the caller's.
// SetPlans has to run before Accepts, and again when the plans' top nodes change, because the set
// holds bare node pointers. Accepts tests the node's own values first, then climbs its parents to
// find the plan it belongs to and tests that plan.
void TPlanFilter::SetPlans(const std::vector<TPlanRecord> &plans)
{
    m_planTops.clear();
    m_planTops.reserve(qsizetype(plans.size()));
    for (const TPlanRecord &plan : plans)
        m_planTops.insert(plan.top);
}

bool TPlanFilter::PlanPasses(const TNodeProxy3 &top) const
{
    if (m_inactiveSince.isValid() && !IsInactiveSince(top, m_inactiveSince))
        return false;
    return m_learner.isEmpty() ||
           TPlanGrouping::LearnerName(top).contains(m_learner, Qt::CaseInsensitive);
}

bool TPlanFilter::RowPasses(const TNodeProxy3 &row) const
{
    if (!HasLeafRule())
        return true;
    const int result = ShownResult(row);
    if (m_notDone && result < 0)
        return true;
    // With a threshold of 50 the results 0 to 49 pass and 50 does not. A row without a result (-1)
    // passes only through the not-done rule above.
    return m_below >= 0 && result >= 0 && result < m_below;
}

bool TPlanFilter::Accepts(const TPlanNode *node) const
{
    if (!RowPasses(*node->Proxy()) || !NodePasses(node))
        return false;
    // A node below a hidden one is not shown; outside any plan there is no plan to match.
    bool inPlan = false;
    // The climb goes on after the plan is found, since a hidden node above the plan still rejects
    // this one.
    for (const TPlanNode *up = node; up; up = up->Parent()) {
        if (!up->Visible())
            return false;
        if (!inPlan && m_planTops.contains(up)) {
            if (!PlanPasses(*up->Proxy()))
                return false;
            inPlan = true;
        }
    }
    return inPlan || (!HasPlanRule() && node->ChildCount() == 0);
}

int TPlanFilter::ShownResult(const TNodeProxy3 &x)
{
    using P = TNodeProp;
    // A learner group has result counts of -1 from ComputeGroupResult, so it fails both tests and
    // shows no result.
    if (x.Int(P::ContentResultCount) > 0 && x.Int(P::ContentAvailableCount) > 0)
        return x.ContentPercent();
    if (x.Int(P::PronunciationResultCount) > 0 && x.Int(P::PronunciationAvailableCount) > 0)
        return x.PronunciationPercent();
    return -1;
}

bool TPlanFilter::IsInactiveSince(const TNodeProxy3 &top, const QDate &day)
{
    // 0 is the date total of a plan without any dated node.
    QDate latest;
    int ms = 0;
    if (top.Date() == 0 || !SplitPlanDateTime(top.Date(), latest, ms))
        return true;
    return latest < day;
}

QDate TPlanFilter::ParseIsoDay(const QString &text)
{
    // Exactly "yyyy-MM-dd": the ISO form that spreadsheets and scripts write.
    static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    // The pattern checks only the shape: "2026-02-30" matches it, and fromString then gives a null
    // date.
    if (!form.match(text).hasMatch())
        return {};
    return QDate::fromString(text, Qt::ISODate);
}
