// SPDX-License-Identifier: MIT
#include "plan/propertylist.h"

#include "plan/propertylistnameorder.h"
#include "plan/unitlistcodec.h"
#include "util/errors.h"
#include "util/messageservice.h"
#include "util/sortedlists.h"
#include "util/stream.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

using UnitListCodec::IsSpace;

namespace {
// Up to this many entries are sorted by insertion, in place (the standard stable sort and
// merge take a buffer of their own each time).
constexpr std::ptrdiff_t kInsertionSortLimit = 24;

// The first c in [p, end), or nullptr. Names and values are short: the first bytes are
// looked through in line, the rest by memchr.
const char *findByte(const char *p, const char *end, char c)
{
    const char *stop = end - p > 32 ? p + 32 : end;
    for (; p < stop; ++p)
        if (*p == c)
            return p;
    return p < end ? static_cast<const char *>(std::memchr(p, c, size_t(end - p))) : nullptr;
}

// Sorts [first, last) stably, given that [first, from) is sorted already.
template<class It, class Less> void insertionSort(It first, It from, It last, Less less)
{
    if (first == last)
        return;
    for (It it = from == first ? from + 1 : from; it < last; ++it) {
        const auto moving = *it;
        It hole = it;
        for (; hole != first && less(moving, *(hole - 1)); --hole)
            *hole = *(hole - 1);
        *hole = moving;
    }
}

// Stores name/value pairs as slots of offsets and lengths into one shared byte pool, with the
// slots kept in name order so that lookup is a binary search. A change first appends its bytes to
// the pool and then points a slot at them. Replaced and deleted bytes stay behind and are only
// counted, until a value replacement finds enough waste to rebuild the pool. Parsed text runs
// through ParseBytes, SetParsedPair and SetAppended, which work on bytes already in the pool,
// while streams enter through AddNew and direct calls through SetValueUtf8 or Add. Slots survive
// pool growth because they hold offsets, but views into the pool do not.
bool HasLineBreak(QByteArrayView bytes)
{
    return bytes.contains('\r') || bytes.contains('\n');
}

QByteArray WithoutLineBreaks(QByteArrayView bytes)
{
    QByteArray result;
    result.reserve(bytes.size());
    for (const char c : bytes) {
        if (c != '\r' && c != '\n')
            result.append(c);
    }
    return result;
}

// Decodes (latin) and unescapes a raw value into a byte array.
QByteArray Unescaped(QByteArrayView raw, bool latin)
{
    std::string out;
    UnitListCodec::AppendUnescaped(out, raw.data(), raw.size(), latin);
    return QByteArray(out.data(), qsizetype(out.size()));
}

QByteArray Decoded(QByteArrayView raw, bool latin)
{
    if (!latin)
        return raw.toByteArray();
    std::string out;
    UnitListCodec::AppendLatinAsUtf8(out, raw.data(), raw.size());
    return QByteArray(out.data(), qsizetype(out.size()));
}

qint32 ReadInt32(TStream &stream)
{
    qint32 value = 0;
    stream.ReadBuffer(&value, sizeof value);
    return qFromLittleEndian(value);
}

void AppendInt32(QByteArray &out, qint32 value)
{
    const qint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), sizeof le);
}

// Reads a length-prefixed byte string, checking the length against the stream's remaining
// bytes before allocating.
QByteArray ReadBytes(TStream &stream)
{
    const qint32 length = ReadInt32(stream);
    if (length < 0 || length > stream.Size() - stream.Position())
        throw EStreamError(QStringLiteral("Stream read error"));
    QByteArray bytes(length, Qt::Uninitialized);
    stream.ReadBuffer(bytes.data(), length);
    return bytes;
}

} // namespace

QString TPropertyList::Names(int index) const
{
    return QString::fromUtf8(NameUtf8(index));
}

QString TPropertyList::Values(int index) const
{
    return QString::fromUtf8(ValueUtf8(index));
}

QByteArrayView TPropertyList::NameUtf8(int index) const
{
    CheckIndex(index);
    return View(m_slots[size_t(index)].nameOffset, m_slots[size_t(index)].nameLength);
}

QByteArrayView TPropertyList::ValueUtf8(int index) const
{
    CheckIndex(index);
    return View(m_slots[size_t(index)].valueOffset, m_slots[size_t(index)].valueLength);
}

TAttributeEntry TPropertyList::Entry(int index) const
{
    return {Names(index), Values(index)};
}

void TPropertyList::SetValues(int index, const QString &value)
{
    SetValuesUtf8(index, value.toUtf8());
}

