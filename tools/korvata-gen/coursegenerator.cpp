// SPDX-License-Identifier: MIT
#include "coursegenerator.h"

#include "baggage/baggagewriter.h"
#include "baggage/remotecourseopener.h"
#include "content/appstringcatalogue.h"
#include "tables/tablewriter.h"
#include "util/errors.h"
#include "util/regularfile.h"
#include "util/stream.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>
#include <zip.h>

namespace {
// splitmix64: the same numbers on every platform for a seed.
class Random
{
public:
    explicit Random(quint64 seed) : m_state(seed) {}
    // The state only moves on by a constant, and the mixing works on a copy. Seed 0 is therefore
    // as usable as any other. The constants and shifts define the sequence: changing one changes
    // all generated courses.
    quint64 Next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Returns 0 to n - 1. For n of 0 or less it returns 0 without drawing, so the stream does not
    // advance and later values differ from those after a real draw.
    int Below(int n) { return n <= 0 ? 0 : int(Next() % quint64(n)); }
    // Uses up one number whatever the outcome. Chance(3) is true for the draws 0, 1 and 2.
    bool Chance(int percent) { return Below(100) < percent; }

private:
    quint64 m_state;
};

// These three short helpers fix the argument's type, so each cell picks its TTableValue
// constructor explicitly, whatever integer or string type the caller has.
TTableValue I(qint64 v)
{
    return TTableValue(v);
}
TTableValue S(const QString &v)
{
    return TTableValue(v);
}
TTableValue B(const QByteArray &v)
{
    return TTableValue(v);
}

// Each kind of object gets its own number range, and the gap to the next base limits how many fit:
// 100000 exercises before the dialogs begin, 200000 words before the folders. Generated texts and
// feature texts share one table, so their ranges must stay apart as well.
constexpr int kExerciseBase = 200000;
constexpr int kDialogBase = 300000;
constexpr int kWordBase = 400000;
constexpr int kTextBase = 1000000;
constexpr int kFeatureTextBase = 5000000;
constexpr int kFolderBase = 600000;

// Feature identifiers: the first thousand of each kind lie in the designer's feature-unit
// range (90000 to 94000), the rest above it.
int FeatureId(int kind, int i)
{
    // Kind 1 gives 91005 for i = 5 and 1101500 for i = 1500. Kinds stay apart while each has fewer
    // than 100000 features.
    return i < 1000 ? 90000 + kind * 1000 + i : 1000000 + kind * 100000 + i;
}

// Writes the table to memory. The writer gets a memo stream only if it has memo data; otherwise
// *memo ends up empty. A null memo pointer means the caller does not want that part.
QByteArray TableBytes(const TTableWriter &writer, QByteArray *memo)
{
    TMemoryStream table;
    TMemoryStream memoStream;
    writer.Write(table, writer.HasMemo() ? &memoStream : nullptr);
    if (memo)
        *memo = memoStream.Data();
    return table.Data();
}

// A table with memo data becomes two bag items, the second named after the first by MemoFileName.
void AddTable(TBaggageWriter &bag, const QString &name, const TTableWriter &writer)
{
    QByteArray memo;
    bag.AddItem(name, TableBytes(writer, &memo));
    if (writer.HasMemo())
        bag.AddItem(TTableWriter::MemoFileName(name), memo);
}

QString Syllables(Random &rnd, int count)
{
    // The count 14 in the loop must match this array. Every syllable has two letters, so a result
    // is 2 * count characters long, which is what the text columns have to hold.
    static const char *const kSyllables[] = {"ka", "lo", "mi", "ne", "ru", "sa", "ti",
                                             "vo", "be", "da", "fe", "go", "hu", "pi"};
    QString s;
    for (int i = 0; i < count; ++i)
        s += QLatin1String(kSyllables[rnd.Below(14)]);
    return s;
}

// A comma list of 0..max feature identifiers of a kind.
QByteArray FeatureList(Random &rnd, int kind, int features, int max, int minimum = 0)
{
    // The range includes both ends: minimum 1 and max 2 give one or two entries, and minimum 2
    // with max 2 always two. This number is drawn even when there are no features and the list
    // stays empty.
    const int n = minimum + rnd.Below(max - minimum + 1);
    QByteArray list;
    for (int i = 0; i < n && features > 0; ++i) {
        if (!list.isEmpty())
            list += ',';
        // Each entry is drawn independently, so an identifier can occur twice in a list.
        list += QByteArray::number(FeatureId(kind, rnd.Below(features)));
    }
    return list;
}

void AddTextpools(TBaggageWriter &bag, const TGeneratorSizes &sizes, Random &rnd)
{
    const QList<TTableColumn> columns = {
        {"ID", ftInteger}, {"LANGUAGE", ftSmallint}, {"TEXT", ftString, 96}};
    TTableWriter course(columns, 2);
    // Each text has a row in both languages, so sizes.texts counts rows and half as many
    // identifiers are needed. At least one is made because the course itself uses kTextBase as its
    // caption.
    const int ids = std::max(1, sizes.texts / 2);
    for (int i = 0; i < ids; ++i) {
        // Drawn once per identifier: the second language shows the same words in capitals, so the
        // pair is easy to recognise.
        const QString words = Syllables(rnd, 3 + rnd.Below(8));
        course.AddRecord(
            {I(kTextBase + i), I(1), S(QStringLiteral("Text %1 %2").arg(i).arg(words))});
        course.AddRecord(
            {I(kTextBase + i), I(2), S(QStringLiteral("Text %1 %2").arg(i).arg(words.toUpper()))});
    }
    // The identifiers follow the same formula as the TEXTID column in AddFeatures; changing one
    // side alone leaves features without a name. The step of 100000 per kind bounds the number of
    // features.
    for (int kind = 0; kind < 4; ++kind)
        for (int i = 0; i < sizes.features; ++i)
            for (int lang : {1, 2})
                course.AddRecord(
                    {I(kFeatureTextBase + kind * 100000 + i), I(lang),
                     S(QStringLiteral("Feature %1.%2 %3").arg(kind).arg(i).arg(lang))});
    // Fixed identifiers, all below kTextBase, so they cannot collide with the generated texts.
    for (quint32 id : {603469u, 564807u, 564808u, 564822u, 564810u, 387749u})
        for (int lang : {1, 2})
            course.AddRecord({I(id), I(lang), S(QStringLiteral("Caption %1").arg(id))});
    AddTable(bag, QStringLiteral("_TXT.ADB"), course);

    TTableWriter app(columns, 2);
    // Takes every identifier from the application's own string catalogue, so a string added there
    // appears here without a change to this code.
    for (int i = 0; i < AppStringCount(); ++i)
        for (int lang : {1, 2})
            app.AddRecord(
                {I(AppStringIdAt(i)), I(lang),
                 S(QStringLiteral("%1 %2").arg(AppStringName(AppStringIdAt(i))).arg(lang))});
    AddTable(bag, QStringLiteral("_APP.ADB"), app);
}

void AddFeatures(TBaggageWriter &bag, const TGeneratorSizes &sizes, Random &rnd)
{
    // The order is the kind number used by FeatureId, the feature texts and FeatureList; swapping
    // two names would attach features to the wrong table.
    static const char *const kNames[] = {"_GF.ADB", "_CF.ADB", "_IF.ADB", "_PF.ADB"};
    for (int kind = 0; kind < 4; ++kind) {
        TTableWriter t({{"ID", ftInteger}, {"FEATURELEVEL", ftSmallint}, {"TEXTID", ftInteger}}, 1);
        // Carries the previous row's level, because a row's depth only has meaning relative to the
        // row before it. The step is -1, 0 or 1 and the result is held within 0 to 2; the first
        // row is always at 0.
        int level = 0;
        for (int i = 0; i < sizes.features; ++i) {
            // A pre-order hierarchy: the level goes down at most one step at a time.
            level = i == 0 ? 0 : std::clamp(level + rnd.Below(3) - 1, 0, 2);
            t.AddRecord({I(FeatureId(kind, i)), I(level), I(kFeatureTextBase + kind * 100000 + i)});
        }
        AddTable(bag, QString::fromLatin1(kNames[kind]), t);
    }
}

void AddExercises(TBaggageWriter &bag, const TGeneratorSizes &sizes, Random &rnd)
{
    TTableWriter t({{"ID", ftInteger},
                    {"EXTYPE", ftSmallint},
                    {"EXERCISELANGUAGE", ftSmallint},
                    {"EXCATEGORY", ftSmallint},
                    {"EXDOMAIN", ftSmallint},
                    {"EXTESTOPTIONS", ftSmallint},
                    {"OPTIONFLAGS", ftInteger},
                    {"EXLEVEL", ftSmallint},
                    {"CONTENTDESCRIPTION", ftString, 64},
                    {"GRAMMARDESCRIPTION", ftString, 64},
                    {"PRONUNCIATIONDESCRIPTION", ftString, 32},
                    {"INSTRUCTION", ftInteger},
                    {"GRAMMARFEATURES", ftString, 40},
                    {"CONTENTFEATURES", ftString, 40},
                    {"INTENTIONFEATURES", ftString, 40},
                    {"PRONUNCIATIONFEATURES", ftString, 40},
                    {"HEADLINE", ftString, 64},
                    {"DURATION", ftSmallint}},
                   1);
    static const int kLevels[] = {0, 1, 2, 4};
    // Covers the exercises of added units too, so that every exercise UnitList names has a row.
    // Those rows come last: the earlier ones use the same draws, and keep the same contents, as in
    // the course without an update seed.
    for (int i = 0; i < sizes.TableExercises(); ++i) {
        // One bit out of seven, 1 to 64. The value steers the feature lists below: category 2 gets
        // at least one grammar feature, and only category 1 can get pronunciation features.
        const int category = 1 << rnd.Below(7);
        const int type = 1 + rnd.Below(14);
        const qint64 flags = (rnd.Chance(20) ? 0x20 : 0) | (rnd.Chance(10) ? 0x04 : 0) |
                             (rnd.Chance(15) ? 0x400 : 0) | (rnd.Chance(10) ? 0x4000 : 0);
        // Elements in braces are evaluated from left to right, so the random numbers are drawn in
        // column order. Inserting, removing or moving a drawing column changes the values that
        // follow for every seed.
        t.AddRecord({I(kExerciseBase + i), I(type), I(2), I(category), I(rnd.Chance(3) ? 1 : 0),
                     I(rnd.Chance(5) ? 1 : 0), I(flags), I(kLevels[rnd.Below(4)]),
                     S(QStringLiteral("Content %1").arg(Syllables(rnd, 4))),
                     S(QStringLiteral("Grammar %1").arg(Syllables(rnd, 3))), S(QString()),
                     I(kTextBase + rnd.Below(std::max(1, sizes.texts / 2))),
                     B(FeatureList(rnd, 0, sizes.features, 2, category == 2 ? 1 : 0)),
                     B(FeatureList(rnd, 1, sizes.features, 2, 1)),
                     B(FeatureList(rnd, 2, sizes.features, 1)),
                     B(FeatureList(rnd, 3, sizes.features, category == 1 ? 2 : 0)),
                     S(QStringLiteral("Exercise %1 %2").arg(i).arg(Syllables(rnd, 2))),
                     I(30 + rnd.Below(600))});
    }
    AddTable(bag, QStringLiteral("_EX.ADB"), t);
    // A single fixed row that uses no random numbers.
    TTableWriter layout({{"ID", ftInteger}, {"LAYOUT", ftString, 16}}, 1);
    layout.AddRecord({I(1), S(QStringLiteral("standard"))});
    AddTable(bag, QStringLiteral("_LYT.ADB"), layout);
}

// Fills three tables that hang together by the dialog number: the dialogs, their three tracks
// each, and one translation per track. The rows are written in ascending order of dialog and
// track.
void AddDialogs(TBaggageWriter &bag, const TGeneratorSizes &sizes, Random &rnd)
{
    TTableWriter dialogs({{"ID", ftInteger},
                          {"TITLE", ftString, 64},
                          {"CONTENTFEATURES", ftString, 40},
                          {"DESCRIPTIONID", ftInteger},
                          {"MODE", ftSmallint}},
                         1);
    TTableWriter tracks({{"DIALOGID", ftInteger},
                         {"TRACK", ftSmallint},
                         {"IMAGE", ftString, 16},
                         {"TEXT", ftString, 80}},
                        2);
    TTableWriter translations({{"DIALOGID", ftInteger},
                               {"TRACK", ftSmallint},
                               {"LANGUAGE", ftSmallint},
                               {"TEXT", ftString, 80}},
                              3);
    for (int i = 0; i < sizes.dialogs; ++i) {
        const int id = kDialogBase + i;
        dialogs.AddRecord({I(id), S(QStringLiteral("Dialog %1 %2").arg(i).arg(Syllables(rnd, 3))),
                           B(FeatureList(rnd, 1, sizes.features, 2, 1)), I(0), I(rnd.Below(3))});
        for (int track = 0; track < 3; ++track) {
            // Kept in a variable because the track and its translation must show the same line; a
            // second call would draw other syllables.
            const QString line = Syllables(rnd, 6);
            // Refers to the one picture that BuildCourse puts into the bag, whatever the number of
            // dialogs.
            tracks.AddRecord({I(id), I(track), S(QStringLiteral("dlg.png")), S(line)});
            translations.AddRecord({I(id), I(track), I(1), S(line.toUpper())});
        }
    }
    AddTable(bag, QStringLiteral("_DLG.ADB"), dialogs);
    AddTable(bag, QStringLiteral("_TRK.ADB"), tracks);
    AddTable(bag, QStringLiteral("_TRA.ADB"), translations);
}

void AddDictionary(TBaggageWriter &bag, const TGeneratorSizes &sizes, Random &rnd)
{
    TTableWriter t({{"ID", ftInteger},
                    {"LANGUAGE", ftSmallint},
                    {"WORD", ftString, 32},
                    {"TRANSCRIPTION", ftString, 32},
                    {"INFOFLAGS", ftSmallint},
                    {"WORDLEVEL", ftSmallint},
                    {"CONTENTFEATURES", ftString, 24},
                    {"ARTICLE", ftSmallint},
                    {"GENDER", ftSmallint},
                    {"MEDIA_M", ftString, 12}},
                   2);
    for (int i = 0; i < sizes.words; ++i) {
        // Random syllables with the index behind them: unique words in random order.
        const QString word = Syllables(rnd, 1 + rnd.Below(3)) + QString::number(i, 36);
        // The braces draw in column order here as well. The last column holds the word's index as
        // text in about 30 of 100 rows and is empty in the others.
        t.AddRecord({I(kWordBase + i), I(2), S(word), S(word.toUpper()), I(rnd.Below(32)),
                     I(rnd.Below(4)), B(FeatureList(rnd, 1, sizes.features, 1)), I(0),
                     I(rnd.Below(3)), S(rnd.Chance(30) ? QString::number(i) : QString())});
    }
    AddTable(bag, QStringLiteral("_DCT.ADB"), t);
}

int FolderCount(const TGeneratorSizes &sizes)
{
    // Rounds up, so 41 exercises need three folders. Without exercises there is still one folder,
    // which the divisions and remainders elsewhere rely on.
    return std::max(1, (sizes.exercises + 19) / 20);
}

// The units a second version adds at the end, with their exercises.
int AddedUnits(const TGeneratorSizes &sizes)
{
    // One unit per hundred folders but at least one: 20000 exercises make 1000 folders and so 10
    // units. Update seed 0 means a first version, which gets none.
    return sizes.updateSeed == 0 ? 0 : std::max(1, FolderCount(sizes) / 100);
}
constexpr int kExercisesPerAddedUnit = 5;

int FolderCaption(const TGeneratorSizes &sizes, int folder)
{
    // Skips kTextBase, the course's own caption, and wraps round the remaining texts. With 10 text
    // rows there are five identifiers, so folder 6 takes 6 % 4 = 2 and gets kTextBase + 3. From
    // four rows on, the result is an identifier that AddTextpools has written.
    return kTextBase + 1 + folder % std::max(1, sizes.texts / 2 - 1);
}

// Returns the course structure as XML, or the caller's own list unchanged. It first settles what
// an update does to exercises and captions, then writes the folders in one pass. The update has a
// random stream of its own, so the tables' contents do not depend on these decisions.
QByteArray UnitList(const TGeneratorSizes &sizes)
{
    if (!sizes.unitList.isEmpty())
        return sizes.unitList;
    // One folder per 20 exercises, with a dialog and some words where there are any left.
    const int folders = FolderCount(sizes);
    // A second version: each exercise stays (-1), is retired (-2) or moves to another folder;
    // some folders show another caption.
    Random update(sizes.updateSeed * 13 + 7);
    // Indexed by exercise number; a value of 0 or more is the index of a new folder. The default
    // of -1 stands for the whole course when there is no update seed.
    std::vector<int> target(size_t(std::max(0, sizes.exercises)), -1);
    std::vector<int> caption(static_cast<size_t>(folders), 0);
    for (int f = 0; f < folders; ++f)
        caption[size_t(f)] = FolderCaption(sizes, f);
    if (sizes.updateSeed != 0) {
        for (int &t : target) {
            // Of the 100 values, 0 to 3 retire the exercise and 4 to 7 pick a folder for it. With
            // a single folder there is nowhere to move, so 4 to 7 change nothing. A retired
            // exercise disappears from this list only; its row in the exercise table remains.
            const int r = update.Below(100);
            if (r < 4)
                t = -2;
            else if (r < 8 && folders > 1)
                t = update.Below(folders);
        }
        // About one folder in ten takes the caption that belongs seven folders further on.
        for (int f = 0; f < folders; ++f)
            if (update.Chance(10))
                caption[size_t(f)] = FolderCaption(sizes, f + 7);
    }
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<course ID=\"1\" "
                     "CaptionID=\"" +
                     QByteArray::number(kTextBase) + "\">\r\n";
    // Both counters run on across the folders, so no dialog or word is listed twice. A folder
    // takes at most one dialog; dialogs beyond the number of folders are in the dialog tables
    // only.
    int dialog = 0;
    int word = 0;
    // Whole division: 105 words in 10 folders make ten per folder, and the last five are found in
    // the dictionary table only. With fewer words than folders, the first folders get one each.
    const int wordsPerFolder = std::max(1, sizes.words / folders);
    auto exercise = [](int e) {
        return "<exercise ID=\"" + QByteArray::number(kExerciseBase + e) + "\"/>\r\n";
    };
    for (int f = 0; f < folders; ++f) {
        xml += "<folder ID=\"" + QByteArray::number(kFolderBase + f) + "\" CaptionID=\"" +
               QByteArray::number(caption[size_t(f)]) + "\">\r\n";
        if (dialog < sizes.dialogs)
            xml += "<dialog ID=\"" + QByteArray::number(kDialogBase + dialog++) + "\"/>\r\n";
        // Folder f owns the exercises f * 20 to f * 20 + 19, cut at the total: with 45 exercises,
        // folder 2 holds 40 to 44. The same division by 20 below tells an exercise's original
        // folder.
        for (int e = f * 20; e < std::min(sizes.exercises, f * 20 + 20); ++e)
            if (target[size_t(e)] == -1)
                xml += exercise(e);
        // The exercises moved here come after the folder's own.
        for (int e = 0; e < sizes.exercises; ++e)
            if (target[size_t(e)] == f && e / 20 != f)
                xml += exercise(e);
        if (word < sizes.words) {
            // Word folders are numbered after all ordinary folders, and added units after both.
            // With three folders these are 600000 to 600002, 600003 to 600005, and from 600006 on,
            // so no number is used twice.
            xml += "<wordfolder ID=\"" + QByteArray::number(kFolderBase + folders + f) + "\">\r\n";
            for (int w = 0; w < wordsPerFolder && word < sizes.words; ++w)
                xml += "<word ID=\"" + QByteArray::number(kWordBase + word++) + "\"/>\r\n";
            xml += "</wordfolder>\r\n";
        }
        xml += "</folder>\r\n";
    }
    // Does not run without an update seed. The exercise numbers go on where the first version
    // ended: with 100 exercises, unit 0 holds 100 to 104. TableExercises counts by the same rule,
    // so both must change together.
    for (int u = 0; u < AddedUnits(sizes); ++u) {
        xml += "<folder ID=\"" + QByteArray::number(kFolderBase + 2 * folders + u) +
               "\" CaptionID=\"" + QByteArray::number(FolderCaption(sizes, folders + u)) +
               "\">\r\n";
        for (int j = 0; j < kExercisesPerAddedUnit; ++j)
            xml += exercise(sizes.exercises + u * kExercisesPerAddedUnit + j);
        xml += "</folder>\r\n";
    }
    xml += "</course>\r\n";
    return xml;
}

// Writes the single project row. COURSE and OPTIONS are kept as memo data, so AddTable stores a
// memo item beside the table. The sizes must be those given to the other tables, since the unit
// list names their rows.
void AddProject(TBaggageWriter &bag, const TGeneratorSizes &sizes)
{
    TTableWriter t({{"ID", ftInteger},
                    {"TITLE", ftString, 64},
                    {"COURSELANGUAGE", ftSmallint},
                    {"TRANSLATIONLANGUAGES", ftString, 16},
                    {"VIDEOSTILL", ftString, 16},
                    {"RELEASE", ftInteger},
                    {"COURSE", ftBlob},
                    {"OPTIONS", ftMemo}},
                   1);
    t.AddRecord({I(1), S(QStringLiteral("Generated course (seed %1)").arg(sizes.seed)), I(2),
                 S(QStringLiteral("1")), S(QStringLiteral("dlg.png")), I(1), B(UnitList(sizes)),
                 S(QStringLiteral("FolderItemLimit = \"20\"\r\nAlbumTitle = \"Generated\""))});
    AddTable(bag, QStringLiteral("_PRJ.ADB"), t);
}

QByteArray Wave()
{
    const int samples = 2205; // 0.1 s, 22050 Hz, 16-bit mono
    // A 44-byte header followed by the samples. Zero bytes are silence in signed 16-bit sound, so
    // the data part needs no further filling.
    QByteArray w(44 + samples * 2, '\0');
    char *p = w.data();
    memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own eight bytes: 44 + 4410 - 8 = 4446. The size at the end of
    // the header counts the 4410 sample bytes alone.
    qToLittleEndian<quint32>(quint32(w.size() - 8), p + 4);
    memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20);
    qToLittleEndian<quint16>(1, p + 22);
    qToLittleEndian<quint32>(22050, p + 24);
    // Bytes per second, 22050 samples of two bytes; it has to agree with the sample rate before it
    // and the frame size after it.
    qToLittleEndian<quint32>(44100, p + 28);
    qToLittleEndian<quint16>(2, p + 32);
    qToLittleEndian<quint16>(16, p + 34);
    memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(quint32(samples * 2), p + 40);
    return w;
}

