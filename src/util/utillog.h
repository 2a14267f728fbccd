// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// Folders, files and signals. Switched with QT_LOGGING_RULES="korvata.util.debug=true" and the
// like.
Q_DECLARE_LOGGING_CATEGORY(lcUtil)
