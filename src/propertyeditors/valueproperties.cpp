// SPDX-License-Identifier: MIT
#include "propertyeditors/valueproperties.h"

#include "props/propertyinfo.h"
#include "props/widetypeinfo.h"
#include "util/errors.h"
#include "util/textutils.h"

#include <QDateTime>
#include <QLocale>
#include <cmath>

// --- floats ----------------------------------------------------------------------------------

QString TFloatProperty::ValueText()
{
    const TWideTypeInfo *type = Type();
    // Used when there is no type or it is neither single nor double. Fewer digits hide the noise
    // of the narrower type: a single holding 0.1 shows as 0.1 with 7 digits, but as
    // 0.100000001490116 with 15.
    int digits = 18;
    if (type && type->FloatType() == ftSingle)
        digits = 7;
    else if (type && type->FloatType() == ftDouble)
        digits = 15;
    return QLocale().toString(Value().toDouble(), 'g', digits);
}

void TFloatProperty::SetValueText(const QString &text)
{
    bool ok = false;
    const double value = QLocale().toDouble(text.trimmed(), &ok);
    // QLocale also reads texts such as "inf" and "nan" successfully, so ok alone would let them
    // through to the property.
    if (!ok || !std::isfinite(value))
        throw EConvertError(PlatformText::invalidFloat(text));
    SetFloatValue(value);
}

// --- strings ---------------------------------------------------------------------------------

QString TStringProperty::ValueText()
{
    return Value().toString();
}

void TStringProperty::SetValueText(const QString &text)
{
    SetVariantValue(QVariant(text));
}

int TStringProperty::MaxLength() const
{
    const TWideTypeInfo *type = Type();
    // Without a type the limit is 255, the same as for the remaining kinds.
    if (type && (type->Kind == tkString || type->Kind == 10 || type->Kind == tkWString))
        return 0; // unlimited
    return 255;
}

void TStringListProperty::SetValueText(const QString &text)
{
    // Only a lone asterisk is refused; "a*" passes. As in the other list editors, nothing but
    // InvalidPropertyValue leaving the method keeps the bad text from being stored.
    if (text == QLatin1String("*"))
        InvalidPropertyValue();
    TStringProperty::SetValueText(text);
}

void TVideoListProperty::SetValueText(const QString &text)
{
    // Checks characters, not structure: "a,,b" passes while "a, b" fails on its blank. Empty text
    // has nothing to check and is stored.
    for (const QChar c : text)
        if (c != u',' && !c.isLetterOrNumber() && c != u'*' && c != u'+')
            InvalidPropertyValue();
    TStringProperty::SetValueText(text);
}

void TIntegerListProperty::SetValueText(const QString &text)
{
    // Splitting an empty text yields one empty item, which the loop would refuse; this test is
    // what allows an empty list. "1,,2" and "1," are refused.
    if (!text.isEmpty()) {
        for (const QString &item : text.split(u',')) {
            if (item.isEmpty())
                InvalidPropertyValue();
            try {
                // The number itself is discarded, only the exception matters; the text is stored
                // as typed.
                StrToInt(item);
            } catch (const EConvertError &) {
                InvalidPropertyValue();
            }
        }
    }
    TStringProperty::SetValueText(text);
}

// Each item is trimmed and replaced by the table's own spelling. Empty text succeeds with an empty
// result, and normalized is left unchanged on failure.
bool TLanguageListProperty::NormalizeLanguageList(const QString &text, QString &normalized)
{
    QStringList names;
    if (!text.isEmpty()) {
        for (const QString &item : text.split(u',')) {
            const QString wanted = item.trimmed();
            QString found;
            for (int code = 0; code < LanguageCount && found.isEmpty(); ++code) {
                const QString name = LanguageName(code);
                // Codes without a name are skipped; otherwise the empty item in "german,,english"
                // would match one of them instead of failing.
                if (!name.isEmpty() && name.compare(wanted, Qt::CaseInsensitive) == 0)
                    found = name;
            }
            if (found.isEmpty())
                return false;
            names.append(found);
        }
    }
    normalized = names.join(u',');
    return true;
}

