// SPDX-License-Identifier: MIT
#include "coursefixture.h"

#include "tables/atable.h"

#include "content/baseinterface.h"
#include "content/projectinterface.h"
#include "plan/unitlist.h"
#include "prefs/preferences.h"
#include "props/propertytrustee.h"
#include "util/errors.h"
#include "util/stream.h"
#include "util/textutils.h"

#include <gtest/gtest.h>

namespace {
// Checks how a project record is read from _PRJ.ADB and what the project interface answers with
// and without one. The tests build a course, open it, and call Open and then Select on the shared
// ProjectInterface(); Select reads the record, and its second argument decides whether listeners
// are notified. Title, languages, options and unit list are then answered from that record.
// LanguageCase pairs a list of translation languages with the language expected from it. Settings
// and listeners that outlive a test are put back by hand.
struct LanguageCase
{
    QByteArray translationLanguages;
    int expected;
};

// The fixture has no members because the parameter is the whole input; the test body builds a new
// course for each value.
class ProjectLanguages : public ::testing::TestWithParam<LanguageCase>
{
};

TEST_P(ProjectLanguages, FirstTranslationLanguageOrNone)
{
    CourseFixture course;
    course.AddProject(2, GetParam().translationLanguages);
    course.Open();
    TProjectInterface &project = ProjectInterface();
    project.Open(false);
    project.Select(0, false);
    EXPECT_EQ(project.TranslationLanguage(), GetParam().expected);
    EXPECT_EQ(project.CourseLanguage(), 2);
}

// "11,2" gives its first entry, 11, and not the course language 2 that follows; an empty list
// gives 127, which stands for no translation language.
INSTANTIATE_TEST_SUITE_P(Lists, ProjectLanguages,
                         ::testing::Values(LanguageCase{"11,2", 11}, LanguageCase{"", 127},
                                           LanguageCase{"5", 5}));

TEST(ProjectInterface, SingleTranslationLanguageColumnWithoutRelease)
{
    CourseFixture course;
    // This layout has a numeric TRANSLATIONLANGUAGE column in place of the text list
    // TRANSLATIONLANGUAGES, and no release column.
    course.AddTable("_PRJ.ADB",
                    {{"ID", ftInteger},
                     {"TITLE", ftString, 40},
                     {"COURSELANGUAGE", ftSmallint},
                     {"TRANSLATIONLANGUAGE", ftSmallint},
                     {"VIDEOSTILL", ftString, 20},
                     {"COURSE", ftBlob},
                     {"OPTIONS", ftMemo}},
                    1,
                    {{I(9), S("Englisch für Anfänger"), I(1), I(5), S("x.png"),
                      TTableValue(QByteArray("<?xml version=\"1.0\"?>\r\n<course ID=\"9\"/>\r\n")),
                      S("FolderItemLimit = \"12\"")}});
    course.Open();
    TProjectInterface &project = ProjectInterface();
    project.Open(false);
    project.Select(0, false);
    ASSERT_NE(project.Data(), nullptr);
    // The number 5 is kept as the text "5", so both layouts end up in the same field; the absent
    // release column gives 0 instead of an error.
    EXPECT_EQ(project.Data()->translationLanguages, "5");
    EXPECT_EQ(project.Data()->release, 0);
    EXPECT_EQ(project.TranslationLanguage(), 5);
    EXPECT_EQ(project.Title(), QStringLiteral("Englisch für Anfänger"));
    EXPECT_EQ(project.ProjectID(), 9);
    // Replaces the language that came from the record, without another Select.
    project.SetTranslationLanguage(3);
    EXPECT_EQ(project.TranslationLanguage(), 3);
    // Options keep their declared defaults unless the text sets them.
    ASSERT_NE(project.Options(), nullptr);
    EXPECT_EQ(project.Options()->GetValue(u"FolderItemLimit").toInt(), 12);
    EXPECT_EQ(project.Options()->GetValue(u"DockedKorvataWidth").toInt(), 258);
    ASSERT_NE(project.UnitList(), nullptr);
    // The unit list takes its name from the root element, here <course>.
    EXPECT_EQ(project.UnitList()->Name(), "course");
}

TEST(ProjectInterface, DefaultOptionsAndDrawingLanguage)
{
    CourseFixture course;
    course.AddProject(2, "1");
    course.Open();
    TProjectInterface &project = ProjectInterface();
    project.Open(false);
    project.Select(0, false);
    // The options of this project do not set the limit, so the declared default 30 is answered,
    // where the test above read 12 from the text.
    EXPECT_EQ(PreferenceFolderItemLimit(*project.Options()), 30);

    // Starts from a known value, since the drawing language is kept outside the project. Language
    // 21 leaves it at 127, 22 changes it to 22, and 1 afterwards leaves 22 in place: it is not
    // reset when the translation language moves on.
    SetDrawingLanguage(127);
    project.SetTranslationLanguage(21);
    EXPECT_EQ(DrawingLanguage(), 127);
    project.SetTranslationLanguage(22);
    EXPECT_EQ(DrawingLanguage(), 22);
    project.SetTranslationLanguage(1);
    EXPECT_EQ(DrawingLanguage(), 22);
    // Puts the value back so that later tests do not start with 22.
    SetDrawingLanguage(127);
}

TEST(ProjectInterface, MissingRequiredColumnLeavesNoProject)
{
    CourseFixture course;
    course.AddTable("_PRJ.ADB",
                    {{"ID", ftInteger},
                     {"TITLE", ftString, 40},
                     {"COURSELANGUAGE", ftSmallint},
                     {"TRANSLATIONLANGUAGES", ftString, 20}},
                    1, {{I(1), S("T"), I(2), S("1")}});
    course.Open();
    TProjectInterface &project = ProjectInterface();
    // Opening does not check the columns; the error comes when Select reads the record.
    project.Open(false);
    try {
        project.Select(0, false);
        FAIL() << "no error";
    } catch (const Exception &e) {
        EXPECT_EQ(e.message(), QStringLiteral("_PRJ.ADB: Field VIDEOSTILL does not exist!"));
    }
    // A failed Select must not leave a half-read record behind, so the interface answers as if
    // nothing were selected.
    EXPECT_EQ(project.Data(), nullptr);
    EXPECT_EQ(project.ProjectID(), 0);
}

TEST(ProjectInterface, AbsentTableSelectsNothingAndNotifiesOnlyWithProject)
{
    CourseFixture course;
    course.AddTextpool("_TXT.ADB", {{I(1), I(2), S("x")}});
    course.Open();
    TProjectInterface &project = ProjectInterface();
    QList<int> codes;
    project.NotificationMethods().Add(
        &codes, [&](int code, const QVariant &, bool, bool, const QString &) { codes << code; });
    project.Open(false);
    EXPECT_FALSE(project.Table().Active());
    // The interface enters the list on Open even though its table is inactive, and leaves it on
    // Close.
    EXPECT_EQ(InterfaceList().Count(), 1);
    project.Select(0, true);
    EXPECT_EQ(project.ProjectID(), 0);
    EXPECT_TRUE(project.Title().isEmpty());
    EXPECT_EQ(project.Options(), nullptr);
    // Notification was asked for, but without a record there is no project to announce.
    EXPECT_TRUE(codes.isEmpty());
    project.Close();
    EXPECT_EQ(InterfaceList().Count(), 0);
    // The handler holds a reference to the local list, so it has to go before the list does; the
    // list's address is the key it was added under.
    project.NotificationMethods().Remove(&codes);
}

TEST(ProjectInterface, SelectNotifiesProjectIdentifier)
{
    CourseFixture course;
    course.AddProject(2, "1");
    course.Open();
    TProjectInterface &project = ProjectInterface();
    QList<QPair<int, int>> calls;
    project.NotificationMethods().Add(
        &calls, [&](int code, const QVariant &value, bool, bool, const QString &) {
            calls.append({code, value.toInt()});
        });
    project.Open(false);
    project.Select(0, true);
    project.Deselect(true);
    project.NotificationMethods().Remove(&calls);
    // Select sends code 88 with the project identifier 7, and Deselect sends the same code with 0,
    // so listeners tell the two apart by the value.
    EXPECT_EQ(calls, (QList<QPair<int, int>>{{88, 7}, {88, 0}}));
    EXPECT_EQ(project.Data(), nullptr);
}
// The unit list is read when first asked for, unless Select finds that reading it would fail:
// then Select reads it and raises the reader's error. Either way the answers are the reader's
// own on the same bytes.
TEST(ProjectInterface, UnitListGivesTheReadersAnswers)
{
    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>";
    // The documents vary what surrounds the same kind of content: CR LF, LF or CR as line ends,
    // trailing blanks, a byte order mark, an extra processing instruction, stray text, an empty
    // line, a missing declaration, and no content at all.
    const QByteArray documents[] = {
        declaration + "\r\n<course ID=\"9\">\r\n<folder ID=\"1\"/>\r\n</course>\r\n",
        declaration + "\n<course ID=\"9\">\n  <folder ID=\"1\"/>\n</course>\n\r\n \t",
        declaration + "\r<course ID=\"9\">\r<folder ID=\"1\"/>\r</course>",
        "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<course ID=\"9\"/>",
        declaration + "\r\n<?params Baggage=\"x.bag\"?>\r\n<course ID=\"9\"/>\r\n",
        declaration + "\r\n<course ID=\"9\">\r\nbroken\r\n</course>\r\n",
        declaration + "\r\n<course ID=\"9\">\r\n\r\n<folder ID=\"1\"/>\r\n</course>\r\n",
        declaration + "\n\r<course ID=\"9\"/>\r\n",
        "<course ID=\"9\"/>\r\n",
        "\xEF\xBB\xBF",
        QByteArray(),
    };
    for (const QByteArray &document : documents) {
        SCOPED_TRACE(document.toStdString());
        TUnitList expected;
        QString expectedError;
        try {
            TMemoryStream stream;
            stream.WriteBuffer(document.constData(), document.size());
            // Writing leaves the position at the end, so the stream is rewound before the reader
            // starts.
            stream.SetPosition(0);
            expected.LoadFromStream(stream);
        } catch (const Exception &e) {
            // An empty string stands for a successful read; the comparison with Select below
            // relies on this.
            expectedError = e.message();
        }

        CourseFixture course;
        // A second record: the unit list must come from the record that Select read.
        const QList<TTableColumn> columns = {{"ID", ftInteger},
                                             {"TITLE", ftString, 80},
                                             {"COURSELANGUAGE", ftSmallint},
                                             {"TRANSLATIONLANGUAGES", ftString, 40},
                                             {"VIDEOSTILL", ftString, 40},
                                             {"COURSE", ftBlob},
                                             {"OPTIONS", ftMemo}};
        const QByteArray other = declaration + "\r\n<other/>\r\n";
        course.AddTable("_PRJ.ADB", columns, 1,
                        {{I(1), S("T"), I(2), S("1"), S("x.png"), TTableValue(document), S("")},
                         {I(2), S("U"), I(2), S("1"), S("x.png"), TTableValue(other), S("")}});
        course.Open();
        TProjectInterface &project = ProjectInterface();
        project.Open(false);
        // Select must raise exactly when the direct read did: returning with an expected error
        // fails here, and raising without one fails on the message.
        try {
            project.Select(0, false);
            EXPECT_TRUE(expectedError.isEmpty());
        } catch (const Exception &e) {
            EXPECT_EQ(e.message(), expectedError);
            EXPECT_EQ(project.Data(), nullptr);
            // With no project there is no unit list to compare, so the next document follows.
            continue;
        }
        // Moves the table to the second record before the unit list is first asked for. A late
        // read from the current row would give <other/> and fail the comparison.
        project.Table().Next();
        ASSERT_NE(project.UnitList(), nullptr);
        EXPECT_TRUE(*project.UnitList() == expected);
        // Two calls return the same pointer, so the list is built once and kept.
        EXPECT_EQ(project.UnitList(), project.UnitList());
        // Closes the project while the course of this pass still exists; the next pass builds a
        // new one.
        project.Close();
    }
}
} // namespace
