// SPDX-License-Identifier: MIT
#include "gui/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>

// Loads two catalogues for one locale and keeps ownership of those the application accepted, so
// that the destructor can take out exactly these before they are deleted.
TTranslations::TTranslations(const QLocale &locale)
{
    install(locale, QStringLiteral("qtbase"), QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Qt asks the translator installed last first, so the designer's texts win over Qt's own.
    install(locale, QStringLiteral("korvata-designer"), ResourceFolder());
}

TTranslations::~TTranslations()
{
    for (const std::unique_ptr<QTranslator> &translator : m_translators)
        QCoreApplication::removeTranslator(translator.get());
}

QString TTranslations::ResourceFolder()
{
    return QStringLiteral(":/i18n");
}

void TTranslations::install(const QLocale &locale, const QString &name, const QString &folder)
{
    auto translator = std::make_unique<QTranslator>();
    // Tries the locale's UI languages in turn ("de_DE", then "de").
    if (!translator->load(locale, name, QStringLiteral("_"), folder))
        return;
    if (!QCoreApplication::installTranslator(translator.get()))
        return;
    // Only reached after a successful load and installation, which keeps m_translators and m_names
    // in step.
    m_translators.push_back(std::move(translator));
    m_names << name;
}
