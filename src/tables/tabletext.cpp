// SPDX-License-Identifier: MIT
#include "tables/tabletext.h"

#include "util/cp1252.h"
#include "util/errors.h"

#include <QLocale>
#include <array>
#include <cmath>

namespace TableText {
namespace {
// Converts stored table bytes to and from QString, and date serials to and from QDateTime or the
// user's date text. Encode and Decode share one marker, EF BB BF, so a text stored as UTF-8 is
// recognised when read back. The serial functions count days from the epoch below, and
// FormatSerial and ParseSerial build on them with the patterns of the default QLocale.
const QDateTime &Epoch()
{
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return epoch;
}

QString LongTimeFormat(const QLocale &locale)
{
    // Qt's long time format carries the time zone, which a stored time does not have.
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}
} // namespace

QString Decode(const char *data, qsizetype size)
{
    if (size >= 3 && uint8_t(data[0]) == 0xEF && uint8_t(data[1]) == 0xBB &&
        uint8_t(data[2]) == 0xBF)
        return QString::fromUtf8(data + 3, size - 3);
    // Without bytes 0x80 to 0x9F the code page is Latin-1, which Qt converts fastest.
    unsigned high = 0;
    // The mask singles out 0x80 to 0x9F: 0x93 & 0xE0 is 0x80, while 0xE9 & 0xE0 is 0xE0.
    for (qsizetype i = 0; i < size; ++i)
        high |= unsigned((uint8_t(data[i]) & 0xE0) == 0x80);
    if (!high)
        return QString::fromLatin1(data, size);
    // Each byte becomes exactly one UTF-16 unit, so the loop fills the whole uninitialized text.
    QString text(size, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    for (qsizetype i = 0; i < size; ++i)
        out[i] = Cp1252::ToUnicode(uint8_t(data[i]));
    return text;
}

QByteArray Encode(const QString &text)
{
    QByteArray bytes(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = Cp1252::FromUnicode(text.at(i).unicode());
        // One character without a byte discards the work so far; the two encodings cannot be mixed
        // in one string.
        if (b < 0)
            return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        bytes[i] = char(b);
    }
    return bytes;
}

double DateTimeToSerial(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    const qint64 days = Epoch().date().daysTo(value.date());
    const double fraction = value.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the fraction counts away from day 0 (-1.25 is 29 Dec 1899, 06:00).
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

QDateTime SerialToDateTime(double serial)
{
    // NaN, infinities and far-off days give an invalid value, which FormatSerial prints as a plain
    // number.
    if (!std::isfinite(serial) || std::fabs(serial) > 3e6)
        return {};
    // Truncation towards zero mirrors DateTimeToSerial: -1.25 gives day -1 and 0.25, hence 06:00.
    const double days = std::trunc(serial);
    const qint64 ms = std::llround(std::fabs(serial - days) * 86400000.0);
    QDate date = Epoch().date().addDays(qint64(days));
    // Rounding can reach a full day: 0.9999999999 gives 86400000 ms, which no QTime holds, so it
    // becomes midnight of the next day.
    if (ms >= 86400000)
        return QDateTime(date.addDays(1), QTime(0, 0), Qt::UTC);
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)), Qt::UTC);
}

QString FormatSerial(double serial)
{
    const QLocale locale;
    const QDateTime value = SerialToDateTime(serial);
    if (!value.isValid())
        return QString::number(serial);
    QString text = locale.toString(value.date(), QLocale::ShortFormat);
    if (value.time() != QTime(0, 0))
        text += QLatin1Char(' ') + locale.toString(value.time(), LongTimeFormat(locale));
    return text;
}

double ParseSerial(const QString &text)
{
    const QLocale locale;
    const QString t = text.trimmed();
    const QString date = locale.dateFormat(QLocale::ShortFormat);
    const QString time = LongTimeFormat(locale);
    const QString shortTime = locale.timeFormat(QLocale::ShortFormat);
    // Text with both parts is tried first, with the long time pattern before the short one.
    for (const QString &format :
         {date + QLatin1Char(' ') + time, date + QLatin1Char(' ') + shortTime}) {
        const QDateTime value = locale.toDateTime(t, format);
        if (value.isValid())
            return DateTimeToSerial(value);
    }
    const QDate d = locale.toDate(t, date);
    if (d.isValid())
        return DateTimeToSerial(QDateTime(d, QTime(0, 0)));
    // A time alone gives just the fraction, so 18:00 becomes 0.75.
    for (const QString &format : {time, shortTime}) {
        const QTime value = locale.toTime(t, format);
        if (value.isValid())
            return value.msecsSinceStartOfDay() / 86400000.0;
    }
    throw EConvertError(PlatformText::invalidDateTime(text));
}

} // namespace TableText
