// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

// One exercise category's results.
struct TCategoryResult
{
    qint32 ResultSum = 0;
    qint32 ResultCount = 0;
    qint32 AvailableCount = 0;
    bool operator==(const TCategoryResult &) const = default;
};

// The results of a node per exercise category (0 to 7), holding only the categories that are not
// all zero: one pointer, and one small heap block while any category has results. An exercise
// has results in its own category only, so a leaf keeps one triple where a table of eight would
// take eight.
class TCategoryResults
{
public:
    static constexpr int kCategories = 8;

    TCategoryResults() = default;
    TCategoryResults(const TCategoryResults &) = delete;
    TCategoryResults &operator=(const TCategoryResults &) = delete;
    ~TCategoryResults() { std::free(m_block); }

    bool isEmpty() const { return m_block == nullptr; }
    // The results of category (0 to 7); zeros when it has none.
    TCategoryResult value(int category) const
    {
        if (!has(category))
            return {};
        return entries()[slot(category)];
    }
    // Sets the results of category (0 to 7); all zeros removes them.
    void set(int category, const TCategoryResult &result)
    {
        const bool zero = result == TCategoryResult{};
        if (has(category)) {
            if (!zero)
                entries()[slot(category)] = result;
            else
                remove(category);
        } else if (!zero) {
            insert(category, result);
        }
    }

private:
    // The block: the mask (bit k: category k has an entry) in its first byte, then the entries
    // of the categories present in category order.
    static constexpr size_t kHeader = alignof(TCategoryResult);
    static size_t bytesFor(int count) { return kHeader + size_t(count) * sizeof(TCategoryResult); }
    unsigned mask() const { return m_block ? unsigned(quint8(m_block[0])) : 0u; }
    TCategoryResult *entries() const
    {
        return reinterpret_cast<TCategoryResult *>(m_block + kHeader);
    }
    bool has(int category) const { return (mask() >> category) & 1u; }
    // The entry index of category among the categories present.
    int slot(int category) const { return std::popcount(mask() & ((1u << category) - 1u)); }
    int count() const { return std::popcount(mask()); }
    void insert(int category, const TCategoryResult &result)
    {
        const int n = count();
        const unsigned newMask = mask() | (1u << category);
        auto *block = static_cast<char *>(std::malloc(bytesFor(n + 1)));
        if (!block)
            throw std::bad_alloc();
        block[0] = char(quint8(newMask));
        auto *target = reinterpret_cast<TCategoryResult *>(block + kHeader);
        const int at = slot(category);
        if (m_block) {
            std::memcpy(target, entries(), size_t(at) * sizeof(TCategoryResult));
            std::memcpy(target + at + 1, entries() + at, size_t(n - at) * sizeof(TCategoryResult));
        }
        target[at] = result;
        std::free(m_block);
        m_block = block;
    }
    void remove(int category)
    {
        const int n = count();
        if (n == 1) {
            std::free(m_block);
            m_block = nullptr;
            return;
        }
        const int at = slot(category);
        std::memmove(entries() + at, entries() + at + 1,
                     size_t(n - at - 1) * sizeof(TCategoryResult));
        m_block[0] = char(quint8(mask() & ~(1u << category)));
    }

    char *m_block = nullptr; // owned (malloc)
};
