// SPDX-License-Identifier: MIT
#pragma once

#include <QLoggingCategory>

// Baggage containers, remote courses over HTTP and the URL cache. Switched with
// QT_LOGGING_RULES="korvata.baggage.debug=true" and the like.
Q_DECLARE_LOGGING_CATEGORY(lcBaggage)