void TPropertyList::SetValuesUtf8(int index, QByteArrayView value)
{
    CheckIndex(index);
    const quint32 offset = Append(value);
    StoreValue(index, offset, quint32(value.size()));
}

// Unlike SetValueUtf8, this neither strips line breaks nor turns away an empty name, and an
// existing entry keeps its old value.
int TPropertyList::Add(const TAttributeEntry &entry)
{
    const QByteArray name = entry.Name.toUtf8();
    int index = 0;
    if (FindUtf8(name, index))
        return index;
    // Appending touches only the pool, so the insert position found above still holds when the
    // slot goes in.
    const quint32 nameOffset = Append(name);
    const QByteArray value = entry.Value.toUtf8();
    const quint32 valueOffset = Append(value);
    Insert(index, nameOffset, quint32(name.size()), valueOffset, quint32(value.size()));
    return index;
}

bool TPropertyList::Find(const QString &name, int &index) const
{
    return FindUtf8(name.toUtf8(), index);
}

// On a miss, index is the insert position, which callers hand straight to Insert; that is what
// keeps the slots sorted.
bool TPropertyList::FindUtf8(QByteArrayView name, int &index) const
{
    return SortedListFind(
        Count(), false,
        [&](int mid) {
            const Slot &slot = m_slots[size_t(mid)];
            return PropertyNameOrder::Compare(name, View(slot.nameOffset, slot.nameLength));
        },
        index);
}

int TPropertyList::IndexOf(const QString &name) const
{
    int index = 0;
    return Find(name, index) ? index : -1;
}

QString TPropertyList::ValueOf(const QString &name) const
{
    return QString::fromUtf8(ValueOfUtf8(name.toUtf8()));
}

// An empty view can mean either a missing name or an entry with an empty value; HasNameUtf8 tells
// the two apart.
QByteArrayView TPropertyList::ValueOfUtf8(QByteArrayView name) const
{
    int index = 0;
    if (!FindUtf8(name, index))
        return {};
    const Slot &slot = m_slots[size_t(index)];
    return View(slot.valueOffset, slot.valueLength);
}

bool TPropertyList::HasName(const QString &name) const
{
    return HasNameUtf8(name.toUtf8());
}

bool TPropertyList::HasNameUtf8(QByteArrayView name) const
{
    int index = 0;
    return FindUtf8(name, index);
}

void TPropertyList::SetValue(const QString &name, const QString &value)
{
    SetValueUtf8(name.toUtf8(), value.toUtf8());
}

void TPropertyList::SetValueUtf8(QByteArrayView name, QByteArrayView value)
{
    if (name.isEmpty())
        return;
    // Views into the own pool would dangle once the pool grows.
    const auto inPool = [this](QByteArrayView bytes) {
        return !bytes.isEmpty() && bytes.data() >= m_pool.data() &&
               bytes.data() < m_pool.data() + m_pool.size();
    };
    // The copies lie outside the pool, so the inner call fails this test and the recursion goes
    // one level deep.
    if (inPool(name) || inPool(value)) {
        SetValueUtf8(name.toByteArray(), value.toByteArray());
        return;
    }
    int index = 0;
    if (FindUtf8(name, index)) {
        StoreValue(index, Append(value), quint32(value.size()));
        return;
    }
    // AddNew searches again because stripping can change the name: "a\nb" becomes "ab", which may
    // already be present, and that entry then stays as it is.
    if (HasLineBreak(name) || HasLineBreak(value)) {
        AddNew(WithoutLineBreaks(name), WithoutLineBreaks(value));
        return;
    }
    const quint32 nameOffset = Append(name);
    const quint32 valueOffset = Append(value);
    Insert(index, nameOffset, quint32(name.size()), valueOffset, quint32(value.size()));
}

void TPropertyList::AddNew(QByteArrayView name, QByteArrayView value)
{
    // A name that loses everything to the line-break removal cannot be written back.
    if (name.isEmpty())
        return;
    int index = 0;
    if (FindUtf8(name, index))
        return;
    const quint32 nameOffset = Append(name);
    const quint32 valueOffset = Append(value);
    Insert(index, nameOffset, quint32(name.size()), valueOffset, quint32(value.size()));
}

// The original text goes along so that an error message can show it without converting the bytes
// back.
void TPropertyList::ParseText(const QString &text)
{
    ParseBytes(text.toUtf8(), false, true, &text);
}

