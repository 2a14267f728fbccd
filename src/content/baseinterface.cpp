// SPDX-License-Identifier: MIT
#include "content/baseinterface.h"

#include "content/course.h"
#include "content/tableaccess_p.h"

#include <algorithm>

// Implements what the table-backed interfaces share: registered callbacks, a sorted list of
// browser records and the course's list of open interfaces. Open names the table and enters the
// interface in the course's list, a subclass then opens its table through OpenTable, and Close
// takes both steps back. The browser list stores plain pointers and leaves comparing and freeing
// them to its owner, so it has to be emptied while the subclass part of that owner is still alive.
void TNotificationMethodList::Add(const void *context, TNotificationMethod method)
{
    m_methods.push_back(Entry{context, std::move(method)});
}

void TNotificationMethodList::Remove(const void *context)
{
    std::erase_if(m_methods, [context](const Entry &e) { return e.context == context; });
}

void TNotificationMethodList::Call(int code, const QVariant &value, bool flag1, bool flag2,
                                   const QString &text) const
{
    // A copy, so that a callback may unregister itself.
    const std::vector<Entry> methods = m_methods;
    for (const Entry &e : methods)
        e.method(code, value, flag1, flag2, text);
}

TBrowserInfoList::TBrowserInfoList(TBaseInterface *owner) : m_owner(owner) {}

TBrowserInfoList::~TBrowserInfoList()
{
    TBrowserInfoList::Clear();
}

int TBrowserInfoList::Add(TBrowserInfo *info)
{
    int index = 0;
    Find(info, index);
    m_items.insert(m_items.begin() + index, info);
    return index;
}

// The loop ends with lo on the first item that is not less than the key. Searching 5 in 3, 5, 5, 8
// probes item 1 (equal, go left) and item 0 (smaller), and returns index 1 with found set.
bool TBrowserInfoList::Find(const TBrowserInfo *key, int &index) const
{
    // Duplicates are accepted, so the search goes on to the left to the first equal item.
    int lo = 0;
    int hi = Count() - 1;
    bool found = false;
    while (hi >= lo) {
        const int mid = int(unsigned(lo + hi) >> 1);
        const int c = m_owner->CompareInfo(key, m_items[size_t(mid)]);
        if (c > 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0)
                found = true;
        }
    }
    index = lo;
    return found;
}

void TBrowserInfoList::Delete(int index)
{
    // An index out of range raises here, before the list has changed.
    TBrowserInfo *info = m_items.at(size_t(index));
    m_items.erase(m_items.begin() + index);
    m_owner->DisposeInfo(info);
}

void TBrowserInfoList::Clear()
{
    // The list is emptied before the records are disposed, so code reached from DisposeInfo finds
    // no pointer to a freed record in it.
    std::vector<TBrowserInfo *> items;
    items.swap(m_items);
    for (TBrowserInfo *info : items)
        m_owner->DisposeInfo(info);
}

TBaseInterface::TBaseInterface(TCourse &course) : m_course(course), m_table(NewContentTable(course))
{
}

TBaseInterface::~TBaseInterface()
{
    // A destroyed interface never stays in the course's list.
    m_course.OpenInterfaceList().Remove(this);
}

void TBaseInterface::Open(bool)
{
    m_table->SetName(ClassName());
    m_course.OpenInterfaceList().Add(this);
}

void TBaseInterface::Close()
{
    if (m_browserList) {
        m_browserList->Clear();
        // The list object outlives this call, so a callback that asks for BrowserList() gets an
        // empty list and not a null pointer.
        Notify(66, QVariant(), false, false, QString());
        m_browserList.reset();
    }
    m_course.OpenInterfaceList().Remove(this);
    m_table->Close();
}

void TBaseInterface::Select(quint32 id, bool)
{
    if (m_browsing)
        CanBrowse();
}

void TBaseInterface::Deselect(bool) {}

void TBaseInterface::Reload(bool) {}

bool TBaseInterface::CanBrowse()
{
    return true;
}

void TBaseInterface::Notify(int code, const QVariant &value, bool flag1, bool flag2,
                            const QString &text)
{
    m_notifications.Call(code, value, flag1, flag2, text);
}

void TBaseInterface::OpenTable(const QString &tableName, bool checkExistence)
{
    OpenContentTable(*m_table, tableName, checkExistence);
}

void TBaseInterface::SetBrowserList(std::unique_ptr<TBrowserInfoList> list)
{
    m_browserList = std::move(list);
}

void TInterfaceList::Add(TBaseInterface *intf)
{
    m_items.push_back(intf);
}

// An interface that is not listed is ignored, which lets the destructor follow an earlier Close.
void TInterfaceList::Remove(TBaseInterface *intf)
{
    const auto it = std::find(m_items.begin(), m_items.end(), intf);
    if (it != m_items.end())
        m_items.erase(it);
}

TInterfaceList &InterfaceList()
{
    return TCourse::Current().OpenInterfaceList();
}
