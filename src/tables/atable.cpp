// SPDX-License-Identifier: MIT
#include "tables/atable.h"
#include "util/cp1252.h"

#include "baggage/baggagestream.h"
#include "tables/tablesource_p.h"
#include "tables/tabletext.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {
// The header is 19 bytes: a length byte 5 and the text QZADB (0 to 5), field count (6), record
// count (8), record size (12), memo flag (14), key field count (15) and descriptor area size (17).
// A descriptor takes 46 bytes: type (0), size (1), offset (3), name length (5) and up to 38 name
// bytes from 6 on.
constexpr int kHeaderSize = 19;
constexpr int kDescriptorSize = 46;
constexpr int kNameBytes = 38;

// Values sit at odd offsets such as 15 and 17, so they are copied out with memcpy instead of being
// read through a cast pointer. The bytes are taken in host order, which gives the stored value on
// a little-endian host.
template<typename T> T ReadLE(const uint8_t *p)
{
    T value;
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// The field keeps the data pointer and does not copy the bytes, so data must stay valid as long as
// the field lives. ReadHeaderAndFields downcasts memo fields without a check, so the memo codes
// must go on producing classes derived from TAMBField.
std::unique_ptr<TAField> CreateField(TATable *table, int type, qint16 size, const QString &name,
                                     const uint8_t *data)
{
    switch (type) {
    case ftString:
        return std::make_unique<TStringField>(table, type, size, name, data);
    case ftSmallint:
        return std::make_unique<TSmallIntField>(table, type, size, name, data);
    case ftInteger:
        return std::make_unique<TIntegerField>(table, type, size, name, data);
    case ftWord:
        return std::make_unique<TWordField>(table, type, size, name, data);
    case ftBoolean:
        return std::make_unique<TBooleanField>(table, type, size, name, data);
    case ftFloat:
        return std::make_unique<TFloatField>(table, type, size, name, data);
    case ftCurrency:
        return std::make_unique<TCurrencyField>(table, type, size, name, data);
    case ftBCD:
        return std::make_unique<TBCDField>(table, type, size, name, data);
    case ftDate:
        return std::make_unique<TDateField>(table, type, size, name, data);
    case ftTime:
        return std::make_unique<TTimeField>(table, type, size, name, data);
    case ftDateTime:
        return std::make_unique<TDateField>(table, type, size, name, data);
    case ftBytes:
        return std::make_unique<TBytesField>(table, type, size, name, data);
    case ftVarBytes:
        return std::make_unique<TVarBytesField>(table, type, size, name, data);
    case ftBlob:
        return std::make_unique<TBlobField>(table, type, size, name, data);
    case ftMemo:
        return std::make_unique<TMemoField>(table, type, size, name, data);
    case ftGraphic:
        return std::make_unique<TGraphicField>(table, type, size, name, data);
    default:
        return std::make_unique<TAField>(table, type, size, name, data);
    }
}

// Byte-wise ordinal comparison of two 8-bit strings.
int CompareBytes(const uint8_t *a, size_t aLength, const uint8_t *b, size_t bLength)
{
    // memcmp compares unsigned bytes, so characters from 0x80 up sort above ASCII. Only the sign
    // of the result counts. When the common part is equal the shorter string sorts first: "AB"
    // against "ABC" gives -1.
    const int c = std::memcmp(a, b, std::min(aLength, bLength));
    if (c != 0)
        return c;
    return aLength < bLength ? -1 : (aLength > bLength ? 1 : 0);
}

// A stored string decoded as GetAsWideString decodes it, compared by UTF-16 code units.
int CompareWide(const uint8_t *stored, size_t length, const QString &key)
{
    // Behind a UTF-8 byte order mark several bytes can form one character, so the text has to be
    // decoded before it can be compared.
    if (length >= 3 && stored[0] == 0xEF && stored[1] == 0xBB && stored[2] == 0xBF) {
        const QString text =
            TableText::Decode(reinterpret_cast<const char *>(stored), qsizetype(length));
        const int c = QStringView(text).compare(QStringView(key), Qt::CaseSensitive);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    // Without the mark each byte stands for exactly one UTF-16 unit. The loop can therefore
    // convert byte by byte without building a string, and the byte length can be compared directly
    // with the key's size.
    const size_t n = std::min(length, size_t(key.size()));
    for (size_t i = 0; i < n; ++i) {
        const char16_t a = Cp1252::ToUnicode(stored[i]);
        const char16_t b = key.at(qsizetype(i)).unicode();
        if (a != b)
            return a < b ? -1 : 1;
    }
    return length < size_t(key.size()) ? -1 : (length > size_t(key.size()) ? 1 : 0);
}

// Reduces a 64-bit difference to -1, 0 or 1. A plain cast to int could drop the high bits and with
// them the sign.
int Sign(qint64 difference)
{
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

// A floating key as a Date or Time field stores it: whole days, or milliseconds of the day.
qint64 FloatKeyAsStored(double key, int type)
{
    // NaN and infinities have no day or time, so they are looked up as 0.
    if (!std::isfinite(key))
        return 0;
    // A key of 2.25 becomes 2 for a Date field and 0.25 * 86400000 = 21600000 for a Time field.
    // The fraction is taken as an absolute value, so -1.25 gives the same time of day. The clamp
    // keeps the conversion to qint64 within range for huge keys.
    const double whole = std::trunc(key);
    const double value = type == ftDate ? whole : std::round(std::fabs(key - whole) * 86400000.0);
    return qint64(std::clamp(value, -9e15, 9e15));
}

// The field of that name compared without case, or nullptr; the name as text or as Latin-1.
template<class Fields, class Name> TAField *FieldNamedNoCase(const Fields &fields, Name name)
{
    // If names repeat, the first field in descriptor order wins.
    for (const auto &field : fields)
        if (field->FieldName().compare(name, Qt::CaseInsensitive) == 0)
            return field.get();
    return nullptr;
}
} // namespace

struct TATable::Descriptor
{
    int type;
    qint16 size;
    int offset;
    QString name;
};

// How one key value is compared with its field.
enum class TATable::Compare { Bytes, Wide, SmallInt, Integer, Word, Date, Time };

TATable::TATable(TBaggage *baggage) : m_baggage(baggage) {}

TATable::~TATable()
{
    Close();
}

QString TATable::DisplayName() const
{
    return m_tableName.isEmpty() ? m_name : m_tableName;
}

QString TATable::FileName() const
{
    // lastIndexOf yields -1 when there is no separator, so slash + 1 is then 0 and the whole name
    // is returned.
    const qsizetype slash =
        std::max(m_tableName.lastIndexOf(QLatin1Char('/')), m_tableName.lastIndexOf('\\'));
    return m_tableName.mid(slash + 1);
}

void TATable::RaisePrefixed(const QString &message) const
{
    // Always throws. FieldByName relies on this, because it has no return value to give after a
    // failed search.
    const QString file = FileName();
    throw ETableError(file.isEmpty() ? QStringLiteral("TATable: ") + message
                                     : QStringLiteral("%1: %2").arg(file, message));
}

void TATable::RaiseNotActive() const
{
    throw ETableError(QStringLiteral("TATable not active (%1)!").arg(DisplayName()));
}

void TATable::CheckInactive() const
{
    // The folder and table names are only combined into a path by Open, so they may not change
    // while a table is open.
    if (m_active)
        throw ETableError(QStringLiteral("TATable still active (%1)!").arg(DisplayName()));
}

void TATable::SetDatabaseName(const QString &folder)
{
    CheckInactive();
    m_databaseName = folder;
}

void TATable::SetTableName(const QString &name)
{
    CheckInactive();
    QString upper = name.toUpper();
    if (!upper.isEmpty()) {
        const qsizetype slash =
            std::max(upper.lastIndexOf(QLatin1Char('/')), upper.lastIndexOf('\\'));
        // A dot counts as the start of an extension only behind the last separator. "orders" and
        // "orders.txt" both become "ORDERS.ADB", "dir.1/orders" becomes "DIR.1/ORDERS.ADB", and
        // "orders.arb" keeps its extension as "ORDERS.ARB".
        const qsizetype dot = upper.lastIndexOf(QLatin1Char('.'));
        const QString extension = dot > slash ? upper.mid(dot) : QString();
        if (extension != QLatin1String(".ARB") && extension != QLatin1String(".ALB"))
            upper = (dot > slash ? upper.left(dot) : upper) + QLatin1String(".ADB");
    }
    m_tableName = upper;
}

void TATable::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

void TATable::Open()
{
    if (m_active)
        return;
    if (m_tableName.isEmpty())
        throw ETableError(QStringLiteral("TATable.Open: TableName empty!"));
    QString path = m_tableName;
    // A name with a colon in second place, as in "C:\...", carries its own drive and is not placed
    // below the database folder.
    if (m_tableName.size() < 2 || m_tableName.at(1) != QLatin1Char(':')) {
        if (!m_databaseName.isEmpty()) {
            const bool delimited = m_databaseName.endsWith(QLatin1Char('/')) ||
                                   m_databaseName.endsWith(QLatin1Char('\\'));
            path = m_databaseName + (delimited ? QString() : QStringLiteral("/")) + m_tableName;
        }
    }
    m_fullPath = path.toUpper();
    // A table that does not exist is no error here: Open returns quietly and the table stays
    // inactive. A caller that needs the table has to check for that afterwards.
    if (!TableExists(m_fullPath))
        return;
    try {
        // DoOpen can fail half way, with streams, descriptors or fields already set up. Both
        // handlers call Close first, so a failed open leaves the same state as a closed table.
        DoOpen();
    } catch (const std::bad_alloc &) {
        Close();
        RaisePrefixed(QStringLiteral("TATable: Out of memory!"));
    } catch (...) {
        Close();
        throw;
    }
}

bool TATable::TableExists(const QString &path) const
{
    if (m_external)
        return !TableSource::ResolveExternalFile(path).isEmpty();
    return TableSource::ItemExists(m_baggage, path);
}

std::unique_ptr<TStream> TATable::OpenStream(const QString &path)
{
    if (m_external) {
        const QString file = TableSource::ResolveExternalFile(path);
        return TableSource::OpenExternalFile(file.isEmpty() ? path : file);
    }
    // A missing baggage item shows up as a null stream. It is turned into an exception here so
    // that callers can use the result without a null check.
    std::unique_ptr<TStream> stream = TableSource::CreateItemStream(m_baggage, path);
    if (!stream)
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\".").arg(path));
    return stream;
}

