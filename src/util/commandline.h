// SPDX-License-Identifier: MIT
#pragma once

// The command line of one command of a tool, read with QCommandLineParser: options and their
// help, bad usage reported as EUsage (the tools print it with the usage line and exit with 2),
// and "--help" giving the command's own help.

#include "util/errors.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// Bad usage: an unknown option, a missing or malformed value, missing or extra arguments. The
// message ends with the command's usage line; the tools print it and exit with 2.
class EUsage : public Exception
{
    using Exception::Exception;
};

class TCommandLine
{
public:
    // usage: the synopsis after "usage: " ("korvata-bag pack OUT [options] FILE..."); about:
    // one or more lines that say what the command does.
    TCommandLine(QString usage, QString about);

    // Declares an option (names without dashes; valueName empty for a switch).
    void AddOption(const QStringList &names, const QString &help, const QString &valueName = {});

    // Reads args (the arguments after the command word). Returns false when "--help" or
    // "--version" was given: the help or "PROGRAM VERSION" is then printed to standard output
    // and the command ends with exit 0. A command that declares its own "version" option keeps
    // it for itself.
    // Raises EUsage for an unknown option or a missing value; positional arguments that are
    // fewer than minimum or more than maximum (-1: any number) raise EUsage as well.
    bool Parse(const QStringList &args, int minimum, int maximum);

    [[nodiscard]] bool IsSet(const QString &name) const { return m_parser.isSet(name); }
    QString Value(const QString &name) const { return m_parser.value(name); }
    QStringList Values(const QString &name) const { return m_parser.values(name); }
    QStringList Positional() const { return m_parser.positionalArguments(); }
    // The option's value as a decimal (or "$hex") integer in [low, high]; defaultValue when not
    // given; EUsage "--NAME: ..." otherwise.
    qint64 Integer(const QString &name, qint64 defaultValue, qint64 low, qint64 high) const;
    double Float(const QString &name, double defaultValue) const;

    // Raises EUsage with message and the usage line.
    [[noreturn]] void Fail(const QString &message) const;

    // "usage: <usage>".
    QString UsageLine() const;
    // The usage line, the description and the options.
    QString HelpText() const;

private:
    // "korvata-bag" of "korvata-bag pack OUT ...".
    QString programName() const;

    QCommandLineParser m_parser;
    bool m_ownVersion = false; // a command's own "--version VALUE"
    QString m_usage;
    QString m_about;
};
