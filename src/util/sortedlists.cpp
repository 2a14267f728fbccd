// SPDX-License-Identifier: MIT
#include "util/sortedlists.h"

#include "util/textutils.h"

// Keeps 32-bit ids ascending in one vector so that lookups are binary searches. Adding and looking
// up both go through Find, which gives the index of a match or the slot where the id belongs.
// Inserting at exactly that slot preserves the order, so comma text may list ids in any order.
int TSortedIDList::Add(qint32 id)
{
    int index = 0;
    if (Find(id, index)) {
        if (Duplicates == dupIgnore)
            return index;
        if (Duplicates == dupError)
            throw EListError(PlatformText::duplicateEntry());
    }
    m_ids.insert(m_ids.begin() + index, id);
    return index;
}

bool TSortedIDList::Find(qint32 key, int &index) const
{
    // With dupAccept the search goes on to the left after a match: for key 5 in 5,5,7 it hits
    // index 1 first and ends at 0.
    return SortedListFind(
        Count(), Duplicates == dupAccept, [&](int mid) { return Compare(key, m_ids[size_t(mid)]); },
        index);
}

int TSortedIDList::IndexOf(qint32 id) const
{
    int index = 0;
    return Find(id, index) ? index : -1;
}

bool TSortedIDList::Contains(qint32 id) const
{
    int index = 0;
    return FindItem(id, index);
}

void TSortedIDList::AddCommaText(const QString &text)
{
    for (const QString &piece : SplitCommaText(text))
        Add(StrToInt(piece));
}

QString TSortedIDList::CommaText() const
{
    QString result;
    for (size_t i = 0; i < m_ids.size(); ++i) {
        if (i > 0)
            result += QLatin1Char(',');
        result += QString::number(m_ids[i]);
    }
    return result;
}

qint32 TSortedIDList::Items(int index) const
{
    CheckListIndex(index, m_ids.size());
    return m_ids[size_t(index)];
}

void TSortedIDList::Delete(int index)
{
    CheckListIndex(index, m_ids.size());
    m_ids.erase(m_ids.begin() + index);
}

int TSortedIDList::Remove(qint32 id)
{
    const int index = IndexOf(id);
    if (index != -1)
        Delete(index);
    return index;
}
