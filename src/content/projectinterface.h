// SPDX-License-Identifier: MIT
#pragma once

#include "content/baseinterface.h"

#include <QByteArray>
#include <QString>
#include <memory>

class TUnitList;
class TPropertyTrustee;

// The project record's plain fields.
struct TProjectInfo
{
    qint32 id = 0;
    QString title;
    QString series;
    QString version;
    QString copyright;
    quint8 courseLanguage = 0;
    QByteArray translationLanguages; // comma-separated language codes
    QByteArray videoStill;
    qint32 release = 0;
    QString options; // the "OPTIONS" text
};

// The project record with its unit list and typed options. The unit list is read from the
// table when it is first asked for (TProjectInterface::UnitList), so it is none until then.
struct TProjectData : TProjectInfo
{
    TProjectData();
    ~TProjectData();
    std::unique_ptr<TUnitList> unitList;
    std::unique_ptr<TPropertyTrustee> optionValues;
};

// The course as a whole: identity, languages, unit list and option settings, read from
// "_PRJ.ADB". One object per course (TCourse::Project()).
class TProjectInterface : public TBaseInterface
{
public:
    static constexpr quint8 kNoLanguage = 127;

    explicit TProjectInterface(TCourse &course);
    ~TProjectInterface() override;

    void Open(bool checkExistence) override;
    void Close() override;
    void Select(quint32 id, bool notify) override;
    void Deselect(bool notify) override;
    void Reload(bool notify) override;
    TBrowserInfo *FindInfo(const QVariant &) override { return nullptr; }
    void DisposeInfo(TBrowserInfo *info) override { delete info; }
    int CompareInfo(const TBrowserInfo *, const TBrowserInfo *) override { return 0; }
    QString ClassName() const override { return QStringLiteral("TProjectInterface"); }

    qint32 ProjectID() const;
    QString Title() const;
    quint8 CourseLanguage() const;
    quint8 TranslationLanguage() const;
    void SetTranslationLanguage(quint8 code);
    void SetCourseLanguage(quint8 code); // the course-language override
    // The typed option settings, or nullptr without a project.
    TPropertyTrustee *Options() const;
    // The unit list of the project, or nullptr without a project. A course's unit list is
    // large and the designer needs it only for a course file, not for plans, so Select checks
    // that the document will read without an error and reads it here, the first time it is
    // asked for; a document that fails the check is read by Select, whose errors pass through.
    TUnitList *UnitList() const;
    // Lets the unit list read go (pointers into it dangle then); UnitList reads it again.
    void ReleaseUnitList();
    // The current project record, or nullptr.
    const TProjectData *Data() const { return m_data.get(); }

private:
    void BuildRecord();
    void ApplyDrawingLanguage();
    // Reads the unit list from the "COURSE" column of the project's table record.
    std::unique_ptr<TUnitList> ReadUnitList() const;

    quint8 m_translationOverride = kNoLanguage;
    quint8 m_courseOverride = kNoLanguage;
    std::unique_ptr<TProjectData> m_data;
    qint64 m_record = -1; // the table record of m_data, whose unit list is read on demand
};

// The project interface of the current course.
TProjectInterface &ProjectInterface();
