// SPDX-License-Identifier: MIT
#pragma once

#include "content/multilangtext.h"
#include "util/sortedlists.h"

#include <QString>
#include <memory>

class TATable;
class TCourse;

// One feature: its level in the hierarchy, identifier and name.
struct TFeatureEntry
{
    qint32 level = 0;
    qint32 id = 0;
    QString name; // in the course language
    quint32 textId = 0;
    TMultiLangText names; // in every language of the textpool
};

// The entries of one kind sorted by identifier (not owning; an equal identifier raises
// "Duplicate Entry").
class TSortedFeatureList : public TSortedObjectList<TFeatureEntry, qint32>
{
public:
    TSortedFeatureList() { OwnsObjects = false; }
    qint32 KeyOf(const TFeatureEntry *item) const override { return item->id; }
    int Compare(const qint32 &key, const TFeatureEntry *item) const override
    {
        return CompareValues(key, item->id);
    }
};

// The entries of one kind in table order (owned), with an index by identifier.
class TFeatureList : public TObjectList<TFeatureEntry>
{
public:
    ~TFeatureList() override;
    // Adds to the index first (a duplicate identifier raises and the entry stays the caller's),
    // then appends.
    int Add(TFeatureEntry *item) override;
    void Delete(int index) override;
    void Clear() override;
    // The entry of an identifier, or nullptr.
    TFeatureEntry *FindId(qint32 id) const { return m_index.FindObject(id); }
    const TSortedFeatureList &Index() const { return m_index; }

private:
    TSortedFeatureList m_index;
};

// The four feature kinds, read whole when a course is opened. One object per course
// (TCourse::Features()).
class TFeatureInterface
{
public:
    explicit TFeatureInterface(TCourse &course);
    ~TFeatureInterface();
    TFeatureInterface(const TFeatureInterface &) = delete;
    TFeatureInterface &operator=(const TFeatureInterface &) = delete;

    QString ClassName() const { return QStringLiteral("TFeatureInterface"); }

    // Reads "_GF.ADB", "_CF.ADB", "_IF.ADB" and, when present, "_PF.ADB", appending.
    void Load();
    void Clear();

    TFeatureList &Grammar() { return m_grammar; }
    TFeatureList &Content() { return m_content; }
    TFeatureList &Intention() { return m_intention; }
    TFeatureList &Pronunciation() { return m_pronunciation; }
    // By kind: 1 grammar, 2 content, 3 intention, 4 pronunciation.
    TFeatureList &List(int kind);

private:
    void LoadKind(const QString &tableName, TFeatureList &list);

    TFeatureList m_grammar;
    TFeatureList m_content;
    TFeatureList m_intention;
    TFeatureList m_pronunciation;
    TCourse &m_course;
    std::unique_ptr<TATable> m_table;
};

// The feature interface of the current course.
TFeatureInterface &FeatureInterface();
