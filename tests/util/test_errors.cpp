// SPDX-License-Identifier: MIT
#include "util/errors.h"
#include "util/messageservice.h"

#include <gtest/gtest.h>

TEST(Conversions, StrictIntegerAndFloatParsing)
{
    EXPECT_EQ(StrToInt(QStringLiteral("42")), 42);
    EXPECT_EQ(StrToInt(QStringLiteral("-7")), -7);
    // A dollar sign marks hexadecimal: 1F is 16 + 15.
    EXPECT_EQ(StrToInt(QStringLiteral("$1F")), 31);
    EXPECT_DOUBLE_EQ(StrToFloat(QStringLiteral("12.5")), 12.5);
    // Trailing characters spoil the whole number, and a value beyond 32 bits is refused instead of
    // wrapping around.
    for (const char *bad : {"", "x", "12x", "99999999999"}) {
        try {
            StrToInt(QString::fromLatin1(bad));
            FAIL() << bad;
        } catch (const EConvertError &e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("'%1' is not a valid integer value").arg(QLatin1String(bad)));
        }
    }
}

TEST(MessageService, RecorderCapturesAndAnswers)
{
    // While the recorder exists, show() returns the answer given here and notes the message.
    MessageRecorder recorder(mbNo);
    EXPECT_EQ(MessageService::show(QStringLiteral("Title"), QStringLiteral("Text"),
                                   MsgIcon::Question, mbYes | mbNo),
              mbNo);
    // Must stop the test on failure, since the next line indexes the first message.
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0].caption, QStringLiteral("Title"));
    EXPECT_EQ(recorder.texts(), QStringList{QStringLiteral("Text")});
}