void TLanguageListProperty::SetValueText(const QString &text)
{
    QString normalized;
    if (!NormalizeLanguageList(text, normalized))
        InvalidPropertyValue();
    TStringProperty::SetValueText(normalized);
}

namespace {

bool isInteger(const QString &text)
{
    try {
        StrToInt(text);
        return true;
    } catch (const EConvertError &) {
        return false;
    }
}

} // namespace

void TPercentageProperty::SetValueText(const QString &text)
{
    // A plain integer of either sign is accepted as it is. Otherwise the last character is cut off
    // and the rest must be a non-negative integer: "50%" is checked as "50", and "-5%" is refused
    // although "-5" passes.
    if (!isInteger(text)) {
        if (!text.contains(u'%'))
            InvalidPropertyValue();
        const QString rest = text.left(text.size() - 1);
        if (!isInteger(rest) || StrToInt(rest) < 0)
            InvalidPropertyValue();
    }
    TStringProperty::SetValueText(text);
}

// --- dates and times -------------------------------------------------------------------------

namespace {

const QDate kDayZero(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

// Returns the first character that is no letter, digit, blank or quote: "dd.MM.yyyy" gives a dot.
// A format without such a character gives the fallback.
QChar separatorOf(const QString &format, QChar fallback)
{
    for (const QChar c : format)
        if (!c.isLetterOrNumber() && !c.isSpace() && c != u'\'')
            return c;
    return fallback;
}

QChar dateSeparator()
{
    return separatorOf(QLocale().dateFormat(QLocale::ShortFormat), u'/');
}

QChar timeSeparator()
{
    return separatorOf(QLocale().timeFormat(QLocale::ShortFormat), u':');
}

QString dateFormat()
{
    // Only the separator follows the locale; the order stays day, month, year, which readDate
    // tries first.
    const QChar s = dateSeparator();
    return QStringLiteral("dd%1MM%1yyyy").arg(s);
}

QString timeFormat()
{
    const QChar s = timeSeparator();
    return QStringLiteral("hh%1mm%1ss").arg(s);
}

bool readDate(const QString &text, QDate &date)
{
    const QString t = text.trimmed();
    const QChar s = dateSeparator();
    // The order decides ambiguous texts: "3/4/2024" is 3 April even where the locale puts the
    // month first, because the locale's own format comes last.
    for (const QString &format :
         {QStringLiteral("d%1M%1yyyy").arg(s), QStringLiteral("d%1M%1yy").arg(s),
          QLocale().dateFormat(QLocale::ShortFormat)}) {
        date = QDate::fromString(t, format);
        if (date.isValid()) {
            // Qt reads a two-digit year as 19xx, so whole centuries are added without passing the
            // current year. In 2025, "24" becomes 1924, then 1924 + 100 * (101 / 100) = 2024,
            // while "30" stays 1930 because 95 / 100 is 0.
            if (format.endsWith(QLatin1String("yy")) && !format.endsWith(QLatin1String("yyyy")))
                date = date.addYears(100 * ((QDate::currentDate().year() - date.year()) / 100));
            return true;
        }
    }
    date = QLocale().toDate(t, QLocale::ShortFormat);
    return date.isValid();
}

bool readTime(const QString &text, QTime &time)
{
    const QString t = text.trimmed();
    const QChar s = timeSeparator();
    // Seconds may be left out and count as zero; milliseconds are read after a dot. The locale's
    // long and short forms are tried only when these three fail.
    for (const QString &format : {QStringLiteral("h%1m%1s").arg(s), QStringLiteral("h%1m").arg(s),
                                  QStringLiteral("h%1m%1s.z").arg(s)}) {
        time = QTime::fromString(t, format);
        if (time.isValid())
            return true;
    }
    time = QLocale().toTime(t, QLocale::LongFormat);
    if (!time.isValid())
        time = QLocale().toTime(t, QLocale::ShortFormat);
    return time.isValid();
}

double dayOf(const QDate &date)
{
    return double(kDayZero.daysTo(date));
}

double fractionOf(const QTime &time)
{
    // 18:00 is 64800000 ms, which gives 0.75.
    return time.msecsSinceStartOfDay() / kMsPerDay;
}

} // namespace

double PropertyDates::FromDateTime(const QDateTime &value)
{
    // An invalid value has an invalid date and time, for which Qt returns 0 days and 0 ms, so the
    // result is 0, the number the text functions show as empty.
    return dayOf(value.date()) + fractionOf(value.time());
}

QDateTime PropertyDates::ToDateTime(double days)
{
    // The bound, roughly 8200 years either way, keeps the conversions below in range. Callers get
    // an invalid QDateTime, which the text functions turn into an empty string.
    if (!std::isfinite(days) || std::fabs(days) > 3.0e6)
        return QDateTime();
    // Rounding down keeps the fraction non-negative before day zero too: -1.25 splits into day -2
    // and 0.75, which is 28 December 1899, 18:00. FromDateTime adds them back to -1.25.
    const double whole = std::floor(days);
    const QDate date = kDayZero.addDays(qint64(whole));
    const int ms = int(std::llround((days - whole) * kMsPerDay)) % 86400000;
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(ms));
}

