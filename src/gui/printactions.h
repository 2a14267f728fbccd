// SPDX-License-Identifier: MIT
#pragma once

#include "gui/treeprinter.h"

#include <QObject>
#include <functional>
#include <memory>

class QAction;
class QMainWindow;
class QPagedPaintDevice;
class QPrinter;
class QToolButton;
class TCourseBuilderTree;
class TDesignerDocument;

// Printing from the main window: the Print tool button (`PrintButtonClick`) and the node menu's
// print item (`PrintItemClick`) through the print dialog, and the File menu's Print…, Print
// Preview and Export PDF… — all painting through TTreePrinter. The print dialog offers all rows
// or the selection; the selection is preselected when two or more rows are selected (a single
// selected row is merely where the user last clicked), and the previews and PDF files follow
// the same rule. "Fit to page width" (File menu and the dialog's options) is kept in the
// settings.
class TPrintActions : public QObject
{
    Q_OBJECT
public:
    // Makes the printer of a job, or answers none when the system has no printer.
    using PrinterFactory = std::function<std::unique_ptr<QPrinter>()>;

    // Adds its commands to the window's File menu and connects the Print button and the node
    // menu's print item; owned by the window (Qt parent).
    TPrintActions(TDesignerDocument &document, TCourseBuilderTree &tree, QToolButton &printButton,
                  QMainWindow &window);
    ~TPrintActions() override;

    QAction *PrintAction() const { return m_print; }
    QAction *PreviewAction() const { return m_preview; }
    QAction *ExportPdfAction() const { return m_exportPdf; }
    QAction *FitToWidthAction() const { return m_fitToWidth; }
    // The settings key of "Fit to page width" (on by default).
    static QString FitToWidthKey();
    // Tests put a printer of their own in place of the system's.
    void SetPrinterFactory(PrinterFactory factory) { m_printerFactory = std::move(factory); }

    // Prints the tree onto the device: the selected rows only, or every shown row.
    TTreePrinter::Result PrintTree(QPagedPaintDevice &device, bool selectedOnly);
    // Whether the selection, rather than the whole tree, is printed without asking.
    bool SelectionPreselected() const;

public Q_SLOTS:
    void PrintButtonClick();
    void PrintItemClick();
    void PrintPreview();
    // Asks for a file name unless one is given.
    void ExportPdf(const QString &path = QString());

Q_SIGNALS:
    // A job went to the printer (tests and the status bar).
    void printed(int pages);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The printer after the print dialog was accepted, or none. The dialog offers the
    // selection when rows are selected and preselects it when selection is true; its answer
    // comes back in selection.
    std::unique_ptr<QPrinter> askPrinter(bool &selection);
    int selectedCount() const;
    TTreePrintLayout layoutOf() const;
    void updateEnabled();

    TDesignerDocument &m_document;   // not owned
    TCourseBuilderTree &m_tree;      // not owned
    QToolButton &m_printButton;      // not owned
    QMainWindow &m_window;           // not owned
    QAction *m_print = nullptr;      // owned by the window (Qt parent)
    QAction *m_preview = nullptr;    // owned by the window
    QAction *m_exportPdf = nullptr;  // owned by the window
    QAction *m_fitToWidth = nullptr; // owned by the window
    PrinterFactory m_printerFactory;
};
