// SPDX-License-Identifier: MIT
#include "content/exerciseinterface.h"

#include "content/course.h"
#include "content/tableaccess_p.h"
#include "content/textpoolinterface.h"
#include "util/textutils.h"

#include <algorithm>
#include <atomic>

namespace {
// Atomic, so one thread may set a switch while another reads it without a data race.
std::atomic<bool> g_optionMasking{false};
std::atomic<bool> g_pronunciationSwitch{false};

// With masking on, bits 0x80 and 0x20 are cleared and the rest pass through: 0xA4 becomes 0x04.
// Both OptionFlags and OptionFlagsOf go through here, while HasOptionPairOf and ResultKinds look
// at the flags they are given.
quint32 MaskedOptionFlags(quint32 flags)
{
    if (ExerciseOptionMasking())
        flags &= ~quint32(0x80 | 0x20);
    return flags;
}

// The result owns nothing, so the record must stay alive and unchanged while the list is being
// read. A kind outside the known ones falls through to the pronunciation list;
// ExercisesWithFeature rejects such kinds before they get here.
QByteArrayView FeatureListOf(const TExerciseInfo &info, int kind)
{
    switch (kind) {
    case fkGrammar:
        return info.Features(TExerciseInfo::GrammarFeatures);
    case fkContent:
        return info.Features(TExerciseInfo::ContentFeatures);
    case fkIntention:
        return info.Features(TExerciseInfo::IntentionFeatures);
    default:
        return info.Features(TExerciseInfo::PronunciationFeatures);
    }
}
// Adds the identifiers of a feature list (Latin-1) to set, as set.AddCommaText would. The usual
// form, decimal identifiers of up to nine digits separated by single commas, is read from the
// bytes; every other form (blanks, quotes, hexadecimal, signs, empty pieces) takes the text path,
// which also raises what a malformed list raises.
void AddFeatureList(TSortedIDList &set, QByteArrayView bytes)
{
    // The set ignores identifiers it holds: those added before the text path takes over are
    // added again there without a change.
    qint32 value = 0;
    // Digits of the current piece. Nine is the limit because 999999999 still fits a qint32, while
    // ten digits may not; a tenth digit therefore ends in the text path.
    int digits = 0;
    for (const char c : bytes) {
        // For "12,345" the value grows 1, 12, the comma adds 12 and resets, then 3, 34, 345 is
        // left for the code after the loop.
        if (c >= '0' && c <= '9' && digits < 9) {
            value = value * 10 + (c - '0');
            ++digits;
        } else if (c == ',' && digits > 0) {
            set.Add(value);
            value = 0;
            digits = 0;
        } else {
            // The whole list is handed over, not just the rest, so quoting and blanks are seen in
            // their full context.
            set.AddCommaText(QString::fromLatin1(bytes));
            return;
        }
    }
    // The last piece has no comma behind it and is added here. An empty list has neither digits
    // nor bytes and adds nothing.
    if (digits > 0)
        set.Add(value);
    else if (!bytes.isEmpty())
        set.AddCommaText(QString::fromLatin1(bytes)); // a list ending with a comma
}
} // namespace

bool ExerciseOptionMasking()
{
    return g_optionMasking;
}
void SetExerciseOptionMasking(bool on)
{
    g_optionMasking = on;
}
bool PronunciationSwitch()
{
    return g_pronunciationSwitch;
}
void SetPronunciationSwitch(bool on)
{
    g_pronunciationSwitch = on;
}

// The lists are created here already, so FeatureSet and BrowserList have objects to return before
// the first Open.
TExerciseInterface::TExerciseInterface(TCourse &course)
    : m_course(course), m_table(NewContentTable(course)), m_layoutTable(NewContentTable(course))
{
    m_table->SetName(ClassName());
    m_layoutTable->SetName(ClassName());
    ResetLists();
}

