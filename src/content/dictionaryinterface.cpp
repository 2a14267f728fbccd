// SPDX-License-Identifier: MIT
#include "content/dictionaryinterface.h"
#include "util/cp1252.h"

#include "baggage/baggage.h"
#include "content/course.h"
#include "content/projectinterface.h"
#include "content/tableaccess_p.h"
#include "content/textfunctions.h"
#include "tables/tabletext.h"
#include "util/errors.h"
#include "util/sortedlists.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <numeric>

namespace {
// The two switches are process-wide and atomic because courses on different threads read them
// while loading words.
std::atomic<bool> g_invariantSorting{false};
std::atomic<bool> g_levelMapping{false};

// One collator per thread: a collator is not safe to use from several threads at once, and the
// courses of documents read on different threads sort their words at the same time.
QCollator &WordCollator(bool invariantLocale)
{
    thread_local std::optional<QCollator> collator;
    thread_local bool invariant = false;
    // The thread's collator is rebuilt when the locale switch differs from the one it was made
    // with; otherwise the same object serves every call.
    if (!collator || invariant != invariantLocale) {
        invariant = invariantLocale;
        collator.emplace(invariant ? QLocale::c() : QLocale());
        collator->setCaseSensitivity(Qt::CaseSensitive);
        collator->setNumericMode(false);
        collator->setIgnorePunctuation(false);
    }
    return *collator;
}

int Sign(int v)
{
    return (v > 0) - (v < 0);
}

// Ties of the locale comparison between different words: the UTF-8 bytes decide.
int CompareUtf8(const QString &a, const QString &b)
{
    return Sign(a.toUtf8().compare(b.toUtf8()));
}

bool HasByteOrderMark(std::string_view s)
{
    return s.size() >= 3 && s[0] == '\xEF' && s[1] == '\xBB' && s[2] == '\xBF';
}

// A string column read without copying when it is a plain string field.
class TextColumn
{
public:
    // The field class is tested once per column here, so that reading a row needs no cast.
    explicit TextColumn(TAField &field)
        : m_field(field), m_string(dynamic_cast<TStringField *>(&field))
    {
    }
    // For other field classes the view points into m_held and lasts until the next Read of this
    // column. The caller must therefore use or copy the bytes before reading the next row.
    std::string_view Read()
    {
        if (m_string)
            return m_string->StringView();
        m_held = m_field.GetAsString();
        return {m_held.constData(), size_t(m_held.size())};
    }

private:
    TAField &m_field;
    TStringField *m_string; // not owned; nullptr for other field classes
    QByteArray m_held;
};

// The columns of the dictionary table, resolved once in the order in which a word is read,
// so that the first missing one raises the table's error.
struct WordColumns
{
    WordColumns(TATable &t, int keyKind)
        : word(t.FieldByName(QStringLiteral("WORD"))),
          transcription(t.FieldByName(QStringLiteral("TRANSCRIPTION"))),
          media(t.FieldByName(QStringLiteral("MEDIA_M")))
    {
        // Without an ID column just the word, its transcription and its media name are read; the
        // remaining pointers stay null, and LoadWords tests the same kind before using them.
        if (keyKind == 0)
            return;
        id = &t.FieldByName(QStringLiteral("ID"));
        if (keyKind == 2)
            language = &t.FieldByName(QStringLiteral("LANGUAGE"));
        infoFlags = &t.FieldByName(QStringLiteral("INFOFLAGS"));
        level = &t.FieldByName(QStringLiteral("WORDLEVEL"));
        features.emplace(t.FieldByName(QStringLiteral("CONTENTFEATURES")));
        // FindField gives a null pointer for a missing column where FieldByName raises, so tables
        // without these two columns still load.
        article = t.FindField(QStringLiteral("ARTICLE"));
        gender = t.FindField(QStringLiteral("GENDER"));
    }

