// SPDX-License-Identifier: MIT
#include "gui/embeddedfonts.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>

namespace {
enum class FontStyle { Any, Regular, Bold };

struct FontRecord
{
    const char *face;
    int resource;     // the record's data resource number
    const char *data; // the resource file, or nullptr when the face may not be shipped
    FontStyle style;
};

// Only fonts whose licence allows shipping them carry data; the others are skipped.
const FontRecord kRecords[] = {
    {"DejaVu Sans", 208, ":/fonts/DejaVuSans.ttf", FontStyle::Any},
    {"Trebuchet MS", 206, nullptr, FontStyle::Regular},
    {"Trebuchet MS", 207, nullptr, FontStyle::Bold},
};

const QString kShellDialogFace = QStringLiteral("MS Shell Dlg 2");

QString StyleName(FontStyle style)
{
    switch (style) {
    case FontStyle::Any:
        return QStringLiteral("any");
    case FontStyle::Regular:
        return QStringLiteral("regular");
    case FontStyle::Bold:
        return QStringLiteral("bold");
    }
    return {};
}

// Whether an installed family of the face has a style that the record stands for.
bool SystemHas(const QString &face, FontStyle style)
{
    for (const QString &family : QFontDatabase::families()) {
        if (family.compare(face, Qt::CaseInsensitive) != 0)
            continue;
        if (style == FontStyle::Any)
            return true;
        for (const QString &name : QFontDatabase::styles(family)) {
            const bool bold = QFontDatabase::weight(family, name) >= QFont::Bold;
            if (bold == (style == FontStyle::Bold))
                return true;
        }
    }
    return false;
}

bool FamilyExists(const QString &face)
{
    return QFontDatabase::families().contains(face, Qt::CaseInsensitive);
}
} // namespace

void TEmbeddedFonts::InstallEmbeddedFonts()
{
    RemoveEmbeddedFonts();
    for (const FontRecord &record : kRecords) {
        int id = -1;
        if (record.data && !SystemHas(QString::fromLatin1(record.face), record.style)) {
            QFile file(QString::fromLatin1(record.data));
            // A font that cannot be loaded or registered is skipped: the system substitutes.
            if (file.open(QIODevice::ReadOnly))
                id = QFontDatabase::addApplicationFontFromData(file.readAll());
        }
        m_ids.append(id);
    }
    QFont::insertSubstitution(kShellDialogFace, ShellDialogSubstitute());
    m_installed = true;
}

void TEmbeddedFonts::RemoveEmbeddedFonts()
{
    if (!m_installed)
        return;
    for (int id : std::as_const(m_ids))
        if (id >= 0)
            QFontDatabase::removeApplicationFont(id);
    m_ids.clear();
    QFont::removeSubstitutions(kShellDialogFace);
    m_installed = false;
}

QStringList TEmbeddedFonts::RegisteredRecords() const
{
    QStringList records;
    for (qsizetype i = 0; i < m_ids.size(); ++i)
        if (m_ids[i] >= 0)
            records << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(kRecords[i].face),
                                                     StyleName(kRecords[i].style));
    return records;
}

QString TEmbeddedFonts::ShellDialogSubstitute()
{
    // The shipped sans face when it is there (installed or registered), else the system's own.
    const QString preferred = QString::fromLatin1(kRecords[0].face);
    if (FamilyExists(preferred))
        return preferred;
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}