// Puts everything derived from the tables back to empty. The parts refer to each other (fields to
// the open table, index values to positions in m_records, m_last to a record), so they have to be
// dropped together. Pointers handed out earlier by Find, BrowserList or FeatureSet are invalid
// afterwards.
void TExerciseInterface::ResetLists()
{
    m_fields.reset();
    for (auto &set : m_featureSets)
        set = std::make_unique<TSortedIDList>();
    // Swapping with empty containers gives the memory back at once.
    std::deque<TExerciseInfo>().swap(m_records);
    m_index.Clear();
    // Would otherwise point into the freed records, and Find would return it without looking
    // further.
    m_last = nullptr;
    m_browserList = std::make_unique<TExerciseBrowserList>();
    // A builtFor kept from the earlier records could match the new record count by chance and let
    // BuildFeatureIndex keep stale entries.
    for (FeatureIndex &index : m_featureIndex)
        index = FeatureIndex();
}

TExerciseInterface::~TExerciseInterface() = default;

// With browseAll every record is read now; without it, records come in one at a time when Find
// first asks for them. The reset has to come before LoadAll, which fills the lists.
void TExerciseInterface::Open(bool browseAll)
{
    OpenContentTable(*m_table, QStringLiteral("_EX.ADB"), false);
    OpenContentTable(*m_layoutTable, QStringLiteral("_LYT.ADB"), false);
    ResetLists();
    m_browseAll = browseAll;
    if (browseAll)
        LoadAll();
}

// Refuses to close while components are attached. The check comes first, so after the exception
// the tables are still open and the lists intact.
void TExerciseInterface::Close()
{
    if (!m_components.empty())
        throw Exception(QStringLiteral("%1 has %2 attached component(s)")
                            .arg(ClassName())
                            .arg(m_components.size()));
    m_table->Close();
    m_layoutTable->Close();
    ResetLists();
}

// The columns of a record, found once per open table (in the order a record is read, so that a
// missing column raises the same message as reading it by name would).
struct TExerciseInterface::RecordFields
{
    // Columns fetched with FindField may be absent and are then null; the others must exist.
    explicit RecordFields(TATable &t)
        : id(t.FieldByName(QLatin1StringView("ID"))),
          type(t.FieldByName(QLatin1StringView("EXTYPE"))),
          language(t.FieldByName(QLatin1StringView("EXERCISELANGUAGE"))),
          category(t.FieldByName(QLatin1StringView("EXCATEGORY"))),
          domain(t.FieldByName(QLatin1StringView("EXDOMAIN"))),
          testOptions(t.FieldByName(QLatin1StringView("EXTESTOPTIONS"))),
          optionFlags(t.FieldByName(QLatin1StringView("OPTIONFLAGS"))),
          level(t.FieldByName(QLatin1StringView("EXLEVEL"))),
          content(t.FieldByName(QLatin1StringView("CONTENTDESCRIPTION"))),
          grammar(t.FieldByName(QLatin1StringView("GRAMMARDESCRIPTION"))),
          pronunciation(t.FindField(QLatin1StringView("PRONUNCIATIONDESCRIPTION"))),
          instruction(t.FieldByName(QLatin1StringView("INSTRUCTION"))),
          grammarFeatures(t.FieldByName(QLatin1StringView("GRAMMARFEATURES"))),
          contentFeatures(t.FieldByName(QLatin1StringView("CONTENTFEATURES"))),
          intentionFeatures(t.FieldByName(QLatin1StringView("INTENTIONFEATURES"))),
          pronunciationFeatures(t.FindField(QLatin1StringView("PRONUNCIATIONFEATURES"))),
          headline(t.FieldByName(QLatin1StringView("HEADLINE"))),
          duration(t.FindField(QLatin1StringView("DURATION")))
    {
    }
    // Members are initialised in the order of their declaration, not of the initialiser list, so
    // this order decides which missing column is reported first. Keep both in step.
    TAField &id, &type, &language, &category, &domain, &testOptions, &optionFlags, &level;
    TAField &content, &grammar;
    TAField *pronunciation; // optional
    TAField &instruction, &grammarFeatures, &contentFeatures, &intentionFeatures;
    TAField *pronunciationFeatures; // optional
    TAField &headline;
    TAField *duration; // optional
};

