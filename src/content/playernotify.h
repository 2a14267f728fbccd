#pragma once

#include <QByteArray>
#include <QString>

// Notification of a running course player. A player listens on a local socket named by
// PlayerServerName(); each message is one frame: a little-endian 32-bit data word, a 32-bit
// payload length and the payload.

// The data word of the "item selected" notification.
constexpr quint32 kPlayerSelectItem = 0xFEFE0007;

// The local-socket name a running player listens on (one per user).
QString PlayerServerName();

// One frame of the protocol.
QByteArray EncodePlayerFrame(quint32 dataWord, const QByteArray &payload);

// Tells a running player which item is selected; does nothing when no player listens.
void NotifyPlayer(quint32 id);
