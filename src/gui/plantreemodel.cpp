// SPDX-License-Identifier: MIT
#include "gui/plantreemodel.h"

#include "document/designerdocument.h"
#include "document/treeroles.h"
#include "gui/externaldrop.h"
#include "gui/nodedragdata.h"

#include <QMimeData>

#include <QAbstractProxyModel>

// Presents the document's plan tree to Qt views without copying it: rows, parents and counts are
// read from the nodes, and each index carries its node's pointer. The model observes the tree,
// which calls it before and after a change of structure, and it turns each such pair into the
// begin and end calls Qt requires. Cell values come from m_cells for the columns below
// kColumnCount and from m_extra, when set, for those after them.
TPlanTreeModel::TPlanTreeModel(TDesignerDocument &document, QObject *parent)
    : QAbstractItemModel(parent), m_document(document), m_cells(document)
{
    m_document.Tree().SetObserver(this);
    // An empty tree has no valid index to name, so nothing is announced for it.
    connect(&m_document, &TDesignerDocument::showIDsChanged, this, [this] {
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, 0));
    });
}

TPlanTreeModel::~TPlanTreeModel()
{
    // The tree would otherwise go on notifying a destroyed model.
    m_document.Tree().SetObserver(nullptr);
}

TPlanNode *TPlanTreeModel::NodeOf(const QModelIndex &index)
{
    // Indexes of a view that shows a filter over this model are mapped to this model first.
    QModelIndex source = index;
    // Each pass takes off one proxy, so stacked ones work too. An invalid index has no model,
    // which ends the loop and yields nullptr.
    while (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(source.model()))
        source = proxy->mapToSource(source);
    return static_cast<TPlanNode *>(source.internalPointer());
}

QModelIndex TPlanTreeModel::IndexOf(const TPlanNode *node, int column) const
{
    // A null node stands for the top level, so parents of top-level nodes and null parents from
    // the tree's callbacks need no case of their own.
    if (!node)
        return {};
    return createIndex(node->Row(), column, const_cast<TPlanNode *>(node));
}

QModelIndex TPlanTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 has children, as Qt's views expect. An invalid parent has column -1 and passes
    // as the top level.
    if (row < 0 || column < 0 || column >= columnCount() || parent.column() > 0)
        return {};
    const TPlanNode *p = parent.isValid() ? nodeAt(parent) : nullptr;
    if (row >= m_document.Tree().ChildCount(p))
        return {};
    return createIndex(row, column, m_document.Tree().ChildAt(p, row));
}

QModelIndex TPlanTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    return IndexOf(nodeAt(child)->Parent());
}

int TPlanTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.column() > 0)
        return 0;
    return m_document.Tree().ChildCount(parent.isValid() ? nodeAt(parent) : nullptr);
}

int TPlanTreeModel::columnCount(const QModelIndex &) const
{
    // With two supplied columns the count is 15 + 2 = 17, and sections 15 and 16 belong to the
    // supplier.
    return kColumnCount + (m_extra ? m_extra->Count() : 0);
}

void TPlanTreeModel::SetExtraColumns(const TExtraTreeColumns *columns)
{
    if (columns == m_extra)
        return;
    // The old columns go before the new ones come, as the two counts may differ. The range is
    // worked out while m_extra is still set: three supplied columns give 15 to 17.
    if (m_extra) {
        beginRemoveColumns({}, kColumnCount, columnCount() - 1);
        m_extra = nullptr;
        endRemoveColumns();
    }
    // A supplier without columns is not kept: its range would run from 15 to 14, which Qt does not
    // accept.
    if (columns && columns->Count() > 0) {
        beginInsertColumns({}, kColumnCount, kColumnCount + columns->Count() - 1);
        m_extra = columns;
        endInsertColumns();
    }
}

void TPlanTreeModel::ExtraColumnsChanged()
{
    if (!m_extra || rowCount() == 0)
        return;
    // The views repaint the columns in every row they show; the headers follow as well.
    Q_EMIT dataChanged(index(0, kColumnCount), index(rowCount() - 1, columnCount() - 1));
    Q_EMIT headerDataChanged(Qt::Horizontal, kColumnCount, columnCount() - 1);
}

QVariant TPlanTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    // The nodes of a plan read with errors say why they cannot be edited.
    if (role == Qt::ToolTipRole && index.column() == 0)
        if (const QString reason = m_document.PlanFiles().ReadOnlyReason(nodeAt(index));
            !reason.isEmpty())
            return reason;
    // Row marks are asked for on column 0 only and come from the supplier, not from the cells;
    // without one they are empty.
    if (role == TreeRole::RowMark || role == TreeRole::RowMarkSign)
        return m_extra && index.column() == 0 ? m_extra->RowData(nodeAt(index), role) : QVariant();
    if (index.column() >= kColumnCount)
        return m_extra ? m_extra->Data(nodeAt(index), index.column() - kColumnCount, role)
                       : QVariant();
    return m_cells.Data(nodeAt(index), index.column(), role);
}

