// SPDX-License-Identifier: MIT
#include "gui/treeview.h"

#include "gui/dragoutfolder.h"
#include "gui/externaldrop.h"
#include "gui/nodedragdata.h"
#include "gui/plantreemodel.h"
#include "gui/treedelegate.h"
#include "gui/treeheader.h"

#include "document/designerdocument.h"
#include "document/treeedits.h"
#include "document/treeroles.h"
#include "util/errors.h"

#include <QAbstractProxyModel>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace {
// Shows the plan nodes as a tree with coloured level bands and separator lines, and turns header
// clicks, selection changes and drops into document calls or signals. A left header click changes
// the sort state kept in the header; sortPlans then lets the document sort and restores the view
// by node pointer. During a drag, dragMoveEvent records the row under the mouse, paintEvent marks
// it and dropEvent reports target and mode, while endDrop clears this state on leaving as well as
// on dropping. A proxy may sit between view and plan model, so nodes are turned into view indexes
// through ViewIndexOf.
constexpr int kSchemeSeparator = 85;
constexpr int kDragExpandDelayMs = 1000;
} // namespace

TCourseBuilderTree::TCourseBuilderTree(TDesignerDocument &document, QWidget *parent)
    : QTreeView(parent), m_document(document), m_header(new TCourseBuilderTreeHeader(this)),
      m_delegate(new TCourseBuilderTreeDelegate(this))
{
    setObjectName(QStringLiteral("CourseBuilderTree"));
    setHeader(m_header);
    setItemDelegate(m_delegate);
    // The view measures one row and takes its height for all, so the delegate has to give every
    // row the same height.
    setUniformRowHeights(true);
    setIndentation(kIndent);
    setRootIsDecorated(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setExpandsOnDoubleClick(true);
    // A double click toggles a node; only the Rename command opens the name's editor.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAutoExpandDelay(kDragExpandDelayMs);
    setAutoScroll(true);
    setSortingEnabled(false); // the header click sorts the plan top nodes itself
    setFont(QFont(QStringLiteral("Arial"), 8));
    // Base and text stay the palette's, so that a dark palette keeps the tree readable.
    QPalette pal = palette();
    // Changes just the inactive group: in an active window the selection keeps the palette's own
    // highlight.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor::fromRgb(kUnfocusedSelection));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    setPalette(pal);

    // currentChanged restarts this timer, so moving quickly through the rows gives one
    // currentNodeChanged, sent kChangeDelayMs after the last move with the index that is current
    // by then.
    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(kChangeDelayMs);
    connect(&m_changeTimer, &QTimer::timeout, this,
            [this] { Q_EMIT currentNodeChanged(currentIndex()); });
    connect(m_header, &TCourseBuilderTreeHeader::headerClicked, this,
            &TCourseBuilderTree::HeaderClick);
}

int TCourseBuilderTree::SortColumn() const
{
    return m_header->SortColumn();
}
bool TCourseBuilderTree::SortDescending() const
{
    return m_header->SortDescending();
}

void TCourseBuilderTree::SetPrinting(bool printing)
{
    // drawBranches reads this flag to leave out the bands; the delegate and the header keep their
    // own, so all three have to be switched together.
    m_printing = printing;
    m_delegate->SetPrinting(printing);
    m_header->SetPrinting(printing);
    viewport()->update();
}

void TCourseBuilderTree::HeaderClick(int column, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
    // A click on a new column sorts it ascending, a second one descending, a third ascending
    // again. A column that cannot be sorted clears the mark (-1), and the rows stay in the order
    // they have.
    const int oldColumn = SortColumn();
    const bool oldDescending = SortDescending();
    if (!TPlanGrouping::IsSortableColumn(column))
        m_header->SetSort(-1, false);
    else if (column == oldColumn)
        m_header->SetSort(column, !oldDescending);
    else
        m_header->SetSort(column, false);
    if (SortColumn() >= 0 && (SortColumn() != oldColumn || SortDescending() != oldDescending))
        sortPlans();
}

TPlanTreeModel *TCourseBuilderTree::PlanModel() const
{
    // Goes down through any number of stacked proxies. The result is null when there is no model
    // or the innermost one is of another type.
    QAbstractItemModel *m = model();
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(m))
        m = proxy->sourceModel();
    return qobject_cast<TPlanTreeModel *>(m);
}

QModelIndex TCourseBuilderTree::ViewIndexOf(const TPlanNode *node) const
{
    // Gives an invalid index for a null node or without a plan model, so callers test the result
    // and not the node.
    TPlanTreeModel *planModel = PlanModel();
    if (!planModel || !node)
        return {};
    const QModelIndex source = planModel->IndexOf(node);
    if (auto *proxy = qobject_cast<QAbstractProxyModel *>(model()))
        return proxy->mapFromSource(source);
    return source;
}

