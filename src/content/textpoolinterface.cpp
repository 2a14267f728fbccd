// SPDX-License-Identifier: MIT
#include "content/textpoolinterface.h"

#include "content/appstringcatalogue.h"
#include "content/contentlog.h"
#include "content/course.h"
#include "content/projectinterface.h"
#include "content/tableaccess_p.h"
#include "content/textfunctions.h"
#include "util/errors.h"

namespace {
// Finds texts by identifier and language in two tables, asking the course table before the
// application table, so a course text hides an application text of the same id. GetText caches by
// id alone, GetTextIn by id and language; both answer a record they cannot find with a
// placeholder, which is not cached. GetMultiLangText collects the languages of an id from the one
// table that Locate picks. Inactive tables are passed over, so uncached lookups before Open end in
// placeholders.
QString EmptyText()
{
    return QStringLiteral("«empty»");
}

} // namespace

TTextpoolInterface::TTextpoolInterface(TCourse &course)
    : m_course(course), m_courseTable(NewContentTable(course)), m_appTable(NewContentTable(course))
{
    m_courseTable->SetName(ClassName());
    m_appTable->SetName(ClassName());
}

// Defined here because the header only declares TATable, and unique_ptr needs the full type to
// delete it.
TTextpoolInterface::~TTextpoolInterface() = default;

void TTextpoolInterface::Open(quint32, bool checkExistence)
{
    OpenContentTable(*m_courseTable, QStringLiteral("_TXT.ADB"), checkExistence);
    OpenContentTable(*m_appTable, QStringLiteral("_APP.ADB"), true);
}

// The check comes first, so a raised exception leaves both tables open.
void TTextpoolInterface::Close()
{
    if (!m_components.isEmpty())
        throw Exception(QStringLiteral("%1 has %2 attached component(s)")
                            .arg(ClassName())
                            .arg(m_components.size()));
    m_courseTable->Close();
    m_appTable->Close();
}

quint8 TTextpoolInterface::Language() const
{
    return m_course.Project().TranslationLanguage();
}

QString TTextpoolInterface::GetText(quint32 id)
{
    if (id == 0)
        return QStringLiteral("«null»");
    const auto hit = m_cache.constFind(id);
    if (hit != m_cache.constEnd())
        return hit.value();
    // The top bit is masked off for the lookup, so 0x87 searches language 7. The cache key has no
    // language: after a change of language the old texts are answered until the cache is emptied.
    const int language = Language() & 0x7F;
    for (TATable *table : {m_courseTable.get(), m_appTable.get()}) {
        if (table->Active() && GotoKeyInt2(*table, qint32(id), language)) {
            const QString text = ReadWide(*table, "TEXT");
            m_cache.insert(id, text);
            return text;
        }
    }
    const QString name = AppStringName(id);
    // Logged once per id, though the tables are searched again on the next call.
    if (!m_missing.contains(id)) {
        ContentLog(QStringLiteral("Application string missing («%1|%2»)!")
                       .arg(id)
                       .arg(name.isEmpty() ? QStringLiteral("unknown") : name));
        m_missing.insert(id);
    }
    const QString langName = PlaceholderLanguageName(Language());
    if (name.isEmpty())
        return QStringLiteral("«%1|%2»").arg(id).arg(langName);
    return QStringLiteral("«%1|%2»").arg(name, langName);
}

void TTextpoolInterface::ClearCache()
{
    m_cache.clear();
}

void TTextpoolInterface::ClearAllCaches()
{
    m_cache.clear();
    m_plainCache.clear();
}

// Leaves the cursor of the returned table on the record found, so callers must read from it before
// the next lookup.
TATable *TTextpoolInterface::Locate(quint32 id, int language, bool withLanguage)
{
    const auto lookup = [&](TATable &table) {
        return withLanguage ? GotoKeyInt2(table, qint32(id), language)
                            : GotoKeyInt(table, qint32(id));
    };
    // An inactive table answers "not found", like a missing text.
    if (m_courseTable->Active() && lookup(*m_courseTable))
        return m_courseTable.get();
    if (m_appTable->Active() && lookup(*m_appTable))
        return m_appTable.get();
    return nullptr;
}

void TTextpoolInterface::GetMultiLangText(TMultiLangText &text, quint32 id)
{
    TATable *table = Locate(id, 0, false);
    if (!table) {
        text.Add(QStringList{EmptyText()}, m_course.Project().CourseLanguage());
        // Passing this object takes caption and labels from this textpool, not from the current
        // course's.
        ShowMessage(*this, QStringLiteral("Text %1 not found!").arg(id), kMbIconError);
        return;
    }
    while (!table->Eof()) {
        text.AddText(ReadWide(*table, "TEXT"), quint8(ReadInt(*table, "LANGUAGE")));
        table->Next();
        // Relies on the records of an id standing next to each other: the first other id ends the
        // walk.
        if (table->Eof() || quint32(ReadInt(*table, "ID")) != id)
            break;
    }
}

QString TTextpoolInterface::GetTextIn(quint32 id, quint8 language, bool useCache)
{
    // Widened before the shift so that the upper bits of the id survive; id 5 in language 7 gives
    // 1287.
    const quint64 key = (quint64(id) << 8) | language;
    if (useCache) {
        const auto hit = m_plainCache.constFind(key);
        if (hit != m_plainCache.constEnd())
            return hit.value();
    }
    if (TATable *table = Locate(id, language, true)) {
        const QString text = ReadWide(*table, "TEXT");
        if (useCache)
            m_plainCache.insert(key, text);
        return text;
    }
    return QStringLiteral("«%1|%2»").arg(id).arg(PlaceholderLanguageName(language));
}

void TTextpoolInterface::AttachComponent(const void *component)
{
    m_components.append(component);
}

// A component attached twice must be detached twice; an unknown one is ignored.
void TTextpoolInterface::DetachComponent(const void *component)
{
    m_components.removeOne(component);
}

TTextpoolInterface &TextpoolInterface()
{
    return TCourse::Current().Textpool();
}