bool TPropertyList::ParseBytes(QByteArrayView text, bool latin, bool mayHoldBreaks,
                               const QString *messageText, bool quiet)
{
    const char *s = text.data();
    const char *const end = s + text.size();
    auto skipSpace = [&] {
        while (s < end && IsSpace(*s))
            ++s;
    };
    // Compared in line: the tokens are one or two characters, looked for after every pair.
    auto startsWith = [&](const char *token, qsizetype length) {
        if (end - s < length)
            return false;
        for (qsizetype i = 0; i < length; ++i)
            if (s[i] != token[i])
                return false;
        return true;
    };
    auto report = [&] {
        if (!quiet)
            ReportIllegal(text, latin, messageText);
    };

    skipSpace();
    // A text that is only the end of its tag holds no pair.
    const QByteArrayView rest(s, end - s);
    if (rest == "/>" || rest == "?>" || rest == ">")
        return true;

    // Pairs out of name order are gathered and sorted in once at the end, so that an element
    // of many attributes in any order costs n log n rather than an insertion each.
    struct Settle
    {
        TPropertyList &list;
        ~Settle() { list.settleDeferred(); }
    } settle{*this};

    bool ok = true;
    while (s < end) {
        const char *eq = findByte(s, end, '=');
        if (!eq) {
            report();
            return false;
        }
        // XML allows blanks around "=" and either quote; the writer uses neither form.
        const char *nameEnd = eq;
        while (nameEnd > s && IsSpace(nameEnd[-1]))
            --nameEnd;
        const QByteArrayView name(s, nameEnd - s);
        s = eq + 1;
        skipSpace();
        const char quoteChar = s < end ? *s : '"';
        if (s == end || (quoteChar != '"' && quoteChar != '\'')) {
            // Skip the rest of the bad pair: parsing resumes after the next blank.
            report();
            ok = false;
            const auto *blank = static_cast<const char *>(std::memchr(s, ' ', size_t(end - s)));
            if (!blank)
                return false;
            s = blank + 1;
            skipSpace();
            continue;
        }
        ++s;
        const char *quote = findByte(s, end, quoteChar);
        if (!quote) {
            report();
            return false;
        }
        SetParsedPair(name, QByteArrayView(s, quote - s), latin, mayHoldBreaks);
        s = quote + 1;
        if (s < end && (*s == ' ' || *s == '>'))
            ++s;
        if (startsWith("/>", 2))
            s += 2;
        if (startsWith("?>", 2))
            s += 2;
        if (startsWith(">", 1))
            ++s;
        skipSpace();
    }
    return ok;
}

void TPropertyList::SetParsedPair(QByteArrayView rawName, QByteArrayView rawValue, bool latin,
                                  bool mayHoldBreaks)
{
    if (mayHoldBreaks && (HasLineBreak(rawName) || HasLineBreak(rawValue))) {
        settleDeferred();
        // Rare: line breaks written into the text itself. An existing entry takes the value as
        // it is; a new one is created without them (escaped line breaks stay).
        const QByteArray name = Decoded(rawName, latin);
        int index = 0;
        if (!name.isEmpty() && FindUtf8(name, index)) {
            SetValuesUtf8(index, Unescaped(rawValue, latin));
        } else if (!name.isEmpty()) {
            AddNew(Decoded(WithoutLineBreaks(rawName), latin),
                   Unescaped(WithoutLineBreaks(rawValue), latin));
        }
        return;
    }
    const size_t nameOffset = m_pool.size();
    if (latin)
        UnitListCodec::AppendLatinAsUtf8(m_pool, rawName.data(), rawName.size());
    else
        m_pool.append(rawName.data(), size_t(rawName.size()));
    const size_t valueOffset = m_pool.size();
    // Documents refer to any character by its number ("&#228;"); the property text form knows
    // only the references of its escape table.
    UnitListCodec::AppendUnescaped(m_pool, rawValue.data(), rawValue.size(), latin, !mayHoldBreaks);
    CheckPoolSize();
    SetAppended(quint32(nameOffset), quint32(valueOffset - nameOffset), quint32(valueOffset),
                quint32(m_pool.size() - valueOffset));
}

void TPropertyList::SetAppended(quint32 nameOffset, quint32 nameLength, quint32 valueOffset,
                                quint32 valueLength)
{
    if (nameLength == 0) {
        m_pool.resize(nameOffset);
        return;
    }
    if (m_deferredFrom >= 0) {
        m_slots.push_back(Slot{nameOffset, nameLength, valueOffset, valueLength});
        return;
    }
    const QByteArrayView name = View(nameOffset, nameLength);
    int index = Count();
    bool found = false;
    if (!m_slots.empty()) {
        // Documents list attributes in order: most names belong after the last entry.
        const Slot &last = m_slots.back();
        const int c = PropertyNameOrder::Compare(name, View(last.nameOffset, last.nameLength));
        if (c == 0) {
            found = true;
            index = Count() - 1;
        } else if (c < 0) {
            found = FindUtf8(name, index);
            if (!found) {
                // Out of order: gathered from here on, sorted in by settleDeferred.
                m_deferredFrom = Count();
                m_slots.push_back(Slot{nameOffset, nameLength, valueOffset, valueLength});
                return;
            }
        }
    }
    if (found) {
        // The entry keeps its name; the value moves over the bytes of the repeated name.
        std::memmove(m_pool.data() + nameOffset, m_pool.data() + valueOffset, valueLength);
        m_pool.resize(nameOffset + valueLength);
        StoreValue(index, nameOffset, valueLength);
        return;
    }
    Insert(index, nameOffset, nameLength, valueOffset, valueLength);
}

