// SPDX-License-Identifier: MIT
#pragma once

#include "launch/playerframe.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;

// The launch control's end of the player channel: a local server that the started player
// connects to (its name reaches the player as "/Window="). Only processes of the same user may
// connect. The control answers 1 to every message it recognises.
class TPlayerChannel : public QObject
{
    Q_OBJECT
public:
    explicit TPlayerChannel(QObject *parent = nullptr);
    ~TPlayerChannel() override;

    // The unique socket name of this channel.
    QString ServerName() const;

    // The process id of the connection that announced itself as the player (command 0), or 0.
    qint64 PlayerPid() const;
    bool HasPlayer() const;
    // Sends the close command to the announced player; false when none is connected.
    bool SendClose();
    // Sends the close command to every connection of the process pid; returns how many.
    int SendCloseTo(qint64 pid);
    // Sends the null message to the announced player and waits up to timeoutMs for its reply.
    bool PingPlayer(int timeoutMs);

    // Sends the null message to the player server of this user (PlayerServerName()) when that
    // server belongs to process pid, and waits up to timeoutMs for the reply.
    static bool PingPlayerServer(qint64 pid, int timeoutMs);
    // The process id of a local socket's peer, or 0.
    static qint64 PeerPid(const QLocalSocket &socket);

Q_SIGNALS:
    void PlayerAnnounced(qint64 pid);       // command 0
    void PlayerClosing();                   // command 4
    void TextReceived(const QString &text); // command 5

private:
    struct Connection;
    void Accept();
    void ReadFrames(QLocalSocket *socket);
    void Handle(QLocalSocket *socket, const TPlayerFrame &frame);

    QLocalServer *m_server;                            // Qt child
    QHash<QLocalSocket *, Connection *> m_connections; // owned values
    QPointer<QLocalSocket> m_player;                   // the announced player's connection
};