    TextColumn word;
    TextColumn transcription;
    TextColumn media;
    TAField *id = nullptr;       // not owned; kinds 1 and 2
    TAField *language = nullptr; // not owned; kind 2
    TAField *infoFlags = nullptr;
    TAField *level = nullptr;
    std::optional<TextColumn> features;
    TAField *article = nullptr; // optional
    TAField *gender = nullptr;  // optional
};
} // namespace

bool InvariantSorting()
{
    return g_invariantSorting;
}
void SetInvariantSorting(bool on)
{
    g_invariantSorting = on;
}
bool LevelMapping()
{
    return g_levelMapping;
}
void SetLevelMapping(bool on)
{
    g_levelMapping = on;
}

// Compares in three stages: collation, then UTF-8 bytes, then language. The result is 0 just for
// the same text in the same language, which FindWord relies on.
int CompareWords(const QString &a, quint8 langA, const QString &b, quint8 langB)
{
    int c = Sign(WordCollator(InvariantSorting()).compare(a, b));
    // The collator may rank different texts as equal. If it does so for an "e" followed by a
    // combining accent (first byte 0x65) and the single accented letter (first byte 0xC3), the
    // first one sorts ahead.
    if (c == 0 && a != b)
        c = CompareUtf8(a, b);
    if (c == 0)
        c = CompareValues(langA, langB);
    return c;
}

QString ResolveMediaName(TBaggage &container, const QString &baseName,
                         const QString &defaultExtension)
{
    const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.'));
    // A dot counts as the start of an extension only after the last slash of either kind. In
    // "a.b/word" the dot is at 1 and the slash at 3, so the name has no extension.
    const qsizetype slash =
        std::max(baseName.lastIndexOf(QLatin1Char('/')), baseName.lastIndexOf(QLatin1Char('\\')));
    const QString stem = dot > slash ? baseName.left(dot) : baseName;
    const QString mp3 = stem + QStringLiteral(".mp3");
    if (container.FileExists(mp3))
        return mp3;
    // The .mp3 name wins if the container has it. Otherwise a name with an extension comes back
    // unchanged and one without gets the default: "Dict" with ".wav" gives "Dict.mp3" or else
    // "Dict.wav". The existence of that fallback is not checked.
    return dot > slash ? baseName : baseName + defaultExtension;
}

// ---------------------------------------------------------------------------------------------
// TDictionaryBrowserList

TDictionaryBrowserList::TDictionaryBrowserList() = default;
TDictionaryBrowserList::~TDictionaryBrowserList() = default;

void TDictionaryBrowserList::Clear()
{
    // Swapping with empty vectors gives the memory back, not only the contents.
    std::vector<Entry>().swap(m_entries);
    std::vector<char>().swap(m_pool);
    std::vector<quint64>().swap(m_slots);
    std::vector<std::pair<quint32, quint32>>().swap(m_byId);
    std::vector<quint32>().swap(m_wordOrder);
    m_ordered = false;
}

void TDictionaryBrowserList::Reserve(qsizetype words)
{
    m_entries.reserve(size_t(std::max<qsizetype>(words, 0)));
    // The capacity is a power of two, as the probing masks need, and at least twice the word
    // count: 100 words need 200 slots and get 256. A negative count is taken as zero.
    size_t capacity = 16;
    while (capacity < size_t(std::max<qsizetype>(words, 0)) * 2)
        capacity *= 2;
    if (capacity > m_slots.size())
        GrowSlots(capacity);
}

size_t TDictionaryBrowserList::ByteSize(quint32 length)
{
    // The kWide bit of a length marks UTF-16 text, and the remaining bits count characters, not
    // bytes: 3 with kWide set is 6 bytes, plain 3 is 3 bytes.
    return (length & kWide) ? size_t(length & ~kWide) * 2 : size_t(length);
}

void TDictionaryBrowserList::CheckPoolRoom(size_t size) const
{
    // Offsets are 32-bit.
    if (m_pool.size() + size > std::numeric_limits<quint32>::max())
        throw EOutOfMemory(QStringLiteral("Out of memory"));
}

