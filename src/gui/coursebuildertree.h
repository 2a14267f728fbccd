// SPDX-License-Identifier: MIT
#pragma once

#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeView>

class TDesignerDocument;
class TCourseBuilderTreeDelegate;
class TCourseBuilderTreeHeader;
class TPlanNode;
class TPlanTreeModel;

// The learning-path tree (`CourseBuilderTree`): a tree view over the document's item model with
// the owner-drawn header and cells, the level bands in the indentation, the separator lines
// between top-level rows and sorting of the plan top nodes by a header click.
class TCourseBuilderTree : public QTreeView
{
    Q_OBJECT
public:
    static constexpr int kIndent = 12;
    // The colour of the selection while the tree has no focus.
    static constexpr QRgb kUnfocusedSelection = 0xFFA9A397; // red 169, green 163, blue 151
    static constexpr int kChangeDelayMs = 300;

    explicit TCourseBuilderTree(TDesignerDocument &document, QWidget *parent = nullptr);

    TCourseBuilderTreeHeader *Header() const { return m_header; }
    TCourseBuilderTreeDelegate *Delegate() const { return m_delegate; }

    // `CourseBuilderTreeHeaderClick`: a left click on a sortable column makes it the sort
    // column (ascending) or inverts the direction when it already is; a click on another column
    // removes the sort column. The plan top nodes are sorted when column or direction changed.
    void HeaderClick(int column, Qt::MouseButton button);
    int SortColumn() const;
    bool SortDescending() const;
    // Makes column the sort column with the direction and sorts (an unsortable column: none).
    void SetSort(int column, bool descending);

    // The tree model the view shows, directly or through a filter model.
    TPlanTreeModel *PlanModel() const;
    // The view's index of a node; invalid when the view does not show it (filtered out).
    QModelIndex ViewIndexOf(const TPlanNode *node) const;
    // Makes node the current node with its path expanded; false when the view does not show it.
    bool GoTo(const TPlanNode *node);

    // Expands index and every node below it that has children (the * key), laying out the
    // rows once at the end.
    void ExpandSubtree(const QModelIndex &index);
    // View → Expand All: every row of the model open. The view then knows that it is fully
    // expanded until a row closes or new rows come in (AllExpanded), so that whoever keeps the
    // expansion need not ask row by row.
    void ExpandAll();
    // View → Collapse All: every row closed at once, without a signal per row.
    void CollapseAll();
    bool AllExpanded() const { return m_allExpanded; }

    void setModel(QAbstractItemModel *model) override;

    // Drawing for the printer: no cell backgrounds, silver header cells.
    void SetPrinting(bool printing);

    // The drop mark now shown while a drag is over the tree: a line of two pixels where the
    // dropped nodes go between two rows (its left end at the depth they go to), or a frame
    // around the row they go into. Empty while nothing would be dropped.
    struct DropMark
    {
        QRect rect; // viewport coordinates
        bool frame = false;
    };
    DropMark DropIndicator() const;
    // The drop mode at a point of the viewport over a row: 1 above, 2 on, 3 below.
    int DropModeAt(const QPoint &pos) const;
    // The path of a drag of this tree's selected nodes: over a point of the viewport (the mark
    // follows), and the drop there, which places the nodes where the mark showed them.
    void DragSelectionOver(const QPoint &pos);
    void DropSelectionAt(const QPoint &pos, bool copy);

Q_SIGNALS:
    // Nodes of this tree were dropped on target: drop mode 1 above, 2 on, 3 below; copy with
    // Ctrl held. The window runs the edit.
    void nodesDropped(const QModelIndex &target, int dropMode, bool copy);
    // Data from outside the tree was dropped on target (invalid: empty space) with drop mode 1
    // above, 2 on, 3 below, 0 nowhere. The data lives only while the signal is handled.
    void externalDropped(const QModelIndex &target, int dropMode, const QMimeData *data);
    // The current node changed and stayed for 300 milliseconds.
    void currentNodeChanged(const QModelIndex &current);
    // The current index or the selection changed at once, whichever model the view shows
    // (the tree model or the filter model, each with its own selection model).
    void currentIndexChanged(const QModelIndex &current);
    void rowSelectionChanged(const QItemSelection &selected);

protected:
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override;
    void drawBranches(QPainter *painter, const QRect &rect,
                      const QModelIndex &index) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void selectionChanged(const QItemSelection &selected,
                          const QItemSelection &deselected) override;

private:
    void sortPlans();
    void endDrop();
    // The mark for a drag over pos (accepted: the view would take the drop there).
    void markDrop(const QPoint &pos, bool accepted, bool own);
    // The last row the view shows of index's subtree (index itself when collapsed).
    QModelIndex lastShownRow(QModelIndex index) const;
    // The right edge of the rightmost visible column, in viewport coordinates.
    int rightmostColumnEdge() const;

    TDesignerDocument &m_document;
    TCourseBuilderTreeHeader *m_header;     // owned by the view
    TCourseBuilderTreeDelegate *m_delegate; // owned (Qt parent)
    QTimer m_changeTimer;
    // A collapsed row under a drag opens after a while; an open one stays open.
    QTimer m_dragExpandTimer;
    bool m_printing = false;
    bool m_allExpanded = false;
    QList<QMetaObject::Connection> m_modelConnections;
    // The row under a drag and where the drop would go, for the drop indicator.
    QPersistentModelIndex m_dropIndex;
    int m_dropMode = 0;
    bool m_dropOwn = false; // the drag carries this tree's nodes
};
