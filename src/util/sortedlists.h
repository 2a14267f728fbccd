// SPDX-License-Identifier: MIT
#pragma once

// The list family under every collection of the designer:
//
//   TObjectList<T>                 owning pointer list (OwnsObjects, FreeItem)
//   TSortedList<T>                 sorted, non-owning pointer list; subclasses supply Compare
//   TSortedObjectList<T, Key>      sorted owning list; subclasses supply Compare (and KeyOf
//                                  when Key is not the item pointer)
//   TSortedIDList                  sorted set of 32-bit ids (no objects), AddCommaText
//   TStringObjectList<T>           string list that owns the objects attached to its strings
//
// Sorted lists keep their order by one binary search (Find). When an equal entry is found,
// `Duplicates` decides: dupIgnore returns the existing index and leaves the new item with its
// owner, dupError raises EListError "Duplicate Entry", dupAccept inserts before all equal ones.
//
// How to subclass a sorted owning list that is searched by an identifier:
//
//   class TRecordList : public TSortedObjectList<TRecord, quint32>
//   {
//   protected:
//       quint32 KeyOf(const TRecord *item) const override { return item->id; }
//       int Compare(const quint32 &key, const TRecord *item) const override
//       {
//           return key < item->id ? -1 : key > item->id ? 1 : 0;
//       }
//   };
//
//   TRecordList list;                  // owns its records, Duplicates = dupError
//   list.Add(new TRecord{7});          // or list.AddOwned(std::make_unique<TRecord>(...))
//   TRecord *r = list.FindObject(7);   // nullptr when absent
//
// A list ordered by the items themselves leaves Key at its default (const T *) and supplies
// only Compare(const T *const &key, const T *item); KeyOf then returns the item.
//
// Owning lists free their items with `delete` (FreeItem/FreeObject). The destructors clear the
// list with the base class's FreeItem; a subclass that overrides FreeItem and needs it on
// destruction calls Clear() in its own destructor.

#include "util/errors.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

// Duplicate policy of the sorted lists (stored in one byte).
enum TDuplicates : quint8 { dupIgnore = 0, dupAccept = 1, dupError = 2 };

// Why a list calls Notify.
enum class TListNotification : quint8 { lnAdded, lnExtracted, lnDeleted };

// The binary search of every sorted list. cmp(mid) compares the searched key with the item
// at mid. Returns whether an equal item was found; index is that item (the first of the equal
// ones when accept is set) or the insertion position.
template<class Cmp> bool SortedListFind(int count, bool accept, Cmp cmp, int &index)
{
    int lo = 0;
    int hi = count - 1;
    bool found = false;
    while (hi >= lo) {
        const int mid = int((unsigned(lo) + unsigned(hi)) >> 1);
        const int c = cmp(mid);
        if (c > 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (!accept)
                    lo = mid;
            }
        }
    }
    index = lo;
    return found;
}