// A plan document for one learner.
QByteArray PlanDocument(const TGeneratorSizes &sizes, Random &rnd, int plan,
                        const QString &baggageName)
{
    // User names repeat after half the plans, so most users own two: with 10 plans, plan 1 and
    // plan 6 both belong to user1. Last names repeat after 97 plans.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<?params Baggage=\"" +
                     baggageName.toLatin1() + "\" FirstName=\"First" + QByteArray::number(plan) +
                     "\" LastName=\"Last" + QByteArray::number(plan % 97) + "\" UserName=\"user" +
                     QByteArray::number(plan % std::max(1, sizes.plans / 2)) + "\"?>\r\n";
    xml += "<course ID=\"1\" Name=\"Generated course\">\r\n";
    // Starts at 1 because the course element counts as a node, as do folders and exercises.
    int nodes = 1;
    int folder = 0;
    // A full folder uses 21 nodes. For 500 nodes that is 23 full folders, which brings the count
    // to 484, then one more folder with 15 exercises. The inner loop checks the same limit, so the
    // total is met exactly.
    while (nodes < sizes.nodesPerPlan) {
        // Test folders are numbered from 800000 and bring their own name, while the others use the
        // course's folder numbers. Both take their number from one counter, so a test folder
        // leaves a gap in the course's sequence.
        const bool test = rnd.Chance(10);
        xml += test ? "<folder ID=\"" + QByteArray::number(800000 + folder) + "\" Name=\"Test " +
                          QByteArray::number(folder) +
                          "\" States=\"[npsNameStored]\" Test=\"True\">\r\n"
                    : "<folder ID=\"" + QByteArray::number(kFolderBase + folder) + "\">\r\n";
        ++folder;
        ++nodes;
        for (int e = 0; e < 20 && nodes < sizes.nodesPerPlan; ++e, ++nodes) {
            // The exercise is drawn from the whole course, not from the folder's own twenty, and
            // may occur more than once in a plan.
            xml += "<exercise ID=\"" +
                   QByteArray::number(kExerciseBase + rnd.Below(std::max(1, sizes.exercises))) +
                   "\"";
            // About a third of the exercises carry a result. The numbers below are drawn only for
            // these, so a change to this chance shifts everything that follows, including the
            // later plans.
            if (rnd.Chance(33)) {
                // Stops at 28, a day every month has.
                const int day = 1 + rnd.Below(28);
                xml += " States=\"[npsReadOnly,npsTestable,npsDone";
                const bool bookmark = rnd.Chance(3);
                xml += bookmark ? ",npsBookmarkVisible]\" BookmarkText=\"Again\"" : "]\"";
                // In the time, the hour is a literal 1 followed by a drawn digit, so 10 to 19; day
                // and minute are padded to two digits.
                xml += " ContentAvailableCount=\"1\" ContentResultCount=\"1\" ContentResultSum=\"" +
                       QByteArray::number(rnd.Below(101)) + "\" Date=\"" +
                       QStringLiteral("%1.10.2026 1%2:%3:00")
                           .arg(day, 2, 10, QLatin1Char('0'))
                           .arg(rnd.Below(10))
                           .arg(rnd.Below(60), 2, 10, QLatin1Char('0'))
                           .toLatin1() +
                       "\" Elapsed=\"" + QByteArray::number(30 + rnd.Below(600)) + "\"";
            }
            xml += "/>\r\n";
        }
        xml += "</folder>\r\n";
    }
    xml += "</course>\r\n";
    return xml;
}
} // namespace

