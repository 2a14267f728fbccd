// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// The player's command line as an argument list for QProcess (never through a shell).

struct TPlayerCommandLine
{
    QString program;
    QStringList arguments;
};

// The values the command line is built from.
struct TPlayerCommandValues
{
    QString targetDir;      // with its trailing "/"
    QString executableName; // file name of the player in the target folder
    QString windowName;     // the launch control's channel name ("/Window=")
    QStringList params;     // Param1 to Param6; empty ones are skipped
    QString lmsUrl, lmsUserName, lmsFirstName, lmsLastName, lmsCourseID, lmsGroupID;
};

// The program, "/Window=" and the channel name, each non-empty parameter after
// ExpandPlaceholders split into arguments as a command line would be, then each non-empty
// "/Lms...=" switch as one argument.
TPlayerCommandLine BuildPlayerCommandLine(const TPlayerCommandValues &values);

// Splits a command-line text into arguments: blanks and tabs separate arguments outside double
// quotes; double quotes group and are dropped; two double quotes inside quotes give one.
QStringList SplitCommandLine(const QString &text);

// The file name of the player in its archive location: the location's last element without
// its extension (ELF programs carry none).
QString PlayerExecutableName(const QString &decodedLocation);
