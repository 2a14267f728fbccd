// SPDX-License-Identifier: MIT
// The menu bar of the main window and the node context menu.
#include "gui/coursebuildertree.h"
#include "gui/dragoutfolder.h"
#include "gui/editactions.h"
#include "gui/eventboundary.h"
#include "gui/externaldrop.h"
#include "gui/findbar.h"
#include "gui/inspectoractions.h"
#include "gui/korvatadesignerform.h"
#include "gui/launchactions.h"
#include "gui/plantreemodel.h"

#include "util/settings.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSettings>
#include <QToolBar>
#include <QTreeView>

namespace {
// Fills the main window's menu bar and the menu on a tree node, and keeps the list of recent
// files. createMenuBar makes the edit actions first, because the Edit menu, the drop handlers, the
// node menu and createTools use them. createTools relies on the finished bar: it puts its menu
// before the last one, which must be Help. Opening from the File menu or the recent list ends in
// OpenFile, which asks about unsaved changes, opens the file and rewrites the stored list; the
// recent menu reads that list again when it is about to show.
const QString kRecentKey = QStringLiteral("Window/RecentFiles");
const QString kShowAllKey = QStringLiteral("Window/ShowAllButtons");
constexpr int kRecentCount = 10;
} // namespace

void TKorvataDesignerForm::createMenuBar()
{
    m_editActions = new TEditActions(m_document, *m_tree, *m_model, this);
    m_fileMenu = createFileMenu();
    // The item only passes the click on, so the reset has a single implementation; trigger does
    // nothing while the target action is disabled.
    connect(m_resetMenuItem, &QAction::triggered, m_editActions,
            [this] { m_editActions->ResetAction()->trigger(); });

    QMenu *edit = menuBar()->addMenu(tr("&Edit"));
    m_editActions->FillEditMenu(edit);

    QMenu *view = menuBar()->addMenu(tr("&View"));
    view->setObjectName(QStringLiteral("ViewMenu")); // found by the results dock
    QMenu *grouping = view->addMenu(tr("&Grouping"));
    grouping->addAction(m_groupByCourses);
    grouping->addAction(m_groupByUsers);
    view->addAction(m_showIDsItem);
    // The header's column menu, filled when a file is loaded.
    m_headerPopupMenu->setTitle(tr("C&olumns"));
    view->addMenu(m_headerPopupMenu);
    view->addSeparator();
    view->addAction(tr("&Expand All"), m_tree, &TCourseBuilderTree::ExpandAll);
    view->addAction(tr("&Collapse All"), m_tree, &TCourseBuilderTree::CollapseAll);
    // Owned by the window (Qt parent).
    (new TFindBar(m_document, *m_tree, *m_model, *this))->AddMenuActions(edit, view);
    view->addSeparator();
    QAction *showAll = view->addAction(tr("Show All Tool Buttons"));
    showAll->setCheckable(true);
    // Set before the connection is made, so that restoring the stored choice does not write it
    // back.
    showAll->setChecked(SettingValue(kShowAllKey, false).toBool());
    connect(showAll, &QAction::toggled, this, [this](bool on) {
        OpenSettings()->setValue(kShowAllKey, on);
        for (TToolButtonId id :
             {tbClear, tbInfo, tbSave, tbOption, tbProperty, tbBaggage, tbPlayer})
            m_buttonActions[id]->setVisible(on || id == tbGroup || id == tbPrint);
        for (QAction *separator : m_separators)
            separator->setVisible(on);
    });

    QMenu *help = menuBar()->addMenu(tr("&Help"));
    help->addAction(tr("&About"), this, [this] {
        QMessageBox::about(this, tr("About Korvata Designer"), AboutText());
    });

    connect(m_tree, &TCourseBuilderTree::nodesDropped, m_editActions, &TEditActions::DropSelection);
    // Drops from outside, and the files of earlier sessions' drags out of the tree.
    connect(m_tree, &TCourseBuilderTree::externalDropped,
            new TExternalDrop(m_document, *m_editActions, this), &TExternalDrop::Drop);
    TDragOutFolder::RemoveStaleSessions();

    // With this policy Qt emits customContextMenuRequested instead of calling the tree's own
    // context menu handler.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            &TKorvataDesignerForm::showNodeMenu);
}

QString TKorvataDesignerForm::AboutText()
{
    // QStringLiteral needs a string literal at compile time, so KORVATA_VERSION has to be defined
    // as a quoted string.
    return tr("Korvata Designer %1\nLearning paths and learning plans.")
        .arg(QStringLiteral(KORVATA_VERSION));
}

// Runs after createMenuBar: it dereferences m_editActions and needs at least one menu in the bar.
// The inspector actions come first, because the launch actions are then connected to their signal
// and follow the package list of the inspected plan.
void TKorvataDesignerForm::createTools()
{
    m_inspectorActions =
        new TInspectorActions(m_document, *m_tree, *m_editActions, *m_buttons[tbProperty], *this);
    m_launchActions = new TLaunchActions(m_document, *m_buttons[tbPlayer], *m_buttons[tbBaggage],
                                         *statusBar(), *m_progressBar, this);
    connect(m_inspectorActions, &TInspectorActions::playerBaggagesChanged, m_launchActions,
            &TLaunchActions::SetPlayerBaggages);

    // Before Help, the last menu.
    auto *tools = new QMenu(tr("&Tools"), this);
    tools->addAction(m_inspectorActions->PropertiesAction());
    tools->addAction(m_launchActions->PlayerAction());
    tools->addAction(m_launchActions->BaggageAction());
    // insertMenu places a menu before a given action, and the last action of the bar is the one of
    // the last menu added.
    menuBar()->insertMenu(menuBar()->actions().constLast(), tools);
}