// Changes the seven sizes only; seed, update seed and unit list keep their defaults. The numbers
// stay within the identifier ranges: 100000 words end at 499999, well before the folders.
TGeneratorSizes TGeneratorSizes::Large()
{
    TGeneratorSizes s;
    s.exercises = 20000;
    s.dialogs = 2000;
    s.words = 100000;
    s.features = 2000;
    s.texts = 300000;
    s.plans = 1000;
    s.nodesPerPlan = 500;
    return s;
}

TGeneratorSizes TGeneratorSizes::Scaled(double factor) const
{
    // Rounds to the nearest whole number and never goes below 1, so a size of 0 becomes 1. At a
    // factor of 0.01, 500 nodes become 5.
    const auto scale = [factor](int v) { return std::max(1, int(std::lround(v * factor))); };
    // Starts from a copy, so the seeds and the unit list are taken over unscaled.
    TGeneratorSizes s = *this;
    s.exercises = scale(exercises);
    s.dialogs = scale(dialogs);
    s.words = scale(words);
    s.features = scale(features);
    s.texts = scale(texts);
    s.plans = scale(plans);
    s.nodesPerPlan = scale(nodesPerPlan);
    return s;
}

// The bag item under which BuildCourse stores the sizes and seeds it used.
QString GeneratorRecordItem()
{
    return QStringLiteral("KORVATA.GEN");
}

