// SPDX-License-Identifier: MIT
#include "gui/treeprinter.h"

#include "document/celltexts.h"
#include "document/treeroles.h"
#include "gui/coursebuildertree.h"
#include "gui/coursebuildertreedelegate.h"
#include "gui/coursebuildertreeheader.h"
#include "util/gui/scripttext.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QKeyEvent>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>
#include <memory>

namespace {
// Prints rows of the tree in units of 1/96 inch, so that sizes taken from the screen hold on a
// device of another resolution. A layout, read from a view or the designed one, gives the columns,
// and a row source hands over one row per call until it answers false. Print pulls from the
// source, breaks the pages and lets the tree's delegate paint the cells. The sources read the
// model or view while they are pulled, so these must outlive them.
constexpr int kLogicalDpi = 96;
constexpr int kSchemeSeparator = 85;

// A font given in points, as the same number of logical units the screen would show: a point
// size would be resolved against the printer's resolution and then scaled a second time.
QFont logicalFont(QFont font)
{
    // A font that already has a pixel size stays as it is, so a second call changes nothing. 8
    // points become 8 * 96 / 72 = 10.67, rounded to 11 units.
    if (font.pixelSize() <= 0)
        font.setPixelSize(qRound(font.pointSizeF() * kLogicalDpi / 72.0));
    return font;
}

// The width of the widest short date in the font: a two-digit day in every month.
int widestShortDate(const QFont &font)
{
    const QString format = TCellTexts::ShortDateFormat();
    int widest = 0;
    for (int month = 1; month <= 12; ++month) {
        const QString text = QLocale().toString(QDate(2000, month, 28), format);
        widest = std::max(widest, TextExtentScript(font, kLogicalDpi, text).width());
    }
    return widest;
}

// Watches the keyboard while a job prints: Escape asks to end it. Other input to the program's
// windows is held back, so that nothing changes the tree between two pages.
class TEscapeWatch : public QObject
{
public:
    // A filter on the application object sees the events before the widgets they are meant for,
    // whichever window has the focus.
    TEscapeWatch()
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(this);
    }
    ~TEscapeWatch() override
    {
        if (QCoreApplication::instance())
            QCoreApplication::instance()->removeEventFilter(this);
    }

    // Lets queued events arrive, then answers whether Escape was pressed.
    bool Pressed()
    {
        if (QCoreApplication::instance())
            QCoreApplication::processEvents();
        // Stays true once Escape was seen, so a press in the middle of a page still counts at the
        // next page break.
        return m_pressed;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                m_pressed = true;
            // Other keys are swallowed as well, not only Escape.
            return true;
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            return true;
        default:
            return false;
        }
    }

private:
    bool m_pressed = false;
};

// Pre-order over a model's rows: children are entered when expand(index) says so, rows for
// which hidden(index) answers true are left out with their subtrees.
TPrintRowSource preOrder(const QAbstractItemModel &model,
                         std::function<bool(const QModelIndex &)> expand,
                         std::function<bool(const QModelIndex &)> hidden)
{
    // Shared by all copies of the returned function, so a copy continues the same walk instead of
    // starting anew. A source that has run out stays empty; a second print needs a new one.
    struct State
    {
        std::vector<TPrintRow> stack;
        bool started = false;
    };
    auto state = std::make_shared<State>();
    const QAbstractItemModel *m = &model;
    return [=](TPrintRow &row) {
        auto pushChildren = [&](const QModelIndex &parent, int depth) {
            // Pushed from last to first, because the stack gives back the newest entry: of rows 0,
            // 1, 2 row 0 comes out first, and its children then lie above row 1 and are visited
            // before it.
            for (int r = m->rowCount(parent) - 1; r >= 0; --r)
                state->stack.push_back({m->index(r, 0, parent), depth, false});
        };
        if (!state->started) {
            state->started = true;
            pushChildren({}, 0);
        }
        while (!state->stack.empty()) {
            // Also overwritten by rows that are skipped below, so the content of row means nothing
            // once the answer is false.
            row = state->stack.back();
            state->stack.pop_back();
            if (hidden(row.index))
                continue;
            // Without the check for children, a source that expands everything would mark leaves
            // as open.
            row.expanded = m->hasChildren(row.index) && expand(row.index);
            if (row.expanded)
                pushChildren(row.index, row.depth + 1);
            return true;
        }
        return false;
    };
}

