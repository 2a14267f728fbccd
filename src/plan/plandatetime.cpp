// SPDX-License-Identifier: MIT
#include "plan/plandatetime.h"

#include "util/errors.h"

#include <QHash>
#include <cmath>

namespace {

// Converts plan date-times, doubles that count days from 1899-12-30, from and to text and
// QDateTime, and writes QDateTime values as ISO text. Parsing runs from ParseDateTime, which picks
// the separator and field order, through tryParse to scanDate and scanTime, which advance one
// shared Cursor. Formatting and the QDateTime conversions take a value apart with splitValue;
// joinValue builds one with the same sign rule, so the two have to change together. UTC conversion
// relies on a per-thread cache of local clock offsets.
const QDate kEpoch(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;

// Splits a day count into whole days and milliseconds of the day, the fraction counted
// forward from midnight also for days before the epoch.
void splitValue(double value, qint64 &days, qint64 &ms)
{
    // The sign stays with the day while fabs makes the time positive: -1.25 gives day -1 and
    // 21600000 ms, which is 1899-12-29 06:00.
    days = qint64(std::trunc(value));
    ms = qint64(std::llround(std::fabs(value - double(days)) * double(kMsPerDay)));
    // Rounding to milliseconds can fill the day: 1.9999999999 gives 86400000 ms and is carried
    // over to day 2 with 0 ms.
    if (ms >= kMsPerDay) {
        days += value < 0 ? -1 : 1;
        ms -= kMsPerDay;
    }
}

double joinValue(const QDate &date, int ms)
{
    const double days = double(kEpoch.daysTo(date));
    const double fraction = double(ms) / double(kMsPerDay);
    // Before the epoch the time is subtracted, because the size of the fraction is the time of
    // day: day -1 at 06:00 is -1.25, not -0.75.
    return days < 0 ? days - fraction : days + fraction;
}

struct Cursor
{
    QStringView text;
    qsizetype pos = 0;

    bool atEnd() const { return pos >= text.size(); }
    // The null character returned at the end equals none of the separators, so take() fails there
    // without an end check of its own.
    QChar peek() const { return atEnd() ? QChar() : text[pos]; }
    void skipBlanks()
    {
        while (!atEnd() && text[pos] == QLatin1Char(' '))
            ++pos;
    }
    // Reads 1 to maxDigits decimal digits; returns -1 when there is none.
    int number(int maxDigits, int *digits = nullptr)
    {
        int value = 0;
        int count = 0;
        // isDigit also accepts digits of other scripts, for which subtracting '0' gives no digit
        // value, hence the ASCII limit. Digits beyond maxDigits stay unread for the next step.
        while (!atEnd() && count < maxDigits && text[pos].isDigit() && text[pos].unicode() < 128) {
            value = value * 10 + (text[pos].unicode() - u'0');
            ++pos;
            ++count;
        }
        if (digits)
            *digits = count;
        return count == 0 ? -1 : value;
    }
    bool take(QChar c)
    {
        if (peek() != c)
            return false;
        ++pos;
        return true;
    }
};

int expandYear(int year, int digits)
{
    // Decided by the number of digits, not the value: "0024" stays the year 24, while "24" is
    // expanded.
    if (digits > 2)
        return year;
    // Two-digit years fall in the 100 years starting 50 years before the current year.
    const int base = QDate::currentDate().year() - 50;
    // If the current year is 2024, base is 1974: 80 becomes 1980 and stays, while 30 becomes 1930,
    // falls below base and ends as 2030.
    year += base / 100 * 100;
    if (year < base)
        year += 100;
    return year;
}

enum class Order { DayMonthYear, MonthDayYear };

// Date part: two or three numbers separated by sep; two numbers take the current year.
bool scanDate(Cursor &c, QChar sep, Order order, QDate &date)
{
    const qsizetype start = c.pos;
    int n[3] = {-1, -1, -1};
    int yearDigits = 4;
    n[0] = c.number(4);
    if (n[0] < 0 || !c.take(sep)) {
        // Going back to the start tells tryParse that no date is present, as in "10:30". The later
        // failures leave the position advanced, which tryParse takes as a malformed date and
        // rejects.
        c.pos = start;
        return false;
    }
    n[1] = c.number(4);
    if (n[1] < 0)
        return false;
    // The current year only when the text leaves the year out: asking for today's date reads
    // the time zone, which is costly per call.
    int year = 0;
    if (c.take(sep)) {
        n[2] = c.number(4, &yearDigits);
        if (n[2] < 0)
            return false;
        year = expandYear(n[2], yearDigits);
    } else {
        year = QDate::currentDate().year();
    }
    const int day = order == Order::DayMonthYear ? n[0] : n[1];
    const int month = order == Order::DayMonthYear ? n[1] : n[0];
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day))
        return false;
    date = QDate(year, month, day);
    return true;
}

