// SPDX-License-Identifier: MIT
#include "prefs/preferences.h"

#include "prefs/preferencedeclarations.h"
#include "props/propertytrustee.h"
#include "props/typedefinitions.h"

#include <algorithm>

namespace {

// Setting the registry's text clears every registered trustee, including the preferences of a
// course opened before; an unchanged text therefore stays as it is.
void ensurePreferenceTypes()
{
    TTypeDefinitions &types = TypeDefinitions();
    const QStringList wanted{PreferenceTypeDefinitions()};
    if (types.Definitions() != wanted)
        types.SetDefinitions(wanted);
}

} // namespace

std::unique_ptr<TPropertyTrustee> CreatePreferenceTrustee(const QString &optionsText)
{
    ensurePreferenceTypes();
    auto preferences = std::make_unique<TPropertyTrustee>();
    preferences->SetDeclarations(PreferenceDeclarationLines());
    if (!optionsText.isEmpty())
        preferences->LoadValuesText(optionsText);
    return preferences;
}

int PreferenceFolderItemLimit(TPropertyTrustee &preferences)
{
    const int limit = preferences.GetValue(u"FolderItemLimit").toInt();
    return std::min(limit, MaxFolderItemLimit);
}

QString PreferenceGrammarIntroImage(TPropertyTrustee &preferences)
{
    return preferences.GetValue(u"GrammarIntroImage").toString();
}
