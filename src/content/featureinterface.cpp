// SPDX-License-Identifier: MIT
#include "content/featureinterface.h"

#include "baggage/baggage.h"
#include "content/course.h"
#include "content/projectinterface.h"
#include "content/tableaccess_p.h"
#include "content/textpoolinterface.h"

// Reads a course's features from its tables into four lists, one per kind, which own the entries
// and pair them with a sorted index that only refers to them. Loading passes one shared table
// object from kind to kind and turns each row into an entry named from the textpool. Additions and
// removals have to update list and index together, or a lookup could return a freed entry.
TFeatureList::~TFeatureList()
{
    Clear();
}

int TFeatureList::Add(TFeatureEntry *item)
{
    m_index.Add(item);
    return TObjectList<TFeatureEntry>::Add(item);
}

void TFeatureList::Delete(int index)
{
    // The index goes first, while the entry still exists, because its key is read from the entry
    // itself.
    m_index.Remove(Items(index));
    TObjectList<TFeatureEntry>::Delete(index);
}

void TFeatureList::Clear()
{
    m_index.Clear();
    TObjectList<TFeatureEntry>::Clear();
}

TFeatureInterface::TFeatureInterface(TCourse &course)
    : m_course(course), m_table(NewContentTable(course))
{
    m_table->SetName(ClassName());
}

TFeatureInterface::~TFeatureInterface()
{
    Clear();
}

TFeatureList &TFeatureInterface::List(int kind)
{
    switch (kind) {
    case 1:
        return m_grammar;
    case 2:
        return m_content;
    case 3:
        return m_intention;
    // Any number other than 1 to 3, not just 4, ends up here.
    default:
        return m_pronunciation;
    }
}

void TFeatureInterface::Load()
{
    LoadKind(QStringLiteral("_GF.ADB"), m_grammar);
    LoadKind(QStringLiteral("_CF.ADB"), m_content);
    LoadKind(QStringLiteral("_IF.ADB"), m_intention);
    if (m_course.Container().FileExists(QStringLiteral("_PF.ADB")))
        LoadKind(QStringLiteral("_PF.ADB"), m_pronunciation);
}

void TFeatureInterface::LoadKind(const QString &tableName, TFeatureList &list)
{
    TATable &t = *m_table;
    OpenContentTable(t, tableName, false);
    // Read once per table, so the project must be selected before loading; without one the code is
    // 0 unless an override is set.
    const quint8 language = m_course.Project().CourseLanguage();
    try {
        while (!t.Eof()) {
            auto entry = std::make_unique<TFeatureEntry>();
            entry->level = ReadInt(t, "FEATURELEVEL");
            entry->id = ReadInt(t, "ID");
            entry->textId = quint32(ReadInt(t, "TEXTID"));
            m_course.Textpool().GetMultiLangText(entry->names, entry->textId);
            entry->name = entry->names.TextOf(language);
            list.AddOwned(std::move(entry));
            t.Next();
        }
    } catch (...) {
        // The next kind reuses this table object, so it is closed on failure too; entries already
        // added stay in the list.
        t.Close();
        throw;
    }
    t.Close();
}

void TFeatureInterface::Clear()
{
    m_grammar.Clear();
    m_content.Clear();
    m_intention.Clear();
    m_pronunciation.Clear();
}

TFeatureInterface &FeatureInterface()
{
    return TCourse::Current().Features();
}
