// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <exception>

// The exception hierarchy of the designer. Every failure carries the English message text that
// users see; the event boundary of the window shows it in the standard error dialog.

class Exception : public std::exception
{
public:
    explicit Exception(const QString &message) : m_message(message), m_utf8(message.toUtf8()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A silent abort: ends the current operation without any message.
class EAbort : public Exception
{
public:
    EAbort() : Exception(QStringLiteral("Operation aborted")) {}
    explicit EAbort(const QString &message) : Exception(message) {}
};

// The platform errors that several subsystems raise with fixed texts.
class EListError : public Exception
{
    using Exception::Exception;
};
class EConvertError : public Exception
{
    using Exception::Exception;
};
class ERangeError : public Exception
{
    using Exception::Exception;
};
class EStreamError : public Exception
{
    using Exception::Exception;
};
class EFOpenError : public EStreamError
{
    using EStreamError::EStreamError;
};
class EOutOfMemory : public Exception
{
    using Exception::Exception;
};

// Subsystem errors named by the design.
class EBaggage : public Exception
{
    using Exception::Exception;
};
class EExpression : public Exception
{
    using Exception::Exception;
};
class EPropertyError : public Exception
{
    using Exception::Exception;
};

// Fixed texts of the platform errors, shared so that every subsystem raises the same words.
namespace PlatformText {
// "'%s' is not a valid integer value"
QString invalidInteger(const QString &text);
// "'%s' is not a valid floating point value"
QString invalidFloat(const QString &text);
// "'%s' is not a valid date and time"
QString invalidDateTime(const QString &text);
// "Range check error"
QString rangeCheck();
// "List index out of bounds (%d)"
QString listIndex(qsizetype index);
// "Duplicate Entry"
QString duplicateEntry();
} // namespace PlatformText

// Strict conversions with the platform's conversion errors.
qint32 StrToInt(const QString &text);   // decimal or "$hex"; EConvertError on anything else
qint64 StrToInt64(const QString &text); // same, 64 bit
double StrToFloat(const QString &text); // '.' as decimal separator; EConvertError otherwise
