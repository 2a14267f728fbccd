// SPDX-License-Identifier: MIT
#pragma once

#include "propertyeditors/propertyeditor.h"
#include "props/propertytrustee.h"

#include <QStringList>
#include <memory>

// Records what editors report to their grid.
class TRecordingHost : public TPropertyEditorHost
{
public:
    void EditorPropertyChanged(TPropertyEditor *, const QString &name) override
    {
        changed.append(name);
    }
    void EditorRefresh(TPropertyEditor *) override { ++refreshes; }
    void EditorElementsChanged(TPropertyEditor *) override { ++elementChanges; }

    QStringList changed;
    int refreshes = 0;
    int elementChanges = 0;
};

// A trustee over declaration lines, with the error switches set so that a fault raises
// instead of opening a box.
std::unique_ptr<TPropertyTrustee> MakeTrustee(const QStringList &lines);
// The editor the registry chooses for a top-level property, bound to the trustee.
std::unique_ptr<TPropertyEditor> MakeEditor(TPropertyTrustee &trustee, const QString &name,
                                            TPropertyEditorHost *host = nullptr);
// Sets the type-definition text for the lifetime of the object, and clears it afterwards.
class TTypeDefinitionScope
{
public:
    explicit TTypeDefinitionScope(const QStringList &lines);
    ~TTypeDefinitionScope();
};
