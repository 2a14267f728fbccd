// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QStringList>

// Sub-commands of korvata-bag. Each gets the arguments after its command word, reads them with
// TCommandLine ("COMMAND --help" prints its help) and returns the process exit code; bad usage
// raises EUsage (exit 2), other failures Exception (exit 1, the message on standard error).

// bagcommands.cpp
int RunList(const QStringList &args);
int RunExtract(const QStringList &args);
int RunPack(const QStringList &args);
inline constexpr const char *kPackSynopsis =
    "pack OUT [--version 2|3] [--compress] [--priority N] [--scramble PATTERN] FILE...";

// tablecommands.cpp
int RunTable(const QStringList &args);
int RunDump(const QStringList &args);

// Writes bytes to standard output and flushes it; a failed write raises EStreamError
// "Cannot write to standard output. <the system's text>", so that a full disk is an error.
void WriteStandardOutput(const QByteArray &bytes);

// markplayercommand.cpp
int RunMarkPlayer(const QStringList &args);

// servecommand.cpp
int RunServe(const QStringList &args);
