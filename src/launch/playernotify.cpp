// SPDX-License-Identifier: MIT
#include "launch/playernotify.h"

#include <QLocalSocket>
#include <QtEndian>
#include <unistd.h>

QString PlayerServerName()
{
    return QStringLiteral("TApplication-FEFE0000-%1").arg(::getuid());
}

void NotifyPlayer(quint32 id)
{
    QLocalSocket socket;
    socket.connectToServer(PlayerServerName());
    // A local connection is made at once or not at all; a short wait covers a busy server.
    if (!socket.waitForConnected(200))
        return;
    QByteArray payload(4, Qt::Uninitialized);
    qToLittleEndian<quint32>(id, payload.data());
    socket.write(EncodePlayerFrame(kPlayerSelectItem, payload));
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
}