void TATable::DoOpen()
{
    m_data = OpenStream(m_fullPath);
    // A second, non-owning view of m_data that lets ReadData take its shortcut. It is null for any
    // other kind of stream and must be cleared whenever m_data is released.
    m_itemData = dynamic_cast<TBaggageStream *>(m_data.get());
    ReadHeaderAndFields();
    // The order matters: First requires an active table, and ReadRecord skips a record whose
    // number equals m_recNo. Setting -1 forces record 0 to be really read.
    m_active = true;
    m_recNo = -1;
    First();
}

void TATable::ReadHeaderAndFields()
{
    uint8_t header[kHeaderSize] = {};
    // Six bytes are enough to judge the signature, so a short foreign file is reported as having a
    // wrong signature and only a genuine but cut-off header as truncated.
    const qint64 got = m_data->Read(header, kHeaderSize);
    if (got < 6 || header[0] != 5 || std::memcmp(header + 1, "QZADB", 5) != 0)
        throw ETableError(QStringLiteral("TATable.Open: Wrong signature (%1)!").arg(m_fullPath));
    const auto damaged = [this](const QString &what) {
        return ETableError(
            QStringLiteral("TATable.Open: Damaged table file (%1): %2!").arg(m_fullPath, what));
    };
    if (got < kHeaderSize)
        throw damaged(QStringLiteral("header truncated"));

    const int fieldCount = ReadLE<quint16>(header + 6);
    m_recordCount = ReadLE<qint32>(header + 8);
    m_recordSize = ReadLE<quint16>(header + 12);
    const bool hasMemo = header[14] != 0;
    m_keyFieldCount = ReadLE<quint16>(header + 15);
    m_descriptorSize = ReadLE<quint16>(header + 17);
    // The records follow the whole descriptor area, which may be larger than its fields need. With
    // 3 fields and an area of 138 bytes they start at 19 + 138 = 157.
    m_recordStart = kHeaderSize + m_descriptorSize;
    if (m_recordCount < 0)
        throw damaged(QStringLiteral("negative record count"));
    if (m_descriptorSize < kDescriptorSize * fieldCount)
        throw damaged(QStringLiteral("descriptor area smaller than its %1 fields").arg(fieldCount));
    if (m_keyFieldCount > fieldCount)
        throw damaged(QStringLiteral("more key fields than fields"));
    // The stream must hold all descriptors and records that the header promises before anything is
    // allocated or read from those counts. The product is formed in 64 bits because record count
    // times record size can exceed 32 bits.
    const qint64 dataSize = m_data->Size();
    if (dataSize < kHeaderSize + qint64(kDescriptorSize) * fieldCount)
        throw damaged(QStringLiteral("descriptors truncated"));
    if (dataSize < m_recordStart + qint64(m_recordCount) * m_recordSize)
        throw damaged(QStringLiteral("records truncated"));

    std::vector<uint8_t> area(size_t(kDescriptorSize) * size_t(fieldCount));
    m_data->Seek(kHeaderSize, soBeginning);
    m_data->ReadBuffer(area.data(), qint64(area.size()));
    m_descriptors.reserve(size_t(fieldCount));
    for (int i = 0; i < fieldCount; ++i) {
        const uint8_t *d = area.data() + size_t(i) * kDescriptorSize;
        // The stored name length is capped at the 38 bytes reserved for it, so decoding never runs
        // into the next descriptor.
        const int nameLength = std::min<int>(d[5], kNameBytes);
        Descriptor descriptor{d[0], ReadLE<qint16>(d + 1), ReadLE<quint16>(d + 3),
                              TableText::Decode(reinterpret_cast<const char *>(d + 6), nameLength)};
        // A string needs at least its length byte, which keeps size - 1 from going negative in
        // StringView and CompareRecord. Fixed types need their full storage size. Together with
        // the end check this lets fields read from the record buffer without further bounds
        // checks.
        const int minimum = descriptor.type == ftString ? 1 : FieldStorageSize(descriptor.type);
        if (descriptor.size < minimum || descriptor.offset + descriptor.size > m_recordSize)
            throw damaged(QStringLiteral("field %1 does not fit the record").arg(descriptor.name));
        m_descriptors.push_back(std::move(descriptor));
    }
    // The key is the part of the record from byte 0 to the end of the last key field. Key fields
    // at offset 0 with size 4 and offset 4 with size 21 give a key length of 25.
    m_keyLength = m_keyFieldCount == 0 ? 0
                                       : m_descriptors[size_t(m_keyFieldCount - 1)].offset +
                                             m_descriptors[size_t(m_keyFieldCount - 1)].size;
    // CompareRecord reads only m_keyLength bytes, so every key field has to end within them, even
    // if the descriptors are not in offset order.
    for (int i = 0; i < m_keyFieldCount; ++i)
        if (m_descriptors[size_t(i)].offset + m_descriptors[size_t(i)].size > m_keyLength)
            throw damaged(
                QStringLiteral("key field %1 outside the key").arg(m_descriptors[size_t(i)].name));

    // The memo file has the table's path with the extension exchanged, "ORDERS.ADB" to
    // "ORDERS.AMB". If it cannot be opened, opening the table fails as a whole.
    if (hasMemo)
        m_memo = OpenStream(m_fullPath.left(m_fullPath.lastIndexOf(QLatin1Char('.'))) +
                            QStringLiteral(".AMB"));

    // The fields created below point into m_record, so it gets its final size first. Resizing it
    // while fields exist would leave them with dangling pointers; ReadRecord only overwrites its
    // contents.
    m_record.assign(size_t(m_recordSize), 0);
    m_key.assign(size_t(m_keyLength), 0);
    m_fields.reserve(m_descriptors.size());
    for (const Descriptor &d : m_descriptors) {
        m_fields.push_back(CreateField(this, d.type, d.size, d.name, m_record.data() + d.offset));
        if (d.type >= ftVarBytes && d.type <= ftGraphic)
            m_memoFields.push_back(static_cast<TAMBField *>(m_fields.back().get()));
    }
}