QString PropertyDates::DateText(double days)
{
    // Zero counts as no value, matching the setters of the date and time editors, which store 0.0
    // for empty text.
    if (days == 0)
        return QString();
    const QDateTime value = ToDateTime(days);
    return value.isValid() ? value.date().toString(dateFormat()) : QString();
}

QString PropertyDates::TimeText(double days)
{
    if (days == 0)
        return QString();
    const QDateTime value = ToDateTime(days);
    return value.isValid() ? value.time().toString(timeFormat()) : QString();
}

QString PropertyDates::DateTimeText(double days)
{
    if (days == 0)
        return QString();
    const QDateTime value = ToDateTime(days);
    if (!value.isValid())
        return QString();
    const QString date = value.date().toString(dateFormat());
    // Midnight is left out: with "/" and ":" as separators, 2.0 gives "01/01/1900" and 2.5 gives
    // "01/01/1900 12:00:00". ParseDateTime reads a lone date as midnight, so both forms survive a
    // round trip.
    if (value.time().msecsSinceStartOfDay() == 0)
        return date;
    return date + u' ' + value.time().toString(timeFormat());
}

double PropertyDates::ParseDate(const QString &text)
{
    QDate date;
    if (!readDate(text, date))
        throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(text));
    return dayOf(date);
}

double PropertyDates::ParseTime(const QString &text)
{
    QTime time;
    if (!readTime(text, time))
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    return fractionOf(time);
}

double PropertyDates::ParseDateTime(const QString &text)
{
    const QString t = text.trimmed();
    // Only the first blank separates date from time, so a later one, as before an AM/PM mark,
    // stays in the time part. A date that itself contains blanks can't be read here.
    const qsizetype blank = t.indexOf(u' ');
    QDate date;
    QTime time(0, 0);
    const bool ok = blank < 0 ? readDate(t, date)
                              : readDate(t.left(blank), date) && readTime(t.mid(blank + 1), time);
    if (!ok)
        throw EConvertError(PlatformText::invalidDateTime(text));
    return dayOf(date) + fractionOf(time);
}

QString TDateProperty::ValueText()
{
    // Dropping the time of day first makes a value such as 0.75 count as zero and show as empty.
    return PropertyDates::DateText(std::floor(Value().toDouble()));
}

void TDateProperty::SetValueText(const QString &text)
{
    // Stores a whole day number, so a time of day held before is lost. Text of blanks only isn't
    // empty here and goes to the parser.
    SetFloatValue(text.isEmpty() ? 0.0 : PropertyDates::ParseDate(text));
}

QString TTimeProperty::ValueText()
{
    return PropertyDates::TimeText(Value().toDouble());
}

void TTimeProperty::SetValueText(const QString &text)
{
    // Stores the bare fraction; a day part in the old value isn't kept.
    SetFloatValue(text.isEmpty() ? 0.0 : PropertyDates::ParseTime(text));
}

QString TDateTimeProperty::ValueText()
{
    return PropertyDates::DateTimeText(Value().toDouble());
}

void TDateTimeProperty::SetValueText(const QString &text)
{
    SetFloatValue(text.isEmpty() ? 0.0 : PropertyDates::ParseDateTime(text));
}
