// SPDX-License-Identifier: MIT
#include "tables/tablewriter.h"

#include "util/regularfile.h"

#include "tables/atable.h"
#include "tables/tabletext.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace {
// The header holds the signature with its length byte (0 to 5), column count (6), record count
// (8), record size (12), memo flag (14), key field count (15) and descriptor area size (17).
// Records start behind the descriptors: at 19 + 2 * 46 = 111 for two columns.
constexpr int kHeaderSize = 19;
// Six bytes of type, size, offset and name length, then the name; the last two bytes stay zero.
constexpr int kDescriptorSize = 46;
constexpr int kNameBytes = 38;

template<typename T> void WriteLE(uint8_t *p, T value)
{
    // Copied bytewise because fields lie at arbitrary offsets without alignment. The bytes keep
    // the host's order, so this relies on a little-endian host.
    std::memcpy(p, &value, sizeof(T));
}

template<typename T> T ReadLE(const uint8_t *p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

const char *KindName(const TTableValue &value)
{
    // The cases are positions of the alternatives in TTableValue; reordering that variant would
    // mislabel the messages.
    switch (value.index()) {
    case 1:
        return "an integer";
    case 2:
        return "a number";
    case 3:
        return "a Boolean";
    case 4:
        return "bytes";
    case 5:
        return "a text";
    default:
        return "an empty value";
    }
}

bool IsKeyType(int type)
{
    // Keep in step with CompareKeys, which reads every type it does not name as a 32-bit integer.
    return type == ftString || type == ftSmallint || type == ftInteger || type == ftWord ||
           type == ftDate || type == ftTime;
}

// The key order of TATable::GotoKey over stored records.
int CompareKeys(const uint8_t *a, const uint8_t *b, const QList<TTableColumn> &columns,
                const std::vector<int> &offsets, int keyCount)
{
    // The first differing key column decides. With no key columns all records compare equal.
    for (int i = 0; i < keyCount; ++i) {
        const uint8_t *pa = a + offsets[size_t(i)];
        const uint8_t *pb = b + offsets[size_t(i)];
        qint64 c = 0;
        switch (columns[i].type) {
        case ftString: {
            // Only the bytes counted by the length byte take part, compared as unsigned values.
            // When one text begins with the other the shorter sorts first, so "AB" comes before
            // "ABC".
            const size_t la = pa[0], lb = pb[0];
            c = std::memcmp(pa + 1, pb + 1, std::min(la, lb));
            if (c == 0)
                c = qint64(la) - qint64(lb);
            break;
        }
        case ftSmallint:
            c = qint64(ReadLE<qint16>(pa)) - ReadLE<qint16>(pb);
            break;
        case ftWord:
            c = qint64(ReadLE<quint16>(pa)) - ReadLE<quint16>(pb);
            break;
        default:
            // Integer, Date and Time are all stored as 32-bit integers. Widening to 64 bits keeps
            // the difference of two extreme values from overflowing.
            c = qint64(ReadLE<qint32>(pa)) - ReadLE<qint32>(pb);
            break;
        }
        if (c != 0)
            return c < 0 ? -1 : 1;
    }
    return 0;
}
} // namespace