void TATable::Close()
{
    // The fields go before the record buffer they point into. Pointers and references obtained
    // from FindField or FieldByName are invalid from here on. The folder and table names are kept,
    // so Open can be called again, and closing a closed table does no harm.
    m_fields.clear();
    m_memoFields.clear();
    m_descriptors.clear();
    m_record.clear();
    m_key.clear();
    m_itemData = nullptr;
    m_data.reset();
    m_memo.reset();
    m_recordCount = 0;
    m_recordSize = 0;
    m_keyFieldCount = 0;
    m_descriptorSize = 0;
    m_keyLength = 0;
    m_recordStart = 0;
    m_recNo = -1;
    m_active = false;
}

// Does nothing here. ReadRecord calls it last, when the buffer already holds the new contents, and
// does not reach it when reading fails.
void TATable::RecordChanged() {}

// The offset counts from the start of the stream. Anything less than the full count is an error,
// so callers never work with a partly filled buffer.
void TATable::ReadData(qint64 offset, void *buffer, qint64 count)
{
    // A baggage item stream reads in one non-virtual call (a copy out of a mapped file).
    qint64 got;
    if (m_itemData) {
        got = m_itemData->ReadAt(offset, buffer, count);
    } else {
        m_data->Seek(offset, soBeginning);
        got = m_data->Read(buffer, count);
    }
    if (got != count)
        throw EStreamError(QStringLiteral("Stream read error"));
}

