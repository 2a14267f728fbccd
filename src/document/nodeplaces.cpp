// SPDX-License-Identifier: MIT
#include "document/nodeplaces.h"

// Courses and children draw numbers from the same m_count, so a number names one place across both
// hashes and can serve as a parent.
quint32 TNodePlaces::AddCourse(const QString &course)
{
    const QString key = course.toCaseFolded();
    auto it = m_courses.constFind(key);
    if (it == m_courses.constEnd())
        it = m_courses.insert(key, m_count++);
    return *it;
}

// In an empty object the first course gets 0; its child with ID 7 is stored under key 7 and gets
// 1.
quint32 TNodePlaces::AddChild(quint32 parent, quint32 id)
{
    auto it = m_children.constFind(childKey(parent, id));
    if (it == m_children.constEnd())
        it = m_children.insert(childKey(parent, id), m_count++);
    return *it;
}

// Folds case as AddCourse does, or stored names would be missed; an unknown course adds nothing.
std::optional<quint32> TNodePlaces::FindCourse(const QString &course) const
{
    const auto it = m_courses.constFind(course.toCaseFolded());
    if (it == m_courses.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<quint32> TNodePlaces::FindChild(quint32 parent, quint32 id) const
{
    const auto it = m_children.constFind(childKey(parent, id));
    if (it == m_children.constEnd())
        return std::nullopt;
    return *it;
}

// Course names count only as QString objects, without their characters.
qint64 TNodePlaces::HeldBytes() const
{
    // A hash node holds its key, its value and a span entry; an estimate is enough.
    return qint64(m_children.capacity()) * qint64(sizeof(quint64) + sizeof(quint32) + 8) +
           qint64(m_courses.capacity()) * qint64(sizeof(QString) + sizeof(quint32) + 8);
}
