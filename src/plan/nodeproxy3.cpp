// SPDX-License-Identifier: MIT
#include "plan/nodeproxy3.h"

#include "plan/plandatetime.h"
#include "util/errors.h"
#include "util/sortedlists.h"
#include "util/textutils.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Where a property's value lives.
enum Storage : quint8 {
    skBit,          // bit Slot of m_bits
    skHot,          // m_hot[Slot]
    skSmall,        // m_small[Slot] (signed 8-bit properties)
    skDate,         // m_date
    skStates,       // m_states
    skNodeType,     // m_type
    skSparseNumber, // the extras' numbers under the property index
    skSparseText,   // the extras' texts under the property index
};

// Marks a property without a default. The node type branches of GetPropValue and StoredText never
// compare with it, so a node's type always counts as a value to write.
constexpr qint64 kNoDefault = -1;

// Hot slots: Elapsed, the content and pronunciation triples, CaptionID, ID and the three
// exercise bit fields; ImageIndex and Level in the small slots.
const TNodePropInfo kProps[NodePropCount] = {
    {"States", nptStates, srAlways, skStates, 0, 9},
    {"VexaNodeType", nptNodeType, srStoreInternal, skNodeType, 0, kNoDefault},
    {"ImageIndex", nptInt8, srStoreInternal, skSmall, 0, 0},
    {"Level", nptInt8, srStoreInternal, skSmall, 1, 0},
    {"Date", nptDateTime, srCourseDialogExerciseWord, skDate, 0, 0},
    {"Elapsed", nptInt32, srCourseDialogExerciseWordFolder, skHot, 0, 0},
    {"BookmarkText", nptWideString, srBookmarkVisible, skSparseText, 0, 0},
    {"BookmarkDate", nptDateTime, srBookmarkVisible, skSparseNumber, 0, 0},
    {"BookmarkLeft", nptInt32, srBookmarkVisible, skSparseNumber, 0, 0},
    {"BookmarkTop", nptInt32, srBookmarkVisible, skSparseNumber, 0, 0},
    {"BookmarkWidth", nptInt32, srBookmarkVisible, skSparseNumber, 0, 0},
    {"BookmarkHeight", nptInt32, srBookmarkVisible, skSparseNumber, 0, 0},
    {"SortDescriptor", nptString, srAlways, skSparseText, 0, 0},
    {"QueryData", nptString, srAlways, skSparseText, 0, 0},
    {"TrainerData", nptString, srAlways, skSparseText, 0, 0},
    {"ExamDuration", nptInt32, srFolderTest, skSparseNumber, 0, 0},
    {"Exam", nptBoolean, srAlways, skBit, 0, 0},
    {"ExamContent", nptBoolean, srAlways, skBit, 1, 0},
    {"ExamExercises", nptBoolean, srAlways, skBit, 2, 0},
    {"DictionaryIndexCardBox", nptBoolean, srAlways, skBit, 3, 0},
    {"DictionaryCompartment", nptBoolean, srAlways, skBit, 4, 0},
    {"MyCurriculum", nptBoolean, srAlways, skBit, 5, 0},
    {"Curriculum", nptBoolean, srAlways, skBit, 6, 0},
    {"ContentAvailableCount", nptInt32, srCourseExerciseWord, skHot, 1, 0},
    {"ContentResultCount", nptInt32, srCourseExercise, skHot, 2, 0},
    {"ContentResultSum", nptInt32, srCourseExerciseWord, skHot, 3, 0},
    {"ContentCorrectionCount", nptInt32, srAlways, skSparseNumber, 0, 0},
    {"PronunciationAvailableCount", nptInt32, srCourseExerciseWord, skHot, 4, 0},
    {"PronunciationResultCount", nptInt32, srCourseExercise, skHot, 5, 0},
    {"PronunciationResultSum", nptInt32, srCourseExerciseWord, skHot, 6, 0},
    {"PronunciationCorrectionCount", nptInt32, srAlways, skSparseNumber, 0, 0},
    {"DictationAvailableCount", nptInt32, srCourseExerciseWord, skSparseNumber, 0, 0},
    {"DictationResultCount", nptInt32, srNever, skSparseNumber, 0, 0},
    {"DictationResultSum", nptInt32, srCourseExerciseWord, skSparseNumber, 0, 0},
    {"DictationCorrectionCount", nptInt32, srAlways, skSparseNumber, 0, 0},
    {"Disabled", nptBoolean, srAlways, skBit, 7, 0},
    {"Excluded", nptBoolean, srAlways, skBit, 8, 0},
    {"Hidden", nptBoolean, srAlways, skBit, 9, 0},
    {"CaptionID", nptUInt32, srAlways, skHot, 7, 0},
    {"DescriptionID", nptUInt32, srAlways, skSparseNumber, 0, 0},
    {"Z0", nptBoolean, srAlways, skBit, 10, 0},
    {"A1", nptBoolean, srAlways, skBit, 11, 0},
    {"A2", nptBoolean, srAlways, skBit, 12, 0},
    {"B1", nptBoolean, srAlways, skBit, 13, 0},
    {"B2", nptBoolean, srAlways, skBit, 14, 0},
    {"NoGrammar", nptBoolean, srAlways, skBit, 15, 0},
    {"DictionaryContentFeature", nptBoolean, srAlways, skBit, 16, 0},
    {"DictionaryGlobal", nptBoolean, srAlways, skBit, 17, 0},
    {"DictionaryMyWords", nptBoolean, srAlways, skBit, 18, 0},
    {"DictionaryMyIndexCardBoxes", nptBoolean, srAlways, skBit, 19, 0},
    {"CourseMyExercises", nptBoolean, srAlways, skBit, 20, 0},
    {"MyExams", nptBoolean, srAlways, skBit, 21, 0},
    {"MyCurriculums", nptBoolean, srAlways, skBit, 22, 0},
    {"ExamLesson", nptBoolean, srAlways, skBit, 23, 0},
    {"MyExamTrainer", nptBoolean, srAlways, skBit, 24, 0},
    {"MyExamTraining", nptBoolean, srAlways, skBit, 25, 0},
    {"Name", nptWideString, srNameStored, skSparseText, 0, 0},
    {"ID", nptUInt32, srAlways, skHot, 8, 4294967295},
    {"Pict", nptString, srAlways, skSparseText, 0, 0},
    {"Audio", nptString, srAlways, skSparseText, 0, 0},
    {"Intro", nptString, srAlways, skSparseText, 0, 0},
    {"WebLink", nptString, srAlways, skSparseText, 0, 0},
    {"LearningGoalType", nptInt8, srAlways, skSparseNumber, 0, 0},
    {"LearningGoalIndex", nptInt8, srAlways, skSparseNumber, 0, 0},
    {"NonProgressive", nptBoolean, srAlways, skBit, 26, 0},
    {"DontPlayHints", nptBoolean, srAlways, skBit, 27, 0},
    {"Test", nptBoolean, srAlways, skBit, 28, 0},
    {"Suggestion", nptBoolean, srAlways, skBit, 29, 0},
    {"QuickCheck", nptBoolean, srAlways, skBit, 30, 0},
    {"QuickCheckReviewExclude", nptBoolean, srAlways, skBit, 31, 0},
    {"StopResultPropagation", nptBoolean, srAlways, skBit, 32, 0},
    {"StopTimePropagation", nptBoolean, srAlways, skBit, 33, 0},
    {"HideContentResult", nptBoolean, srAlways, skBit, 34, 0},
    {"HidePronunciationResult", nptBoolean, srAlways, skBit, 35, 0},
    {"Review", nptBoolean, srAlways, skBit, 36, 0},
    {"Repository", nptBoolean, srAlways, skBit, 37, 0},
    {"Templates", nptBoolean, srAlways, skBit, 38, 0},
    {"ResultsFolder", nptBoolean, srAlways, skBit, 39, 0},
    {"Interactive", nptBoolean, srAlways, skBit, 40, 0},
    {"ExcludeAudio", nptBoolean, srAlways, skBit, 41, 0},
    {"ExtroNode", nptBoolean, srAlways, skBit, 42, 0},
    {"DisableDictionary", nptBoolean, srAlways, skBit, 43, 0},
    {"InitExpanded", nptBoolean, srAlways, skBit, 44, 0},
    {"InitCollapsed", nptBoolean, srAlways, skBit, 45, 0},
    {"InitVexaGraph", nptBoolean, srAlways, skBit, 46, 0},
    {"InitShuffled", nptBoolean, srAlways, skBit, 47, 0},
    {"Vocabulary", nptBoolean, srAlways, skBit, 48, 0},
    {"WordFolder", nptBoolean, srAlways, skBit, 49, 0},
    {"Content", nptBoolean, srAlways, skBit, 50, 0},
    {"Intention", nptBoolean, srAlways, skBit, 51, 0},
    {"AutoDescend", nptBoolean, srAlways, skBit, 52, 0},
    {"SentenceRecognition", nptBoolean, srAlways, skBit, 53, 0},
    {"GrammarFeature", nptBoolean, srAlways, skBit, 54, 0},
    {"IntentionFeature", nptBoolean, srAlways, skBit, 55, 0},
    {"ContentFeature", nptBoolean, srAlways, skBit, 56, 0},
    {"PronunciationFeature", nptBoolean, srAlways, skBit, 57, 0},
    {"ResultFolder", nptBoolean, srAlways, skBit, 58, 0},
    {"ResetDisabled", nptBoolean, srAlways, skBit, 59, 0},
    {"ResetEnabled", nptBoolean, srAlways, skBit, 60, 0},
    {"QuickCheckCount", nptIntegerPercentage, srAlways, skSparseText, 0, 0},
    {"QuickCheckThreshold", nptIntegerPercentage, srAlways, skSparseText, 0, 0},
    {"ReviewCount", nptIntegerPercentage, srAlways, skSparseText, 0, 0},
    {"EnableThreshold", nptInt32, srAlways, skSparseNumber, 0, 0},
    {"Duration", nptInt32, srAlways, skSparseNumber, 0, 0},
    {"LevelContainer", nptInt32, srAlways, skSparseNumber, 0, 0},
    {"ResultsFolderID", nptUInt32, srAlways, skSparseNumber, 0, 0},
    {"MasterCourse", nptUInt32, srAlways, skSparseNumber, 0, 0},
    {"Instruction", nptUInt32, srAlways, skSparseNumber, 0, 0},
    {"PersonalizedCourseName", nptUInt32, srAlways, skSparseNumber, 0, 0},
    {"PersonalizedCourseAudio", nptString, srAlways, skSparseText, 0, 0},
    {"Category", nptString, srAlways, skSparseText, 0, 0},
    {"HelpContext", nptString, srAlways, skSparseText, 0, 0},
    {"HelpTip1", nptString, srAlways, skSparseText, 0, 0},
    {"HelpTip2", nptString, srAlways, skSparseText, 0, 0},
    {"HelpTip3", nptString, srAlways, skSparseText, 0, 0},
    {"HelpTip4", nptString, srAlways, skSparseText, 0, 0},
    {"HelpTip5", nptString, srAlways, skSparseText, 0, 0},
    {"CaptionPrefix", nptString, srAlways, skSparseText, 0, 0},
    {"CaptionIndex", nptInt32, srAlways, skSparseNumber, 0, 0},
    {"VocanavCommand", nptString, srAlways, skSparseText, 0, 0},
    {"ExtroProp1", nptString, srAlways, skSparseText, 0, 0},
    {"ExtroProp2", nptString, srAlways, skSparseText, 0, 0},
    {"ExtroProp3", nptString, srAlways, skSparseText, 0, 0},
    {"ExtroProp4", nptString, srAlways, skSparseText, 0, 0},
    {"ExtroProp5", nptString, srAlways, skSparseText, 0, 0},
    {"ExtroProp6", nptString, srAlways, skSparseText, 0, 0},
    {"ResultRange1", nptString, srAlways, skSparseText, 0, 0},
    {"ResultRange2", nptString, srAlways, skSparseText, 0, 0},
    {"ResultRange3", nptString, srAlways, skSparseText, 0, 0},
    {"ExerciseOptionBits", nptInt32, srStoreInternal, skHot, 9, 0},
    {"ExerciseCategoryBits", nptInt32, srStoreInternal, skHot, 10, 0},
    {"ExerciseTypeBits", nptInt32, srStoreInternal, skHot, 11, 0},
};