void TATable::ReadRecord(qint64 index, bool force)
{
    // Positions run from 0 to m_recordCount inclusive. The last one is the place behind the final
    // record, where the buffer is all zeros; in an empty table position 0 is already that place.
    index = std::clamp<qint64>(index, 0, m_recordCount);
    // Staying on the same record costs no read. Reread and the empty-table case of GotoKey pass
    // force to get past this.
    if (index == m_recNo && !force)
        return;
    m_recNo = index;
    for (TAMBField *field : m_memoFields)
        field->ForgetLoadedData();
    if (index < m_recordCount) {
        try {
            ReadData(m_recordStart + index * m_recordSize, m_record.data(), m_recordSize);
        } catch (...) {
            std::fill(m_record.begin(), m_record.end(), 0); // no half-read record
            throw;
        }
    } else {
        std::fill(m_record.begin(), m_record.end(), 0);
    }
    RecordChanged();
}

void TATable::First()
{
    CheckActive();
    ReadRecord(0, false);
}

void TATable::Reread()
{
    CheckActive();
    ReadRecord(m_recNo, true);
}

TAField *TATable::FindField(const QString &name) const
{
    // Returns nullptr for an unknown name, and also while the table is closed, because there are
    // no fields then.
    return FieldNamedNoCase(m_fields, name);
}

