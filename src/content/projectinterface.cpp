// SPDX-License-Identifier: MIT
#include "content/projectinterface.h"

#include "baggage/baggage.h"
#include "content/course.h"
#include "content/tableaccess_p.h"
#include "plan/unitlist.h"
#include "prefs/preferences.h"
#include "props/propertytrustee.h"
#include "util/textutils.h"

// Keeps the course's project record in memory, together with two language overrides that win over
// the record's own codes. Select and Reload build the record from the open table through
// BuildRecord, and the getters then answer from m_data, giving 0, an empty string or nullptr while
// there is none. The unit list can stay out of the record until UnitList asks ReadUnitList, which
// goes back to the table by the stored record number.
TProjectData::TProjectData() = default;
TProjectData::~TProjectData() = default;

TProjectInterface::TProjectInterface(TCourse &course) : TBaseInterface(course) {}
TProjectInterface::~TProjectInterface() = default;

void TProjectInterface::Open(bool checkExistence)
{
    TBaseInterface::Open(checkExistence);
    OpenTable(QStringLiteral("_PRJ.ADB"), checkExistence);
}

void TProjectInterface::Close()
{
    m_data.reset();
    m_translationOverride = kNoLanguage;
    m_courseOverride = kNoLanguage;
    TBaseInterface::Close();
}

void TProjectInterface::Select(quint32 id, bool notify)
{
    TBaseInterface::Select(id, notify);
    if (!Table().Active())
        return;
    // The old record goes first, so a BuildRecord that throws leaves no project rather than the
    // previous one.
    m_data.reset();
    BuildRecord();
    // Both overrides are cleared before the drawing language is applied, so that it comes from the
    // new record's own translation language. Reload leaves them standing.
    m_translationOverride = kNoLanguage;
    m_courseOverride = kNoLanguage;
    ApplyDrawingLanguage();
    if (notify)
        Notify(88, ProjectID(), true, true, UserDisplayName());
}

void TProjectInterface::Deselect(bool notify)
{
    if (!m_data)
        return;
    m_data.reset();
    m_translationOverride = kNoLanguage;
    m_courseOverride = kNoLanguage;
    if (notify)
        Notify(88, 0, true, true, UserDisplayName());
}

void TProjectInterface::Reload(bool notify)
{
    if (!Table().Active())
        return;
    m_data.reset();
    BuildRecord();
    if (notify)
        Notify(88, ProjectID(), true, true, UserDisplayName());
}

void TProjectInterface::BuildRecord()
{
    TATable &t = Table();
    auto data = std::make_unique<TProjectData>();
    data->id = ReadInt(t, "ID");
    data->title = ReadWide(t, "TITLE");
    data->series = ReadWideOpt(t, "SERIES");
    data->version = ReadWideOpt(t, "VERSION");
    data->copyright = ReadWideOpt(t, "COPYRIGHT");
    data->courseLanguage = quint8(ReadInt(t, "COURSELANGUAGE"));
    // A table without the list column holds a single code, which is stored as a one-entry list: 8
    // becomes "8".
    if (HasColumn(t, "TRANSLATIONLANGUAGES"))
        data->translationLanguages = ReadStr(t, "TRANSLATIONLANGUAGES");
    else
        data->translationLanguages = QByteArray::number(ReadInt(t, "TRANSLATIONLANGUAGE"));
    data->videoStill = ReadStr(t, "VIDEOSTILL");
    data->release = ReadIntOpt(t, "RELEASE", 0);

    TMemoryStream &course = t.FieldByName(QStringLiteral("COURSE")).GetBlobStream();
    // A document that passes the check leaves unitList null, which is the sign for UnitList to
    // read it later.
    if (!TUnitList::ReadsWithoutError(course.Data())) {
        data->unitList = std::make_unique<TUnitList>();
        data->unitList->LoadFromStream(course);
    }
    // The document's bytes are not kept: the unit list is read again when asked for.
    course.Clear();
    t.Reread();

    data->options = ReadWide(t, "OPTIONS");
    // Option faults are reported but never abort the opening of a course; boxes are shown
    // only for a course that is not a shipped (tagged) one.
    TPropertyTrustee::AbortOnPropertyError = false;
    TPropertyTrustee::ShowPropertyErrors = !Course().Container().Tagged();
    data->optionValues = CreatePreferenceTrustee(data->options);
    m_data = std::move(data);
    m_record = t.RecNo();
}

std::unique_ptr<TUnitList> TProjectInterface::ReadUnitList() const
{
    TATable &t = Table();
    // The cursor may have moved since BuildRecord, so this walks forward from the first record:
    // with m_record 3 it passes the numbers below 3 and stops there, or at the end of the table.
    if (t.RecNo() != m_record) {
        t.First();
        while (!t.Eof() && t.RecNo() < m_record)
            t.Next();
    }
    TMemoryStream &course = t.FieldByName(QStringLiteral("COURSE")).GetBlobStream();
    auto list = std::make_unique<TUnitList>();
    list->LoadFromStream(course);
    course.Clear();
    t.Reread();
    return list;
}

qint32 TProjectInterface::ProjectID() const
{
    return m_data ? m_data->id : 0;
}

QString TProjectInterface::Title() const
{
    return m_data ? m_data->title : QString();
}

quint8 TProjectInterface::CourseLanguage() const
{
    if (m_courseOverride != kNoLanguage)
        return m_courseOverride;
    return m_data ? m_data->courseLanguage : 0;
}

quint8 TProjectInterface::TranslationLanguage() const
{
    if (m_translationOverride != kNoLanguage)
        return m_translationOverride;
    if (!m_data)
        return 0;
    return quint8(FirstLanguage(QString::fromLatin1(m_data->translationLanguages)));
}

void TProjectInterface::SetTranslationLanguage(quint8 code)
{
    // Passing kNoLanguage removes the override, and the drawing language is then worked out from
    // the record again.
    if (code == m_translationOverride)
        return;
    m_translationOverride = code;
    ApplyDrawingLanguage();
}

void TProjectInterface::SetCourseLanguage(quint8 code)
{
    m_courseOverride = code;
}

void TProjectInterface::ApplyDrawingLanguage()
{
    const quint8 lang = TranslationLanguage();
    // Any other code, including the 0 given without a record or override, leaves the earlier
    // drawing language in place.
    if (lang == 8 || lang == 20 || lang == 22 || lang == 25)
        SetDrawingLanguage(lang);
}

TPropertyTrustee *TProjectInterface::Options() const
{
    return m_data ? m_data->optionValues.get() : nullptr;
}

TUnitList *TProjectInterface::UnitList() const
{
    if (!m_data)
        return nullptr;
    // The list is kept in m_data after the first read, so the pointer handed out lasts until
    // ReleaseUnitList or until the record is replaced or dropped.
    if (!m_data->unitList)
        m_data->unitList = ReadUnitList();
    return m_data->unitList.get();
}

void TProjectInterface::ReleaseUnitList()
{
    if (m_data)
        m_data->unitList.reset();
}

TProjectInterface &ProjectInterface()
{
    return TCourse::Current().Project();
}