void TDictionaryBrowserList::AppendBytes(const void *data, size_t size)
{
    // The room is checked before the pool grows, so a refused append leaves it unchanged.
    CheckPoolRoom(size);
    const char *bytes = static_cast<const char *>(data);
    m_pool.insert(m_pool.end(), bytes, bytes + size);
}

// Texts are kept in one canonical form, Latin-1 when every character fits, else UTF-16, so
// that two texts are equal exactly when their stored bytes are.
quint32 TDictionaryBrowserList::AppendCanonical(const QString &text)
{
    const bool latin =
        std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() <= 0xFF; });
    if (latin) {
        // This path fills the pool directly instead of through AppendBytes, so it makes the room
        // check itself.
        CheckPoolRoom(size_t(text.size()));
        const size_t start = m_pool.size();
        m_pool.resize(start + size_t(text.size()));
        for (qsizetype i = 0; i < text.size(); ++i)
            m_pool[start + size_t(i)] = char(text.at(i).unicode());
        return quint32(text.size());
    }
    AppendBytes(text.constData(), size_t(text.size()) * 2);
    return quint32(text.size()) | kWide;
}

quint32 TDictionaryBrowserList::AppendText(std::string_view stored)
{
    // Text with a byte order mark is decoded and stored in the canonical form, so a word matches
    // its duplicate even when the two rows use different encodings.
    if (HasByteOrderMark(stored))
        return AppendCanonical(TableText::Decode(stored.data(), qsizetype(stored.size())));
    // Windows-1252: every byte is its Latin-1 character unless it maps above U+00FF.
    const bool latin = std::all_of(stored.begin(), stored.end(), [](char c) {
        return Cp1252::ToUnicode(static_cast<unsigned char>(c)) <= 0xFF;
    });
    // One character above U+00FF is enough to leave the direct copy: byte 0x80 is the euro sign,
    // U+20AC, which has no Latin-1 form.
    if (!latin)
        return AppendCanonical(TableText::Decode(stored.data(), qsizetype(stored.size())));
    AppendBytes(stored.data(), stored.size());
    return quint32(stored.size());
}

QString TDictionaryBrowserList::Text(size_t offset, quint32 length) const
{
    const char *bytes = m_pool.data() + offset;
    if (!(length & kWide))
        return QString::fromLatin1(bytes, qsizetype(length));
    const qsizetype units = qsizetype(length & ~kWide);
    QString text(units, Qt::Uninitialized);
    // The bytes are copied rather than read in place because a wide text can start at an odd pool
    // offset, where 16-bit access would be misaligned.
    std::memcpy(text.data(), bytes, size_t(units) * 2);
    return text;
}

// The language and the wide bit go into the seed, so equal bytes in two languages normally start
// at different slots. FindSlot still compares all three, so a collision costs time but not
// correctness.
size_t TDictionaryBrowserList::HashOf(const char *bytes, quint32 length, quint8 language)
{
    return qHash(QByteArrayView(bytes, qsizetype(ByteSize(length))),
                 size_t(length & kWide) ^ (size_t(language) * 0x9E3779B97F4A7C15ull));
}

size_t TDictionaryBrowserList::HashOfEntry(quint32 index) const
{
    const Entry &e = m_entries[index];
    // An entry's word lies first at its offset, so the hash needs no other position.
    return HashOf(m_pool.data() + e.offset, e.word, e.language);
}

namespace {
quint64 SlotTag(size_t hash)
{
    // The tag is the upper half of the hash with its lowest bit set, which keeps it from being
    // zero. An upper half of 2 becomes 3 and so shares its tag with 3; the full comparison in
    // FindSlot tells them apart.
    return quint64(quint32(quint64(hash) >> 32) | 1u) << 32;
}
} // namespace

