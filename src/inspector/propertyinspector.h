// SPDX-License-Identifier: MIT
#pragma once

#include "propertyeditors/propertyeditor.h"
#include "props/propertytrustee.h"

#include <QElapsedTimer>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTreeView>
#include <functional>
#include <vector>

class TPropertyEditLink;
class TPropertyInspectorModel;

// The two-column property grid: one row per property editor of the inspected trustees (their
// common properties when there are several), child rows for sets, records and arrays. The
// value of the focused row is edited in place at once.
class TPropertyInspector : public QTreeView, public TPropertyEditorHost
{
    Q_OBJECT
public:
    explicit TPropertyInspector(QWidget *parent = nullptr);
    ~TPropertyInspector() override;

    // Replaces all rows with the editors of the trustees' common properties (not owned; they
    // must outlive the grid or be replaced first). An empty list empties the grid.
    void SetTrustees(const std::vector<TPropertyTrustee *> &trustees);
    const std::vector<TPropertyTrustee *> &Trustees() const { return m_trustees; }

    // Re-evaluates conditions and repaints; without an editor every row is re-initialised, with
    // an array editor its element rows are rebuilt.
    void RefreshAfterEdit(TPropertyEditor *editor);

    // The focused row's property name, and its description when it has one binding.
    QString PropertyName() const;
    QString PropertyDescription() const;

    QColor PropertyColor() const { return m_propertyColor; }
    void SetPropertyColor(const QColor &color);
    QColor ValueColor() const { return m_valueColor; }
    void SetValueColor(const QColor &color);
    bool NonDefaultsFirst() const { return m_nonDefaultsFirst; }
    void SetNonDefaultsFirst(bool on);
    // Width of the margin left of cell texts.
    int TextMargin() const { return m_textMargin; }
    void SetTextMargin(int margin);

    // Fixed widths of the name and value columns (otherwise the name column takes half the
    // width when the grid is first shown).
    void SetColumnWidths(int name, int value);

    TPropertyInspectorModel *InspectorModel() const { return m_model; }
    TPropertyEditLink *EditLink() const;
    // The focused row's editor, or null.
    TPropertyEditor *FocusedEditor() const;
    // The root row of a property (column 0), or an invalid index.
    QModelIndex IndexOfProperty(const QString &name) const;

    // Painted over a cell's background before its text (the node window fills the focused
    // value cell white).
    std::function<void(QPainter &, const QRect &, const QModelIndex &)> AfterCellPaint;

    // Moves the focus to the row above (-1) or below (+1) and starts its edit; false at the
    // first or last row.
    bool MoveFocus(int step);
    // Remembers the row and focuses it from the event loop (the value list's Up and Down).
    void PostFocus(const QModelIndex &row);
    // Inserts an element before an element row, or appends to an array row.
    void InsertElementAt(const QModelIndex &row, bool append);
    void DeleteElementAt(const QModelIndex &row);
    // Ends the current edit, storing its value; a failure is shown and false returned.
    bool EndEditing();
    void CancelEditing();

    // TPropertyEditorHost
    void EditorPropertyChanged(TPropertyEditor *editor, const QString &name) override;
    void EditorRefresh(TPropertyEditor *editor) override;
    void EditorElementsChanged(TPropertyEditor *arrayEditor) override;

    // Time since the grid's first left-button release after the current edit began.
    const QElapsedTimer &ReleaseTimer() const { return m_releaseTimer; }

Q_SIGNALS:
    // A value was stored (the property's name).
    void OnPropertyChanged(const QString &name);
    // The focus moved to a row.
    void OnEditNode();

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    void beginEdit(const QModelIndex &row);
    void refreshAfterStore();
    void onTrusteeChanged();
    void showError(const QString &message);
    void evaluateConditions();
    void dropLink();

    TPropertyInspectorModel *m_model;           // owned by this (Qt parent)
    std::vector<TPropertyTrustee *> m_trustees; // not owned
    std::vector<quint64> m_generations;         // of each trustee's property set when shown
    TPropertyChangeLink m_changeLink;
    QPointer<TPropertyEditLink> m_link; // owned; deleted later, it may be in an event
    QPersistentModelIndex m_pendingFocus;
    QColor m_propertyColor = Qt::black;
    QColor m_valueColor = QColor(0, 0, 128);
    bool m_nonDefaultsFirst = false;
    int m_textMargin = 4;
    bool m_linkBusy = false; // an editor operation is changing the trustee itself
    bool m_releaseSeen = false;
    bool m_columnsSized = false;
    QElapsedTimer m_releaseTimer;
};
