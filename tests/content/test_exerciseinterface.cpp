// SPDX-License-Identifier: MIT
#include "coursefixture.h"

#include "tables/atable.h"

#include "content/exerciseinterface.h"
#include "content/textpoolinterface.h"
#include "util/errors.h"

#include <gtest/gtest.h>

namespace {
// Exercise interface tests run against small _EX.ADB tables built in memory. ExerciseColumns and
// Row make a table and its rows in one shared column order, CourseFixture writes and opens the
// baggage, and the tests ask ExerciseInterface() of the current course for answers. Records are
// read lazily: a lookup loads one exercise and keeps it, LoadAll reads the rest, and the browser
// list, feature sets and feature queries see loaded records only. Option masking and the
// pronunciation switch are process-wide settings, so a test that changes one puts it back to false
// before it ends.
QList<TTableColumn> ExerciseColumns(bool withPronunciation)
{
    QList<TTableColumn> columns = {{"ID", ftInteger},
                                   {"EXTYPE", ftSmallint},
                                   {"EXERCISELANGUAGE", ftSmallint},
                                   {"EXCATEGORY", ftSmallint},
                                   {"EXDOMAIN", ftSmallint},
                                   {"EXTESTOPTIONS", ftSmallint},
                                   {"OPTIONFLAGS", ftInteger},
                                   {"EXLEVEL", ftSmallint},
                                   {"CONTENTDESCRIPTION", ftString, 60},
                                   {"GRAMMARDESCRIPTION", ftString, 60},
                                   {"INSTRUCTION", ftInteger},
                                   {"GRAMMARFEATURES", ftString, 40},
                                   {"CONTENTFEATURES", ftString, 40},
                                   {"INTENTIONFEATURES", ftString, 40},
                                   {"HEADLINE", ftString, 60}};
    // The optional column goes last, so rows without it keep the same position for each of the
    // other 15 values.
    if (withPronunciation)
        columns.append({"PRONUNCIATIONFEATURES", ftString, 40});
    return columns;
}

// id, type, category, domain, test options, option flags, level, grammar, content, intention,
// headline [, pronunciation]
QList<TTableValue> Row(qint64 id, qint64 type, qint64 category, qint64 domain, qint64 testOptions,
                       qint64 flags, qint64 level, const char *grammar, const char *content,
                       const char *intention, const char *headline, const char *pron = nullptr)
{
    // The values follow ExerciseColumns position by position, not the parameter order: the fixed
    // language 2 stands between type and category, and the two fixed descriptions and a zero
    // instruction come before the features.
    QList<TTableValue> row = {I(id),          I(type),    I(2),       I(category),  I(domain),
                              I(testOptions), I(flags),   I(level),   S("Inhalt"),  S("Grammatik"),
                              I(0),           S(grammar), S(content), S(intention), S(headline)};
    // Only a null pointer leaves the value out. An empty string still appends a sixteenth value,
    // which a table made with ExerciseColumns(true) needs.
    if (pron)
        row.append(S(pron));
    return row;
}

// Four exercises in the shared test course. A new fixture object is made for each test, and its
// CourseFixture closes the interfaces before and after, so records loaded by one test are not
// there in the next.
class Exercises : public ::testing::Test
{
protected:
    void SetUp() override
    {
        course.AddProject(2, "2");
        // Category names come from this textpool. The ampersand is stored with the text but is
        // missing from the name that CategoryNameOfBits returns.
        course.AddTextpool("_APP.ADB", {{I(387753), I(2), S("&Reading comprehension")},
                                        {I(387745), I(2), S("&Grammar")}});
        // The rows differ where the queries branch: flags 0x24 and 0xA0 share only bit 0x20,
        // category 24 and level 3 have two bits set, and feature 90102 stands second in exercise 1
        // but first in exercise 2. Exercise 3 separates its content features with a space instead
        // of a comma.
        course.AddTable(
            "_EX.ADB", ExerciseColumns(true), 1,
            {Row(1, 1, 2, 0, 0, 0x24, 1, "90101,90102", "91001", "", "Fill in", "93001"),
             Row(2, 10, 2, 0, 0, 0xA0, 4, "90102", "", "", "Intro", ""),
             Row(3, 5, 24, 1, 1, 0, 3, "90101", "91002 91001", "92001", "Test only", ""),
             Row(4, 2, 8, 0, 0, 0, 2, "", "91001", "", "Reading", "")});
        course.Open();
        CourseFixture::OpenInterfaces();
    }
    CourseFixture course;
};

TEST_F(Exercises, QueriesOfSingleExercises)
{
    TExerciseInterface &ex = ExerciseInterface();
    EXPECT_EQ(ex.Headline(1), QStringLiteral("Fill in"));
    // Exercise 1 has flags 0x24 and exercise 2 has 0xA0. Both contain 0x20, so that bit alone does
    // not make the pair.
    EXPECT_TRUE(ex.HasOptionPair(1));
    EXPECT_FALSE(ex.HasOptionPair(2));
    EXPECT_EQ(ex.ExerciseType(2), 10);
    EXPECT_TRUE(ex.IsTestOnly(3));
    EXPECT_EQ(ex.Domain(3), 1);
    // Category 2 is the single bit 1 and gives index 1. Category 24 is 8 + 16 and gives 7, the
    // index whose name is «none», although CategoryNameOfBits still names the combined bits.
    EXPECT_EQ(ex.CategoryIndex(1), 1);
    EXPECT_EQ(ex.CategoryIndex(3), 7);
    EXPECT_EQ(ex.CategoryNameOfBits(24), QStringLiteral("Reading comprehension"));
    EXPECT_EQ(ex.CategoryNameOfBits(0), QString());
    EXPECT_EQ(ex.CategoryName(7), QStringLiteral("«none»"));
    EXPECT_EQ(ex.CategoryName(8), QStringLiteral("«error»"));
    // Level 4 gives index 3, while level 3, with two bits set, gives 255 as no single level.
    EXPECT_EQ(ex.LevelIndex(2), 3);
    EXPECT_EQ(ex.LevelIndex(3), 255);
    EXPECT_EQ(ex.Info(4, false).Description(TExerciseInfo::ContentDescription),
              QStringLiteral("Inhalt"));
    // "Inhalt" is stored in CONTENTDESCRIPTION only, so for exercise 4 the second description also
    // falls back on that column.
    EXPECT_EQ(ex.Info(4, false).Description(TExerciseInfo::SecondDescription),
              QStringLiteral("Inhalt"));
    // Column returns the stored value 4, where LevelIndex turned the same field into 3.
    EXPECT_EQ(ex.Column(QStringLiteral("EXLEVEL"), 2), 4);
    // The eight texts kept in one block come back apart, empty ones included.
    const TExerciseInfo *first = ex.Find(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Description(TExerciseInfo::GrammarDescription), QStringLiteral("Grammatik"));
    // The table has no column for this description, so it reads as empty and not as an error.
    EXPECT_EQ(first->Description(TExerciseInfo::PronunciationDescription), QString());
    EXPECT_EQ(first->Features(TExerciseInfo::GrammarFeatures), "90101,90102");
    EXPECT_EQ(first->Features(TExerciseInfo::ContentFeatures), "91001");
    EXPECT_EQ(first->Features(TExerciseInfo::IntentionFeatures), "");
    EXPECT_EQ(first->Features(TExerciseInfo::PronunciationFeatures), "93001");
}

TEST_F(Exercises, MissingExerciseAnswersNeutrallyOrRaisesWhereValueIsNeeded)
{
    TExerciseInterface &ex = ExerciseInterface();
    EXPECT_EQ(ex.Headline(99), QStringLiteral("?"));
    // The failed lookup of 99 must not leave a placeholder record in the list.
    EXPECT_EQ(ex.BrowserList()->Count(), 0);
    EXPECT_EQ(ex.Find(99), nullptr);
    // Info answers with an empty record, recognisable by identifier 0, where Find gives a null
    // pointer.
    EXPECT_EQ(ex.Info(99, true).id, 0u);
    EXPECT_EQ(ex.ExerciseType(99), 0);
    EXPECT_EQ(ex.LevelIndex(99), 0);
    // Each lambda has its own type, so both are wrapped in std::function to share one initializer
    // list.
    for (auto call : {std::function<void()>([&] { ex.OptionFlags(99); }),
                      std::function<void()>([&] { ex.Column(QStringLiteral("EXLEVEL"), 99); })}) {
        try {
            call();
            // ADD_FAILURE does not leave the test, so the second call is tried even when the first
            // one raises nothing.
            ADD_FAILURE() << "no error";
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), QStringLiteral("Exercise 99 not found!"));
        }
    }
}

