#pragma once

#include <QStringList>

// Sub-commands of korvata-bag. Each gets the arguments after its command word and returns the
// process exit code; errors go to standard error.

// bagcommands.cpp
int RunList(const QStringList &args);
int RunExtract(const QStringList &args);
int RunPack(const QStringList &args);

// tablecommands.cpp
int RunTable(const QStringList &args);
int RunDump(const QStringList &args);

// servecommand.cpp
int RunServe(const QStringList &args);
