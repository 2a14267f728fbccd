// SPDX-License-Identifier: MIT
#pragma once

#include "plan/categoryresults.h"
#include "plan/nodeproxy3state.h"
#include "plan/packedtexts.h"
#include "plan/sparsevalues.h"
#include "plan/vexanodetype.h"

#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <memory>

// The node proxy: every named, typed property of a learning-path node, read and written by
// name as text or number, with the defaults and stored rules that decide which properties a
// plan document or node copy holds. Property names are a persisted vocabulary.
//
// Layout: Booleans are bits, the properties nearly every node uses are plain fields, and all
// others (most texts, bookmark and exam fields, rare counters) live with the category results
// behind one pointer that costs no heap while they hold only defaults.

// The published properties, in declaration order.
enum class TNodeProp : quint8 {
    States,
    VexaNodeType,
    ImageIndex,
    Level,
    Date,
    Elapsed,
    BookmarkText,
    BookmarkDate,
    BookmarkLeft,
    BookmarkTop,
    BookmarkWidth,
    BookmarkHeight,
    SortDescriptor,
    QueryData,
    TrainerData,
    ExamDuration,
    Exam,
    ExamContent,
    ExamExercises,
    DictionaryIndexCardBox,
    DictionaryCompartment,
    MyCurriculum,
    Curriculum,
    ContentAvailableCount,
    ContentResultCount,
    ContentResultSum,
    ContentCorrectionCount,
    PronunciationAvailableCount,
    PronunciationResultCount,
    PronunciationResultSum,
    PronunciationCorrectionCount,
    DictationAvailableCount,
    DictationResultCount,
    DictationResultSum,
    DictationCorrectionCount,
    Disabled,
    Excluded,
    Hidden,
    CaptionID,
    DescriptionID,
    Z0,
    A1,
    A2,
    B1,
    B2,
    NoGrammar,
    DictionaryContentFeature,
    DictionaryGlobal,
    DictionaryMyWords,
    DictionaryMyIndexCardBoxes,
    CourseMyExercises,
    MyExams,
    MyCurriculums,
    ExamLesson,
    MyExamTrainer,
    MyExamTraining,
    Name,
    ID,
    Pict,
    Audio,
    Intro,
    WebLink,
    LearningGoalType,
    LearningGoalIndex,
    NonProgressive,
    DontPlayHints,
    Test,
    Suggestion,
    QuickCheck,
    QuickCheckReviewExclude,
    StopResultPropagation,
    StopTimePropagation,
    HideContentResult,
    HidePronunciationResult,
    Review,
    Repository,
    Templates,
    ResultsFolder,
    Interactive,
    ExcludeAudio,
    ExtroNode,
    DisableDictionary,
    InitExpanded,
    InitCollapsed,
    InitVexaGraph,
    InitShuffled,
    Vocabulary,
    WordFolder,
    Content,
    Intention,
    AutoDescend,
    SentenceRecognition,
    GrammarFeature,
    IntentionFeature,
    ContentFeature,
    PronunciationFeature,
    ResultFolder,
    ResetDisabled,
    ResetEnabled,
    QuickCheckCount,
    QuickCheckThreshold,
    ReviewCount,
    EnableThreshold,
    Duration,
    LevelContainer,
    ResultsFolderID,
    MasterCourse,
    Instruction,
    PersonalizedCourseName,
    PersonalizedCourseAudio,
    Category,
    HelpContext,
    HelpTip1,
    HelpTip2,
    HelpTip3,
    HelpTip4,
    HelpTip5,
    CaptionPrefix,
    CaptionIndex,
    VocanavCommand,
    ExtroProp1,
    ExtroProp2,
    ExtroProp3,
    ExtroProp4,
    ExtroProp5,
    ExtroProp6,
    ResultRange1,
    ResultRange2,
    ResultRange3,
    ExerciseOptionBits,
    ExerciseCategoryBits,
    ExerciseTypeBits,
    Count
};
constexpr int NodePropCount = int(TNodeProp::Count);

