// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

class TPlanNode;

// One recorded plan: its entry name in the archive (empty for the course document of a course),
// its changed flag, its baggage list and its top node; for a plan of an archive also the index
// of its entry (names may repeat in an archive) and the first error its reading reported (such
// a plan lacks what the reader skipped and is never written back).
struct TPlanRecord
{
    QString entryName;
    bool changed = false;
    QString baggageList;
    TPlanNode *top = nullptr; // not owned (a node of the tree)
    int entryIndex = -1;
    QString readError;
};