QString TPropertyList::IllegalText(QByteArrayView text, bool latin)
{
    return QStringLiteral("Illegal property string: \"%1\"")
        .arg(UnitListCodec::DecodeText(text, latin));
}

void TPropertyList::ReportIllegal(QByteArrayView text, bool latin, const QString *messageText) const
{
    MessageService::show(QStringLiteral("Error"),
                         messageText
                             ? QStringLiteral("Illegal property string: \"%1\"").arg(*messageText)
                             : IllegalText(text, latin),
                         MsgIcon::Error, mbOK);
}

void TPropertyList::Delete(int index)
{
    CheckIndex(index);
    const Slot &slot = m_slots[size_t(index)];
    // Counted before the erase, after which the reference would no longer denote this entry. The
    // sum is widened to 64 bits so that two large lengths cannot wrap. Compaction waits for the
    // next StoreValue.
    m_unused += quint64(slot.nameLength) + slot.valueLength;
    m_slots.erase(m_slots.begin() + index);
    if (m_slots.empty())
        Clear();
}

// Swapping with empty temporaries gives the memory back, whereas clear() may keep the capacity.
void TPropertyList::Clear()
{
    std::vector<Slot>().swap(m_slots);
    std::string().swap(m_pool);
    m_unused = 0;
}

// Adds to what the list already holds, so existing names win over those in the stream. A zero or
// negative count reads no entries. If a read throws, the pairs completed before it remain.
void TPropertyList::LoadFromStream(TStream &stream)
{
    const qint32 count = ReadInt32(stream);
    for (qint32 i = 0; i < count; ++i) {
        const QByteArray name = ReadBytes(stream);
        const QByteArray value = ReadBytes(stream);
        AddNew(WithoutLineBreaks(name), WithoutLineBreaks(value));
    }
}

void TPropertyList::SaveToStream(TStream &stream) const
{
    QByteArray out;
    // Four bytes for the count, eight per entry for its two lengths, plus the pool: two entries
    // over a 10-byte pool give 30. Unused pool bytes make this an upper estimate.
    out.reserve(qsizetype(4 + m_slots.size() * 8 + m_pool.size()));
    AppendInt32(out, Count());
    for (const Slot &slot : m_slots) {
        AppendInt32(out, qint32(slot.nameLength));
        out.append(View(slot.nameOffset, slot.nameLength));
        AppendInt32(out, qint32(slot.valueLength));
        out.append(View(slot.valueOffset, slot.valueLength));
    }
    stream.WriteBuffer(out.constData(), out.size());
}

// Compares bytes, not offsets, because equal lists can have differently laid out pools. Names
// differing only in case count as unequal here, although a lookup treats them as the same.
bool TPropertyList::operator==(const TPropertyList &other) const
{
    if (Count() != other.Count())
        return false;
    for (int i = 0; i < Count(); ++i) {
        if (NameUtf8(i) != other.NameUtf8(i) || ValueUtf8(i) != other.ValueUtf8(i))
            return false;
    }
    return true;
}

void TPropertyList::ReserveFor(QByteArrayView text, bool latin)
{
    // Every pair has two double quotes; values never hold a raw one.
    const auto pairs = std::count(text.begin(), text.end(), '"') / 2;
    m_slots.reserve(m_slots.size() + size_t(pairs));
    // Latin characters can grow when turned into UTF-8, so a quarter is added: 100 bytes reserve
    // 125. This is only an estimate, and the pool can still grow past it.
    m_pool.reserve(m_pool.size() + size_t(latin ? text.size() + text.size() / 4 : text.size()));
}

// Returns where the bytes begin; the size check precedes the cast, so the offset fits 32 bits.
quint32 TPropertyList::Append(QByteArrayView bytes)
{
    const size_t offset = m_pool.size();
    m_pool.append(bytes.data(), size_t(bytes.size()));
    CheckPoolSize();
    return quint32(offset);
}

