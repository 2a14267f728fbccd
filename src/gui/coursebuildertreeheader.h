// SPDX-License-Identifier: MIT
#pragma once

#include "images/imagelist.h"

#include <QHeaderView>

// The owner-drawn header of the learning-path tree: 21 pixels high, flat cells with rounded
// rectangles in the scheme colours, the column text on one line (shortened with an ellipsis),
// the sort glyph on the sort column and drop marks while a column is dragged. Column 0 can be
// resized but not dragged, columns 1 to 3 dragged but not resized; the category columns keep a
// width of at least 50.
class TCourseBuilderTreeHeader : public QHeaderView
{
    Q_OBJECT
public:
    static constexpr int kHeight = 21;

    explicit TCourseBuilderTreeHeader(QWidget *parent = nullptr);

    // The sort column (-1: none) and direction; only painted, the tree does the sorting.
    int SortColumn() const { return m_sortColumn; }
    bool SortDescending() const { return m_sortDescending; }
    void SetSort(int column, bool descending);
    // Whether the sort column shows its glyph.
    bool ShowSortGlyphs() const { return m_showSortGlyphs; }
    void SetShowSortGlyphs(bool show);

    // The header is being printed: plain silver cells.
    void SetPrinting(bool printing) { m_printing = printing; }

    // The column being dragged would be dropped beside this column (-1: none).
    int DropColumn() const { return m_dropColumn; }
    bool DropRight() const { return m_dropRight; }

    // Draws one header cell the way the tree's header does (also used for printing).
    // sortImage and dropImage are header image numbers, -1 for none.
    static void DrawCell(QPainter &painter, const QRect &rect, const QString &text, bool pressed,
                         bool printing, int sortImage, int dropImage);

    QSize sizeHint() const override;

Q_SIGNALS:
    // A column was clicked (pressed and released without dragging or resizing).
    void headerClicked(int column, Qt::MouseButton button);

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void applyColumnOptions();
    void keepWidthInBounds(int logicalIndex, int oldSize, int newSize);
    bool columnDraggable(int logicalIndex) const;
    void clearDrop();

    int m_sortColumn = -1;
    bool m_sortDescending = false;
    bool m_showSortGlyphs = true;
    bool m_printing = false;
    int m_pressedColumn = -1;
    Qt::MouseButton m_pressedButton = Qt::NoButton;
    QPoint m_pressPos;
    bool m_dragging = false;
    bool m_moved = false; // the press became a drag or a resize
    int m_dropColumn = -1;
    bool m_dropRight = false;
};
