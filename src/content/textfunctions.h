// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QObject;
class TTextpoolInterface;

// Message box flags: button set (mask 0x0F), icon (mask 0x70), and modifiers.
enum : unsigned {
    kMbOK = 0x00,
    kMbOKCancel = 0x01,
    kMbAbortRetryIgnore = 0x02,
    kMbYesNoCancel = 0x03,
    kMbYesNo = 0x04,
    kMbRetryCancel = 0x05,
    kMbCancelTryContinue = 0x06,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
    kMbPrivateYesNo = 0x80, // with the question icon: Yes/No instead of Yes/No/Cancel
    kMbHelp = 0x4000,
    kMbTopmost = 0x40000,
};

// Codes of the pressed button.
enum : int {
    kIdOK = 1,
    kIdCancel = 2,
    kIdAbort = 3,
    kIdRetry = 4,
    kIdIgnore = 5,
    kIdYes = 6,
    kIdNo = 7,
    kIdTryAgain = 10,
    kIdContinue = 11,
};

// Shows a message through the message service with a caption from the textpool (by icon,
// unless the caller gives one) and its button labels; returns the pressed button's code. The
// form without a textpool takes the current course's.
int ShowMessage(TTextpoolInterface &textpool, const QString &text, unsigned flags,
                const QString &caption = QString());
int ShowMessage(const QString &text, unsigned flags, const QString &caption = QString());

// Whether ShowMessage labels buttons from the textpool (on by default).
bool ButtonRelabelling();
void SetButtonRelabelling(bool on);

// Replaces every "[#n]" by text n in the language (recursively); "«empty»" when the language
// is 0 or missing. With parenthesize the inserted text is wrapped in brackets. Texts that refer
// to each other, or to others without bound, are expanded as ExpandTextReferences says.
// The form without a textpool reads the current course's.
QString ExpandTextRefs(TTextpoolInterface &textpool, const QString &text, quint8 language,
                       bool parenthesize);
QString ExpandTextRefs(const QString &text, quint8 language, bool parenthesize);

// Replaces "[$ExtroProp1]" … "[$ExtroProp6]" by the object's properties of those names
// (8-bit values decoded like table strings, "\n" and "\t" sequences expanded, trimmed).
using TPropertyReader = std::function<QByteArray(const QString &name)>;
QString ExpandPropertyPlaceholders(const QString &text, const TPropertyReader &object);
// The same with the published (Qt) properties of an object.
QString ExpandPropertyPlaceholders(const QString &text, const QObject *object);

// False for the four reserved feature items 90112, 91084, 92024 and 93000.
[[nodiscard]] bool IsOrdinaryItem(quint32 id);

// Decodes a table string: UTF-8 behind a byte order mark, else Windows-1252.
QString DecodeTableString(const QByteArray &bytes);
