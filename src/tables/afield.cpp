// SPDX-License-Identifier: MIT
#include "tables/afield.h"

#include "tables/atable.h"
#include "tables/tabletext.h"

#include <QLocale>
#include <cfenv>
#include <cmath>
#include <cstring>

namespace {
// Decodes the raw bytes of a table's current record into booleans, numbers, dates, text and memo
// streams. TAField keeps a pointer into a record buffer it does not own, and its getters raise
// EConvertError unless a derived class overrides them for its storage. Record bytes are decoded
// again on each call, so values follow the buffer when the table refills it. Memo fields hold just
// an offset and a length in the record; LoadData fetches the bytes through the table's ReadMemo
// and keeps them for repeated access.
const char *const kTypeNames[] = {
    "Unknown", "String", "SmallInt", "Integer", "Word",     "Boolean", "Float", "Currency", "BCD",
    "Date",    "Time",   "DateTime", "Bytes",   "VarBytes", "Blob",    "Memo",  "Graphic"};

// Copies instead of casting the pointer, because a field may start at any byte offset and a direct
// read could be misaligned.
template<typename T> T ReadLE(const uint8_t *p)
{
    T value;
    std::memcpy(&value, p, sizeof(T)); // the format is little-endian, as is this platform
    return value;
}
} // namespace

QString FieldTypeName(int type)
{
    // The type code is the index, so the names must stay in the order of TFieldType.
    return QLatin1String(type >= 0 && type <= kLastFieldType ? kTypeNames[type] : kTypeNames[0]);
}

int FieldTypeFromName(const QString &name)
{
    for (int i = 0; i <= kLastFieldType; ++i)
        if (name.compare(QLatin1String(kTypeNames[i]), Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// ReadHeaderAndFields uses these sizes as minimums, which is why the getters can read their bytes
// without a bounds check of their own.
int FieldStorageSize(int type)
{
    switch (type) {
    case ftSmallint:
    case ftWord:
        return 2;
    case ftInteger:
    case ftDate:
    case ftTime:
        return 4;
    case ftBoolean:
        return 1;
    case ftFloat:
    case ftDateTime:
        return 8;
    default:
        // A memo reference is two 32-bit numbers, hence 8 bytes.
        return IsMemoType(type) ? 8 : 0;
    }
}

// ---- TAField

TAField::TAField(TATable *table, int type, qint16 size, const QString &name, const uint8_t *data)
    : m_table(table), m_name(name), m_type(type), m_size(size), m_data(data)
{
}

TAField::~TAField() = default;

// Always throws, so the getters that end in it need no return statement.
void TAField::ConversionError(const char *target) const
{
    throw EConvertError(
        QStringLiteral("TAField: Cannot convert %1 to %2!").arg(m_name, QLatin1String(target)));
}

bool TAField::GetAsBoolean()
{
    ConversionError("Boolean");
}
double TAField::GetAsDateTime()
{
    ConversionError("DateTime");
}
double TAField::GetAsFloat()
{
    ConversionError("Float");
}
qint32 TAField::GetAsInteger()
{
    ConversionError("Integer");
}
QByteArray TAField::GetAsString()
{
    ConversionError("String");
}
TMemoryStream &TAField::GetBlobStream()
{
    ConversionError("BlobStream");
}

QString TAField::GetAsWideString()
{
    // GetAsString is virtual: a class without a text form raises its "String" conversion error
    // from here too.
    return TableText::Decode(GetAsString());
}

void TAField::GetData(void *buffer) const
{
    // With size 0 the buffer is left untouched; otherwise it must have room for Size() bytes.
    if (m_size > 0)
        std::memcpy(buffer, m_data, size_t(m_size));
}

// ---- TStringField

QByteArray TStringField::GetAsString()
{
    const std::string_view view = StringView();
    const auto length = qsizetype(view.size());
    if (length == 0)
        return QByteArray();
    // A text still held by a caller stays as it is: then the field takes a new one.
    if (m_text.isDetached() && m_text.capacity() >= length) {
        // The capacity check above means this resize stays within the existing allocation.
        m_text.resize(length);
        std::memcpy(m_text.data(), view.data(), size_t(length));
    } else {
        m_text = QByteArray(view.data(), length);
    }
    return m_text;
}

QString TStringField::GetAsWideString()
{
    const std::string_view view = StringView();
    return TableText::Decode(view.data(), qsizetype(view.size()));
}

bool TStringField::GetAsBoolean()
{
    const std::string_view view = StringView();
    if (view.empty())
        return false;
    // The first character alone decides: "Yes" and "true" give true, while "1" or a leading blank
    // gives false.
    switch (view.front()) {
    case 'J':
    case 'j':
    case 'T':
    case 't':
    case 'Y':
    case 'y':
        return true;
    default:
        return false;
    }
}

qint32 TStringField::GetAsInteger()
{
    return StrToInt(GetAsWideString());
}

double TStringField::GetAsFloat()
{
    const QString text = GetAsWideString();
    bool ok = false;
    // The default locale sets the decimal separator, so "1,5" is 1.5 under a German one. Empty or
    // blank text fails and raises the error below.
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw EConvertError(PlatformText::invalidFloat(text));
    return value;
}

double TStringField::GetAsDateTime()
{
    return TableText::ParseSerial(GetAsWideString());
}

// ---- TIntegerField family

qint32 TIntegerField::GetAsInteger()
{
    return ReadLE<qint32>(Data());
}

qint32 TSmallIntField::GetAsInteger()
{
    // The bytes FF FF give -1 here and 65535 in TWordField.
    return ReadLE<qint16>(Data());
}

qint32 TWordField::GetAsInteger()
{
    return ReadLE<quint16>(Data());
}

double TIntegerField::GetAsFloat()
{
    // Goes through the virtual GetAsInteger, so SmallInt and Word fields reuse this method with
    // their own width; GetAsString does the same.
    return GetAsInteger();
}

QByteArray TIntegerField::GetAsString()
{
    return QByteArray::number(GetAsInteger());
}

// ---- TBooleanField

bool TBooleanField::GetAsBoolean()
{
    return Data()[0] != 0;
}

QByteArray TBooleanField::GetAsString()
{
    return GetAsBoolean() ? QByteArrayLiteral("TRUE") : QByteArrayLiteral("FALSE");
}

// ---- TFloatField

double TFloatField::GetAsFloat()
{
    return ReadLE<double>(Data());
}

qint32 TFloatField::GetAsInteger()
{
    const double value = GetAsFloat();
    // nearbyint rounds halves to even in the default rounding mode.
    const double rounded = std::nearbyint(value);
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected as
    // well. The test follows the rounding: 2147483647.4 passes, 2147483647.5 rounds up and throws.
    if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0))
        throw ERangeError(PlatformText::rangeCheck());
    return qint32(rounded);
}

QByteArray TFloatField::GetAsString()
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", GetAsFloat());
    return QByteArray(buffer);
}