// Time part: h[:m[:s[.z]]] with an optional AM/PM marker (always allowed, as the locale
// readers accept it).
bool scanTime(Cursor &c, int &ms)
{
    const int hour = c.number(2);
    if (hour < 0)
        return false;
    int minute = 0, second = 0, milli = 0;
    if (c.take(QLatin1Char(':'))) {
        minute = c.number(2);
        if (minute < 0)
            return false;
        if (c.take(QLatin1Char(':'))) {
            second = c.number(2);
            if (second < 0)
                return false;
            if (c.take(QLatin1Char('.'))) {
                milli = c.number(3);
                if (milli < 0)
                    return false;
            }
        }
    } else {
        // A lone number is a time only with an AM/PM marker.
        c.skipBlanks();
        const QStringView rest = c.text.mid(c.pos);
        if (!rest.startsWith(QLatin1String("am"), Qt::CaseInsensitive) &&
            !rest.startsWith(QLatin1String("pm"), Qt::CaseInsensitive))
            return false;
    }
    c.skipBlanks();
    int h = hour;
    const QStringView rest = c.text.mid(c.pos);
    const bool am = rest.startsWith(QLatin1String("am"), Qt::CaseInsensitive);
    const bool pm = rest.startsWith(QLatin1String("pm"), Qt::CaseInsensitive);
    if (am || pm) {
        if (hour < 1 || hour > 12)
            return false;
        // The remainder turns 12 into 0 first, so 12 am is hour 0, 12 pm is hour 12 and 3 pm is
        // hour 15.
        h = hour % 12 + (pm ? 12 : 0);
        c.pos += 2;
    }
    if (h > 23 || minute > 59 || second > 59)
        return false;
    ms = ((h * 60 + minute) * 60 + second) * 1000 + milli;
    return true;
}

bool tryParse(QStringView text, QChar dateSep, Order order, double &value)
{
    Cursor c{text};
    c.skipBlanks();
    const qsizetype start = c.pos;
    QDate date;
    const bool haveDate = scanDate(c, dateSep, order, date);
    if (!haveDate && c.pos != start)
        return false;
    int ms = 0;
    c.skipBlanks();
    // Whatever follows the date has to be a complete time with only blanks after it; without a
    // date, a time is required.
    if (!c.atEnd()) {
        if (!scanTime(c, ms))
            return false;
        c.skipBlanks();
        if (!c.atEnd())
            return false;
    } else if (!haveDate) {
        return false;
    }
    // "31.12.1899 06:00" becomes 1.25; a time alone gives just the fraction, so "06:00" becomes
    // 0.25.
    value = haveDate ? joinValue(date, ms) : double(ms) / double(kMsPerDay);
    return true;
}

} // namespace

// Both bounds are exclusive so that times on the first and last day pass: -693593.75 is 0001-01-01
// 18:00, with the time counted away from zero.
bool IsValidPlanDateTime(double value)
{
    // 0001-01-01 to 9999-12-31 end of day.
    return std::isfinite(value) && value > -693594.0 && value < 2958466.0;
}

QString FormatPlanDateTime(double value)
{
    if (!IsValidPlanDateTime(value))
        return QString::number(value);
    qint64 days = 0, ms = 0;
    splitValue(value, days, ms);
    const QDate date = kEpoch.addDays(days);
    QString text = date.toString(QStringLiteral("dd.MM.yyyy"));
    // Midnight is written as the date alone. Milliseconds are cut off, not rounded, so half a
    // second past midnight still adds " 00:00:00".
    if (ms != 0) {
        const qint64 seconds = ms / 1000;
        text += QString::asprintf(" %.2lld:%.2lld:%.2lld", seconds / 3600, seconds / 60 % 60,
                                  seconds % 60);
    }
    return text;
}

double ParseDateTime(const QString &text)
{
    return ParseDateTime(QStringView(text));
}