// Value types of the published properties.
enum TNodePropType : quint8 {
    nptStates,            // set of TNodeProxy3State, 16 bits
    nptNodeType,          // TVexaNodeType
    nptInt8,              // signed 8-bit
    nptInt32,             // signed 32-bit
    nptUInt32,            // unsigned 32-bit
    nptDateTime,          // double: days since 1899-12-30
    nptBoolean,           // enumeration False/True
    nptWideString,        // UTF-16 text
    nptString,            // byte string (kept as text)
    nptIntegerPercentage, // byte string holding an integer or a percentage
};
// The type's name, as failures name it.
QString NodePropTypeName(int type);

// When a property is written at all (together with "not at its default").
enum TNodeStoredRule : quint8 {
    srAlways,
    srNever,
    srStoreInternal,                  // only while StoreInternal is set
    srBookmarkVisible,                // state npsBookmarkVisible
    srNameStored,                     // state npsNameStored, or StoreInternal
    srCourseExercise,                 // type course or exercise
    srCourseExerciseWord,             // type course, exercise or word
    srCourseDialogExerciseWord,       // type course, dialog, exercise or word
    srCourseDialogExerciseWordFolder, // type course, dialog, exercise or word folder
    srFolderTest,                     // type folder with Test set, or StoreInternal
};

// Description of one published property.
struct TNodePropInfo
{
    const char *Name;
    TNodePropType Type;
    TNodeStoredRule Stored;
    quint8 Storage; // where the value lives (private to the proxy)
    quint8 Slot;    // bit or field number within that storage
    qint64 Default; // the value at which the property is not written
    TNodeProp Prop() const;
    QString NameText() const { return QString::fromLatin1(Name); }
};

class TNodeProxy3
{
public:
    TNodeProxy3();
    ~TNodeProxy3();
    TNodeProxy3(const TNodeProxy3 &) = delete;
    TNodeProxy3 &operator=(const TNodeProxy3 &) = delete;

    // ---- The property table
    static const TNodePropInfo &PropInfo(TNodeProp prop);
    static const TNodePropInfo &PropInfo(int index);
    // The property of a name compared without case (binary search), or nullptr.
    static const TNodePropInfo *FindPropInfo(QStringView name);
    // The same for a name given as bytes; nullptr also for names that hold non-ASCII bytes
    // (those may still match through Unicode case folding: look them up as text).
    static const TNodePropInfo *FindPropInfoAscii(QByteArrayView name);

    // ---- By-name access
    // The value, or an invalid (cleared) variant at the default. Integers are numbers; the
    // node type and Booleans are identifiers ("inFolder", "True"); date-times and sets are
    // texts. Raises "Unknown property \"%s\"!" for a name the proxy lacks.
    QVariant GetPropValue(const QString &name) const;
    // Raises "PropInfo must not be nil!" for nullptr.
    QVariant GetPropValue(const TNodePropInfo *info) const;
    // Converts and stores; false (nothing changed) for a name the proxy lacks. Raises the
    // range, conversion and "Invalid integer or percentage value (%s)!" errors.
    bool SetPropValue(const QString &name, const QVariant &value);
    void SetPropValue(const TNodePropInfo &info, const QVariant &value);
    // Stores a value given as the UTF-8 text of a document attribute: the same result and
    // failures as SetPropValue with that text, but plain integers, Booleans and texts are taken
    // without the general conversion (documents are read by the hundred thousand nodes).
    void SetPropText(const TNodePropInfo &info, QByteArrayView text);
    // Copies every published property of source that is not at its default.
    void Assign(const TNodeProxy3 &source);