TEST_F(Exercises, OptionFlagsMasking)
{
    // The record's flags give the same answers as the table read, with and without masking.
    TExerciseInterface &ex = ExerciseInterface();
    // The first round loads the records unmasked and the second finds the same ones again, so
    // equality there shows that masking is applied when flags are read, not when a record is
    // loaded.
    for (const bool masking : {false, true}) {
        SetExerciseOptionMasking(masking);
        for (quint32 id : {1u, 2u, 3u}) {
            const TExerciseInfo *info = ex.Find(id);
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(TExerciseInterface::OptionFlagsOf(*info), ex.OptionFlags(id))
                << id << " " << masking;
        }
    }
    // Masking is still on from the last round. It removes 0x80 and 0x20, so 0xA0 becomes 0 and
    // 0x24 becomes 0x04.
    EXPECT_EQ(ex.OptionFlags(2), 0u);
    EXPECT_EQ(ex.OptionFlags(1), 0x04u);
    // Turning masking off brings back the full 0xA0, as the stored flags were never altered, and
    // leaves the setting as other tests expect it.
    SetExerciseOptionMasking(false);
    EXPECT_EQ(ex.OptionFlags(2), 0xA0u);
}

TEST_F(Exercises, RecordsLoadedInAnyOrderAreListedByIdentifierOnce)
{
    TExerciseInterface &ex = ExerciseInterface();
    // Loading 3 before 1 makes the load order differ from the identifier order checked below.
    const TExerciseInfo *third = ex.Find(3);
    ex.Find(1);
    // The same pointer must come back: callers may hold a record while others are loaded.
    EXPECT_EQ(ex.Find(3), third);
    EXPECT_EQ(ex.BrowserList()->Count(), 2);
    ex.LoadAll();
    EXPECT_EQ(ex.Find(3), third); // a record read again keeps the first one
    QList<quint32> ids;
    for (const TExerciseInfo *info : *ex.BrowserList())
        ids << info->id;
    EXPECT_EQ(ids, (QList<quint32>{1, 2, 3, 4}));
    EXPECT_EQ(ex.Find(4)->headline, QStringLiteral("Reading"));
}