int TGeneratorSizes::TableExercises() const
{
    // With 20000 exercises and an update seed this is 20050: ten added units of five. Without an
    // update seed it is 20000.
    return exercises + AddedUnits(*this) * kExercisesPerAddedUnit;
}

namespace {
// Ties a name in the record to a member, so that Text and FromText work from the same list and a
// new whole-number size needs just one row. The names are stored inside generated courses; after a
// renaming, older records lose that value when read.
struct SizeField
{
    const char *name;
    int TGeneratorSizes::*field;
};
constexpr SizeField kSizeFields[] = {{"exercises", &TGeneratorSizes::exercises},
                                     {"dialogs", &TGeneratorSizes::dialogs},
                                     {"words", &TGeneratorSizes::words},
                                     {"features", &TGeneratorSizes::features},
                                     {"texts", &TGeneratorSizes::texts},
                                     {"plans", &TGeneratorSizes::plans},
                                     {"nodes-per-plan", &TGeneratorSizes::nodesPerPlan}};
} // namespace

QByteArray TGeneratorSizes::Text() const
{
    QByteArray text;
    for (const SizeField &f : kSizeFields)
        text += QByteArray(f.name) + '=' + QByteArray::number(this->*f.field) + '\n';
    // Written apart from the table because the seed is a 64-bit number, not an int. The update
    // seed is left out here; BuildCourse adds its own line for it.
    text += "seed=" + QByteArray::number(seed) + '\n';
    return text;
}

