// SPDX-License-Identifier: MIT
#pragma once

// Date-times of plan documents: a double counting days since 1899-12-30, the time of day as
// its fraction. The fixed text form is "dd.MM.yyyy hh:mm:ss", the time left out at midnight.

#include <QDateTime>
#include <QString>
#include <string>

// Whether value lies within the years 1 to 9999.
bool IsValidPlanDateTime(double value);

// Text of a date-time in the fixed format ("24.12.2008 17:05:00", "24.12.2008").
QString FormatPlanDateTime(double value);

// Reads a date-time. Empty text gives 0. Text without "/" is read in the fixed format
// (d.M.y with an optional h:m[:s[.z]] time, or a time alone); text with "/" holding "am" or
// "pm" is read month first (12/24/2008 5:05 pm), other text with "/" day first (24/12/2008
// 17:05). Two-digit years fall within 50 years of the current year. Anything else raises
// EConvertError "'%s' is not a valid date and time".
double ParseDateTime(const QString &text);
double ParseDateTime(QStringView text);

// Conversions between the day count and QDateTime (local, no time zone shift).
QDateTime PlanDateTimeToQDateTime(double value);
// The calendar date and the milliseconds of the day that a valid value names, as written, without
// the local time zone (PlanDateTimeToQDateTime moves times that the local clock skips); false
// for an invalid value.
bool SplitPlanDateTime(double value, QDate &date, int &msOfDay);
double QDateTimeToPlanDateTime(const QDateTime &dateTime);

// Converting from local time asks the time zone each time (the system reads its files, under a
// lock): the local clock's offset of each day is kept per thread, and only the days on which the
// clock skips or repeats time are converted through the time zone.
// The instant a plan date-time names, in UTC; invalid for an invalid value.
QDateTime PlanDateTimeToUtc(double value);
// Whether the local clock skips or repeats time on day.
bool LocalClockJumpsOn(const QDate &day);
// Appends "yyyy-MM-ddTHH:mm:ss" of dateTime, digit by digit for the years of four digits.
void AppendIsoDateTime(std::string &out, const QDateTime &dateTime);