// Reads the row the table stands on; the caller positions it first, through GotoKeyInt in Load or
// First and Next in LoadAll. The columns are looked up at the first record and reused until
// ResetLists drops them.
TExerciseInfo TExerciseInterface::ReadRecord()
{
    if (!m_fields)
        m_fields = std::make_unique<RecordFields>(*m_table);
    RecordFields &f = *m_fields;
    TExerciseInfo info;
    info.id = quint32(f.id.GetAsInteger());
    info.type = quint8(f.type.GetAsInteger());
    info.language = quint8(f.language.GetAsInteger());
    info.category = quint16(f.category.GetAsInteger());
    info.domain = quint16(f.domain.GetAsInteger());
    info.testOptions = quint16(f.testOptions.GetAsInteger());
    info.optionFlags = quint32(f.optionFlags.GetAsInteger());
    info.level = quint16(f.level.GetAsInteger());
    const QString content = f.content.GetAsWideString();
    const QString grammar = f.grammar.GetAsWideString();
    const QString pronunciation = f.pronunciation ? f.pronunciation->GetAsWideString() : QString();
    info.instruction = quint32(f.instruction.GetAsInteger());
    const QByteArray grammarFeatures = f.grammarFeatures.GetAsString();
    // Feature lists are taken as bytes, not as wide text, because AddFeatureList parses them in
    // that form.
    const QByteArray contentFeatures = f.contentFeatures.GetAsString();
    const QByteArray intentionFeatures = f.intentionFeatures.GetAsString();
    const QByteArray pronunciationFeatures =
        f.pronunciationFeatures ? f.pronunciationFeatures->GetAsString() : QByteArray();
    // The second description starts as the content description.
    info.SetTexts({content, grammar, content, pronunciation},
                  {grammarFeatures, contentFeatures, intentionFeatures, pronunciationFeatures});
    info.headline = f.headline.GetAsWideString();
    info.duration = quint16(f.duration ? f.duration->GetAsInteger() : 0);
    return info;
}

// Packs all texts of a record into one byte block, descriptions first, then feature lists.
// m_ends[i] is where text i stops, which is also where the next one starts: descriptions of 5, 3,
// 5 and 0 bytes give the ends 5, 8, 13, 13, so an empty text repeats the end before it. The ends
// count UTF-8 bytes, not characters.
void TExerciseInfo::SetTexts(const QString (&descriptions)[4], const QByteArray (&features)[4])
{
    m_texts.clear();
    for (int i = 0; i < TextCount; ++i) {
        if (i < 4)
            m_texts += descriptions[i].toUtf8();
        else
            m_texts += features[i - 4];
        m_ends[size_t(i)] = quint32(m_texts.size());
    }
    // Gives back the spare room left by appending, as each loaded record keeps its own block.
    m_texts.squeeze();
}

// Enters a record into the feature sets, the identifier index and the record store. The sets are
// filled before the duplicate check, so the features of a repeated identifier are still collected
// although its record is dropped. The index stores the position the record is about to get, so the
// insertion must be followed directly by the push_back.
void TExerciseInterface::AddRecord(TExerciseInfo &&info)
{
    for (int kind = fkGrammar; kind <= fkPronunciation; ++kind)
        AddFeatureList(*m_featureSets[kind - 1], FeatureListOf(info, kind));
    // An identifier already loaded keeps its first record (the browser list ignores equal ones).
    if (!m_index.Insert(info.id, quint32(m_records.size())))
        return;
    // Appending to a deque leaves references to its elements valid, which m_last, the browser list
    // and callers holding a result of Find depend on. A vector would break them.
    m_records.push_back(std::move(info));
}