// Checks the columns and places them without gaps in the given order, the key columns being the
// first keyFieldCount ones. The later methods rely on these checks and do not repeat them.
TTableWriter::TTableWriter(QList<TTableColumn> columns, int keyFieldCount)
    : m_columns(std::move(columns)), m_keyFieldCount(keyFieldCount)
{
    if (m_columns.size() > 0xFFFF)
        throw ETableError(QStringLiteral("Too many columns (%1)!").arg(m_columns.size()));
    if (keyFieldCount < 0 || keyFieldCount > m_columns.size())
        throw ETableError(QStringLiteral("Key field count %1 outside 0 to %2!")
                              .arg(keyFieldCount)
                              .arg(m_columns.size()));
    QStringList seen;
    for (int i = 0; i < m_columns.size(); ++i) {
        TTableColumn &column = m_columns[i];
        if (column.name.isEmpty())
            Fail(i, QStringLiteral("empty column name"));
        // Names are stored without an encoding switch, so one that needs the UTF-8 form is
        // refused. The limit counts stored bytes.
        const QByteArray stored = TableText::Encode(column.name);
        if (stored.startsWith("\xEF\xBB\xBF") || stored.size() > kNameBytes)
            Fail(i, QStringLiteral("a column name is at most %1 Windows-1252 characters")
                        .arg(kNameBytes));
        // TATable::FindField ignores case, so names differing only in case could not be told
        // apart.
        if (seen.contains(column.name, Qt::CaseInsensitive))
            Fail(i, QStringLiteral("duplicate column name"));
        seen << column.name;
        if (column.type < 0 || column.type > kLastFieldType)
            Fail(i, QStringLiteral("unknown type code %1").arg(column.type));
        // A fixed size of 0 means the type leaves the size to the caller. A given size of 0 asks
        // for the type's own size; if that is 0 as well, the range check below refuses the column.
        const int fixed = FieldStorageSize(column.type);
        if (column.size == 0)
            column.size = fixed;
        if (fixed != 0 && column.size != fixed)
            Fail(i, QStringLiteral("type %1 has %2 bytes, not %3")
                        .arg(FieldTypeName(column.type))
                        .arg(fixed)
                        .arg(column.size));
        if (column.size <= 0 || column.size > 0x7FFF)
            Fail(i, QStringLiteral("type %1 needs a size from 1 to 32767")
                        .arg(FieldTypeName(column.type)));
        // One byte holds the length, which ends at 255.
        if (column.type == ftString && column.size > 256)
            Fail(i, QStringLiteral("a String column holds at most 256 bytes (255 characters)"));
        if (i < keyFieldCount && !IsKeyType(column.type))
            Fail(i, QStringLiteral("type %1 cannot be a key").arg(FieldTypeName(column.type)));
        // The offset is the sum of the sizes before it: sizes 21, 4 and 2 give offsets 0, 21 and
        // 25 and a record size of 27.
        m_offsets.push_back(m_recordSize);
        m_recordSize += column.size;
        m_hasMemo = m_hasMemo || IsMemoType(column.type);
    }
    // The header stores the record size in 16 bits. Testing after the loop is enough, as even
    // 65535 columns of 32767 bytes add up to 2147385345, which fits 32 bits.
    if (m_recordSize > 0xFFFF)
        throw ETableError(QStringLiteral("Record size %1 exceeds 65535 bytes!").arg(m_recordSize));
}

void TTableWriter::Fail(int column, const QString &message) const
{
    throw ETableError(QStringLiteral("Column %1: %2!").arg(m_columns.at(column).name, message));
}

void TTableWriter::FailKind(int column, const TTableValue &value) const
{
    Fail(column,
         QStringLiteral("%1 column cannot hold %2")
             .arg(FieldTypeName(m_columns.at(column).type), QLatin1String(KindName(value))));
}

// Builds the record in a local buffer and keeps it only when StoreValue accepted every value. A
// refused record leaves the records and memo data as they were, so the caller can go on adding.
// Messages count records from 1.
void TTableWriter::AddRecord(const QList<TTableValue> &values)
{
    if (values.size() != m_columns.size())
        throw ETableError(QStringLiteral("Record %1: %2 values for %3 columns!")
                              .arg(m_records.size() + 1)
                              .arg(values.size())
                              .arg(m_columns.size()));
    std::vector<uint8_t> record(size_t(m_recordSize), 0);
    const qsizetype memoSize = m_memoData.size();
    try {
        for (int i = 0; i < values.size(); ++i)
            StoreValue(record, i, values[i]);
    } catch (const ETableError &e) {
        m_memoData.truncate(memoSize); // the record is dropped with its memo data
        // Offsets at or behind the old end point at dropped bytes, and StoreMemo would hand them
        // out again for equal data. With an old size of 100, an entry at 40 stays and one at 100
        // goes.
        for (auto it = m_memoOffsets.begin(); it != m_memoOffsets.end();)
            it = it.value() >= memoSize ? m_memoOffsets.erase(it) : std::next(it);
        throw ETableError(
            QStringLiteral("Record %1, %2").arg(m_records.size() + 1).arg(e.message()));
    }
    m_records.push_back(std::move(record));
}

