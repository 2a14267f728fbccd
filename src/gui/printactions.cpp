// SPDX-License-Identifier: MIT
#include "gui/printactions.h"

#include "content/projectinterface.h"
#include "document/designerdocument.h"
#include "gui/coursebuildertree.h"
#include "gui/eventboundary.h"
#include "gui/exportfile.h"
#include "gui/pdfreport.h"
#include "gui/plantreemodel.h"
#include "util/errors.h"
#include "util/regularfile.h"
#include "util/settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// Sends the tree, as its view shows it, to a printer, a print preview or a PDF file. The
// constructor makes the menu actions and keeps the output commands enabled along with the Print
// button. Both print commands get a printer from askPrinter() and hand it to PrintTree(), which
// the preview also calls for its pages; the PDF export builds its own TTreePrinter. Drawing runs
// under TPrintingState, and the checked state of the fit-to-width action is the one place the
// layout takes that choice from.
const QString kJobTitle = QStringLiteral("Korvata");

bool fitToWidthSetting()
{
    // Fitting to the width is on until the user has stored another choice.
    return SettingValue(TPrintActions::FitToWidthKey(), true).toBool();
}

std::unique_ptr<QPrinter> systemPrinter()
{
    // Without an installed printer there is nothing to offer, and askPrinter() then returns before
    // it opens a dialog.
    if (QPrinterInfo::availablePrinterNames().isEmpty())
        return nullptr;
    return std::make_unique<QPrinter>(QPrinter::HighResolution);
}

// The paper of the user's country: Letter in the Americas' letter countries, else A4.
QPageSize::PageSizeId defaultPaper()
{
    switch (QLocale().territory()) {
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
    case QLocale::Chile:
    case QLocale::Colombia:
    case QLocale::Philippines:
        return QPageSize::Letter;
    default:
        return QPageSize::A4;
    }
}

// The tree stops painting on screen and draws in its printing state while a job runs.
class TPrintingState
{
public:
    // Updates go off before the printing state goes on, so the changed look is not painted on
    // screen. The destructor sets both back without regard to their earlier values, so two of
    // these must not overlap on one tree.
    explicit TPrintingState(TCourseBuilderTree &tree) : m_tree(tree)
    {
        m_tree.setUpdatesEnabled(false);
        m_tree.SetPrinting(true);
    }
    // Undoes the steps in reverse order, also when an exception leaves the scope, as the failed
    // export in ExportPdf() does.
    ~TPrintingState()
    {
        m_tree.SetPrinting(false);
        m_tree.setUpdatesEnabled(true);
    }
    // A copy would end the printing state when it is destroyed, while the first object still needs
    // it.
    TPrintingState(const TPrintingState &) = delete;
    TPrintingState &operator=(const TPrintingState &) = delete;

private:
    TCourseBuilderTree &m_tree;
};
} // namespace

