// SPDX-License-Identifier: MIT
#include "document/plangrouping.h"

#include "plan/nodeproxy3.h"
#include "plan/plantree.h"
#include "util/errors.h"

#include <QCollator>
#include <QHash>
#include <algorithm>
#include <climits>

using P = TNodeProp;

namespace {
// Puts plan top nodes under group nodes by learner or by name, fills each group with a summary,
// and sorts plans among their siblings. GroupTree forms one key per plan, adds one group per
// distinct key, moves the plans, drops the emptied groups and then has the summaries computed. The
// mode it stores decides what ComputeGroupResult writes later and whether GroupOf finds a group at
// all. SortTree can run with or without groups and takes its keys from SortValue.
constexpr double kNotApplicableDate = -657434.0;

qint32 Saturated(qint64 value)
{
    // A total outside the qint32 range stops at the nearest limit instead of wrapping: 3000000000
    // becomes 2147483647.
    return qint32(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}
} // namespace

TPlanGrouping::TPlanGrouping(TPlanTree &tree, const std::vector<TPlanRecord> &plans)
    : m_tree(tree), m_plans(plans)
{
}

QString TPlanGrouping::LearnerName(const TNodeProxy3 &x)
{
    const QString user = x.UserName();
    const QString last = x.LastName();
    // Without a last name the first name is left out too, so the key is the user name alone.
    if (last.isEmpty())
        return user;
    const QString first = x.FirstName();
    // The three texts are filled in by one arg call, so a "%2" inside a user name is not taken for
    // a place to fill.
    if (!first.isEmpty())
        return QStringLiteral("%1 (%2 %3)").arg(user, first, last);
    return QStringLiteral("%1 (%2)").arg(user, last);
}

void TPlanGrouping::GroupTree(int mode)
{
    m_tree.BeginUpdate();
    // Ends the update from a destructor, so that the exception thrown below for a missing group
    // cannot leave the tree in an open update.
    struct EndUpdate
    {
        TPlanTree &tree;
        ~EndUpdate() { tree.EndUpdate(); }
    } end{m_tree};

    m_groupMode = mode;
    std::vector<QString> keys;
    keys.reserve(m_plans.size());
    for (const TPlanRecord &plan : m_plans) {
        const TNodeProxy3 &top = *plan.top->Proxy();
        // Each key has the index of its plan, which the move loop below relies on. The sort
        // therefore works on a copy.
        keys.push_back(mode == 2 ? top.Name() : LearnerName(top));
    }
    std::vector<QString> sorted = keys;
    // Groups are added in this order. The sort is stable, so of "Unit A" and "unit a" the spelling
    // met first in the plan list names the group they share.
    std::stable_sort(sorted.begin(), sorted.end(), [](const QString &a, const QString &b) {
        return a.compare(b, Qt::CaseInsensitive) < 0;
    });
    QHash<QString, TPlanNode *> groups;
    for (const QString &key : sorted) {
        const QString folded = key.toCaseFolded();
        if (groups.contains(folded))
            continue;
        TPlanNode *group = m_tree.AddChild(nullptr);
        group->Proxy()->SetVexaNodeType(inRoot);
        group->Proxy()->SetName(key);
        groups.insert(folded, group);
    }
    std::vector<std::pair<TPlanNode *, TPlanNode *>> moves;
    moves.reserve(m_plans.size());
    for (size_t i = 0; i < m_plans.size(); ++i) {
        TPlanNode *group = groups.value(keys[i].toCaseFolded());
        if (!group)
            throw Exception(QStringLiteral("Could not find target entry!"));
        moves.emplace_back(m_plans[i].top, group);
    }
    m_tree.MoveNodesToEnd(moves);
    for (const auto &[plan, group] : moves)
        m_tree.SetExpanded(group);
    // Group nodes of an earlier grouping lose their plans only through the move above, so they can
    // be recognised as empty only after it.
    m_tree.DeleteChildrenIf(nullptr, [](TPlanNode *n) {
        return n->Proxy()->VexaNodeType() == inRoot && n->ChildCount() == 0;
    });
    for (int i = 0; i < m_tree.TopLevelCount(); ++i) {
        TPlanNode *n = m_tree.TopLevel(i);
        if (n->Proxy()->VexaNodeType() != inRoot || n->ChildCount() > 0)
            m_tree.SetExpanded(n);
    }
    ComputeGroupResults();
}

void TPlanGrouping::ComputeGroupResults()
{
    for (int g = 0; g < m_tree.TopLevelCount(); ++g)
        if (m_tree.TopLevel(g)->Proxy()->VexaNodeType() == inRoot)
            ComputeGroupResult(m_tree.TopLevel(g));
}

TPlanNode *TPlanGrouping::GroupOf(const TPlanNode *top) const
{
    TPlanNode *parent = top ? top->Parent() : nullptr;
    // A group is an inRoot node at the top level, so a parent that has a parent itself is not one.
    // A null top also ends here, through the null parent.
    if (m_groupMode == 0 || !parent || parent->Parent() ||
        parent->Proxy()->VexaNodeType() != inRoot)
        return nullptr;
    return parent;
}

void TPlanGrouping::ComputeGroupResult(TPlanNode *groupNode)
{
    TNodeProxy3 &group = *groupNode->Proxy();
    const int plans = groupNode->ChildCount();
    // Grouped by course, each plan with a result counts once with its percent, however many items
    // lie behind it. Plans at 80 and 60 percent and a third without results give a sum of 140 and
    // a count of 2.
    if (m_groupMode == 2) {
        // Categories are numbered 1 to 4, so element 0 stays unused.
        TCategoryResult categories[5];
        qint64 sums[2] = {}, counts[2] = {};
        qint64 elapsed = 0;
        for (int i = 0; i < plans; ++i) {
            const TNodeProxy3 &p = *groupNode->Child(i)->Proxy();
            for (int k = 1; k <= 4; ++k) {
                const TCategoryResult r = p.GetCategory(k);
                if (r.ResultCount > 0 && r.AvailableCount > 0) {
                    ++categories[k].ResultCount;
                    ++categories[k].AvailableCount;
                    categories[k].ResultSum += p.CategoryPercent(k);
                }
            }
            if (p.Int(P::ContentAvailableCount) > 0 && p.Int(P::ContentResultCount) > 0) {
                ++counts[0];
                sums[0] += p.ContentPercent();
            }
            if (p.Int(P::PronunciationAvailableCount) > 0 &&
                p.Int(P::PronunciationResultCount) > 0) {
                ++counts[1];
                sums[1] += p.PronunciationPercent();
            }
            elapsed += p.Elapsed();
        }
        for (int k = 1; k <= 4; ++k)
            group.SetCategory(k, categories[k]);
        // The available count equals the result count, so the group passes the same "both above 0"
        // tests as a plan once one of its plans has a result.
        group.SetInt(P::ContentResultCount, counts[0]);
        group.SetInt(P::ContentAvailableCount, counts[0]);
        group.SetInt(P::ContentResultSum, sums[0]);
        group.SetInt(P::PronunciationResultCount, counts[1]);
        group.SetInt(P::PronunciationAvailableCount, counts[1]);
        group.SetInt(P::PronunciationResultSum, sums[1]);
        // The mean runs over all plans, those without results included: 100, 200 and 0 give 100.
        // An empty group gets 0 and no division by zero.
        group.SetInt(P::Elapsed, Saturated(plans > 0 ? elapsed / plans : 0));
        group.SetFloat(P::Date, kNotApplicableDate);
    } else {
        double latest = 0;
        qint64 elapsed = 0;
        for (int i = 0; i < plans; ++i) {
            const TNodeProxy3 &p = *groupNode->Child(i)->Proxy();
            // The first plan's date is taken whatever its sign; otherwise the starting 0 would win
            // over negative dates.
            if (i == 0 || p.Date() > latest)
                latest = p.Date();
            elapsed += p.Elapsed();
        }
        group.SetFloat(P::Date, latest);
        // A learner group shows the sum of its plans' elapsed times, where a course group shows
        // their mean.
        group.SetInt(P::Elapsed, Saturated(elapsed));
        for (int k = 1; k <= 4; ++k) {
            TCategoryResult r = group.GetCategory(k);
            // A count of -1 fails every "above 0" test for results, so the group shows none. The
            // category's other values are written back unchanged.
            r.ResultCount = -1;
            group.SetCategory(k, r);
        }
        group.SetInt(P::ContentResultCount, -1);
        group.SetInt(P::PronunciationResultCount, -1);
    }
}

QVariant TPlanGrouping::SortValue(const TPlanNode *node, int column)
{
    const TNodeProxy3 &x = *node->Proxy();
    switch (column) {
    case 0:
        return x.UserName();
    case 4:
        return x.ContentPercent();
    case 5:
        return x.PronunciationPercent();
    case 6:
        return x.Elapsed();
    case 7:
        return x.Date();
    case 11:
    case 12:
    case 13:
    case 14: {
        const TCategoryResult r = x.GetCategory(column - 10);
        // Column 12 reads category 2. A plan without results in the category sorts as 0, level
        // with one that scored 0 percent.
        return r.ResultCount > 0 && r.AvailableCount > 0 ? x.CategoryPercent(column - 10) : 0;
    }
    default:
        return {};
    }
}

bool TPlanGrouping::IsSortableColumn(int column)
{
    return column == 0 || (column >= 4 && column <= 7) || (column >= 11 && column <= 14);
}

void TPlanGrouping::SortTree(int column, bool descending)
{
    if (!IsSortableColumn(column))
        return;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    auto compare = [&](const TPlanNode *a, const TPlanNode *b) {
        const QVariant va = SortValue(a, column), vb = SortValue(b, column);
        if (column == 0)
            return collator.compare(va.toString(), vb.toString());
        const double d = va.toDouble() - vb.toDouble();
        // Takes the sign rather than converting d to int, which would make two dates 0.25 apart
        // count as equal.
        return d < 0 ? -1 : d > 0 ? 1 : 0;
    };
    // A reorder, not a reset: views keep their selection, current node and expanded nodes.
    m_tree.BeginReorder();
    // Only plan top nodes are ordered; every other node keeps its place among its siblings.
    // Plan top nodes stand at the top level or below a top-level (group) node: only those
    // parents are looked at, not every node of the plans.
    std::vector<TPlanNode *> parents{nullptr};
    // The null parent stands for the top level itself. A node with fewer than two children has
    // nothing to order.
    for (int i = 0; i < m_tree.TopLevelCount(); ++i)
        if (m_tree.TopLevel(i)->ChildCount() > 1)
            parents.push_back(m_tree.TopLevel(i));
    for (TPlanNode *parent : parents) {
        // For the children course, other, course the slots are 0 and 2. The sorted courses go back
        // into just these slots, so the child at 1 does not move.
        std::vector<int> slots;
        std::vector<TPlanNode *> courses;
        for (int i = 0; i < m_tree.ChildCount(parent); ++i) {
            TPlanNode *child = m_tree.ChildAt(parent, i);
            if (child->Proxy()->VexaNodeType() == inCourse) {
                slots.push_back(i);
                courses.push_back(child);
            }
        }
        if (courses.size() < 2)
            continue;
        std::stable_sort(courses.begin(), courses.end(), [&](TPlanNode *a, TPlanNode *b) {
            const int c = compare(a, b);
            // Both directions compare strictly, so equal plans keep their order when descending
            // too; reversing an ascending result would turn them round.
            return descending ? c > 0 : c < 0;
        });
        m_tree.PlaceChildren(parent, slots, courses);
    }
    m_tree.EndReorder();
}
