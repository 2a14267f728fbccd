// SPDX-License-Identifier: MIT
#include "launch/launchlog.h"

Q_LOGGING_CATEGORY(lcLaunch, "korvata.launch")