// Linear probing returns the slot of the equal word or the free slot where it belongs. The loop
// ends because at least half of the slots stay free, and the mask needs a non-empty table whose
// size is a power of two.
size_t TDictionaryBrowserList::FindSlot(const char *bytes, quint32 length, quint8 language,
                                        size_t hash) const
{
    const size_t mask = m_slots.size() - 1;
    const quint64 tag = SlotTag(hash);
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const quint64 taken = m_slots[slot];
        if (taken == 0)
            return slot;
        // Differing tags rule a slot out without touching the entry or the pool.
        if ((taken & 0xFFFFFFFF00000000ull) != tag)
            continue;
        // The low half holds the entry index plus one, so that zero can mean a free slot.
        const Entry &e = m_entries[quint32(taken) - 1];
        if (e.language == language && e.word == length &&
            std::memcmp(m_pool.data() + e.offset, bytes, ByteSize(length)) == 0)
            return slot;
    }
}

void TDictionaryBrowserList::GrowSlots(size_t capacity)
{
    // Every entry goes in again, also after Finish has dropped the set.
    m_slots.assign(capacity, 0);
    for (quint32 i = 0; i < m_entries.size(); ++i)
        InsertSlot(i, HashOfEntry(i));
}

// Places an entry without looking for an equal one, as the entries passed in are already known to
// be distinct.
void TDictionaryBrowserList::InsertSlot(quint32 index, size_t hash)
{
    const size_t mask = m_slots.size() - 1;
    size_t slot = hash & mask;
    while (m_slots[slot] != 0)
        slot = (slot + 1) & mask;
    m_slots[slot] = SlotTag(hash) | (index + 1);
}

// Stores the word unless the same text in the same language is present, in which case it returns
// false. Repeated identifiers are accepted here and sorted out by Finish.
bool TDictionaryBrowserList::Add(const TWordSource &source)
{
    const size_t needed = (m_entries.size() + 1) * 2;
    // Growing comes before the search because it moves the slots. With 16 slots the ninth word
    // needs 18, so the table doubles to 32. After Finish the table is empty and is rebuilt here.
    if (needed > m_slots.size()) {
        size_t capacity = std::max<size_t>(16, m_slots.size());
        while (capacity < needed)
            capacity *= 2;
        GrowSlots(capacity);
    }
    // The word goes to the end of the pool first; a duplicate takes it back.
    const size_t offset = m_pool.size();
    const quint32 word = AppendText(source.word);
    const size_t hash = HashOf(m_pool.data() + offset, word, source.language);
    const size_t slot = FindSlot(m_pool.data() + offset, word, source.language, hash);
    if (m_slots[slot] != 0) {
        m_pool.resize(offset);
        return false;
    }
    Entry e{};
    e.id = source.id;
    e.offset = quint32(offset);
    e.word = word;
    // The transcription and then the features must directly follow the word in the pool: the entry
    // keeps one offset, and Info derives the other two from the lengths.
    e.transcription = AppendText(source.transcription);
    AppendBytes(source.contentFeatures.data(), source.contentFeatures.size());
    e.features = quint32(source.contentFeatures.size());
    e.infoFlags = source.infoFlags;
    e.article = source.article;
    e.language = source.language;
    e.gender = source.gender;
    e.level = source.level;
    e.flags = source.flags;
    m_entries.push_back(e);
    // The size after the push is the new index plus one, the form FindSlot expects. The slot found
    // above is still valid since the table has not changed in between.
    m_slots[slot] = SlotTag(hash) | quint32(m_entries.size());
    // A word order computed earlier lacks the new entry and must be built again.
    m_ordered = false;
    return true;
}