// Property indexes ordered by name without case, for the binary search of FindPropInfo.
struct NameIndex
{
    // The indexes are held as quint8, as are the keys of the sparse lists, so the property table
    // may not grow beyond 256 rows.
    std::array<quint8, NodePropCount> order;
    NameIndex()
    {
        // Starts with the identity order 0, 1, 2 and so on; the sort then moves only these
        // indexes, because the rows of kProps must keep their places.
        for (int i = 0; i < NodePropCount; ++i)
            order[size_t(i)] = quint8(i);
        // This must be the same comparison as the one in FindPropInfo. If the two orders differed,
        // the binary search would turn the wrong way and miss names that exist.
        std::sort(order.begin(), order.end(), [](quint8 a, quint8 b) {
            return QLatin1String(kProps[a].Name)
                       .compare(QLatin1String(kProps[b].Name), Qt::CaseInsensitive) < 0;
        });
    }
};

// The index is built on the first call and shared from then on; initialization of a local static
// runs once even when several threads arrive together.
const NameIndex &nameIndex()
{
    static const NameIndex index;
    return index;
}

// Indexed by category number 0 to 6, and the first half of the names that CategoryKey composes. A
// change of order here changes the keys that belong to each category.
const char *const kCategoryNames[7] = {
    "Pronunciation", "Grammar",     "Vocabulary", "Comprehension",
    "Listening",     "Translation", "Writing",
};