QVariant TPlanTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    // m_extra is set here: without it columnCount() is kColumnCount, and the check above has
    // turned such a section away.
    if (section >= kColumnCount)
        return m_extra->HeaderData(section - kColumnCount, role);
    if (role == Qt::DisplayRole)
        return m_cells.HeaderText(section);
    if (role == Qt::ToolTipRole)
        return m_cells.HeaderHint(section);
    return {};
}

Qt::ItemFlags TPlanTreeModel::flags(const QModelIndex &index) const
{
    // The invalid index is the top level, so this decides whether something may be dropped outside
    // all rows.
    if (!index.isValid())
        return m_document.ReadOnly() ? Qt::NoItemFlags : Qt::ItemIsDropEnabled;
    const TPlanNode *node = nodeAt(index);
    if (!node->Enabled())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Root and course nodes do not start a drag; nothing is dropped on a read-only document.
    const TVexaNodeType type = node->Proxy()->VexaNodeType();
    // Only root, course and folder nodes hold children: the view need not look up whether
    // a leaf of another type is expanded (most rows of a large tree).
    if (node->ChildCount() == 0 && type != inRoot && type != inCourse && type != inFolder &&
        type != inWordFolder)
        flags |= Qt::ItemNeverHasChildren;
    if (type != inRoot && type != inCourse)
        flags |= Qt::ItemIsDragEnabled;
    // A single plan can be read-only in an editable document; its nodes then refuse drops but can
    // still be dragged.
    if (!m_document.ReadOnly() && m_document.PlanFiles().ReadOnlyReason(nodeAt(index)).isEmpty())
        flags |= Qt::ItemIsDropEnabled;
    // Folders are renamed in place; a word folder's name comes from the course.
    if (index.column() == 0 && type == inFolder && !m_document.ReadOnly())
        flags |= Qt::ItemIsEditable;
    return flags;
}

QStringList TPlanTreeModel::mimeTypes() const
{
    return {NodeMime::Nodes, NodeMime::UriList, NodeMime::FileGroupDescriptor};
}

bool TPlanTreeModel::canDropMimeData(const QMimeData *data, Qt::DropAction, int, int,
                                     const QModelIndex &) const
{
    // Only the kind of data is judged here; whether a certain node takes a drop is decided in
    // flags().
    return !m_document.ReadOnly() && data &&
           (data->hasFormat(NodeMime::Nodes) || TExternalDrop::Accepts(data));
}

Qt::DropActions TPlanTreeModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction;
}

void TPlanTreeModel::treeAboutToReset()
{
    // No index is carried over a reset, unlike a layout change, so the nodes may be replaced
    // before treeReset().
    beginResetModel();
}
void TPlanTreeModel::treeReset()
{
    endResetModel();
}

void TPlanTreeModel::nodesAboutToInsert(TPlanNode *parent, int first, int last)
{
    // The parent's index is made before the tree changes, and last is included in the range.
    beginInsertRows(IndexOf(parent), first, last);
}

void TPlanTreeModel::nodesInserted()
{
    endInsertRows();
}

void TPlanTreeModel::nodesAboutToRemove(TPlanNode *parent, int first, int last)
{
    beginRemoveRows(IndexOf(parent), first, last);
}

void TPlanTreeModel::nodesRemoved()
{
    endRemoveRows();
}

bool TPlanTreeModel::nodeAboutToMove(TPlanNode *node, TPlanNode *newParent, int destRow)
{
    const int row = node->Row();
    const QModelIndex from = IndexOf(node->Parent());
    // destRow is passed on as Qt counts it, before the node is taken out: moving row 1 behind row
    // 3 of the same parent needs 4. Qt answers false for a move it rejects, such as one into the
    // node's own subtree, and nodeMoved() must not follow then.
    return beginMoveRows(from, row, row, IndexOf(newParent), destRow);
}

void TPlanTreeModel::nodeMoved()
{
    endMoveRows();
}

void TPlanTreeModel::nodeChanged(TPlanNode *node)
{
    Q_EMIT dataChanged(IndexOf(node, 0), IndexOf(node, columnCount() - 1));
}

void TPlanTreeModel::nodeExpanded(TPlanNode *node)
{
    Q_EMIT expandRequested(IndexOf(node));
}

void TPlanTreeModel::layoutAboutToChange()
{
    // The list is taken after the signal, so that persistent indexes made by its receivers are
    // included.
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    m_layoutIndexes = persistentIndexList();
}

void TPlanTreeModel::layoutChanged()
{
    // Every node stays: each persistent index follows its node to its new row.
    QModelIndexList moved;
    moved.reserve(m_layoutIndexes.size());
    // The stored indexes have old rows but valid node pointers: a node sorted from row 4 to row 0
    // gets an index with row 0 and the same column.
    for (const QModelIndex &index : std::as_const(m_layoutIndexes))
        moved.push_back(IndexOf(nodeAt(index), index.column()));
    // This must come before the signal below, whose receivers use the persistent indexes at once.
    changePersistentIndexList(m_layoutIndexes, moved);
    m_layoutIndexes.clear();
    // The class name is needed because the observer method of the same name hides Qt's signal.
    Q_EMIT QAbstractItemModel::layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
