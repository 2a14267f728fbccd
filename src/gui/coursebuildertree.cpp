// SPDX-License-Identifier: MIT
#include "gui/coursebuildertree.h"

#include "gui/coursebuildertreedelegate.h"
#include "gui/coursebuildertreeheader.h"
#include "gui/dragoutfolder.h"
#include "gui/externaldrop.h"
#include "gui/nodedragdata.h"
#include "gui/plantreemodel.h"

#include "document/designerdocument.h"
#include "document/treeedits.h"
#include "document/treeroles.h"
#include "util/errors.h"

#include <QAbstractProxyModel>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace {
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
    // The view draws its own drop mark, where the drop really goes (paintEvent).
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // The view's own delay would also close an open row that the drag rests on.
    setAutoExpandDelay(-1);
    m_dragExpandTimer.setSingleShot(true);
    m_dragExpandTimer.setInterval(kDragExpandDelayMs);
    connect(&m_dragExpandTimer, &QTimer::timeout, this, [this] {
        if (state() == DraggingState && m_dropIndex.isValid() && !isExpanded(m_dropIndex))
            expand(m_dropIndex);
    });
    setAutoScroll(true);
    setSortingEnabled(false); // the header click sorts the plan top nodes itself
    setFont(QFont(QStringLiteral("Arial"), 8));
    // Base and text stay the palette's, so that a dark palette keeps the tree readable.
    QPalette pal = palette();
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor::fromRgb(kUnfocusedSelection));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    setPalette(pal);

    m_changeTimer.setSingleShot(true);
    m_changeTimer.setInterval(kChangeDelayMs);
    connect(&m_changeTimer, &QTimer::timeout, this,
            [this] { Q_EMIT currentNodeChanged(currentIndex()); });
    connect(this, &QTreeView::collapsed, this, [this] { m_allExpanded = false; });
    connect(m_header, &TCourseBuilderTreeHeader::headerClicked, this,
            &TCourseBuilderTree::HeaderClick);
    // A new grouping or a new file shows the plans unsorted: the header shows no order then.
    auto unsorted = [this] { m_header->SetSort(-1, false); };
    connect(&m_document, &TDesignerDocument::groupModeChanged, this, unsorted);
    connect(&m_document, &TDesignerDocument::cleared, this, unsorted);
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
    m_printing = printing;
    m_delegate->SetPrinting(printing);
    m_header->SetPrinting(printing);
    viewport()->update();
}

void TCourseBuilderTree::HeaderClick(int column, Qt::MouseButton button)
{
    if (button != Qt::LeftButton)
        return;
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
    QAbstractItemModel *m = model();
    while (auto *proxy = qobject_cast<QAbstractProxyModel *>(m))
        m = proxy->sourceModel();
    return qobject_cast<TPlanTreeModel *>(m);
}

QModelIndex TCourseBuilderTree::ViewIndexOf(const TPlanNode *node) const
{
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
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        expand(up);
    setCurrentIndex(index);
    scrollTo(index);
    return true;
}

void TCourseBuilderTree::ExpandSubtree(const QModelIndex &index)
{
    const QAbstractItemModel *m = model();
    if (!m || !index.isValid() || index.model() != m)
        return;
    // With a layout pending, expand() only records the node: the rows are laid out once, when
    // the view next needs them. Leaves are never recorded; the base class's own * key records
    // every row of the subtree and lays out the rows below each node it opens.
    scheduleDelayedItemsLayout();
    std::vector<QModelIndex> pending{index.siblingAtColumn(0)};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        expand(parent);
        for (int row = 0, count = m->rowCount(parent); row < count; ++row) {
            const QModelIndex child = m->index(row, 0, parent);
            if (!(child.flags() & Qt::ItemNeverHasChildren) && m->hasChildren(child))
                pending.push_back(child);
        }
    }
}

void TCourseBuilderTree::ExpandAll()
{
    expandAll();
    m_allExpanded = true;
}

void TCourseBuilderTree::CollapseAll()
{
    m_allExpanded = false;
    // The view would say collapsed() for every open row, since the view listens to it.
    const QSignalBlocker blocker(this);
    collapseAll();
}