[[noreturn]] void rangeError()
{
    throw ERangeError(PlatformText::rangeCheck());
}

// Raises an exception before a category number reaches the categories list, so GetCategory and
// SetCategory change or read nothing for a negative number.
void checkCategory(int category)
{
    if (category < 0 || category > 7)
        throw Exception(QStringLiteral("Category out of bounds!"));
}

// Decides by the type held and not by the content: the text "12" is a text here, and an empty
// string is one too. The setters use this to choose between parsing and numeric conversion.
bool isTextVariant(const QVariant &v)
{
    const int id = v.typeId();
    return id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QChar;
}

// Booleans get the same words that the Boolean properties use, so a bool variant and its text form
// agree. Byte arrays are read as UTF-8.
QString variantText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    // With 15 significant digits the rounding noise of binary fractions disappears: the sum 0.1 +
    // 0.2, held as 0.30000000000000004, becomes "0.3".
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
        return QString::number(v.toDouble(), 'g', 15);
    return v.toString();
}

// A plain decimal integer of at most 15 digits (exact as a double) with an optional minus sign;
// the common form of numbers in plan documents, read without the general conversion. Text is
// a QStringView or a QByteArrayView.
char16_t charCode(QChar c)
{
    return c.unicode();
}
char16_t charCode(char c)
{
    return static_cast<unsigned char>(c);
}

// Sets value only on success. A lone "-", a leading "+", spaces, a decimal point or a 16th digit
// return false, and the caller then takes its general conversion. Leading zeros are accepted:
// "-042" gives -42.
template<class View> bool plainInteger(View text, qint64 &value)
{
    const bool negative = !text.isEmpty() && charCode(text.front()) == u'-';
    if (negative)
        text = text.sliced(1);
    // This follows the removal of the sign, so the limit of 15 counts digits only, and a text that
    // was just "-" is refused here. The limit also keeps the sum below from overflowing.
    if (text.isEmpty() || text.size() > 15)
        return false;
    qint64 n = 0;
    for (const auto c : text) {
        const char16_t u = charCode(c);
        // Only the ASCII digits pass; digits of other scripts and the bytes of multi-byte UTF-8
        // characters fall outside this range.
        if (u < u'0' || u > u'9')
            return false;
        n = n * 10 + (u - u'0');
    }
    value = negative ? -n : n;
    return true;
}

// A variant as a floating number: texts with the strict conversion, true as -1.
double variantFloat(const QVariant &v)
{
    // An empty variant counts as 0, so assigning one to a numeric property sets it to 0 instead of
    // raising an error.
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    // Reading the string in place through constData avoids a copy. The cast is valid only because
    // the type has just been checked to be exactly QString.
    if (v.typeId() == QMetaType::QString) {
        qint64 value = 0;
        if (plainInteger(QStringView(*static_cast<const QString *>(v.constData())), value))
            return double(value);
    }
    if (isTextVariant(v))
        return StrToFloat(variantText(v));
    // Reached by values that are neither texts nor booleans. A type that has no numeric conversion
    // leaves ok false and raises the conversion error.
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok)
        throw EConvertError(PlatformText::invalidFloat(v.toString()));
    return d;
}

// Compares an ASCII name with a property name without case, in the order of the name index
// (letters folded to lower case, as the case-insensitive text comparison does).
int compareAsciiNoCase(QByteArrayView a, const char *b)
{
    // Adds 32 to the capital letters only, so 'A' (65) becomes 'a' (97) and other bytes keep their
    // value.
    const auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : int(c); };
    for (qsizetype i = 0;; ++i) {
        const int cb = fold(static_cast<unsigned char>(b[i]));
        // The first name has a length and no terminator, so its end is tested before its byte is
        // read. A name that is a prefix sorts first: "Exam" against "ExamLesson" ends at i = 4
        // while the other still has 'l', which gives -1.
        if (i == a.size())
            return cb ? -1 : 0;
        // The property name ended first, so the longer name sorts after it. Leaving here also
        // keeps the loop from reading past the terminator.
        if (!cb)
            return 1;
        const int ca = fold(static_cast<unsigned char>(a[i]));
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
}

// Truncates toward zero and checks the range.
qint64 truncatedInRange(double value, qint64 low, qint64 high)
{
    // NaN has to be caught first: it compares false with both limits and would pass the range
    // check below.
    if (!std::isfinite(value))
        rangeError();
    // The fraction is dropped before the check, so for an 8-bit property 127.9 is accepted as 127
    // while 128 is refused. For a range starting at 0, -0.5 becomes 0 and passes.
    const double t = std::trunc(value);
    if (t < double(low) || t > double(high))
        rangeError();
    return qint64(t);
}

// Kept out of line and marked cold so that the building of the message is not copied into every
// place where typeRange is inlined.
[[noreturn]] Q_DECL_COLD_FUNCTION Q_NEVER_INLINE void unknownType(TNodePropType type)
{
    throw Exception(QStringLiteral("Unknown property type \"%1\"!").arg(NodePropTypeName(type)));
}