void TTableWriter::StoreValue(std::vector<uint8_t> &record, int column, const TTableValue &value)
{
    const TTableColumn &c = m_columns[column];
    uint8_t *p = record.data() + m_offsets[size_t(column)];
    // The record starts zeroed, so an empty value reads as an empty text, 0, false or a memo of
    // length 0, depending on the type.
    if (std::holds_alternative<std::monostate>(value))
        return;
    // Checks the range before the caller narrows the value, which would otherwise wrap silently.
    const auto integerIn = [&](qint64 low, qint64 high) -> qint64 {
        const qint64 *v = std::get_if<qint64>(&value);
        if (!v)
            FailKind(column, value);
        if (*v < low || *v > high)
            Fail(column, QStringLiteral("%1 outside %2 to %3").arg(*v).arg(low).arg(high));
        return *v;
    };
    // Integers are accepted for floating, date and time columns too.
    const auto number = [&]() -> double {
        if (const double *v = std::get_if<double>(&value))
            return *v;
        if (const qint64 *v = std::get_if<qint64>(&value))
            return double(*v);
        FailKind(column, value);
    };
    // A QByteArray is taken as already encoded; only a QString goes through TableText::Encode.
    const auto bytes = [&]() -> QByteArray {
        if (const QByteArray *v = std::get_if<QByteArray>(&value))
            return *v;
        if (const QString *v = std::get_if<QString>(&value))
            return TableText::Encode(*v);
        FailKind(column, value);
    };
    switch (c.type) {
    case ftString: {
        const QByteArray stored = bytes();
        // The column size includes the length byte, so a size of 21 takes 20 bytes of text.
        if (stored.size() > c.size - 1)
            Fail(column, QStringLiteral("text of %1 bytes longer than %2")
                             .arg(stored.size())
                             .arg(c.size - 1));
        p[0] = uint8_t(stored.size());
        std::memcpy(p + 1, stored.constData(), size_t(stored.size()));
        break;
    }
    case ftSmallint:
        WriteLE<qint16>(p, qint16(integerIn(-32768, 32767)));
        break;
    case ftInteger:
        WriteLE<qint32>(p, qint32(integerIn(INT32_MIN, INT32_MAX)));
        break;
    case ftWord:
        WriteLE<quint16>(p, quint16(integerIn(0, 65535)));
        break;
    case ftBoolean:
        if (const bool *v = std::get_if<bool>(&value))
            p[0] = *v ? 1 : 0;
        else
            FailKind(column, value);
        break;
    case ftFloat:
        WriteLE<double>(p, number());
        break;
    case ftDateTime:
        WriteLE<double>(p, number());
        break;
    case ftDate:
    case ftTime: {
        const double serial = number();
        const double whole = std::trunc(serial);
        // A date keeps the whole days and a time the milliseconds of the fraction, each dropping
        // the other part: 2.25 is stored as 2 in a Date column and as 21600000 in a Time column.
        const double stored =
            c.type == ftDate ? whole : std::round(std::fabs(serial - whole) * 86400000.0);
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // as well.
        if (!(stored >= INT32_MIN && stored <= INT32_MAX))
            Fail(column, QStringLiteral("date serial %1 out of range").arg(serial));
        WriteLE<qint32>(p, qint32(stored));
        break;
    }
    case ftBytes:
    case ftVarBytes:
    case ftBlob:
    case ftMemo:
    case ftGraphic: {
        const QByteArray data = bytes();
        // Empty data needs no place in the memo file; the zeroed field already says offset 0,
        // length 0.
        if (data.isEmpty())
            break;
        // Offset and length are stored as signed 32-bit values, so the end of the memo data must
        // stay within that range.
        if (data.size() > INT32_MAX || m_memoData.size() + data.size() > INT32_MAX)
            Fail(column, QStringLiteral("memo file larger than 2 GB"));
        // The field holds the memo offset in its first four bytes and the length in the next four.
        WriteLE<qint32>(p, qint32(StoreMemo(data)));
        WriteLE<qint32>(p + 4, qint32(data.size()));
        break;
    }
    default: { // not interpreted: the bytes as given
        const QByteArray *v = std::get_if<QByteArray>(&value);
        if (!v)
            FailKind(column, value);
        // There is no length field for these types, so the bytes must fill the column exactly.
        if (v->size() != c.size)
            Fail(column,
                 QStringLiteral("%1 bytes given for a field of %2").arg(v->size()).arg(c.size));
        std::memcpy(p, v->constData(), size_t(c.size));
        break;
    }
    }
}

// Stores equal data once and returns its offset. "abc", "de", "abc" give offsets 0, 3 and 0, with
// five bytes stored.
qint64 TTableWriter::StoreMemo(const QByteArray &data)
{
    const auto it = m_memoOffsets.constFind(data);
    if (it != m_memoOffsets.constEnd())
        return it.value();
    const qint64 offset = m_memoData.size();
    m_memoData.append(data);
    m_memoOffsets.insert(data, offset);
    return offset;
}

