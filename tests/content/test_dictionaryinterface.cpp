// SPDX-License-Identifier: MIT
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

// Builds one row in the column order of kKind2, so both must change together. Transcription and
// content feature are fixed, as the tests using it do not check them.
QList<TTableValue> Word(qint64 id, qint64 lang, const char *word, qint64 flags, qint64 level,
                        const char *media = "")
{
    return {I(id), I(lang), S(word), S("tr"), I(flags), I(level), S("91001"), S(media)};
}

// Reads the list by index, so it shows the browser's sort order and not the order of rows in the
// table.
QStringList WordsInOrder()
{
    QStringList words;
    TDictionaryBrowserList *list = DictionaryInterface().Words();
    for (int i = 0; i < list->Count(); ++i)
        words << list->Word(i).word;
    return words;
}

// The project is opened and selected before the dictionary, and LoadWords comes last because Open
// alone does not load the words; duplicates are reported from here.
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
    // No key fields and no ID column, so identifiers come from the row position: zebra is row 0
    // and gets 700000, apple is row 1 and gets 700001.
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
    // The table has no LANGUAGE column; the word carries 2, the course language given to
    // AddProject.
    EXPECT_EQ(dict.FindInfo(700001)->language, 2);
    EXPECT_EQ(dict.FindInfo(700000)->transcription, QStringLiteral("ˈzebrə"));
    EXPECT_EQ(dict.WordText(700002), QStringLiteral("?"));
    EXPECT_EQ(WordsInOrder(), (QStringList{"apple", "zebra"}));
}

TEST(DictionaryInterface, DuplicateWordsAreReportedAndSkipped)
{
    CourseFixture course;
    course.AddProject(2, "1");
    // Row 3 repeats row 1 in both text and language and is dropped. Row 4 differs in language and
    // row 5 in case, so four of the five words stay.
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
    // The stored 0x10 reads back as 2, so flags are converted on loading and not copied as they
    // are.
    EXPECT_EQ(dict.FindInfo(2)->flags, 2);
    EXPECT_EQ(dict.FindInfo(2)->level, 2);
    // Words differing in case are distinct; equal words are ordered by language.
    EXPECT_EQ(dict.Words()->Count(), 4);
    EXPECT_EQ(dict.Words()->FindWord(QStringLiteral("house"), 1)->id, 4u);
    EXPECT_EQ(dict.Words()->FindWord(QStringLiteral("House"), 2)->id, 5u);
    const QStringList order = WordsInOrder();
    // The two entries for house are neighbours in the sorted list, with House not placed between
    // them.
    EXPECT_EQ(order.indexOf("house"), order.lastIndexOf("house") - 1);
    EXPECT_EQ(order.last(), QStringLiteral("mouse"));
}

TEST(DictionaryInterface, DuplicatesAreReportedInFileOrderWhateverTheStoredForm)
{
    // The same text stored in Windows-1252 and as UTF-8 behind a byte order mark is the same
    // word; words outside Latin-1 are compared and found as well.
    const QByteArray bomEuro = "\xEF\xBB\xBF\xE2\x82\xAC";
    const QByteArray bomUmlaut = "\xEF\xBB\xBF\xC3\xA4";
    // Takes the word as a table value, so a row can hold either a string or raw bytes with a byte
    // order mark.
    auto row = [](qint64 id, qint64 lang, const TTableValue &word) {
        return QList<TTableValue>{I(id), I(lang), word, S("τρ"), I(0), I(1), S("91001"), S("")};
    };
    CourseFixture course;
    course.AddProject(2, "1");
    // Rows 3, 5, 7, 9 and 11 repeat rows 1, 2, 6, 8 and 10 in language 2. Row 4 has another
    // language and row 12 another case, so 7 of the 12 rows are kept.
    course.AddTable("_DCT.ADB", kKind2, 2,
                    {row(1, 2, S("b")), row(2, 2, S("a")), row(3, 2, S("b")), row(4, 3, S("a")),
                     row(5, 2, S("a")), row(6, 2, S("€")), row(7, 2, TTableValue(bomEuro)),
                     row(8, 2, S("Ωmega")), row(9, 2, S("Ωmega")), row(10, 2, S("ä")),
                     row(11, 2, TTableValue(bomUmlaut)), row(12, 2, S("ωmega"))});
    course.Open();
    MessageRecorder recorder;
    OpenDictionary();
    QStringList texts;
    for (const auto &m : recorder.messages)
        texts << m.text;
    // The message for b comes before the one for a, because row 3 precedes row 5; sorting by word
    // would swap them.
    EXPECT_EQ(texts, (QStringList{"Duplicate entry b (3)!", "Duplicate entry a (5)!",
                                  "Duplicate entry € (7)!", "Duplicate entry Ωmega (9)!",
                                  "Duplicate entry ä (11)!"}));

    TDictionaryInterface &dict = DictionaryInterface();
    TDictionaryBrowserList *list = dict.Words();
    EXPECT_EQ(list->Count(), 7);
    EXPECT_EQ(list->FindWord(QStringLiteral("€"), 2)->id, 6u);
    EXPECT_EQ(list->FindWord(QStringLiteral("Ωmega"), 2)->id, 8u);
    EXPECT_EQ(list->FindWord(QStringLiteral("a"), 3)->id, 4u);
    // The language must match as well: a exists in languages 2 and 3 but not in 4.
    EXPECT_FALSE(list->FindWord(QStringLiteral("a"), 4).has_value());
    // The whole word must match; the beginning of Ωmega is not enough.
    EXPECT_FALSE(list->FindWord(QStringLiteral("Ω"), 2).has_value());
    for (quint32 rejected : {3u, 5u, 7u, 9u, 11u})
        EXPECT_EQ(dict.WordText(rejected), QStringLiteral("?"));
    EXPECT_EQ(dict.WordText(12), QStringLiteral("ωmega"));
    const std::optional<TDictionaryInfo> omega = dict.FindInfo(8);
    ASSERT_TRUE(omega.has_value());
    EXPECT_EQ(omega->transcription, QStringLiteral("τρ"));
    EXPECT_EQ(omega->contentFeatures, "91001");
    // The overload taking a QVariant returns a pointer that needs a cast, and null for an
    // identifier that was rejected.
    EXPECT_EQ(static_cast<TDictionaryInfo *>(dict.FindInfo(QVariant(6)))->word,
              QStringLiteral("€"));
    EXPECT_EQ(dict.FindInfo(QVariant(7)), nullptr);

    // The word order holds every kept word once, each before the next by the word order.
    QStringList sorted;
    for (int i = 0; i < list->Count(); ++i) {
        const TDictionaryInfo w = list->Word(i);
        sorted << w.word;
        if (i > 0) {
            const TDictionaryInfo previous = list->Word(i - 1);
            // Strictly less than zero, so a pair that compares as equal would fail along with a
            // wrong order.
            EXPECT_LT(CompareWords(previous.word, previous.language, w.word, w.language), 0) << i;
        }
    }
    QStringList expected{"b", "a", "a", "€", "Ωmega", "ä", "ωmega"};
    // Both lists are sorted the same plain way, so this compares only which words were kept; their
    // order was checked in the loop.
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
}