TGeneratorSizes TGeneratorSizes::FromText(const QByteArray &text)
{
    // Begins with the defaults, and a line replaces a value only if it can be read. Lines without
    // "=", unknown names, negative sizes and text that is no number are passed over without an
    // error. An "update-seed" line counts as an unknown name, so the result describes the first
    // version.
    TGeneratorSizes sizes;
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QByteArray name = line.left(eq).trimmed();
        bool ok = false;
        // Read as 64 bits before the general case, since a large seed would not fit the int
        // conversion below.
        if (name == "seed") {
            const quint64 v = line.mid(eq + 1).trimmed().toULongLong(&ok);
            if (ok)
                sizes.seed = v;
            continue;
        }
        const int v = line.mid(eq + 1).trimmed().toInt(&ok);
        for (const SizeField &f : kSizeFields)
            if (ok && v >= 0 && name == f.name)
                sizes.*f.field = v;
    }
    return sizes;
}

QByteArray BuildCourse(const TGeneratorSizes &sizes)
{
    // Each table draws from its own stream so that changing one size leaves the others alone.
    TBaggageWriter bag;
    // The streams are numbered 1 to 5 here and 6 in BuildPlans. The factor 7 keeps neighbouring
    // seeds apart: seed 1 uses 8 to 13, seed 2 uses 15 to 20.
    Random textRnd(sizes.seed * 7 + 1);
    AddTextpools(bag, sizes, textRnd);
    Random featureRnd(sizes.seed * 7 + 2);
    AddFeatures(bag, sizes, featureRnd);
    Random exerciseRnd(sizes.seed * 7 + 3);
    AddExercises(bag, sizes, exerciseRnd);
    Random dialogRnd(sizes.seed * 7 + 4);
    AddDialogs(bag, sizes, dialogRnd);
    Random wordRnd(sizes.seed * 7 + 5);
    AddDictionary(bag, sizes, wordRnd);
    // Needs no stream from here: the only random part, the update, is seeded within UnitList.
    AddProject(bag, sizes);
    // How the course was made, so that a second version of it can be made later.
    bag.AddItem(GeneratorRecordItem(),
                sizes.Text() + (sizes.updateSeed
                                    ? "update-seed=" + QByteArray::number(sizes.updateSeed) + '\n'
                                    : QByteArray()));
    bag.AddItem(QStringLiteral("Dict.wav"), Wave());
    // The picture that the dialog tracks and the project row refer to by this name.
    bag.AddItem(QStringLiteral("dlg.png"), GenerateMediaFile(QStringLiteral("dlg.png")));
    return bag.Build();
}

