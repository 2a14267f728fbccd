// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// The single-instance lock, socket and hand-over. Switched with
// QT_LOGGING_RULES="korvata.instance.debug=true" and the like.
Q_DECLARE_LOGGING_CATEGORY(lcInstance)
