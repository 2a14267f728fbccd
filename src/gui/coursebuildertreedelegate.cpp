// SPDX-License-Identifier: MIT
#include "gui/coursebuildertreedelegate.h"

#include "document/treeroles.h"
#include "gui/plantreemodel.h"
#include "plan/nodeproxy3.h"
#include "plan/vexanodetype.h"
#include "prefs/colorscheme.h"
#include "util/gui/scripttext.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace {
// Entry of the colour scheme for the outline and fill of the propagation triangle in paint.
constexpr int kSchemeText = 85;
// Entry for the name of a selected inWordFolder row, used there instead of the palette's
// highlighted text colour.
constexpr int kSchemeWordFolder = 110;

// The name editor keeps the plain keys that the tree's commands use as shortcuts (Insert,
// Delete, F2): they edit the text while the editor has the focus.
class TNameEdit : public QLineEdit
{
public:
    using QLineEdit::QLineEdit;

protected:
    bool event(QEvent *event) override
    {
        // Qt sends ShortcutOverride before it looks for a matching shortcut; accepting it makes
        // the key arrive here as an ordinary key press. Shift is not in the mask, so Shift+Insert
        // stays with the editor too, while combinations with Ctrl, Alt or Meta go to the base
        // class.
        if (event->type() == QEvent::ShortcutOverride &&
            !(static_cast<QKeyEvent *>(event)->modifiers() &
              (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            event->accept();
            return true;
        }
        return QLineEdit::event(event);
    }
};
} // namespace

TCourseBuilderTreeDelegate::TCourseBuilderTreeDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QColor TCourseBuilderTreeDelegate::Scheme(int entry)
{
    return QColor::fromRgba(SchemeRgb(SchemeColor(entry)));
}

// Builds the colour set on first use and again when the active base or text colour changes; a
// change to other palette roles, such as the highlight, does not rebuild it. A rebuild destroys
// the old object, so a returned reference holds only until a call with different colours. paint
// may keep its reference across paintText because both pass the same palette.
const TTreeColors &TCourseBuilderTreeDelegate::Colors(const QPalette &palette) const
{
    const std::pair<QRgb, QRgb> key{palette.color(QPalette::Active, QPalette::Base).rgb(),
                                    palette.color(QPalette::Active, QPalette::Text).rgb()};
    if (!m_colors || key != m_colorsKey) {
        m_colors = std::make_unique<TTreeColors>(palette);
        m_colorsKey = key;
    }
    return *m_colors;
}

QSize TCourseBuilderTreeDelegate::sizeHint(const QStyleOptionViewItem &option,
                                           const QModelIndex &index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // Text, a margin on both sides and room for the node image: a text of 50 pixels with an image
    // gives 50 + 8 + 16 = 74. The text is measured at 96, as in CellText.
    const int width = TextExtentScript(option.font, 96, text).width() + 2 * kTextMargin +
                      (index.data(TreeRole::ImageIndex).toInt() >= 0 ? kImageSize : 0);
    return {width, kRowHeight};
}

QWidget *TCourseBuilderTreeDelegate::createEditor(QWidget *parent,
                                                  const QStyleOptionViewItem &option,
                                                  const QModelIndex &) const
{
    // A framed editor with the view's palette, whatever the style thinks of frames in cells:
    // the user sees where the name is typed and where the cursor stands.
    auto *editor = new TNameEdit(parent);
    editor->setObjectName(QStringLiteral("RenameEditor"));
    editor->setFrame(true);
    // The editor lies over the painted cell, so it has to fill its own background or the old name
    // would show through.
    editor->setAutoFillBackground(true);
    editor->setFont(option.font);
    return editor;
}

void TCourseBuilderTreeDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    const TPlanNode *node = TPlanTreeModel::NodeOf(index);
    if (!edit || !node)
        return;
    // The node's own name is edited, not the display text, which may be a caption that must not be
    // turned into a name.
    edit->setText(node->Proxy()->Name());
    edit->selectAll();
    // A folder named by the course's caption has no name of its own yet; the caption, which
    // stays shown, tells which folder is renamed.
    edit->setPlaceholderText(index.data(Qt::DisplayRole).toString());
}

