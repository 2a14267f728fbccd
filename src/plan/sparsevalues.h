// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <new>
#include <utility>

// A compact map from small keys (property indexes) to values, for properties that most nodes
// leave at their defaults. The object is one pointer; entries live in one heap block that is
// allocated on the first value and freed with the last, so an empty map costs no heap.
template<class V> class TSparseValues
{
public:
    TSparseValues() = default;
    TSparseValues(const TSparseValues &) = delete;
    TSparseValues &operator=(const TSparseValues &) = delete;
    TSparseValues(TSparseValues &&other) noexcept : m_block(std::exchange(other.m_block, nullptr))
    {
    }
    ~TSparseValues() { clear(); }

    int count() const { return m_block ? int(m_block->count) : 0; }
    bool isEmpty() const { return count() == 0; }

    // The value of key, or nullptr.
    const V *find(quint8 key) const
    {
        const int n = count();
        const Entry *e = entries();
        for (int i = 0; i < n; ++i)
            if (e[i].key == key)
                return &e[i].value;
        return nullptr;
    }
    // Inserts or replaces the value of key.
    void set(quint8 key, V value)
    {
        if (V *existing = const_cast<V *>(find(key))) {
            *existing = std::move(value);
            return;
        }
        if (count() == capacity())
            grow();
        new (entries() + m_block->count) Entry{key, std::move(value)};
        ++m_block->count;
    }
    // Removes key (the last entry takes its place); frees the block with the last entry.
    void remove(quint8 key)
    {
        const int n = count();
        Entry *e = entries();
        for (int i = 0; i < n; ++i) {
            if (e[i].key != key)
                continue;
            if (i != n - 1)
                e[i] = std::move(e[n - 1]);
            e[n - 1].~Entry();
            if (--m_block->count == 0)
                clear();
            return;
        }
    }
    void clear()
    {
        if (!m_block)
            return;
        Entry *e = entries();
        for (quint32 i = 0; i < m_block->count; ++i)
            e[i].~Entry();
        ::operator delete(m_block);
        m_block = nullptr;
    }
    // Calls f(key, value) for every entry, in no particular order.
    template<class F> void forEach(F f) const
    {
        const int n = count();
        const Entry *e = entries();
        for (int i = 0; i < n; ++i)
            f(e[i].key, e[i].value);
    }

private:
    struct Entry
    {
        quint8 key;
        V value;
    };
    struct Block
    {
        quint32 count;
        quint32 capacity;
    };
    static constexpr size_t kHeader =
        (sizeof(Block) + alignof(Entry) - 1) / alignof(Entry) * alignof(Entry);

    int capacity() const { return m_block ? int(m_block->capacity) : 0; }
    Entry *entries() const
    {
        return m_block ? reinterpret_cast<Entry *>(reinterpret_cast<char *>(m_block) + kHeader)
                       : nullptr;
    }
    void grow()
    {
        const quint32 newCapacity = m_block ? m_block->capacity * 2 : 1;
        auto *block = static_cast<Block *>(::operator new(kHeader + newCapacity * sizeof(Entry)));
        block->count = 0;
        block->capacity = newCapacity;
        auto *target = reinterpret_cast<Entry *>(reinterpret_cast<char *>(block) + kHeader);
        if (m_block) {
            Entry *source = entries();
            for (quint32 i = 0; i < m_block->count; ++i)
                new (target + i) Entry(std::move(source[i]));
            block->count = m_block->count;
            clear();
        }
        m_block = block;
    }

    Block *m_block = nullptr; // owned
};