// Does nothing when the identifier is loaded already, and adds nothing when the table has no such
// row; the caller sees the difference only by asking the index again.
void TExerciseInterface::Load(quint32 id)
{
    if (m_index.Contains(id))
        return;
    if (GotoKeyInt(*m_table, qint32(id)))
        AddRecord(ReadRecord());
}

void TExerciseInterface::LoadAll()
{
    for (m_table->First(); !m_table->Eof(); m_table->Next())
        AddRecord(ReadRecord());
}

// Returns the loaded record, reading it from the table on first use, or null when no row has the
// identifier. The pointer stays good while further records are loaded, until Open or Close resets
// the lists.
const TExerciseInfo *TExerciseInterface::Find(quint32 id)
{
    // Callers ask several questions about one exercise in a row: the last record answers
    // them without a hash lookup.
    if (m_last && m_lastId == id)
        return m_last;
    qint64 at = m_index.Value(id);
    if (at < 0) {
        Load(id);
        // Still negative when the table has no such row.
        at = m_index.Value(id);
    }
    const TExerciseInfo *info = at >= 0 ? &m_records[size_t(at)] : nullptr;
    // Only hits are remembered. A missing identifier goes to the table again at each call.
    if (info) {
        m_last = info;
        m_lastId = id;
    }
    return info;
}

// Rebuilds the sorted list when its count differs from the number of records. Records are only
// appended between resets and their identifiers are unique, so equal counts mean the list is
// current. A rebuild replaces the list object, so a pointer from an earlier call must not be kept
// across further loading.
TExerciseBrowserList *TExerciseInterface::BrowserList() const
{
    if (m_browserList->Count() != int(m_records.size())) {
        std::vector<TExerciseInfo *> sorted;
        sorted.reserve(m_records.size());
        for (const TExerciseInfo &info : m_records)
            sorted.push_back(const_cast<TExerciseInfo *>(&info));
        std::sort(sorted.begin(), sorted.end(),
                  [](const TExerciseInfo *a, const TExerciseInfo *b) { return a->id < b->id; });
        // Added in order, every record goes to the end of the list.
        m_browserList = std::make_unique<TExerciseBrowserList>();
        for (TExerciseInfo *info : sorted)
            m_browserList->Add(info);
    }
    return m_browserList.get();
}

// Returns a copy. The substitute is followed one step only: if 10 names 20 and 20 names 30, asking
// for 10 gives 20. A substitute that cannot be found gives a default record, not the original one.
TExerciseInfo TExerciseInterface::Info(quint32 id, bool followSubstitute)
{
    const TExerciseInfo *info = Find(id);
    if (!info)
        return TExerciseInfo();
    if (followSubstitute && info->substitute != 0) {
        if (const TExerciseInfo *sub = Find(info->substitute))
            return *sub;
        return TExerciseInfo();
    }
    return *info;
}

QString TExerciseInterface::Headline(quint32 id)
{
    const TExerciseInfo *info = Find(id);
    return info ? info->headline : QStringLiteral("?");
}

bool TExerciseInterface::IsTestOnly(quint32 id)
{
    const TExerciseInfo *info = Find(id);
    return info && IsTestOnlyOf(*info);
}

bool TExerciseInterface::IsTestOnlyOf(const TExerciseInfo &info)
{
    // Compares the whole value, not a bit: 3 does not count.
    return info.testOptions == 1;
}

quint8 TExerciseInterface::ExerciseType(quint32 id)
{
    const TExerciseInfo *info = Find(id);
    return info ? ExerciseTypeOf(*info) : 0;
}

// Follows the substitute one step, as Info does; a substitute that cannot be found gives 0.
quint8 TExerciseInterface::ExerciseTypeOf(const TExerciseInfo &info)
{
    if (info.substitute != 0) {
        const TExerciseInfo *sub = Find(info.substitute);
        return sub ? sub->type : 0;
    }
    return info.type;
}

