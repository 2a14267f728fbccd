// SPDX-License-Identifier: MIT
#pragma once

#include "content/multilangtext.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <memory>

class TATable;
class TCourse;

// Every user-visible text of the course and of the application, by identifier and language:
// the course textpool "_TXT.ADB" and the application textpool "_APP.ADB". Found texts are
// cached; missing ones give visible placeholders. One object per course (TCourse::Textpool()).
class TTextpoolInterface
{
public:
    explicit TTextpoolInterface(TCourse &course);
    ~TTextpoolInterface();
    TTextpoolInterface(const TTextpoolInterface &) = delete;
    TTextpoolInterface &operator=(const TTextpoolInterface &) = delete;

    void Open(quint32 ignored = 0, bool checkExistence = false);
    // Raises "%s has %d attached component(s)" while components are attached.
    void Close();
    QString ClassName() const { return QStringLiteral("TTextpoolInterface"); }

    // The project's translation language.
    quint8 Language() const;
    // The text in the current language; "«null»" for 0, placeholders for missing texts.
    QString GetText(quint32 id);
    // Empties the text cache (not the plain-text cache).
    void ClearCache();
    // Empties both caches and the missing list (when a course is closed).
    void ClearAllCaches();
    // Exact lookup of (id) or (id, language) in the course table, then the application table.
    // Returns the table that holds the record, or nullptr.
    TATable *Locate(quint32 id, int language, bool withLanguage);
    // Fills the object with every language of the identifier.
    void GetMultiLangText(TMultiLangText &text, quint32 id);
    // The text of exactly that language, or "«%d|%s»".
    QString GetTextIn(quint32 id, quint8 language, bool useCache = true);

    // Attached components (none in this system; kept for the close check).
    void AttachComponent(const void *component);
    void DetachComponent(const void *component);

    TATable &CourseTable() const { return *m_courseTable; }
    TATable &AppTable() const { return *m_appTable; }

private:
    QSet<quint32> m_missing;
    QHash<quint32, QString> m_cache;
    QList<const void *> m_components; // not owned
    TCourse &m_course;
    std::unique_ptr<TATable> m_courseTable;
    std::unique_ptr<TATable> m_appTable;
    QHash<quint64, QString> m_plainCache; // key: id << 8 | language
};

// The textpool of the current course.
TTextpoolInterface &TextpoolInterface();
