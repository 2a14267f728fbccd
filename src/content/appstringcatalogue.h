// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// The application string catalogue: symbolic names of the application's own textpool texts.
// It only serves to name a text that the textpool lacks.

// The symbolic name of a text identifier, or an empty string when the catalogue lacks it.
QString AppStringName(quint32 id);

// Number of entries (for iteration by tools that fill an application textpool).
int AppStringCount();
// Entry i (0 <= i < AppStringCount()), in identifier order.
quint32 AppStringIdAt(int i);
