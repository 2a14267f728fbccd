// SPDX-License-Identifier: MIT
#include "coursefixture.h"

#include "baggage/baggage.h"
#include "content/baseinterface.h"
#include "content/course.h"
#include "content/projectinterface.h"
#include "content/textpoolinterface.h"
#include "util/errors.h"

#include <gtest/gtest.h>

namespace {

QString MessageOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const Exception &e) {
        return e.message();
    }
    return {};
}

// A course whose textpool holds text 42 as given.
void BuildCourse(CourseFixture &fixture, const char *text)
{
    fixture.AddProject(2, "2");
    fixture.AddTextpool("_TXT.ADB", {{I(42), I(2), S(text)}});
    fixture.Open();
    CourseFixture::OpenInterfaces(fixture.Course());
}

// Two courses open side by side each read their own container; closing one leaves the other
// open and readable.
TEST(Course, TwoCoursesReadTheirOwnContainers)
{
    TCourse first;
    TCourse second;
    CourseFixture a(first);
    CourseFixture b(second);
    BuildCourse(a, "First course");
    BuildCourse(b, "Second course");
    EXPECT_EQ(first.Textpool().GetText(42), QStringLiteral("First course"));
    EXPECT_EQ(second.Textpool().GetText(42), QStringLiteral("Second course"));
    EXPECT_EQ(first.OpenInterfaceList().Count(), 2);

    first.Clear();
    EXPECT_EQ(first.OpenInterfaceList().Count(), 0);
    EXPECT_EQ(first.Container().Objects().Count(), 0);
    EXPECT_EQ(second.OpenInterfaceList().Count(), 2);
    second.Textpool().ClearCache();
    EXPECT_EQ(second.Textpool().GetText(42), QStringLiteral("Second course"));
}

// The process-wide accessors reach the current course only; a course destroyed while current
// leaves none, and the accessors say so instead of reaching another container.
TEST(Course, AccessorsReachTheCurrentCourseUntilItEnds)
{
    TCourse &testCourse = CourseFixture::TestCourse();
    {
        TCourse course;
        TCourse::SetCurrent(&course);
        EXPECT_EQ(&ProjectInterface(), &course.Project());
        EXPECT_EQ(&TextpoolInterface(), &course.Textpool());
        EXPECT_EQ(&InterfaceList(), &course.OpenInterfaceList());
        EXPECT_EQ(&Baggage(), &course.Container());
    }
    EXPECT_EQ(TCourse::CurrentOrNull(), nullptr);
    EXPECT_EQ(MessageOf([] { ProjectInterface(); }), QStringLiteral("No course is current."));
    EXPECT_EQ(MessageOf([] { Baggage(); }), QStringLiteral("No baggage container is current."));
    TCourse::SetCurrent(&testCourse);
    EXPECT_EQ(&Baggage(), &testCourse.Container());
}

} // namespace