    // Whether the stored rule of the property holds for this node.
    bool IsStored(const TNodePropInfo &info) const;
    // The text of the property's value unless it is at its default: false then. Short texts
    // are made in scratch, which text may point into.
    bool StoredText(const TNodePropInfo &info, QByteArray &scratch, QByteArrayView &text) const;
    // Calls f(info, text) for every property that is written: stored rule holds and the
    // value is not the default; in no particular order. The text is the value's text as
    // GetPropValue gives it, in UTF-8 and valid during the call. Plans are saved by the hundred
    // thousand nodes: only the values the node holds are looked at, and no variant is made.
    template<class F> void ForEachStoredUtf8(F f) const
    {
        forEachStoredUtf8([](void *context, const TNodePropInfo &info,
                             QByteArrayView text) { (*static_cast<F *>(context))(info, text); },
                          &f);
    }
    // The same with the text as a QString, in declaration order.
    template<class F> void ForEachStoredProperty(F f) const
    {
        QByteArray scratch;
        QByteArrayView text;
        for (int i = 0; i < NodePropCount; ++i) {
            const TNodePropInfo &info = PropInfo(i);
            if (IsStored(info) && StoredText(info, scratch, text))
                f(info, QString::fromUtf8(text));
        }
    }
    // The same as (name, text) pairs.
    QList<QPair<QString, QString>> StoredProperties() const;

    // ---- Typed access by property (no text conversion)
    // Integer kinds (int8, int32, uint32); SetInt raises "Range check error" outside the type.
    qint64 Int(TNodeProp prop) const;
    void SetInt(TNodeProp prop, qint64 value);
    bool Bool(TNodeProp prop) const;
    void SetBool(TNodeProp prop, bool value);
    // Text kinds; SetText checks TIntegerPercentage values.
    QString Text(TNodeProp prop) const;
    void SetText(TNodeProp prop, const QString &value);
    // Date-time kinds.
    double Float(TNodeProp prop) const;
    void SetFloat(TNodeProp prop, double value);

    TVexaNodeType VexaNodeType() const { return TVexaNodeType(m_type); }
    void SetVexaNodeType(TVexaNodeType type) { m_type = type; }
    TNodeProxy3States States() const { return m_states; }
    void SetStates(TNodeProxy3States states) { m_states = states; }
    bool HasState(TNodeProxy3State state) const { return m_states & StateBit(state); }
    void SetState(TNodeProxy3State state, bool on);

    bool IsReadOnly() const { return HasState(npsReadOnly); }
    void SetReadOnly(bool on) { SetState(npsReadOnly, on); }
    bool IsSentenceExercise() const { return HasState(npsSentenceExercise); }
    void SetSentenceExercise(bool on) { SetState(npsSentenceExercise, on); }
    bool IsTestable() const { return HasState(npsTestable); }
    void SetTestable(bool on) { SetState(npsTestable, on); }
    bool IsDone() const { return HasState(npsDone); }
    void SetDone(bool on) { SetState(npsDone, on); }
    bool IsNameStored() const { return HasState(npsNameStored); }
    void SetNameStored(bool on) { SetState(npsNameStored, on); }
    bool IsBookmarkVisible() const { return HasState(npsBookmarkVisible); }
    void SetBookmarkVisible(bool on) { SetState(npsBookmarkVisible, on); }
    bool IsBookmarkCollapsed() const { return HasState(npsBookmarkCollapsed); }
    void SetBookmarkCollapsed(bool on) { SetState(npsBookmarkCollapsed, on); }
    bool IsBookmarkOutline() const { return HasState(npsBookmarkOutline); }
    void SetBookmarkOutline(bool on) { SetState(npsBookmarkOutline, on); }
    bool IsGrayed() const { return HasState(npsGrayed); }
    void SetGrayed(bool on) { SetState(npsGrayed, on); }

    quint32 ID() const { return quint32(Int(TNodeProp::ID)); }
    void SetID(quint32 id) { SetInt(TNodeProp::ID, id); }
    quint32 CaptionID() const { return quint32(Int(TNodeProp::CaptionID)); }
    QString Name() const { return Text(TNodeProp::Name); }
    void SetName(const QString &name) { SetText(TNodeProp::Name, name); }
    double Date() const { return m_date; }
    qint32 Elapsed() const { return qint32(Int(TNodeProp::Elapsed)); }

    // ContentResultSum / ContentResultCount, 0 when the count is not positive.
    int ContentPercent() const;
    int PronunciationPercent() const;
    // The category's sum / count, 0 when the count is not positive; 7 means the content pair.
    int CategoryPercent(int category) const;
    // Three zeros without category results; "Category out of bounds!" above 7.
    TCategoryResult GetCategory(int category) const;
    void SetCategory(int category, const TCategoryResult &result);
    // "Grammar" + "ContentResultSum" and so on (category 0 to 6, part 0 to 2); empty otherwise.
    static QString CategoryKey(int category, int part);
    // Whether any category holds results that are not all zero.
    bool HasCategoryResults() const;

