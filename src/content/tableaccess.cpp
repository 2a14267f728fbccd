// SPDX-License-Identifier: MIT
#include "content/tableaccess_p.h"

#include "baggage/baggage.h"
#include "content/course.h"

// Helpers that open a course's content tables, read columns of the current record by name and look
// records up by integer key. The plain readers use the result of FieldByName unchecked, while the
// Opt readers go through FindField and give a fallback or an empty string when the column is
// absent.
std::unique_ptr<TATable> NewContentTable(const TCourse &course)
{
    return std::make_unique<TATable>(&course.Container());
}

void OpenContentTable(TATable &table, const QString &tableName, bool checkExistence)
{
    table.SetTableName(tableName);
    // A missing file returns quietly with the table named but not opened here, so callers have to
    // test Active() before reading.
    if (checkExistence && !table.Container()->FileExists(table.TableName()))
        return;
    table.Open();
}

qint32 ReadInt(TATable &table, const char *column)
{
    return table.FieldByName(QLatin1StringView(column)).GetAsInteger();
}

QByteArray ReadStr(TATable &table, const char *column)
{
    return table.FieldByName(QLatin1StringView(column)).GetAsString();
}

QString ReadWide(TATable &table, const char *column)
{
    return table.FieldByName(QLatin1StringView(column)).GetAsWideString();
}

bool HasColumn(TATable &table, const char *column)
{
    return table.FindField(QLatin1StringView(column)) != nullptr;
}

qint32 ReadIntOpt(TATable &table, const char *column, qint32 fallback)
{
    TAField *field = table.FindField(QLatin1StringView(column));
    // The fallback covers only a missing column, not an empty value in an existing one.
    return field ? field->GetAsInteger() : fallback;
}

QString ReadWideOpt(TATable &table, const char *column)
{
    TAField *field = table.FindField(QLatin1StringView(column));
    return field ? field->GetAsWideString() : QString();
}

bool GotoKeyInt(TATable &table, qint32 key)
{
    return table.GotoKey({TKeyValue(key)}, true);
}

bool GotoKeyInt2(TATable &table, qint32 key1, qint32 key2)
{
    return table.GotoKey({TKeyValue(key1), TKeyValue(key2)}, true);
}