void TCourseBuilderTreeDelegate::setModelData(QWidget *editor, QAbstractItemModel *,
                                              const QModelIndex &index) const
{
    // The text is passed on as typed, even when it is empty or unchanged, so whoever handles
    // nameEdited has to deal with both cases.
    if (auto *edit = qobject_cast<QLineEdit *>(editor))
        Q_EMIT nameEdited(index, edit->text());
}

void TCourseBuilderTreeDelegate::updateEditorGeometry(QWidget *editor,
                                                      const QStyleOptionViewItem &option,
                                                      const QModelIndex &) const
{
    // At least as high as the style draws a line edit, centred on the row; at least wide enough
    // for a short name.
    QRect rect = option.rect;
    const int height = std::max(rect.height(), editor->sizeHint().height());
    // QRect::center rounds down for an even height, hence the + 1. A row from 100 to 117 has its
    // centre at 108; an editor 24 high then starts at 109 - 12 = 97 and ends at 120, three pixels
    // beyond the row on both sides. The height must be set after the top, because setTop keeps the
    // bottom edge and so changes the height.
    rect.setTop(rect.center().y() + 1 - height / 2);
    rect.setHeight(height);
    rect.setWidth(std::max(rect.width(), editor->fontMetrics().averageCharWidth() * 16));
    editor->setGeometry(rect);
}

QString TCourseBuilderTreeDelegate::CellText(const QModelIndex &index, const QFont &font, int width)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    if (index.column() != 7 || text.isEmpty())
        return text;
    // A text exactly as wide as the room still counts as fitting. The short form is not measured;
    // if it is too wide as well, paintText ends it with an ellipsis.
    if (TextExtentScript(font, 96, text).width() <= width)
        return text;
    return index.data(TreeRole::ShortText).toString();
}

// Paints from back to front: level colour, state image, node image, text, propagation mark, grid.
// Each image moves the left edge of content, so the text gets what is left. The outer save and
// restore are needed because paintText leaves its font and pen set on the painter.
void TCourseBuilderTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index) const
{
    painter->save();
    const QRect cell = option.rect;
    const TTreeColors &colors = Colors(option.palette);

    // The level colour of the row; the main column's indentation bands are the view's. Cells
    // of changes stay on the base, where their colours read.
    if (!m_printing && !index.data(TreeRole::ChangeSign).isValid()) {
        // A band equal to the base colour is not filled, which leaves the background already
        // painted there.
        const QColor level = colors.Band(index.data(TreeRole::BackgroundSchemeColor).toInt());
        if (level != colors.Base())
            painter->fillRect(cell, level);
    }

    QRect content = cell.adjusted(2, 0, 0, 0);
    const int stateImage = index.data(TreeRole::StateImageIndex).toInt();
    // Images shrink with a narrow or low cell and vanish at width 0. An index below 0 means no
    // image; a role without a value reads as 0 and would draw image 0.
    const int size = std::min({kImageSize, cell.height(), std::max(cell.width(), 0)});
    if (stateImage >= 0 && size > 0) {
        m_stateImages.Draw(*painter,
                           QRectF(cell.left(), cell.top() + (cell.height() - size) / 2, size, size),
                           stateImage);
        // Counts from the cell's edge, dropping the inset of 2. With the cell at 100 and both
        // images at full size, the state image stands at 100, the node image at 116, and content
        // starts at 132.
        content.setLeft(cell.left() + size);
    }
    const int image = index.data(TreeRole::ImageIndex).toInt();
    if (image >= 0 && size > 0) {
        m_nodeImages.Draw(
            *painter, QRectF(content.left(), cell.top() + (cell.height() - size) / 2, size, size),
            image);
        content.setLeft(content.left() + size);
    }

    paintText(painter, option, index, content);

    // Propagation mark: a small triangle in the top right corner.
    const int mark = index.data(TreeRole::PropagationMark).toInt();
    if (mark != MarkKind::None) {
        const int r = cell.right(), t = cell.top();
        const QPolygon triangle({QPoint(r - 3, t), QPoint(r, t), QPoint(r, t + 3)});
        const QColor line = colors.Line(kSchemeText);
        painter->setPen(line);
        painter->setBrush(mark == MarkKind::Filled ? QBrush(line) : QBrush());
        painter->drawPolygon(triangle);
    }

    // Grid lines on the right and bottom edges.
    painter->setPen(colors.Grid());
    painter->drawLine(cell.topRight(), cell.bottomRight());
    painter->drawLine(cell.bottomLeft(), cell.bottomRight());
    painter->restore();
}