void GenerateCourse(const TGeneratorSizes &sizes, const QString &bagPath)
{
    SaveFile(bagPath, BuildCourse(sizes));
}

// 2024-01-01 00:00 as MS-DOS time and date, written as they are: a time_t would be turned into
// local time and make the bytes depend on the time zone.
constexpr zip_uint16_t kPlanDosTime = 0;
// The format keeps the years since 1980 from bit 9 up, the month from bit 5 and the day in the
// lowest five bits.
constexpr zip_uint16_t kPlanDosDate = (2024 - 1980) << 9 | 1 << 5 | 1;

namespace {

// A zip archive built in memory from (name, bytes) entries, each with the fixed time stamp, so
// that the file is written whole through SaveFile and a seed gives the same bytes.
QByteArray ZipInMemory(const std::vector<std::pair<QByteArray, QByteArray>> &entries,
                       const QString &what)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *memory = zip_source_buffer_create(nullptr, 0, 0, &error);
    // Once the archive is open it owns the memory source. If opening fails, the source is still
    // ours, which is why the error branch frees it.
    zip_t *archive = memory ? zip_open_from_source(memory, ZIP_TRUNCATE, &error) : nullptr;
    if (!archive) {
        const QString message = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        if (memory)
            zip_source_free(memory);
        throw Exception(QStringLiteral("Cannot create the %1: %2").arg(what, message));
    }
    zip_error_fini(&error);
    // The archive's end must not free the memory source: its bytes are the result.
    zip_source_keep(memory);
    // The order matters: the message belongs to the archive and must be copied before zip_discard
    // destroys it. The last call gives up the extra reference taken above. The exception is
    // returned, so that each caller shows its own throw.
    const auto fail = [&](const QString &failure) {
        const QString message = QString::fromUtf8(zip_strerror(archive));
        zip_discard(archive);
        zip_source_free(memory);
        return Exception(QStringLiteral("%1: %2").arg(failure, message));
    };
    // libzip reads the buffers at zip_close; the entries live until then.
    for (const auto &[name, data] : entries) {
        // The final 0 tells libzip not to free the data, which belongs to the entries.
        zip_source_t *source =
            zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        const zip_int64_t index =
            source ? zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0 ||
            zip_file_set_dostime(archive, zip_uint64_t(index), kPlanDosTime, kPlanDosDate, 0) < 0) {
            // A successful zip_file_add hands the source to the archive. It is freed here only if
            // adding failed; after a failed time stamp, zip_discard takes care of it.
            if (source && index < 0)
                zip_source_free(source);
            throw fail(QStringLiteral("Cannot add %1").arg(QString::fromUtf8(name)));
        }
    }
    // A failed zip_close leaves the archive open, so fail may still use it. After a success the
    // archive no longer exists, and only the memory source may be touched.
    if (zip_close(archive) < 0)
        throw fail(QStringLiteral("Cannot build the %1").arg(what));
    QByteArray bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    // Every failure in this part, also a short read, leaves bytes empty, so the single test after
    // the source is freed covers them all.
    if (zip_source_stat(memory, &st) == 0 && zip_source_open(memory) == 0) {
        bytes.resize(qsizetype(st.size));
        const zip_int64_t n = zip_source_read(memory, bytes.data(), st.size);
        zip_source_close(memory);
        if (n != zip_int64_t(st.size))
            bytes.clear();
    }
    zip_source_free(memory);
    if (bytes.isEmpty())
        throw Exception(QStringLiteral("Cannot read back the %1 built in memory").arg(what));
    return bytes;
}

