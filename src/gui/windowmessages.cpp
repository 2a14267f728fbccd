// SPDX-License-Identifier: MIT
#include "gui/windowmessages.h"

#include <QHash>
#include <QMutex>

// Maps each message name to one event type, allocated on first request and reused afterwards.
QEvent::Type RegisteredMessage(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, int> types;
    // Held across lookup and insert, so two threads asking for a new name at once get the same
    // type.
    QMutexLocker lock(&mutex);
    auto it = types.constFind(name);
    if (it != types.constEnd())
        return QEvent::Type(*it);
    const int type = QEvent::registerEventType();
    types.insert(name, type);
    return QEvent::Type(type);
}

void RegisterWindowMessages()
{
    RegisteredMessage(WindowMessage::InternalOpen);
    RegisteredMessage(WindowMessage::ProcessDroppedFiles);
    RegisteredMessage(WindowMessage::ProcessDroppedIStream);
    RegisteredMessage(WindowMessage::OtherInstance);
}
