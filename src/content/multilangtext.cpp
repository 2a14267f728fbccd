#include "content/multilangtext.h"

#include "util/textutils.h"

void TMultiLangText::Add(const QStringList &lines, quint8 language)
{
    m_pairs.append(Pair{lines, language});
}

const QStringList *TMultiLangText::Find(quint8 language) const
{
    for (const Pair &p : m_pairs)
        if (p.language == language)
            return &p.lines;
    return nullptr;
}

QString TMultiLangText::TextOf(quint8 language) const
{
    if (const QStringList *lines = Find(language))
        return TrimRight(lines->join(QStringLiteral("\r\n")));
    return QStringLiteral("«empty|%1»").arg(PlaceholderLanguageName(language));
}

void TMultiLangText::Clear()
{
    m_pairs.clear();
}

QString TrimRight(const QString &text)
{
    qsizetype n = text.size();
    while (n > 0 && text.at(n - 1).unicode() <= 0x20)
        --n;
    return text.left(n);
}

QString PlaceholderLanguageName(int language)
{
    const QString name = LanguageName(language);
    return name.isEmpty() ? QStringLiteral("#%1").arg(language) : name;
}
