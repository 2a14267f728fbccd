// SPDX-License-Identifier: MIT
#include "coursefixture.h"

#include "tables/atable.h"

#include "content/contentlog.h"
#include "content/multilangtext.h"
#include "content/projectinterface.h"
#include "content/textfunctions.h"
#include "content/textpoolinterface.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <gtest/gtest.h>

namespace {
// A German course: the course textpool holds course texts, the application textpool the
// application's own texts.
class Textpool : public ::testing::Test
{
protected:
    // The log handler is installed last, so lines logged while the course is opened are not
    // collected. Text 42 ends in blanks and a line break in English, 43 refers to 42, and 45 has
    // no German version; the tests below build on these.
    void SetUp() override
    {
        course.AddProject(1, "1");
        course.AddTextpool("_TXT.ADB", {{I(42), I(1), S("Zweiundvierzig")},
                                        {I(42), I(2), S("Forty-two  \r\n")},
                                        {I(43), I(1), S("Siehe [#42]")},
                                        {I(44), I(1), S("Zeile 1\r\nZeile 2")},
                                        {I(44), I(2), S("Line 1")},
                                        {I(45), I(2), S("Only English")}});
        course.AddTextpool("_APP.ADB", {{I(295279), I(1), S("Abbrechen")},
                                        {I(388520), I(1), S("Ja")},
                                        {I(388521), I(1), S("Nein")},
                                        {I(388817), I(1), S("Bestätigung")},
                                        {I(387752), I(1), S("&Wortschatz")}});
        course.Open();
        CourseFixture::OpenInterfaces();
        previousLog = SetContentLogHandler([this](const QString &line) { log << line; });
    }
    // The handler captures this fixture, which is destroyed after the test, so the previous
    // handler has to be put back.
    void TearDown() override { SetContentLogHandler(previousLog); }

    CourseFixture course;
    QStringList log;
    ContentLogHandler previousLog;
};

TEST_F(Textpool, FindsCourseAndApplicationTextsAndCachesThem)
{
    TTextpoolInterface &tp = TextpoolInterface();
    EXPECT_EQ(tp.GetText(0), QStringLiteral("«null»"));
    EXPECT_EQ(tp.GetText(42), QStringLiteral("Zweiundvierzig"));
    EXPECT_EQ(tp.GetText(388520), QStringLiteral("Ja"));
    // Cached texts are answered without any table: closed tables would give placeholders.
    tp.CourseTable().Close();
    tp.AppTable().Close();
    EXPECT_EQ(tp.GetText(42), QStringLiteral("Zweiundvierzig"));
    EXPECT_EQ(tp.GetText(388520), QStringLiteral("Ja"));
    // Proves that the answers above came from the cache: once it is empty and the tables are
    // closed, text 42 turns into a placeholder.
    tp.ClearCache();
    EXPECT_EQ(tp.GetText(42), QStringLiteral("«42|German»"));
}

TEST_F(Textpool, MissingTextsGivePlaceholdersAndAreLoggedOnce)
{
    TTextpoolInterface &tp = TextpoolInterface();
    // Identifier 387757 has a known name, which the placeholder shows; 123 has none, so the number
    // appears there and "unknown" in the log.
    EXPECT_EQ(tp.GetText(387757), QStringLiteral("«AppCaptionNew|German»"));
    EXPECT_EQ(tp.GetText(387757), QStringLiteral("«AppCaptionNew|German»"));
    EXPECT_EQ(tp.GetText(123), QStringLiteral("«123|German»"));
    // Three requests give two log lines, because the repeated one is not logged again.
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("Application string missing («387757|AppCaptionNew»)!"),
                           QStringLiteral("Application string missing («123|unknown»)!")}));
    // Text 45 exists in English, but the other language is not used as a substitute.
    EXPECT_EQ(tp.GetText(45), QStringLiteral("«45|German»"));
}

