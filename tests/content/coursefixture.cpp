#include "coursefixture.h"

#include "baggage/baggage.h"
#include "baggage/baggagewriter.h"
#include "content/dialoginterface.h"
#include "content/dictionaryinterface.h"
#include "content/exerciseinterface.h"
#include "content/featureinterface.h"
#include "content/projectinterface.h"
#include "content/textpoolinterface.h"
#include "content/course.h"
#include "util/stream.h"

CourseFixture::CourseFixture()
{
    CloseInterfaces();
}

CourseFixture::~CourseFixture()
{
    CloseInterfaces();
    Baggage().Clear();
}

void CourseFixture::AddTable(const QString &item, const QList<TTableColumn> &columns, int keyFields,
                             const QList<QList<TTableValue>> &rows)
{
    TTableWriter writer(columns, keyFields);
    for (const auto &row : rows)
        writer.AddRecord(row);
    TMemoryStream table;
    TMemoryStream memo;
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
    AddTable(item, {{"ID", ftInteger}, {"LANGUAGE", ftSmallint}, {"TEXT", ftString, 256}}, 2, rows);
}

void CourseFixture::AddProject(int courseLanguage, const QByteArray &translationLanguages,
                               const QString &options, const QByteArray &unitList)
{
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
    CloseInterfaces();
    Baggage().Clear();
    TBaggageWriter writer;
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        writer.AddItem(it.key(), it.value());
    const QString path = m_dir.filePath(QStringLiteral("course.bag"));
    writer.SaveToFile(path);
    Baggage().Initialize(QStringLiteral("/BAG=") + path);
    return path;
}

void CourseFixture::OpenInterfaces()
{
    ProjectInterface().Open(false);
    ProjectInterface().Select(0, false);
    ProjectInterface().SetTranslationLanguage(ProjectInterface().CourseLanguage());
    DialogInterface().Open(false);
    DialogInterface().SetOnDemand(true);
    ExerciseInterface().Open(false);
    ExerciseInterface().SetDesignerMode(true);
    DictionaryInterface().Open(false);
    DictionaryInterface().LoadWords();
    TextpoolInterface().Open();
    // Tests without feature tables skip the feature interface (it requires three tables).
    if (Baggage().FileExists(QStringLiteral("_GF.ADB")))
        FeatureInterface().Load();
}

void CourseFixture::CloseInterfaces()
{
    TCourse().CloseInterfaces();
}
