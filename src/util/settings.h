// SPDX-License-Identifier: MIT
#pragma once

#include <QSettings>
#include <memory>

// The user's configuration file: INI format, organisation "Brightfold", application
// "Korvata Designer" (under XDG_CONFIG_HOME). Built-in keys and passwords live here, never in code.
std::unique_ptr<QSettings> OpenSettings();

// Reads one value with its default.
QVariant SettingValue(const QString &key, const QVariant &defaultValue);
