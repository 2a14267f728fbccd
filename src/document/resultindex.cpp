// SPDX-License-Identifier: MIT
#include "document/resultindex.h"

#include "document/plangrouping.h"
#include "plan/plantree.h"

#include <utility>

// Numbers each course and each path of IDs below it as a place and keeps the nodes sorted by that
// number, so that the matches of one place lie side by side. Build walks the plans, hands out
// numbers as places are first met and then fills the offsets and matches. Matches climbs from a
// node to its plan's top and follows the same keys down, so both must form course names and child
// keys alike. The spans it returns point into the index and are invalid after the next Build or
// Clear.
void TResultIndex::Clear()
{
    *this = TResultIndex();
}

void TResultIndex::Build(const std::vector<TPlanRecord> &plans)
{
    Clear();
    // Every node once: its place, then the matches sorted by place (counting sort).
    std::vector<std::pair<quint32, Match>> placed;
    quint32 places = 0;
    QHash<QString, int> learners;
    std::vector<std::pair<const TPlanNode *, quint32>> stack;
    for (int p = 0; p < int(plans.size()); ++p) {
        const TPlanNode *top = plans[size_t(p)].top;
        m_planOfTop.insert(top, p);
        const TNodeProxy3 &proxy = *top->Proxy();
        const QString learner = TPlanGrouping::LearnerName(proxy);
        // Names that differ in case alone are one learner; the spelling met first is the one kept.
        auto known = learners.constFind(learner.toCaseFolded());
        if (known == learners.constEnd()) {
            known = learners.insert(learner.toCaseFolded(), int(m_learnerNames.size()));
            m_learnerNames.append(learner);
        }
        m_learnerOfPlan.push_back(*known);

        const QString course = proxy.Name().toCaseFolded();
        auto coursePlace = m_coursePlaces.constFind(course);
        if (coursePlace == m_coursePlaces.constEnd())
            coursePlace = m_coursePlaces.insert(course, places++);
        // The top node's place is the course itself, so its ID is not part of the path.
        stack.assign(1, {top, *coursePlace});
        while (!stack.empty()) {
            const auto [node, place] = stack.back();
            stack.pop_back();
            placed.push_back({place, Match{node, p}});
            for (int c = node->ChildCount() - 1; c >= 0; --c) {
                const TPlanNode *child = node->Child(c);
                // Siblings with equal IDs under one place share a place, and both then appear
                // among its matches.
                auto it = m_childPlaces.constFind(childKey(place, child->Proxy()->ID()));
                if (it == m_childPlaces.constEnd())
                    it = m_childPlaces.insert(childKey(place, child->Proxy()->ID()), places++);
                stack.push_back({child, *it});
            }
        }
    }
    // Counts are stored one entry higher and then summed up, so that entry p becomes the start of
    // place p. Counts of 2, 1 and 3 give 0, 2, 1, 3 and then 0, 2, 3, 6; the extra last entry ends
    // the last place.
    m_offsets.assign(size_t(places) + 1, 0);
    for (const auto &entry : placed)
        ++m_offsets[entry.first + 1];
    for (size_t i = 1; i < m_offsets.size(); ++i)
        m_offsets[i] += m_offsets[i - 1];
    m_matches.resize(placed.size());
    // Write positions are a copy, since m_offsets must keep the starts for lookups.
    std::vector<quint32> next(m_offsets.begin(), m_offsets.end() - 1);
    // Plans were walked in order, so each place keeps its matches in plan order.
    for (const auto &entry : placed)
        m_matches[next[entry.first]++] = entry.second;
    m_built = true;
}

std::span<const TResultIndex::Match> TResultIndex::Matches(const TPlanNode *node) const
{
    if (!m_built || !node)
        return {};
    // Up to the plan's top node, gathering the IDs; then down the places.
    std::vector<quint32> ids;
    const TPlanNode *top = node;
    // Stops at a recorded top node, which adds no ID, or runs out at nullptr when the node belongs
    // to no indexed plan.
    while (top && !m_planOfTop.contains(top)) {
        ids.push_back(top->Proxy()->ID());
        top = top->Parent();
    }
    if (!top)
        return {};
    auto place = m_coursePlaces.constFind(top->Proxy()->Name().toCaseFolded());
    if (place == m_coursePlaces.constEnd())
        return {};
    quint32 p = *place;
    // The IDs were gathered from the bottom up, so they are followed in reverse.
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        const auto child = m_childPlaces.constFind(childKey(p, *id));
        if (child == m_childPlaces.constEnd())
            return {};
        p = *child;
    }
    return std::span<const Match>(m_matches).subspan(m_offsets[p], m_offsets[p + 1] - m_offsets[p]);
}
