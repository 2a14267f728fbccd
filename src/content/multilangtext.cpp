// SPDX-License-Identifier: MIT
#include "content/multilangtext.h"

#include "util/textutils.h"

// Keeps texts of several languages in one string and describes them by two levels of spans: a pair
// names a language and a run of lines, and a line names a stretch of characters. Adding only
// appends, so the offsets stored earlier stay valid until Clear empties all three containers
// together. Reading finds the pair of a language and cuts its lines out of the string again.
void TMultiLangText::Add(const QStringList &lines, quint8 language)
{
    const Span span{quint32(m_lines.size()), quint32(lines.size()), language};
    for (const QString &line : lines) {
        m_lines.append(Line{quint32(m_text.size()), quint32(line.size())});
        m_text += line;
    }
    m_pairs.append(span);
}

void TMultiLangText::AddText(const QString &text, quint8 language)
{
    // Line offsets count from the start of the joined string, so the old size is taken before
    // appending.
    const quint32 base = quint32(m_text.size());
    // The first text is shared with the caller's string rather than copied.
    m_text += text;
    const Span span{quint32(m_lines.size()), 0, language};
    qsizetype start = 0;
    for (;;) {
        const qsizetype lf = text.indexOf(QLatin1Char('\n'), start);
        const qsizetype end = lf < 0 ? text.size() : lf;
        // For "ab\r\ncd" the first LF is at 3, giving length 3 - 0 - 1 = 2, and the second line
        // starts at 4 with length 2. Testing lf > start keeps an empty line from looking at the
        // character before its own start, which for a leading LF would be index -1.
        const qsizetype length = end - start - (lf > start && text.at(lf - 1) == u'\r' ? 1 : 0);
        m_lines.append(Line{base + quint32(start), quint32(length)});
        // The last line is stored before leaving, so an empty text gives one empty line and a
        // final LF adds an empty line.
        if (lf < 0)
            break;
        start = lf + 1;
    }
    m_pairs.append(Span{span.firstLine, quint32(m_lines.size()) - span.firstLine, language});
}

const TMultiLangText::Span *TMultiLangText::FindSpan(quint8 language) const
{
    // When a language was added twice, the earlier pair wins and the later one is reachable only
    // through At.
    for (const Span &span : m_pairs)
        if (span.language == language)
            return &span;
    return nullptr;
}

QStringList TMultiLangText::Lines(const Span &span) const
{
    QStringList lines;
    lines.reserve(span.lineCount);
    for (quint32 i = 0; i < span.lineCount; ++i) {
        const Line &line = m_lines[span.firstLine + i];
        lines.append(m_text.mid(line.start, line.length));
    }
    return lines;
}

std::optional<QStringList> TMultiLangText::Find(quint8 language) const
{
    const Span *span = FindSpan(language);
    return span ? std::optional<QStringList>(Lines(*span)) : std::nullopt;
}

TMultiLangText::Pair TMultiLangText::At(int i) const
{
    const Span &span = m_pairs.at(i);
    return Pair{Lines(span), span.language};
}

QString TMultiLangText::TextOf(quint8 language) const
{
    const Span *span = FindSpan(language);
    if (!span)
        return QStringLiteral("«empty|%1»").arg(PlaceholderLanguageName(language));
    QString text;
    for (quint32 i = 0; i < span->lineCount; ++i) {
        const Line &line = m_lines[span->firstLine + i];
        if (i > 0)
            text += QLatin1String("\r\n");
        text += QStringView(m_text).mid(line.start, line.length);
    }
    // Empty lines at the end vanish too: the lines "a" and "" join to "a\r\n" and come back as
    // "a".
    return TrimRight(text);
}

void TMultiLangText::Clear()
{
    m_text.clear();
    m_lines.clear();
    m_pairs.clear();
}

QString TrimRight(const QString &text)
{
    qsizetype n = text.size();
    // Everything up to U+0020 counts as blank, so CR, LF and tabs go, while a no-break space
    // (U+00A0) stays.
    while (n > 0 && text.at(n - 1).unicode() <= 0x20)
        --n;
    return text.left(n);
}

QString PlaceholderLanguageName(int language)
{
    const QString name = LanguageName(language);
    return name.isEmpty() ? QStringLiteral("#%1").arg(language) : name;
}
