// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Files that this process removes when it ends through exit() before their owners' destructors
// ran: the window library ends the program so when its display connection is lost. The sockets
// the program listens on and the lock it holds are registered here, and forgotten again when
// their owners remove them themselves.
void RemoveAtExit(const QString &path);
void ForgetAtExit(const QString &path);