// Small enough to be inlined into SetInt, which every stored integer passes.
inline void typeRange(TNodePropType type, qint64 &low, qint64 &high)
{
    // Gives the inclusive limits of each type that is stored as an integer. SetInt and the
    // conversions from floating numbers share these limits, so both paths refuse the same values.
    switch (type) {
    case nptInt8:
        low = -128, high = 127;
        return;
    case nptInt32:
        low = INT32_MIN, high = INT32_MAX;
        return;
    case nptUInt32:
        low = 0, high = UINT32_MAX;
        return;
    case nptBoolean:
        low = 0, high = 1;
        return;
    case nptNodeType:
        low = 0, high = VexaNodeTypeCount - 1;
        return;
    case nptStates:
        low = 0, high = 0xFFFF;
        return;
    // Dates and texts have no integer range and end here. This stops SetInt from writing a plain
    // integer into BookmarkDate, whose sparse number holds the bits of a double.
    default:
        unknownType(type);
    }
}

[[noreturn]] void invalidElement(const QString &text)
{
    throw EConvertError(QStringLiteral("Invalid property element: %1").arg(text));
}

// The ordinal of an enumeration value given as a variant.
qint64 enumOrdinal(const TNodePropInfo &info, const QVariant &value)
{
    // A text must be a name: a Boolean takes "True" or "False" in any case, and even "1" is
    // refused as an invalid element. Numbers as such go through the range check further down.
    if (isTextVariant(value)) {
        const QString text = variantText(value);
        if (info.Type == nptBoolean) {
            if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
                return 1;
            if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
                return 0;
            invalidElement(text);
        }
        // A negative result means that the text names no node type.
        const int type = VexaNodeTypeFromIdent(text);
        if (type < 0)
            invalidElement(text);
        return type;
    }
    qint64 low = 0, high = 0;
    typeRange(info.Type, low, high);
    // Must come before variantFloat, which turns true into -1; that would fall outside the range 0
    // to 1 and raise a range error.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool() ? 1 : 0;
    return truncatedInRange(variantFloat(value), low, high);
}

} // namespace

// The names are indexed by the type's ordinal, so their order has to follow TNodePropType. A
// number outside the list is shown as itself, for example "#12", which keeps error messages
// usable.
QString NodePropTypeName(int type)
{
    static const char *const names[] = {
        "TNodeProxy3States", "TVexaNodeType", "ShortInt",   "Integer", "Cardinal",
        "TDateTime",         "Boolean",       "WideString", "string",  "TIntegerPercentage",
    };
    if (type < 0 || type >= int(std::size(names)))
        return QStringLiteral("#%1").arg(type);
    return QString::fromLatin1(names[type]);
}

// The property is the row's position in kProps: the row "Date" is the fifth, so its property is
// TNodeProp(4). The rows must therefore stand in the order of the enumeration, and the method
// works only on an element of the table, not on a copy of one.
TNodeProp TNodePropInfo::Prop() const
{
    return TNodeProp(this - kProps);
}

// ---------------------------------------------------------------------------------------------

TNodeProxy3::TNodeProxy3()
{
    // A new node starts with the ID that the table lists as the default, 4294967295, so it is not
    // written until a real ID is set. In the signed slot these bits read as -1; Int converts them
    // back.
    m_hot[kProps[int(TNodeProp::ID)].Slot] = qint32(quint32(UINT32_MAX));
}

TNodeProxy3::~TNodeProxy3() = default;

// Indexes the table directly without a check, so the argument must be a real property; the
// overload for a plain integer checks its index.
const TNodePropInfo &TNodeProxy3::PropInfo(TNodeProp prop)
{
    return kProps[int(prop)];
}

const TNodePropInfo &TNodeProxy3::PropInfo(int index)
{
    CheckListIndex(index, NodePropCount);
    return kProps[index];
}

// Finds a name in any case by binary search over the sorted index. An unknown name gives nullptr,
// which GetPropValue turns into an exception and SetPropValue into false.
const TNodePropInfo *TNodeProxy3::FindPropInfo(QStringView name)
{
    const auto &order = nameIndex().order;
    // The bounds are signed because hi becomes -1 when the name sorts before the first entry, and
    // that ends the loop.
    int lo = 0, hi = NodePropCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const TNodePropInfo &info = kProps[order[size_t(mid)]];
        const int c = name.compare(QLatin1String(info.Name), Qt::CaseInsensitive);
        if (c == 0)
            return &info;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return nullptr;
}

namespace {
// Property names hashed without case, for the lookup of attribute names as bytes: open
// addressing over a table of four times the property count.
struct AsciiNameHash
{
    // The probing loops stop only at a free slot, so the table must never fill up. With at most
    // 256 indexes, 512 slots leave at least half of them free.
    static constexpr int kSize = 512;
    // Holds a property index per slot, placed by the folded hash; -1 marks a free slot. This table
    // answers names in any case.
    std::array<qint16, kSize> slots;

    // The hash of the name folded to lower case; ascii tells whether every byte was ASCII.
    static quint32 hash(QByteArrayView name, bool *ascii = nullptr)
    {
        quint32 h = 2166136261u;
        // Collects the bits of all bytes. The top bit ends up set as soon as one byte is 0x80 or
        // higher, which tells in one test after the loop whether the name was pure ASCII.
        uchar bits = 0;
        for (const char c : name) {
            bits |= uchar(c);
            // The byte is folded while it is hashed, so "DATE" and "Date" begin at the same slot.
            h = (h ^ quint32(c >= 'A' && c <= 'Z' ? c + 32 : c)) * 16777619u;
        }
        if (ascii)
            *ascii = bits < 0x80;
        return h;
    }
    // Documents spell names as the table does: those are found first by a hash of a few of
    // their bytes and an exact comparison, without folding every byte.
    std::array<qint16, kSize> exactSlots;
    // The length of each property's name, so that a comparison needs no strlen.
    std::array<quint16, NodePropCount> nameLengths;
    // Mixes the length with the first, middle and last byte. "Date" gives 4 * 131 + 68 * 31 + 116
    // * 7 + 101 = 3545, which is slot 473 of 512. Case matters here, so "date" starts elsewhere
    // and is normally left to the folded table.
    static quint32 quickHash(QByteArrayView name)
    {
        const qsizetype n = name.size();
        // An empty name has no bytes to read, and name[n - 1] would lie before its start.
        if (n == 0)
            return 0;
        return quint32(n) * 131u + uchar(name[0]) * 31u + uchar(name[n / 2]) * 7u +
               uchar(name[n - 1]);
    }
    AsciiNameHash()
    {
        // Both tables must be marked free before the first insertion, since the loops below look
        // for a negative entry.
        slots.fill(-1);
        exactSlots.fill(-1);
        for (int i = 0; i < NodePropCount; ++i) {
            nameLengths[size_t(i)] = quint16(std::strlen(kProps[i].Name));
            quint32 at = hash(kProps[i].Name) % kSize;
            // On a collision the next slot is tried, wrapping at the end. The lookups walk in the
            // same way, and because nothing is ever removed, a free slot proves that a name is
            // absent.
            while (slots[at] >= 0)
                at = (at + 1) % kSize;
            slots[at] = qint16(i);
            // The second table gets the same property under the quick hash. Names that differ only
            // in their last digit, such as HelpTip1 to HelpTip5, have neighbouring start slots.
            at = quickHash(kProps[i].Name) % kSize;
            while (exactSlots[at] >= 0)
                at = (at + 1) % kSize;
            exactSlots[at] = qint16(i);
        }
    }
};

const AsciiNameHash &asciiNameHash()
{
    static const AsciiNameHash table;
    return table;
}
} // namespace