double ParseDateTime(QStringView text)
{
    // Only a text without characters means 0; one of blanks alone reaches tryParse and raises the
    // error.
    if (text.isEmpty())
        return 0;
    double value = 0;
    bool ok = false;
    // With slashes, an AM/PM marker anywhere in the text switches the order: "3/4/2020" is 3
    // April, but "3/4/2020 5:00 PM" is 4 March at 17:00.
    if (!text.contains(QLatin1Char('/'))) {
        ok = tryParse(text, QLatin1Char('.'), Order::DayMonthYear, value);
    } else if (text.contains(QLatin1String("am"), Qt::CaseInsensitive) ||
               text.contains(QLatin1String("pm"), Qt::CaseInsensitive)) {
        ok = tryParse(text, QLatin1Char('/'), Order::MonthDayYear, value);
    } else {
        ok = tryParse(text, QLatin1Char('/'), Order::DayMonthYear, value);
    }
    if (!ok)
        throw EConvertError(PlatformText::invalidDateTime(text.toString()));
    return value;
}

QDateTime PlanDateTimeToQDateTime(double value)
{
    if (!IsValidPlanDateTime(value))
        return QDateTime();
    qint64 days = 0, ms = 0;
    splitValue(value, days, ms);
    return QDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// On false, date and msOfDay keep what the caller had in them.
bool SplitPlanDateTime(double value, QDate &date, int &msOfDay)
{
    if (!IsValidPlanDateTime(value))
        return false;
    qint64 days = 0, ms = 0;
    splitValue(value, days, ms);
    date = kEpoch.addDays(days);
    msOfDay = int(ms);
    return true;
}

// Takes the date and clock time as dateTime shows them in its own time zone, without converting: a
// UTC input yields the UTC clock reading.
double QDateTimeToPlanDateTime(const QDateTime &dateTime)
{
    return joinValue(dateTime.date(), dateTime.time().msecsSinceStartOfDay());
}

namespace {
// The local clock's offset from UTC on a day, and whether the clock skips or repeats time on it.
struct DayOffset
{
    int offsetFromUtc = 0;
    bool clockJumps = false;
};

// The returned reference points into the calling thread's cache and may dangle after the next
// call, which can clear or regrow the table; use it at once. Entries stay until the table reaches
// 65536 days, so a time zone change while the thread runs is not seen for days already held.
const DayOffset &dayOffset(const QDate &day)
{
    thread_local QHash<qint64, DayOffset> days;
    const qint64 key = day.toJulianDay();
    auto it = days.constFind(key);
    if (it == days.cend()) {
        if (days.size() >= 1 << 16)
            days.clear();
        DayOffset info;
        info.offsetFromUtc = day.startOfDay().offsetFromUtc();
        // A jump shows as different offsets at the starts of this day and the next.
        info.clockJumps = info.offsetFromUtc != day.addDays(1).startOfDay().offsetFromUtc();
        it = days.insert(key, info);
    }
    return *it;
}

void appendTwoDigits(std::string &out, int value)
{
    out += char('0' + value / 10 % 10);
    out += char('0' + value % 10);
}
} // namespace

QDateTime PlanDateTimeToUtc(double value)
{
    QDate day;
    int ms = 0;
    if (!SplitPlanDateTime(value, day, ms))
        return QDateTime();
    // On a day without a jump of the local clock the day's offset gives the same instant.
    const DayOffset &offset = dayOffset(day);
    // The local clock reading is labelled as UTC and then shifted: with an offset of 3600 seconds,
    // 10:00 becomes 09:00 UTC.
    if (!offset.clockJumps)
        return QDateTime(day, QTime::fromMSecsSinceStartOfDay(ms), Qt::UTC)
            .addSecs(-offset.offsetFromUtc);
    // On a jump day the offset depends on the time of day, so Qt converts this particular instant.
    return PlanDateTimeToQDateTime(value).toUTC();
}

bool LocalClockJumpsOn(const QDate &day)
{
    return dayOffset(day).clockJumps;
}

void AppendIsoDateTime(std::string &out, const QDateTime &dateTime)
{
    const QDate day = dateTime.date();
    // The digit pairs below need a four-digit year: 2024 is written as 20 and 24. Neither path
    // adds milliseconds or a zone suffix, so the caller has to know which zone the text is in.
    if (!dateTime.isValid() || day.year() < 1000 || day.year() > 9999) {
        out += dateTime.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toStdString();
        return;
    }
    const QTime time = dateTime.time();
    appendTwoDigits(out, day.year() / 100);
    appendTwoDigits(out, day.year() % 100);
    out += '-';
    appendTwoDigits(out, day.month());
    out += '-';
    appendTwoDigits(out, day.day());
    out += 'T';
    appendTwoDigits(out, time.hour());
    out += ':';
    appendTwoDigits(out, time.minute());
    out += ':';
    appendTwoDigits(out, time.second());
}
