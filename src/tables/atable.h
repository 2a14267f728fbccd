// SPDX-License-Identifier: MIT
#pragma once

#include "tables/afield.h"
#include "util/errors.h"
#include "util/stream.h"

#include <QByteArray>
#include <QString>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

class TBaggage;
class TBaggageStream;

// Errors of the table store that the platform hierarchy has no class for (wrong signature,
// inactive table, missing field, damaged table files).
class ETableError : public Exception
{
    using Exception::Exception;
};

// One value of a key lookup, tagged with its kind. Integers match SmallInt, Integer and Word key
// fields; characters and 8-bit or wide strings match String key fields; floating values match
// Date and Time key fields. A Boolean is a kind no key field accepts.
class TKeyValue
{
public:
    enum Kind { kInteger, kChar, kFloat, kString, kWideString, kOther };

    TKeyValue(int value) : m_kind(kInteger), m_integer(value) {}
    TKeyValue(qint64 value) : m_kind(kInteger), m_integer(value) {}
    TKeyValue(char value) : m_kind(kChar), m_string(1, value) {}
    TKeyValue(double value) : m_kind(kFloat), m_float(value) {}
    TKeyValue(const char *value) : m_kind(kString), m_string(value) {} // 8-bit, as stored
    TKeyValue(const QByteArray &value) : m_kind(kString), m_string(value) {}
    TKeyValue(const QString &value) : m_kind(kWideString), m_wide(value) {}
    TKeyValue(bool value) : m_kind(kOther), m_integer(value) {}

    Kind kind() const { return m_kind; }
    qint64 integer() const { return m_integer; }
    double floating() const { return m_float; }
    const QByteArray &string() const { return m_string; } // kChar and kString
    const QString &wide() const { return m_wide; }

private:
    Kind m_kind;
    qint64 m_integer = 0;
    double m_float = 0;
    QByteArray m_string;
    QString m_wide;
};

// A read-only table of the course: a table file (".ADB", ".ARB" or ".ALB") of fixed-size records
// stored in primary-key order, with an optional memo file (".AMB"). Read through the baggage
// container, or from a plain file when `ExternalTable` is set. The current record is exposed
// through field objects (`FieldByName`, `FindField`, `Field`); moving reads one record from the
// stream, without any record cache.
//
//   TATable t(&course.Container());  // reads through the course's baggage container
//   t.SetTableName("_txt");          // -> "_TXT.ADB"
//   t.Open();                        // a table missing from the baggage leaves Active() false
//   if (t.Active() && t.GotoKey({4711, 2}))
//       QString text = t.FieldByName("TEXT").GetAsWideString();
//   for (t.First(); !t.Eof(); t.Next()) ...
//
// Errors: ETableError with the texts "TATable.Open: TableName empty!", "TATable.Open: Wrong
// signature (%s)!", "TATable not active (%s)!", "TATable still active (%s)!", and, behind the
// table's file name ("%s: %s"), "Field name not specified!" and "Field %s does not exist!".
// A damaged table file raises "TATable.Open: Damaged table file (%s): <what>!" (full path);
// a memo reference outside the memo file raises "<file>: Memo data of field %s outside the memo
// file!" when the field is read. Errors of the baggage pass through unchanged.
class TATable
{
public:
    // The container the table reads (not owned). Without one only an `ExternalTable` opens;
    // any other open raises "TATable.Open: No baggage container!".
    explicit TATable(TBaggage *baggage = nullptr);
    virtual ~TATable();
    TATable(const TATable &) = delete;
    TATable &operator=(const TATable &) = delete;

    // The component name, used in messages when the table name is empty (the content interfaces
    // set it to their class name).
    const QString &Name() const { return m_name; }
    // The container the table reads; nullptr for external tables only.
    TBaggage *Container() const { return m_baggage; }
    void SetName(const QString &name) { m_name = name; }