// Two passes: first the exact spelling with the quick hash, then the name folded to lower case.
// Both return a pointer into kProps, so the result works with Prop() and stays valid for the life
// of the program.
const TNodePropInfo *TNodeProxy3::FindPropInfoAscii(QByteArrayView name)
{
    const AsciiNameHash &names = asciiNameHash();
    for (quint32 at = AsciiNameHash::quickHash(name) % AsciiNameHash::kSize;;
         at = (at + 1) % AsciiNameHash::kSize) {
        const int index = names.exactSlots[at];
        // A free slot ends only the exact pass; the name may still match in another case, for
        // example "date".
        if (index < 0)
            break;
        // The length is compared first so that memcmp never reads beyond the shorter of the two
        // names.
        if (name.size() == names.nameLengths[size_t(index)] &&
            std::memcmp(name.data(), kProps[index].Name, size_t(name.size())) == 0)
            return &kProps[index];
    }
    bool ascii = false;
    const quint32 hash = AsciiNameHash::hash(name, &ascii);
    // The table's names are pure ASCII, so a name with any other byte cannot match and needs no
    // probing.
    if (!ascii)
        return nullptr;
    const AsciiNameHash &table = asciiNameHash();
    for (quint32 at = hash % AsciiNameHash::kSize;; at = (at + 1) % AsciiNameHash::kSize) {
        const int index = table.slots[at];
        if (index < 0)
            return nullptr;
        // Different names can share a start slot or be pushed along by probing, so the name itself
        // decides and the search goes on after a mismatch.
        if (compareAsciiNoCase(name, kProps[index].Name) == 0)
            return &kProps[index];
    }
}

// ---- typed access

qint64 TNodeProxy3::Int(TNodeProp prop) const
{
    const TNodePropInfo &info = kProps[int(prop)];
    switch (info.Storage) {
    case skHot:
        // The slots are signed. An unsigned property goes through quint32 first, so the bits of -1
        // are returned as 4294967295 and not as a negative number.
        return info.Type == nptUInt32 ? qint64(quint32(m_hot[info.Slot])) : m_hot[info.Slot];
    case skSmall:
        return m_small[info.Slot];
    // For BookmarkDate this is the bit pattern of a double and not a day number; Float decodes it.
    case skSparseNumber:
        return sparseNumber(quint8(prop));
    case skBit:
        return flag(info.Slot) ? 1 : 0;
    case skStates:
        return m_states;
    case skNodeType:
        return m_type;
    // The Date property and the text properties have no integer form and read as 0, even a
    // percentage text such as "50%".
    default:
        return 0;
    }
}

void TNodeProxy3::SetInt(TNodeProp prop, qint64 value)
{
    const TNodePropInfo &info = kProps[int(prop)];
    qint64 low = 0, high = 0;
    // The check comes before any write, so a refused value leaves the node as it was. Date and
    // text properties already raise here, because they have no range.
    typeRange(info.Type, low, high);
    if (value < low || value > high)
        rangeError();
    switch (info.Storage) {
    case skHot:
        // Keeps the lower 32 bits for signed and unsigned properties alike: 4294967295 is held as
        // -1, and -5 comes back as -5.
        m_hot[info.Slot] = qint32(quint32(value));
        return;
    case skSmall:
        m_small[info.Slot] = qint8(value);
        return;
    // A value of 0 removes the entry, which is how a sparse number returns to its default.
    case skSparseNumber:
        setSparseNumber(quint8(prop), value);
        return;
    case skBit:
        setFlag(info.Slot, value != 0);
        return;
    case skStates:
        m_states = TNodeProxy3States(value);
        return;
    case skNodeType:
        m_type = quint8(value);
        return;
    default:
        unknownType(info.Type);
    }
}

bool TNodeProxy3::Bool(TNodeProp prop) const
{
    const TNodePropInfo &info = kProps[int(prop)];
    // Bits are read directly; for any other property, every number except 0 counts as true.
    return info.Storage == skBit ? flag(info.Slot) : Int(prop) != 0;
}

void TNodeProxy3::SetBool(TNodeProp prop, bool value)
{
    SetInt(prop, value ? 1 : 0);
}

QString TNodeProxy3::Text(TNodeProp prop) const
{
    return kProps[int(prop)].Storage == skSparseText ? sparseText(quint8(prop)) : QString();
}

void TNodeProxy3::SetText(TNodeProp prop, const QString &value)
{
    const TNodePropInfo &info = kProps[int(prop)];
    if (info.Storage != skSparseText)
        unknownType(info.Type);
    // An empty text skips the percentage check, because it means that the property has no value.
    if (info.Type == nptIntegerPercentage && !value.isEmpty() && !IsPercentageText(value))
        throw EConvertError(QStringLiteral("Invalid integer or percentage value (%1)!").arg(value));
    setSparseText(quint8(prop), value);
}

double TNodeProxy3::Float(TNodeProp prop) const
{
    const TNodePropInfo &info = kProps[int(prop)];
    if (info.Storage == skDate)
        return m_date;
    // Sparse numbers are 64-bit integers, so a date kept there is the bit pattern of its double. A
    // missing entry reads as 0, whose bits are also those of 0.0.
    if (info.Type == nptDateTime)
        return std::bit_cast<double>(sparseNumber(quint8(prop)));
    return double(Int(prop));
}

