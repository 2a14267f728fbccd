// SPDX-License-Identifier: MIT
#pragma once

#include <QColor>
#include <QPalette>
#include <QRect>
#include <QSize>
#include <QString>

class QFont;
class QPainter;
class QWidget;
class TPropertyEditor;

// How a cell or list item is painted.
struct TPaintState
{
    bool Enabled = true;
    bool Selected = false;
    QColor Color = Qt::black; // text colour of an enabled, unselected cell
    QPalette Palette;
};

// The display side of the property editors: how the inspector paints an editor's name, value
// and list items, prepares its in-place control and runs its dialog. Colour editors show a
// swatch and open the colour dialog, cursor editors make room for the cursor, date editors drop
// down a calendar; every other editor is painted as text.
class TPropertyLook
{
public:
    // Text in rect, shortened with an ellipsis when it does not fit; disabled text is engraved.
    static void PaintText(QPainter &painter, const QString &text, const QRect &rect,
                          Qt::Alignment alignment, const TPaintState &state);
    static void PaintName(const TPropertyEditor &editor, QPainter &painter, const QRect &rect,
                          const TPaintState &state);
    static void PaintValue(TPropertyEditor &editor, QPainter &painter, const QRect &rect,
                           const TPaintState &state);
    static void PaintListItem(const TPropertyEditor &editor, QPainter &painter, const QString &text,
                              const QRect &rect, const TPaintState &state);
    static QSize MeasureListItem(const TPropertyEditor &editor, const QString &text,
                                 const QFont &font);
    // Prepares the in-place control the editor asks for (EditorControlClass).
    static void InitEditorControl(const TPropertyEditor &editor, QWidget *control);
    // The "..." of a row: opens the editor's dialog (the colour dialog preset with the value;
    // OK stores the chosen colour), or lets the editor cycle its values.
    static void Edit(TPropertyEditor &editor, QWidget *dialogParent);

    // The colour of a TColor value (system colours from the application palette), and back.
    static QColor ToQColor(qint32 value);
    static qint32 FromQColor(const QColor &color);
};
