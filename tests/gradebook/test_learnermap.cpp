// SPDX-License-Identifier: MIT
#include "gradebook/gradebookplan.h"
#include "gradebook/learnermap.h"
#include "plan/plandatetime.h"

#include "util/errors.h"

#include <QDateTime>
#include <ctime>
#include <gtest/gtest.h>

TEST(LearnerMap, ReadsTheColumnsByNameWhateverTheSpreadsheetWrote)
{
    // A byte order mark, CRLF, columns in another order and in capitals, a quoted field with a
    // comma, a quote and a line break, a missing trailing field and a blank line.
    const QByteArray bytes = "\xEF\xBB\xBF"
                             "Section,USERNAME,email,id_number\r\n"
                             "\"7b, \"\"blue\"\"\nwing\",anna,anna@school.example,S-1\r\n"
                             "\r\n"
                             "8a,zoë\r\n";
    const TLearnerMap map = TLearnerMap::Parse(bytes, QStringLiteral("m.csv"));
    ASSERT_EQ(map.Size(), 2u);
    const TLearner *anna = map.Find(QStringLiteral("anna"));
    ASSERT_TRUE(anna);
    EXPECT_EQ(anna->section, QStringLiteral("7b, \"blue\"\nwing"));
    EXPECT_EQ(anna->email, QStringLiteral("anna@school.example"));
    EXPECT_EQ(anna->idNumber, QStringLiteral("S-1"));
    EXPECT_EQ(anna->sisUserId, QString());
    const TLearner *zoe = map.Find(QStringLiteral("zoë"));
    ASSERT_TRUE(zoe);
    EXPECT_EQ(zoe->section, QStringLiteral("8a"));
    EXPECT_EQ(zoe->email, QString());
    // User names are compared exactly.
    EXPECT_EQ(map.Find(QStringLiteral("Anna")), nullptr);
}

TEST(LearnerMap, RefusesMapsThatWouldMisplaceALearner)
{
    const std::pair<QByteArray, QString> cases[] = {
        {"", QStringLiteral("learner map \"m.csv\": no header line")},
        {"email\nx@y\n", QStringLiteral("learner map \"m.csv\", line 1: no \"username\" column")},
        {"username,mail\n", QStringLiteral("learner map \"m.csv\", line 1: unknown column \"mail\" "
                                           "(the columns are username, email, id_number, "
                                           "sis_user_id, sis_login_id, section)")},
        {"username,Username\n",
         QStringLiteral("learner map \"m.csv\", line 1: the column \"username\" is named twice")},
        {"username,email\nanna,a@b\nbob\nanna,c@d\n",
         QStringLiteral("learner map \"m.csv\", line 4: \"anna\" is listed twice")},
        {"username,email\n\"a\nb\",x\n,y\n",
         QStringLiteral("learner map \"m.csv\", line 4: no username")},
        {"username\nanna,extra\n",
         QStringLiteral("learner map \"m.csv\", line 2: 2 fields, the header names 1")},
    };
    for (const auto &[bytes, message] : cases) {
        SCOPED_TRACE(bytes.toStdString());
        try {
            TLearnerMap::Parse(bytes, QStringLiteral("m.csv"));
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), message);
        }
    }
}

TEST(GradebookFigures, PercentsInTenthsDurationsAndDates)
{
    struct Tenths
    {
        qint64 sum, count;
        const char *text; // nullptr: none
    };
    const Tenths tenths[] = {{141, 3, "47.0"},
                             {170, 3, "56.6"},
                             {169, 2, "84.5"},
                             {1, 3, "0.3"},
                             {2, 3, "0.6"},
                             {300, 3, "100.0"},
                             {-7, 2, "-3.5"},
                             {-8, 3, "-2.6"},
                             {5, 0, nullptr},
                             {0, 1, "0.0"},
                             {INT32_MAX, 1, "2147483647.0"}};
    for (const Tenths &t : tenths) {
        SCOPED_TRACE(t.sum);
        const TTenths value = TGradebookPlanWriter::Tenths(t.sum, t.count);
        ASSERT_EQ(value.Has(), t.text != nullptr);
        if (!t.text)
            continue;
        std::string out;
        TGradebookPlanWriter::AppendTenths(out, value.value);
        EXPECT_EQ(out, t.text);
    }
    const std::pair<qint64, const char *> durations[] = {{3090, "PT51M30S"}, {0, "PT0S"},
                                                         {59, "PT59S"},      {3605, "PT1H0M5S"},
                                                         {-4, "PT0S"},       {90000, "PT25H0M0S"}};
    for (const auto &[seconds, text] : durations)
        EXPECT_EQ(TGradebookPlanWriter::IsoDuration(seconds), QLatin1String(text));
    EXPECT_EQ(TGradebookPlanWriter::IsoDate(0), QString());
}

// The statements' and the table's times are the plan's local times in UTC: on the days the
// clock changes as on the days around them, as converting each time from the local clock gives.
TEST(GradebookFigures, IsoDatesAreTheLocalClockInUtcAroundClockChanges)
{
    const QByteArray zone = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    // As plans write them; 02:30 on the spring day is a time the clock skips (a time the autumn
    // day repeats has two answers and is left out).
    const char *const times[] = {
        "28.03.2026 12:00:00", "29.03.2026 01:30:00", "29.03.2026 02:30:00",
        "29.03.2026 03:30:00", "30.03.2026",          "01.07.2026 23:59:59",
        "25.10.2026 03:00:00", "31.12.2026 23:30:00", "15.06.1999 08:05:07"};
    for (const char *text : times) {
        const double date = ParseDateTime(QString::fromLatin1(text));
        ASSERT_NE(date, 0) << text;
        const QString expected =
            PlanDateTimeToQDateTime(date).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) +
            QLatin1Char('Z');
        EXPECT_EQ(TGradebookPlanWriter::IsoDate(date), expected) << text;
    }
    EXPECT_EQ(TGradebookPlanWriter::IsoDate(ParseDateTime(QStringLiteral("01.07.2026 12:00:00"))),
              QStringLiteral("2026-07-01T10:00:00Z"));
    if (zone.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
}