    // A folder prefixed to a relative table name. Raises "TATable still active (%s)!" while open.
    const QString &DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString &folder);
    // Stored in upper case; the extension becomes ".ADB" unless it is ".ARB" or ".ALB". Raises
    // "TATable still active (%s)!" while open.
    const QString &TableName() const { return m_tableName; }
    void SetTableName(const QString &name);
    bool Active() const { return m_active; }
    void SetActive(bool active);
    qint32 AllBufMaxSize() const { return m_allBufMaxSize; } // kept, does not influence reading
    void SetAllBufMaxSize(qint32 size) { m_allBufMaxSize = size; }
    // Read the table from a plain file of its name instead of through the baggage.
    bool ExternalTable() const { return m_external; }
    void SetExternalTable(bool external) { m_external = external; }
    // The folder plus the table name, in upper case (set by Open).
    const QString &FullPath() const { return m_fullPath; }

    // Opens the table and reads record 0. Returns without error, leaving the table inactive,
    // when the table does not exist. Does nothing when already active.
    void Open();
    void Close();

    void First();
    // Does nothing at the end.
    void Next()
    {
        CheckActive();
        if (m_recNo < m_recordCount)
            ReadRecord(m_recNo + 1, false);
    }
    // True after the last record, and at once for an empty table.
    bool Eof() const
    {
        CheckActive();
        return m_recNo == m_recordCount || m_recordCount == 0;
    }
    void Reread(); // reads the current record again
    // Binary search over the primary key with one value per leading key field. Makes the first
    // record with equal leading key fields current and returns true; otherwise returns false and,
    // with exact set, leaves the current record unchanged (without exact: the first record not
    // below the key becomes current).
    bool GotoKey(std::span<const TKeyValue> keys, bool exact = true);
    bool GotoKey(std::initializer_list<TKeyValue> keys, bool exact = true)
    {
        return GotoKey(std::span<const TKeyValue>(keys.begin(), keys.size()), exact);
    }

    // Case-insensitive lookup, nullptr when there is none (always on an inactive table).
    TAField *FindField(const QString &name) const;
    // The name in upper case compared exactly; raises when missing (see above).
    TAField &FieldByName(const QString &name);
    // The same two lookups for names given as Latin-1 literals, without making a text.
    TAField *FindField(QLatin1StringView name) const;
    TAField &FieldByName(QLatin1StringView name);
    [[nodiscard]] bool HasMemoFile() const { return m_memo != nullptr; }

    // Structure of the open table (0 / empty when inactive).
    int FieldCount() const { return int(m_fields.size()); }
    TAField &Field(int index) const { return *m_fields.at(size_t(index)); }
    qint32 RecordCount() const { return m_recordCount; }
    int RecordSize() const { return m_recordSize; }
    int KeyFieldCount() const { return m_keyFieldCount; }
    qint32 RecNo() const { return m_recNo; } // -1 before the first read, RecordCount() at the end

    // Used by the memo fields: reads length bytes at offset of the memo file into target.
    // Raises ETableError when there is no memo file or the range lies outside it.
    void ReadMemo(const TAField &field, qint64 offset, qint64 length, TMemoryStream &target);

protected:
    // Called after every record read; does nothing here.
    virtual void RecordChanged();
    // Whether the table file exists, and a stream on the table or memo file: items of the
    // baggage, or plain files when ExternalTable is set. Subclasses may serve tables from
    // elsewhere.
    virtual bool TableExists(const QString &path) const;
    virtual std::unique_ptr<TStream> OpenStream(const QString &path);

private:
    struct Descriptor;
    enum class Compare;

    QString DisplayName() const;
    QString FileName() const;
    [[noreturn]] void RaisePrefixed(const QString &message) const;
    void CheckActive() const
    {
        if (!m_active)
            RaiseNotActive();
    }
    [[noreturn]] void RaiseNotActive() const;
    void CheckInactive() const;
    void DoOpen();
    void ReadHeaderAndFields();
    void ReadRecord(qint64 index, bool force);
    // Reads exactly count bytes at offset of the table file; EStreamError "Stream read error"
    // otherwise.
    void ReadData(qint64 offset, void *buffer, qint64 count);
    int CompareRecord(qint64 index, std::span<const TKeyValue> keys,
                      const std::vector<Compare> &how);

    TBaggage *m_baggage; // not owned; nullptr: external tables only
    QString m_name;
    QString m_databaseName;
    QString m_tableName;
    QString m_fullPath;
    bool m_active = false;
    bool m_external = false;
    qint32 m_allBufMaxSize = 65520;

    std::unique_ptr<TStream> m_data;
    TBaggageStream *m_itemData = nullptr; // not owned: m_data when it is a baggage item stream
    std::unique_ptr<TStream> m_memo;
    qint32 m_recordCount = 0; // N
    int m_recordSize = 0;     // R
    int m_keyFieldCount = 0;  // K
    int m_descriptorSize = 0; // D
    int m_keyLength = 0;      // L
    qint64 m_recordStart = 0; // 19 + D
    std::vector<Descriptor> m_descriptors;
    std::vector<uint8_t> m_record; // R bytes, shared by the fields
    std::vector<uint8_t> m_key;    // L bytes
    std::vector<std::unique_ptr<TAField>> m_fields;
    std::vector<TAMBField *> m_memoFields; // not owned: members of m_fields
    qint64 m_recNo = -1;
};
