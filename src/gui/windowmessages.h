// SPDX-License-Identifier: MIT
#pragma once

#include <QEvent>
#include <QString>

// Window messages of the designer: custom event types registered once per process by name, so
// that every part of the program posting "OrvInternalOpen" gets the same type.
QEvent::Type RegisteredMessage(const QString &name);

namespace WindowMessage {
inline const QString InternalOpen = QStringLiteral("OrvInternalOpen");
inline const QString ProcessDroppedFiles = QStringLiteral("OrvProcessDroppedFiles");
inline const QString ProcessDroppedIStream = QStringLiteral("OrvProcessDroppedIStream");
inline const QString OtherInstance = QStringLiteral("WMOtherInstance");
} // namespace WindowMessage

// Clipboard formats registered by name at start (the MIME types of the two virtual-file formats).
namespace ClipboardFormat {
inline const QString FileContents = QStringLiteral("FileContents");
inline const QString FileGroupDescriptor = QStringLiteral("FileGroupDescriptor");
} // namespace ClipboardFormat

// Registers the three window messages (start-up); later calls return the same types.
void RegisterWindowMessages();

// An event of a registered window message; carries an optional text payload.
class TWindowMessageEvent : public QEvent
{
public:
    explicit TWindowMessageEvent(const QString &name, QString payload = {})
        : QEvent(RegisteredMessage(name)), m_name(name), m_payload(std::move(payload))
    {
    }
    const QString &Name() const { return m_name; }
    const QString &Payload() const { return m_payload; }

private:
    QString m_name;
    QString m_payload;
};
