// SPDX-License-Identifier: MIT
#pragma once

#include "document/planrecord.h"

#include <QString>
#include <QVariant>
#include <vector>

class TNodeProxy3;
class TPlanNode;
class TPlanTree;

// Arranges the plans of an archive under group nodes, by course (mode 2) or by learner (mode 1),
// with a summary per group, and orders plan top nodes by a column.
class TPlanGrouping
{
public:
    // Neither is owned; plans is the document's list of recorded plans.
    TPlanGrouping(TPlanTree &tree, const std::vector<TPlanRecord> &plans);

    // 0 until the first grouping of a loaded archive.
    int GroupMode() const { return m_groupMode; }
    void SetGroupMode(int mode) { m_groupMode = mode; }
    void GroupTree(int mode);
    void ComputeGroupResults();
    // The summary of one group node from the plans under it.
    void ComputeGroupResult(TPlanNode *group);
    // The group node that holds the plan whose top node is top, or nullptr (not grouped).
    TPlanNode *GroupOf(const TPlanNode *top) const;
    // The key of a plan when grouped by users (and its column-0 text when grouped by courses).
    static QString LearnerName(const TNodeProxy3 &proxy);

    // Orders the plan top nodes among their siblings by a sortable column (0, 4 to 7, 11 to
    // 14), as a header click does; every other node keeps its place.
    void SortTree(int column, bool descending);
    static bool IsSortableColumn(int column);
    // The value by which a plan top node sorts in a column (invalid for other columns).
    static QVariant SortValue(const TPlanNode *node, int column);

private:
    TPlanTree &m_tree;
    const std::vector<TPlanRecord> &m_plans;
    int m_groupMode = 0;
};
