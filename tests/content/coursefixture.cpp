// SPDX-License-Identifier: MIT
#include "coursefixture.h"

#include "baggage/baggage.h"
#include "baggage/baggagewriter.h"
#include "content/course.h"
#include "content/dialoginterface.h"
#include "content/dictionaryinterface.h"
#include "content/exerciseinterface.h"
#include "content/featureinterface.h"
#include "content/projectinterface.h"
#include "content/textpoolinterface.h"
#include "util/stream.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Owns the test course; it is destroyed in TearDown, before the process's statics.
class TestCourseEnvironment : public testing::Environment
{
public:
    // Creates the course before the first test runs, so the accessors that need a current course
    // already find one.
    void SetUp() override { Get(); }
    void TearDown() override
    {
        // The current pointer is dropped before the course is freed, so no accessor can reach a
        // destroyed object in between.
        TCourse::SetCurrent(nullptr);
        course.reset();
    }
    TCourse &Get()
    {
        // Created on first use, so a call that comes before SetUp works too; later calls return
        // the same object until TearDown.
        if (!course) {
            course = std::make_unique<TCourse>();
            TCourse::SetCurrent(course.get());
        }
        return *course;
    }

private:
    std::unique_ptr<TCourse> course;
};

// Registered during static initialisation, before the tests run. GoogleTest owns and deletes the
// environment; this pointer only borrows it.
TestCourseEnvironment *const g_environment = static_cast<TestCourseEnvironment *>(
    testing::AddGlobalTestEnvironment(new TestCourseEnvironment));

} // namespace

TCourse &CourseFixture::TestCourse()
{
    return g_environment->Get();
}

CourseFixture::CourseFixture(TCourse &course) : m_course(course)
{
    // An earlier test may have left interfaces open on the shared course, so they are closed
    // before this fixture adds its own.
    CloseInterfaces(m_course);
}

CourseFixture::~CourseFixture()
{
    // The body runs before the members are destroyed, so the course is cleared before m_dir
    // deletes the baggage file it was opened from.
    m_course.Clear();
}

void CourseFixture::AddTable(const QString &item, const QList<TTableColumn> &columns, int keyFields,
                             const QList<QList<TTableValue>> &rows)
{
    TTableWriter writer(columns, keyFields);
    for (const auto &row : rows)
        writer.AddRecord(row);
    TMemoryStream table;
    TMemoryStream memo;
    // The memo stream is passed only when the writer has memo data; otherwise no memo item is
    // added either. Adding the same item name again replaces the earlier data.
    writer.Write(table, writer.HasMemo() ? &memo : nullptr);
    m_items.insert(item, table.Data());
    if (writer.HasMemo())
        m_items.insert(TTableWriter::MemoFileName(item), memo.Data());
}

void CourseFixture::AddItem(const QString &name, const QByteArray &data)
{
    m_items.insert(name, data);
}

void CourseFixture::AddTextpool(const QString &item, const QList<QList<TTableValue>> &rows)
{
    // The first two columns form the key, so a text is identified by its ID together with its
    // language.
    AddTable(item, {{"ID", ftInteger}, {"LANGUAGE", ftSmallint}, {"TEXT", ftString, 256}}, 2, rows);
}

void CourseFixture::AddProject(int courseLanguage, const QByteArray &translationLanguages,
                               const QString &options, const QByteArray &unitList)
{
    // Without a unit list the project still gets a minimal course element, so the COURSE blob is
    // not left empty.
    const QByteArray course = unitList.isEmpty()
                                  ? QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n"
                                               "<course ID=\"1\"/>\r\n")
                                  : unitList;
    AddTable("_PRJ.ADB",
             {{"ID", ftInteger},
              {"TITLE", ftString, 80},
              {"COURSELANGUAGE", ftSmallint},
              {"TRANSLATIONLANGUAGES", ftString, 40},
              {"VIDEOSTILL", ftString, 40},
              {"RELEASE", ftInteger},
              {"COURSE", ftBlob},
              {"OPTIONS", ftMemo}},
             1,
             {{I(7), S("Demo"), I(courseLanguage), TTableValue(translationLanguages),
               S("still.png"), I(3), TTableValue(course), S(options)}});
}

QString CourseFixture::Open()
{
    // Cleared before writing, because a second Open saves to the same course.bag path.
    m_course.Clear();
    TBaggageWriter writer;
    // QMap iterates in key order, so the items are written sorted by name, not in the order they
    // were added.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        writer.AddItem(it.key(), it.value());
    const QString path = m_dir.filePath(QStringLiteral("course.bag"));
    writer.SaveToFile(path);
    m_course.Container().Initialize(QStringLiteral("/BAG=") + path);
    return path;
}

void CourseFixture::OpenInterfaces(TCourse &course)
{
    // The project comes first: a row must be selected before its course language can be read and
    // used as the translation language below.
    TProjectInterface &project = course.Project();
    project.Open(false);
    project.Select(0, false);
    project.SetTranslationLanguage(project.CourseLanguage());
    course.Dialogs().Open(false);
    course.Dialogs().SetOnDemand(true);
    course.Exercises().Open(false);
    course.Exercises().SetDesignerMode(true);
    course.Dictionary().Open(false);
    course.Dictionary().LoadWords();
    course.Textpool().Open();
    // Tests without feature tables skip the feature interface (it requires three tables).
    if (course.Container().FileExists(QStringLiteral("_GF.ADB")))
        course.Features().Load();
}

void CourseFixture::CloseInterfaces(TCourse &course)
{
    course.CloseInterfaces();
}
