// SPDX-License-Identifier: MIT
#include "inspectortestutil.h"

#include "propertyeditors/propertyeditorregistry.h"
#include "props/typedefinitions.h"

// Turns declaration lines into a trustee, has the registry pick an editor for one of its
// properties, and sets the shared type-definition text around a test.
std::unique_ptr<TPropertyTrustee> MakeTrustee(const QStringList &lines)
{
    auto trustee = std::make_unique<TPropertyTrustee>();
    trustee->SetDeclarations(lines);
    return trustee;
}

std::unique_ptr<TPropertyEditor> MakeEditor(TPropertyTrustee &trustee, const QString &name,
                                            TPropertyEditorHost *host)
{
    TPropertyInfo *info = trustee.FindProperty(name);
    // An unknown name gives a null pointer, as does a property without an editor class.
    if (!info)
        return nullptr;
    const TPropertyEditorClass *cls = FindEditorClass(info, &trustee);
    return cls ? CreateEditor(cls, host, {{&trustee, info}}) : nullptr;
}

TTypeDefinitionScope::TTypeDefinitionScope(const QStringList &lines)
{
    TypeDefinitions().SetDefinitions(lines);
}

TTypeDefinitionScope::~TTypeDefinitionScope()
{
    // Leaves an empty text, not the earlier one, so scopes must not be nested.
    TypeDefinitions().SetDefinitions({});
}
