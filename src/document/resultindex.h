// SPDX-License-Identifier: MIT
#pragma once

#include "document/nodeplaces.h"
#include "document/planrecord.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <span>
#include <vector>

class TPlanNode;

// Finds, for a node of a plan, the node at the same place in every plan of the same course.
// A place is the course (the `Name` of the plan's top node, without case) and the path of `ID`s
// from below the top node down to the node. The index is made in one walk over the plans; a
// lookup then walks up from the node only, so that asking on every focus change costs the depth
// of the node and the number of matches, never a walk of the tree. It points into the tree:
// make it anew after nodes were inserted, moved or removed.
class TResultIndex
{
public:
    struct Match
    {
        const TPlanNode *node; // not owned
        int plan;              // index into the plans the index was built from
    };

    void Build(const std::vector<TPlanRecord> &plans);
    void Clear();
    bool IsBuilt() const { return m_built; }

    // The nodes at node's place, in plan order, node itself included; empty when node lies in
    // no recorded plan.
    std::span<const Match> Matches(const TPlanNode *node) const;
    // The plan whose top node is top, or -1.
    int PlanOfTop(const TPlanNode *top) const { return m_planOfTop.value(top, -1); }
    // Plans are told apart by learner: the learner of a plan (a number) and its name as the
    // tree shows it when grouped by courses.
    int LearnerOf(int plan) const { return m_learnerOfPlan[size_t(plan)]; }
    int LearnerCount() const { return int(m_learnerNames.size()); }
    const QString &LearnerName(int learner) const { return m_learnerNames[learner]; }
    qsizetype PlaceCount() const { return qsizetype(m_offsets.size()) - 1; }

private:
    bool m_built = false;
    TNodePlaces m_places;
    QHash<const TPlanNode *, int> m_planOfTop; // plan top node -> plan index
    std::vector<quint32> m_offsets;            // the matches of place p: [offsets[p], offsets[p+1])
    std::vector<Match> m_matches;
    std::vector<int> m_learnerOfPlan;
    QStringList m_learnerNames;
};
