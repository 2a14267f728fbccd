// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <optional>

// One text in several languages: pairs of (lines, language code) in the order added. The
// texts are kept as read, one after another in one string, with the line spans beside them:
// a text of a language or two costs one heap block.
class TMultiLangText
{
public:
    struct Pair
    {
        QStringList lines;
        quint8 language = 0;
    };

    void Add(const QStringList &lines, quint8 language);
    // Adds a text split into lines at CR LF and at LF.
    void AddText(const QString &text, quint8 language);
    // The lines of the first pair with that language, or none.
    std::optional<QStringList> Find(quint8 language) const;
    // The lines joined with CR LF and trimmed at the end, or "«empty|%s»" with the language name.
    QString TextOf(quint8 language) const;
    void Clear();

    int Count() const { return int(m_pairs.size()); }
    Pair At(int i) const;

private:
    struct Line
    {
        quint32 start;
        quint32 length;
    };
    struct Span
    {
        quint32 firstLine;
        quint32 lineCount;
        quint8 language;
    };
    const Span *FindSpan(quint8 language) const;
    QStringList Lines(const Span &span) const;

    QString m_text;                   // the texts as added
    QVarLengthArray<Line, 4> m_lines; // spans of the lines in m_text, separators left out
    QVarLengthArray<Span, 2> m_pairs;
};

// Trims white space and control characters at the end of a text.
QString TrimRight(const QString &text);
// Name of a language code for the placeholders: the language-name table, or "#<code>" for
// codes that the table lacks (127 included).
QString PlaceholderLanguageName(int language);
