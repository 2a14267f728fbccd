// SPDX-License-Identifier: MIT
#pragma once

#include "launch/playerframe.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;

// What one channel lets its peers hold. Only the player and a few helpers of the same user
// connect, each sending small frames; anything beyond these bounds is not one of them.
struct TPlayerChannelLimits
{
    // Connections at the same time; further ones are closed at once.
    int maxConnections = 8;
    // A connection that delivers no complete frame in this time is closed, unless it is the
    // announced player waiting with nothing half sent.
    int idleMs = 30000;
    // Bytes that Qt reads ahead for one connection (a frame is read in pieces of this size).
    qint64 readBufferBytes = 64 * 1024;
    // Replies and commands queued for a peer that does not read them: beyond this the peer is
    // closed instead of the queue growing.
    qint64 maxUnsentBytes = 1 << 20;
};

// The launch control's end of the player channel: a local server that the started player
// connects to (its name reaches the player as "/Window="). Only processes of the same user may
// connect. The control answers 1 to every message it recognises. The socket lies in the user's
// private runtime folder; sockets that ended processes left there (or, from older versions, in
// the temporary folder) are removed when the first channel of a process starts.
class TPlayerChannel : public QObject
{
    Q_OBJECT
public:
    explicit TPlayerChannel(QObject *parent = nullptr, const TPlayerChannelLimits &limits = {});
    ~TPlayerChannel() override;

    // The unique socket name of this channel.
    QString ServerName() const;

    // The process id of the connection that announced itself as the player (command 0), or 0.
    qint64 PlayerPid() const;
    [[nodiscard]] bool HasPlayer() const;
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
    void Drop(QLocalSocket *socket);
    void Idle(QLocalSocket *socket);
    void Reply(QLocalSocket *socket, const QByteArray &bytes);

    TPlayerChannelLimits m_limits;
    QLocalServer *m_server;                            // Qt child
    QHash<QLocalSocket *, Connection *> m_connections; // owned values
    QPointer<QLocalSocket> m_player;                   // the announced player's connection
};
