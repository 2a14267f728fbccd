// SPDX-License-Identifier: MIT
#include "propertyeditors/structuredproperties.h"

#include "propertyeditors/propertyeditorregistry.h"
#include "props/propertytrustee.h"

#include <algorithm>

// --- records ---------------------------------------------------------------------------------

TRecordProperty::~TRecordProperty() = default;

// Both child accessors call this first, so the member editors are built on first use, all at once.
// The flag marks the work as done, not the vector's size, so a record that yields no editors isn't
// rebuilt on every call.
void TRecordProperty::createChildren()
{
    if (m_created)
        return;
    m_created = true;
    m_children = CreateEditors(m_bindings, m_host, InspectorKindMask);
}

int TRecordProperty::ChildCount()
{
    createChildren();
    return int(m_children.size());
}

TPropertyEditor *TRecordProperty::ChildEditor(int index)
{
    createChildren();
    if (index < 0 || size_t(index) >= m_children.size())
        return nullptr;
    return m_children[size_t(index)].get();
}

// --- arrays ----------------------------------------------------------------------------------

TArrayProperty::~TArrayProperty() = default;

int TArrayProperty::ChildCount()
{
    if (m_bindings.empty())
        return 0;
    // With several bindings the shortest array decides: 3 and 5 elements give 3 rows, so each row
    // has an element in every binding.
    size_t count = m_bindings[0].Info->Elements.size();
    for (const TPropertyBinding &b : m_bindings)
        count = std::min(count, b.Info->Elements.size());
    return int(count);
}

bool TArrayProperty::IsUnassigned() const
{
    // Unlike ChildCount, this looks at the entry from Info() alone, not at the whole selection.
    const TPropertyInfo *info = Info();
    return !info || info->Elements.empty();
}

TPropertyEditor *TArrayProperty::ChildEditor(int index)
{
    const auto make = [this, index]() -> std::unique_ptr<TPropertyEditor> {
        TPropertyBindings bindings;
        // One binding per trustee, all at the same index, gives the child the matching element of
        // every selected array. The editor class is then chosen from the first of them.
        for (const TPropertyBinding &b : m_bindings)
            bindings.push_back({b.Trustee, b.Trustee->ElementInfo(b.Info, index)});
        const TPropertyEditorClass *cls = FindEditorClass(bindings[0].Info, bindings[0].Trustee);
        if (!cls)
            return nullptr;
        return CreateEditor(cls, m_host, std::move(bindings));
    };
    return LazyChild(m_children, index, ChildCount(), make);
}

void TArrayProperty::ResetChildren()
{
    m_children.clear();
}

void TArrayProperty::InsertElement(int index)
{
    // Child editors are kept by index, and the insertion shifts the elements behind it, so they
    // must go before the first trustee changes and notifies its links.
    ResetChildren();
    for (const TPropertyBinding &b : m_bindings)
        b.Trustee->InsertElement(b.Info, index);
    if (m_host)
        m_host->EditorElementsChanged(this);
}

void TArrayProperty::DeleteElement(int index)
{
    ResetChildren();
    for (const TPropertyBinding &b : m_bindings)
        b.Trustee->DeleteElement(b.Info, index);
    // The host hears of the change once, after the loop, when all bound arrays have lost the
    // element.
    if (m_host)
        m_host->EditorElementsChanged(this);
}