bool TCourseBuilderTree::GoTo(const TPlanNode *node)
{
    const QModelIndex index = ViewIndexOf(node);
    if (!index.isValid())
        return false;
    // Opens the nearest parent first; the order does not matter, because the view remembers the
    // expanded state of a row that is not laid out yet.
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        expand(up);
    setCurrentIndex(index);
    scrollTo(index);
    return true;
}

void TCourseBuilderTree::sortPlans()
{
    if (!PlanModel())
        return;
    // Sorting resets the model; the expanded nodes and the current node are kept by node.
    QAbstractItemModel *viewModel = model();
    std::vector<TPlanNode *> expanded;
    // Walks the tree with a stack of its own, starting at the invalid root index. It goes down
    // into expanded nodes only, so one that is expanded beneath a collapsed node is not recorded.
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int row = 0, n = viewModel->rowCount(parent); row < n; ++row) {
            const QModelIndex child = viewModel->index(row, 0, parent);
            if (isExpanded(child)) {
                expanded.push_back(TPlanTreeModel::NodeOf(child));
                pending.push_back(child);
            }
        }
    }
    TPlanNode *current =
        currentIndex().isValid() ? TPlanTreeModel::NodeOf(currentIndex()) : nullptr;

    // The pointers gathered above are used again after this call, so sorting has to reorder the
    // nodes and not recreate them.
    m_document.SortTree(SortColumn(), SortDescending());

    // Each index is looked up afresh, as those from before the reset are no longer valid. Parents
    // stand before their children in the list.
    for (TPlanNode *node : expanded)
        expand(ViewIndexOf(node));
    if (current)
        setCurrentIndex(ViewIndexOf(current));
}

int TCourseBuilderTree::rightmostColumnEdge() const
{
    // Goes by screen position from the right and skips hidden columns. The edge is the first pixel
    // after the column: one at 200 that is 80 wide gives 280, so its last pixel is 279. It moves
    // with horizontal scrolling, and is 0 when no column is shown.
    for (int visual = header()->count() - 1; visual >= 0; --visual) {
        const int logical = header()->logicalIndex(visual);
        if (!header()->isSectionHidden(logical))
            return header()->sectionViewportPosition(logical) + header()->sectionSize(logical);
    }
    return 0;
}

void TCourseBuilderTree::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    QTreeView::drawRow(painter, option, index);
    // A line above every top-level row but the first.
    if (index.data(TreeRole::SeparatorAbove).toBool()) {
        painter->save();
        painter->setPen(m_delegate->Colors(palette()).Line(kSchemeSeparator));
        const int y = option.rect.top();
        painter->drawLine(option.rect.left(), y, rightmostColumnEdge() - 1, y);
        painter->restore();
    }
}

void TCourseBuilderTree::drawBranches(QPainter *painter, const QRect &rect,
                                      const QModelIndex &index) const
{
    if (!m_printing) {
        const TTreeColors &colors = m_delegate->Colors(palette());
        // The node's own band starts at its (clamped) level; each enclosing level has its band
        // one indent further left.
        const int level = index.data(TreeRole::BandDepth).toInt();
        // At level 2 the node's band starts two indents in, and its ancestors get the slots at one
        // indent and at 0.
        const int left = rect.left() + level * kIndent;
        // right() is the last pixel inside the rectangle, hence the + 1: from left 40 to right 59
        // the band is 20 pixels wide.
        if (left < rect.right() + 1)
            painter->fillRect(QRect(left, rect.top(), rect.right() + 1 - left, rect.height()),
                              colors.Band(index.data(TreeRole::BackgroundSchemeColor).toInt()));
        // The nearest ancestor has to come first in this list, since the slots are filled from
        // right to left. Colours beyond the left edge are dropped.
        const QList<int> ancestors = index.data(TreeRole::AncestorBandColors).value<QList<int>>();
        int slot = left - kIndent;
        for (int colour : ancestors) {
            if (slot < rect.left())
                break;
            painter->fillRect(QRect(slot, rect.top(), kIndent, rect.height()), colors.Band(colour));
            slot -= kIndent;
        }
    }
    // Comes after the fills, which would otherwise cover the branch lines and expand marks.
    QTreeView::drawBranches(painter, rect, index);
}

void TCourseBuilderTree::mousePressEvent(QMouseEvent *event)
{
    // A right click selects the node under the mouse before a menu opens.
    if (event->button() == Qt::RightButton) {
        // A row that is already selected is left alone, so a right click on one of several
        // selected rows keeps them all for the menu.
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && !selectionModel()->isSelected(index))
            setCurrentIndex(index);
    }
    QTreeView::mousePressEvent(event);
}

void TCourseBuilderTree::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    m_changeTimer.start();
    Q_EMIT currentIndexChanged(current);
}

