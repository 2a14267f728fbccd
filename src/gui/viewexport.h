// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <functional>
#include <string>

class QAction;
class QMenu;
class QTreeView;
class QWidget;
class TCellTexts;
class TCourseBuilderTree;
class TDesignerDocument;
class TPlanTreeModel;

// File → Export CSV…: writes what the tree view shows now (its visible columns in their order,
// the grouping, the order and the filter of the view, collapsed nodes included) in the CSV form
// of the headless export.
class TViewExport : public QObject
{
    Q_OBJECT
public:
    // Shows a message in the window's status bar.
    using StatusSink = std::function<void(const QString &text)>;

    // Adds "Export CSV..." to the window's File menu; owned by the window (Qt parent).
    TViewExport(TDesignerDocument &document, TCourseBuilderTree &tree, TPlanTreeModel &model,
                QMenu &fileMenu, StatusSink showStatus, QWidget &window);

    QAction *ExportAction() const { return m_action; }
    // Writes the view's table to path (asks for a path when empty); errors go to the window's
    // error dialog.
    void Export(const QString &path = QString());
    // The view's table; rowCount, when given, receives the number of rows below the header.
    static std::string ViewCsv(const QTreeView &view, const TCellTexts &cells,
                               int *rowCount = nullptr);

private:
    TDesignerDocument &m_document; // not owned
    TCourseBuilderTree &m_tree;    // not owned
    TPlanTreeModel &m_model;       // not owned
    StatusSink m_showStatus;
    QWidget &m_window; // not owned
    QAction *m_action; // owned (Qt parent)
};
