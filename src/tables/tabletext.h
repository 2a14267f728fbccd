// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// Text storage of course tables: 8-bit strings that hold Windows-1252, or UTF-8 behind the byte
// order mark EF BB BF when a text has characters outside that code page. Also the date serial
// of date and time fields (days since 30 December 1899, fraction = time of day).
namespace TableText {

// Decodes a stored string: UTF-8 after a leading byte order mark, otherwise Windows-1252.
QString Decode(const char *data, qsizetype size);
inline QString Decode(const QByteArray &bytes)
{
    return Decode(bytes.constData(), bytes.size());
}

// Encodes a text the way the tables store it: Windows-1252 when every character has a byte in
// that code page, otherwise the byte order mark followed by UTF-8.
QByteArray Encode(const QString &text);

// Date serial <-> QDateTime (local, no time zone conversion). An invalid QDateTime gives 0.
double DateTimeToSerial(const QDateTime &value);
QDateTime SerialToDateTime(double serial);

// The user's short date format followed by a blank and the long time format, the time left out
// when it is exactly midnight.
QString FormatSerial(double serial);
// Parses text in the user's date and time formats (date and time, date alone or time alone);
// EConvertError "'%s' is not a valid date and time" otherwise.
double ParseSerial(const QString &text);

} // namespace TableText
