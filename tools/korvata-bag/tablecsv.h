// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class TATable;

// The CSV form of a course table, read by `korvata-bag table` and written by `korvata-bag dump`.
//
// UTF-8 text (a leading byte order mark is skipped), comma-separated, cells with a comma, a
// double quote or a line break in double quotes with inner quotes doubled; lines end in LF or
// CR LF; lines without any character are skipped.
//
// Header line: one cell per column, NAME:Type[:size][:key]. Type is one of Unknown, String,
// SmallInt, Integer, Word, Boolean, Float, Currency, BCD, Date, Time, DateTime, Bytes, VarBytes,
// Blob, Memo, Graphic (any case). size is the field's bytes in the record: required for String
// (at most 256: a length byte and 255 characters), BCD and Unknown, optional for Currency (8)
// and not allowed to differ for the others. The suffix ":key" marks a key column; key columns
// come first, in key order.
//
// Cells: String: the text (stored Windows-1252 when it fits, else BOM + UTF-8). Integers:
// decimal ("$" for hex). Boolean: TRUE/FALSE or 1/0. Float: with "." as decimal point. Date,
// Time, DateTime: ISO 8601 (2024-03-01, 13:45:00, 2024-03-01T13:45:00) or the user's date and
// time format. Memo types: "@file" reads the memo data from a file (relative to the CSV's
// folder), "@@text" is the text "@text", anything else is the text itself. Currency, BCD,
// Unknown: the field's bytes in hexadecimal. An empty cell is zero, false, or no memo data.
namespace TableCsv {

// Parses CSV text into rows; lines[i] is the line number (from 1) where row i begins.
// Raises Exception on an unterminated quote.
QList<QStringList> Parse(const QByteArray &utf8, QList<int> *lines = nullptr);
// One CSV line (without line end) of the cells.
QByteArray Line(const QStringList &cells);

// Builds the table file (and memo file) outPath from the CSV file csvPath. Errors name the
// CSV file and line. Inputs are regular files only; neither output may be one of the inputs
// (the CSV or a memo cell's file); the old outputs stay on any failure.
void Import(const QString &csvPath, const QString &outPath);
// The CSV form of an open table: the typed header line, then every record in file order.
// Memo cells hold their text when the data is valid text, else their length in bytes.
QByteArray Export(TATable &table);

} // namespace TableCsv
