// SPDX-License-Identifier: MIT
#pragma once

// Small helpers by which the content interfaces read their tables: opening by item name,
// typed column reads by name, and exact key lookups.

#include "tables/atable.h"

#include <QByteArray>
#include <QString>
#include <memory>

class TCourse;

// A table with no owner over the course's baggage container.
std::unique_ptr<TATable> NewContentTable(const TCourse &course);

// Sets the name and opens; with the existence check only when the table's container holds the
// item. A missing item leaves the table inactive.
void OpenContentTable(TATable &table, const QString &tableName, bool checkExistence);

// Required columns: the table's "Field %s does not exist!" error when missing.
qint32 ReadInt(TATable &table, const char *column);
QByteArray ReadStr(TATable &table, const char *column);
QString ReadWide(TATable &table, const char *column);

// Optional columns: the fallback when the table has no such column.
[[nodiscard]] bool HasColumn(TATable &table, const char *column);
qint32 ReadIntOpt(TATable &table, const char *column, qint32 fallback);
QString ReadWideOpt(TATable &table, const char *column);

// Exact key lookups on integer key fields; true when found (the record becomes current).
bool GotoKeyInt(TATable &table, qint32 key);
bool GotoKeyInt2(TATable &table, qint32 key1, qint32 key2);
