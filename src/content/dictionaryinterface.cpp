#include "content/dictionaryinterface.h"

#include "content/projectinterface.h"
#include "content/tableaccess_p.h"
#include "content/textfunctions.h"
#include "util/errors.h"
#include "util/sortedlists.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <atomic>
#include <numeric>
#include <optional>

namespace {
std::atomic<bool> g_invariantSorting{false};
std::atomic<bool> g_levelMapping{false};

QCollator &WordCollator()
{
    static std::optional<QCollator> collator;
    static bool invariant = false;
    if (!collator || invariant != InvariantSorting()) {
        invariant = InvariantSorting();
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

bool ById(const TDictionaryInfo *a, const TDictionaryInfo *b)
{
    return a->id < b->id;
}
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

int CompareWords(const QString &a, quint8 langA, const QString &b, quint8 langB)
{
    int c = Sign(WordCollator().compare(a, b));
    if (c == 0 && a != b)
        c = CompareUtf8(a, b);
    if (c == 0)
        c = CompareValues(langA, langB);
    return c;
}

QString ResolveMediaName(const QString &baseName, const QString &defaultExtension)
{
    const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.'));
    const qsizetype slash =
        std::max(baseName.lastIndexOf(QLatin1Char('/')), baseName.lastIndexOf(QLatin1Char('\\')));
    const QString stem = dot > slash ? baseName.left(dot) : baseName;
    const QString mp3 = stem + QStringLiteral(".mp3");
    if (ContentItemExists(mp3))
        return mp3;
    return dot > slash ? baseName : baseName + defaultExtension;
}

TDictionaryBrowserList::TDictionaryBrowserList(TBaseInterface *owner) : TBrowserInfoList(owner) {}

TDictionaryBrowserList::~TDictionaryBrowserList()
{
    Clear();
}

int TDictionaryBrowserList::Add(TBrowserInfo *info)
{
    auto *word = static_cast<TDictionaryInfo *>(info);
    int index = 0;
    if (Find(info, index))
        throw EListError(PlatformText::duplicateEntry());
    const auto idPos = std::lower_bound(m_byId.begin(), m_byId.end(), word, ById);
    if (idPos != m_byId.end() && (*idPos)->id == word->id)
        throw EListError(PlatformText::duplicateEntry());
    m_items.insert(m_items.begin() + index, info);
    m_fetch.insert(m_fetch.begin() + index, word);
    m_byId.insert(idPos, word);
    return index;
}

void TDictionaryBrowserList::Delete(int index)
{
    TDictionaryInfo *word = Word(index);
    m_fetch.erase(std::find(m_fetch.begin(), m_fetch.end(), word));
    m_byId.erase(std::find(m_byId.begin(), m_byId.end(), word));
    TBrowserInfoList::Delete(index);
}

void TDictionaryBrowserList::Clear()
{
    m_fetch.clear();
    m_byId.clear();
    TBrowserInfoList::Clear();
}

void TDictionaryBrowserList::Assign(std::vector<TDictionaryInfo *> sorted,
                                    std::vector<TDictionaryInfo *> byId)
{
    Clear();
    m_items.assign(sorted.begin(), sorted.end());
    m_fetch = std::move(sorted);
    m_byId = std::move(byId);
}

TDictionaryInfo *TDictionaryBrowserList::FindId(quint32 id) const
{
    const auto it =
        std::lower_bound(m_byId.begin(), m_byId.end(), id,
                         [](const TDictionaryInfo *w, quint32 key) { return w->id < key; });
    return it != m_byId.end() && (*it)->id == id ? *it : nullptr;
}

TDictionaryInfo *TDictionaryBrowserList::FindWord(const QString &word, quint8 language) const
{
    TDictionaryInfo key;
    key.word = word;
    key.language = language;
    int index = 0;
    return Find(&key, index) ? Word(index) : nullptr;
}

TDictionaryInterface::TDictionaryInterface() = default;

TDictionaryInterface::~TDictionaryInterface()
{
    SetBrowserList(nullptr);
}

void TDictionaryInterface::Open(bool checkExistence)
{
    TBaseInterface::Open(checkExistence);
    m_defaultLanguage = ProjectInterface().CourseLanguage();
    OpenTable(QStringLiteral("_DCT.ADB"), checkExistence);
    TATable &t = Table();
    m_keyKind = !HasColumn(t, "ID") ? 0 : !HasColumn(t, "LANGUAGE") ? 1 : 2;
    if (t.Active())
        CheckAudio();
}

void TDictionaryInterface::CheckAudio()
{
    TATable &t = Table();
    bool hasMedia = false;
    for (; !t.Eof() && !hasMedia; t.Next())
        hasMedia = !ReadStr(t, "MEDIA_M").isEmpty();
    if (!hasMedia || m_skipAudio || BaggageRemoteFallback())
        return;
    if (!ContentItemExists(ResolveMediaName(QStringLiteral("Dict"), QStringLiteral(".wav"))))
        throw Exception(QStringLiteral("Dictionary audio does not exist!"));
}

void TDictionaryInterface::Close()
{
    TBaseInterface::Close();
}

std::unique_ptr<TDictionaryInfo> TDictionaryInterface::ReadWord()
{
    TATable &t = Table();
    auto w = std::make_unique<TDictionaryInfo>();
    // Words are Windows-1252 or, behind a byte order mark, UTF-8 like every course text.
    w->word = ReadWide(t, "WORD");
    w->transcription = ReadWide(t, "TRANSCRIPTION");
    const bool hasMedia = !ReadStr(t, "MEDIA_M").isEmpty();
    w->language = m_defaultLanguage;
    if (m_keyKind == 0) {
        w->id = quint32(700000 + t.RecNo());
    } else {
        w->id = quint32(ReadInt(t, "ID"));
        if (m_keyKind == 2)
            w->language = quint8(ReadInt(t, "LANGUAGE"));
        w->infoFlags = quint16(ReadInt(t, "INFOFLAGS"));
        const int level = ReadInt(t, "WORDLEVEL");
        w->level = quint8(LevelMapping() ? (level == 1 ? 2 : level == 2 ? 3 : 0) : level);
        w->contentFeatures = ReadStr(t, "CONTENTFEATURES");
        w->article = quint16(ReadIntOpt(t, "ARTICLE", 0));
        w->gender = quint8(ReadIntOpt(t, "GENDER", 0));
    }
    w->flags = quint8((hasMedia ? 1 : 0) | ((w->infoFlags & 0x10) ? 2 : 0));
    return w;
}

void TDictionaryInterface::LoadWords()
{
    if (!BrowserList())
        SetBrowserList(std::make_unique<TDictionaryBrowserList>(this));
    TDictionaryBrowserList *list = Words();
    list->Clear();
    TATable &t = Table();
    // A course without a dictionary has no words; opening it is not an error.
    if (!t.Active())
        return;

    // Read in file order, then sort once: a word equal to an earlier one (same word and
    // language) is rejected, exactly as adding one by one would do, without quadratic inserts.
    std::vector<std::unique_ptr<TDictionaryInfo>> words;
    for (t.First(); !t.Eof(); t.Next())
        words.push_back(ReadWord());

    QCollator &collator = WordCollator();
    std::vector<QCollatorSortKey> keys;
    keys.reserve(words.size());
    for (const auto &w : words)
        keys.push_back(collator.sortKey(w->word));
    std::vector<size_t> order(words.size());
    std::iota(order.begin(), order.end(), size_t(0));
    const auto compare = [&](size_t a, size_t b) {
        const TDictionaryInfo &wa = *words[a];
        const TDictionaryInfo &wb = *words[b];
        int c = Sign(keys[a].compare(keys[b]));
        if (c == 0 && wa.word != wb.word)
            c = CompareUtf8(wa.word, wb.word);
        if (c == 0)
            c = CompareValues(wa.language, wb.language);
        return c < 0;
    };
    std::stable_sort(order.begin(), order.end(), compare);

    std::vector<bool> rejected(words.size(), false);
    for (size_t i = 1; i < order.size(); ++i) {
        const TDictionaryInfo &prev = *words[order[i - 1]];
        const TDictionaryInfo &cur = *words[order[i]];
        if (cur.word == prev.word && cur.language == prev.language)
            rejected[order[i]] = true; // the stable sort keeps the first in file order first
    }
    // A word identifier is indexed once: a kind-2 dictionary keys by identifier and language,
    // so the same identifier may name a word in several languages; the first one is indexed.
    std::vector<size_t> idOrder;
    idOrder.reserve(words.size());
    for (size_t i = 0; i < words.size(); ++i)
        if (!rejected[i])
            idOrder.push_back(i);
    std::stable_sort(idOrder.begin(), idOrder.end(),
                     [&](size_t a, size_t b) { return words[a]->id < words[b]->id; });

    for (size_t i = 0; i < words.size(); ++i)
        if (rejected[i])
            ShowMessage(
                QStringLiteral("Duplicate entry %1 (%2)!").arg(words[i]->word).arg(words[i]->id),
                kMbIconError | kMbTopmost, QStringLiteral("Error"));

    std::vector<TDictionaryInfo *> sorted;
    sorted.reserve(words.size());
    for (size_t i : order)
        if (!rejected[i])
            sorted.push_back(words[i].get());
    std::vector<TDictionaryInfo *> byId;
    byId.reserve(idOrder.size());
    for (size_t k = 0; k < idOrder.size(); ++k)
        if (k == 0 || words[idOrder[k]]->id != words[idOrder[k - 1]]->id)
            byId.push_back(words[idOrder[k]].get());
    list->Assign(std::move(sorted), std::move(byId));
    for (size_t i = 0; i < words.size(); ++i)
        if (!rejected[i])
            words[i].release(); // now owned by the list
}

TBrowserInfo *TDictionaryInterface::FindInfo(const QVariant &value)
{
    return FindById(value.toUInt());
}

TDictionaryInfo *TDictionaryInterface::FindInfo(quint32 id) const
{
    return FindById(id);
}

TDictionaryInfo *TDictionaryInterface::FindById(quint32 id) const
{
    TDictionaryBrowserList *list = Words();
    return list ? list->FindId(id) : nullptr;
}

QString TDictionaryInterface::WordText(quint32 id) const
{
    const TDictionaryInfo *w = FindInfo(id);
    return w ? w->word : QStringLiteral("?");
}

int TDictionaryInterface::CompareInfo(const TBrowserInfo *a, const TBrowserInfo *b)
{
    const auto *wa = static_cast<const TDictionaryInfo *>(a);
    const auto *wb = static_cast<const TDictionaryInfo *>(b);
    return CompareWords(wa->word, wa->language, wb->word, wb->language);
}

TDictionaryBrowserList *TDictionaryInterface::Words() const
{
    return static_cast<TDictionaryBrowserList *>(BrowserList());
}

TDictionaryInterface &DictionaryInterface()
{
    static TDictionaryInterface intf;
    return intf;
}
