// SPDX-License-Identifier: MIT
#pragma once

#include "util/idindex.h"
#include "util/sortedlists.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <array>
#include <deque>
#include <memory>
#include <vector>

class TATable;
class TCourse;

// One exercise as read from "_EX.ADB".
// One exercise record. The numbers and the headline (which the nodes showing the exercise
// share as their caption) are fields, in the first cache line so that finishing half a million
// nodes costs one memory access per node for the record. The descriptions (wide strings) and
// the feature lists (8-bit strings) are kept back to back in one UTF-8 block, since a course's
// records are held by the tens of thousands.
struct alignas(64) TExerciseInfo
{
    quint32 id = 0;
    quint8 type = 0;
    quint8 language = 0;
    quint16 category = 0;
    quint16 domain = 0;
    quint16 testOptions = 0;
    quint32 optionFlags = 0;
    quint16 level = 0;
    quint16 duration = 0;
    quint32 substitute = 0; // 0 = none
    quint32 instruction = 0;
    QString headline;

    enum Text : int {
        ContentDescription,
        GrammarDescription,
        SecondDescription,
        PronunciationDescription,
        GrammarFeatures,
        ContentFeatures,
        IntentionFeatures,
        PronunciationFeatures,
        TextCount
    };
    // A description (the first four texts).
    QString Description(Text which) const { return QString::fromUtf8(bytes(which)); }
    // A feature list (the last four texts): Latin-1 as read.
    QByteArrayView Features(Text which) const { return bytes(which); }
    // Sets the eight texts: the descriptions, then the feature lists.
    void SetTexts(const QString (&descriptions)[4], const QByteArray (&features)[4]);

private:
    QByteArrayView bytes(Text which) const
    {
        const quint32 begin = which == 0 ? 0 : m_ends[size_t(which) - 1];
        return QByteArrayView(m_texts.constData() + begin,
                              qsizetype(m_ends[size_t(which)] - begin));
    }

    QByteArray m_texts;
    std::array<quint32, TextCount> m_ends{};
};

// The loaded exercise records, sorted by identifier; an equal identifier is ignored. The
// interface keeps the records; this list only refers to them.
class TExerciseBrowserList : public TSortedObjectList<TExerciseInfo, quint32>
{
public:
    TExerciseBrowserList()
    {
        Duplicates = dupIgnore;
        OwnsObjects = false;
    }

protected:
    quint32 KeyOf(const TExerciseInfo *item) const override { return item->id; }
    int Compare(const quint32 &key, const TExerciseInfo *item) const override
    {
        return CompareValues(key, item->id);
    }
};

// Feature kinds of ExercisesWithFeature.
enum : int { fkGrammar = 1, fkContent = 2, fkIntention = 3, fkPronunciation = 4 };

// The exercises of the course ("_EX.ADB", with the layout table "_LYT.ADB"), read on demand.
// One object per course (TCourse::Exercises()).
class TExerciseInterface
{
public:
    explicit TExerciseInterface(TCourse &course);
    ~TExerciseInterface();
    TExerciseInterface(const TExerciseInterface &) = delete;
    TExerciseInterface &operator=(const TExerciseInterface &) = delete;

    QString ClassName() const { return QStringLiteral("TExerciseInterface"); }

    void Open(bool browseAll);
    // Raises "%s has %d attached component(s)" while components are attached.
    void Close();
    // Set by the designer after opening; kept for callers that ask who opened the interface.
    void SetDesignerMode(bool on) { m_designerMode = on; }
    bool DesignerMode() const { return m_designerMode; }

