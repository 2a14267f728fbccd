#pragma once

#include <QString>
#include <QVariant>

// The open course's project settings (its preference values), read by name; an invalid
// variant when no project is open or it has no such setting.
QVariant ProjectSetting(const QString &name);
