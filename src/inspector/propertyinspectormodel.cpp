// SPDX-License-Identifier: MIT
#include "inspector/propertyinspectormodel.h"

#include "propertyeditors/structuredproperties.h"
#include "props/propertyinfo.h"
#include "props/widetypeinfo.h"

#include <algorithm>

// Presents a tree of property editors as a two-column Qt model. Each index carries a pointer to
// its heap-allocated row, so rows can be reordered without moving in memory, and a row's stored
// position must match its place in its parent's list. Root rows own their editors, while child
// rows borrow theirs from the parent's editor and are created when first asked for. Sorting
// affects root rows only and works from the remembered original order. Refreshing rebuilds the
// rows below arrays, because their editors can become stale, and otherwise only announces changed
// data.
struct TPropertyInspectorModel::Row
{
    TPropertyEditor *Editor = nullptr;      // not owned for child rows
    std::unique_ptr<TPropertyEditor> Owned; // root rows own their editor
    Row *Parent = nullptr;                  // not owned; null for root rows
    int Position = 0;                       // row number within the parent
    // Set even when the row turns out to have no children, so that its editor isn't asked again.
    bool ChildrenCreated = false;
    std::vector<std::unique_ptr<Row>> Children;
};

TPropertyInspectorModel::TPropertyInspectorModel(QObject *parent) : QAbstractItemModel(parent) {}

TPropertyInspectorModel::~TPropertyInspectorModel() = default;

void TPropertyInspectorModel::SetEditors(std::vector<std::unique_ptr<TPropertyEditor>> editors)
{
    beginResetModel();
    m_roots.clear();
    // Holds plain pointers to the root rows in the order given. It must always name exactly the
    // rows in m_roots, since Sort looks each one up there.
    m_editorOrder.clear();
    for (auto &editor : editors) {
        auto row = std::make_unique<Row>();
        row->Editor = editor.get();
        row->Owned = std::move(editor);
        row->Position = int(m_roots.size());
        m_editorOrder.push_back(row.get());
        m_roots.push_back(std::move(row));
    }
    endResetModel();
}

void TPropertyInspectorModel::SetHeaderTexts(const QString &name, const QString &value)
{
    m_nameHeader = name;
    m_valueHeader = value;
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, 1);
}

// Starts from the original order each time, so turning the option off restores it. With A and C at
// their defaults and B and D changed, the result is B, D, A, C; the stable partition keeps the
// order within both groups.
void TPropertyInspectorModel::Sort(bool nonDefaultsFirst)
{
    std::vector<Row *> order = m_editorOrder;
    if (nonDefaultsFirst) {
        std::stable_partition(order.begin(), order.end(), [](Row *row) {
            return !row->Editor->NoDefault() && !row->Editor->IsDefault();
        });
    }
    // Without a real change no layout signals are sent, which spares the views work on each
    // refresh.
    bool same = true;
    for (size_t i = 0; i < order.size() && same; ++i)
        same = m_roots[i].get() == order[i];
    if (same)
        return;
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = persistentIndexList();
    std::vector<int> oldPositions;
    // Child indexes are marked -1 and left alone: their row pointer and their position within the
    // parent survive a sort of the roots.
    for (const QModelIndex &index : persistent)
        oldPositions.push_back(index.parent().isValid() ? -1 : index.row());
    std::vector<std::unique_ptr<Row>> sorted;
    for (Row *row : order) {
        // Slots already moved from hold null and can't match a later row.
        auto it = std::find_if(m_roots.begin(), m_roots.end(),
                               [row](const auto &r) { return r.get() == row; });
        sorted.push_back(std::move(*it));
    }
    m_roots = std::move(sorted);
    for (size_t i = 0; i < m_roots.size(); ++i)
        m_roots[i]->Position = int(i);
    QModelIndexList from, to;
    for (qsizetype i = 0; i < persistent.size(); ++i) {
        if (oldPositions[size_t(i)] < 0)
            continue;
        // The pointer still leads to the same row after the move, and its Position already has the
        // new value.
        Row *row = static_cast<Row *>(persistent[i].internalPointer());
        from.append(persistent[i]);
        to.append(createIndex(row->Position, persistent[i].column(), row));
    }
    // Views keep their selection, current row and expansion through persistent indexes, so these
    // must be remapped before layoutChanged is sent.
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

TPropertyInspectorModel::Row *TPropertyInspectorModel::rowOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Row *>(index.internalPointer()) : nullptr;
}

