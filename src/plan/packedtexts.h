// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QtGlobal>

// A compact map from small keys (property indexes) to texts: all texts of one owner in a
// single heap block of UTF-16 units, [key][length low][length high][characters] per entry,
// preceded by the block's total length. Empty maps cost no heap; setting a text rebuilds the
// block (owners hold few texts, set rarely, read often).
class TPackedTexts
{
public:
    TPackedTexts() = default;
    TPackedTexts(const TPackedTexts &) = delete;
    TPackedTexts &operator=(const TPackedTexts &) = delete;
    ~TPackedTexts();

    bool isEmpty() const { return m_block == nullptr; }
    // The text of key; empty when there is none.
    QString value(quint8 key) const;
    bool contains(quint8 key) const;
    // Sets the text of key; an empty text removes the entry.
    void set(quint8 key, QStringView text);
    void clear();
    // Calls f(key, text view) for every entry, in the order stored.
    template<class F> void forEach(F f) const
    {
        if (!m_block)
            return;
        const qsizetype total = totalUnits();
        for (qsizetype at = kHeaderUnits; at < total;) {
            const qsizetype length = entryLength(at);
            f(quint8(m_block[at]), QStringView(m_block + at + kEntryUnits, length));
            at += kEntryUnits + length;
        }
    }

private:
    static constexpr qsizetype kHeaderUnits = 2;
    static constexpr qsizetype kEntryUnits = 3;

    qsizetype totalUnits() const { return qsizetype(m_block[0]) | (qsizetype(m_block[1]) << 16); }
    qsizetype entryLength(qsizetype at) const
    {
        return qsizetype(m_block[at + 1]) | (qsizetype(m_block[at + 2]) << 16);
    }
    // Position of key's entry, or -1.
    qsizetype find(quint8 key) const;

    char16_t *m_block = nullptr; // owned (malloc)
};
