// SPDX-License-Identifier: MIT
#include "baggage/baggagelog.h"

// Defines the category declared in baggagelog.h, named "korvata.baggage" in logging rules.
Q_LOGGING_CATEGORY(lcBaggage, "korvata.baggage")
