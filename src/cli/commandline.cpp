// SPDX-License-Identifier: MIT
#include "cli/commandline.h"

#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

namespace {
// Turns the arguments of one headless command into either an exit code or permission to go on, and
// offers checks on files and on standard output. Parse has to run before the positional arguments
// are read, as it fills the Qt parser they come from. Help goes to standard output, while usage
// errors and other errors go to standard error; all of them are flushed at once.
void PrintTo(FILE *stream, const QString &text)
{
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}
} // namespace

TCommandLine::TCommandLine(const QString &command, const QString &usage,
                           const QString &description)
    : m_command(command), m_usage(usage)
{
    m_parser.setApplicationDescription(description);
    // Makes "-out" one option named "out" instead of the three options o, u and t.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addHelpOption();
}

std::optional<int> TCommandLine::Parse(const QStringList &args, int minFiles, int maxFiles)
{
    // The parser expects the program name first.
    if (!m_parser.parse(QStringList{m_command} + args))
        return UsageError(m_parser.errorText());
    if (m_parser.isSet(QStringLiteral("help"))) {
        QString help = m_parser.helpText();
        // Qt names the program by its first argument; the command is called through the program.
        const qsizetype line = help.indexOf(QLatin1Char('\n'));
        // Replaces the first line of Qt's text and keeps the rest from its line break on.
        help = QStringLiteral("Usage: korvata-designer ") + m_usage + help.mid(line);
        PrintTo(stdout, help);
        return 0;
    }
    const int files = int(m_parser.positionalArguments().size());
    if (files < minFiles)
        return UsageError(files == 0 ? QStringLiteral("no file given")
                                     : QStringLiteral("too few files given"));
    // A negative maxFiles means no upper limit. With a maximum of 1 and the files "a b", index 1
    // names "b", the first one too many.
    if (maxFiles >= 0 && files > maxFiles)
        return UsageError(QStringLiteral("unexpected argument \"%1\"")
                              .arg(m_parser.positionalArguments().at(maxFiles)));
    return std::nullopt;
}

int TCommandLine::UsageError(const QString &reason) const
{
    PrintTo(stderr, QStringLiteral("%1: %2\nusage: korvata-designer %3\n")
                        .arg(m_command, reason, m_usage));
    return 2;
}

void TCommandLine::PrintError(const QString &text) const
{
    PrintTo(stderr, m_command + QStringLiteral(": ") + text + QLatin1Char('\n'));
}

QString InputFileProblem(const QString &path)
{
    // stat follows symbolic links, so a link to a regular file passes and a link to a folder is
    // reported as a folder.
    struct stat st;
    const QByteArray name = QFile::encodeName(path);
    if (::stat(name.constData(), &st) != 0)
        return QStringLiteral("\"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    if (S_ISDIR(st.st_mode))
        return QStringLiteral("\"%1\" is a folder, not a file").arg(path);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("\"%1\" is not a regular file").arg(path);
    return {};
}

bool IsSameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    // Comparing device and inode also matches hard links, symbolic links and different spellings
    // of one path, which comparing the names would miss.
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool FlushStandardOutput(QString *reason)
{
    // Reset so that a stale error is not reported; if it is still 0 after a failure, EIO is used.
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    if (reason)
        *reason = QString::fromLocal8Bit(std::strerror(errno ? errno : EIO));
    return false;
}
