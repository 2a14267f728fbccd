// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <bit>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// A vector that is one pointer wide: size, capacity and elements live in one heap block that is
// allocated with the first element, so an empty vector (a leaf's children) costs 8 bytes and no
// heap. Elements must move without throwing.
template<class T> class TCompactVector
{
    static_assert(std::is_nothrow_move_constructible_v<T>);

public:
    using value_type = T;
    using iterator = T *;
    using const_iterator = const T *;
    using reverse_iterator = std::reverse_iterator<T *>;
    using const_reverse_iterator = std::reverse_iterator<const T *>;

    TCompactVector() = default;
    TCompactVector(const TCompactVector &) = delete;
    TCompactVector &operator=(const TCompactVector &) = delete;
    TCompactVector(TCompactVector &&other) noexcept : m_block(std::exchange(other.m_block, nullptr))
    {
    }
    TCompactVector &operator=(TCompactVector &&other) noexcept
    {
        if (this != &other) {
            clear();
            m_block = std::exchange(other.m_block, nullptr);
        }
        return *this;
    }
    // Takes the elements of a std::vector (in their order).
    TCompactVector &operator=(std::vector<T> &&items)
    {
        clear();
        reserve(items.size());
        for (T &item : items)
            push_back(std::move(item));
        items.clear();
        return *this;
    }
    ~TCompactVector() { clear(); }

    size_t size() const { return m_block ? m_block->size : 0; }
    bool empty() const { return size() == 0; }
    size_t capacity() const { return m_block ? m_block->capacity : 0; }

    T *data() { return items(); }
    const T *data() const { return items(); }
    T &operator[](size_t i) { return items()[i]; }
    const T &operator[](size_t i) const { return items()[i]; }
    T &front() { return items()[0]; }
    const T &front() const { return items()[0]; }
    T &back() { return items()[size() - 1]; }
    const T &back() const { return items()[size() - 1]; }

    iterator begin() { return items(); }
    iterator end() { return items() + size(); }
    const_iterator begin() const { return items(); }
    const_iterator end() const { return items() + size(); }
    reverse_iterator rbegin() { return reverse_iterator(end()); }
    reverse_iterator rend() { return reverse_iterator(begin()); }
    const_reverse_iterator rbegin() const { return const_reverse_iterator(end()); }
    const_reverse_iterator rend() const { return const_reverse_iterator(begin()); }

    void reserve(size_t wanted)
    {
        if (wanted > capacity())
            reallocate(wanted);
    }
    void push_back(T &&value)
    {
        if (size() == capacity())
            reallocate(grown());
        new (items() + m_block->size) T(std::move(value));
        ++m_block->size;
    }
    void pop_back()
    {
        items()[size() - 1].~T();
        --m_block->size;
    }
    // Inserts value before pos; returns where it went.
    iterator insert(const_iterator pos, T &&value)
    {
        const size_t at = size_t(pos - items());
        push_back(std::move(value));
        T *first = items();
        for (size_t i = size() - 1; i > at; --i)
            std::swap(first[i], first[i - 1]);
        return first + at;
    }
    // Removes the element at pos; returns the one that follows it.
    iterator erase(const_iterator pos)
    {
        const size_t at = size_t(pos - items());
        T *first = items();
        for (size_t i = at + 1; i < size(); ++i)
            first[i - 1] = std::move(first[i]);
        pop_back();
        return items() + at;
    }
    // Removes every element for which drop is true, keeping the order of the others.
    template<class F> void eraseIf(F drop)
    {
        T *first = items();
        size_t kept = 0;
        for (size_t i = 0; i < size(); ++i) {
            if (drop(first[i]))
                continue;
            if (kept != i)
                first[kept] = std::move(first[i]);
            ++kept;
        }
        while (size() > kept)
            pop_back();
    }
    // Destroys the elements and frees the block.
    void clear()
    {
        if (!m_block)
            return;
        while (m_block->size > 0)
            pop_back();
        ::operator delete(m_block);
        m_block = nullptr;
    }

private:
    struct Block
    {
        quint32 size;
        quint32 capacity;
    };
    static constexpr size_t kHeader = (sizeof(Block) + alignof(T) - 1) / alignof(T) * alignof(T);

    T *items() const
    {
        return m_block ? reinterpret_cast<T *>(reinterpret_cast<char *>(m_block) + kHeader)
                       : nullptr;
    }
    // The next capacity: the next size class of the allocator (sixteen-byte steps up to 128
    // bytes, then four classes per doubling, so growth stays geometric), filled completely, so
    // that the block wastes nothing to rounding and a parent's children take little slack.
    size_t grown() const
    {
        const size_t current = capacity();
        const size_t wanted = current < 4 ? 4 : current + 1;
        size_t bytes = kHeader + wanted * sizeof(T);
        const size_t step = bytes <= 128 ? 16 : std::bit_floor(bytes - 1) / 4;
        bytes = (bytes + step - 1) / step * step;
        return (bytes - kHeader) / sizeof(T);
    }
    void reallocate(size_t newCapacity)
    {
        auto *block = static_cast<Block *>(::operator new(kHeader + newCapacity * sizeof(T)));
        block->size = 0;
        block->capacity = quint32(newCapacity);
        T *target = reinterpret_cast<T *>(reinterpret_cast<char *>(block) + kHeader);
        if (m_block) {
            T *source = items();
            for (quint32 i = 0; i < m_block->size; ++i) {
                new (target + i) T(std::move(source[i]));
                source[i].~T();
            }
            block->size = m_block->size;
            ::operator delete(m_block);
        }
        m_block = block;
    }

    Block *m_block = nullptr; // owned
};
