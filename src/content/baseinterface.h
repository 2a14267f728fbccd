// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TATable;
class TBaseInterface;

// A record held by a browser list; interfaces derive their records from it.
struct TBrowserInfo
{
    virtual ~TBrowserInfo() = default;
};

// A notification callback: code, value, two flags, text.
using TNotificationMethod = std::function<void(int code, const QVariant &value, bool flag1,
                                               bool flag2, const QString &text)>;

// The registered callbacks of one interface, called in registration order.
class TNotificationMethodList
{
public:
    // Registers a callback under a context (used to unregister it); returns nothing.
    void Add(const void *context, TNotificationMethod method);
    // Removes every callback registered under the context.
    void Remove(const void *context);
    int Count() const { return int(m_methods.size()); }
    void Call(int code, const QVariant &value, bool flag1, bool flag2, const QString &text) const;

private:
    struct Entry
    {
        const void *context;
        TNotificationMethod method;
    };
    std::vector<Entry> m_methods;
};

// The sorted browser records of one interface. Owns its records, accepts duplicates (a new
// record goes before the equal ones), and asks the interface to compare and dispose them.
class TBrowserInfoList
{
public:
    explicit TBrowserInfoList(TBaseInterface *owner); // owner: not owned
    virtual ~TBrowserInfoList();
    TBrowserInfoList(const TBrowserInfoList &) = delete;
    TBrowserInfoList &operator=(const TBrowserInfoList &) = delete;

    virtual int Add(TBrowserInfo *info); // takes ownership
    // Binary search with the interface's comparison; index is the first equal item or the
    // insertion point.
    bool Find(const TBrowserInfo *key, int &index) const;
    virtual void Delete(int index);
    virtual void Clear();
    int Count() const { return int(m_items.size()); }
    TBrowserInfo *At(int index) const { return m_items.at(size_t(index)); }

protected:
    TBaseInterface *m_owner;             // not owned
    std::vector<TBrowserInfo *> m_items; // owned through m_owner->DisposeInfo
};

class TCourse;

// The common base of the project and dictionary interfaces: one table, notification
// callbacks, an optional browser list, and membership in the course's list of open interfaces.
// A subclass that creates a browser list frees it in its own destructor (the list disposes of
// its records through the subclass).
class TBaseInterface
{
public:
    explicit TBaseInterface(TCourse &course);
    virtual ~TBaseInterface();
    TBaseInterface(const TBaseInterface &) = delete;
    TBaseInterface &operator=(const TBaseInterface &) = delete;

    virtual void Open(bool checkExistence);
    virtual void Close();
    virtual void Select(quint32 id, bool notify);
    virtual void Deselect(bool notify);
    virtual void Reload(bool notify);
    [[nodiscard]] virtual bool CanBrowse();
    virtual void Notify(int code, const QVariant &value, bool flag1, bool flag2,
                        const QString &text);
    virtual TBrowserInfo *FindInfo(const QVariant &value) = 0;
    virtual void DisposeInfo(TBrowserInfo *info) = 0;
    virtual int CompareInfo(const TBrowserInfo *a, const TBrowserInfo *b) = 0;

    // The class name, used as the table's component name and in messages.
    virtual QString ClassName() const = 0;

    TATable &Table() const { return *m_table; }
    TNotificationMethodList &NotificationMethods() { return m_notifications; }
    bool Browsing() const { return m_browsing; }
    void SetBrowsing(bool browsing) { m_browsing = browsing; }
    TBrowserInfoList *BrowserList() const { return m_browserList.get(); }
    // The course whose tables the interface reads.
    TCourse &Course() const { return m_course; }

protected:
    // Opens the table under the name; with the existence check only when the baggage has it.
    void OpenTable(const QString &tableName, bool checkExistence);
    void SetBrowserList(std::unique_ptr<TBrowserInfoList> list);

private:
    TCourse &m_course;
    TNotificationMethodList m_notifications;
    std::unique_ptr<TATable> m_table;
    bool m_browsing = false;
    std::unique_ptr<TBrowserInfoList> m_browserList;
};

// A course's list of open interfaces.
class TInterfaceList
{
public:
    void Add(TBaseInterface *intf);
    // Removes the first identical entry.
    void Remove(TBaseInterface *intf);
    int Count() const { return int(m_items.size()); }
    TBaseInterface *At(int i) const { return m_items.at(size_t(i)); }

private:
    std::vector<TBaseInterface *> m_items; // not owned
};

// The open interfaces of the current course.
TInterfaceList &InterfaceList();
