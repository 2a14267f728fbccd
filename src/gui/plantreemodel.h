// SPDX-License-Identifier: MIT
#pragma once

#include "document/celltexts.h"
#include "plan/plantree.h"

#include <QAbstractItemModel>

class TDesignerDocument;

// Columns shown after the fifteen of the cells while something supplies them (a comparison
// with an older snapshot). Columns are numbered from 0 among the supplied ones.
class TExtraTreeColumns
{
public:
    virtual ~TExtraTreeColumns() = default;
    virtual int Count() const = 0;
    // The value of a supplied cell under a role of treeroles.h (or Qt::DisplayRole).
    virtual QVariant Data(const TPlanNode *node, int column, int role) const = 0;
    virtual QVariant HeaderData(int column, int role) const = 0;
    // What the supplier adds to the main column: TreeRole::RowMark and RowMarkSign.
    virtual QVariant RowData(const TPlanNode *node, int role) const = 0;
};

// The item model of the learning-path tree: a thin layer over the document's TPlanTree. An
// invalid index is the top level; each index points at its TPlanNode. Fifteen columns; the
// cell values come from TCellTexts under the roles of treeroles.h.
class TPlanTreeModel : public QAbstractItemModel, private TPlanTreeObserver
{
    Q_OBJECT
public:
    static constexpr int kColumnCount = TCellTexts::kColumnCount;

    explicit TPlanTreeModel(TDesignerDocument &document, QObject *parent = nullptr);
    ~TPlanTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // Drops: the tree's own nodes, dropped files and virtual files, unless read-only. The view
    // places them itself; the model never takes dropped data.
    QStringList mimeTypes() const override;
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    Qt::DropActions supportedDropActions() const override;

    // The node of an index of this model, or of a proxy model over it (a filtered view).
    static TPlanNode *NodeOf(const QModelIndex &index);
    QModelIndex IndexOf(const TPlanNode *node, int column = 0) const;
    TCellTexts &Cells() { return m_cells; }
    // Appends the supplied columns (nullptr takes them away again); not owned, it must stay
    // until replaced. The columns come and go as inserted and removed columns.
    void SetExtraColumns(const TExtraTreeColumns *columns);
    const TExtraTreeColumns *ExtraColumns() const { return m_extra; }
    // The supplied columns' values changed: every row repaints them.
    void ExtraColumnsChanged();

Q_SIGNALS:
    // The program expanded the node.
    void expandRequested(const QModelIndex &index);

private:
    static TPlanNode *nodeAt(const QModelIndex &index)
    {
        return static_cast<TPlanNode *>(index.internalPointer());
    }
    void treeAboutToReset() override;
    void treeReset() override;
    void nodesAboutToInsert(TPlanNode *parent, int first, int last) override;
    void nodesInserted() override;
    void nodesAboutToRemove(TPlanNode *parent, int first, int last) override;
    void nodesRemoved() override;
    bool nodeAboutToMove(TPlanNode *node, TPlanNode *newParent, int destRow) override;
    void nodeMoved() override;
    void nodeChanged(TPlanNode *node) override;
    void nodeExpanded(TPlanNode *node) override;
    void layoutAboutToChange() override;
    void layoutChanged() override;

    TDesignerDocument &m_document;
    TCellTexts m_cells;
    QModelIndexList m_layoutIndexes;            // the persistent indexes while a reorder runs
    const TExtraTreeColumns *m_extra = nullptr; // not owned
};
