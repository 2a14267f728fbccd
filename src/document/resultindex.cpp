// SPDX-License-Identifier: MIT
#include "document/resultindex.h"

#include "document/plangrouping.h"
#include "plan/plantree.h"

#include <utility>

// Groups the nodes of all plans by place, so that a lookup is one slice of an array. Build numbers
// the places through m_places, collects each node with its plan and sorts the matches by place;
// m_offsets marks where each group begins. Matches finds a node's place and returns its slice, a
// view into m_matches that ends with the next Build or Clear. Clear assigns a fresh index, which
// resets all fields at once.
void TResultIndex::Clear()
{
    *this = TResultIndex();
}

void TResultIndex::Build(const std::vector<TPlanRecord> &plans)
{
    Clear();
    // Every node once: its place, then the matches sorted by place (counting sort).
    std::vector<std::pair<quint32, Match>> placed;
    QHash<QString, int> learners;
    std::vector<std::pair<const TPlanNode *, quint32>> stack;
    for (int p = 0; p < int(plans.size()); ++p) {
        const TPlanNode *top = plans[size_t(p)].top;
        m_planOfTop.insert(top, p);
        const TNodeProxy3 &proxy = *top->Proxy();
        const QString learner = TPlanGrouping::LearnerName(proxy);
        // Learners are matched without case; the spelling met first becomes the name shown.
        auto known = learners.constFind(learner.toCaseFolded());
        if (known == learners.constEnd()) {
            known = learners.insert(learner.toCaseFolded(), int(m_learnerNames.size()));
            m_learnerNames.append(learner);
        }
        m_learnerOfPlan.push_back(*known);

        stack.assign(1, {top, m_places.AddCourse(proxy.Name())});
        while (!stack.empty()) {
            const auto [node, place] = stack.back();
            stack.pop_back();
            placed.push_back({place, Match{node, p}});
            for (int c = node->ChildCount() - 1; c >= 0; --c) {
                const TPlanNode *child = node->Child(c);
                stack.push_back({child, m_places.AddChild(place, child->Proxy()->ID())});
            }
        }
    }
    // Counts go one entry to the right, so the running sum turns them into starts: places with 2,
    // 0 and 3 matches give offsets 0, 2, 2, 5.
    m_offsets.assign(size_t(m_places.Count()) + 1, 0);
    for (const auto &entry : placed)
        ++m_offsets[entry.first + 1];
    for (size_t i = 1; i < m_offsets.size(); ++i)
        m_offsets[i] += m_offsets[i - 1];
    m_matches.resize(placed.size());
    // A copy of the starts serves as write positions, since m_offsets itself must stay unchanged
    // for lookups.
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
    // The predicate recognises the top nodes of the recorded plans.
    const std::optional<quint32> place =
        m_places.Find(node, [this](const TPlanNode *up) { return m_planOfTop.contains(up); });
    if (!place)
        return {};
    const quint32 p = *place;
    return std::span<const Match>(m_matches).subspan(m_offsets[p], m_offsets[p + 1] - m_offsets[p]);
}