TEST_F(Exercises, ExercisesWithFeatureConsidersLoadedExercisesOnly)
{
    TExerciseInterface &ex = ExerciseInterface();
    // Nothing has been looked up yet, so the query finds nothing although three rows carry 91001.
    EXPECT_EQ(ex.ExercisesWithFeature(91001, fkContent, 0)->Count(), 0);
    for (quint32 id : {1u, 2u, 3u})
        ex.Find(id);
    // The last argument selects by position in the feature list: 0 takes any position, 1 the
    // first, 2 a later one. 90102 is first in exercise 2 and second in exercise 1, which gives
    // "1,2", "2" and "1".
    EXPECT_EQ(ex.ExercisesWithFeature(90102, fkGrammar, 0)->CommaText(), QStringLiteral("1,2"));
    EXPECT_EQ(ex.ExercisesWithFeature(90102, fkGrammar, 1)->CommaText(), QStringLiteral("2"));
    EXPECT_EQ(ex.ExercisesWithFeature(90102, fkGrammar, 2)->CommaText(), QStringLiteral("1"));
    EXPECT_EQ(ex.ExercisesWithFeature(91001, fkContent, 0)->CommaText(), QStringLiteral("1,3"));
    // Exercise 3 lists "91002 91001", so 91001 is not its first feature and it drops out here.
    EXPECT_EQ(ex.ExercisesWithFeature(91001, fkContent, 1)->CommaText(), QStringLiteral("1"));
    // Loading more exercises later extends the answers.
    ex.Find(4);
    // Exercise 4 has 91001 as its only content feature and joins an answer already given once, so
    // an earlier result must not be reused after another load.
    EXPECT_EQ(ex.ExercisesWithFeature(91001, fkContent, 1)->CommaText(), QStringLiteral("1,4"));
    EXPECT_EQ(ex.ExercisesWithFeature(93001, fkPronunciation, 0)->CommaText(), QStringLiteral("1"));
    EXPECT_TRUE(ex.FeatureSet(fkContent)->Contains(91002));
    EXPECT_TRUE(ex.FeatureSet(fkIntention)->Contains(92001));
    EXPECT_EQ(ex.FeatureSet(fkPronunciation)->CommaText(), QStringLiteral("93001"));
}

