// SPDX-License-Identifier: MIT
#include "gui/coursebuildertreeheader.h"

#include "prefs/colorscheme.h"
#include "util/gui/scripttext.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kSchemeHeaderBack = 87;
constexpr int kSchemeHeaderFrame = 55;
constexpr int kSchemeHeaderFill = 89;
constexpr int kHeaderImageSize = 14;
constexpr int kCategoryMinWidth = 50;

QColor scheme(int entry)
{
    return QColor::fromRgba(SchemeRgb(SchemeColor(entry)));
}

// Width bounds of a column: {minimum, maximum}; 0 means no bound.
std::pair<int, int> widthBounds(int column)
{
    // Columns without an entry here can take any width; from column 11 on there is only a lower
    // bound.
    if (column == 1)
        return {0, 100};
    if (column == 9)
        return {0, 1000};
    if (column >= 11)
        return {kCategoryMinWidth, 0};
    return {0, 0};
}
} // namespace

TCourseBuilderTreeHeader::TCourseBuilderTreeHeader(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setObjectName(QStringLiteral("CourseBuilderTreeHeader"));
    setFixedHeight(kHeight);
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    setSortIndicatorShown(false); // the glyph is painted by paintSection
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setFont(QFont(QStringLiteral("Arial"), 8));
    // A resize mode can be set only on sections that exist, so the modes are applied whenever the
    // number of columns changes, not here.
    connect(this, &QHeaderView::sectionCountChanged, this,
            &TCourseBuilderTreeHeader::applyColumnOptions);
    // The signal comes for widths set by code as well as by the user's mouse, so the bounds hold
    // for both.
    connect(this, &QHeaderView::sectionResized, this, &TCourseBuilderTreeHeader::keepWidthInBounds);
}

QSize TCourseBuilderTreeHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(kHeight);
    return size;
}

// Only records what paintSection shows; the rows are not sorted here. A column number that matches
// no section shows no glyph.
void TCourseBuilderTreeHeader::SetSort(int column, bool descending)
{
    if (column == m_sortColumn && descending == m_sortDescending)
        return;
    m_sortColumn = column;
    m_sortDescending = descending;
    viewport()->update();
}

void TCourseBuilderTreeHeader::SetShowSortGlyphs(bool show)
{
    if (show == m_showSortGlyphs)
        return;
    m_showSortGlyphs = show;
    viewport()->update();
}

void TCourseBuilderTreeHeader::applyColumnOptions()
{
    // Fixed keeps the user from resizing columns 1 to 3; resizeSection still works on them.
    for (int column = 0; column < count(); ++column)
        setSectionResizeMode(column, column >= 1 && column <= 3 ? QHeaderView::Fixed
                                                                : QHeaderView::Interactive);
}

void TCourseBuilderTreeHeader::keepWidthInBounds(int logicalIndex, int, int newSize)
{
    const auto [minimum, maximum] = widthBounds(logicalIndex);
    // Hidden columns have size 0 and keep it.
    if (isSectionHidden(logicalIndex) || newSize == 0)
        return;
    // resizeSection emits sectionResized again and so re-enters this slot, but then with the bound
    // itself as the size, where neither test holds. Column 11 dragged to 30 goes back to 50;
    // column 1 dragged to 150 goes back to 100.
    if (minimum > 0 && newSize < minimum)
        resizeSection(logicalIndex, minimum);
    else if (maximum > 0 && newSize > maximum)
        resizeSection(logicalIndex, maximum);
}

bool TCourseBuilderTreeHeader::columnDraggable(int logicalIndex) const
{
    // Also false for -1, which logicalIndexAt gives for a point outside the sections.
    return logicalIndex > 0;
}