TPropertyEditor *TPropertyInspectorModel::Editor(const QModelIndex &index) const
{
    Row *row = rowOf(index);
    return row ? row->Editor : nullptr;
}

void TPropertyInspectorModel::ensureChildren(Row *row) const
{
    if (row->ChildrenCreated)
        return;
    // Set before the children are created, so that a nested request can't create them twice.
    row->ChildrenCreated = true;
    createChildren(row);
}

void TPropertyInspectorModel::createChildren(Row *row) const
{
    if (!(row->Editor->Attributes() & AttrChildren))
        return;
    const int count = row->Editor->ChildCount();
    for (int i = 0; i < count; ++i) {
        TPropertyEditor *editor = row->Editor->ChildEditor(i);
        if (!editor)
            continue;
        auto child = std::make_unique<Row>();
        child->Editor = editor;
        child->Parent = row;
        child->Position = int(row->Children.size());
        row->Children.push_back(std::move(child));
    }
}

// A null row stands for the invisible root. For other rows, asking for the list creates the
// children if that hasn't happened yet.
std::vector<std::unique_ptr<TPropertyInspectorModel::Row>> &
TPropertyInspectorModel::childrenOf(Row *row) const
{
    if (!row)
        return const_cast<TPropertyInspectorModel *>(this)->m_roots;
    ensureChildren(row);
    return row->Children;
}

QModelIndex TPropertyInspectorModel::indexOfRow(const Row *row, int column) const
{
    return row ? createIndex(row->Position, column, const_cast<Row *>(row)) : QModelIndex();
}

QModelIndex TPropertyInspectorModel::index(int row, int column, const QModelIndex &parent) const
{
    // Only column 0 carries children, as is usual for Qt tree models, so a parent index in column
    // 1 has none.
    if (column < 0 || column > 1 || row < 0 || (parent.isValid() && parent.column() != 0))
        return {};
    auto &rows = childrenOf(rowOf(parent));
    if (size_t(row) >= rows.size())
        return {};
    return createIndex(row, column, rows[size_t(row)].get());
}

QModelIndex TPropertyInspectorModel::parent(const QModelIndex &child) const
{
    Row *row = rowOf(child);
    return row ? indexOfRow(row->Parent) : QModelIndex();
}

int TPropertyInspectorModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(rowOf(parent)).size());
}

int TPropertyInspectorModel::columnCount(const QModelIndex &) const
{
    return 2;
}

// Goes through rowCount, so merely asking creates the row's children, one level deep.
bool TPropertyInspectorModel::hasChildren(const QModelIndex &parent) const
{
    return rowCount(parent) > 0;
}

QVariant TPropertyInspectorModel::data(const QModelIndex &index, int role) const
{
    Row *row = rowOf(index);
    if (!row)
        return {};
    TPropertyEditor *editor = row->Editor;
    const bool nameColumn = index.column() == 0;
    switch (role) {
    case Qt::DisplayRole:
        if (nameColumn)
            return editor->PropertyName();
        return editor->ValueShown() ? editor->DisplayText() : QString();
    case Qt::ToolTipRole:
        if (nameColumn)
            return editor->SingleBinding() ? editor->Description() : QString();
        return editor->DisplayText();
    case Qt::AccessibleTextRole:
        if (nameColumn)
            return editor->PropertyName();
        return editor->ValueShown() ? editor->DisplayText() : QString();
    case Qt::AccessibleDescriptionRole:
        return editor->SingleBinding() ? editor->Description() : QString();
    case EditorRole:
        return QVariant::fromValue(quintptr(editor));
    case NonDefaultRole:
        return !editor->NoDefault() && !editor->IsDefault();
    case EnabledRole:
        return editor->IsEnabled();
    default:
        return {};
    }
}