void TNodeProxy3::SetFloat(TNodeProp prop, double value)
{
    const TNodePropInfo &info = kProps[int(prop)];
    // Everything but a date is cut to an integer and checked against its type's range, so 12.7
    // stores 12 in an integer property.
    if (info.Type != nptDateTime) {
        qint64 low = 0, high = 0;
        typeRange(info.Type, low, high);
        SetInt(prop, truncatedInRange(value, low, high));
        return;
    }
    if (!std::isfinite(value))
        rangeError();
    // The comparison with 0 also catches -0.0, whose bits are not all zero. Without it, a negative
    // zero would stay in the sparse list as a value.
    if (info.Storage == skDate)
        m_date = value;
    else
        setSparseNumber(quint8(prop), value == 0 ? 0 : std::bit_cast<qint64>(value));
}

void TNodeProxy3::SetState(TNodeProxy3State state, bool on)
{
    m_states = on ? TNodeProxy3States(m_states | StateBit(state))
                  : TNodeProxy3States(m_states & ~StateBit(state));
}

// ---- by name

QVariant TNodeProxy3::GetPropValue(const QString &name) const
{
    const TNodePropInfo *info = FindPropInfo(name);
    if (!info)
        throw Exception(QStringLiteral("Unknown property \"%1\"!").arg(name));
    return GetPropValue(info);
}

QVariant TNodeProxy3::GetPropValue(const TNodePropInfo *info) const
{
    // FindPropInfo returns nullptr for an unknown name, so a caller that passes its result on
    // unchecked gets this exception.
    if (!info)
        throw Exception(QStringLiteral("PropInfo must not be nil!"));
    const TNodeProp prop = info->Prop();
    // An invalid variant stands for "at its default". Assign relies on this to skip such
    // properties, and StoredText makes the same choice by returning false.
    switch (info->Type) {
    case nptInt8:
    case nptInt32: {
        const qint64 v = Int(prop);
        return v == info->Default ? QVariant() : QVariant(int(v));
    }
    case nptUInt32: {
        const qint64 v = Int(prop);
        return v == info->Default ? QVariant() : QVariant(uint(v));
    }
    // There is no default to compare with, so this branch returns a name for every node.
    case nptNodeType:
        return VexaNodeTypeIdent(m_type);
    case nptBoolean:
        return Bool(prop) ? QVariant(QStringLiteral("True")) : QVariant();
    case nptDateTime: {
        const double v = Float(prop);
        return v == 0 ? QVariant() : QVariant(FormatPlanDateTime(v));
    }
    case nptWideString:
    case nptString:
    case nptIntegerPercentage: {
        const QString v = Text(prop);
        return v.isEmpty() ? QVariant() : QVariant(v);
    }
    case nptStates:
        return m_states == info->Default ? QVariant() : QVariant(NodeStatesToText(m_states));
    }
    unknownType(info->Type);
}

// Returns false only for an unknown name. A known property with an unsuitable value raises an
// exception instead.
bool TNodeProxy3::SetPropValue(const QString &name, const QVariant &value)
{
    const TNodePropInfo *info = FindPropInfo(name);
    if (!info)
        return false;
    SetPropValue(*info, value);
    return true;
}

void TNodeProxy3::SetPropValue(const TNodePropInfo &info, const QVariant &value)
{
    const TNodeProp prop = info.Prop();
    switch (info.Type) {
    case nptInt8:
    case nptInt32:
    case nptUInt32: {
        qint64 low = 0, high = 0;
        typeRange(info.Type, low, high);
        // Numbers and numeric texts take the same route through a double, which holds every 32-bit
        // value exactly; fractions are cut off, not rounded.
        SetInt(prop, truncatedInRange(variantFloat(value), low, high));
        return;
    }
    case nptNodeType:
    case nptBoolean:
        SetInt(prop, enumOrdinal(info, value));
        return;
    case nptDateTime:
        // A text is parsed as a date, while a number is taken as the date value itself.
        SetFloat(prop,
                 isTextVariant(value) ? ParseDateTime(variantText(value)) : variantFloat(value));
        return;
    case nptIntegerPercentage: {
        const QString text = variantText(value);
        // Only texts are checked. A number is accepted as it is and kept in its text form, so 25
        // is stored as "25".
        if (isTextVariant(value) && !IsPercentageText(text))
            throw EConvertError(
                QStringLiteral("Invalid integer or percentage value (%1)!").arg(text));
        setSparseText(quint8(prop), text);
        return;
    }
    case nptString:
    case nptWideString:
        setSparseText(quint8(prop), variantText(value));
        return;
    case nptStates:
        if (isTextVariant(value))
            m_states = NodeStatesFromText(variantText(value));
        else
            m_states = TNodeProxy3States(truncatedInRange(variantFloat(value), 0, 0xFFFF));
        return;
    }
    unknownType(info.Type);
}

// Reads the common spellings directly from the bytes. A text that its branch does not recognize
// breaks out of the switch and goes to SetPropValue at the end, so special cases and errors are
// handled there in one place.
void TNodeProxy3::SetPropText(const TNodePropInfo &info, QByteArrayView text)
{
    const TNodeProp prop = info.Prop();
    switch (info.Type) {
    case nptInt8:
    case nptInt32:
    case nptUInt32: {
        qint64 value = 0;
        if (plainInteger(text, value)) {
            SetInt(prop, value); // raises the range error as the conversion would
            return;
        }
        break;
    }
    case nptBoolean:
        // Compares the bytes without building a string. Any text other than the two words reaches
        // enumOrdinal, which raises the error.
        if (compareAsciiNoCase(text, "True") == 0) {
            SetInt(prop, 1);
            return;
        }
        if (compareAsciiNoCase(text, "False") == 0) {
            SetInt(prop, 0);
            return;
        }
        break;
    case nptString:
    case nptWideString:
        setSparseText(quint8(prop), QString::fromUtf8(text));
        return;
    case nptDateTime:
        // Short ASCII texts (every date a plan writes) are widened on the stack.
        if (text.size() <= 64 && IsAsciiBytes(text)) {
            // The buffer has no terminator; the view carries the length, and the size check above
            // keeps the copy inside the 64 units.
            char16_t wide[64];
            std::copy(text.begin(), text.end(), wide);
            SetFloat(prop, ParseDateTime(QStringView(wide, text.size())));
            return;
        }
        break;
    case nptStates:
        // The result is parsed into a local variable, so m_states stays unchanged when this quick
        // reading fails and the general one takes over.
        if (TNodeProxy3States states = 0; PlainNodeStatesFromBytes(text, states)) {
            m_states = states;
            return;
        }
        break;
    default:
        break;
    }
    SetPropValue(info, QVariant(QString::fromUtf8(text)));
}

