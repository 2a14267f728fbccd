// SPDX-License-Identifier: MIT
#pragma once

// TPropertyList: the attribute list of unit list elements and the parameter list of a
// document; also the binary form in which single tree nodes are copied.
//
// A list of name/value pairs kept sorted by name, compared case-insensitively under the
// user's locale (PropertyNameOrder). Two names that differ only in case are one entry; the
// first one added wins.
//
// Names and values are text. They are stored as UTF-8 in one byte pool per list, with a
// compact slot (offsets and lengths) per entry, so that a read document costs little more
// than its own bytes. The QString accessors convert; the *Utf8 accessors give views into the
// pool, valid until the list is next changed.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <string>
#include <vector>

class TStream;

// One attribute: its name as written and its value, unescaped.
struct TAttributeEntry
{
    QString Name;
    QString Value;

    bool operator==(const TAttributeEntry &other) const = default;
};

class TPropertyList
{
public:
    TPropertyList() = default;

    int Count() const { return int(m_slots.size()); }
    bool IsEmpty() const { return m_slots.empty(); }

    // Name and value of the entry at index; EListError "List index out of bounds (%d)" when
    // the index is outside the list.
    QString Names(int index) const;
    QString Values(int index) const;
    QByteArrayView NameUtf8(int index) const;
    QByteArrayView ValueUtf8(int index) const;
    // Calls f(index, name, value) for every entry in order, names and values as UTF-8.
    template<class F> void ForEachUtf8(F f) const
    {
        for (size_t i = 0; i < m_slots.size(); ++i) {
            const Slot &slot = m_slots[i];
            f(int(i), View(slot.nameOffset, slot.nameLength),
              View(slot.valueOffset, slot.valueLength));
        }
    }
    TAttributeEntry Entry(int index) const;
    // Replaces the value of the entry at index as it is (line breaks stay).
    void SetValues(int index, const QString &value);
    void SetValuesUtf8(int index, QByteArrayView value);

    // Inserts the entry in name order unless an entry of that name is present (then the list
    // is unchanged). Returns the index of the entry of that name.
    int Add(const TAttributeEntry &entry);

    // Binary search: true when an entry of that name exists; index is then its position,
    // otherwise the position at which it would be inserted.
    bool Find(const QString &name, int &index) const;
    bool FindUtf8(QByteArrayView name, int &index) const;
    // Position of the entry of that name, or -1.
    int IndexOf(const QString &name) const;

    // The value of the entry of that name, or the empty text when there is none.
    QString ValueOf(const QString &name) const;
    QByteArrayView ValueOfUtf8(QByteArrayView name) const;
    bool HasName(const QString &name) const;
    bool HasNameUtf8(QByteArrayView name) const;

    // Sets the value of a name: does nothing for an empty name; replaces the value of an
    // existing entry as it is; otherwise adds a new entry with every CR and LF removed from
    // name and value.
    void SetValue(const QString &name, const QString &value);
    void SetValueUtf8(QByteArrayView name, QByteArrayView value);

    // Parses a text of name="value" pairs (values escaped) and sets each pair in order of
    // appearance. A malformed pair shows "Illegal property string: \"<text>\"" through the
    // message service and is skipped; parsing resumes after the next blank.
    void ParseText(const QString &text);

    void Delete(int index);
    void Clear();

    // The binary form: little-endian 32-bit count, then per entry a 32-bit length and the
    // name's bytes, a 32-bit length and the value's bytes (UTF-8). Reading adds entries as
    // SetValue adds new ones (CR and LF removed), the first of equal names wins; a truncated
    // or negative length raises EStreamError "Stream read error".
    void LoadFromStream(TStream &stream);
    void SaveToStream(TStream &stream) const;

    bool operator==(const TPropertyList &other) const;

private:
    friend class TUnitListReader;

    struct Slot
    {
        quint32 nameOffset;
        quint32 nameLength;
        quint32 valueOffset;
        quint32 valueLength;
    };

    QByteArrayView View(quint32 offset, quint32 length) const
    {
        return QByteArrayView(m_pool.data() + offset, length);
    }
    quint32 Append(QByteArrayView bytes);
    void CheckPoolSize() const;
    void CheckIndex(int index) const;
    void Insert(int index, quint32 nameOffset, quint32 nameLength, quint32 valueOffset,
                quint32 valueLength);
    void StoreValue(int index, quint32 valueOffset, quint32 valueLength);
    // Adds an entry unless one of that name exists (Add semantics on UTF-8 bytes).
    void AddNew(QByteArrayView name, QByteArrayView value);
    // Parses attribute text; latin decodes Windows-1252; mayHoldBreaks when the text can hold
    // raw CR or LF (never for a document line). Returns false when a pair was malformed; quiet
    // leaves the message to the caller (IllegalText).
    bool ParseBytes(QByteArrayView text, bool latin, bool mayHoldBreaks, const QString *messageText,
                    bool quiet = false);
    // "Illegal property string: \"<text>\"".
    static QString IllegalText(QByteArrayView text, bool latin);
    void SetParsedPair(QByteArrayView rawName, QByteArrayView rawValue, bool latin,
                       bool mayHoldBreaks);
    // Sets a pair whose name and value were just appended to the pool (SetValue semantics).
    void SetAppended(quint32 nameOffset, quint32 nameLength, quint32 valueOffset,
                     quint32 valueLength);
    void ReportIllegal(QByteArrayView text, bool latin, const QString *messageText) const;
    // Reserves pool and slots for the pairs of an attribute text about to be parsed.
    void ReserveFor(QByteArrayView text, bool latin);
    void CompactIfWasteful();
    // Sorts the entries gathered out of order since m_deferredFrom into the list.
    void settleDeferred();

    std::vector<Slot> m_slots;
    std::string m_pool;   // names and values, UTF-8
    quint64 m_unused = 0; // pool bytes no slot refers to any more
    // While an attribute text is parsed: where the entries not yet sorted in begin, or -1.
    int m_deferredFrom = -1;
};