void TCourseBuilderTreeDelegate::paintText(QPainter *painter, const QStyleOptionViewItem &option,
                                           const QModelIndex &index, QRect rect) const
{
    // content already has an inset of 2, so a cell without images starts its text exactly
    // kTextMargin from the edge.
    rect.adjust(kTextMargin - 2, 0, -kTextMargin, 0);
    if (rect.width() <= 0)
        return;
    const QString text = CellText(index, option.font, rect.width());
    if (text.isEmpty())
        return;
    const int column = index.column();
    const bool selected = option.state & QStyle::State_Selected;
    // The mark takes its room first, so that a long name is cut before it instead of running into
    // it.
    if (column == 0)
        rect.setRight(rect.right() - paintRowMark(painter, option, index, rect));
    const int style = index.data(TreeRole::FontStyle).toInt();
    QFont font = option.font;
    font.setBold(style & FontStyle::Bold);
    font.setStrikeOut((style & FontStyle::StrikeOutUnselected) && !selected);
    // Must precede the measuring below, which uses the painter's font: a bold name needs a wider
    // selection bar.
    painter->setFont(font);

    // The selection is shown on the main column's text.
    const bool highlight = selected && column == 0;
    QColor colour;
    const int schemeColour = index.data(TreeRole::TextSchemeColor).toInt();
    if (highlight) {
        const bool wordFolder = index.data(TreeRole::NodeType).toInt() == inWordFolder;
        colour = wordFolder ? Colors(option.palette).Text(kSchemeWordFolder)
                            : option.palette.color(option.state & QStyle::State_Active
                                                       ? QPalette::Active
                                                       : QPalette::Inactive,
                                                   QPalette::HighlightedText);
        // The bar starts two pixels left of the text and is capped so that it ends at the cell's
        // right edge. With a row mark, rect is already shorter, and the cap ends the bar just
        // before the mark's letters, which are painted by then and would otherwise be covered.
        const int width = std::min(TextExtentScript(*painter, text).width() + 2 * kTextMargin,
                                   rect.width() + 2 * kTextMargin - 2);
        const QColor back = option.palette.color(
            option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive,
            QPalette::Highlight);
        painter->fillRect(
            QRect(rect.left() - kTextMargin + 2, rect.top() + 1, width, rect.height() - 2), back);
    } else {
        colour = Colors(option.palette).Text(schemeColour);
    }
    const QVariant change = index.data(TreeRole::ChangeSign);
    // A change sign overrides the scheme colour, but not the colour chosen for highlighted text,
    // which has to read on the selection bar.
    if (change.isValid() && !highlight)
        colour = Colors(option.palette).Change(change.toInt());
    painter->setPen(colour);
    unsigned format = dtSingleLine | dtVCenter | dtEndEllipsis;
    if (column == 6 || change.isValid())
        format |= dtRight;
    DrawTextScript(*painter, text, -1, format, rect);
}

int TCourseBuilderTreeDelegate::paintRowMark(QPainter *painter, const QStyleOptionViewItem &option,
                                             const QModelIndex &index, const QRect &rect) const
{
    const QString mark = index.data(TreeRole::RowMark).toString();
    if (mark.isEmpty())
        return 0;
    // In small bold letters at the cell's right end, in the colour of the change; the name
    // keeps the rest of the cell.
    QFont font = option.font;
    font.setBold(true);
    // Includes a gap of kTextMargin between the name and the mark.
    const int width = QFontMetrics(font).horizontalAdvance(mark) + kTextMargin;
    // The mark may take at most half of the room. Letters 16 wide need 20 with the gap, so at a
    // width of 39 the mark is left out, and 0 is returned so that the name keeps the whole cell.
    if (width * 2 > rect.width())
        return 0;
    painter->save();
    painter->setFont(font);
    painter->setPen(
        Colors(option.palette).ChangeOnBands(index.data(TreeRole::RowMarkSign).toInt()));
    painter->drawText(rect, Qt::AlignRight | Qt::AlignVCenter, mark);
    painter->restore();
    return width;
}