TEST_F(Textpool, TextInExactLanguage)
{
    TTextpoolInterface &tp = TextpoolInterface();
    // The text comes back as stored, with its trailing blanks and line break; trimming happens in
    // ExpandTextRefs and TextOf.
    EXPECT_EQ(tp.GetTextIn(42, 2), QStringLiteral("Forty-two  \r\n"));
    EXPECT_EQ(tp.GetTextIn(45, 1), QStringLiteral("«45|German»"));
    EXPECT_EQ(tp.GetTextIn(388521, 1, false), QStringLiteral("Nein"));
}

TEST_F(Textpool, MultiLanguageTexts)
{
    TMultiLangText text;
    TextpoolInterface().GetMultiLangText(text, 44);
    ASSERT_EQ(text.Count(), 2);
    EXPECT_EQ(text.At(0).lines, (QStringList{"Zeile 1", "Zeile 2"}));
    EXPECT_EQ(text.At(0).language, 1);
    EXPECT_EQ(text.TextOf(2), QStringLiteral("Line 1"));
    // A language without an entry gives a placeholder that names the language.
    EXPECT_EQ(text.TextOf(5), QStringLiteral("«empty|French»"));

    MessageRecorder recorder;
    TMultiLangText missing;
    TextpoolInterface().GetMultiLangText(missing, 99);
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0].text, QStringLiteral("Text 99 not found!"));
    EXPECT_EQ(recorder.messages[0].icon, MsgIcon::Error);
    // An unknown text still leaves one entry, so code that reads the first one finds «empty»
    // instead of an empty list.
    ASSERT_EQ(missing.Count(), 1);
    EXPECT_EQ(missing.TextOf(1), QStringLiteral("«empty»"));
}

TEST_F(Textpool, ShowMessageQuestionHasTextpoolCaptionAndButtons)
{
    // The recorder answers each message with the button it is given, here No, which ShowMessage
    // turns into kIdNo.
    MessageRecorder recorder(mbNo);
    EXPECT_EQ(ShowMessage(QStringLiteral("Löschen?"), kMbIconQuestion), kIdNo);
    ASSERT_EQ(recorder.messages.size(), 1);
    const MessageRequest &m = recorder.messages[0];
    EXPECT_EQ(m.caption, QStringLiteral("Bestätigung"));
    // No button flags were passed: the question icon alone brings Yes, No and Cancel. With
    // kMbPrivateYesNo below, Cancel is left out.
    EXPECT_EQ(m.buttons, unsigned(mbYes | mbNo | mbCancel));
    EXPECT_EQ(m.buttonLabels, (QList<QPair<MsgButton, QString>>{
                                  {mbYes, "Ja"}, {mbNo, "Nein"}, {mbCancel, "Abbrechen"}}));

    EXPECT_EQ(ShowMessage(QStringLiteral("?"), kMbIconQuestion | kMbPrivateYesNo, "Eigene"), kIdNo);
    EXPECT_EQ(recorder.messages[1].buttons, unsigned(mbYes | mbNo));
    EXPECT_EQ(recorder.messages[1].caption, QStringLiteral("Eigene"));

    // With relabelling off, the request carries no button labels from the textpool. The switch is
    // turned on again right after the call because it outlasts this test.
    SetButtonRelabelling(false);
    recorder.answer = mbRetry;
    EXPECT_EQ(ShowMessage(QStringLiteral("x"), kMbRetryCancel | kMbIconWarning), kIdRetry);
    SetButtonRelabelling(true);
    EXPECT_TRUE(recorder.messages[2].buttonLabels.isEmpty());
    // The fixture has no text for the warning caption, so the placeholder becomes the caption and
    // the message is still shown.
    EXPECT_EQ(recorder.messages[2].caption, QStringLiteral("«AppMsgCaptionWarning|German»"));
}