// Three-way comparison helper for Compare implementations (never overflows).
template<class A> inline int CompareValues(const A &a, const A &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Raises the list index error when index is outside 0..count-1.
inline void CheckListIndex(qsizetype index, qsizetype count)
{
    if (index < 0 || index >= count)
        throw EListError(PlatformText::listIndex(index));
}

// ------------------------------------------------------------------------------------------
// TObjectList: a pointer list that owns (deletes) its items while OwnsObjects is set.
template<class T> class TObjectList
{
public:
    using value_type = T *;
    using const_iterator = typename std::vector<T *>::const_iterator;

    TObjectList() = default;
    TObjectList(const TObjectList &) = delete;
    TObjectList &operator=(const TObjectList &) = delete;
    virtual ~TObjectList() { TObjectList::Clear(); }

    bool OwnsObjects = true;

    int Count() const { return int(m_items.size()); }
    [[nodiscard]] bool IsEmpty() const { return m_items.empty(); }
    T *Items(int index) const
    {
        CheckListIndex(index, m_items.size());
        return m_items[size_t(index)];
    }
    T *operator[](int index) const { return Items(index); }
    T *First() const { return Items(0); }
    T *Last() const { return Items(Count() - 1); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    // Frees every item (ascending order) when owning, then empties the list.
    virtual void Clear()
    {
        std::vector<T *> items;
        items.swap(m_items);
        for (T *item : items) {
            Notify(item, TListNotification::lnDeleted);
            if (OwnsObjects)
                FreeItem(item);
        }
    }
    // Appends; returns the new index. The list takes the item over when it owns its objects.
    virtual int Add(T *item)
    {
        Insert(Count(), item);
        return Count() - 1;
    }
    // Adds like Add; when the list stored this very item and owns its objects, it takes the
    // pointer out of `item`; otherwise `item` keeps it (e.g. a duplicate that was ignored).
    int AddOwned(std::unique_ptr<T> &&item)
    {
        const int index = Add(item.get());
        if (OwnsObjects && index >= 0 && index < Count() && m_items[size_t(index)] == item.get())
            item.release();
        return index;
    }
    // Frees the item when owning, then removes the slot.
    virtual void Delete(int index)
    {
        CheckListIndex(index, m_items.size());
        T *item = m_items[size_t(index)];
        m_items.erase(m_items.begin() + index);
        Notify(item, TListNotification::lnDeleted);
        if (OwnsObjects)
            FreeItem(item);
    }
    // Deletes the item found by IndexOf; returns its former index or -1.
    virtual int Remove(T *item)
    {
        const int index = IndexOf(item);
        if (index != -1)
            Delete(index);
        return index;
    }
    // Index of the identical pointer, or -1 (linear search).
    virtual int IndexOf(const T *item) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i] == item)
                return int(i);
        return -1;
    }
    // Inserts at index (0..Count) without any ordering rule.
    void Insert(int index, T *item)
    {
        if (index < 0 || index > Count())
            throw EListError(PlatformText::listIndex(index));
        m_items.insert(m_items.begin() + index, item);
        Notify(item, TListNotification::lnAdded);
    }
    // Removes the slot without freeing the item; the caller owns it afterwards.
    T *Extract(int index)
    {
        CheckListIndex(index, m_items.size());
        T *item = m_items[size_t(index)];
        m_items.erase(m_items.begin() + index);
        Notify(item, TListNotification::lnExtracted);
        return item;
    }
    // Moves the item at curIndex to newIndex.
    void Move(int curIndex, int newIndex)
    {
        if (curIndex == newIndex)
            return;
        CheckListIndex(newIndex, m_items.size());
        T *item = Extract(curIndex);
        Insert(newIndex, item);
    }
    void Reserve(int capacity) { m_items.reserve(size_t(capacity)); }

protected:
    // Destroys one item of an owning list.
    virtual void FreeItem(T *item) { delete item; }
    // Called after an item was inserted, and before it is freed or handed out.
    virtual void Notify(T *item, TListNotification action) {}

    std::vector<T *> m_items;
};

// ------------------------------------------------------------------------------------------
// TSortedList: a sorted, non-owning pointer list. Add searches with the item as the key, so
// Compare receives items in both positions.
template<class T> class TSortedList
{
public:
    using const_iterator = typename std::vector<T *>::const_iterator;

    TSortedList() = default;
    TSortedList(const TSortedList &) = delete;
    TSortedList &operator=(const TSortedList &) = delete;
    virtual ~TSortedList() = default;

    TDuplicates Duplicates = dupError;

    // Sign of key against item: negative when key sorts before item.
    virtual int Compare(const T *key, const T *item) const = 0;

    // Inserts in order under the duplicate policy; returns the index.
    virtual int Add(T *item)
    {
        int index = 0;
        if (Find(item, index)) {
            if (Duplicates == dupIgnore)
                return index;
            if (Duplicates == dupError)
                throw EListError(PlatformText::duplicateEntry());
        }
        Insert(index, item);
        return index;
    }
    // Binary search; index is the equal item or the insertion position.
    virtual bool Find(const T *key, int &index) const
    {
        return FindWith([&](int mid) { return Compare(key, m_items[size_t(mid)]); }, index);
    }

    int Count() const { return int(m_items.size()); }
    [[nodiscard]] bool IsEmpty() const { return m_items.empty(); }
    T *Items(int index) const
    {
        CheckListIndex(index, m_items.size());
        return m_items[size_t(index)];
    }
    T *operator[](int index) const { return Items(index); }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }

    virtual void Clear()
    {
        std::vector<T *> items;
        items.swap(m_items);
        for (T *item : items)
            Notify(item, TListNotification::lnDeleted);
    }
    void Delete(int index)
    {
        CheckListIndex(index, m_items.size());
        T *item = m_items[size_t(index)];
        m_items.erase(m_items.begin() + index);
        Notify(item, TListNotification::lnDeleted);
    }
    // Index of the identical pointer, or -1.
    int IndexOf(const T *item) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i] == item)
                return int(i);
        return -1;
    }
    int Remove(T *item)
    {
        const int index = IndexOf(item);
        if (index != -1)
            Delete(index);
        return index;
    }