void TCourseBuilderTree::selectionChanged(const QItemSelection &selected,
                                          const QItemSelection &deselected)
{
    // The signal carries just the newly selected ranges, which are empty when rows were only
    // deselected.
    QTreeView::selectionChanged(selected, deselected);
    Q_EMIT rowSelectionChanged(selected);
}

int TCourseBuilderTree::dropMode() const
{
    // These numbers travel with externalDropped and nodesDropped: 1 above the target, 2 into it, 3
    // below it, 0 for no place at a row.
    switch (dropIndicatorPosition()) {
    case QAbstractItemView::AboveItem:
        return 1;
    case QAbstractItemView::OnItem:
        return 2;
    case QAbstractItemView::BelowItem:
        return 3;
    default:
        return 0;
    }
}

void TCourseBuilderTree::startDrag(Qt::DropActions)
{
    std::vector<TPlanNode *> nodes;
    for (const QModelIndex &index : selectionModel()->selectedRows())
        if (index.flags() & Qt::ItemIsDragEnabled)
            nodes.push_back(TPlanTreeModel::NodeOf(index));
    nodes = TTreeEditor::InTreeOrder(std::move(nodes));
    if (nodes.empty())
        return;
    QMimeData *data = nullptr;
    try {
        // The documents are written as files now: a file manager reads them after the drop.
        data = TNodeDragData::Create(m_document, nodes, &TDragOutFolder::Session());
    } catch (const Exception &e) {
        m_document.ShowError(e.message());
        return;
    }
    // Created only after the data succeeded, so a failed export ends with the message and no drag.
    // The drag takes over the data, and Qt deletes the drag itself.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    const QModelIndex first = qobject_cast<TPlanTreeModel *>(model())->IndexOf(nodes.front());
    const QRect rect = visualRect(first);
    if (rect.isValid())
        drag->setPixmap(viewport()->grab(rect));
    // Outside targets may only copy: the nodes stay. A drop inside the tree moves or, with
    // Ctrl, copies by itself (dropEvent).
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void TCourseBuilderTree::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeView::dragMoveEvent(event);
    // Column 0 stands for the whole row, so moving sideways within a row is no change. A move the
    // base class refused clears the mark.
    const QPersistentModelIndex index =
        event->isAccepted() ? indexAt(event->position().toPoint()).siblingAtColumn(0)
                            : QModelIndex();
    if (index != m_dropIndex)
        viewport()->update();
    m_dropIndex = index;
}

void TCourseBuilderTree::dragLeaveEvent(QDragLeaveEvent *event)
{
    QTreeView::dragLeaveEvent(event);
    endDrop();
}

void TCourseBuilderTree::endDrop()
{
    // dropEvent does not hand the event to QTreeView, so the scrolling and the dragging state have
    // to be ended here.
    m_dropIndex = QModelIndex();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

void TCourseBuilderTree::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    // The style's mark is a thin line; over it goes a line of two pixels across the row above
    // or below it, or a frame around the row a drop goes into.
    const int mode = dropMode();
    if (state() != DraggingState || !m_dropIndex.isValid() || mode == 0)
        return;
    const QRect cell = visualRect(m_dropIndex);
    const QRect row(0, cell.top(), std::max(rightmostColumnEdge(), cell.right()), cell.height());
    QPainter painter(viewport());
    const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
    if (mode == 2) {
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::NoBrush);
        // Drawn one pixel inside, so that the two-pixel pen stays within the row.
        painter.drawRect(row.adjusted(1, 1, -1, -1));
    } else {
        // With top 40 and height 18, bottom() is 57: the line above covers pixels 40 and 41, the
        // line below 56 and 57.
        const int y = mode == 1 ? row.top() : row.bottom() - 1;
        painter.fillRect(QRect(row.left(), y, row.width(), 2), colour);
    }
}

void TCourseBuilderTree::dropEvent(QDropEvent *event)
{
    const QModelIndex target = indexAt(event->position().toPoint());
    const int mode = target.isValid() ? dropMode() : 0;
    const bool own = event->source() == this;
    endDrop();
    if (!own) {
        // Files and documents from outside; the window processes them once the drop is over.
        if (!TExternalDrop::Accepts(event->mimeData())) {
            event->ignore();
            return;
        }
        // A drop on the empty area is passed on too, with an invalid target and mode 0. The data
        // belongs to the drag, so a receiver that works later has to copy what it needs before it
        // returns.
        event->acceptProposedAction();
        Q_EMIT externalDropped(target, mode, event->mimeData());
        return;
    }
    // Only drags of this tree are placed here; the item model never moves rows itself.
    if (!target.isValid()) {
        event->ignore();
        return;
    }
    const bool copy = event->modifiers() & Qt::ControlModifier;
    event->setDropAction(Qt::IgnoreAction); // the view must not remove the dragged rows
    event->accept();
    if (mode != 0)
        Q_EMIT nodesDropped(target, mode, copy);
}