TAField &TATable::FieldByName(const QString &name)
{
    CheckActive();
    if (name.isEmpty())
        RaisePrefixed(QStringLiteral("Field name not specified!"));
    // Only the requested name is put in upper case; the stored name is compared as it is. Unlike
    // FindField, this does not find a field whose stored name contains lower-case letters.
    const QString upper = name.toUpper();
    for (const auto &field : m_fields)
        if (field->FieldName() == upper)
            return *field;
    RaisePrefixed(QStringLiteral("Field %1 does not exist!").arg(upper));
}

TAField *TATable::FindField(QLatin1StringView name) const
{
    return FieldNamedNoCase(m_fields, name);
}

TAField &TATable::FieldByName(QLatin1StringView name)
{
    const auto isAscii = [](char c) { return uchar(c) < 0x80; };
    // The comparison below changes case for ASCII letters only and expects equal lengths. Other
    // characters need the full Unicode rules, where upper case can even change the length ("ß"
    // becomes "SS"), so such names take the QString overload.
    if (!std::all_of(name.begin(), name.end(), isAscii))
        return FieldByName(QString(name));
    CheckActive();
    if (name.isEmpty())
        RaisePrefixed(QStringLiteral("Field name not specified!"));
    // The field's name against the name in upper case, character by character.
    const auto matches = [name](const QString &fieldName) {
        if (fieldName.size() != name.size())
            return false;
        for (qsizetype i = 0; i < name.size(); ++i) {
            const char c = name[i].toLatin1();
            const char16_t upper = c >= 'a' && c <= 'z' ? char16_t(c - 'a' + 'A') : char16_t(c);
            if (fieldName[i].unicode() != upper)
                return false;
        }
        return true;
    };
    // The name is compared in place, so a successful lookup builds no temporary QString.
    for (const auto &field : m_fields)
        if (matches(field->FieldName()))
            return *field;
    RaisePrefixed(QStringLiteral("Field %1 does not exist!").arg(QString(name).toUpper()));
}