quint16 TExerciseInterface::Domain(quint32 id)
{
    const TExerciseInfo *info = Find(id);
    return info ? info->domain : 0;
}

bool TExerciseInterface::HasOptionPair(quint32 id)
{
    const TExerciseInfo *info = Find(id);
    return info && HasOptionPairOf(*info);
}

// Both bits are needed, so 0x24 qualifies and 0x20 alone does not. The stored flags are used,
// whatever the option masking says.
bool TExerciseInterface::HasOptionPairOf(const TExerciseInfo &info)
{
    return (info.optionFlags & 0x20) && (info.optionFlags & 0x04);
}

quint16 TExerciseInterface::Category(quint32 id)
{
    const TExerciseInfo *info = Find(id);
    return info ? info->category : 0;
}

int TExerciseInterface::CategoryIndex(quint32 id)
{
    return CategoryIndexOfBits(Category(id));
}

// Accepts exactly one of the seven low bits; zero and combinations give 7. For 3 the result is 7,
// whereas LowestCategoryBit(3) gives 0.
int TExerciseInterface::CategoryIndexOfBits(qint64 bits)
{
    switch (bits) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    case 32:
        return 5;
    case 64:
        return 6;
    default:
        return 7;
    }
}

// An unknown exercise counts as level 0 and gets index 0, not 255.
int TExerciseInterface::LevelIndex(quint32 id)
{
    const TExerciseInfo *info = Find(id);
    return LevelIndexOf(info ? info->level : 0);
}

// Zero and the single bits 1, 2 and 4 map to 0 to 3; anything else, such as the combination 3,
// gives 255.
int TExerciseInterface::LevelIndexOf(quint16 level)
{
    switch (level) {
    case 0:
        return 0;
    case 1:
        return 1;
    case 2:
        return 2;
    case 4:
        return 3;
    default:
        return 255;
    }
}

QString TExerciseInterface::CategoryName(int index)
{
    // Text pool identifiers in the order of the indexes from CategoryIndexOfBits; index 7 is its
    // result for no single category.
    static constexpr quint32 kTexts[] = {387751, 387745, 387752, 387753, 387754, 589173, 642865};
    if (index >= 0 && index < 7)
        return m_course.Textpool().GetText(kTexts[index]);
    if (index == 7)
        return QStringLiteral("«none»");
    return QStringLiteral("«error»");
}

// Bits above 6 are ignored: 0x18 gives 3, while 0x80 gives 7, as zero does.
int TExerciseInterface::LowestCategoryBit(quint32 bits)
{
    for (int bit = 0; bit <= 6; ++bit)
        if (bits & (1u << bit))
            return bit;
    return 7;
}

// A combination is named after its lowest category bit. Without one the name is empty, unlike
// CategoryName(7), which gives a visible text.
QString TExerciseInterface::CategoryNameOfBits(quint32 bits)
{
    const int bit = LowestCategoryBit(bits);
    if (bit > 6)
        return QString();
    QString name = CategoryName(bit);
    // Only the first ampersand is taken out; later ones stay in the name.
    const qsizetype amp = name.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        name.remove(amp, 1);
    return name;
}

// Reads the table directly instead of the loaded record, which moves the table to that row. An
// unknown identifier raises an exception here, where the getters built on Find return a default.
quint32 TExerciseInterface::OptionFlags(quint32 id)
{
    if (!GotoKeyInt(*m_table, qint32(id)))
        throw Exception(QStringLiteral("Exercise %1 not found!").arg(id));
    return MaskedOptionFlags(quint32(ReadInt(*m_table, "OPTIONFLAGS")));
}

quint32 TExerciseInterface::OptionFlagsOf(const TExerciseInfo &info)
{
    return MaskedOptionFlags(info.optionFlags);
}