// The rows from the top of the tree down to index.
std::vector<int> pathOf(QModelIndex index)
{
    // The third child of the second top-level row collects 2, 1 on the way up and is turned round
    // to 1, 2. Compared element by element, such paths sort in tree order, a parent before its
    // children.
    std::vector<int> path;
    for (; index.isValid(); index = index.parent())
        path.push_back(index.row());
    std::reverse(path.begin(), path.end());
    return path;
}
} // namespace

TTreePrinter::TTreePrinter(const QAbstractItemModel &model, TCourseBuilderTreeDelegate &delegate,
                           TTreePrintLayout layout)
    : m_model(model), m_delegate(delegate), m_layout(std::move(layout))
{
    // Has to come before the date is measured, since the width must be that of the font the cells
    // are painted with.
    m_layout.font = logicalFont(m_layout.font);
    // The date's text room (the cell less the delegate's margins) holds its short form.
    const int dateWidth =
        widestShortDate(m_layout.font) + 2 * TCourseBuilderTreeDelegate::kTextMargin + 1;
    // Only ever widens the column: if the widest short date took 40 units, the room would be 40 +
    // 2 * 4 + 1 = 49 and the designed width of 38 would grow to it.
    for (TTreePrintLayout::Column &column : m_layout.columns)
        if (column.logical == 7)
            column.width = std::max(column.width, dateWidth);
    // Paper is white whatever the palette of the screen, so a dark desktop does not print light
    // text.
    m_page.setColor(QPalette::Base, Qt::white);
    m_page.setColor(QPalette::Window, Qt::white);
    m_page.setColor(QPalette::Text, Qt::black);
}

TTreePrinter::Result TTreePrinter::Print(QPagedPaintDevice &device,
                                         const TPrintRowSource &rows) const
{
    Result result;
    QPainter painter;
    // Nothing has been pulled from the source or changed in the delegate yet, so there is nothing
    // to restore.
    if (!painter.begin(&device))
        return result;
    const bool wasPrinting = m_delegate.Printing();
    m_delegate.SetPrinting(true);
    // Lives until the function returns, so input is still held back during the last call of
    // m_pageFinished.
    TEscapeWatch escape;

    // 96 units per inch in both directions; a device with unequal resolutions keeps the
    // proportions with the smaller one.
    const qreal scale =
        qreal(std::min(device.logicalDpiX(), device.logicalDpiY())) / qreal(kLogicalDpi);
    painter.scale(scale, scale);
    // The page measured in the scaled units: at 600 dpi the scale is 6.25, and 4800 dots across
    // are 768 units.
    int pageWidth = int(device.width() / scale);
    int pageHeight = int(device.height() / scale);
    int rowWidth = 0;
    for (const TTreePrintLayout::Column &column : m_layout.columns)
        rowWidth += column.width;
    if (m_layout.fitToWidth && rowWidth > pageWidth) {
        // Shrinks both directions alike, on top of the first scale. Rows of 1000 units on a page
        // of 750 give 0.75, and a page height of 900 then holds 1200 of the smaller units.
        const qreal fit = qreal(pageWidth) / qreal(rowWidth);
        painter.scale(fit, fit);
        pageWidth = rowWidth;
        pageHeight = int(pageHeight / fit);
    }
    // Without fitToWidth, columns reaching past the page are cut off here; they do not continue on
    // another sheet.
    painter.setClipRect(QRect(0, 0, pageWidth, pageHeight));

    result.pages = 1;
    int top = 0;
    if (m_layout.headerVisible) {
        paintHeader(painter, pageWidth);
        top = TCourseBuilderTreeHeader::kHeight;
    }
    int onPage = 0;
    TPrintRow row;
    for (bool more = rows(row); more; more = rows(row)) {
        // A row that does not fit goes to the next page whole; a page holds at least one.
        if (onPage > 0 && top + m_layout.rowHeight > pageHeight) {
            // With rows of 18 units on a page of 1000, 55 rows end at 990; the next would end at
            // 1008 and leads here. The finished page is reported before the job can be ended.
            if (m_pageFinished)
                m_pageFinished(result.pages);
            // The only place where a job ends early, so a page is never left half filled by
            // Escape. The row already pulled is neither painted nor counted.
            if (escape.Pressed()) {
                result.aborted = true;
                break;
            }
            device.newPage();
            painter.setClipRect(QRect(0, 0, pageWidth, pageHeight));
            ++result.pages;
            // The header stands on the first page only, so later pages start at the very top.
            top = 0;
            onPage = 0;
        }
        paintRow(painter, row, top);
        top += m_layout.rowHeight;
        ++onPage;
        ++result.rows;
    }
    painter.end();
    // Puts back the earlier mode rather than plain false, in case the delegate was printing
    // before.
    m_delegate.SetPrinting(wasPrinting);
    // Reports the last page, which no page break follows. An aborted job has reported its last
    // page at the break already. A source without rows still counts as one page.
    if (!result.aborted && m_pageFinished)
        m_pageFinished(result.pages);
    return result;
}

