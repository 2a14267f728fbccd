// SPDX-License-Identifier: MIT
#pragma once

#include <QLocale>
#include <QString>
#include <QTranslator>

#include <memory>
#include <vector>

// The window's language: installs Qt's own translation of a locale (its dialogs and buttons, from
// the system's Qt translations folder) and the designer's (from the resources) into the
// application, and takes them out again when destroyed. A locale without a translation leaves
// the texts as they are written (English).
//
//   TTranslations translations(QLocale()); // after the application object exists
class TTranslations
{
public:
    explicit TTranslations(const QLocale &locale);
    ~TTranslations();
    TTranslations(const TTranslations &) = delete;
    TTranslations &operator=(const TTranslations &) = delete;

    // The names of the translations that were found and installed ("qtbase", "korvata-designer").
    QStringList Installed() const { return m_names; }

    // The resource folder of the designer's compiled translations.
    static QString ResourceFolder();

private:
    void install(const QLocale &locale, const QString &name, const QString &folder);

    std::vector<std::unique_ptr<QTranslator>> m_translators;
    QStringList m_names;
};
