// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <string>

class QAction;
class QTreeView;
class TCellTexts;
class TKorvataDesignerForm;

// File → Export CSV…: writes what the tree view shows now (its visible columns in their order,
// the grouping, the order and the filter of the view, collapsed nodes included) in the CSV form
// of the headless export.
class TViewExport : public QObject
{
    Q_OBJECT
public:
    // Adds "Export CSV..." to the window's File menu; owned by the window (Qt parent).
    explicit TViewExport(TKorvataDesignerForm &form);

    QAction *ExportAction() const { return m_action; }
    // Writes the view's table to path (asks for a path when empty); errors go to the window's
    // error dialog.
    void Export(const QString &path = QString());
    // The view's table; rowCount, when given, receives the number of rows below the header.
    static std::string ViewCsv(const QTreeView &view, const TCellTexts &cells,
                               int *rowCount = nullptr);

private:
    TKorvataDesignerForm &m_form; // not owned
    QAction *m_action;            // owned (Qt parent)
};
