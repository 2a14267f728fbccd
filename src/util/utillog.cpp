// SPDX-License-Identifier: MIT
#include "util/utillog.h"

Q_LOGGING_CATEGORY(lcUtil, "korvata.util")