// Copies through the variant form of each property. Values that the source holds at their default
// come back invalid and are skipped, so the target keeps its own value there. Category results and
// the subscription start are not rows of the table and are not copied.
void TNodeProxy3::Assign(const TNodeProxy3 &source)
{
    if (&source == this)
        return;
    for (int i = 0; i < NodePropCount; ++i) {
        const QVariant value = source.GetPropValue(&kProps[i]);
        if (value.isValid())
            SetPropValue(kProps[i], value);
    }
}

// Decides from the node's type and states whether a property belongs in the saved data. Apart from
// the Test flag of a folder it looks at no property value; StoredText tests whether there is one
// to write.
bool TNodeProxy3::IsStored(const TNodePropInfo &info) const
{
    const int t = m_type;
    switch (info.Stored) {
    case srAlways:
        return true;
    case srNever:
        return false;
    case srStoreInternal:
        return StoreInternal();
    case srBookmarkVisible:
        return HasState(npsBookmarkVisible);
    case srNameStored:
        return HasState(npsNameStored) || StoreInternal();
    // This rule is narrower than the next one: a word node writes its ContentResultSum but not its
    // ContentResultCount.
    case srCourseExercise:
        return t == inCourse || t == inExercise;
    case srCourseExerciseWord:
        return t == inCourse || t == inExercise || t == inWord;
    case srCourseDialogExerciseWord:
        return t == inCourse || t == inDialog || t == inExercise || t == inWord;
    // Differs from the previous rule in its last type: Elapsed is written for word folders, where
    // Date is written for words.
    case srCourseDialogExerciseWordFolder:
        return t == inCourse || t == inDialog || t == inExercise || t == inWordFolder;
    case srFolderTest:
        return (t == inFolder && Bool(TNodeProp::Test)) || StoreInternal();
    }
    return false;
}

// Returns false for a value at its default, and text must not be used then. On success text may
// point into scratch, so it is valid only until the next call with the same buffer.
bool TNodeProxy3::StoredText(const TNodePropInfo &info, QByteArray &scratch,
                             QByteArrayView &text) const
{
    const auto number = [&](qint64 value) {
        // The longest 64-bit number, -9223372036854775808, takes 20 characters, so 24 bytes are
        // enough and to_chars cannot run out of room.
        scratch.resize(24);
        const auto end = std::to_chars(scratch.data(), scratch.data() + scratch.size(), value).ptr;
        text = QByteArrayView(scratch.constData(), end - scratch.constData());
        return true;
    };
    const auto utf8 = [&](const QString &value) {
        // The bytes must live in the caller's scratch: a view of the temporary result of toUtf8
        // would dangle as soon as this lambda returned.
        scratch = value.toUtf8();
        text = scratch;
        return true;
    };
    const TNodeProp prop = info.Prop();
    switch (info.Type) {
    case nptInt8:
    case nptInt32:
    case nptUInt32: {
        const qint64 v = Int(prop);
        return v != info.Default && number(v);
    }
    case nptNodeType:
        return utf8(VexaNodeTypeIdent(m_type));
    case nptBoolean:
        // The literal lives for the whole program and needs no scratch. It is set even for a false
        // value, where the return value tells the caller to ignore it.
        text = QByteArrayView("True");
        return Bool(prop);
    case nptDateTime: {
        const double v = Float(prop);
        return v != 0 && utf8(FormatPlanDateTime(v));
    }
    case nptWideString:
    case nptString:
    case nptIntegerPercentage: {
        const QString v = Text(prop);
        return !v.isEmpty() && utf8(v);
    }
    case nptStates:
        return m_states != info.Default && utf8(NodeStatesToText(m_states));
    }
    unknownType(info.Type);
}

namespace {
// Which properties saving looks at. A Boolean bit, a sparse number whose default is 0 and a
// sparse text are written only when the node holds a value for them, so saving finds those
// through the values held; every other property is looked at on every node.
struct SaveTables
{
    // Holds the properties that need a look on every node, such as the node type, the date and the
    // hot slots. Their storage does not show by itself whether a value is set.
    std::vector<quint8> everyNode;
    // Maps a bit of m_bits back to its property, the reverse of Slot in the table; -1 marks a bit
    // without one.
    std::array<qint16, 64> propertyOfBit;
    std::array<bool, NodePropCount> foundInSparseValues{};

    SaveTables()
    {
        propertyOfBit.fill(-1);
        for (int i = 0; i < NodePropCount; ++i) {
            const TNodePropInfo &info = kProps[i];
            const bool bit = info.Storage == skBit && info.Type == nptBoolean;
            // The default has to be 0 because a missing number reads as 0. With any other default,
            // a missing entry would be a value to write, and a search through the held entries
            // would not find it.
            const bool sparse = (info.Storage == skSparseNumber && info.Default == 0) ||
                                info.Storage == skSparseText;
            if (bit)
                propertyOfBit[info.Slot] = qint16(i);
            foundInSparseValues[size_t(i)] = sparse;
            if (!bit && !sparse)
                everyNode.push_back(quint8(i));
        }
    }
};

const SaveTables &saveTables()
{
    static const SaveTables tables;
    return tables;
}
} // namespace

