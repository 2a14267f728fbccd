// SPDX-License-Identifier: MIT
#include "tablecsv.h"

#include "tables/atable.h"
#include "tables/tabletext.h"
#include "tables/tablewriter.h"
#include "util/errors.h"
#include "util/regularfile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

namespace TableCsv {
namespace {

// Turns CSV text into a table file and an open table back into CSV. Import parses the whole text,
// reads the typed header into columns, converts each cell by its column's type and hands the
// records to a TTableWriter; nothing is saved until every row has been accepted. Export walks the
// table and writes the same header form and cell forms. The two directions mirror each other, so a
// change to how ParseCell or ParseHeaderCell reads something needs its counterpart in CellOf or
// HeaderCellOf.
const QString kKeySuffix = QStringLiteral("key");

struct HeaderCell
{
    TTableColumn column;
    bool key = false;
};

// Messages name the cell but not the line; Import adds that.
HeaderCell ParseHeaderCell(const QString &cell)
{
    const QStringList parts = cell.trimmed().split(QLatin1Char(':'));
    HeaderCell h;
    h.column.name = parts.value(0).trimmed();
    qsizetype count = parts.size();
    // The suffix is taken off first, so that the rest is NAME:Type or NAME:Type:size.
    // "Name:String:20:key" has four parts, count becomes 3 and parts[2] is the size; in
    // "Id:Integer:key" count becomes 2 and no size is read.
    if (count >= 2 && parts.last().trimmed().compare(kKeySuffix, Qt::CaseInsensitive) == 0) {
        h.key = true;
        --count;
    }
    if (count < 2 || count > 3)
        throw Exception(QStringLiteral("column \"%1\": expected NAME:Type[:size][:key]").arg(cell));
    h.column.type = FieldTypeFromName(parts[1].trimmed());
    if (h.column.type < 0)
        throw Exception(QStringLiteral("column \"%1\": unknown type \"%2\"").arg(cell, parts[1]));
    if (count == 3) {
        bool ok = false;
        h.column.size = parts[2].trimmed().toInt(&ok);
        if (!ok || h.column.size <= 0)
            throw Exception(QStringLiteral("column \"%1\": bad size \"%2\"").arg(cell, parts[2]));
    } else if (h.column.type == ftCurrency) {
        h.column.size = 8;
    } else if (FieldStorageSize(h.column.type) == 0) {
        throw Exception(QStringLiteral("column \"%1\": type %2 needs a size")
                            .arg(cell, FieldTypeName(h.column.type)));
    }
    return h;
}

// Gives a serial number in days. The ISO forms are tried from date with time to date alone to time
// alone, and text that fits none of them goes to TableText::ParseSerial.
double ParseDateTimeCell(const QString &text, int type)
{
    const QString t = text.trimmed();
    for (const Qt::DateFormat format : {Qt::ISODateWithMs, Qt::ISODate}) {
        QDateTime dt = QDateTime::fromString(t, format);
        if (!dt.isValid()) {
            QString spaced = t;
            spaced.replace(QLatin1Char(' '), QLatin1Char('T'));
            dt = QDateTime::fromString(spaced, format);
        }
        if (dt.isValid())
            return TableText::DateTimeToSerial(dt);
        const QDate d = QDate::fromString(t, format);
        if (d.isValid())
            return TableText::DateTimeToSerial(QDateTime(d, QTime(0, 0)));
        const QTime time = QTime::fromString(t, format);
        // A time alone is a fraction of a day: 13:45:00 is 49500000 ms, divided by 86400000 about
        // 0.573.
        if (time.isValid())
            return time.msecsSinceStartOfDay() / 86400000.0;
    }
    Q_UNUSED(type);
    return TableText::ParseSerial(t);
}

// inputs collects the memo files that cells read.
TTableValue ParseCell(const QString &cell, const TTableColumn &column, const QDir &base,
                      QStringList &inputs)
{
    // Tested before the type, so that an empty number or date cell is a missing value and not a
    // conversion error.
    if (cell.isEmpty())
        return std::monostate();
    switch (column.type) {
    case ftString:
        return cell;
    case ftSmallint:
    case ftInteger:
    case ftWord:
        return StrToInt64(cell);
    case ftBoolean: {
        const QString t = cell.trimmed();
        if (t.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || t == QLatin1String("1"))
            return true;
        if (t.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0 || t == QLatin1String("0"))
            return false;
        throw EConvertError(QStringLiteral("'%1' is not a valid Boolean value").arg(cell));
    }
    case ftFloat:
        return StrToFloat(cell);
    case ftDate:
    case ftTime:
    case ftDateTime:
        return ParseDateTimeCell(cell, column.type);
    case ftCurrency:
    case ftBCD:
    case ftUnknown: {
        const QByteArray hex = cell.trimmed().toLatin1();
        const QByteArray bytes = QByteArray::fromHex(hex);
        // fromHex skips characters that are not hex digits and accepts an odd count, so the result
        // is turned back and compared: "ABC" becomes 0A BC, reads back as "0abc" and is refused.
        if (bytes.toHex() != hex.toLower())
            throw EConvertError(QStringLiteral("'%1' is not hexadecimal bytes").arg(cell));
        return bytes;
    }
    default: // memo types
        if (cell.startsWith(QLatin1String("@@")))
            return cell.mid(1);
        // Reached only after "@@" was ruled out; in the other order the escaped text "@@text"
        // would be taken for a file named "@text".
        if (cell.startsWith(QLatin1Char('@'))) {
            const QString path = base.filePath(cell.mid(1));
            QFile file;
            OpenRegularFile(file, path);
            // Recorded so that Import can refuse to overwrite this file with its output.
            inputs.append(path);
            const QByteArray data = file.readAll();
            if (file.error() != QFileDevice::NoError)
                throw EFOpenError(
                    QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
            return data;
        }
        return cell;
    }
}

// Memo data that reads as text: UTF-8 behind the mark, or Windows-1252 without control
// characters other than tab and line breaks and without the code page's unassigned bytes.
bool IsText(const QByteArray &data, QString &text)
{
    // The mark decides the encoding: behind it the bytes must be well-formed UTF-8, without it
    // every byte is checked against the code page. On false, text may hold a partial result and
    // must not be used.
    const bool utf8 = data.startsWith("\xEF\xBB\xBF");
    if (utf8) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        text = decoder(QByteArrayView(data).sliced(3));
        if (decoder.hasError())
            return false;
    } else {
        for (const char c : data) {
            const uchar b = uchar(c);
            if ((b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F || b == 0x81 ||
                b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
                return false;
        }
        text = TableText::Decode(data);
    }
    // Looks at the decoded characters, which also catches control characters that arrived through
    // the UTF-8 branch.
    for (const QChar c : std::as_const(text))
        if (c.category() == QChar::Other_Control && c != QLatin1Char('\t') &&
            c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            return false;
    return true;
}

QString HeaderCellOf(const TAField &field, bool key)
{
    QString cell = field.FieldName() + QLatin1Char(':') + FieldTypeName(field.DataType());
    // The size is written for just those types for which ParseHeaderCell insists on one, or has a
    // default for it.
    if (FieldStorageSize(field.DataType()) == 0)
        cell += QLatin1Char(':') + QString::number(field.Size());
    if (key)
        cell += QLatin1Char(':') + kKeySuffix;
    return cell;
}

QString CellOf(TAField &field)
{
    const int type = field.DataType();
    if (IsMemoType(type)) {
        const QByteArray &data = static_cast<TAMBField &>(field).GetBlobData();
        QString text;
        // Binary memo data is shown by its length only: 5000 bytes that are not text give the cell
        // 5000.
        if (!IsText(data, text))
            return QString::number(data.size());
        // Doubles a leading "@", so that ParseCell takes the cell as text and not as a file name;
        // it strips one again.
        return text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    }
    if (type == ftCurrency || type == ftBCD || type == ftUnknown || type > kLastFieldType) {
        // GetData writes the raw field into this buffer, so the buffer must have the field's full
        // size.
        QByteArray bytes(field.Size(), '\0');
        field.GetData(bytes.data());
        return QString::fromLatin1(bytes.toHex());
    }
    return field.GetAsWideString();
}

} // namespace

// A scan over the characters with one state, inside or outside quotes. Commas and line ends count
// only outside; a quote may open anywhere in a cell, not just at its start. Rows may differ in
// length, which Import checks.
QList<QStringList> Parse(const QByteArray &utf8, QList<int> *lines)
{
    const QString text = QString::fromUtf8(utf8.startsWith("\xEF\xBB\xBF") ? utf8.mid(3) : utf8);
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false, rowHasContent = false;
    int line = 1, rowLine = 1;
    const auto endRow = [&]() {
        // A row counts once it had any character, even a lone comma or an empty pair of quotes;
        // blank lines leave no row. rows and lines grow together, so that an index fits both.
        if (rowHasContent) {
            row << cell;
            rows << row;
            if (lines)
                *lines << rowLine;
        }
        row.clear();
        cell.clear();
        rowHasContent = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Two quotes in a row stand for one and do not end the quoted part: "a""b" in the
                // file gives the cell a"b.
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                // Line breaks inside quotes belong to the cell but still count, or later rows
                // would report line numbers that are too low.
                if (c == QLatin1Char('\n'))
                    ++line;
                cell += c;
            }
            continue;
        }
        // Moves along over blank lines and then stays at the line where the row starts, however
        // many lines its quoted cells span.
        if (!rowHasContent)
            rowLine = line;
        // Only the CR of a CR LF pair is dropped; a lone CR is kept as part of the cell.
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
            continue;
        if (c == QLatin1Char('\n')) {
            endRow();
            ++line;
        } else if (c == QLatin1Char(',')) {
            row << cell;
            cell.clear();
            rowHasContent = true;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            rowHasContent = true;
        } else {
            cell += c;
            rowHasContent = true;
        }
    }
    if (quoted)
        throw Exception(QStringLiteral("line %1: unterminated quoted cell").arg(rowLine));
    // Takes in a last row that has no line end; after a final line end there is nothing left to
    // add.
    endRow();
    return rows;
}

QByteArray Line(const QStringList &cells)
{
    QByteArray line;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (i > 0)
            line += ',';
        QString cell = cells[i];
        // Only cells that Parse would otherwise split or misread are quoted; a"b becomes "a""b".
        if (cell.contains(QLatin1Char(',')) || cell.contains(QLatin1Char('"')) ||
            cell.contains(QLatin1Char('\n')) || cell.contains(QLatin1Char('\r'))) {
            cell.replace(QLatin1String("\""), QLatin1String("\"\""));
            cell = QLatin1Char('"') + cell + QLatin1Char('"');
        }
        line += cell.toUtf8();
    }
    return line;
}

void Import(const QString &csvPath, const QString &outPath)
{
    QFile file;
    OpenRegularFile(file, csvPath);
    const QByteArray csv = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError(
            QStringLiteral("Cannot read file \"%1\". %2").arg(csvPath, file.errorString()));
    // Grows while cells are read: ParseCell adds each memo file it opens.
    QStringList inputs = {csvPath};
    QList<int> lines;
    QList<QStringList> rows;
    try {
        rows = Parse(csv, &lines);
    } catch (const Exception &e) {
        throw Exception(csvPath + QStringLiteral(", ") + e.message());
    }
    if (rows.isEmpty())
        throw Exception(csvPath + QStringLiteral(": no header line"));
    // Builds the exception without throwing it, so that each use reads as "throw fail(...)". row
    // is an index into rows; lines gives the place in the file, which differs once there are blank
    // lines or cells with line breaks.
    const auto fail = [&](int row, const QString &message) {
        return Exception(
            QStringLiteral("%1, line %2: %3").arg(csvPath).arg(lines[row]).arg(message));
    };

    QList<TTableColumn> columns;
    int keys = 0;
    bool keysEnded = false;
    for (const QString &cell : rows[0]) {
        HeaderCell h;
        try {
            h = ParseHeaderCell(cell);
        } catch (const Exception &e) {
            throw fail(0, e.message());
        }
        // The writer gets just the number of key columns, so they must be the leading ones.
        // A:Integer:key,B:Integer,C:Integer:key fails at C.
        if (h.key && keysEnded)
            throw fail(0, QStringLiteral("key column %1 after a column that is not a key")
                              .arg(h.column.name));
        keysEnded = keysEnded || !h.key;
        keys += h.key ? 1 : 0;
        columns << h.column;
    }
    std::unique_ptr<TTableWriter> writer;
    try {
        // An error about the columns as a whole is reported against the header line.
        writer = std::make_unique<TTableWriter>(columns, keys);
    } catch (const Exception &e) {
        throw fail(0, e.message());
    }
    // Memo files named in cells are found relative to the CSV file, not to the current folder.
    const QDir base = QFileInfo(csvPath).absoluteDir();
    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList &cells = rows[r];
        // Checked before the loop below, which uses the same index for cells and columns.
        if (cells.size() != columns.size())
            throw fail(
                int(r),
                QStringLiteral("%1 cells for %2 columns").arg(cells.size()).arg(columns.size()));
        QList<TTableValue> values;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            try {
                values << ParseCell(cells[c], columns[c], base, inputs);
            } catch (const Exception &e) {
                throw fail(int(r),
                           QStringLiteral("column %1: %2").arg(columns[c].name, e.message()));
            }
        }
        try {
            writer->AddRecord(values);
        } catch (const Exception &e) {
            // The writer counts records; the CSV line says more.
            QString message = e.message();
            // "Record 12, " would name a second, different number beside the CSV line.
            message.remove(QRegularExpression(QStringLiteral("^Record \\d+, ")));
            throw fail(int(r), message);
        }
    }
    // Neither the table nor its memo file may replace a file the table was read from.
    CheckOutputFile(outPath, inputs);
    // Both checks must come after the last row, when inputs is complete, and before SaveToFile
    // writes. The memo file is checked only when there is memo data to write.
    if (writer->HasMemo())
        CheckOutputFile(TTableWriter::MemoFileName(outPath), inputs);
    writer->SaveToFile(outPath);
}

// The key columns are the first KeyFieldCount() fields, which gives the order that Import
// requires. The call moves the table's current record and leaves it at the end.
QByteArray Export(TATable &table)
{
    QStringList header;
    for (int i = 0; i < table.FieldCount(); ++i)
        header << HeaderCellOf(table.Field(i), i < table.KeyFieldCount());
    QByteArray out = Line(header) + '\n';
    for (table.First(); !table.Eof(); table.Next()) {
        QStringList cells;
        for (int i = 0; i < table.FieldCount(); ++i)
            cells << CellOf(table.Field(i));
        out += Line(cells) + '\n';
    }
    return out;
}

} // namespace TableCsv