TPrintActions::TPrintActions(TDesignerDocument &document, TCourseBuilderTree &tree,
                             QToolButton &printButton, QMainWindow &window)
    : QObject(&window), m_document(document), m_tree(tree), m_printButton(printButton),
      m_window(window), m_printerFactory(systemPrinter)
{
    setObjectName(QStringLiteral("PrintActions"));
    m_print = new QAction(tr("&Print..."), &window);
    m_print->setObjectName(QStringLiteral("FilePrintItem"));
    m_print->setShortcut(QKeySequence::Print);
    m_preview = new QAction(tr("Print Pre&view"), &window);
    m_preview->setObjectName(QStringLiteral("FilePrintPreviewItem"));
    m_exportPdf = new QAction(tr("&Export PDF..."), &window);
    m_exportPdf->setObjectName(QStringLiteral("FileExportPdfItem"));
    connect(m_print, &QAction::triggered, this, &TPrintActions::PrintButtonClick);
    connect(m_preview, &QAction::triggered, this, &TPrintActions::PrintPreview);
    // The lambda drops the checked flag that triggered carries, as ExportPdf() takes a path;
    // called without one, it asks the user.
    connect(m_exportPdf, &QAction::triggered, this, [this] { ExportPdf(); });
    m_fitToWidth = new QAction(tr("&Fit to page width"), &window);
    m_fitToWidth->setObjectName(QStringLiteral("FileFitToWidthItem"));
    m_fitToWidth->setCheckable(true);
    // Set before the connection below, so that reading the setting does not write it back.
    m_fitToWidth->setChecked(fitToWidthSetting());
    connect(m_fitToWidth, &QAction::toggled, this,
            [](bool on) { OpenSettings()->setValue(FitToWidthKey(), on); });

    // The File menu is shared with the other file commands; it is made here when none exists.
    QMenuBar *bar = window.menuBar();
    auto *file = bar->findChild<QMenu *>(QStringLiteral("FileMenu"));
    if (!file) {
        file = bar->addMenu(tr("&File"));
        file->setObjectName(QStringLiteral("FileMenu"));
    }
    // Before Close and Quit when the menu has them, else at its end.
    QAction *before = nullptr;
    for (QAction *action : file->actions())
        if (action->objectName() == QLatin1String("FileCloseItem"))
            before = action;
    // The separator is inserted last, before the same action, and so lands between the new entries
    // and Close.
    if (before) {
        file->insertActions(before, {m_print, m_preview, m_exportPdf, m_fitToWidth});
        file->insertSeparator(before);
    } else {
        // The separator is left out of an empty menu, which would otherwise begin with one.
        if (!file->isEmpty())
            file->addSeparator();
        file->addActions({m_print, m_preview, m_exportPdf, m_fitToWidth});
    }

    connect(&printButton, &QToolButton::clicked, this, &TPrintActions::PrintButtonClick);
    // The filter reports changes of the button's enabled state to eventFilter(); the state it has
    // now is taken over by updateEnabled() at the end.
    printButton.installEventFilter(this);
    if (auto *item = window.findChild<QAction *>(QStringLiteral("PrintItem")))
        connect(item, &QAction::triggered, this, &TPrintActions::PrintItemClick);
    updateEnabled();
}

TPrintActions::~TPrintActions() = default;

bool TPrintActions::eventFilter(QObject *watched, QEvent *event)
{
    // The menu's print commands are available exactly when the Print button is.
    if (event->type() == QEvent::EnabledChange)
        updateEnabled();
    // The event is passed on, so the button still handles the change itself.
    return QObject::eventFilter(watched, event);
}

void TPrintActions::updateEnabled()
{
    const bool enabled = m_printButton.isEnabled();
    // The fit-to-width action is left out: it is a setting and stays available when nothing can be
    // printed.
    for (QAction *action : {m_print, m_preview, m_exportPdf})
        action->setEnabled(enabled);
}

QString TPrintActions::FitToWidthKey()
{
    return QStringLiteral("Print/FitToPageWidth");
}

int TPrintActions::selectedCount() const
{
    // Whole rows are counted, not cells, and a view without a selection model counts as nothing
    // selected.
    const QItemSelectionModel *selection = m_tree.selectionModel();
    return selection ? int(selection->selectedRows().size()) : 0;
}

bool TPrintActions::SelectionPreselected() const
{
    // One selected row does not count as a choice of what to print: with 1 the whole tree is
    // proposed, with 2 the selection.
    return selectedCount() >= 2;
}

TTreePrintLayout TPrintActions::layoutOf() const
{
    TTreePrintLayout layout = TTreePrinter::LayoutOf(m_tree);
    // The user's choice replaces whatever the layout read from the view holds.
    layout.fitToWidth = m_fitToWidth->isChecked();
    return layout;
}

TTreePrinter::Result TPrintActions::PrintTree(QPagedPaintDevice &device, bool selectedOnly)
{
    // Declared first so that it is in force while the layout is read and the rows are drawn, and
    // ends after the printer object is gone.
    const TPrintingState printing(m_tree);
    // The rows come from the view, which may show the model through a filter.
    const TTreePrinter printer(*m_tree.model(), *m_tree.Delegate(), layoutOf());
    return printer.Print(device, selectedOnly ? TTreePrinter::SelectedRows(m_tree)
                                              : TTreePrinter::ShownRows(m_tree));
}

