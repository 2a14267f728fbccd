// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// Launching the player and its channel. Switched with QT_LOGGING_RULES="korvata.launch.debug=true"
// and the like.
Q_DECLARE_LOGGING_CATEGORY(lcLaunch)