TEST(ExerciseInterface, ResultKinds)
{
    struct Case
    {
        quint32 flags;
        quint8 type;
        bool pronunciationSwitch;
        int expected;
    };
    // With flags 0 the type decides: 7 gives 2, 10 gives 0 and 1 gives 1. For type 1, 0x20 gives 3
    // with the switch off but 1 with it on, and adding 0x04 then gives 2.
    const Case cases[] = {{0x20, 1, false, 3}, {0x20, 1, true, 1}, {0x24, 1, true, 2},
                          {0x04, 1, false, 0}, {0, 7, false, 2},   {0x2000, 1, false, 2},
                          {0, 10, false, 0},   {0, 1, false, 1}};
    for (const Case &c : cases) {
        SetPronunciationSwitch(c.pronunciationSwitch);
        EXPECT_EQ(TExerciseInterface::ResultKinds(c.flags, c.type), c.expected)
            << c.flags << " " << int(c.type);
    }
    // The switch outlives the test, so it is set back for the tests that follow.
    SetPronunciationSwitch(false);
}

TEST(ExerciseInterface, AbsentPronunciationColumnAndBadFeatureList)
{
    CourseFixture course;
    course.AddProject(2, "2");
    // Fifteen columns and rows without a pronunciation value. The second row's "9x" is not a
    // number.
    course.AddTable("_EX.ADB", ExerciseColumns(false), 1,
                    {Row(1, 1, 2, 0, 0, 0, 1, "90101", "", "", "A"),
                     Row(2, 1, 2, 0, 0, 0, 1, "9x", "", "", "B")});
    course.Open();
    CourseFixture::OpenInterfaces();
    TExerciseInterface &ex = ExerciseInterface();
    ASSERT_NE(ex.Find(1), nullptr);
    EXPECT_TRUE(ex.Find(1)->Features(TExerciseInfo::PronunciationFeatures).isEmpty());
    EXPECT_EQ(ex.FeatureSet(fkPronunciation)->Count(), 0);
    // The bad list raises only when its own record is loaded; opening the interfaces and loading
    // exercise 1 are not affected.
    EXPECT_THROW(ex.Find(2), EConvertError);
}

TEST(ExerciseInterface, FeatureListsOfEveryFormGiveWhatTheirCommaTextGives)
{
    // The feature sets of loaded records against the same lists read as comma texts afresh;
    // a list that cannot be read raises the same error for the record.
    const char *lists[] = {"",           "7",     "90101,90102", "3,1,3",      "123456789",
                           "1234567890", "007,8", "1,",          ",1",         "1,,2",
                           "1, 2",       " 5",    "\"4\",6",     "$1F,2",      "0x10",
                           "-3,4",       "9x",    "2147483647",  "2147483648", "1;2"};
    for (const char *list : lists) {
        SCOPED_TRACE(list);
        // A fresh course for each list is needed because a loaded record is kept and would answer
        // for the next list.
        CourseFixture course;
        course.AddProject(2, "2");
        course.AddTable("_EX.ADB", ExerciseColumns(false), 1,
                        {Row(1, 1, 2, 0, 0, 0, 1, list, "", "", "A")});
        course.Open();
        CourseFixture::OpenInterfaces();
        TExerciseInterface &ex = ExerciseInterface();
        TSortedIDList expected;
        // The comma text reader decides whether a list is readable, so no expected outcome is
        // written down for the single lists.
        bool raises = false;
        try {
            expected.AddCommaText(QString::fromLatin1(list));
        } catch (const EConvertError &) {
            raises = true;
        }
        if (raises) {
            EXPECT_THROW(ex.Find(1), EConvertError);
        } else {
            ASSERT_NE(ex.Find(1), nullptr);
            EXPECT_EQ(ex.FeatureSet(fkGrammar)->CommaText(), expected.CommaText());
        }
    }
}

TEST(ExerciseInterface, MissingTableRaisesOnFirstLookupAndAttachedComponentsBlockClose)
{
    CourseFixture course;
    course.AddProject(2, "2");
    // The baggage holds no _EX.ADB. Opening the interfaces still succeeds, and the missing table
    // shows at the first lookup.
    course.Open();
    CourseFixture::OpenInterfaces();
    TExerciseInterface &ex = ExerciseInterface();
    try {
        ex.Headline(1);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TATable not active (_EX.ADB)!"));
    }
    // Only the address serves as the component's identity, so a plain int will do.
    int component = 0;
    ex.AttachComponent(&component);
    try {
        ex.Close();
        // FAIL would return here and skip the detach below.
        ADD_FAILURE() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TExerciseInterface has 1 attached component(s)"));
    }
    // Without this the component would still block the close that the fixture does when it ends.
    ex.DetachComponent(&component);
}
} // namespace