// Visits in a fixed order: the properties looked at on every node in table order, then the set
// bits from low to high, then the sparse numbers and the sparse texts. The view passed to visit
// points into a buffer that the next property overwrites, so visit must copy what it wants to
// keep.
void TNodeProxy3::forEachStoredUtf8(void (*visit)(void *, const TNodePropInfo &, QByteArrayView),
                                    void *context) const
{
    const SaveTables &tables = saveTables();
    QByteArray scratch;
    QByteArrayView text;
    const auto consider = [&](int index) {
        const TNodePropInfo &info = kProps[index];
        // IsStored comes first because it is cheap, while StoredText may format a date or convert
        // a text.
        if (IsStored(info) && StoredText(info, scratch, text))
            visit(context, info, text);
    };
    for (const quint8 index : tables.everyNode)
        consider(index);
    // Each round handles the lowest set bit and then clears it, so the loop runs once per set bit.
    // With bits 2 and 4 set, it takes ExamExercises, then DictionaryCompartment, and ends at 0.
    for (quint64 bits = m_bits; bits != 0; bits &= bits - 1) {
        const qint16 index = tables.propertyOfBit[size_t(std::countr_zero(bits))];
        if (index >= 0)
            consider(index);
    }
    const auto held = [&](quint8 key) {
        // The number list also holds keys that are not table rows, such as the one for the
        // subscription start. The test against the property count comes first so that such a key
        // cannot index past the array.
        if (key < NodePropCount && tables.foundInSparseValues[key])
            consider(key);
    };
    if (!m_extras)
        return;
    m_extras->numbers.forEach([&](quint8 key, qint64) { held(key); });
    m_extras->texts.forEach([&](quint8 key, QStringView) { held(key); });
}

QList<QPair<QString, QString>> TNodeProxy3::StoredProperties() const
{
    QList<QPair<QString, QString>> list;
    ForEachStoredProperty([&](const TNodePropInfo &info, const QString &text) {
        list.append({info.NameText(), text});
    });
    return list;
}

// ---- results

namespace {
// sum / count in 64 bits (a quotient of 32-bit values fits an int, but -2^31 / -1 does not);
// 0 without a positive count.
int BoundedPercent(qint64 sum, qint64 count)
{
    return count > 0 ? int(std::clamp<qint64>(sum / count, INT_MIN, INT_MAX)) : 0;
}
} // namespace

// The stored pair is a sum and a count, and the average is cut to an integer: a sum of 250 over 3
// results gives 83.
int TNodeProxy3::ContentPercent() const
{
    return BoundedPercent(Int(TNodeProp::ContentResultSum), Int(TNodeProp::ContentResultCount));
}

int TNodeProxy3::PronunciationPercent() const
{
    return BoundedPercent(Int(TNodeProp::PronunciationResultSum),
                          Int(TNodeProp::PronunciationResultCount));
}

int TNodeProxy3::CategoryPercent(int category) const
{
    // Category 7 means the node's overall content result, which lives in the hot slots, so it must
    // be answered before GetCategory looks into the extras.
    if (category == 7)
        return ContentPercent();
    const TCategoryResult r = GetCategory(category);
    return BoundedPercent(r.ResultSum, r.ResultCount);
}

TCategoryResult TNodeProxy3::GetCategory(int category) const
{
    checkCategory(category);
    // A node without extras has no category results and returns an empty one.
    return m_extras ? m_extras->categories.value(category) : TCategoryResult();
}

void TNodeProxy3::SetCategory(int category, const TCategoryResult &result)
{
    checkCategory(category);
    // Clearing a result that cannot exist returns early; otherwise the extras would be allocated
    // only to be dropped again.
    if (result == TCategoryResult{} && !m_extras)
        return;
    extras().categories.set(category, result);
    // Writing an empty result can leave the extras without any content.
    dropEmptyExtras();
}

// Joins the category's name and the part, so category 2 with part 1 gives
// "VocabularyContentResultCount". Numbers outside 0 to 6 and 0 to 2 give an empty string rather
// than an exception.
QString TNodeProxy3::CategoryKey(int category, int part)
{
    static const char *const parts[3] = {"ContentAvailableCount", "ContentResultCount",
                                         "ContentResultSum"};
    if (category < 0 || category > 6 || part < 0 || part > 2)
        return QString();
    return QLatin1String(kCategoryNames[category]) + QLatin1String(parts[part]);
}

// Kept among the sparse numbers under a key of its own, as the bits of a double. It is no row of
// the table, so it cannot be reached by name and the saving loop passes over it.
double TNodeProxy3::SubscriptionStarted() const
{
    return std::bit_cast<double>(sparseNumber(kSubscriptionStartedKey));
}

void TNodeProxy3::SetSubscriptionStarted(double value)
{
    // Both zeros remove the entry, so "not started" takes no memory.
    setSparseNumber(kSubscriptionStartedKey, value == 0 ? 0 : std::bit_cast<qint64>(value));
}

// ---- sparse storage

bool TNodeProxy3::HasCategoryResults() const
{
    return m_extras && !m_extras->categories.isEmpty();
}

// Creates the extras on first use. Code that only reads or clears tests m_extras first, so that
// plain nodes stay without the allocation.
TNodeProxy3::Extras &TNodeProxy3::extras()
{
    if (!m_extras)
        m_extras = std::make_unique<Extras>();
    return *m_extras;
}

// Releases the extras once all three lists are empty, so a node without sparse values carries only
// a null pointer. A reference obtained from extras() must not be used after this call.
void TNodeProxy3::dropEmptyExtras()
{
    if (m_extras && m_extras->numbers.isEmpty() && m_extras->texts.isEmpty() &&
        m_extras->categories.isEmpty())
        m_extras.reset();
}

QString TNodeProxy3::sparseText(quint8 key) const
{
    return m_extras ? m_extras->texts.value(key) : QString();
}

void TNodeProxy3::setSparseText(quint8 key, const QString &text)
{
    // There is nothing to clear without extras, and calling extras() would allocate them for no
    // value.
    if (text.isEmpty() && !m_extras)
        return;
    extras().texts.set(key, text);
    dropEmptyExtras();
}

qint64 TNodeProxy3::sparseNumber(quint8 key) const
{
    // The result of find points into the list and is null for a missing key; the value is copied
    // out at once, and a missing number reads as 0.
    const qint64 *value = m_extras ? m_extras->numbers.find(key) : nullptr;
    return value ? *value : 0;
}

void TNodeProxy3::setSparseNumber(quint8 key, qint64 value)
{
    // Zero is never kept in the list. An entry therefore means a value other than 0, and the
    // saving loop can look at the entries alone.
    if (value == 0) {
        if (m_extras) {
            m_extras->numbers.remove(key);
            dropEmptyExtras();
        }
        return;
    }
    // No clean-up is needed on this path, since the list holds at least this entry now.
    extras().numbers.set(key, value);
}
