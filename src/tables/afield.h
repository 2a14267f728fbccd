// SPDX-License-Identifier: MIT
#pragma once

#include "util/stream.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <string_view>

class TATable;

// Field type codes of the table file's descriptors.
enum TFieldType : quint8 {
    ftUnknown = 0,
    ftString = 1,    // length byte, then up to size - 1 characters (8-bit)
    ftSmallint = 2,  // signed 16-bit
    ftInteger = 3,   // signed 32-bit
    ftWord = 4,      // unsigned 16-bit
    ftBoolean = 5,   // one byte, non-zero is true
    ftFloat = 6,     // IEEE double
    ftCurrency = 7,  // not interpreted
    ftBCD = 8,       // not interpreted
    ftDate = 9,      // signed 32-bit days of the date serial
    ftTime = 10,     // signed 32-bit milliseconds since midnight
    ftDateTime = 11, // IEEE double date serial
    ftBytes = 12,    // memo reference: signed 32-bit offset, signed 32-bit length
    ftVarBytes = 13,
    ftBlob = 14,
    ftMemo = 15,
    ftGraphic = 16,
};
constexpr int kLastFieldType = ftGraphic;

// "String", "Integer", ... for the type codes 0 to 16 ("Unknown" for any other code).
QString FieldTypeName(int type);
// The code of a type name (case-insensitive), -1 when there is none.
int FieldTypeFromName(const QString &name);
// The number of record bytes a type needs to hold its value (0 when not fixed: string,
// unknown, currency, BCD).
int FieldStorageSize(int type);
// Types 12 to 16 keep their data in the memo file.
[[nodiscard]] inline bool IsMemoType(int type)
{
    return type >= ftBytes && type <= ftGraphic;
}

// One column of a table's current record. The field reads its bytes from the table's record
// buffer, so its values change whenever the table moves. Created and owned by `TATable::Open`;
// the class is chosen by the type code. Every get operation that a class does not offer raises
// EConvertError "TAField: Cannot convert %s to %s!".
class TAField
{
public:
    TAField(TATable *table, int type, qint16 size, const QString &name, const uint8_t *data);
    virtual ~TAField();
    TAField(const TAField &) = delete;
    TAField &operator=(const TAField &) = delete;

    TATable *Table() const { return m_table; }
    const QString &FieldName() const { return m_name; }
    int DataType() const { return m_type; }
    qint16 Size() const { return m_size; }

    virtual bool GetAsBoolean();
    virtual double GetAsDateTime(); // date serial
    virtual double GetAsFloat();
    virtual qint32 GetAsInteger();
    virtual QByteArray GetAsString(); // 8-bit, as stored
    // The memo data in a stream that belongs to the field, positioned at 0; refilled by the
    // next call.
    virtual TMemoryStream &GetBlobStream();
    // GetAsString decoded: UTF-8 behind a byte order mark, else Windows-1252.
    virtual QString GetAsWideString();

    // Copies the field's Size() record bytes to buffer.
    void GetData(void *buffer) const;

protected:
    [[noreturn]] void ConversionError(const char *target) const;
    const uint8_t *Data() const { return m_data; }

private:
    TATable *m_table; // not owned
    QString m_name;
    int m_type;
    qint16 m_size;
    const uint8_t *m_data; // not owned: points into the table's record buffer
};

class TStringField : public TAField
{
public:
    using TAField::TAField;
    bool GetAsBoolean() override;    // true when the first character is J, T or Y
    double GetAsDateTime() override; // user's date and time formats
    double GetAsFloat() override;    // user's decimal separator
    qint32 GetAsInteger() override;  // decimal
    // The stored characters. The field keeps the last text it returned and refills it in place
    // when nobody else holds it any more, so reading many records does not allocate each time.
    QByteArray GetAsString() override;
    // Decoded straight from the record, without an intermediate 8-bit copy.
    QString GetAsWideString() override;
    // The stored characters without copying; valid until the table moves.
    std::string_view StringView() const
    {
        // The table guarantees size >= 1; the length byte never reaches past the field.
        const size_t length = std::min<size_t>(Data()[0], size_t(Size() - 1));
        return {reinterpret_cast<const char *>(Data() + 1), length};
    }

private:
    QByteArray m_text; // the text last returned
};

class TIntegerField : public TAField
{
public:
    using TAField::TAField;
    double GetAsFloat() override;
    qint32 GetAsInteger() override; // signed 32-bit, SmallInt sign-extended, Word zero-extended
    QByteArray GetAsString() override;
};
class TSmallIntField : public TIntegerField
{
public:
    using TIntegerField::TIntegerField;
    qint32 GetAsInteger() override; // sign-extended
};
class TWordField : public TIntegerField
{
public:
    using TIntegerField::TIntegerField;
    qint32 GetAsInteger() override; // zero-extended
};

class TBooleanField : public TAField
{
public:
    using TAField::TAField;
    bool GetAsBoolean() override;
    QByteArray GetAsString() override; // "TRUE" or "FALSE"
};

class TFloatField : public TAField
{
public:
    using TAField::TAField;
    double GetAsFloat() override;
    qint32 GetAsInteger() override;    // rounded, halves to even; ERangeError outside 32 bits
    QByteArray GetAsString() override; // "%g"
};

// Currency and BCD values are not interpreted: every get operation is a conversion error.
class TCurrencyField : public TAField
{
public:
    using TAField::TAField;
};
class TBCDField : public TAField
{
public:
    using TAField::TAField;
};

// Date, Time and DateTime; the storage follows the type code, not the class.
class TDateTimeField : public TAField
{
public:
    using TAField::TAField;
    double GetAsDateTime() override;
    double GetAsFloat() override;
    QByteArray GetAsString() override; // short date [+ blank + long time]
};
class TDateField : public TDateTimeField
{
public:
    using TDateTimeField::TDateTimeField;
};
class TTimeField : public TDateTimeField
{
public:
    using TDateTimeField::TDateTimeField;
};

// Fields whose data lives in the memo file. The data is loaded when asked for and kept while
// the next record refers to the same memo offset.
class TAMBField : public TAField
{
public:
    using TAField::TAField;
    TMemoryStream &GetBlobStream() override;
    // The memo data of the current record.
    const QByteArray &GetBlobData();
    // The memo length stored in the record (0 = no data), without reading the memo file.
    qint32 BlobSize() const;

    // Called by the table whenever it reads a record.
    void ForgetLoadedData();

private:
    void LoadData();

    TMemoryStream m_loaded;     // the loaded memo data
    TMemoryStream m_handout;    // the copy handed out by GetBlobStream
    qint64 m_loadedOffset = -1; // memo offset of m_loaded, -1 for none
};
class TBytesField : public TAMBField
{
public:
    using TAMBField::TAMBField;
};
class TVarBytesField : public TAMBField
{
public:
    using TAMBField::TAMBField;
};
class TBlobField : public TAMBField
{
public:
    using TAMBField::TAMBField;
    QByteArray GetAsString() override; // the memo data as raw bytes
};
class TMemoField : public TBlobField
{
public:
    using TBlobField::TBlobField;
};
class TGraphicField : public TBlobField
{
public:
    using TBlobField::TBlobField;
};