// The text from the last "." that no path delimiter follows, replaced (appended without one).
QString WithExtension(const QString &name, const QString &extension)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)) + extension;
}

} // namespace

QByteArray BuildPlans(const TGeneratorSizes &sizes, const QString &baggageName)
{
    // Holds all documents until the archive is finished, because libzip refers to their buffers
    // and does not copy them.
    std::vector<std::pair<QByteArray, QByteArray>> documents;
    documents.reserve(size_t(sizes.plans));
    // One stream serves all plans in turn, so changing the nodes per plan alters every plan after
    // the first. The file numbers are padded to five digits, as in plan00012.xml, which keeps them
    // in order when sorted by name.
    Random rnd(sizes.seed * 7 + 6);
    for (int p = 0; p < sizes.plans; ++p)
        documents.emplace_back("plan" + QByteArray::number(p).rightJustified(5, '0') + ".xml",
                               PlanDocument(sizes, rnd, p, baggageName));
    return ZipInMemory(documents, QStringLiteral("plan archive"));
}

QString CoreArchiveName(const QString &baggageName)
{
    // Built from the same CoreName as the bag inside the archive, so the two names differ in their
    // extension only.
    return WithExtension(TRemoteCourseOpener::CoreName(baggageName), QStringLiteral(".ZIP"));
}

