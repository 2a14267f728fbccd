// SPDX-License-Identifier: MIT
#pragma once

#include "content/baseinterface.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// One word of the course dictionary, as handed out by the dictionary (a copy).
struct TDictionaryInfo : TBrowserInfo
{
    quint32 id = 0;
    QString word;
    quint8 language = 0;
    QString transcription;
    QByteArray contentFeatures;
    quint16 infoFlags = 0;
    quint16 article = 0;
    quint8 gender = 0;
    quint8 level = 0;
    quint8 flags = 0; // bit 0: the word has media; bit 1: information flag 0x10
};

// The order of words: locale comparison (case-sensitive), then the UTF-8 bytes of words that
// the locale finds equal, then the language.
int CompareWords(const QString &a, quint8 langA, const QString &b, quint8 langB);

// One record as read from the dictionary table: texts as stored (Windows-1252, or UTF-8 behind
// a byte order mark), valid until the table moves.
struct TWordSource
{
    quint32 id = 0;
    std::string_view word;
    std::string_view transcription;
    std::string_view contentFeatures;
    quint8 language = 0;
    quint16 infoFlags = 0;
    quint16 article = 0;
    quint8 gender = 0;
    quint8 level = 0;
    quint8 flags = 0;
};

// The words of the dictionary in one compact store: fixed-size entries in file order and one
// text pool, so that a large dictionary costs a few blocks instead of several heap blocks per
// word. Two words are the same entry when word and language are identical (the word order
// calls two words equal only then); while words are added, a hash set over the entries finds
// them, in file order. The identifier index is a sorted array; the word order is built the
// first time it is asked for.
//
//   list.Add(source);     // false: the same word in that language is there already
//   list.Finish();        // builds the identifier index once the words are read
//   list.FindId(4711);    // a copy of the word record, or none
class TBaggage;

class TDictionaryBrowserList
{
public:
    TDictionaryBrowserList();
    ~TDictionaryBrowserList();
    TDictionaryBrowserList(const TDictionaryBrowserList &) = delete;
    TDictionaryBrowserList &operator=(const TDictionaryBrowserList &) = delete;

    void Clear();
    // Room for that many words.
    void Reserve(qsizetype words);
    // Appends the word unless the same word in the same language is present (then false and
    // nothing is added). Finish must follow the last Add before any lookup by identifier.
    bool Add(const TWordSource &source);
    // Builds the identifier index (an identifier names the first word read with it) and drops
    // the hash set of the reading.
    void Finish();

    int Count() const { return int(m_entries.size()); }
    // The word at that position of the word order.
    TDictionaryInfo Word(int index) const;
    std::optional<TDictionaryInfo> FindId(quint32 id) const;
    std::optional<TDictionaryInfo> FindWord(const QString &word, quint8 language) const;
    // The word text of the identifier; false when no word has it.
    bool WordOfId(quint32 id, QString &word) const;

private:
    struct Entry
    {
        quint32 id;
        quint32 offset;        // in m_pool: the word, then the transcription, then the features
        quint32 word;          // length in code units; kWide: stored as UTF-16, else Latin-1
        quint32 transcription; // as word
        quint32 features;      // length in bytes
        quint16 infoFlags;
        quint16 article;
        quint8 language;
        quint8 gender;
        quint8 level;
        quint8 flags;
    };
    static constexpr quint32 kWide = 0x80000000u;

    void CheckPoolRoom(size_t size) const;
    quint32 AppendText(std::string_view stored);
    quint32 AppendCanonical(const QString &text);
    void AppendBytes(const void *data, size_t size);
    QString Text(size_t offset, quint32 length) const;
    static size_t ByteSize(quint32 length);
    TDictionaryInfo Info(const Entry &e) const;
    const Entry *EntryOfId(quint32 id) const;
    // Hash set of entries by (word, language): a slot holds the entry index + 1 (0 = empty) in
    // its low half and the upper bits of the hash in its high half, so that most probes are
    // decided without touching the entry.
    static size_t HashOf(const char *bytes, quint32 length, quint8 language);
    size_t HashOfEntry(quint32 index) const;
    size_t FindSlot(const char *bytes, quint32 length, quint8 language, size_t hash) const;
    void InsertSlot(quint32 index, size_t hash);
    void GrowSlots(size_t capacity);
    const std::vector<quint32> &WordOrder() const;

    std::vector<Entry> m_entries;                    // file order
    std::vector<char> m_pool;                        // texts of all entries
    std::vector<quint64> m_slots;                    // the hash set while reading
    std::vector<std::pair<quint32, quint32>> m_byId; // (identifier, entry index), sorted
    mutable std::vector<quint32> m_wordOrder;        // entry indexes in word order
    mutable bool m_ordered = false;
    bool m_invariantOrder = false; // the invariant-sorting switch when the words were read
};

// The course dictionary "_DCT.ADB", read whole when a course is opened. One object per
// course (TCourse::Dictionary()).
class TDictionaryInterface : public TBaseInterface
{
public:
    explicit TDictionaryInterface(TCourse &course);
    ~TDictionaryInterface() override;

    void Open(bool checkExistence) override;
    // Empties and frees the word list (notification 66), then closes as every interface does.
    void Close() override;
    // The record of the identifier (QVariant), kept by the interface until the next call.
    TBrowserInfo *FindInfo(const QVariant &value) override;
    void DisposeInfo(TBrowserInfo *info) override { delete info; }
    int CompareInfo(const TBrowserInfo *a, const TBrowserInfo *b) override;
    QString ClassName() const override { return QStringLiteral("TDictionaryInterface"); }

    // Reads every word; duplicates of word and language are reported one by one, in file
    // order, and skipped.
    void LoadWords();
    std::optional<TDictionaryInfo> FindInfo(quint32 id) const;
    // The same for a non-const interface (a plain integer argument picks this over the QVariant).
    std::optional<TDictionaryInfo> FindInfo(quint32 id)
    {
        return std::as_const(*this).FindInfo(id);
    }
    // The word of the identifier, or "?".
    QString WordText(quint32 id) const;

    int KeyKind() const { return m_keyKind; }
    quint8 DefaultLanguage() const { return m_defaultLanguage; }
    // The word list: created by LoadWords, freed by Close.
    TDictionaryBrowserList *Words() const { return m_words.get(); }
    bool SkipAudio() const { return m_skipAudio; }
    void SetSkipAudio(bool skip) { m_skipAudio = skip; }

private:
    void CheckAudio();

    int m_keyKind = 0;
    quint8 m_defaultLanguage = 0;
    bool m_skipAudio = false;
    std::unique_ptr<TDictionaryBrowserList> m_words;
    std::unique_ptr<TDictionaryInfo> m_found; // the record last handed out by FindInfo(QVariant)
};

// Process-wide switches, both off by default: word order under the invariant locale instead
// of the user's, and the level mapping (1 -> 2, 2 -> 3, others -> 0).
bool InvariantSorting();
void SetInvariantSorting(bool on);
bool LevelMapping();
void SetLevelMapping(bool on);

// The media item for a base name: the ".mp3" item when the container has it, else the base name
// with the default extension appended when it has no ".".
QString ResolveMediaName(TBaggage &container, const QString &baseName,
                         const QString &defaultExtension);

// The dictionary interface of the current course.
TDictionaryInterface &DictionaryInterface();
