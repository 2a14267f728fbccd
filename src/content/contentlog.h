// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <functional>

// The message log of the content interfaces: diagnostic lines such as the first miss of a
// textpool text. The program routes them to its log window; by default they go to qInfo.
using ContentLogHandler = std::function<void(const QString &line)>;

// Writes one line to the message log.
void ContentLog(const QString &line);

// Installs the handler; returns the previous one (an empty handler restores the default).
ContentLogHandler SetContentLogHandler(ContentLogHandler handler);
