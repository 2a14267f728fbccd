// SPDX-License-Identifier: MIT
#pragma once

#include "tables/tablewriter.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

class TCourse;

// Builds a small course baggage from tables written with the table writer and opens it in the
// course's container (the content tests' course, current for the whole test program, unless
// another is given). The content interfaces are closed before and after, so every test starts
// from a closed course.
class CourseFixture
{
public:
    explicit CourseFixture(TCourse &course = TestCourse());
    ~CourseFixture();

    // Adds a table item ("_TXT.ADB"); its memo file is added as well when it has one.
    void AddTable(const QString &item, const QList<TTableColumn> &columns, int keyFields,
                  const QList<QList<TTableValue>> &rows);
    void AddItem(const QString &name, const QByteArray &data);

    // Standard tables with typical columns; rows are given without the column list.
    void AddTextpool(const QString &item, const QList<QList<TTableValue>> &rows);
    // A project table with every column; language codes and the texts as given.
    void AddProject(int courseLanguage, const QByteArray &translationLanguages,
                    const QString &options = QString(), const QByteArray &unitList = {});

    // Writes the baggage and opens it (closing any earlier course).
    QString Open();
    // Opens the interfaces in the designer's order (the features only when "_GF.ADB" exists).
    static void OpenInterfaces(TCourse &course = TestCourse());
    static void CloseInterfaces(TCourse &course = TestCourse());

    QString Dir() const { return m_dir.path(); }
    TCourse &Course() const { return m_course; }

    // The course the content tests read: created before the first test and current until the
    // last has run.
    static TCourse &TestCourse();

private:
    TCourse &m_course;
    QTemporaryDir m_dir;
    QMap<QString, QByteArray> m_items;
};

// Small value helpers for table rows.
inline TTableValue I(qint64 v)
{
    return TTableValue(v);
}
inline TTableValue S(const char *v)
{
    return TTableValue(QString::fromUtf8(v));
}
inline TTableValue S(const QString &v)
{
    return TTableValue(v);
}
