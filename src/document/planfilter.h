// SPDX-License-Identifier: MIT
#pragma once

#include <QDate>
#include <QSet>
#include <QString>
#include <functional>
#include <vector>

class TNodeProxy3;
class TPlanNode;
class TPlanTree;
struct TPlanRecord;

// Which nodes a filtered tree shows: "who is struggling", "who has not started". A row of a plan
// (the plan's top node, a folder or a leaf alike) is shown when its plan's learner name contains
// the learner text (without case) and, when a row rule is set, the row passes any of them: its
// own shown result is below the threshold, or it shows no result at all. Outside the plans (the
// group nodes) only leaves pass for themselves. Ancestors of a shown node are shown; nothing
// else is. A plan rule may also keep only the plans without activity since a day: those whose
// latest node date (the date total of the plan's top node) lies before that day, or that have
// none. The window's filter model and the headless export both ask this class.
class TPlanFilter
{
public:
    // The text a plan's learner name must contain; empty for any plan.
    void SetLearner(const QString &text) { m_learner = text; }
    // Rows whose shown result is below percent; -1 for no threshold.
    void SetBelow(int percent) { m_below = percent; }
    // Rows without any result.
    void SetNotDone(bool on) { m_notDone = on; }
    // Plans without activity since day (a null date for no such rule).
    void SetInactiveSince(const QDate &day) { m_inactiveSince = day; }

    // A rule of the caller's that every shown row must pass as well (the rows changed since an
    // older snapshot); empty for none.
    using NodeRule = std::function<bool(const TPlanNode *)>;
    void SetNodeRule(NodeRule rule) { m_nodeRule = std::move(rule); }
    bool HasNodeRule() const { return bool(m_nodeRule); }
    bool NodePasses(const TPlanNode *node) const { return !m_nodeRule || m_nodeRule(node); }

    QString Learner() const { return m_learner; }
    int Below() const { return m_below; }
    bool NotDone() const { return m_notDone; }
    QDate InactiveSince() const { return m_inactiveSince; }
    bool IsActive() const { return HasPlanRule() || HasLeafRule() || HasNodeRule(); }
    bool HasPlanRule() const { return !m_learner.isEmpty() || m_inactiveSince.isValid(); }
    bool HasLeafRule() const { return m_below >= 0 || m_notDone; }

    // Remembers which nodes are plan tops (the learner rule needs them).
    void SetPlans(const std::vector<TPlanRecord> &plans);
    // Whether node is the top node of one of the plans given to SetPlans.
    bool IsPlanTop(const TPlanNode *node) const { return m_planTops.contains(node); }
    // Whether the plan with this top node passes the plan rules (learner, inactivity).
    bool PlanPasses(const TNodeProxy3 &top) const;
    // Whether a row passes the row rules by its own values (its plan is not looked at).
    bool RowPasses(const TNodeProxy3 &row) const;
    // Whether a node is shown for its own sake: a row passing the row rules inside a plan (one
    // of SetPlans) that passes the learner rule; outside the plans a leaf passing them.
    bool Accepts(const TPlanNode *node) const;

    // The result a row shows: the content result when the content column shows one, else
    // the pronunciation result; -1 when neither shows one.
    static int ShownResult(const TNodeProxy3 &node);
    // Whether a plan with this top node shows no activity since day: its date lies on an
    // earlier day (as written in the plan), or it has none.
    static bool IsInactiveSince(const TNodeProxy3 &top, const QDate &day);
    // A day given as an ISO date ("2026-11-20"); a null date for any other text.
    static QDate ParseIsoDay(const QString &text);

private:
    QString m_learner;
    int m_below = -1;
    bool m_notDone = false;
    QDate m_inactiveSince;
    QSet<const TPlanNode *> m_planTops;
    NodeRule m_nodeRule;
};