    // ---- Fields that are not published
    const QString &Caption() const { return m_caption; }
    void SetCaption(const QString &caption) { m_caption = caption; }
    bool ResultStoppedAbove() const { return flag(kResultStoppedAboveBit); }
    void SetResultStoppedAbove(bool on) { setFlag(kResultStoppedAboveBit, on); }
    bool TimeStoppedAbove() const { return flag(kTimeStoppedAboveBit); }
    void SetTimeStoppedAbove(bool on) { setFlag(kTimeStoppedAboveBit, on); }
    // While set, the properties whose stored rule names it are written too.
    bool StoreInternal() const { return flag(kStoreInternalBit); }
    void SetStoreInternal(bool on) { setFlag(kStoreInternalBit, on); }
    QString UserName() const { return sparseText(kUserNameKey); }
    void SetUserName(const QString &text) { setSparseText(kUserNameKey, text); }
    QString LastName() const { return sparseText(kLastNameKey); }
    void SetLastName(const QString &text) { setSparseText(kLastNameKey, text); }
    QString FirstName() const { return sparseText(kFirstNameKey); }
    void SetFirstName(const QString &text) { setSparseText(kFirstNameKey, text); }
    // The learner's name in the school's learning platform ("LmsUserName" of a plan document),
    // which the gradebook files use as the learner's identifier when it is there.
    QString LmsUserName() const { return sparseText(kLmsUserNameKey); }
    void SetLmsUserName(const QString &text) { setSparseText(kLmsUserNameKey, text); }
    double SubscriptionStarted() const;
    void SetSubscriptionStarted(double value);

private:
    static constexpr int kResultStoppedAboveBit = 61;
    static constexpr int kTimeStoppedAboveBit = 62;
    static constexpr int kStoreInternalBit = 63;
    // Sparse keys of the fields that are not published (above every property index).
    static constexpr quint8 kSubscriptionStartedKey = 200;
    static constexpr quint8 kUserNameKey = 201;
    static constexpr quint8 kLastNameKey = 202;
    static constexpr quint8 kFirstNameKey = 203;
    static constexpr quint8 kLmsUserNameKey = 204;
    static constexpr int kHotSlots = 12;
    static constexpr int kSmallSlots = 2;

    // What few nodes hold, behind one pointer: the other integers and date-times (as bit
    // patterns), the texts and the category results.
    struct Extras
    {
        TSparseValues<qint64> numbers;
        TPackedTexts texts;
        TCategoryResults categories;
    };

    bool flag(int bit) const { return (m_bits >> bit) & 1u; }
    void setFlag(int bit, bool on)
    {
        m_bits = on ? (m_bits | (quint64(1) << bit)) : (m_bits & ~(quint64(1) << bit));
    }
    void forEachStoredUtf8(void (*visit)(void *, const TNodePropInfo &, QByteArrayView),
                           void *context) const;
    QString sparseText(quint8 key) const;
    void setSparseText(quint8 key, const QString &text);
    qint64 sparseNumber(quint8 key) const;
    void setSparseNumber(quint8 key, qint64 value);
    Extras &extras();
    // Frees the extras once they hold nothing.
    void dropEmptyExtras();

    // A tree holds hundreds of thousands of proxies: 104 bytes each, so that a plan node with
    // its proxy takes 128.
    quint64 m_bits = 0;        // published Booleans, then the three internal flags
    qint32 m_hot[kHotSlots]{}; // the integer properties nearly every node uses
    double m_date = 0;         // Date
    TNodeProxy3States m_states = DefaultNodeStates;
    quint8 m_type = inExercise;   // TVexaNodeType
    qint8 m_small[kSmallSlots]{}; // ImageIndex, Level
    QString m_caption;
    std::unique_ptr<Extras> m_extras; // nullptr while every rare value is at its default
};