void TPropertyList::CheckPoolSize() const
{
    if (m_pool.size() > std::numeric_limits<quint32>::max())
        throw EOutOfMemory(QStringLiteral("Out of memory"));
}

void TPropertyList::CheckIndex(int index) const
{
    CheckListIndex(index, Count());
}

// The caller must pass the position a search gave for this name, as the order is not checked here.
void TPropertyList::Insert(int index, quint32 nameOffset, quint32 nameLength, quint32 valueOffset,
                           quint32 valueLength)
{
    m_slots.insert(m_slots.begin() + index, Slot{nameOffset, nameLength, valueOffset, valueLength});
}

// The slot must point at the new value before compaction runs, since only bytes that slots refer
// to are carried over. Offsets and views taken before this call may be stale afterwards.
void TPropertyList::StoreValue(int index, quint32 valueOffset, quint32 valueLength)
{
    Slot &slot = m_slots[size_t(index)];
    m_unused += slot.valueLength;
    slot.valueOffset = valueOffset;
    slot.valueLength = valueLength;
    CompactIfWasteful();
}

void TPropertyList::CompactIfWasteful()
{
    // Rebuilds only when at least 4096 bytes and at least half of the pool are unused. In a
    // 10000-byte pool, 4999 unused bytes leave it alone and 5000 trigger the copy, so small lists
    // and light waste cost nothing.
    if (m_unused < 4096 || m_unused * 2 < m_pool.size())
        return;
    std::string pool;
    pool.reserve(size_t(m_pool.size() - m_unused));
    for (Slot &slot : m_slots) {
        // Each old offset is used for copying before it is overwritten, and the old pool stays in
        // place until every slot has been moved.
        const size_t nameOffset = pool.size();
        pool.append(m_pool, slot.nameOffset, slot.nameLength);
        const size_t valueOffset = pool.size();
        pool.append(m_pool, slot.valueOffset, slot.valueLength);
        slot.nameOffset = quint32(nameOffset);
        slot.valueOffset = quint32(valueOffset);
    }
    m_pool.swap(pool);
    m_unused = 0;
}

void TPropertyList::settleDeferred()
{
    if (m_deferredFrom < 0)
        return;
    const auto sorted = m_slots.begin() + m_deferredFrom;
    m_deferredFrom = -1;
    const auto nameOf = [this](const Slot &slot) { return View(slot.nameOffset, slot.nameLength); };
    const auto less = [&](const Slot &a, const Slot &b) {
        return PropertyNameOrder::Compare(nameOf(a), nameOf(b)) < 0;
    };
    // Equal names keep their order of appearance: the first spelling and the last value win.
    // An element's few attributes are sorted in place, without the buffer stable_sort takes.
    if (m_slots.end() - sorted <= kInsertionSortLimit)
        insertionSort(sorted, sorted, m_slots.end(), less);
    else
        std::stable_sort(sorted, m_slots.end(), less);
    // In a short list, the entries held before are walked alongside instead of searched.
    const bool shortList = std::ssize(m_slots) <= kInsertionSortLimit;
    auto held = m_slots.begin();
    auto kept = sorted;
    for (auto it = sorted; it != m_slots.end(); ++it) {
        if (kept != sorted && PropertyNameOrder::Compare(nameOf(*it), nameOf(*(kept - 1))) == 0) {
            Slot &first = *(kept - 1);
            m_unused += quint64(first.valueLength) + it->nameLength;
            first.valueOffset = it->valueOffset;
            first.valueLength = it->valueLength;
            continue;
        }
        // A name the list held before the text: that entry takes the value.
        if (shortList) {
            while (held != sorted && less(*held, *it))
                ++held;
        } else {
            held = std::lower_bound(m_slots.begin(), sorted, *it, less);
        }
        const auto existing = held;
        if (existing != sorted && PropertyNameOrder::Compare(nameOf(*existing), nameOf(*it)) == 0) {
            m_unused += quint64(existing->valueLength) + it->nameLength;
            existing->valueOffset = it->valueOffset;
            existing->valueLength = it->valueLength;
            continue;
        }
        *kept++ = *it;
    }
    m_slots.erase(kept, m_slots.end());
    // No name is in both halves any more; a short list is merged through a buffer on the stack.
    if (shortList) {
        std::array<Slot, kInsertionSortLimit> merged;
        const auto end =
            std::merge(m_slots.begin(), sorted, sorted, m_slots.end(), merged.begin(), less);
        std::copy(merged.begin(), end, m_slots.begin());
    } else {
        std::inplace_merge(m_slots.begin(), sorted, m_slots.end(), less);
    }
    CompactIfWasteful();
}
