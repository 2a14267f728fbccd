#pragma once

#include "content/baseinterface.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

// One word of the course dictionary.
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

// The words, sorted by word order (duplicates rejected), with two non-owning indexes: the
// fetch list (same order) and the identifier list.
class TDictionaryBrowserList : public TBrowserInfoList
{
public:
    explicit TDictionaryBrowserList(TBaseInterface *owner);
    ~TDictionaryBrowserList() override;

    // Raises "Duplicate Entry" for a word and language already present, or an identifier
    // already present.
    int Add(TBrowserInfo *info) override;
    void Delete(int index) override;
    void Clear() override;

    // Replaces the contents by records already in word order with distinct words, languages
    // and identifiers (the bulk path of LoadWords).
    void Assign(std::vector<TDictionaryInfo *> sorted, std::vector<TDictionaryInfo *> byId);

    TDictionaryInfo *Word(int index) const { return static_cast<TDictionaryInfo *>(At(index)); }
    const std::vector<TDictionaryInfo *> &FetchWordList() const { return m_fetch; }
    const std::vector<TDictionaryInfo *> &WordIDList() const { return m_byId; }
    TDictionaryInfo *FindId(quint32 id) const;
    TDictionaryInfo *FindWord(const QString &word, quint8 language) const;

private:
    std::vector<TDictionaryInfo *> m_fetch; // not owned
    std::vector<TDictionaryInfo *> m_byId;  // not owned
};

// The course dictionary "_DCT.ADB", read whole when a course is opened. One object per
// process (DictionaryInterface()).
class TDictionaryInterface : public TBaseInterface
{
public:
    TDictionaryInterface();
    ~TDictionaryInterface() override;

    void Open(bool checkExistence) override;
    void Close() override;
    TBrowserInfo *FindInfo(const QVariant &value) override;
    void DisposeInfo(TBrowserInfo *info) override { delete info; }
    int CompareInfo(const TBrowserInfo *a, const TBrowserInfo *b) override;
    QString ClassName() const override { return QStringLiteral("TDictionaryInterface"); }

    // Reads every word; duplicates of word and language are reported one by one and skipped.
    void LoadWords();
    TDictionaryInfo *FindInfo(quint32 id) const;
    // The word of the identifier, or "?".
    QString WordText(quint32 id) const;

    int KeyKind() const { return m_keyKind; }
    quint8 DefaultLanguage() const { return m_defaultLanguage; }
    TDictionaryBrowserList *Words() const;
    bool SkipAudio() const { return m_skipAudio; }
    void SetSkipAudio(bool skip) { m_skipAudio = skip; }

private:
    std::unique_ptr<TDictionaryInfo> ReadWord();
    TDictionaryInfo *FindById(quint32 id) const;
    void CheckAudio();

    int m_keyKind = 0;
    quint8 m_defaultLanguage = 0;
    bool m_skipAudio = false;
};

// Process-wide switches, both off by default: word order under the invariant locale instead
// of the user's, and the level mapping (1 -> 2, 2 -> 3, others -> 0).
bool InvariantSorting();
void SetInvariantSorting(bool on);
bool LevelMapping();
void SetLevelMapping(bool on);

// The media item for a base name: the ".mp3" item when the baggage has it, else the base name
// with the default extension appended when it has no ".".
QString ResolveMediaName(const QString &baseName, const QString &defaultExtension);

TDictionaryInterface &DictionaryInterface();
