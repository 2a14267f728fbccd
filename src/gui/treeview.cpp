// SPDX-License-Identifier: MIT
#include "gui/treeview.h"

#include "document/designerdocument.h"
#include "gui/plantreemodel.h"
#include "gui/treedelegate.h"
#include "gui/treeheader.h"
#include "document/treeroles.h"

#include <QDropEvent>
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
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setAutoExpandDelay(kDragExpandDelayMs);
    setAutoScroll(true);
    setSortingEnabled(false); // the header click sorts the plan top nodes itself
    setFont(QFont(QStringLiteral("Arial"), 8));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor::fromRgb(kUnfocusedSelection));
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::white);
    setPalette(pal);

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

void TCourseBuilderTree::sortPlans()
{
    auto *planModel = qobject_cast<TPlanTreeModel *>(model());
    if (!planModel)
        return;
    // Sorting resets the model; the expanded nodes and the current node are kept by node.
    std::vector<TPlanNode *> expanded;
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int row = 0, n = planModel->rowCount(parent); row < n; ++row) {
            const QModelIndex child = planModel->index(row, 0, parent);
            if (isExpanded(child)) {
                expanded.push_back(TPlanTreeModel::NodeOf(child));
                pending.push_back(child);
            }
        }
    }
    TPlanNode *current =
        currentIndex().isValid() ? TPlanTreeModel::NodeOf(currentIndex()) : nullptr;

    m_document.SortTree(SortColumn(), SortDescending());

    for (TPlanNode *node : expanded)
        expand(planModel->IndexOf(node));
    if (current)
        setCurrentIndex(planModel->IndexOf(current));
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
    // A line above every top-level row but the first.
    if (index.data(TreeRole::SeparatorAbove).toBool()) {
        painter->save();
        painter->setPen(TCourseBuilderTreeDelegate::Scheme(kSchemeSeparator));
        const int y = option.rect.top();
        painter->drawLine(option.rect.left(), y, rightmostColumnEdge() - 1, y);
        painter->restore();
    }
}

void TCourseBuilderTree::drawBranches(QPainter *painter, const QRect &rect,
                                      const QModelIndex &index) const
{
    if (!m_printing) {
        // The node's own band starts at its (clamped) level; each enclosing level has its band
        // one indent further left.
        const int level = index.data(TreeRole::BandDepth).toInt();
        const int left = rect.left() + level * kIndent;
        if (left < rect.right() + 1)
            painter->fillRect(QRect(left, rect.top(), rect.right() + 1 - left, rect.height()),
                              TCourseBuilderTreeDelegate::Scheme(
                                  index.data(TreeRole::BackgroundSchemeColor).toInt()));
        const QList<int> ancestors = index.data(TreeRole::AncestorBandColors).value<QList<int>>();
        int slot = left - kIndent;
        for (int colour : ancestors) {
            if (slot < rect.left())
                break;
            painter->fillRect(QRect(slot, rect.top(), kIndent, rect.height()),
                              TCourseBuilderTreeDelegate::Scheme(colour));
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

void TCourseBuilderTree::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTreeView::currentChanged(current, previous);
    m_changeTimer.start();
}

void TCourseBuilderTree::dropEvent(QDropEvent *event)
{
    // Only drags of this tree are placed here; the item model never moves rows itself.
    const QModelIndex target = indexAt(event->position().toPoint());
    if (event->source() != this || !target.isValid()) {
        event->ignore();
        return;
    }
    int mode = 0;
    switch (dropIndicatorPosition()) {
    case QAbstractItemView::AboveItem:
        mode = 1;
        break;
    case QAbstractItemView::OnItem:
        mode = 2;
        break;
    case QAbstractItemView::BelowItem:
        mode = 3;
        break;
    default:
        break;
    }
    const bool copy = event->modifiers() & Qt::ControlModifier;
    event->setDropAction(Qt::IgnoreAction); // the view must not remove the dragged rows
    event->accept();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
    if (mode != 0)
        Q_EMIT nodesDropped(target, mode, copy);
}