// Builds the identifier index and drops the duplicate set. Words added later are not found by
// identifier until this runs again.
void TDictionaryBrowserList::Finish()
{
    // The word order follows the locale switch as it was when the words were read.
    m_invariantOrder = InvariantSorting();
    m_byId.clear();
    m_byId.reserve(m_entries.size());
    for (quint32 i = 0; i < m_entries.size(); ++i)
        m_byId.emplace_back(m_entries[i].id, i);
    // Pairs sort by identifier, then by file position: the first word of an identifier leads.
    if (!std::is_sorted(m_byId.begin(), m_byId.end()))
        std::sort(m_byId.begin(), m_byId.end());
    // The first pair of each identifier survives. Identifiers 7, 5, 7 in file order give (5,1),
    // (7,0), (7,2), and the last is dropped, so 7 finds entry 0. The dropped word stays in the
    // list and can still be found by its text.
    m_byId.erase(std::unique(m_byId.begin(), m_byId.end(),
                             [](const auto &a, const auto &b) { return a.first == b.first; }),
                 m_byId.end());
    m_byId.shrink_to_fit();
    m_pool.shrink_to_fit();
    // The duplicate set serves adding alone, so its memory is given back; a later Add rebuilds it
    // from the entries.
    std::vector<quint64>().swap(m_slots);
}

TDictionaryInfo TDictionaryBrowserList::Info(const Entry &e) const
{
    TDictionaryInfo info;
    info.id = e.id;
    info.word = Text(e.offset, e.word);
    info.language = e.language;
    // The parts are found by walking the lengths: a four-letter Latin-1 word at offset 10 puts the
    // transcription at 14, and three wide characters there put the features at 20.
    const size_t transcription = e.offset + ByteSize(e.word);
    info.transcription = Text(transcription, e.transcription);
    const size_t features = transcription + ByteSize(e.transcription);
    info.contentFeatures = QByteArray(m_pool.data() + features, qsizetype(e.features));
    info.infoFlags = e.infoFlags;
    info.article = e.article;
    info.gender = e.gender;
    info.level = e.level;
    info.flags = e.flags;
    return info;
}

// Binary search in the index that Finish sorted. The pointer leads into m_entries and is good
// until the next Add or Clear.
const TDictionaryBrowserList::Entry *TDictionaryBrowserList::EntryOfId(quint32 id) const
{
    const auto it =
        std::lower_bound(m_byId.begin(), m_byId.end(), id,
                         [](const auto &pair, quint32 key) { return pair.first < key; });
    return it != m_byId.end() && it->first == id ? &m_entries[it->second] : nullptr;
}

std::optional<TDictionaryInfo> TDictionaryBrowserList::FindId(quint32 id) const
{
    const Entry *e = EntryOfId(id);
    return e ? std::optional<TDictionaryInfo>(Info(*e)) : std::nullopt;
}

// Decodes just the word, sparing the copies of transcription and features that FindId makes. The
// argument is left untouched when the identifier is unknown.
bool TDictionaryBrowserList::WordOfId(quint32 id, QString &word) const
{
    const Entry *e = EntryOfId(id);
    if (e)
        word = Text(e->offset, e->word);
    return e != nullptr;
}

std::optional<TDictionaryInfo> TDictionaryBrowserList::FindWord(const QString &word,
                                                                quint8 language) const
{
    // The word order calls two words equal only when word and language are identical.
    const std::vector<quint32> &order = WordOrder();
    // The searched value 0 is a placeholder that the comparison ignores; the word and language
    // come from the capture.
    const auto it = std::lower_bound(order.begin(), order.end(), 0, [&](quint32 index, int) {
        const Entry &e = m_entries[index];
        return CompareWords(Text(e.offset, e.word), e.language, word, language) < 0;
    });
    if (it == order.end())
        return std::nullopt;
    const Entry &e = m_entries[*it];
    // The search gives the first entry not less than the wanted one, which may be a different
    // word, so equality is tested here.
    if (e.language != language || Text(e.offset, e.word) != word)
        return std::nullopt;
    return Info(e);
}

