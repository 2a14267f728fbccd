// SPDX-License-Identifier: MIT
#include "util/errors.h"

namespace PlatformText {
QString invalidInteger(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}
QString invalidFloat(const QString &text)
{
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}
QString invalidDateTime(const QString &text)
{
    return QStringLiteral("'%1' is not a valid date and time").arg(text);
}
QString rangeCheck()
{
    return QStringLiteral("Range check error");
}
QString listIndex(qsizetype index)
{
    return QStringLiteral("List index out of bounds (%1)").arg(index);
}
QString duplicateEntry()
{
    return QStringLiteral("Duplicate Entry");
}
} // namespace PlatformText

namespace {
// Shared by StrToInt64 and StrToInt, which turn false into EConvertError. Blanks around the number
// are ignored, and a number beyond 64 bits fails. On failure value may have been overwritten, so
// callers must not use it.
bool parseInt64(const QString &text, qint64 &value)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    bool ok = false;
    // The prefix picks the base and is cut off before the conversion: "$1F" and "0x1F" give 31,
    // "-$10" gives -16. "-0x10" has no branch of its own, reaches the decimal one and fails there.
    if (t.startsWith(QLatin1Char('$')))
        value = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("-$")))
        value = -t.mid(2).toLongLong(&ok, 16);
    else
        value = t.toLongLong(&ok, 10);
    return ok;
}
} // namespace

qint64 StrToInt64(const QString &text)
{
    qint64 value = 0;
    if (!parseInt64(text, value))
        throw EConvertError(PlatformText::invalidInteger(text));
    return value;
}

qint32 StrToInt(const QString &text)
{
    qint64 value = 0;
    // Parsed in 64 bits first so that the range can be tested before narrowing: "$80000000" is
    // 2147483648, one above INT32_MAX, and raises the error instead of wrapping to a negative
    // number.
    if (!parseInt64(text, value) || value < INT32_MIN || value > INT32_MAX)
        throw EConvertError(PlatformText::invalidInteger(text));
    return qint32(value);
}

double StrToFloat(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok)
        throw EConvertError(PlatformText::invalidFloat(text));
    return value;
}