// Reaches columns that the loaded record does not carry. It moves the table like OptionFlags and
// raises for an unknown exercise.
qint32 TExerciseInterface::Column(const QString &name, quint32 id)
{
    if (!GotoKeyInt(*m_table, qint32(id)))
        throw Exception(QStringLiteral("Exercise %1 not found!").arg(id));
    return m_table->FieldByName(name).GetAsInteger();
}

// Turns the feature lists of the loaded records round: for each feature, the exercises that name
// it, with position bit 1 for the first place in the list and bit 2 for a later one. For exercise
// 5 with "12,7,12", feature 12 gets (5, 3) and feature 7 gets (5, 2). The index is rebuilt from
// scratch whenever the number of records has changed.
void TExerciseInterface::BuildFeatureIndex(int kind)
{
    FeatureIndex &index = m_featureIndex[kind - 1];
    if (index.builtFor == int(m_records.size()))
        return;
    index = FeatureIndex();
    for (const TExerciseInfo &record : m_records) {
        const TExerciseInfo *info = &record;
        const QStringList pieces = SplitCommaText(QString::fromLatin1(FeatureListOf(*info, kind)));
        for (int i = 0; i < pieces.size(); ++i) {
            const qint32 feature = StrToInt(pieces.at(i));
            auto &list = index.entries[feature];
            const quint8 position = i == 0 ? 1 : 2;
            // Records are handled one after the other, so an earlier entry of this exercise can
            // only be the last one in the list.
            if (!list.empty() && list.back().first == info->id)
                list.back().second |= position;
            else
                list.emplace_back(info->id, position);
        }
    }
    // Set after the loop, so that an exception on a malformed number does not mark a partial index
    // as complete.
    index.builtFor = int(m_records.size());
}

// Mode 1 finds exercises with the feature in first place, mode 2 in a later place, any other mode
// in either. Only records loaded so far are searched, so a complete answer needs Open with
// browseAll. The result is never null: an unknown kind or feature gives an empty set.
std::unique_ptr<TSortedIDList> TExerciseInterface::ExercisesWithFeature(qint32 feature, int kind,
                                                                        int mode)
{
    auto result = std::make_unique<TSortedIDList>();
    if (kind < fkGrammar || kind > fkPronunciation)
        return result;
    BuildFeatureIndex(kind);
    const FeatureIndex &index = m_featureIndex[kind - 1];
    const auto it = index.entries.constFind(feature);
    if (it == index.entries.constEnd())
        return result;
    // The mode becomes a mask over the position bits; an exercise stored with position 3 passes
    // all three.
    const quint8 wanted = mode == 1 ? 1 : mode == 2 ? 2 : 3;
    for (const auto &[exercise, position] : it.value())
        if (position & wanted)
            result->Add(qint32(exercise));
    return result;
}

// Returns a combination of bits 1 and 2. With the pronunciation switch off, flags 0x20 and type 1
// give 3; with it on, 1. Flags 0x24 give 2 either way, since 0x04 removes bit 1 and also lets bit
// 2 through. Type 10 with no flags gives 0.
int TExerciseInterface::ResultKinds(quint32 flags, quint8 type)
{
    int kinds = 0;
    const bool noContent = (flags & 0x04) || (flags & 0x2000) || type == 7 || type == 10 ||
                           type == 11 || type == 13 || type == 14;
    if (!noContent)
        kinds |= 1;
    if (((flags & 0x20) && (!PronunciationSwitch() || (flags & 0x04))) || (flags & 0x2000) ||
        type == 7)
        kinds |= 2;
    return kinds;
}

// The set remains owned by the interface and is replaced at the next Open or Close. An unknown
// kind gives null here, not an empty set.
TSortedIDList *TExerciseInterface::FeatureSet(int kind) const
{
    if (kind < fkGrammar || kind > fkPronunciation)
        return nullptr;
    return m_featureSets[kind - 1].get();
}

TExerciseInterface &ExerciseInterface()
{
    return TCourse::Current().Exercises();
}
