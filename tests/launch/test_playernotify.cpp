// SPDX-License-Identifier: MIT
#include "launchfixture.h"

#include "launch/playernotify.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

// Plays the server side of the player's local socket and checks the frame NotifyPlayer sends: a
// leading word, the payload length 4 and the item number, each little-endian.
TEST(PlayerNotification, RunningPlayerReceivesSelectedItem)
{
    QLocalServer::removeServer(PlayerServerName());
    QLocalServer server;
    ASSERT_TRUE(server.listen(PlayerServerName()));
    NotifyPlayer(4711);
    ASSERT_TRUE(server.waitForNewConnection(2000));
    QLocalSocket *socket = server.nextPendingConnection();
    ASSERT_NE(socket, nullptr);
    // The frame may arrive in pieces; the loop ends at 12 bytes or after a timeout.
    while (socket->bytesAvailable() < 12 && socket->waitForReadyRead(2000)) {
    }
    const QByteArray frame = socket->readAll();
    ASSERT_EQ(frame.size(), 12);
    EXPECT_EQ(qFromLittleEndian<quint32>(frame.constData()), 0xFEFE0007u);
    EXPECT_EQ(qFromLittleEndian<quint32>(frame.constData() + 4), 4u);
    EXPECT_EQ(qFromLittleEndian<quint32>(frame.constData() + 8), 4711u);
}

TEST(PlayerNotification, NoPlayerIsNotAnError)
{
    // With the name removed there is nothing to connect to.
    QLocalServer::removeServer(PlayerServerName());
    EXPECT_NO_THROW(NotifyPlayer(1));
}
