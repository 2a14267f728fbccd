// SPDX-License-Identifier: MIT
#include "instance/instancelog.h"

Q_LOGGING_CATEGORY(lcInstance, "korvata.instance")
