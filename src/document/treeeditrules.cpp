// SPDX-License-Identifier: MIT
#include "document/treeeditrules.h"

#include "document/designerdocument.h"

#include "plan/nodeproxy3.h"
#include "plan/plantree.h"

// Decides whether a node may be placed under a target. MoveAllowed turns the attach mode into the
// real parent, lets everything pass while the document is being updated, and refuses read-only
// documents and root or course nodes. The rest is left to CanAcceptChild, which checks the
// parent's type, looks for a child with the same ID and applies the item limit.
bool TTreeEditRules::CanAcceptChild(TPlanNode *moved, TPlanNode *target) const
{
    if (!target)
        return false;
    const TVexaNodeType type = target->Proxy()->VexaNodeType();
    if (type != inCourse && type != inFolder && type != inWordFolder)
        return false;
    if (moved && moved->Proxy()->VexaNodeType() == inCourse)
        return false;
    if (moved) {
        const quint32 id = moved->Proxy()->ID();
        for (int i = 0; i < target->ChildCount(); ++i) {
            TPlanNode *child = target->Child(i);
            if (child != moved && child->Proxy()->ID() == id)
                return false;
        }
        return target->ChildCount() <= m_document.FolderItemLimit();
    }
    return target->ChildCount() < m_document.FolderItemLimit();
}

bool TTreeEditRules::MoveAllowed(TPlanNode *node, TPlanNode *target, int attachMode) const
{
    // Before or after target means beside it, so its parent has to accept the node; beside a
    // top-level node there is none, which CanAcceptChild refuses.
    if (attachMode == 1 || attachMode == 2)
        target = target ? target->Parent() : nullptr;
    if (m_document.UpdateDepth() > 0)
        return true;
    if (m_document.ReadOnly())
        return false;
    const TVexaNodeType type = node->Proxy()->VexaNodeType();
    if (type == inRoot || type == inCourse)
        return false;
    return CanAcceptChild(node, target);
}