void TCourseBuilderTree::setModel(QAbstractItemModel *model)
{
    for (const QMetaObject::Connection &c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    m_allExpanded = false;
    QTreeView::setModel(model);
    if (!model)
        return;
    // New rows are closed; rows that move or are sorted keep their state.
    const auto notAll = [this] { m_allExpanded = false; };
    m_modelConnections << connect(model, &QAbstractItemModel::rowsInserted, this, notAll)
                       << connect(model, &QAbstractItemModel::modelReset, this, notAll);
}

void TCourseBuilderTree::sortPlans()
{
    if (!PlanModel())
        return;
    // The rows move (a layout change of the model): selection, current node and expanded nodes
    // stay with their nodes; the current row stays in view.
    m_document.SortTree(SortColumn(), SortDescending());
    if (currentIndex().isValid())
        scrollTo(currentIndex());
}

void TCourseBuilderTree::SetSort(int column, bool descending)
{
    m_header->SetSort(TPlanGrouping::IsSortableColumn(column) ? column : -1, descending);
    if (SortColumn() >= 0)
        sortPlans();
}

int TCourseBuilderTree::rightmostColumnEdge() const
{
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
    // The focus mark: a dotted frame around the current row's main cell while the tree has
    // the keyboard.
    if (hasFocus() && !m_printing && index.row() == currentIndex().row() &&
        index.parent() == currentIndex().parent()) {
        const QRect cell = visualRect(index.siblingAtColumn(0));
        painter->save();
        painter->setPen(QPen(palette().color(QPalette::Text), 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(
            QRect(cell.left(), option.rect.top(), cell.width() - 1, option.rect.height() - 1));
        painter->restore();
    }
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
        const int left = rect.left() + level * kIndent;
        if (left < rect.right() + 1)
            painter->fillRect(QRect(left, rect.top(), rect.right() + 1 - left, rect.height()),
                              colors.Band(index.data(TreeRole::BackgroundSchemeColor).toInt()));
        const QList<int> ancestors = index.data(TreeRole::AncestorBandColors).value<QList<int>>();
        int slot = left - kIndent;
        for (int colour : ancestors) {
            if (slot < rect.left())
                break;
            painter->fillRect(QRect(slot, rect.top(), kIndent, rect.height()), colors.Band(colour));
            slot -= kIndent;
        }
    }
    QTreeView::drawBranches(painter, rect, index);
}

void TCourseBuilderTree::mousePressEvent(QMouseEvent *event)
{
    // A right click selects the node under the mouse before a menu opens.
    if (event->button() == Qt::RightButton) {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (index.isValid() && !selectionModel()->isSelected(index))
            setCurrentIndex(index);
    }
    QTreeView::mousePressEvent(event);
}

void TCourseBuilderTree::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Asterisk && state() != EditingState && currentIndex().isValid()) {
        ExpandSubtree(currentIndex());
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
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
    QTreeView::selectionChanged(selected, deselected);
    Q_EMIT rowSelectionChanged(selected);
}

int TCourseBuilderTree::DropModeAt(const QPoint &pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return 0;
    const QRect rect = visualRect(index);
    // The item view's own split of a row: a margin above and below, the rest on the row.
    const int margin = std::clamp(qRound(qreal(rect.height()) / 5.5), 2, 12);
    if (pos.y() - rect.top() < margin)
        return 1;
    if (rect.bottom() - pos.y() < margin)
        return 3;
    if (index.flags() & Qt::ItemIsDropEnabled)
        return 2;
    return pos.y() < rect.center().y() ? 1 : 3;
}

QModelIndex TCourseBuilderTree::lastShownRow(QModelIndex index) const
{
    const QAbstractItemModel *m = model();
    while (isExpanded(index)) {
        int row = m->rowCount(index) - 1;
        while (row >= 0 && isRowHidden(row, index))
            --row;
        if (row < 0)
            break;
        index = m->index(row, 0, index);
    }
    return index;
}

TCourseBuilderTree::DropMark TCourseBuilderTree::DropIndicator() const
{
    if (state() != DraggingState || !m_dropIndex.isValid() || m_dropMode == 0)
        return {};
    const QModelIndex target = m_dropIndex;
    // Nodes of this tree dropped on a leaf go after it; everything else dropped on a row goes
    // into it.
    int attach = m_dropMode == 1 ? 1 : m_dropMode == 3 ? 2 : 4;
    if (m_dropOwn)
        if (const TPlanNode *node = TPlanTreeModel::NodeOf(target))
            attach = TTreeEditor::DropAttachMode(node, m_dropMode);
    const QRect cell = visualRect(target);
    const int right = std::max(rightmostColumnEdge(), cell.right());
    if (attach == 4)
        return {QRect(0, cell.top(), right, cell.height()), true};
    // Before the row, or after the row's whole subtree as the view shows it, at its depth.
    const int y = attach == 1 ? cell.top() : visualRect(lastShownRow(target)).bottom() - 1;
    const int left = cell.left();
    return {QRect(left, y, right - left, 2), false};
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
    markDrop(event->position().toPoint(), event->isAccepted(), event->source() == this);
}

void TCourseBuilderTree::markDrop(const QPoint &pos, bool accepted, bool own)
{
    const QPersistentModelIndex index = accepted ? indexAt(pos).siblingAtColumn(0) : QModelIndex();
    const int mode = index.isValid() ? DropModeAt(pos) : 0;
    if (index != m_dropIndex || mode != m_dropMode)
        viewport()->update();
    if (index != m_dropIndex) {
        if (index.isValid())
            m_dragExpandTimer.start();
        else
            m_dragExpandTimer.stop();
    }
    m_dropIndex = index;
    m_dropMode = mode;
    m_dropOwn = own;
}

void TCourseBuilderTree::DragSelectionOver(const QPoint &pos)
{
    setState(DraggingState);
    // A node is not dropped on itself or into its own subtree.
    const QModelIndex over = indexAt(pos);
    bool inside = false;
    for (QModelIndex up = over; up.isValid() && !inside; up = up.parent())
        inside = selectionModel()->isSelected(up.siblingAtColumn(0));
    markDrop(pos, over.isValid() && !inside && (over.flags() & Qt::ItemIsDropEnabled), true);
}

void TCourseBuilderTree::DropSelectionAt(const QPoint &pos, bool copy)
{
    const bool marked = m_dropIndex.isValid() && m_dropIndex == indexAt(pos).siblingAtColumn(0);
    const QModelIndex target = marked ? QModelIndex(m_dropIndex) : indexAt(pos);
    const int mode = marked ? m_dropMode : DropModeAt(pos);
    endDrop();
    if (target.isValid() && mode != 0)
        Q_EMIT nodesDropped(target, mode, copy);
}

void TCourseBuilderTree::dragLeaveEvent(QDragLeaveEvent *event)
{
    QTreeView::dragLeaveEvent(event);
    endDrop();
}

void TCourseBuilderTree::endDrop()
{
    m_dropIndex = QModelIndex();
    m_dropMode = 0;
    m_dragExpandTimer.stop();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

void TCourseBuilderTree::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    const DropMark mark = DropIndicator();
    if (mark.rect.isEmpty())
        return;
    QPainter painter(viewport());
    const QColor colour = palette().color(QPalette::Active, QPalette::Highlight);
    if (mark.frame) {
        painter.setPen(QPen(colour, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(mark.rect.adjusted(1, 1, -1, -1));
    } else {
        painter.fillRect(mark.rect, colour);
    }
}

void TCourseBuilderTree::dropEvent(QDropEvent *event)
{
    // The drop goes where the mark showed it; without a mark (no move before), by the point.
    const QPoint pos = event->position().toPoint();
    const bool marked = m_dropIndex.isValid() && m_dropIndex == indexAt(pos).siblingAtColumn(0);
    const QModelIndex target = marked ? QModelIndex(m_dropIndex) : indexAt(pos);
    const int mode = marked ? m_dropMode : DropModeAt(pos);
    const bool own = event->source() == this;
    endDrop();
    if (!own) {
        // Files and documents from outside; the window processes them once the drop is over.
        if (!TExternalDrop::Accepts(event->mimeData())) {
            event->ignore();
            return;
        }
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
