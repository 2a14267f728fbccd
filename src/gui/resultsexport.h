// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <functional>

class QAction;
class QMenu;
class QWidget;
class TDesignerDocument;
class TResultsExportDialog;
struct TGradebookOptions;

// File → Export Results…: the learners' results of the open plans in the forms schools'
// systems import, the same bytes as "export --format", written with the window's safe saving.
class TResultsExport : public QObject
{
    Q_OBJECT
public:
    using StatusSink = std::function<void(const QString &text)>;

    // Adds "Export Results..." after "Export CSV..." in the File menu; owned by the window.
    TResultsExport(TDesignerDocument &document, QMenu &fileMenu, StatusSink showStatus,
                   QWidget &window);

    QAction *ExportAction() const { return m_action; }
    // Shows the choices (not blocking); an accepted dialog writes the file.
    void Ask();
    // Writes the results file; errors go to the window's error dialog.
    void Export(const TGradebookOptions &options, const QString &learnerMap, const QString &path);

private:
    TDesignerDocument &m_document; // not owned
    StatusSink m_showStatus;
    QWidget &m_window; // not owned
    QAction *m_action; // owned (Qt parent)
};
