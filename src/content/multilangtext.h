#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One text in several languages: pairs of (lines, language code) in the order added.
class TMultiLangText
{
public:
    struct Pair
    {
        QStringList lines;
        quint8 language = 0;
    };

    void Add(const QStringList &lines, quint8 language);
    // The lines of the first pair with that language, or nullptr.
    const QStringList *Find(quint8 language) const;
    // The lines joined with CR LF and trimmed at the end, or "«empty|%s»" with the language name.
    QString TextOf(quint8 language) const;
    void Clear();

    int Count() const { return int(m_pairs.size()); }
    const Pair &At(int i) const { return m_pairs.at(i); }

private:
    QList<Pair> m_pairs;
};

// Trims white space and control characters at the end of a text.
QString TrimRight(const QString &text);
// Name of a language code for the placeholders: the language-name table, or "#<code>" for
// codes that the table lacks (127 included).
QString PlaceholderLanguageName(int language);