void TTreePrinter::paintHeader(QPainter &painter, int width) const
{
    // The header keeps its own font, independent of the layout's.
    QFont font = logicalFont(QFont(QStringLiteral("Arial"), 8));
    painter.setFont(font);
    int x = 0;
    for (const TTreePrintLayout::Column &column : m_layout.columns) {
        // Columns starting beyond the page are left out; one that crosses the edge is drawn and
        // clipped.
        if (x >= width)
            break;
        int sortImage = -1;
        if (column.logical == m_layout.sortColumn)
            sortImage = m_layout.sortDescending ? 2 : 3;
        const QString text = m_model.headerData(column.logical, Qt::Horizontal).toString();
        TCourseBuilderTreeHeader::DrawCell(
            painter, QRect(x, 0, column.width, TCourseBuilderTreeHeader::kHeight), text, false,
            true, sortImage, -1);
        x += column.width;
    }
}

void TTreePrinter::paintRow(QPainter &painter, const TPrintRow &row, int top) const
{
    QStyleOptionViewItem option;
    option.font = m_layout.font;
    option.fontMetrics = QFontMetrics(m_layout.font);
    option.palette = m_page;
    option.state = QStyle::State_Enabled; // no selection, no focus frame
    option.showDecorationSelected = false;

    const int indent = m_layout.indentation;
    // The row may belong to another model than the one given to the constructor, so its cells and
    // children are asked of its own; m_model only stands in for an index without a model.
    const QAbstractItemModel &model = row.index.model() ? *row.index.model() : m_model;
    const QModelIndex parent = row.index.parent();
    int x = 0;
    for (const TTreePrintLayout::Column &column : m_layout.columns) {
        QRect cell(x, top, column.width, m_layout.rowHeight);
        x += column.width;
        if (column.logical == 0) {
            // The main column holds the indentation and the node's button.
            const int branch = indent * (row.depth + 1);
            // childrenTaken is enough for a button, even when the model reports no children for
            // the row.
            if (row.childrenTaken || model.hasChildren(row.index)) {
                QStyleOption branchOption;
                branchOption.rect =
                    QRect(cell.left() + indent * row.depth, top, indent, m_layout.rowHeight);
                branchOption.palette = option.palette;
                branchOption.state = QStyle::State_Enabled | QStyle::State_Children |
                                     (row.expanded ? QStyle::State_Open : QStyle::State_None);
                QApplication::style()->drawPrimitive(QStyle::PE_IndicatorBranch, &branchOption,
                                                     &painter);
            }
            // With an indentation of 20, a row at depth 2 has its button from 40 to 60 and its
            // content from 60. When the indentation exceeds the column, the left edge stops just
            // past the right one, which gives width 0 instead of a negative one.
            cell.setLeft(std::min(cell.left() + branch, cell.right() + 1));
        }
        // x has moved on already, so skipping a cell does not shift the columns after it.
        if (cell.width() <= 0)
            continue;
        option.rect = cell;
        const QModelIndex index = model.index(row.index.row(), column.logical, parent);
        option.index = index;
        m_delegate.paint(&painter, option, index);
    }
    // The line above every top-level row but the first.
    if (row.index.data(TreeRole::SeparatorAbove).toBool()) {
        // Drawn after the cells so that they cannot paint over it; x is now the full width of the
        // row.
        painter.save();
        painter.setPen(m_delegate.Colors(m_page).Line(kSchemeSeparator));
        painter.drawLine(0, top, x - 1, top);
        painter.restore();
    }
}

