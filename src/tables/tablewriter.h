// SPDX-License-Identifier: MIT
#pragma once

#include "tables/afield.h"
#include "util/stream.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <variant>
#include <vector>

// One column of a table to write.
struct TTableColumn
{
    QString name; // up to 38 characters of Windows-1252; upper case to be found by FieldByName
    int type = ftUnknown; // TFieldType code
    int size = 0;         // bytes in the record; 0 = the type's own size (required for String, BCD,
                          // Unknown)
};

// A cell value. What a column accepts:
//   String: QString (stored as TableText::Encode does) or QByteArray (stored as given);
//   SmallInt, Integer, Word: qint64 within the type's range;  Boolean: bool;
//   Float: double;  Date, Time, DateTime: double date serial (whole days, time of day);
//   Bytes .. Graphic: QByteArray (memo data as given) or QString (encoded text);
//   Unknown, Currency, BCD: QByteArray of exactly the field size.
// std::monostate is the empty value of every type (zero bytes, no memo data).
using TTableValue = std::variant<std::monostate, qint64, double, bool, QByteArray, QString>;

// Builds a table file and its memo file. Records are sorted by the key fields (the comparison
// of TATable::GotoKey; equal keys keep the order in which they were added); equal memo data is
// stored once and shared. Errors raise ETableError with a message naming the column (and the
// record number, counted from 1 in the order added).
//
//   TTableWriter w({{"ID", ftInteger}, {"LANGUAGE", ftSmallint}, {"TEXT", ftString, 256}}, 2);
//   w.AddRecord({qint64(1), qint64(2), QStringLiteral("Hello")});
//   w.SaveToFile("/tmp/_TXT.ADB");   // also writes /tmp/_TXT.AMB when a column is memo-typed
class TTableWriter
{
public:
    // The first keyFieldCount columns form the key; key columns must be String, SmallInt,
    // Integer, Word, Date or Time.
    TTableWriter(QList<TTableColumn> columns, int keyFieldCount);

    const QList<TTableColumn> &Columns() const { return m_columns; }
    int KeyFieldCount() const { return m_keyFieldCount; }
    int RecordSize() const { return m_recordSize; }
    [[nodiscard]] bool HasMemo() const { return m_hasMemo; }
    qsizetype RecordCount() const { return m_records.size(); }

    // Adds one record: exactly one value per column.
    void AddRecord(const QList<TTableValue> &values);

    // Writes the table (and the memo data, when the table has memo columns) to streams.
    void Write(TStream &table, TStream *memo) const;
    // Writes fileName and, with memo columns, the same name with the extension ".AMB" (the case
    // of the extension follows the file name's), each through a temporary file beside it; the
    // old files stay on any failure (SaveFiles). With memo columns the name must end in ".ADB"
    // (any case); otherwise EFOpenError.
    void SaveToFile(const QString &fileName) const;
    // The memo file name belonging to a table file name.
    static QString MemoFileName(const QString &fileName);

private:
    void StoreValue(std::vector<uint8_t> &record, int column, const TTableValue &value);
    qint64 StoreMemo(const QByteArray &data);
    [[noreturn]] void Fail(int column, const QString &message) const;
    [[noreturn]] void FailKind(int column, const TTableValue &value) const;

    QList<TTableColumn> m_columns;
    std::vector<int> m_offsets;
    int m_keyFieldCount;
    int m_recordSize = 0;
    bool m_hasMemo = false;
    std::vector<std::vector<uint8_t>> m_records;
    QByteArray m_memoData;
    QHash<QByteArray, qint64> m_memoOffsets; // memo data -> its offset, to store it once
};
