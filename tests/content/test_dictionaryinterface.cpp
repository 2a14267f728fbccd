#include "coursefixture.h"

#include "tables/atable.h"

#include "content/dictionaryinterface.h"
#include "content/projectinterface.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <gtest/gtest.h>

namespace {
const QList<TTableColumn> kKind2 = {{"ID", ftInteger},
                                    {"LANGUAGE", ftSmallint},
                                    {"WORD", ftString, 40},
                                    {"TRANSCRIPTION", ftString, 40},
                                    {"INFOFLAGS", ftSmallint},
                                    {"WORDLEVEL", ftSmallint},
                                    {"CONTENTFEATURES", ftString, 30},
                                    {"MEDIA_M", ftString, 20}};

QList<TTableValue> Word(qint64 id, qint64 lang, const char *word, qint64 flags, qint64 level,
                        const char *media = "")
{
    return {I(id), I(lang), S(word), S("tr"), I(flags), I(level), S("91001"), S(media)};
}

QStringList WordsInOrder()
{
    QStringList words;
    TDictionaryBrowserList *list = DictionaryInterface().Words();
    for (int i = 0; i < list->Count(); ++i)
        words << list->Word(i)->word;
    return words;
}

void OpenDictionary()
{
    ProjectInterface().Open(false);
    ProjectInterface().Select(0, false);
    DictionaryInterface().Open(false);
    DictionaryInterface().LoadWords();
}

TEST(DictionaryInterface, WordsWithoutIdentifiersAreNumberedFrom700000)
{
    CourseFixture course;
    course.AddProject(2, "1");
    course.AddTable(
        "_DCT.ADB",
        {{"WORD", ftString, 40}, {"TRANSCRIPTION", ftString, 40}, {"MEDIA_M", ftString, 20}}, 0,
        {{S("zebra"), S("ˈzebrə"), S("")}, {S("apple"), S("ˈæpl"), S("")}});
    course.Open();
    OpenDictionary();
    TDictionaryInterface &dict = DictionaryInterface();
    EXPECT_EQ(dict.KeyKind(), 0);
    EXPECT_EQ(dict.WordText(700000), QStringLiteral("zebra"));
    EXPECT_EQ(dict.WordText(700001), QStringLiteral("apple"));
    EXPECT_EQ(dict.FindInfo(700001)->language, 2);
    EXPECT_EQ(dict.FindInfo(700000)->transcription, QStringLiteral("ˈzebrə"));
    EXPECT_EQ(dict.WordText(700002), QStringLiteral("?"));
    EXPECT_EQ(WordsInOrder(), (QStringList{"apple", "zebra"}));
}

TEST(DictionaryInterface, DuplicateWordsAreReportedAndSkipped)
{
    CourseFixture course;
    course.AddProject(2, "1");
    course.AddTable("_DCT.ADB", kKind2, 2,
                    {Word(1, 2, "house", 0, 1), Word(2, 2, "mouse", 0x10, 2),
                     Word(3, 2, "house", 0, 1), Word(4, 1, "house", 0, 1),
                     Word(5, 2, "House", 0, 1)});
    course.Open();
    MessageRecorder recorder;
    OpenDictionary();
    ASSERT_EQ(recorder.messages.size(), 1);
    EXPECT_EQ(recorder.messages[0].text, QStringLiteral("Duplicate entry house (3)!"));
    EXPECT_EQ(recorder.messages[0].caption, QStringLiteral("Error"));
    EXPECT_EQ(recorder.messages[0].icon, MsgIcon::Error);
    TDictionaryInterface &dict = DictionaryInterface();
    EXPECT_EQ(dict.KeyKind(), 2);
    EXPECT_EQ(dict.WordText(1), QStringLiteral("house"));
    EXPECT_EQ(dict.WordText(3), QStringLiteral("?"));
    EXPECT_EQ(dict.FindInfo(2)->flags, 2);
    EXPECT_EQ(dict.FindInfo(2)->level, 2);
    // Words differing in case are distinct; equal words are ordered by language.
    EXPECT_EQ(dict.Words()->Count(), 4);
    EXPECT_EQ(dict.Words()->FindWord(QStringLiteral("house"), 1)->id, 4u);
    EXPECT_EQ(dict.Words()->FindWord(QStringLiteral("House"), 2)->id, 5u);
    const QStringList order = WordsInOrder();
    EXPECT_EQ(order.indexOf("house"), order.lastIndexOf("house") - 1);
    EXPECT_EQ(order.last(), QStringLiteral("mouse"));
}

TEST(DictionaryInterface, LevelMappingSwitch)
{
    CourseFixture course;
    course.AddProject(2, "1");
    course.AddTable("_DCT.ADB", kKind2, 2,
                    {Word(1, 2, "a", 0, 1), Word(2, 2, "b", 0, 2), Word(3, 2, "c", 0, 5)});
    course.Open();
    SetLevelMapping(true);
    OpenDictionary();
    SetLevelMapping(false);
    TDictionaryInterface &dict = DictionaryInterface();
    EXPECT_EQ(dict.FindInfo(1)->level, 2);
    EXPECT_EQ(dict.FindInfo(2)->level, 3);
    EXPECT_EQ(dict.FindInfo(3)->level, 0);
}

TEST(DictionaryInterface, AudioItemIsRequiredOnlyForWordsWithMedia)
{
    struct Case
    {
        const char *media;
        const char *audioItem;
        bool fails;
    };
    const Case cases[] = {{"", nullptr, false},
                          {"m1", nullptr, true},
                          {"m1", "Dict.mp3", false},
                          {"m1", "Dict.wav", false}};
    for (const Case &c : cases) {
        CourseFixture course;
        course.AddProject(2, "1");
        course.AddTable("_DCT.ADB", kKind2, 2,
                        {Word(1, 2, "a", 0, 1), Word(2, 2, "b", 0, 1, c.media)});
        if (c.audioItem)
            course.AddItem(c.audioItem, "RIFF");
        course.Open();
        ProjectInterface().Open(false);
        ProjectInterface().Select(0, false);
        try {
            DictionaryInterface().Open(false);
            EXPECT_FALSE(c.fails) << c.media << " " << (c.audioItem ? c.audioItem : "");
        } catch (const Exception &e) {
            EXPECT_TRUE(c.fails);
            EXPECT_EQ(e.message(), QStringLiteral("Dictionary audio does not exist!"));
        }
        EXPECT_TRUE(DictionaryInterface().Table().Active());
    }
}

TEST(DictionaryInterface, MissingTableGivesNoWords)
{
    CourseFixture course;
    course.AddProject(2, "1");
    course.Open();
    OpenDictionary();
    EXPECT_FALSE(DictionaryInterface().Table().Active());
    EXPECT_EQ(DictionaryInterface().Words()->Count(), 0);
    EXPECT_EQ(DictionaryInterface().WordText(1), QStringLiteral("?"));
}

TEST(DictionaryInterface, MissingRequiredColumn)
{
    CourseFixture course;
    course.AddProject(2, "1");
    course.AddTable("_DCT.ADB",
                    {{"ID", ftInteger},
                     {"WORD", ftString, 40},
                     {"TRANSCRIPTION", ftString, 40},
                     {"MEDIA_M", ftString, 20}},
                    1, {{I(1), S("a"), S("a"), S("")}});
    course.Open();
    try {
        OpenDictionary();
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("_DCT.ADB: Field INFOFLAGS does not exist!"));
    }
}
} // namespace