// Draws from its arguments alone, without the header's state. A sortImage or dropImage below 0
// means none. Both images come after the text and lie over it where they meet.
void TCourseBuilderTreeHeader::DrawCell(QPainter &painter, const QRect &rect, const QString &text,
                                        bool pressed, bool printing, int sortImage, int dropImage)
{
    painter.save();
    QRect cell = rect.adjusted(2, 2, -2, -2);
    if (printing) {
        painter.setPen(QColor(192, 192, 192));
        painter.setBrush(Qt::NoBrush);
        // drawRect's outline reaches one pixel beyond the given width and height, so -2 on the
        // right and bottom leaves the same one-pixel margin as 1 on the left and top.
        painter.drawRect(rect.adjusted(1, 1, -2, -2));
    } else {
        painter.fillRect(rect, scheme(kSchemeHeaderBack));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(scheme(kSchemeHeaderFrame));
        painter.setBrush(scheme(pressed ? kSchemeHeaderBack : kSchemeHeaderFill));
        // Corner size 6 is the diameter of the rounding.
        painter.drawRoundedRect(QRectF(cell).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // cell is four pixels narrower than the section, so sections up to 18 wide show no text.
    if (cell.width() > 14) {
        QRect textRect = cell.adjusted(2, 2, -2, -2);
        painter.setPen(printing ? QColor(192, 192, 192) : QColor(Qt::black));
        painter.setBackgroundMode(Qt::TransparentMode);
        DrawTextScript(painter, text, -1, dtSingleLine | dtVCenter | dtEndEllipsis, textRect);
    }
    const TImageList images(TImageList::Header);
    if (sortImage >= 0)
        images.Draw(painter,
                    QRectF(rect.right() + 1 - 14, rect.top(), kHeaderImageSize, kHeaderImageSize),
                    sortImage);
    if (dropImage >= 0) {
        // Image 0 stands at the left edge, the other at the right. For a section from 0 to 99 the
        // right one starts at 84 and covers 84 to 97.
        const int x = dropImage == 0 ? rect.left() : rect.right() + 1 - 16;
        const int y = rect.top() + (rect.height() - kHeaderImageSize) / 2;
        images.Draw(painter, QRectF(x, y, kHeaderImageSize, kHeaderImageSize), dropImage);
    }
    painter.restore();
}

void TCourseBuilderTreeHeader::paintSection(QPainter *painter, const QRect &rect,
                                            int logicalIndex) const
{
    if (!rect.isValid())
        return;
    // The pressed look ends once the mouse has moved far enough, since the release will then no
    // longer count as a click.
    const bool pressed = logicalIndex == m_pressedColumn && !m_moved;
    int sortImage = -1;
    if (logicalIndex == m_sortColumn && m_showSortGlyphs)
        sortImage = m_sortDescending ? (pressed ? 4 : 2) : (pressed ? 5 : 3);
    int dropImage = -1;
    if (logicalIndex == m_dropColumn)
        dropImage = m_dropRight ? 1 : 0;
    const QString text =
        model() ? model()->headerData(logicalIndex, Qt::Horizontal).toString() : QString();
    DrawCell(*painter, rect, text, pressed, m_printing, sortImage, dropImage);
}

void TCourseBuilderTreeHeader::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    m_pressPos = pos;
    m_pressedButton = event->button();
    m_moved = false;
    m_dragging = false;
    m_pressedColumn = logicalIndexAt(pos);
    // A column that may not be dragged is held in place while it is pressed.
    setSectionsMovable(columnDraggable(m_pressedColumn));
    QHeaderView::mousePressEvent(event);
    viewport()->update();
}

void TCourseBuilderTreeHeader::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Smaller movements are ignored, so a slightly shaky click stays a click. Once set, m_moved
    // lasts until the next press, even if the mouse returns to where it started.
    if ((event->buttons() & Qt::LeftButton) && m_pressedColumn >= 0 &&
        (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        m_moved = true;
        // A press on a section (not on its border) that moves starts a column drag.
        if (!m_dragging && columnDraggable(m_pressedColumn) && cursor().shape() != Qt::SplitHCursor)
            m_dragging = true;
    }
    if (m_dragging) {
        const int target = logicalIndexAt(pos);
        // The half of the target under the mouse picks the side: for a section at 100 with width
        // 60, x = 131 is right and 130 is left. Outside the sections target is -1 and the side is
        // left.
        const bool right =
            target >= 0 && pos.x() > sectionViewportPosition(target) + sectionSize(target) / 2;
        if (target != m_dropColumn || right != m_dropRight) {
            // No mark is shown over the dragged column itself. These fields only steer the
            // painting; the move itself is done by QHeaderView.
            m_dropColumn = target == m_pressedColumn ? -1 : target;
            m_dropRight = right;
            viewport()->update();
        }
    }
    QHeaderView::mouseMoveEvent(event);
}

void TCourseBuilderTreeHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // Column and button are copied because the fields are reset before the signal goes out.
    const int column = m_pressedColumn;
    const bool clicked =
        !m_moved && column >= 0 && column == logicalIndexAt(event->position().toPoint());
    const Qt::MouseButton button = m_pressedButton;
    QHeaderView::mouseReleaseEvent(event);
    setSectionsMovable(true);
    m_pressedColumn = -1;
    m_pressedButton = Qt::NoButton;
    m_dragging = false;
    clearDrop();
    viewport()->update();
    // Emitted last, so that a slot finds the header with no press, drag or drop mark pending.
    if (clicked)
        Q_EMIT headerClicked(column, button);
}

// Does not repaint; the caller has to update the viewport to remove the mark from the screen.
void TCourseBuilderTreeHeader::clearDrop()
{
    m_dropColumn = -1;
    m_dropRight = false;
}