// Sorts on the first request and keeps the result until Add or Clear marks it stale, so loading
// alone pays nothing for the order.
const std::vector<quint32> &TDictionaryBrowserList::WordOrder() const
{
    if (m_ordered)
        return m_wordOrder;
    std::vector<QString> words;
    std::vector<QCollatorSortKey> keys;
    words.reserve(m_entries.size());
    keys.reserve(m_entries.size());
    QCollator &collator = WordCollator(m_invariantOrder);
    for (const Entry &e : m_entries) {
        words.push_back(Text(e.offset, e.word));
        // A sort key is made once per word, which is cheaper than collating both texts in each
        // comparison of the sort.
        keys.push_back(collator.sortKey(words.back()));
    }
    m_wordOrder.resize(m_entries.size());
    std::iota(m_wordOrder.begin(), m_wordOrder.end(), quint32(0));
    // Entries are distinct in word and language, so the order is total.
    std::sort(m_wordOrder.begin(), m_wordOrder.end(), [&](quint32 a, quint32 b) {
        // These stages must stay the same as in CompareWords, because FindWord searches this order
        // with that function.
        int c = Sign(keys[a].compare(keys[b]));
        if (c == 0 && words[a] != words[b])
            c = CompareUtf8(words[a], words[b]);
        if (c == 0)
            c = CompareValues(m_entries[a].language, m_entries[b].language);
        return c < 0;
    });
    m_ordered = true;
    return m_wordOrder;
}

TDictionaryInfo TDictionaryBrowserList::Word(int index) const
{
    // The index counts in word order, not in file order, and is checked before it is used.
    CheckListIndex(index, m_entries.size());
    return Info(m_entries[WordOrder()[size_t(index)]]);
}

// ---------------------------------------------------------------------------------------------
// TDictionaryInterface

TDictionaryInterface::TDictionaryInterface(TCourse &course) : TBaseInterface(course) {}
TDictionaryInterface::~TDictionaryInterface() = default;

void TDictionaryInterface::Open(bool checkExistence)
{
    TBaseInterface::Open(checkExistence);
    // The project must already be open, since its course language becomes the language of words
    // whose table has no LANGUAGE column.
    m_defaultLanguage = Course().Project().CourseLanguage();
    OpenTable(QStringLiteral("_DCT.ADB"), checkExistence);
    TATable &t = Table();
    // The kind is 0 without an ID column, 1 with ID alone and 2 with ID and LANGUAGE; it decides
    // which columns LoadWords reads.
    m_keyKind = !HasColumn(t, "ID") ? 0 : !HasColumn(t, "LANGUAGE") ? 1 : 2;
    if (t.Active())
        CheckAudio();
}

void TDictionaryInterface::CheckAudio()
{
    TATable &t = Table();
    if (t.Eof())
        return;
    TextColumn media(t.FieldByName(QStringLiteral("MEDIA_M")));
    bool hasMedia = false;
    // Reading stops after the first word with a media name. This leaves the table somewhere past
    // its start, which is why LoadWords goes back to the first row.
    for (; !t.Eof() && !hasMedia; t.Next())
        hasMedia = !media.Read().empty();
    TBaggage &container = Course().Container();
    // The audio container is required just when some word names media, the check is not switched
    // off and the container has no remote fallback.
    if (!hasMedia || m_skipAudio || container.RemoteFallback())
        return;
    if (!container.FileExists(
            ResolveMediaName(container, QStringLiteral("Dict"), QStringLiteral(".wav"))))
        throw Exception(QStringLiteral("Dictionary audio does not exist!"));
}

void TDictionaryInterface::Close()
{
    if (m_words) {
        // The list is emptied before the callbacks run and deleted after them, so during the
        // notification they meet an existing, empty list.
        m_words->Clear();
        Notify(66, QVariant(), false, false, QString());
        m_words.reset();
    }
    // Ends the record that the last FindInfo call by value handed out.
    m_found.reset();
    TBaseInterface::Close();
}

