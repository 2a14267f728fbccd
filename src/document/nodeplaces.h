// SPDX-License-Identifier: MIT
#pragma once

#include "plan/plantree.h"

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

// The places of plan nodes, numbered: a place is a course (the `Name` of a plan's top node,
// without case) and the path of `ID`s from below the top node down to a node. Nodes of
// different plans (and of different trees) at the same place get the same number, so that
// results can be matched across plans and snapshots.
class TNodePlaces
{
public:
    // The place of a course's top node, made when new.
    quint32 AddCourse(const QString &course);
    // The place of the child with that ID below parent, made when new.
    quint32 AddChild(quint32 parent, quint32 id);
    std::optional<quint32> FindCourse(const QString &course) const;
    std::optional<quint32> FindChild(quint32 parent, quint32 id) const;
    quint32 Count() const { return m_count; }

    // The place of node, found by walking up to the first node for which isTop holds (the
    // plan's top node) and down the known places; nothing outside the plans or at a place that
    // was never added.
    template<class IsTop> std::optional<quint32> Find(const TPlanNode *node, IsTop &&isTop) const
    {
        std::vector<quint32> ids;
        const TPlanNode *top = node;
        while (top && !isTop(top)) {
            ids.push_back(top->Proxy()->ID());
            top = top->Parent();
        }
        if (!top)
            return std::nullopt;
        std::optional<quint32> place = FindCourse(top->Proxy()->Name());
        for (auto id = ids.rbegin(); place && id != ids.rend(); ++id)
            place = FindChild(*place, *id);
        return place;
    }

    qint64 HeldBytes() const;

private:
    static quint64 childKey(quint32 parentPlace, quint32 id)
    {
        return (quint64(parentPlace) << 32) | id;
    }

    QHash<QString, quint32> m_courses;  // folded course name -> place
    QHash<quint64, quint32> m_children; // (parent place, ID) -> place
    quint32 m_count = 0;
};