// Sorts a list of indexes and leaves the records where they are, so the writer is unchanged and
// can write again or take more records. A null memo is accepted only when no column is a memo
// type.
void TTableWriter::Write(TStream &table, TStream *memo) const
{
    if (m_records.size() > size_t(INT32_MAX))
        throw ETableError(QStringLiteral("Too many records!"));
    std::vector<size_t> order(m_records.size());
    std::iota(order.begin(), order.end(), 0);
    // TATable::GotoKey searches by bisection and needs the records in key order. The stable sort
    // keeps records with equal keys in the order they were added.
    std::stable_sort(order.begin(), order.end(), [this](size_t a, size_t b) {
        return CompareKeys(m_records[a].data(), m_records[b].data(), m_columns, m_offsets,
                           m_keyFieldCount) < 0;
    });

    const int descriptorArea = kDescriptorSize * int(m_columns.size());
    // The area size has 16 bits in the header, a tighter limit than the constructor's: 1424
    // columns take 65504 bytes and fit, 1425 take 65550 and do not.
    if (descriptorArea > 0xFFFF)
        throw ETableError(QStringLiteral("Too many columns (%1)!").arg(m_columns.size()));
    QByteArray head(kHeaderSize + descriptorArea, '\0');
    uint8_t *h = reinterpret_cast<uint8_t *>(head.data());
    // The signature is a counted string: its length 5, then the five characters.
    h[0] = 5;
    std::memcpy(h + 1, "QZADB", 5);
    WriteLE<quint16>(h + 6, quint16(m_columns.size()));
    WriteLE<qint32>(h + 8, qint32(m_records.size()));
    WriteLE<quint16>(h + 12, quint16(m_recordSize));
    h[14] = m_hasMemo ? 1 : 0;
    WriteLE<quint16>(h + 15, quint16(m_keyFieldCount));
    WriteLE<quint16>(h + 17, quint16(descriptorArea));
    for (int i = 0; i < m_columns.size(); ++i) {
        uint8_t *d = h + kHeaderSize + i * kDescriptorSize;
        const QByteArray name = TableText::Encode(m_columns[i].name);
        d[0] = uint8_t(m_columns[i].type);
        // The constructor limits sizes to 32767, so the signed 16-bit field holds them.
        WriteLE<qint16>(d + 1, qint16(m_columns[i].size));
        WriteLE<quint16>(d + 3, quint16(m_offsets[size_t(i)]));
        d[5] = uint8_t(name.size());
        // The constructor's limit on name bytes keeps this copy inside the descriptor.
        std::memcpy(d + 6, name.constData(), size_t(name.size()));
    }
    table.WriteBuffer(head.constData(), head.size());
    for (size_t index : order)
        table.WriteBuffer(m_records[index].data(), m_recordSize);
    if (m_hasMemo) {
        if (!memo)
            throw ETableError(QStringLiteral("The table has memo columns but no memo file!"));
        memo->WriteBuffer(m_memoData.constData(), m_memoData.size());
    }
}

// Replaces the last suffix, or appends one when there is none, following the case of the table's
// name: "a.adb" gives "a.amb", "a.ADB" and "a.Adb" give "a.AMB".
QString TTableWriter::MemoFileName(const QString &fileName)
{
    const QFileInfo info(fileName);
    const QString base =
        info.suffix().isEmpty() ? fileName : fileName.chopped(info.suffix().size() + 1);
    // A suffix without letters equals both its lower and upper form; the last comparison makes it
    // count as upper case.
    const bool lower = !info.suffix().isEmpty() && info.suffix() == info.suffix().toLower() &&
                       info.suffix() != info.suffix().toUpper();
    return base + (lower ? QStringLiteral(".amb") : QStringLiteral(".AMB"));
}

void TTableWriter::SaveToFile(const QString &fileName) const
{
    // Both files are built in memory first, so an error raised by Write leaves the files on disk
    // untouched.
    TMemoryStream table, memo;
    Write(table, m_hasMemo ? &memo : nullptr);
    if (!m_hasMemo) {
        SaveFile(fileName, table.Data());
        return;
    }
    const QString memoName = MemoFileName(fileName);
    // Readers find memo data beside tables ending in .ADB, .ARB or .ALB only; under another
    // ending the memo name could be the table itself.
    const QString suffix = QFileInfo(fileName).suffix();
    // The check applies only to tables with memo columns; others were saved above under whatever
    // name was given.
    const bool tableSuffix = suffix.compare(QLatin1String("ADB"), Qt::CaseInsensitive) == 0 ||
                             suffix.compare(QLatin1String("ARB"), Qt::CaseInsensitive) == 0 ||
                             suffix.compare(QLatin1String("ALB"), Qt::CaseInsensitive) == 0;
    if (!tableSuffix || IsSameFile(memoName, fileName))
        throw EFOpenError(QStringLiteral("Cannot create file \"%1\". A table with memo columns "
                                         "needs a name ending in .ADB, .ARB or .ALB, so that its "
                                         "memo file belongs to it.")
                              .arg(QFileInfo(fileName).absoluteFilePath()));
    // The table goes last: until it is replaced, the old table still finds its old memo data.
    SaveFiles({{memoName, memo.Data()}, {fileName, table.Data()}});
}