TEST_F(Textpool, ExpandTextRefs)
{
    struct Case
    {
        const char *text;
        quint8 language;
        bool parenthesize;
        const char *expected;
    };
    // A reference needs # directly after the bracket, so "[x]" and "[ #1]" stay as they are. Text
    // 43 contains "[#42]", which is expanded in turn. The English 42 loses its trailing blanks and
    // line break before the parentheses are put around it.
    const Case cases[] = {
        {"a [x] b [ #1] c", 1, false, "a [x] b [ #1] c"},
        {"Nr. [#42]!", 1, false, "Nr. Zweiundvierzig!"},
        {"[#42]", 2, true, "(Forty-two)"},
        {"[#42]", 0, false, "«empty»"},
        {"[#45]", 1, false, "«empty»"},
        {"[#43] und [#42]", 1, false, "Siehe Zweiundvierzig und Zweiundvierzig"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExpandTextRefs(QString::fromUtf8(c.text), c.language, c.parenthesize),
                  QString::fromUtf8(c.expected))
            << c.text;
    EXPECT_THROW(ExpandTextRefs(QStringLiteral("[#abc]"), 1, false), EConvertError);
}

TEST(TextFunctions, ExpandPropertyPlaceholders)
{
    // Returns the three forms a value can take: backslash escapes with trailing blanks, UTF-8
    // marked by a byte order mark, and single-byte text without a mark.
    const auto props = [](const QString &name) -> QByteArray {
        if (name == QLatin1String("ExtroProp2"))
            return "Gut\\ngemacht\\t!  ";
        if (name == QLatin1String("ExtroProp3"))
            return "\xEF\xBB\xBF\xD0\x94\xD0\xB0";
        return QByteArray("Gr\xFC\xDF");
    };
    EXPECT_EQ(ExpandPropertyPlaceholders(QStringLiteral("[$ExtroProp2] / [$ExtroProp2]"), props),
              QStringLiteral("Gut\r\ngemacht\t! / Gut\r\ngemacht\t!"));
    // The function would return a value for ExtroProp7 too, so its unchanged placeholder shows
    // that the name itself is not accepted.
    EXPECT_EQ(ExpandPropertyPlaceholders(QStringLiteral("[$ExtroProp1][$ExtroProp3][$ExtroProp7]"),
                                         props),
              QStringLiteral("Grüß") + QStringLiteral("Да") + QStringLiteral("[$ExtroProp7]"));
}

TEST(TextFunctions, OrdinaryItems)
{
    // These four identifiers are exceptions, not range limits: 90113 and 93001, right after two of
    // them, are ordinary.
    for (quint32 id : {90112u, 91084u, 92024u, 93000u})
        EXPECT_FALSE(IsOrdinaryItem(id)) << id;
    for (quint32 id : {0u, 90000u, 90113u, 93001u})
        EXPECT_TRUE(IsOrdinaryItem(id)) << id;
}

TEST(MultiLangText, LinesEndAtCrLfOrLf)
{
    struct Case
    {
        QString text;
        QStringList lines;
        QString joined;
    };
    // A CR without LF stays inside its line, so "a\r\r\nb" splits into "a\r" and "b". Joining uses
    // CR LF and trims the end: "a\nb\n" gives three lines, the last one empty, and comes back as
    // "a\r\nb".
    const Case cases[] = {
        {"a\r\nb", {"a", "b"}, "a\r\nb"},     {"a\r\r\nb", {"a\r", "b"}, "a\r\r\nb"},
        {"a\nb\n", {"a", "b", ""}, "a\r\nb"}, {"\r\n", {"", ""}, ""},
        {"a\rb  ", {"a\rb  "}, "a\rb"},       {"", {""}, ""},
    };
    TMultiLangText text;
    quint8 language = 1;
    for (const Case &c : cases)
        text.AddText(c.text, language++);
    text.Add({"x", "y "}, 1); // a second pair of language 1 is never found
    language = 1;
    for (const Case &c : cases) {
        // Find gives the stored lines with their trailing blanks; TextOf below is where the end is
        // trimmed.
        EXPECT_EQ(text.Find(language), c.lines) << c.text.toStdString();
        EXPECT_EQ(text.At(language - 1).lines, c.lines);
        EXPECT_EQ(text.TextOf(language), c.joined);
        ++language;
    }
    // Index 6 reaches the second pair of language 1, which is stored unchanged although Find stops
    // at the first.
    EXPECT_EQ(text.At(6).lines, (QStringList{"x", "y "}));
    EXPECT_FALSE(text.Find(99).has_value());
    text.Clear();
    EXPECT_EQ(text.Count(), 0);
}
} // namespace