// Takes the columns in the order the user sees them, but with their logical numbers, by which the
// model is asked later. The font is still in points here; the constructor converts it.
TTreePrintLayout TTreePrinter::LayoutOf(const TCourseBuilderTree &view)
{
    TTreePrintLayout layout;
    const QHeaderView *header = view.header();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            layout.columns.push_back({logical, header->sectionSize(logical)});
    }
    layout.font = view.font();
    layout.indentation = view.indentation();
    layout.rowHeight = TCourseBuilderTreeDelegate::kRowHeight;
    layout.headerVisible = !header->isHidden();
    layout.sortColumn = view.SortColumn();
    layout.sortDescending = view.SortDescending();
    return layout;
}

TTreePrintLayout TTreePrinter::DesignedLayout()
{
    // The window's columns after its set-up: the bookmark column third, the four category
    // result columns before the level and category columns; time and content result widened.
    static constexpr TTreePrintLayout::Column kColumns[] = {
        {0, 197}, {1, 12},  {9, 20},  {2, 20},  {3, 20},  {4, 80}, {5, 100}, {6, 60},
        {7, 38},  {11, 50}, {12, 50}, {13, 50}, {14, 50}, {8, 30}, {10, 80},
    };
    TTreePrintLayout layout;
    // The widths add up to 857 units, almost nine inches, so a narrower page shows them whole only
    // with fitToWidth.
    layout.columns.assign(std::begin(kColumns), std::end(kColumns));
    layout.font = QFont(QStringLiteral("Arial"), 8);
    layout.indentation = TCourseBuilderTree::kIndent;
    layout.rowHeight = TCourseBuilderTreeDelegate::kRowHeight;
    return layout;
}

TPrintRowSource TTreePrinter::ShownRows(const TCourseBuilderTree &view)
{
    // Expansion and hiding are asked when the walk reaches a row, not when the source is made.
    const TCourseBuilderTree *v = &view;
    return preOrder(
        *view.model(), [v](const QModelIndex &index) { return v->isExpanded(index); },
        [v](const QModelIndex &index) { return v->isRowHidden(index.row(), index.parent()); });
}

TPrintRowSource TTreePrinter::AllRows(const QAbstractItemModel &model)
{
    return preOrder(
        model, [](const QModelIndex &) { return true; },
        [](const QModelIndex &index) {
            // A row whose model gives no answer for this role counts as visible; only an explicit
            // false leaves it out.
            const QVariant visible = index.data(TreeRole::Visible);
            return visible.isValid() && !visible.toBool();
        });
}

TPrintRowSource TTreePrinter::SelectedRows(const TCourseBuilderTree &view)
{
    // The selection is fixed at this moment; changing it later does not alter the source.
    QModelIndexList selected =
        view.selectionModel() ? view.selectionModel()->selectedRows() : QModelIndexList();
    const TCourseBuilderTree *v = &view;
    auto source = TheseRows(std::move(selected));
    return [source, v](TPrintRow &row) {
        if (!source(row))
            return false;
        // TheseRows marks its rows as closed, so the view's state is filled in for the button. It
        // adds no children: those print only when selected themselves.
        row.expanded = v->isExpanded(row.index);
        return true;
    };
}

TPrintRowSource TTreePrinter::TheseRows(QModelIndexList indexes)
{
    struct Entry
    {
        // Path and depth stay as they were at the call, while the persistent index follows its row
        // if the model moves it.
        std::vector<int> path;
        QPersistentModelIndex index;
    };
    auto entries = std::make_shared<std::vector<Entry>>();
    for (const QModelIndex &index : indexes)
        if (index.isValid())
            entries->push_back({pathOf(index), index.siblingAtColumn(0)});
    // Rows given as 2, then 0/1, then 0 come out as 0, 0/1, 2 with depths 0, 1, 0, whatever order
    // they were selected in.
    std::sort(entries->begin(), entries->end(),
              [](const Entry &a, const Entry &b) { return a.path < b.path; });
    // std::unique only compares neighbours, so it depends on the sorting above.
    entries->erase(std::unique(entries->begin(), entries->end(),
                               [](const Entry &a, const Entry &b) { return a.path == b.path; }),
                   entries->end());
    auto next = std::make_shared<size_t>(0);
    return [entries, next](TPrintRow &row) {
        if (*next >= entries->size())
            return false;
        const Entry &entry = (*entries)[(*next)++];
        row.index = entry.index;
        row.depth = int(entry.path.size()) - 1;
        row.expanded = false;
        return true;
    };
}
