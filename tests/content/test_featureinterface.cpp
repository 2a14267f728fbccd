// SPDX-License-Identifier: MIT
#include "coursefixture.h"

#include "tables/atable.h"

#include "content/featureinterface.h"
#include "content/projectinterface.h"
#include "content/textpoolinterface.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <gtest/gtest.h>

namespace {
// Checks how the feature tables _GF, _CF, _IF and _PF are loaded into lists, with names taken from
// the course textpool. AddFeatureTables fills the course for the first two tests; after the course
// is opened, OpenTextpool opens the project and then the textpool, and Load reads the tables
// through the shared FeatureInterface(). Load adds to what is already there, so Clear must come
// before a second call.
const QList<TTableColumn> kFeatureColumns = {
    {"ID", ftInteger}, {"FEATURELEVEL", ftSmallint}, {"TEXTID", ftInteger}};

void AddFeatureTables(CourseFixture &course, bool withPronunciation)
{
    course.AddProject(1, "1");
    course.AddTextpool("_TXT.ADB", {{I(500), I(1), S("Verben")},
                                    {I(500), I(2), S("Verbs")},
                                    {I(501), I(1), S("Präsens")},
                                    {I(502), I(2), S("Greetings")},
                                    {I(503), I(1), S("Bestellen")}});
    // 90102 is written before 90100, so the order expected after loading comes from the key and
    // not from the order of insertion.
    course.AddTable("_GF.ADB", kFeatureColumns, 1,
                    {{I(90102), I(1), I(501)}, {I(90100), I(0), I(500)}});
    course.AddTable("_CF.ADB", kFeatureColumns, 1, {{I(91001), I(0), I(502)}});
    course.AddTable("_IF.ADB", kFeatureColumns, 1, {{I(92001), I(0), I(503)}});
    if (withPronunciation)
        course.AddTable("_PF.ADB", kFeatureColumns, 1, {{I(93001), I(0), I(500)}});
}

void OpenTextpool()
{
    // The project comes first because its record sets the course language in which names are
    // looked up; false keeps Select from sending its notification.
    ProjectInterface().Open(false);
    ProjectInterface().Select(0, false);
    TextpoolInterface().Open();
}

TEST(FeatureInterface, LoadsFourKindsInTableOrderWithNames)
{
    CourseFixture course;
    AddFeatureTables(course, true);
    course.Open();
    OpenTextpool();
    MessageRecorder recorder;
    TFeatureInterface &features = FeatureInterface();
    features.Load();
    ASSERT_EQ(features.Grammar().Count(), 2);
    // Table order is the key order of the table.
    EXPECT_EQ(features.Grammar()[0]->id, 90100);
    EXPECT_EQ(features.Grammar()[0]->level, 0);
    EXPECT_EQ(features.Grammar()[0]->name, QStringLiteral("Verben"));
    EXPECT_EQ(features.Grammar()[0]->names.TextOf(2), QStringLiteral("Verbs"));
    EXPECT_EQ(features.Grammar().FindId(90102)->name, QStringLiteral("Präsens"));
    EXPECT_EQ(features.Grammar().FindId(4), nullptr);
    // A name missing in the course language.
    EXPECT_EQ(features.Content()[0]->name, QStringLiteral("«empty|German»"));
    EXPECT_EQ(features.Intention().Count(), 1);
    EXPECT_EQ(features.Pronunciation().Count(), 1);
    // Text 502 exists in another language, so its placeholder comes without a message; an unknown
    // text identifier does send one, as the next test shows.
    EXPECT_TRUE(recorder.messages.isEmpty());

    try {
        features.Load();
        FAIL() << "no error";
    } catch (const EListError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Duplicate Entry"));
    }
    features.Clear();
    EXPECT_EQ(features.Grammar().Count(), 0);
    // Clear has to empty the identifier index together with the list, or the index would still
    // know features that are gone.
    EXPECT_EQ(features.Grammar().Index().Count(), 0);
}

TEST(FeatureInterface, WithoutPronunciationTableAndWithMissingText)
{
    CourseFixture course;
    AddFeatureTables(course, false);
    // Takes the place of the _IF.ADB added above; its feature names text 777, which is in no
    // textpool.
    course.AddTable("_IF.ADB", kFeatureColumns, 1, {{I(92001), I(0), I(777)}});
    course.Open();
    OpenTextpool();
    MessageRecorder recorder;
    TFeatureInterface &features = FeatureInterface();
    features.Load();
    EXPECT_EQ(features.Pronunciation().Count(), 0);
    EXPECT_EQ(features.Intention()[0]->name, QStringLiteral("«empty»"));
    EXPECT_EQ(recorder.texts(), QStringList{QStringLiteral("Text 777 not found!")});
}

TEST(FeatureInterface, MissingRequiredTableRaisesAfterEarlierKinds)
{
    CourseFixture course;
    course.AddProject(1, "1");
    course.AddTextpool("_TXT.ADB", {{I(500), I(1), S("Verben")}});
    course.AddTable("_GF.ADB", kFeatureColumns, 1, {{I(90100), I(0), I(500)}});
    course.Open();
    OpenTextpool();
    TFeatureInterface &features = FeatureInterface();
    try {
        features.Load();
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("TATable not active (_CF.ADB)!"));
    }
    // Grammar is loaded before content and stays loaded after the error: Load does not roll back.
    EXPECT_EQ(features.Grammar().Count(), 1);
}
} // namespace
