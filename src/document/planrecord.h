// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class TPlanNode;

// One recorded plan: its entry name in the archive (empty for the course document of a course),
// its changed flag, its baggage list and its top node.
struct TPlanRecord
{
    QString entryName;
    bool changed = false;
    QString baggageList;
    TPlanNode *top = nullptr; // not owned (a node of the tree)
};
