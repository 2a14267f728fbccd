// SPDX-License-Identifier: MIT
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <optional>

// The argument parser of one headless command. Parse handles the common outcomes: "--help"
// prints the command's help on standard output (exit code 0); an unknown option, a missing
// value or a wrong number of files prints the reason and the usage on standard error (exit
// code 2).
class TCommandLine
{
public:
    // usage: the synopsis after "korvata-designer ", e.g. "export [OPTIONS] FILE...".
    TCommandLine(const QString &command, const QString &usage, const QString &description);

    QCommandLineParser &Parser() { return m_parser; }
    // The exit code to end with, or nothing when the command goes on.
    std::optional<int> Parse(const QStringList &args, int minFiles, int maxFiles = -1);
    QStringList Files() const { return m_parser.positionalArguments(); }
    // Reports a usage error found after parsing; returns 2.
    int UsageError(const QString &reason) const;
    // Prints "COMMAND: text" on standard error.
    void PrintError(const QString &text) const;

private:
    QString m_command;
    QString m_usage;
    QCommandLineParser m_parser;
};

// Why a command cannot read the file at path ("\"PATH\": No such file or directory", "... is a
// directory", "... is not a regular file"), or an empty text when it is a regular file.
QString InputFileProblem(const QString &path);
// Whether two names denote the same file (same device and inode); false when either is missing.
bool IsSameFile(const QString &a, const QString &b);
// Flushes standard output; false (with the system's reason in reason) when anything written to
// it was lost.
bool FlushStandardOutput(QString *reason);