void TATable::ReadMemo(const TAField &field, qint64 offset, qint64 length, TMemoryStream &target)
{
    if (!m_memo)
        RaisePrefixed(QStringLiteral("No memo file for field %1!").arg(field.FieldName()));
    // The range is checked before the target is resized, so a damaged length in a record cannot
    // ask for more memory than the memo file has bytes.
    if (offset < 0 || length < 0 || offset + length > m_memo->Size())
        RaisePrefixed(
            QStringLiteral("Memo data of field %1 outside the memo file!").arg(field.FieldName()));
    try {
        target.SetSize(length);
    } catch (const std::bad_alloc &) {
        RaisePrefixed(QStringLiteral("TATable: Out of memory!"));
    }
    m_memo->Seek(offset, soBeginning);
    m_memo->ReadBuffer(target.Data().data(), length);
    target.SetPosition(0);
}

// Returns a negative value when the record lies below the key, 0 when it matches and a positive
// value when it lies above. Only the first how.size() key fields are compared, so a partial key
// matches all records that share its leading values. The index must be below m_recordCount.
int TATable::CompareRecord(qint64 index, std::span<const TKeyValue> keys,
                           const std::vector<Compare> &how)
{
    // The bytes go into m_key and not into m_record, so a search leaves the current record and the
    // values of its fields untouched.
    ReadData(m_recordStart + index * m_recordSize, m_key.data(), m_keyLength);
    for (size_t i = 0; i < how.size(); ++i) {
        const Descriptor &d = m_descriptors[i];
        const uint8_t *p = m_key.data() + d.offset;
        const TKeyValue &key = keys[i];
        int c = 0;
        switch (how[i]) {
        case Compare::Bytes: {
            // A damaged length byte is limited to the room in the field: a size of 21 with a
            // length byte of 30 gives 20 characters.
            const size_t length = std::min<size_t>(p[0], size_t(d.size - 1));
            c = CompareBytes(p + 1, length,
                             reinterpret_cast<const uint8_t *>(key.string().constData()),
                             size_t(key.string().size()));
            break;
        }
        case Compare::Wide:
            c = CompareWide(p + 1, std::min<size_t>(p[0], size_t(d.size - 1)), key.wide());
            break;
        case Compare::SmallInt:
            c = Sign(qint64(ReadLE<qint16>(p)) - key.integer());
            break;
        case Compare::Integer:
            c = Sign(qint64(ReadLE<qint32>(p)) - key.integer());
            break;
        case Compare::Word:
            c = Sign(qint64(ReadLE<quint16>(p)) - key.integer());
            break;
        case Compare::Date:
        case Compare::Time:
            c = Sign(qint64(ReadLE<qint32>(p)) - FloatKeyAsStored(key.floating(), d.type));
            break;
        }
        if (c != 0)
            return c;
    }
    return 0;
}