void TDictionaryInterface::LoadWords()
{
    if (!m_words)
        m_words = std::make_unique<TDictionaryBrowserList>();
    // Loading again starts from an empty list; otherwise each word would be reported as its own
    // duplicate.
    m_words->Clear();
    TATable &t = Table();
    // A course without a dictionary has no words; opening it is not an error.
    if (!t.Active())
        return;
    t.First();
    if (t.Eof())
        return;

    // The columns are resolved after the test for an empty table, so a table without rows raises
    // no error for a missing column.
    WordColumns c(t, m_keyKind);
    m_words->Reserve(t.RecordCount());
    // The switch is read once, so all words of one load are mapped the same way even if it changes
    // meanwhile.
    const bool mapLevels = LevelMapping();
    try {
        for (; !t.Eof(); t.Next()) {
            TWordSource w;
            w.word = c.word.Read();
            w.transcription = c.transcription.Read();
            const bool hasMedia = !c.media.Read().empty();
            // This language stands unless the table has a LANGUAGE column to replace it.
            w.language = m_defaultLanguage;
            if (m_keyKind == 0) {
                // Without an ID column the identifier is made from the record number: record 5
                // becomes 700005. It therefore changes when rows are inserted or moved.
                w.id = quint32(700000 + t.RecNo());
            } else {
                w.id = quint32(c.id->GetAsInteger());
                if (c.language)
                    w.language = quint8(c.language->GetAsInteger());
                w.infoFlags = quint16(c.infoFlags->GetAsInteger());
                const int level = c.level->GetAsInteger();
                // With mapping on, level 1 becomes 2, level 2 becomes 3 and any other level 0;
                // with it off the stored level is kept, cut to 8 bits.
                w.level = quint8(mapLevels ? (level == 1 ? 2 : level == 2 ? 3 : 0) : level);
                w.contentFeatures = c.features->Read();
                w.article = quint16(c.article ? c.article->GetAsInteger() : 0);
                w.gender = quint8(c.gender ? c.gender->GetAsInteger() : 0);
            }
            // Bit 0 says that the word has media and bit 1 repeats bit 0x10 of the info flags, so
            // a word with both gets 3.
            w.flags = quint8((hasMedia ? 1 : 0) | ((w.infoFlags & 0x10) ? 2 : 0));
            // Add copies the texts into its pool, so the views into the current row may end with
            // Next. A duplicate is reported and skipped: the earlier word stays and loading goes
            // on.
            if (!m_words->Add(w)) {
                const QString word = TableText::Decode(w.word.data(), qsizetype(w.word.size()));
                ShowMessage(Course().Textpool(),
                            QStringLiteral("Duplicate entry %1 (%2)!").arg(word).arg(w.id),
                            kMbIconError | kMbTopmost, QStringLiteral("Error"));
            }
        }
    } catch (...) {
        // The words read before the fault stay, as adding one by one leaves them.
        m_words->Finish();
        throw;
    }
    m_words->Finish();
}

TBrowserInfo *TDictionaryInterface::FindInfo(const QVariant &value)
{
    // The const view selects the overload that takes an identifier. A value that does not convert
    // to a number is looked up as 0.
    const std::optional<TDictionaryInfo> info = std::as_const(*this).FindInfo(value.toUInt());
    // The interface keeps the record, so the returned pointer holds until the next call of this
    // overload or until Close.
    m_found = info ? std::make_unique<TDictionaryInfo>(*info) : nullptr;
    return m_found.get();
}

std::optional<TDictionaryInfo> TDictionaryInterface::FindInfo(quint32 id) const
{
    return m_words ? m_words->FindId(id) : std::nullopt;
}

QString TDictionaryInterface::WordText(quint32 id) const
{
    QString word;
    if (m_words && m_words->WordOfId(id, word))
        return word;
    // The question mark stands for an unknown identifier and also for a dictionary whose words are
    // not loaded.
    return QStringLiteral("?");
}

int TDictionaryInterface::CompareInfo(const TBrowserInfo *a, const TBrowserInfo *b)
{
    // The casts are unchecked, so both records must be TDictionaryInfo, the type FindInfo returns.
    const auto *wa = static_cast<const TDictionaryInfo *>(a);
    const auto *wb = static_cast<const TDictionaryInfo *>(b);
    return CompareWords(wa->word, wa->language, wb->word, wb->language);
}

TDictionaryInterface &DictionaryInterface()
{
    return TCourse::Current().Dictionary();
}