QMenu *TKorvataDesignerForm::createFileMenu()
{
    QMenu *file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("FileMenu")); // found by the printing actions
    QAction *open = file->addAction(tr("&Open..."), this, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, tr("Open"), QString(),
            tr("Courses and plans (*.bag *.zip *.xml);;All files (*)"));
        // An empty path means that the dialog was cancelled.
        if (!path.isEmpty())
            OpenFile(path);
    });
    open->setShortcut(QKeySequence::Open);
    m_recentMenu = file->addMenu(tr("Open &Recent"));
    connect(m_recentMenu, &QMenu::aboutToShow, this, &TKorvataDesignerForm::fillRecentMenu);
    QAction *save = file->addAction(tr("&Save"), this, &TKorvataDesignerForm::SaveButtonClick);
    save->setShortcut(QKeySequence::Save);
    // Nothing is modified at the start; afterwards the document's modifiedChanged signal switches
    // the item on and off.
    save->setEnabled(false);
    connect(&m_document, &TDesignerDocument::modifiedChanged, save, &QAction::setEnabled);
    QAction *saveAs = file->addAction(tr("Save &As..."), this, &TKorvataDesignerForm::SaveAsClick);
    saveAs->setObjectName(QStringLiteral("FileSaveAsItem"));
    saveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    saveAs->setEnabled(false);
    // Only a plan archive is saved under another name.
    connect(&m_document, &TDesignerDocument::archiveOpened, saveAs,
            [saveAs] { saveAs->setEnabled(true); });
    connect(&m_document, &TDesignerDocument::cleared, saveAs,
            [saveAs] { saveAs->setEnabled(false); });
    file->addSeparator();
    QAction *close = file->addAction(tr("C&lose"), this, [this] {
        // Closing the files asks about unsaved changes first, like closing the window.
        if (FormCloseQuery())
            Guarded(this, [this] {
                // The question about unsaved changes has been answered by now, so the modified
                // mark is taken away before the files are.
                m_document.SetModified(false);
                m_document.ClearAll();
            });
    });
    close->setObjectName(QStringLiteral("FileCloseItem")); // found by the later File items
    close->setShortcut(QKeySequence::Close);
    // Quit closes the window instead of ending the application directly, so that the window's
    // close event is handled first.
    QAction *quit = file->addAction(tr("&Quit"), this, &QWidget::close);
    quit->setShortcut(QKeySequence::Quit);
    return file;
}

// When the user cancels at the question about unsaved changes, neither the document nor the recent
// files are touched. The question is left out when nothing is modified.
void TKorvataDesignerForm::OpenFile(const QString &path)
{
    if (m_document.Modified() && !FormCloseQuery())
        return;
    // A file that opened goes first in the recent files; one that failed leaves them.
    const int errors = m_document.ErrorCount();
    // Set as the last step inside the guarded call, so it stays false when opening breaks off
    // early.
    bool opened = false;
    Guarded(this, [&] {
        OpenCommandFiles({path});
        opened = QFileInfo(path).isFile() && m_document.ErrorCount() == errors;
    });
    std::unique_ptr<QSettings> settings = OpenSettings();
    QStringList recent = settings->value(kRecentKey).toStringList();
    // The absolute path makes a file opened once by a relative and once by a full path a single
    // entry.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Removed first and then put in front, a file moves up instead of appearing twice: with A, B,
    // C stored, opening C gives C, A, B. With ten other files stored, the oldest falls off the
    // end.
    recent.removeAll(absolute);
    if (opened)
        recent.prepend(absolute);
    settings->setValue(kRecentKey, recent.mid(0, kRecentCount));
    focusTree();
}

void TKorvataDesignerForm::fillRecentMenu()
{
    // The menu is rebuilt each time it opens, so it follows what OpenFile stored since; clear also
    // deletes the old actions, which the menu owns.
    m_recentMenu->clear();
    const QStringList recent = SettingValue(kRecentKey, QStringList()).toStringList();
    for (const QString &path : recent)
        m_recentMenu->addAction(path, this, [this, path] { OpenFile(path); });
    m_recentMenu->setEnabled(true);
    if (recent.isEmpty())
        m_recentMenu->addAction(tr("(none)"))->setEnabled(false);
}

void TKorvataDesignerForm::showNodeMenu(const QPoint &pos)
{
    // A click beside the rows finds no node and gets no menu.
    if (!TPlanTreeModel::NodeOf(m_tree->indexAt(pos)))
        return;
    QMenu menu(this);
    m_editActions->FillNodeMenu(&menu, m_printItem);
    // For a scroll area such as the tree the position is given in coordinates of the viewport, not
    // of the whole widget; mapped from the widget, the menu would be off by the height of the
    // header. exec returns when the menu closes, so the menu can live on the stack.
    menu.exec(m_tree->viewport()->mapToGlobal(pos));
}
