// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <memory>

class TPropertyTrustee;

// The course preferences as a typed property set: the preference declaration table with the
// values of a course's option text applied on top of the declared defaults.

// The most entries of a generated folder, whatever the course sets.
inline constexpr int MaxFolderItemLimit = 30;

// Makes sure the process-wide type registry defines "TStringIndexed = string;" (the registry is
// only re-parsed when its text differs, so the trustees of other open courses keep their
// values), creates a trustee declared by the preference table and loads optionsText (the
// project's "OPTIONS" text, `Name = "value"` assignments) into its values with `LoadValuesText`.
// Faults of the option text propagate as the trustee raises them (EPropertyError).
std::unique_ptr<TPropertyTrustee> CreatePreferenceTrustee(const QString &optionsText = {});

// "FolderItemLimit" read as an integer and capped at MaxFolderItemLimit.
int PreferenceFolderItemLimit(TPropertyTrustee &preferences);

// "GrammarIntroImage" as text: the picture name of grammar nodes built from the course.
QString PreferenceGrammarIntroImage(TPropertyTrustee &preferences);