QVariant TPropertyInspectorModel::headerData(int section, Qt::Orientation orientation,
                                             int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return m_nameHeader;
    if (section == 1)
        return m_valueHeader;
    return {};
}

Qt::ItemFlags TPropertyInspectorModel::flags(const QModelIndex &index) const
{
    Row *row = rowOf(index);
    if (!row)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 1 && row->Editor->IsEnabled())
        flags |= Qt::ItemIsEditable;
    // rowCount gives 0 for column 1, so value cells get this flag even when their row has
    // children.
    if (!hasChildren(index))
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

// Searches only rows that already exist and creates none. An editor whose row hasn't been created
// yet gives an invalid index.
QModelIndex TPropertyInspectorModel::IndexOf(const TPropertyEditor *editor) const
{
    std::vector<const std::vector<std::unique_ptr<Row>> *> pending{&m_roots};
    while (!pending.empty()) {
        const auto *rows = pending.back();
        pending.pop_back();
        for (const auto &row : *rows) {
            if (row->Editor == editor)
                return indexOfRow(row.get());
            if (row->ChildrenCreated)
                pending.push_back(&row->Children);
        }
    }
    return {};
}

// Looks at root rows only, ignores case and returns the first match.
QModelIndex TPropertyInspectorModel::IndexOfName(const QString &name) const
{
    for (const auto &row : m_roots)
        if (row->Editor->PropertyName().compare(name, Qt::CaseInsensitive) == 0)
            return indexOfRow(row.get());
    return {};
}

bool TPropertyInspectorModel::IsArrayRow(const QModelIndex &index) const
{
    Row *row = rowOf(index);
    return row && dynamic_cast<TArrayProperty *>(row->Editor) != nullptr;
}

// True only for a direct child of an array; a field inside a record element doesn't count.
bool TPropertyInspectorModel::IsArrayElement(const QModelIndex &index) const
{
    Row *row = rowOf(index);
    return row && row->Parent && dynamic_cast<TArrayProperty *>(row->Parent->Editor);
}

void TPropertyInspectorModel::ReinitializeChildren(const QModelIndex &index)
{
    Row *row = rowOf(index.siblingAtColumn(0));
    if (!row)
        return;
    const QModelIndex parent = indexOfRow(row);
    // The old child editors may refer to freed element entries: drop their rows first, without
    // asking them anything.
    if (!row->Children.empty()) {
        beginRemoveRows(parent, 0, int(row->Children.size()) - 1);
        row->Children.clear();
        endRemoveRows();
    }
    // Comes after the old rows are gone, because they still pointed to the child editors being
    // reset.
    if (auto *array = dynamic_cast<TArrayProperty *>(row->Editor))
        array->ResetChildren();
    // Views see no rows until the insertion is announced.
    row->ChildrenCreated = true;
    const int count = (row->Editor->Attributes() & AttrChildren) ? row->Editor->ChildCount() : 0;
    if (count > 0) {
        beginInsertRows(parent, 0, count - 1);
        // Called directly because ensureChildren would return at once now that the flag is set.
        createChildren(row);
        endInsertRows();
    }
}

// Array rows are rebuilt, while other parents keep their rows and are descended into. Rows whose
// children were never created have nothing stale below them and are skipped.
void TPropertyInspectorModel::refreshRows(const QModelIndex &parent)
{
    Row *parentRow = rowOf(parent);
    // Takes the list directly instead of through childrenOf, so a refresh never creates children.
    auto &rows = parentRow ? parentRow->Children : m_roots;
    for (size_t i = 0; i < rows.size(); ++i) {
        Row *row = rows[i].get();
        if (!row->ChildrenCreated)
            continue;
        const QModelIndex index = indexOfRow(row);
        if (dynamic_cast<TArrayProperty *>(row->Editor))
            ReinitializeChildren(index);
        else
            refreshRows(index);
    }
    // The range spans both columns: for 3 rows it runs from row 0, column 0 to row 2, column 1. An
    // empty list has no last row to name.
    if (!rows.empty())
        Q_EMIT dataChanged(index(0, 0, parent), index(int(rows.size()) - 1, 1, parent));
}

void TPropertyInspectorModel::RefreshAll()
{
    refreshRows({});
}