// Finds a record by binary search over the leading key fields, so the records must be stored in
// ascending key order as CompareRecord sees it. On a match it moves to the first matching record
// and returns true. Without a match it returns false; exact then leaves the position alone,
// otherwise it moves to the first record above the key.
bool TATable::GotoKey(std::span<const TKeyValue> keys, bool exact)
{
    CheckActive();
    if (m_keyFieldCount == 0)
        throw ETableError(QStringLiteral("GotoKey: No index fields!"));
    // Surplus key values are ignored and fewer are allowed. With no values at all every record
    // matches, so the search ends on record 0 and returns true.
    const size_t count = std::min(keys.size(), size_t(m_keyFieldCount));
    std::vector<Compare> how;
    how.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const Descriptor &d = m_descriptors[i];
        const auto mismatch = [&](const char *expected) {
            return ETableError(QStringLiteral("TATable.GotoKey: Field type mismatch %1 <> %2 (%3)")
                                   .arg(d.name, QLatin1String(expected), DisplayName()));
        };
        // The way to compare is fixed once per key value, before any record is read. A type
        // mismatch therefore raises its error with the position unchanged, and CompareRecord needs
        // no type checks of its own.
        switch (keys[i].kind()) {
        case TKeyValue::kInteger:
            if (d.type == ftSmallint)
                how.push_back(Compare::SmallInt);
            else if (d.type == ftInteger)
                how.push_back(Compare::Integer);
            else if (d.type == ftWord)
                how.push_back(Compare::Word);
            else
                throw mismatch("Integer");
            break;
        case TKeyValue::kChar:
            if (d.type != ftString)
                throw mismatch("Char/String");
            how.push_back(Compare::Bytes);
            break;
        case TKeyValue::kFloat:
            if (d.type == ftDate)
                how.push_back(Compare::Date);
            else if (d.type == ftTime)
                how.push_back(Compare::Time);
            else
                throw mismatch("TDate/TTime");
            break;
        case TKeyValue::kString:
        case TKeyValue::kWideString:
            if (d.type != ftString)
                throw mismatch("String");
            how.push_back(keys[i].kind() == TKeyValue::kString ? Compare::Bytes : Compare::Wide);
            break;
        case TKeyValue::kOther:
            throw ETableError(
                QStringLiteral("TATable: Indexes only with integer/string/date/time!"));
        }
    }

    if (m_recordCount == 0) {
        // There is nothing to compare, so the forced read just clears the buffer and leaves the
        // position at 0, the end of an empty table.
        ReadRecord(0, true);
        return false;
    }
    qint64 lo = 0, hi = m_recordCount, last = -1, mid = 0;
    int c = 0;
    bool found = false;
    while (!found && hi - lo > 0) {
        mid = lo + (hi - lo) / 2;
        // lo is set to mid and not to mid + 1, so once hi is lo + 1 the same mid would come up
        // again and again. Meeting it twice in a row ends the search.
        if (mid == last)
            break;
        last = mid;
        c = CompareRecord(mid, keys, how);
        if (c > 0)
            hi = mid;
        else if (c < 0)
            lo = mid;
        else
            found = true;
    }
    if (found) {
        // Move back to the first record with an equal key. Records before lo lie below the key
        // (lo is 0 or a record that compared below), so the search stays above it. Keys are
        // mostly unique: when the record before is below the key already, mid is the first.
        qint64 first = mid;
        if (mid > lo && CompareRecord(mid - 1, keys, how) == 0) {
            // With keys 10, 20, 20, 20, 30 and a search for 20, mid is 2 and top starts at 1.
            // Record 0 is below, so lo2 becomes 1; record 1 is equal, so top becomes 0 and the
            // loop ends with first = 1.
            qint64 lo2 = lo, top = mid - 1, m = top; // top compares equal
            while (top >= lo2) {
                m = (top + lo2) / 2;
                c = CompareRecord(m, keys, how);
                if (c != 0)
                    lo2 = m + 1;
                else
                    top = m - 1;
            }
            // The last probe decides: if it was below the key the next record is the first match,
            // otherwise the probe itself is.
            first = c != 0 ? m + 1 : m;
        }
        ReadRecord(first, false);
    } else if (!exact) {
        // With keys 10, 20, 30 and a search for 25 the last probe is record 1, which is below, so
        // the position becomes 2. For 35 it becomes 3, the cleared place behind the last record.
        ReadRecord(c < 1 ? mid + 1 : mid, false);
    }
    return found;
}