    void Load(quint32 id);
    void LoadAll();
    // The record of the exercise (read from the table at its first lookup), or none. A hash
    // lookup once loaded; the record stays valid until the interface is closed.
    const TExerciseInfo *Find(quint32 id);
    // A copy; its identifier is 0 when the exercise does not exist.
    TExerciseInfo Info(quint32 id, bool followSubstitute);
    QString Headline(quint32 id);
    [[nodiscard]] bool IsTestOnly(quint32 id);
    quint8 ExerciseType(quint32 id);
    quint16 Domain(quint32 id);
    [[nodiscard]] bool HasOptionPair(quint32 id);
    // The answers of IsTestOnly, ExerciseType and HasOptionPair from a record Find returned
    // (the type follows a substitute).
    [[nodiscard]] static bool IsTestOnlyOf(const TExerciseInfo &info);
    quint8 ExerciseTypeOf(const TExerciseInfo &info);
    [[nodiscard]] static bool HasOptionPairOf(const TExerciseInfo &info);
    quint16 Category(quint32 id);
    int CategoryIndex(quint32 id);
    // The category index (0 to 6) of a category bit set with a single bit; 7 for any other set.
    static int CategoryIndexOfBits(qint64 bits);
    int LevelIndex(quint32 id);
    // The level index (0 to 3, 255 for any other level) of a record's level.
    static int LevelIndexOf(quint16 level);
    QString CategoryName(int index);
    // The name of the lowest of the category bits 0 to 6 (its "&" removed); empty for none.
    QString CategoryNameOfBits(quint32 bits);
    // The lowest of the category bits 0 to 6 that is set; 7 for none.
    static int LowestCategoryBit(quint32 bits);
    // Read straight from the table; "Exercise %d not found!" when missing.
    quint32 OptionFlags(quint32 id);
    // The record's option flags with the option-masking switch applied: what OptionFlags
    // answers for a record taken from Find, without reading the table again.
    static quint32 OptionFlagsOf(const TExerciseInfo &info);
    qint32 Column(const QString &name, quint32 id);
    // The loaded exercises that name the feature in the list of that kind (mode 0 any entry,
    // 1 the first entry, 2 an entry after the first). The caller owns the result.
    std::unique_ptr<TSortedIDList> ExercisesWithFeature(qint32 feature, int kind, int mode);
    static int ResultKinds(quint32 optionFlags, quint8 type);

    // Features seen in the exercises read so far, by kind (1 to 4).
    TSortedIDList *FeatureSet(int kind) const;
    // The loaded records sorted by identifier (brought up to date when asked for).
    TExerciseBrowserList *BrowserList() const;
    TATable &Table() const { return *m_table; }

    void AttachComponent(const void *component) { m_components.push_back(component); }
    void DetachComponent(const void *component) { std::erase(m_components, component); }

private:
    TExerciseInfo ReadRecord();
    void AddRecord(TExerciseInfo &&info);
    void BuildFeatureIndex(int kind);
    // Empty browser list, feature sets and indexes (the state of a closed interface).
    void ResetLists();

    struct RecordFields;
    std::unique_ptr<RecordFields> m_fields; // the table's columns, found at the first read
    TCourse &m_course;
    std::unique_ptr<TATable> m_table;
    std::unique_ptr<TATable> m_layoutTable;
    // The loaded records in load order (a deque keeps their addresses), found by identifier
    // through the flat index of their positions; the sorted browser list refers to them and is
    // rebuilt only when it is asked for after records were added, so loading stays linear.
    std::deque<TExerciseInfo> m_records;
    TIdIndex m_index;
    // The record Find returned last (not owned) and its identifier, kept beside the pointer so
    // that a different identifier is told without reading the record.
    const TExerciseInfo *m_last = nullptr;
    quint32 m_lastId = 0;
    mutable std::unique_ptr<TExerciseBrowserList> m_browserList;
    std::unique_ptr<TSortedIDList> m_featureSets[4];
    bool m_browseAll = false;
    bool m_designerMode = false;
    std::vector<const void *> m_components; // not owned

    // Per kind: feature -> (exercise, entry position bits: 1 first, 2 after the first), built
    // from the browser list on demand and rebuilt when records were added since.
    struct FeatureIndex
    {
        int builtFor = -1;
        QHash<qint32, std::vector<std::pair<quint32, quint8>>> entries;
    };
    FeatureIndex m_featureIndex[4];
};

// Process-wide switches, both off by default: masking of option bits 0x80 and 0x20 in
// OptionFlags, and the pronunciation switch of ResultKinds.
bool ExerciseOptionMasking();
void SetExerciseOptionMasking(bool on);
bool PronunciationSwitch();
void SetPronunciationSwitch(bool on);

// The exercise interface of the current course.
TExerciseInterface &ExerciseInterface();
