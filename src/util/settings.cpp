// SPDX-License-Identifier: MIT
#include "util/settings.h"

// Builds a new QSettings object for the user's INI file on every call; reading a single value
// opens one just for that.
std::unique_ptr<QSettings> OpenSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Brightfold"),
                                       QStringLiteral("Korvata Designer"));
}

QVariant SettingValue(const QString &key, const QVariant &defaultValue)
{
    return OpenSettings()->value(key, defaultValue);
}