QByteArray BuildCoreArchive(const QString &baggageName)
{
    // Opening the course from a server unpacks this archive and opens the core baggage in it;
    // the course's items all stay in the course baggage, so the core baggage holds none.
    const QString bagName =
        WithExtension(TRemoteCourseOpener::CoreName(baggageName), QStringLiteral(".BAG"));
    return ZipInMemory({{bagName.toUtf8(), TBaggageWriter().Build()}},
                       QStringLiteral("core archive"));
}

void GeneratePlans(const TGeneratorSizes &sizes, const QString &zipPath, const QString &baggageName)
{
    SaveFile(zipPath, BuildPlans(sizes, baggageName));
}

// The kind of file follows from the extension, in any case. Other extensions give an empty array,
// which a caller must take as "no such file" and not as content.
QByteArray GenerateMediaFile(const QString &fileName)
{
    const QString lower = fileName.toLower();
    if (lower.endsWith(QLatin1String(".wav")))
        return Wave();
    if (lower.endsWith(QLatin1String(".png"))) {
        // A small picture with a colour derived from the name, so that pictures differ.
        QImage image(64, 48, QImage::Format_RGB32);
        // Each colour channel takes seven bits from a different byte of the hash and adds 64. The
        // values lie between 64 and 191, so no picture comes out nearly black or white.
        const uint hash = qHash(lower);
        image.fill(QColor::fromRgb(0x40 + (hash & 0x7F), 0x40 + ((hash >> 8) & 0x7F),
                                   0x40 + ((hash >> 16) & 0x7F)));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    return QByteArray();
}