TEST(DictionaryInterface, LevelMappingSwitch)
{
    CourseFixture course;
    course.AddProject(2, "1");
    course.AddTable("_DCT.ADB", kKind2, 2,
                    {Word(1, 2, "a", 0, 1), Word(2, 2, "b", 0, 2), Word(3, 2, "c", 0, 5)});
    course.Open();
    // The mapping has to be on while the words load. It is switched off again straight after,
    // since it is not tied to this course and would affect later tests.
    SetLevelMapping(true);
    OpenDictionary();
    SetLevelMapping(false);
    TDictionaryInterface &dict = DictionaryInterface();
    // The levels are read after the switch is off and are still mapped, so the mapping is applied
    // at loading: 1 becomes 2, 2 becomes 3, and 5 becomes 0.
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
    // Without media no audio item is needed. One word with media is enough to require it, and
    // either the mp3 or the wav item satisfies the check.
    const Case cases[] = {{"", nullptr, false},
                          {"m1", nullptr, true},
                          {"m1", "Dict.mp3", false},
                          {"m1", "Dict.wav", false}};
    for (const Case &c : cases) {
        // A new fixture for each case, so an audio item from one case is not present in the next.
        CourseFixture course;
        course.AddProject(2, "1");
        course.AddTable("_DCT.ADB", kKind2, 2,
                        {Word(1, 2, "a", 0, 1), Word(2, 2, "b", 0, 1, c.media)});
        // The same four bytes serve for both file types, as opening depends on the item being
        // there and not on its content.
        if (c.audioItem)
            course.AddItem(c.audioItem, "RIFF");
        course.Open();
        ProjectInterface().Open(false);
        ProjectInterface().Select(0, false);
        try {
            // LoadWords is not called, so the error comes from Open itself.
            DictionaryInterface().Open(false);
            EXPECT_FALSE(c.fails) << c.media << " " << (c.audioItem ? c.audioItem : "");
        } catch (const Exception &e) {
            EXPECT_TRUE(c.fails);
            EXPECT_EQ(e.message(), QStringLiteral("Dictionary audio does not exist!"));
        }
        // Holds in the failing case too: the table is already open when the audio check throws.
        EXPECT_TRUE(DictionaryInterface().Table().Active());
    }
}

TEST(DictionaryInterface, MissingTableGivesNoWords)
{
    CourseFixture course;
    course.AddProject(2, "1");
    course.Open();
    // An absent table is not an error here; the dictionary opens with an inactive table and an
    // empty word list.
    OpenDictionary();
    EXPECT_FALSE(DictionaryInterface().Table().Active());
    EXPECT_EQ(DictionaryInterface().Words()->Count(), 0);
    EXPECT_EQ(DictionaryInterface().WordText(1), QStringLiteral("?"));
}

TEST(DictionaryInterface, MissingRequiredColumn)
{
    CourseFixture course;
    course.AddProject(2, "1");
    // This table has an ID key but no INFOFLAGS column, and loading stops with an error. The
    // keyless table in the first test lacks the column as well and loads, so the requirement
    // depends on the table's layout.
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
