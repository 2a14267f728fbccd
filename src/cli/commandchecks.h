// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Why a command cannot read the file at path ("\"PATH\": No such file or directory", "\"PATH\":
// Is a directory"), or an empty text when it is a regular file.
QString InputFileProblem(const QString &path);
// Flushes standard output; false (with the system's reason in reason) when anything written to
// it was lost.
bool FlushStandardOutput(QString *reason);