protected:
    // Binary search with any comparison of the searched key against the item at mid
    // (for subclasses that search by something else than an item).
    template<class Cmp> bool FindWith(Cmp cmp, int &index) const
    {
        return SortedListFind(Count(), Duplicates == dupAccept, cmp, index);
    }
    void Insert(int index, T *item)
    {
        m_items.insert(m_items.begin() + index, item);
        Notify(item, TListNotification::lnAdded);
    }
    virtual void Notify(T *item, TListNotification action) {}

    std::vector<T *> m_items;
};

// ------------------------------------------------------------------------------------------
// Shared body of TSortedObjectList (use TSortedObjectList below).
template<class T, class Key> class TSortedObjectListBase : public TObjectList<T>
{
public:
    TDuplicates Duplicates = dupError;

    // The search key of an item.
    virtual Key KeyOf(const T *item) const = 0;
    // Sign of key against item: negative when key sorts before item.
    virtual int Compare(const Key &key, const T *item) const = 0;

    // Inserts in order under the duplicate policy; returns the index.
    int Add(T *item) override
    {
        int index = 0;
        if (FindItem(item, index)) {
            if (Duplicates == dupIgnore)
                return index;
            if (Duplicates == dupError)
                throw EListError(PlatformText::duplicateEntry());
        }
        this->Insert(index, item);
        return index;
    }
    // Index of an item whose key compares equal (not necessarily the same object), or -1.
    int IndexOf(const T *item) const override
    {
        int index = 0;
        return FindItem(item, index) ? index : -1;
    }
    virtual bool FindItem(const T *item, int &index) const { return Find(KeyOf(item), index); }
    // Binary search; index is the equal item or the insertion position.
    virtual bool Find(const Key &key, int &index) const
    {
        return FindWith([&](int mid) { return Compare(key, this->m_items[size_t(mid)]); }, index);
    }
    // The item with an equal key, or nullptr.
    T *FindObject(const Key &key) const
    {
        int index = 0;
        return Find(key, index) ? this->m_items[size_t(index)] : nullptr;
    }

protected:
    template<class Cmp> bool FindWith(Cmp cmp, int &index) const
    {
        return SortedListFind(this->Count(), Duplicates == dupAccept, cmp, index);
    }
};

// Sorted owning list searched by Key; subclasses supply KeyOf and Compare.
template<class T, class Key = const T *>
class TSortedObjectList : public TSortedObjectListBase<T, Key>
{
};

// Sorted owning list ordered by the items themselves: KeyOf returns the item.
template<class T> class TSortedObjectList<T, const T *> : public TSortedObjectListBase<T, const T *>
{
public:
    const T *KeyOf(const T *item) const override { return item; }
};

// ------------------------------------------------------------------------------------------
// TSortedIDList: a sorted set of 32-bit signed ids. Duplicates are ignored by default.
class TSortedIDList
{
public:
    using const_iterator = std::vector<qint32>::const_iterator;

    TDuplicates Duplicates = dupIgnore;

