// SPDX-License-Identifier: MIT
#include "inspector/propertyeditor.h"

#include "props/propertytrustee.h"
#include "props/widetypeinfo.h"
#include "util/errors.h"

#include <QFontMetrics>
#include <QPainter>

// Base behaviour of one inspector row: it reads values from the first binding but stores to every
// binding. SetValueText and SetFloatValue both end in SetVariantValue, which stores in each
// trustee and then has NotifyStored tell the host. Bind has to run before the row can show
// anything. Without bindings the accessors answer with null, empty, zero or false, and
// IsUnassigned is true.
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
    // The host may be null, as for the temporary editors CreateEditors makes; NotifyStored is then
    // silent.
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

void TPropertyEditor::PaintText(QPainter &painter, const QString &text, const QRect &rect,
                                Qt::Alignment alignment, const TPaintState &state) const
{
    // Measured with the painter's current font, so a caller wanting another font must set it
    // before the call.
    const QFontMetrics metrics(painter.font());
    QString shown = text;
    Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    // Two pixels of the width stay free. In a rect 100 wide, text of 98 is drawn whole, while text
    // of 99 is elided to 98 and forced left so that its beginning stays visible.
    if (metrics.horizontalAdvance(text) > rect.width() - 2) {
        shown = metrics.elidedText(text, Qt::ElideRight, rect.width() - 2);
        horizontal = Qt::AlignLeft;
    }
    // An alignment without a horizontal part falls back to left. The vertical part of the argument
    // is ignored, since text is centred in the row.
    const int flags =
        int(horizontal ? horizontal : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.save();
    if (!state.Enabled) {
        // Engraved: a light copy one pixel right and down under the shadow-coloured text.
        painter.setPen(state.Palette.color(QPalette::Light));
        painter.drawText(rect.translated(1, 1), flags, shown);
        painter.setPen(state.Palette.color(QPalette::Dark));
    } else if (state.Selected) {
        painter.setPen(state.Palette.color(QPalette::HighlightedText));
    } else {
        painter.setPen(state.Color);
    }
    painter.drawText(rect, flags, shown);
    painter.restore();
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
    // Both bounds are included: MinValue 0 and MaxValue 7 give 8 children.
    return type->BaseType->MaxValue - type->BaseType->MinValue + 1;
}

QString TPropertyEditor::ValueText()
{
    return QString();
}

bool TPropertyEditor::IsDefault()
{
    // One binding that differs from its default makes the whole row non-default.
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
    // The base ListValues leaves the list empty, so Edit does nothing unless a subclass supplies
    // values.
    ListValues(list);
    if (list.isEmpty())
        return;
    // Sorted before the lookup, so that the next value is the next one in sorted order.
    if (Attributes() & AttrSortedValues)
        list.sort(Qt::CaseInsensitive);
    // A value not in the list gives -1, so the step lands on entry 0. With three values, index 2
    // wraps to (2 + 1) % 3 = 0.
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

QSize TPropertyEditor::MeasureListItem(const QString &text, const QFont &font) const
{
    const QFontMetrics metrics(font);
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

void TPropertyEditor::PaintListItem(QPainter &painter, const QString &text, const QRect &rect,
                                    const TPaintState &state) const
{
    PaintText(painter, text, rect, Qt::AlignLeft, state);
}

void TPropertyEditor::PaintName(QPainter &painter, const QRect &rect,
                                const TPaintState &state) const
{
    PaintText(painter, PropertyName(), rect, Qt::AlignLeft, state);
}

void TPropertyEditor::PaintValue(QPainter &painter, const QRect &rect, const TPaintState &state)
{
    // With several bindings the base ValueShown is false and the cell stays blank, rather than
    // passing off the first trustee's value as common to all.
    if (ValueShown())
        PaintText(painter, DisplayText(), rect, Qt::AlignLeft, state);
}

void TPropertyEditor::SetFloatValue(double value)
{
    SetVariantValue(QVariant(value));
}

void TPropertyEditor::SetValueText(const QString &text)
{
    // Cleared text is stored as an invalid QVariant, the state IsUnassigned tests for, and not as
    // an empty string.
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
    if (!m_host || m_bindings.empty())
        return;
    m_host->EditorPropertyChanged(this, m_bindings[0].Info->Name);
    m_host->EditorRefresh(this);
}

QVariant TPropertyEditor::Value(int binding) const
{
    // An index out of range gives an invalid QVariant, which the typed getters below turn into 0,
    // 0.0 or an empty string.
    if (binding < 0 || size_t(binding) >= m_bindings.size())
        return QVariant();
    return m_bindings[size_t(binding)].Info->Value;
}

qint64 TPropertyEditor::IntValue() const
{
    return Value().toLongLong();
}

double TPropertyEditor::FloatValue() const
{
    return Value().toDouble();
}

QString TPropertyEditor::StrValue() const
{
    return Value().toString();
}

bool TPropertyEditor::IsUnassigned() const
{
    const TPropertyInfo *info = Info();
    if (!info || info->IsRecord())
        return true;
    return !info->Value.isValid();
}

QString TPropertyEditor::DisplayText()
{
    return IsUnassigned() ? UnassignedText() : ValueText();
}
