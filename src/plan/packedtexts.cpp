// SPDX-License-Identifier: MIT
#include "plan/packedtexts.h"

#include "util/errors.h"

#include <cstdlib>
#include <cstring>

// Keeps texts by key in one malloc block that is searched from the front and replaced as a whole
// when a text is set. A null block is the empty map, and set returns to it when the last entry
// goes. The new block is complete before the old one is freed, so a failed allocation leaves the
// map as it was.
TPackedTexts::~TPackedTexts()
{
    clear();
}

void TPackedTexts::clear()
{
    std::free(m_block);
    m_block = nullptr;
}

qsizetype TPackedTexts::find(quint8 key) const
{
    if (!m_block)
        return -1;
    const qsizetype total = totalUnits();
    // Each length leads to the next entry: 5 characters at position 2 put the next entry at 2 + 3
    // + 5 = 10.
    for (qsizetype at = kHeaderUnits; at < total; at += kEntryUnits + entryLength(at))
        if (m_block[at] == key)
            return at;
    return -1;
}

QString TPackedTexts::value(quint8 key) const
{
    const qsizetype at = find(key);
    if (at < 0)
        return QString();
    // This constructor copies the characters, so the result outlives a later set or clear.
    return QString(reinterpret_cast<const QChar *>(m_block + at + kEntryUnits), entryLength(at));
}

bool TPackedTexts::contains(quint8 key) const
{
    return find(key) >= 0;
}

void TPackedTexts::set(quint8 key, QStringView text)
{
    const qsizetype old = find(key);
    const qsizetype oldTotal = m_block ? totalUnits() : kHeaderUnits;
    const qsizetype oldEntry = old >= 0 ? kEntryUnits + entryLength(old) : 0;
    const qsizetype newEntry = text.isEmpty() ? 0 : kEntryUnits + text.size();
    // Replacing 4 characters by 6 in a block of 20 units gives 20 - 7 + 9 = 22. An absent key
    // takes nothing off.
    const qsizetype total = oldTotal - oldEntry + newEntry;
    if (total > 0xFFFFFFFFLL)
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    if (total == kHeaderUnits) {
        clear();
        return;
    }
    auto *block = static_cast<char16_t *>(std::malloc(size_t(total) * sizeof(char16_t)));
    if (!block)
        throw EOutOfMemory(QStringLiteral("Out of memory"));
    block[0] = char16_t(total & 0xFFFF);
    block[1] = char16_t(quint64(total) >> 16);
    qsizetype to = kHeaderUnits;
    if (m_block) {
        // Keep the other entries in their order, without the replaced one.
        const qsizetype before = (old >= 0 ? old : oldTotal) - kHeaderUnits;
        std::memcpy(block + to, m_block + kHeaderUnits, size_t(before) * sizeof(char16_t));
        to += before;
        if (old >= 0) {
            const qsizetype after = oldTotal - old - oldEntry;
            std::memcpy(block + to, m_block + old + oldEntry, size_t(after) * sizeof(char16_t));
            to += after;
        }
    }
    // The new text goes last, so replacing a text also moves its key to the end of the forEach
    // order.
    if (newEntry) {
        block[to] = key;
        block[to + 1] = char16_t(text.size() & 0xFFFF);
        block[to + 2] = char16_t(quint64(text.size()) >> 16);
        std::memcpy(block + to + kEntryUnits, text.utf16(), size_t(text.size()) * sizeof(char16_t));
    }
    // Freed only after the copying, since text may itself be a view into the old block.
    std::free(m_block);
    m_block = block;
}