// ---- TDateTimeField family

double TDateTimeField::GetAsDateTime()
{
    switch (DataType()) {
    case ftDate:
        return ReadLE<qint32>(Data());
    case ftTime:
        // Milliseconds become a fraction of a day: 43200000 gives 0.5, which is noon.
        return ReadLE<qint32>(Data()) / 86400000.0;
    default:
        return ReadLE<double>(Data());
    }
}

double TDateTimeField::GetAsFloat()
{
    return GetAsDateTime();
}

QByteArray TDateTimeField::GetAsString()
{
    return TableText::Encode(TableText::FormatSerial(GetAsDateTime()));
}

// ---- TAMBField family

qint32 TAMBField::BlobSize() const
{
    // The length follows the 4-byte memo offset in the record.
    return ReadLE<qint32>(Data() + 4);
}

void TAMBField::ForgetLoadedData()
{
    m_loadedOffset = -1;
    m_loaded.Clear();
}

void TAMBField::LoadData()
{
    const qint32 offset = ReadLE<qint32>(Data());
    const qint32 length = BlobSize();
    // No data means no access to the memo file, so an empty reference works even when the table
    // has none.
    if (length == 0) {
        m_loaded.Clear();
        m_loadedOffset = -1;
        return;
    }
    // Keyed by offset and length: two references may share an offset with different lengths.
    if (offset == m_loadedOffset && m_loaded.Size() == length)
        return;
    // Marked as not loaded first: if ReadMemo throws halfway, the partly filled stream does not
    // pass for this offset's data.
    m_loadedOffset = -1;
    Table()->ReadMemo(*this, offset, length, m_loaded);
    m_loadedOffset = offset;
}

const QByteArray &TAMBField::GetBlobData()
{
    LoadData();
    return m_loaded.Data();
}

TMemoryStream &TAMBField::GetBlobStream()
{
    LoadData();
    // The caller gets a separate stream, so moving its position leaves m_loaded alone. QByteArray
    // shares the bytes until one side changes them, so this copies no data.
    m_handout.Data() = m_loaded.Data();
    m_handout.SetPosition(0);
    return m_handout;
}

QByteArray TBlobField::GetAsString()
{
    // Memo and Graphic fields inherit this; Bytes and VarBytes fields do not, and raise the
    // conversion error instead.
    return GetBlobData();
}