// selection goes in as the proposal and comes out as the user's choice. The result is null when
// there is no printer or the user cancels; selection and the stored setting are then unchanged.
std::unique_ptr<QPrinter> TPrintActions::askPrinter(bool &selection)
{
    std::unique_ptr<QPrinter> printer = m_printerFactory ? m_printerFactory() : nullptr;
    if (!printer)
        return nullptr;
    QPrintDialog dialog(printer.get(), &m_window);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    const bool any = selectedCount() > 0;
    dialog.setOption(QAbstractPrintDialog::PrintSelection, any);
    // The proposal holds only if rows are selected: PrintItemClick() passes true, yet with no
    // selection the dialog starts on all pages.
    printer->setPrintRange(selection && any ? QPrinter::Selection : QPrinter::AllPages);

    auto *options = new QWidget;
    options->setObjectName(QStringLiteral("PrintTreeOptions"));
    options->setWindowTitle(tr("Tree"));
    auto *fit = new QCheckBox(tr("Fit to page width"), options);
    fit->setObjectName(QStringLiteral("FitToWidthBox"));
    fit->setChecked(m_fitToWidth->isChecked());
    auto *layout = new QVBoxLayout(options);
    layout->addWidget(fit);
    layout->addStretch();
    dialog.setOptionTabs({options});

    if (dialog.exec() != QDialog::Accepted)
        return nullptr;
    // The box is read while the dialog still exists. Setting the action also stores the choice,
    // through its toggled connection, and must come before PrintTree() reads it in layoutOf().
    m_fitToWidth->setChecked(fit->isChecked());
    selection = printer->printRange() == QPrinter::Selection;
    return printer;
}

void TPrintActions::PrintButtonClick()
{
    bool selection = SelectionPreselected();
    std::unique_ptr<QPrinter> printer = askPrinter(selection);
    if (!printer)
        return;
    printer->setDocName(kJobTitle);
    const TTreePrinter::Result result = PrintTree(*printer, selection);
    Q_EMIT printed(result.pages);
}

void TPrintActions::PrintItemClick()
{
    // The node menu prints the nodes it was opened on, unless the user asks for all.
    bool selection = true;
    std::unique_ptr<QPrinter> printer = askPrinter(selection);
    if (!printer)
        return;
    // Paints the area the dialog covered at once, before PrintTree() turns the tree's updates off
    // and keeps the event loop waiting.
    m_window.repaint();
    TCourse &course = m_document.Course();
    // The job is named after the open course; without one the name stays empty.
    printer->setDocName(course.IsOpen() ? course.Project().Title() : QString());
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const TTreePrinter::Result result = PrintTree(*printer, selection);
    QApplication::restoreOverrideCursor();
    Q_EMIT printed(result.pages);
}

void TPrintActions::PrintPreview()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(kJobTitle);
    // No printer has been asked for here, so the paper follows the user's locale.
    printer.setPageSize(QPageSize(defaultPaper()));
    QPrintPreviewDialog dialog(&printer, &m_window);
    dialog.setObjectName(QStringLiteral("PrintPreviewDialog"));
    // Decided once, before the dialog opens, so every repaint of the preview makes the same choice
    // between selection and whole tree.
    const bool selectedOnly = SelectionPreselected();
    // The dialog asks again whenever its page setup changes, and the tree is then laid out anew
    // for the printer it passes.
    connect(&dialog, &QPrintPreviewDialog::paintRequested, this,
            [this, selectedOnly](QPrinter *target) { PrintTree(*target, selectedOnly); });
    dialog.exec();
}

void TPrintActions::ExportPdf(const QString &path)
{
    const QString archive = m_document.ArchiveFile();
    // A path given by the caller skips the file dialog; an empty result means there is no target,
    // and nothing is written.
    const QString target = !path.isEmpty()
                               ? path
                               : AskExportFile(&m_window, m_document, tr("Export PDF"),
                                               QStringLiteral(".pdf"), tr("PDF files (*.pdf)"));
    if (target.isEmpty())
        return;
    Guarded(&m_window, [&] {
        // A document without an archive file passes an empty list, not a list with an empty name.
        // The check comes before the tree enters its printing state.
        CheckOutputFile(target, archive.isEmpty() ? QStringList() : QStringList{archive});
        const TPrintingState printing(m_tree);
        const TTreePrinter printer(*m_tree.model(), *m_tree.Delegate(), layoutOf());
        QString error;
        const TTreePrinter::Result result =
            WritePdfReport(target, printer,
                           SelectionPreselected() ? TTreePrinter::SelectedRows(m_tree)
                                                  : TTreePrinter::ShownRows(m_tree),
                           ReportPageLayout(defaultPaper()), kJobTitle, &error);
        // No pages means the report failed, with the reason in error. The throw skips the printed
        // signal and gives the tree its screen state back on the way out.
        if (result.pages == 0)
            throw EStreamError(error);
        Q_EMIT printed(result.pages);
    });
}
