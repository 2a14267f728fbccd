// SPDX-License-Identifier: MIT
#include "inspector/propertylook.h"

#include "propertyeditors/ordinalproperties.h"
#include "propertyeditors/propertyeditor.h"
#include "propertyeditors/valueproperties.h"

#include <QApplication>
#include <QColorDialog>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace {
// A colour swatch before the text; known is false for texts that name no colour.
void paintSwatch(QPainter &painter, const QString &text, const QRect &rect,
                 const TPaintState &state, bool known, qint32 value)
{
    const int side = std::max(rect.height() - 2, 2);
    const QRect swatch(rect.left(), rect.top() + (rect.height() - side) / 2, side, side);
    if (known) {
        const QColor color = TPropertyLook::ToQColor(value);
        const double light =
            (0.299 * color.red() + 0.587 * color.green() + 0.114 * color.blue()) / 255.0;
        const QColor frame =
            light > 0.51 ? QColor(Qt::black) : (state.Selected ? QColor(Qt::white) : color);
        painter.save();
        painter.setPen(frame);
        painter.setBrush(color);
        painter.drawRect(swatch.adjusted(0, 0, -1, -1));
        painter.restore();
    }
    TPropertyLook::PaintText(painter, text, rect.adjusted(side + 4, 0, 0, 0), Qt::AlignLeft, state);
}

const TColorProperty *asColor(const TPropertyEditor &editor)
{
    return dynamic_cast<const TColorProperty *>(&editor);
}
} // namespace

void TPropertyLook::PaintText(QPainter &painter, const QString &text, const QRect &rect,
                              Qt::Alignment alignment, const TPaintState &state)
{
    const QFontMetrics metrics(painter.font());
    QString shown = text;
    Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (metrics.horizontalAdvance(text) > rect.width() - 2) {
        shown = metrics.elidedText(text, Qt::ElideRight, rect.width() - 2);
        horizontal = Qt::AlignLeft;
    }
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

void TPropertyLook::PaintName(const TPropertyEditor &editor, QPainter &painter, const QRect &rect,
                              const TPaintState &state)
{
    PaintText(painter, editor.PropertyName(), rect, Qt::AlignLeft, state);
}

void TPropertyLook::PaintValue(TPropertyEditor &editor, QPainter &painter, const QRect &rect,
                               const TPaintState &state)
{
    if (!editor.ValueShown())
        return;
    if (asColor(editor) && !editor.IsUnassigned()) {
        paintSwatch(painter, editor.ValueText(), rect, state, true, editor.Value().toInt());
        return;
    }
    PaintText(painter, editor.DisplayText(), rect, Qt::AlignLeft, state);
}

void TPropertyLook::PaintListItem(const TPropertyEditor &editor, QPainter &painter,
                                  const QString &text, const QRect &rect, const TPaintState &state)
{
    if (asColor(editor)) {
        qint32 value = 0;
        const bool known = TColorProperty::ColorOfName(text, value);
        paintSwatch(painter, text, rect, state, known, value);
        return;
    }
    PaintText(painter, text, rect, Qt::AlignLeft, state);
}

QSize TPropertyLook::MeasureListItem(const TPropertyEditor &editor, const QString &text,
                                     const QFont &font)
{
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(text), metrics.height());
    if (asColor(editor))
        return QSize(metrics.height() + 4 + size.width(), size.height());
    if (dynamic_cast<const TCursorProperty *>(&editor)) {
        constexpr int side = TCursorProperty::CursorSize;
        return QSize(size.width() + side + 4, std::max(size.height(), side + 4));
    }
    return size;
}

void TPropertyLook::InitEditorControl(const TPropertyEditor &editor, QWidget *control)
{
    if (!dynamic_cast<const TDateProperty *>(&editor))
        return;
    if (auto *picker = qobject_cast<QDateTimeEdit *>(control))
        picker->setCalendarPopup(true);
}

void TPropertyLook::Edit(TPropertyEditor &editor, QWidget *dialogParent)
{
    if (!asColor(editor)) {
        editor.Edit();
        return;
    }
    const QColor chosen = QColorDialog::getColor(ToQColor(editor.Value().toInt()), dialogParent);
    if (chosen.isValid())
        editor.SetVariantValue(QVariant(FromQColor(chosen)));
}

QColor TPropertyLook::ToQColor(qint32 value)
{
    const quint32 v = quint32(value);
    if ((v & 0xFF000000u) == 0xFF000000u) {
        const QPalette palette = QApplication::palette();
        switch (v & 0xFFu) {
        case 5:
            return palette.color(QPalette::Base);
        case 8:
        case 7:
            return palette.color(QPalette::Text);
        case 13:
        case 29:
            return palette.color(QPalette::Highlight);
        case 14:
            return palette.color(QPalette::HighlightedText);
        case 15:
        case 4:
        case 30:
            return palette.color(QPalette::Button);
        case 16:
            return palette.color(QPalette::Dark);
        case 17:
            return palette.color(QPalette::Disabled, QPalette::Text);
        case 18:
            return palette.color(QPalette::ButtonText);
        case 20:
        case 22:
            return palette.color(QPalette::Light);
        case 21:
            return palette.color(QPalette::Shadow);
        case 23:
            return palette.color(QPalette::ToolTipText);
        case 24:
            return palette.color(QPalette::ToolTipBase);
        default:
            return palette.color(QPalette::Mid);
        }
    }
    if (v == 0x1FFFFFFFu || v == 0x20000000u)
        return QColor(Qt::transparent);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

qint32 TPropertyLook::FromQColor(const QColor &color)
{
    return qint32(quint32(color.red()) | (quint32(color.green()) << 8) |
                  (quint32(color.blue()) << 16));
}
