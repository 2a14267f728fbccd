// SPDX-License-Identifier: MIT
#include "propertyeditors/propertyeditor.h"

#include "props/propertytrustee.h"
#include "props/widetypeinfo.h"
#include "util/errors.h"

// Holds the default behaviour that editors inherit: reading the bound value as text or number,
// stepping through listed values and storing new ones. Until Bind has supplied bindings, the
// methods find no value to work on. SetValueText and SetFloatValue both go through
// SetVariantValue, which writes to each binding and then tells the host through NotifyStored.
// Reads take the first binding, while IsDefault asks them all.
void InvalidPropertyValue()
{
    throw EPropertyError(QStringLiteral("Invalid property value"));
}

TPropertyEditor::~TPropertyEditor() = default;

QString TPropertyEditor::UnassignedText()
{
    return QStringLiteral("«unassigned»");
}

void TPropertyEditor::Bind(TPropertyEditorHost *host, TPropertyBindings bindings)
{
    m_host = host;
    m_bindings = std::move(bindings);
}

const TWideTypeInfo *TPropertyEditor::Type() const
{
    const TPropertyInfo *info = Info();
    return info ? info->PropType : nullptr;
}

bool TPropertyEditor::NoDefault() const
{
    const TPropertyInfo *info = Info();
    return info && info->NoDefault;
}

TPropertyEditor *TPropertyEditor::ChildEditor(int)
{
    return nullptr;
}

int TPropertyEditor::ChildCount()
{
    const TWideTypeInfo *type = Type();
    if (!type || !type->BaseType)
        return 0;
    // Both ends count: a base type running from 0 to 2 gives 3 children.
    return type->BaseType->MaxValue - type->BaseType->MinValue + 1;
}

QString TPropertyEditor::ValueText()
{
    return QString();
}

bool TPropertyEditor::IsDefault()
{
    for (const TPropertyBinding &b : m_bindings)
        if (!b.Trustee->IsDefault(b.Info))
            return false;
    return true;
}

void TPropertyEditor::DeleteElement(int) {}

void TPropertyEditor::InsertElement(int) {}

void TPropertyEditor::Edit()
{
    if (!CyclesValues())
        return;
    QStringList list;
    ListValues(list);
    if (list.isEmpty())
        return;
    // Sorting comes before the lookup, since the position found there decides which value follows.
    if (Attributes() & AttrSortedValues)
        list.sort(Qt::CaseInsensitive);
    // A text missing from the list gives -1, so the next index is 0 and cycling starts at the
    // first value. With three values, index 2 wraps through 3 % 3 to 0.
    const int current = list.indexOf(ValueText());
    SetValueText(list[(current + 1) % list.size()]);
}

QString TPropertyEditor::Description() const
{
    const TPropertyInfo *info = Info();
    return info ? info->Description : QString();
}

bool TPropertyEditor::IsEnabled() const
{
    const TPropertyInfo *info = Info();
    return info && info->Enabled;
}

QString TPropertyEditor::PropertyName() const
{
    const TPropertyInfo *info = Info();
    return info ? info->Name : QString();
}

void TPropertyEditor::ListValues(QStringList &list)
{
    list.clear();
}

void TPropertyEditor::SetFloatValue(double value)
{
    SetVariantValue(QVariant(value));
}

void TPropertyEditor::SetValueText(const QString &text)
{
    // Empty text is passed on as an invalid QVariant, not as an empty string.
    SetVariantValue(text.isEmpty() ? QVariant() : QVariant(text));
}

void TPropertyEditor::SetVariantValue(const QVariant &value)
{
    // Stores into every binding first so that one failing trustee does not leave the others
    // notified of a change that did not happen to it.
    for (const TPropertyBinding &b : m_bindings)
        b.Trustee->StoreValue(b.Info, value, false);
    NotifyStored();
}

void TPropertyEditor::NotifyStored()
{
    // Without a host there is nobody to tell, and without a binding there is no name to report.
    if (!m_host || m_bindings.empty())
        return;
    m_host->EditorPropertyChanged(this, m_bindings[0].Info->Name);
    m_host->EditorRefresh(this);
}

QVariant TPropertyEditor::Value(int binding) const
{
    if (binding < 0 || size_t(binding) >= m_bindings.size())
        return QVariant();
    return m_bindings[size_t(binding)].Info->Value;
}

double TPropertyEditor::FloatValue() const
{
    return Value().toDouble();
}

bool TPropertyEditor::IsUnassigned() const
{
    const TPropertyInfo *info = Info();
    // A record has no single value of its own, so DisplayText shows the unassigned text without
    // calling ValueText.
    if (!info || info->IsRecord())
        return true;
    return !info->Value.isValid();
}

QString TPropertyEditor::DisplayText()
{
    return IsUnassigned() ? UnassignedText() : ValueText();
}
