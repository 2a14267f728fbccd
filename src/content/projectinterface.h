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

// The project record with its unit list and typed options.
struct TProjectData : TProjectInfo
{
    TProjectData();
    ~TProjectData();
    std::unique_ptr<TUnitList> unitList;
    std::unique_ptr<TPropertyTrustee> optionValues;
};

// The course as a whole: identity, languages, unit list and option settings, read from
// "_PRJ.ADB". One object per process (ProjectInterface()).
class TProjectInterface : public TBaseInterface
{
public:
    static constexpr quint8 kNoLanguage = 127;

    TProjectInterface();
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
    // The unit list of the project, or nullptr without a project.
    TUnitList *UnitList() const;
    // The current project record, or nullptr.
    const TProjectData *Data() const { return m_data.get(); }

private:
    void BuildRecord();
    void ApplyDrawingLanguage();

    quint8 m_translationOverride = kNoLanguage;
    quint8 m_courseOverride = kNoLanguage;
    std::unique_ptr<TProjectData> m_data;
};

TProjectInterface &ProjectInterface();