    // Inserts in order under the duplicate policy; returns the index.
    int Add(qint32 id);
    bool Find(qint32 key, int &index) const;
    bool FindItem(qint32 id, int &index) const { return Find(id, index); }
    // Index of the id, or -1.
    int IndexOf(qint32 id) const;
    [[nodiscard]] bool Contains(qint32 id) const;
    // Adds every piece of a comma text ("3,1 2" or "\"4\""); a piece that is not an integer
    // raises EConvertError and leaves the ids added before it in the list.
    void AddCommaText(const QString &text);
    // The ids as comma text, ascending.
    QString CommaText() const;

    int Count() const { return int(m_ids.size()); }
    [[nodiscard]] bool IsEmpty() const { return m_ids.empty(); }
    qint32 Items(int index) const;
    qint32 operator[](int index) const { return Items(index); }
    void Delete(int index);
    int Remove(qint32 id);
    void Clear() { m_ids.clear(); }
    const_iterator begin() const { return m_ids.begin(); }
    const_iterator end() const { return m_ids.end(); }

    // Three-way comparison of two ids (the sign of key minus item, without overflow).
    static int Compare(qint32 key, qint32 item) { return CompareValues(key, item); }

private:
    std::vector<qint32> m_ids;
};

// ------------------------------------------------------------------------------------------
// TStringObjectList: strings in insertion order, each with an object that the list owns
// (deletes) while OwnsObjects is set. IndexOf compares without case, as string lists do.
template<class T> class TStringObjectList
{
public:
    TStringObjectList() = default;
    TStringObjectList(const TStringObjectList &) = delete;
    TStringObjectList &operator=(const TStringObjectList &) = delete;
    virtual ~TStringObjectList() { TStringObjectList::Clear(); }

    bool OwnsObjects = true;

    int Count() const { return int(m_entries.size()); }
    [[nodiscard]] bool IsEmpty() const { return m_entries.empty(); }
    const QString &Strings(int index) const { return entry(index).text; }
    void SetString(int index, const QString &text) { entry(index).text = text; }
    T *Objects(int index) const { return entry(index).object; }
    // Replaces the object slot; the former object is not freed (as with string lists).
    void SetObject(int index, T *object) { entry(index).object = object; }

    // Appends a string with its object; returns the index.
    int Add(const QString &text, T *object = nullptr)
    {
        m_entries.push_back({text, object});
        return Count() - 1;
    }
    void Insert(int index, const QString &text, T *object = nullptr)
    {
        if (index < 0 || index > Count())
            throw EListError(PlatformText::listIndex(index));
        m_entries.insert(m_entries.begin() + index, Entry{text, object});
    }
    // Index of the first string equal to text without regard to case, or -1.
    int IndexOf(const QString &text) const
    {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].text.compare(text, Qt::CaseInsensitive) == 0)
                return int(i);
        return -1;
    }
    int IndexOfObject(const T *object) const
    {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].object == object)
                return int(i);
        return -1;
    }
    // Frees the object of every string (ascending) when owning, then removes all strings.
    virtual void Clear()
    {
        std::vector<Entry> entries;
        entries.swap(m_entries);
        if (OwnsObjects)
            for (Entry &e : entries)
                FreeObject(e.object);
    }
    // Frees the string's object when owning, then deletes the string.
    virtual void Delete(int index)
    {
        T *object = entry(index).object;
        m_entries.erase(m_entries.begin() + index);
        if (OwnsObjects)
            FreeObject(object);
    }
    QStringList ToStringList() const
    {
        QStringList list;
        list.reserve(Count());
        for (const Entry &e : m_entries)
            list.append(e.text);
        return list;
    }

protected:
    // Destroys one object (also called for strings without one).
    virtual void FreeObject(T *object) { delete object; }

private:
    struct Entry
    {
        QString text;
        T *object; // owned while OwnsObjects
    };
    const Entry &entry(int index) const
    {
        CheckListIndex(index, m_entries.size());
        return m_entries[size_t(index)];
    }
    Entry &entry(int index)
    {
        CheckListIndex(index, m_entries.size());
        return m_entries[size_t(index)];
    }

    std::vector<Entry> m_entries;
};
