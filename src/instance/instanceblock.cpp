// SPDX-License-Identifier: MIT
#include "instance/instanceblock.h"

#include "util/errors.h"
#include "util/textutils.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtEndian>
#include <cstring>

namespace {
// Make never writes this field: its zero fill already gives the 0 that ReadForwardedCommandLine
// demands.
constexpr int kForeignFlagOffset = 4;

bool NeedsQuotes(const QString &argument)
{
    if (argument.isEmpty() || QFileInfo::exists(argument))
        return true;
    // A comma alone is no reason: a comma list of baggages that names no file still splits.
    for (QChar c : argument)
        if (c.unicode() <= 0x20 || c == QLatin1Char('"'))
            return true;
    return false;
}
bool IsUrl(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]+://"));
    return scheme.match(text).hasMatch();
}

QString AbsoluteItem(const QString &item)
{
    if (item.isEmpty() || IsUrl(item) || QDir::isAbsolutePath(item))
        return item;
    return QDir::cleanPath(QDir::current().absoluteFilePath(item));
}
} // namespace

QStringList InstanceBlock::AbsoluteFileArguments(const QStringList &arguments)
{
    QStringList out;
    out.reserve(arguments.size());
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        if (i == 0 || argument.isEmpty() || argument.startsWith(QLatin1Char('-')) ||
            argument.startsWith(QLatin1Char('/')) || IsUrl(argument)) {
            out << argument;
            continue;
        }
        // A comma list that names no file of its own is read back item by item.
        if (!QFileInfo::exists(argument) && argument.contains(QLatin1Char(','))) {
            QStringList items = argument.split(QLatin1Char(','));
            for (QString &item : items)
                item = AbsoluteItem(item.trimmed());
            out << items.join(QLatin1Char(','));
        } else {
            out << AbsoluteItem(argument);
        }
    }
    return out;
}

QByteArray InstanceBlock::Make(qint64 firstInstancePid, const QString &commandLine)
{
    QByteArray block(Size, '\0');
    // Only the low 32 bits of the process id fit the field.
    qToLittleEndian<quint32>(quint32(firstInstancePid), block.data());
    QByteArray text = commandLine.toUtf8();
    if (text.size() > CommandLineSize) {
        text.truncate(CommandLineSize);
        // Drop the continuation bytes of a character that the cut split, and its lead byte.
        qsizetype end = text.size();
        while (end > 0 && (uchar(text[end - 1]) & 0xC0) == 0x80)
            --end;
        if (end > 0 && uchar(text[end - 1]) >= 0xC0) {
            const uchar lead = uchar(text[end - 1]);
            const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
            // A character that is complete stays. If the cut leaves E2 82 of the three bytes E2 82
            // AC, the lead byte asks for 3 and only 2 are there, so the text ends before E2.
            if (text.size() - (end - 1) < length)
                text.truncate(end - 1);
        }
    }
    std::memcpy(block.data() + CommandLineOffset, text.constData(), size_t(text.size()));
    return block;
}

QString InstanceBlock::CommandLineText(const QStringList &arguments)
{
    QString text;
    for (const QString &argument : arguments) {
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        if (NeedsQuotes(argument)) {
            QString doubled = argument;
            // Doubling keeps inner quotes apart from the enclosing ones: say "hi" is sent as "say
            // ""hi""".
            doubled.replace(QLatin1String("\""), QLatin1String("\"\""));
            text += QLatin1Char('"') + doubled + QLatin1Char('"');
        } else {
            text += argument;
        }
    }
    return text;
}

void ReadForwardedCommandLine(const QByteArray &block, QStringList &list)
{
    // The size test must come first, as it guards the read of the flag. The list is not changed
    // when this throws.
    if (block.size() < InstanceBlock::Size ||
        qFromLittleEndian<quint32>(block.constData() + kForeignFlagOffset) != 0)
        throw Exception(QStringLiteral("internal error (Instance parameters): foreign executable"));
    const char *field = block.constData() + InstanceBlock::CommandLineOffset;
    // A command line that fills the field has no terminating zero, so the search stops at the
    // field's end.
    const size_t length = qstrnlen(field, InstanceBlock::CommandLineSize);
    list = SplitCommaText(QString::fromUtf8(field, qsizetype(length)));
}
