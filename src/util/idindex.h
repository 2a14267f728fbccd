// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>
#include <vector>

// A map from 32-bit identifiers to 32-bit values (positions in some list), stored flat with
// linear probing: a lookup usually touches a single cache line, where a node- or span-based
// hash touches two or three. Entries are only added; Clear empties the map.
class TIdIndex
{
public:
    // The value stored for id, or -1.
    qint64 Value(quint32 id) const
    {
        if (m_slots.empty())
            return -1;
        for (size_t i = slotOf(id);; i = (i + 1) & m_mask) {
            const Slot &slot = m_slots[i];
            if (slot.valuePlusOne == 0)
                return -1;
            if (slot.id == id)
                return qint64(slot.valuePlusOne) - 1;
        }
    }
    [[nodiscard]] bool Contains(quint32 id) const { return Value(id) >= 0; }
    // Stores value for id unless id is present; returns whether it was stored.
    bool Insert(quint32 id, quint32 value)
    {
        Q_ASSERT(value != 0xFFFFFFFFu);
        // At most three quarters full, so probes stay short.
        if ((m_count + 1) * 4 > m_slots.size() * 3)
            grow();
        for (size_t i = slotOf(id);; i = (i + 1) & m_mask) {
            Slot &slot = m_slots[i];
            if (slot.valuePlusOne == 0) {
                slot = {id, value + 1};
                ++m_count;
                return true;
            }
            if (slot.id == id)
                return false;
        }
    }
    size_t Count() const { return m_count; }
    void Clear()
    {
        std::vector<Slot>().swap(m_slots);
        m_count = 0;
        m_mask = 0;
        m_shift = 64;
    }

private:
    struct Slot
    {
        quint32 id;
        quint32 valuePlusOne; // 0: empty
    };
    // Fibonacci hashing: consecutive identifiers spread over the table.
    size_t slotOf(quint32 id) const
    {
        return size_t((quint64(id) * 0x9E3779B97F4A7C15ull) >> m_shift);
    }
    void grow()
    {
        std::vector<Slot> old;
        old.swap(m_slots);
        const size_t size = old.empty() ? 64 : old.size() * 2;
        m_slots.assign(size, Slot{0, 0});
        m_mask = size - 1;
        m_shift = 64 - __builtin_ctzll(size);
        m_count = 0;
        for (const Slot &slot : old)
            if (slot.valuePlusOne != 0)
                Insert(slot.id, slot.valuePlusOne - 1);
    }

    std::vector<Slot> m_slots;
    size_t m_count = 0;
    size_t m_mask = 0;
    int m_shift = 64;
};
