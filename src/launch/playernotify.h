// SPDX-License-Identifier: MIT
#pragma once

#include "launch/playerframe.h"

#include <QString>

// Notification of a running course player. A player listens on a local socket named by
// PlayerServerName() and receives player-channel frames there (see playerframe.h).

// The data word of the "item selected" notification.
constexpr quint32 kPlayerSelectItem = PlayerDataWord(pcSelectItem);

// The local-socket name a running player listens on (one per user).
QString PlayerServerName();

// Tells a running player which item is selected; does nothing when no player listens.
void NotifyPlayer(quint32 id);
