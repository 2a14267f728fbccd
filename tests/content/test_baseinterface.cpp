// SPDX-License-Identifier: MIT
#include "coursefixture.h"

#include "tables/atable.h"

#include "content/baseinterface.h"
#include "content/dialoginterface.h"
#include "content/dictionaryinterface.h"
#include "content/exerciseinterface.h"
#include "content/featureinterface.h"
#include "content/projectinterface.h"
#include "content/textpoolinterface.h"

#include <gtest/gtest.h>

namespace {
// Checks the base behaviour the content interfaces share: notification callbacks, and opening on a
// course that has no tables. The first test registers two callbacks under separate keys and
// follows which of them a notification still reaches after a removal. The second opens the
// interfaces on a baggage without tables and expects inactive tables and placeholder texts, then
// an empty list of open interfaces after closing.
TEST(BaseInterface, NotificationsReachEveryMethodInOrder)
{
    TProjectInterface &project = ProjectInterface();
    QStringList calls;
    int first = 0;
    int second = 0;
    // The address of a local serves as the key under which the callback is later removed; its
    // value is not used.
    project.NotificationMethods().Add(
        &first, [&](int code, const QVariant &value, bool a, bool b, const QString &text) {
            calls << QStringLiteral("1:%1:%2:%3:%4:%5")
                         .arg(code)
                         .arg(value.toInt())
                         .arg(a)
                         .arg(b)
                         .arg(text);
        });
    project.NotificationMethods().Add(&second,
                                      [&](int code, const QVariant &, bool, bool, const QString &) {
                                          calls << QStringLiteral("2:%1").arg(code);
                                      });
    project.Notify(66, 5, true, false, QStringLiteral("t"));
    project.NotificationMethods().Remove(&first);
    project.Notify(88, 0, false, false, QString());
    project.NotificationMethods().Remove(&second);
    // Code 66 reaches both callbacks in the order they were added, with true and false printed as
    // 1 and 0. Code 88 comes after the first removal, so only the second callback records it.
    EXPECT_EQ(calls, (QStringList{"1:66:5:1:0:t", "2:66", "2:88"}));
}

TEST(BaseInterface, CourseWithoutTablesOpensAndClosesQuietly)
{
    CourseFixture course;
    course.AddItem("README.TXT", "nothing here");
    course.Open();
    // Closing interfaces that were never opened is harmless.
    CourseFixture::CloseInterfaces();
    ProjectInterface().Open(false);
    ProjectInterface().Select(0, false);
    DialogInterface().Open(false);
    ExerciseInterface().Open(false);
    DictionaryInterface().Open(false);
    TextpoolInterface().Open();
    EXPECT_FALSE(ProjectInterface().Table().Active());
    EXPECT_FALSE(DictionaryInterface().Table().Active());
    EXPECT_FALSE(TextpoolInterface().CourseTable().Active());
    EXPECT_FALSE(ExerciseInterface().Table().Active());
    // Five interfaces were asked to open, yet only two are listed as open.
    EXPECT_EQ(InterfaceList().Count(), 2);
    // The textpool answers with placeholders instead of errors.
    EXPECT_EQ(TextpoolInterface().GetTextIn(5, 2), QStringLiteral("«5|English»"));
    // With no project table to set a language, the lookup without an explicit one names it None.
    EXPECT_EQ(TextpoolInterface().GetText(5), QStringLiteral("«5|None»"));
    CourseFixture::CloseInterfaces();
    EXPECT_EQ(InterfaceList().Count(), 0);
}
} // namespace
