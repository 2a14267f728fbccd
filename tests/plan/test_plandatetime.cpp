// SPDX-License-Identifier: MIT
#include "plan/plandatetime.h"
#include "util/errors.h"

#include "util/qtprinters.h"

#include <gtest/gtest.h>

namespace {
// 24.12.2008 17:05 as a day count.
const double kChristmasEve = 39806.0 + (17 * 60 + 5) / 1440.0;
} // namespace

// The tolerance of 1e-9 day is about 0.09 ms, so rounding of the minute fraction passes but a
// second off fails. The dotted form is day first; a slashed date is month first with am/pm and day
// first without it, so 12/24 and 24/12 give the same day.
TEST(ParseDateTime, FixedEnglishAndItalianFormsGiveTheSameMoment)
{
    for (const char *text : {"24.12.2008 17:05", "12/24/2008 5:05 pm", "24/12/2008 17:05",
                             "24.12.2008 17:05:00", " 24.12.08  17:05 ", "12/24/2008 05:05 PM"})
        EXPECT_NEAR(ParseDateTime(QString::fromLatin1(text)), kChristmasEve, 1e-9) << text;
    // An empty text and the epoch day 30.12.1899 both give 0, so the result alone does not tell
    // them apart.
    EXPECT_EQ(ParseDateTime(QString()), 0);
    EXPECT_EQ(ParseDateTime(QStringLiteral("30.12.1899")), 0);
    EXPECT_NEAR(ParseDateTime(QStringLiteral("12:00")), 0.5, 1e-12);
    // 12 am is hour 0: 12:30 am lies 30 minutes after midnight, 30 / 1440 of a day.
    EXPECT_NEAR(ParseDateTime(QStringLiteral("12/24/2008 12:30 am")), 39806.0 + 30 / 1440.0, 1e-9);
}

TEST(ParseDateTime, GarbageRaisesTheConversionError)
{
    for (const char *text : {"garbage", "24.12.2008x", "32.12.2008", "24.13.2008",
                             "24.12.2008 24:00", "24/12/2008 13:05 pm", "12/24/2008 5:61 pm",
                             "1.2.3.4", ".", "24..2008", "17", "24.12.2008 17:05 18:00"}) {
        try {
            ParseDateTime(QString::fromLatin1(text));
            // Reached when no exception came, which would otherwise pass unnoticed.
            ADD_FAILURE() << text;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("'%1' is not a valid date and time").arg(QLatin1String(text)));
        }
    }
}

TEST(FormatPlanDateTime, FixedFormatLeavesOutMidnight)
{
    EXPECT_EQ(FormatPlanDateTime(kChristmasEve), QStringLiteral("24.12.2008 17:05:00"));
    EXPECT_EQ(FormatPlanDateTime(39806.0), QStringLiteral("24.12.2008"));
    EXPECT_EQ(FormatPlanDateTime(39806.0 + 1.0 / 86400), QStringLiteral("24.12.2008 00:00:01"));
    // Before the epoch the fraction still counts forward from midnight: -1.25 is day -1 plus 0.25
    // day, so 06:00 on 29.12.1899 and not 18:00 the day before.
    EXPECT_EQ(FormatPlanDateTime(-1.25), QStringLiteral("29.12.1899 06:00:00"));
    EXPECT_NEAR(ParseDateTime(FormatPlanDateTime(-1.25)), -1.25, 1e-9);
    EXPECT_EQ(PlanDateTimeToQDateTime(kChristmasEve), QDateTime(QDate(2008, 12, 24), QTime(17, 5)));
    EXPECT_NEAR(QDateTimeToPlanDateTime(QDateTime(QDate(2008, 12, 24), QTime(17, 5))),
                kChristmasEve, 1e-9);
}
