// SPDX-License-Identifier: MIT
#include "util/commandline.h"

#include <cstdio>

// Wraps QCommandLineParser: options are registered with AddOption before Parse checks the
// arguments, and Integer and Float then convert option values. Bad input ends in Fail, which
// throws EUsage with the usage line attached. Parse returns false only after printing the help or
// version text.
TCommandLine::TCommandLine(QString usage, QString about)
    : m_usage(std::move(usage)), m_about(std::move(about))
{
    // With this mode -help is read like --help instead of as the separate letters h, e, l and p.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    m_parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                          QStringLiteral("Shows this help.")));
}

void TCommandLine::AddOption(const QStringList &names, const QString &help,
                             const QString &valueName)
{
    m_parser.addOption(QCommandLineOption(names, help, valueName));
    // Parse must not add its own version option when the caller has registered one under that
    // name.
    if (names.contains(QLatin1String("version")))
        m_ownVersion = true;
}

bool TCommandLine::Parse(const QStringList &args, int minimum, int maximum)
{
    if (!m_ownVersion)
        m_parser.addOption(QCommandLineOption(QStringLiteral("version"),
                                              QStringLiteral("Shows the program's version.")));
    // QCommandLineParser takes the program name first.
    if (!m_parser.parse(QStringList{QStringLiteral("-")} + args))
        Fail(m_parser.errorText());
    // Tested before the argument counts, so help works even when required arguments are absent.
    if (m_parser.isSet(QStringLiteral("help"))) {
        const QByteArray help = HelpText().toLocal8Bit();
        std::fwrite(help.constData(), 1, size_t(help.size()), stdout);
        return false;
    }
    if (!m_ownVersion && m_parser.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", qPrintable(programName()), KORVATA_VERSION);
        return false;
    }
    const qsizetype count = m_parser.positionalArguments().size();
    if (count < minimum)
        Fail(QStringLiteral("Missing arguments."));
    // A negative maximum means no limit. With a maximum of 2, index 2 names the third argument,
    // the first one too many.
    if (maximum >= 0 && count > maximum)
        Fail(QStringLiteral("Unexpected argument \"%1\".")
                 .arg(m_parser.positionalArguments().at(maximum)));
    return true;
}

qint64 TCommandLine::Integer(const QString &name, qint64 defaultValue, qint64 low,
                             qint64 high) const
{
    // The default is returned without the range check below.
    if (!m_parser.isSet(name))
        return defaultValue;
    qint64 value = 0;
    try {
        value = StrToInt64(m_parser.value(name));
    } catch (const EConvertError &e) {
        Fail(QStringLiteral("--%1: %2").arg(name, e.message()));
    }
    // Both bounds are allowed values: with 1 and 10, 0 and 11 fail.
    if (value < low || value > high)
        Fail(QStringLiteral("--%1 must lie between %2 and %3").arg(name).arg(low).arg(high));
    return value;
}

double TCommandLine::Float(const QString &name, double defaultValue) const
{
    if (!m_parser.isSet(name))
        return defaultValue;
    try {
        return StrToFloat(m_parser.value(name));
    } catch (const EConvertError &e) {
        Fail(QStringLiteral("--%1: %2").arg(name, e.message()));
    }
}

void TCommandLine::Fail(const QString &message) const
{
    throw EUsage(message + QLatin1Char('\n') + UsageLine());
}

QString TCommandLine::programName() const
{
    // The first word of the usage text: "tool [options] file" gives "tool".
    return m_usage.section(QLatin1Char(' '), 0, 0);
}

QString TCommandLine::UsageLine() const
{
    return QStringLiteral("usage: ") + m_usage;
}

QString TCommandLine::HelpText() const
{
    // The parser's own text after its synopsis line: the option list.
    QString options = m_parser.helpText();
    // Without a line break indexOf gives -1, so the cut starts at 0 and keeps the whole text.
    options = options.mid(options.indexOf(QLatin1Char('\n')) + 1).trimmed();
    return UsageLine() + QStringLiteral("\n\n") + m_about + QStringLiteral("\n\n") + options +
           QLatin1Char('\n');
}
