// SPDX-License-Identifier: MIT
#include "gui/korvatadesignerform.h"

#include "gui/columnsettings.h"
#include "gui/coursebuildertree.h"

#include "document/plangrouping.h"
#include "gui/archivewatch.h"
#include "gui/comparisonactions.h"
#include "gui/coursebuildertreeheader.h"
#include "gui/eventboundary.h"
#include "gui/findbar.h"
#include "gui/idlememoryrelease.h"
#include "gui/launchactions.h"
#include "gui/loadtiming.h"
#include "gui/plantreemodel.h"
#include "gui/printactions.h"
#include "gui/resultsdock.h"
#include "gui/resultsexport.h"
#include "gui/updateplansactions.h"
#include "gui/viewexport.h"
#include "gui/windowmessages.h"
#include "gui/windowsettings.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

namespace {
// Used for the window title, the application display name and the caption of the Info message.
const QString kTitle = QStringLiteral("Korvata Designer");

// createToolBar reads this table by index, so a new value in TToolButtonId needs its row at the
// same position. A missing last row would compile and leave null strings, giving a button without
// name and caption.
struct ButtonSpec
{
    const char *objectName;
    const char *caption;
    // The number goes into the button's dynamic property "imageIndex". It does not follow the
    // button order: Save is button 0 with image 4, Print is button 2 with image 0.
    int imageIndex;
};
// Caption and image index of each tool button, in the order of TToolButtonId.
const ButtonSpec kButtons[tbButtonCount] = {
    {"SaveButton", "Save", 4},           {"GroupButton", "Grouping", 1},
    {"PrintButton", "Print", 0},         {"ClearButton", "Clear", 2},
    {"InfoButton", "Info", 3},           {"OptionButton", "Options", 6},
    {"PropertyButton", "Properties", 7}, {"BaggageButton", "Baggage", 5},
    {"PlayerButton", "Player", 8},
};
// Widths in pixels, indexed by TStatusPanel: the progress text gets 200, the baggage list 50.
const int kPanelWidths[4] = {200, 100, 100, 50};
} // namespace

// The messages are registered before the window is built, because event() compares the type of
// each incoming event with a registered one. The arguments lose their first entry, the program
// path, and are kept until the first paint leads to their dispatch.
TKorvataDesignerForm::TKorvataDesignerForm(QWidget *parent) : QMainWindow(parent)
{
    RegisterWindowMessages();
    m_arguments = QCoreApplication::arguments().mid(1);
    FormCreate();
}

// Left to Qt's parent ownership, the view and the model would be deleted in the base class
// destructor. By then m_document, a member held by value, is already gone, so both are deleted
// here while it still exists.
TKorvataDesignerForm::~TKorvataDesignerForm()
{
    // The view goes before the model, the model before the document it observes.
    delete m_tree;
    m_tree = nullptr;
    delete m_model;
    m_model = nullptr;
}

// Builds the window in dependency order: view and model, then menus, tool bar, status bar and
// tools, then the document's signals, and last the helpers that take references to those parts.
// The helpers are handed dereferenced pointers such as m_fileMenu and m_editActions, so moving one
// of them up would dereference null.
void TKorvataDesignerForm::FormCreate()
{
    setObjectName(QStringLiteral("KorvataDesignerForm"));
    TWindowSettings::RestoreWindow(*this, QSize(805, 457));
    setMinimumSize(20, 20);

    m_tree = new TCourseBuilderTree(m_document, this);
    m_tree->setAccessibleName(tr("Learning path"));
    m_model = new TPlanTreeModel(m_document, this);
    m_tree->setModel(m_model);
    setCentralWidget(m_tree);
    TLoadTiming::InstallIfRequested(m_document, *m_tree->viewport(), this);
    new TIdleMemoryRelease(m_document, this);

    // The menus come before the tool bar, since createToolBar attaches the grouping and options
    // menus to their buttons.
    createMenus();
    createMenuBar();
    createToolBar();
    createStatusBar();
    createTools();

    // Only Grouping and Print stay visible; the hidden buttons keep their enabled state.
    for (TToolButtonId id : {tbClear, tbInfo, tbSave, tbOption, tbProperty, tbBaggage, tbPlayer})
        m_buttonActions[id]->setVisible(false);
    for (QAction *separator : m_separators)
        separator->setVisible(false);
    m_progressBar->setVisible(false);

    setWindowTitle(kTitle);
    QApplication::setApplicationDisplayName(kTitle);
    m_toolBar->setFont(QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    // Matches the "Show IDs" item, which starts unchecked.
    m_document.SetShowIDs(false);

    // The header stays hidden until SetupColumns has given it texts and widths.
    m_tree->header()->setVisible(false);
    AddCategoryColumns();
    m_tree->setFocus();

    connect(&m_document, &TDesignerDocument::statusMessage, this,
            [this](const QString &text) { setPanelText(spProgress, text); });
    connect(&m_document, &TDesignerDocument::baggageListShown, this,
            [this](const QString &list) { setPanelText(spBaggage, list); });
    // Panel 2 shows whichever of the two states changed last.
    connect(&m_document, &TDesignerDocument::modifiedChanged, this, [this](bool modified) {
        m_buttons[tbSave]->setEnabled(modified);
        setPanelText(spState, modified ? QStringLiteral("Modified") : QString());
    });
    connect(&m_document, &TDesignerDocument::readOnlyChanged, this, [this](bool readOnly) {
        setPanelText(spState, readOnly ? QStringLiteral("Read Only") : QString());
    });
    connect(&m_document, &TDesignerDocument::progress, this, [this](int max, int pos) {
        m_progressBar->setRange(0, max);
        m_progressBar->setValue(pos);
    });
    // Busy periods may nest, and Qt keeps override cursors on a stack, so each start needs its own
    // restore. With on, on, off, off the depth runs 1, 2, 1, 0, and a pending view state is
    // applied at the final 0. An "off" without a matching "on" is ignored, which keeps it from
    // popping a cursor set by someone else.
    connect(&m_document, &TDesignerDocument::busyChanged, this, [this](bool on) {
        if (on) {
            ++m_waitCursorDepth;
            QApplication::setOverrideCursor(Qt::WaitCursor);
        } else if (m_waitCursorDepth > 0) {
            --m_waitCursorDepth;
            QApplication::restoreOverrideCursor();
            if (m_waitCursorDepth == 0 && m_viewStatePending)
                applyViewState();
        }
    });
    // Save is absent from these lists because modifiedChanged alone drives it here.
    connect(&m_document, &TDesignerDocument::cleared, this, [this] {
        setButtonsEnabled({tbGroup, tbProperty, tbPrint, tbClear, tbInfo, tbOption}, false);
    });
    // An opened course enables just Options and Properties; Grouping, Print, Clear, Info and
    // Baggage wait for archiveOpened.
    connect(&m_document, &TDesignerDocument::courseOpened, this, [this] {
        setButtonsEnabled({tbOption, tbProperty}, true);
    });
    connect(&m_document, &TDesignerDocument::archiveOpened, this, [this] {
        setButtonsEnabled({tbBaggage, tbOption, tbGroup, tbProperty, tbPrint, tbClear, tbInfo},
                          true);
    });
    connect(&m_document, &TDesignerDocument::columnsSetupRequested, this,
            &TKorvataDesignerForm::SetupColumns);
    // Reading an archive resets the model once per plan: while the document is busy the view's
    // state is applied once at the end, not by a walk of the growing tree per plan.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { m_viewStateFresh = false; });
    // A reset during busy work just marks the state as pending, and the busyChanged handler above
    // catches up when the depth returns to 0.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_viewStateFresh = false;
        if (m_waitCursorDepth > 0)
            m_viewStatePending = true;
        else
            applyViewState();
    });
    // The index belongs to m_model, while the view may show that model through a filter. Going
    // through the node gives an index that is valid in the view.
    connect(m_model, &TPlanTreeModel::expandRequested, this, [this](const QModelIndex &index) {
        m_tree->expand(m_tree->ViewIndexOf(TPlanTreeModel::NodeOf(index)));
    });
    // Owned by the window (Qt parent).
    new TPrintActions(m_document, *m_tree, *m_buttons[tbPrint], *this);
    // Kept in a member because the Save and Save As commands and the question on closing store the
    // archive through it.
    m_archiveWatch = new TArchiveWatch(
        m_document, *m_tree, *m_groupByUsers,
        [this](const QStringList &files) { OpenCommandFiles(files); }, *this);
    // Created before the comparison actions, which take a reference to it.
    auto *results = new TResultsDock(m_document, *m_tree, *m_model, *this);
    new TViewExport(
        m_document, *m_tree, *m_model, *m_fileMenu,
        [this](const QString &text) { setPanelText(spProgress, text); }, *this);
    new TResultsExport(
        m_document, *m_fileMenu, [this](const QString &text) { setPanelText(spProgress, text); },
        *this);
    new TUpdatePlansActions(m_document, *m_editActions, *m_fileMenu, *statusBar(), *this);
    (new TComparisonActions(
         m_document, *m_tree, *m_model, *results, *findChild<TFindBar *>(),
         [this](const QString &text) { setPanelText(spProgress, text); }, *this))
        ->AddMenuActions(*m_fileMenu, *menuBar()->findChild<QMenu *>(QStringLiteral("ViewMenu"),
                                                                     Qt::FindDirectChildrenOnly));
    // Runs at the very end, when the tool bar and the docks whose state may be restored exist.
    TWindowSettings::RestoreState(*this);
}

void TKorvataDesignerForm::createToolBar()
{
    m_toolBar = new QToolBar(tr("ToolBar"), this);
    m_toolBar->setObjectName(QStringLiteral("ToolBar"));
    m_toolBar->setFixedHeight(46);
    m_toolBar->setMovable(false);
    m_toolBar->setFloatable(false);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    // A separator is added before the button of the same pass, so the groups are Save, Grouping,
    // Print, Clear, then Info, Options, Properties, then Baggage, Player.
    for (int i = 0; i < tbButtonCount; ++i) {
        if (i == tbInfo)
            m_separators[0] = m_toolBar->addSeparator();
        if (i == tbBaggage)
            m_separators[1] = m_toolBar->addSeparator();
        auto *button = new QToolButton(m_toolBar);
        button->setObjectName(QString::fromLatin1(kButtons[i].objectName));
        button->setText(QString::fromLatin1(kButtons[i].caption));
        button->setToolTip(button->text());
        button->setProperty("imageIndex", kButtons[i].imageIndex);
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setMinimumSize(62, 44);
        button->setFixedHeight(44);
        // Buttons start disabled and are enabled as the document reports an opened course, an
        // opened archive or a change.
        button->setEnabled(false);
        m_buttons[i] = button;
        m_buttonActions[i] = m_toolBar->addWidget(button);
    }
    // With MenuButtonPopup the arrow opens the menu, while a click on the button itself still
    // emits clicked. For Grouping that click switches to the other mode in GroupButtonClick.
    m_buttons[tbGroup]->setMenu(m_groupPopupMenu);
    m_buttons[tbGroup]->setPopupMode(QToolButton::MenuButtonPopup);
    m_buttons[tbOption]->setMenu(m_optionPopupMenu);
    m_buttons[tbOption]->setPopupMode(QToolButton::MenuButtonPopup);
    connect(m_buttons[tbSave], &QToolButton::clicked, this, &TKorvataDesignerForm::SaveButtonClick);
    connect(m_buttons[tbGroup], &QToolButton::clicked, this,
            &TKorvataDesignerForm::GroupButtonClick);
    connect(m_buttons[tbClear], &QToolButton::clicked, this,
            &TKorvataDesignerForm::ClearButtonClick);
    connect(m_buttons[tbInfo], &QToolButton::clicked, this, &TKorvataDesignerForm::InfoButtonClick);
}

void TKorvataDesignerForm::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(true);
    // The panels are added in the order of TStatusPanel, so that setPanelText can use its values
    // as indexes.
    for (int i = 0; i < 4; ++i) {
        m_panels[i] = new QLabel(bar);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        m_panels[i]->setFixedWidth(kPanelWidths[i]);
        m_panels[i]->setFrameShape(QFrame::Panel);
        m_panels[i]->setFrameShadow(QFrame::Sunken);
        bar->addWidget(m_panels[i]);
    }
    // The progress bar fills panel 1.
    m_progressBar = new QProgressBar(m_panels[spProgressBar]);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setTextVisible(false);
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    auto *layout = new QHBoxLayout(m_panels[spProgressBar]);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_progressBar);
}

void TKorvataDesignerForm::createMenus()
{
    m_groupPopupMenu = new QMenu(this);
    m_groupPopupMenu->setObjectName(QStringLiteral("GroupPopupMenu"));
    // The exclusive group unchecks one grouping when the other is checked, so the code that
    // switches modes sets just the new mark.
    auto *group = new QActionGroup(this);
    group->setExclusive(true);
    m_groupByCourses = m_groupPopupMenu->addAction(QStringLiteral("Group By Courses"));
    m_groupByCourses->setObjectName(QStringLiteral("GroupByCourses"));
    m_groupByUsers = m_groupPopupMenu->addAction(QStringLiteral("Group By Users"));
    m_groupByUsers->setObjectName(QStringLiteral("GroupByUsers"));
    for (QAction *a : {m_groupByCourses, m_groupByUsers}) {
        a->setCheckable(true);
        group->addAction(a);
    }
    m_groupByCourses->setChecked(true);
    // The slots hang on triggered, which setChecked does not emit. GroupButtonClick can therefore
    // move the check mark without grouping the tree a second time.
    connect(m_groupByCourses, &QAction::triggered, this,
            &TKorvataDesignerForm::GroupByCoursesClick);
    connect(m_groupByUsers, &QAction::triggered, this, &TKorvataDesignerForm::GroupByUsersClick);

    // Stays empty until SetupColumns adds one item per column.
    m_headerPopupMenu = new QMenu(this);
    m_headerPopupMenu->setObjectName(QStringLiteral("HeaderPopupMenu"));

    m_optionPopupMenu = new QMenu(this);
    m_optionPopupMenu->setObjectName(QStringLiteral("OptionPopupMenu"));
    m_showIDsItem = m_optionPopupMenu->addAction(QStringLiteral("Show IDs"));
    m_showIDsItem->setObjectName(QStringLiteral("ShowIDsItem"));
    m_showIDsItem->setCheckable(true);
    connect(m_showIDsItem, &QAction::triggered, this, &TKorvataDesignerForm::ShowIDsItemClick);

    m_nodePopupMenu = new QMenu(this);
    m_nodePopupMenu->setObjectName(QStringLiteral("NodePopupMenu"));
    m_resetMenuItem = m_nodePopupMenu->addAction(QStringLiteral("Reset"));
    m_resetMenuItem->setObjectName(QStringLiteral("ResetMenuItem"));

    m_nodePopupMenuExt = new QMenu(this);
    m_nodePopupMenuExt->setObjectName(QStringLiteral("NodePopupMenuExt"));
    m_printItem = m_nodePopupMenuExt->addAction(QStringLiteral("#Print..."));
    m_printItem->setObjectName(QStringLiteral("PrintItem"));
}

// Sets the designed column order and widths by logical index. Starting from logical order, the
// header ends as 0, 1, 9, 2 to 7, 11 to 14, 8, 10: the category columns stand together before the
// last two.
void TKorvataDesignerForm::AddCategoryColumns()
{
    // Each category column is moved to the column count minus 3 right after it is added.
    QHeaderView *header = m_tree->header();
    // The designed positions of the first eleven columns: the bookmark column stands third.
    header->moveSection(header->visualIndex(9), 2);
    for (int i = 1; i <= 4; ++i) {
        // For i = 1 this is column 11, moved to visual position 11 + 1 - 3 = 9; for i = 4 it is
        // column 14, moved to position 12. Here column + 1 stands for the column count just after
        // that column was added.
        const int column = 10 + i;
        CategoryColumns[i] = column;
        header->moveSection(header->visualIndex(column), column + 1 - 3);
        m_tree->setColumnWidth(column, 50);
    }
    const int widths[11] = {197, 12, 20, 20, 80, 100, 40, 38, 30, 20, 80};
    for (int c = 0; c < 11; ++c)
        m_tree->setColumnWidth(c, widths[c]);
    // 12 is the narrowest designed width, that of column 1.
    header->setMinimumSectionSize(12);
}

void TKorvataDesignerForm::setButtonsEnabled(std::initializer_list<TToolButtonId> buttons,
                                             bool enabled)
{
    for (TToolButtonId id : buttons)
        m_buttons[id]->setEnabled(enabled);
}

// The panel must be 0 to 3, as there is no range check. repaint() draws at once, whereas update()
// would wait for the event loop, and a message sent during long work in the document would show up
// only after that work.
void TKorvataDesignerForm::setPanelText(int panel, const QString &text)
{
    m_panels[panel]->setText(text);
    m_panels[panel]->repaint();
}

// Message types are registered at run time, so they are compared here instead of being cases of a
// switch. The arguments are not cleared after use: a second dispatch opens the same files again.
bool TKorvataDesignerForm::event(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == RegisteredMessage(WindowMessage::InternalOpen)) {
        // Guarded keeps an error in opening from leaving the event handler, as Qt does not support
        // exceptions passing through its event dispatch.
        Guarded(this, [this] {
            if (!m_arguments.isEmpty())
                OpenCommandFiles(m_arguments);
        });
        return true;
    }
    return QMainWindow::event(event);
}

void TKorvataDesignerForm::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    if (m_firstPaint) {
        // The command line is handled once the window has been shown: the message is queued
        // behind the events that are pending now.
        m_firstPaint = false;
        // postEvent takes ownership of the event, which therefore has to be created with new.
        QCoreApplication::postEvent(this, new TWindowMessageEvent(WindowMessage::InternalOpen));
    }
}

// The question comes first: if the user cancels or the save fails, nothing has been shut down or
// stored yet. The column widths are read from the tree here, while it still exists.
void TKorvataDesignerForm::closeEvent(QCloseEvent *event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    m_launchActions->FormClose();
    TWindowSettings::StoreWindow(*this);
    TWindowSettings::StoreColumnWidths(*m_tree);
    event->accept();
}

bool TKorvataDesignerForm::FormCloseQuery()
{
    if (!m_document.Modified())
        return true;
    // No lets the changes go, Yes tries to save, and any other answer counts as Cancel and keeps
    // the window open.
    const MsgButton answer = MessageService::show(tr("Confirm"), QStringLiteral("Save changes?"),
                                                  MsgIcon::Question, mbYes | mbNo | mbCancel);
    if (answer == mbNo)
        return true;
    if (answer != mbYes)
        return false;
    // A save that fails keeps the window open, so that the changes are not lost.
    bool saved = false;
    // If Save throws, Guarded handles the error and saved stays false, the same result as a save
    // that reports failure.
    Guarded(this, [&] { saved = m_archiveWatch->Save(); });
    return saved;
}

// Errors pass on to the caller; event() calls this inside Guarded. Opening normally resets the
// model, and the end of the busy period then applies the view state. The walk is repeated just
// when rows were inserted or the model was reset after that. The focus comes last because it needs
// the new rows.
void TKorvataDesignerForm::OpenCommandFiles(const QStringList &files)
{
    m_document.OpenCommandFiles(files);
    // Each walk of a large tree delays the first screen: none when the view is up to date.
    if (!m_viewStateFresh)
        applyViewState();
    focusTree();
}

void TKorvataDesignerForm::focusTree()
{
    // The keyboard works in the tree at once. A view that gains the focus makes its first row
    // current (without selecting it); one that kept the focus while its rows were replaced does
    // the same here, so that the focus mark shows where the arrow keys start.
    if (!m_tree->hasFocus()) {
        m_tree->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Takes the row from the view's own model, which may be a filter over m_model; an index of
    // m_model would not fit the view then. Without rows no current index is set.
    if (!m_tree->currentIndex().isValid() && m_tree->model() && m_tree->model()->rowCount() > 0)
        m_tree->selectionModel()->setCurrentIndex(m_tree->model()->index(0, 0),
                                                  QItemSelectionModel::NoUpdate);
}

// Lets errors through to the caller, unlike ClearButtonClick.
void TKorvataDesignerForm::ClearAll()
{
    m_document.ClearAll();
}

// Mode 1 groups by users and mode 2 by courses, and the click switches between them; any other
// mode leaves the tree alone. The check mark moves after GroupTree, so an error there leaves the
// old mark in place.
void TKorvataDesignerForm::GroupButtonClick()
{
    Guarded(this, [this] {
        if (m_document.GroupMode() == 1) {
            m_document.GroupTree(2);
            m_groupByCourses->setChecked(true);
        } else if (m_document.GroupMode() == 2) {
            m_document.GroupTree(1);
            m_groupByUsers->setChecked(true);
        }
    });
}

void TKorvataDesignerForm::GroupByCoursesClick()
{
    Guarded(this, [this] { m_document.GroupTree(2); });
}

void TKorvataDesignerForm::GroupByUsersClick()
{
    Guarded(this, [this] { m_document.GroupTree(1); });
}

void TKorvataDesignerForm::InfoButtonClick()
{
    MessageService::show(kTitle, m_document.InfoText(), MsgIcon::None, mbOK);
}

void TKorvataDesignerForm::SaveButtonClick()
{
    Guarded(this, [this] {
        // Counted before saving, so that the message tells what was changed up to this save and
        // does not depend on the flags the save leaves behind.
        const int changed = changedPlanCount();
        if (m_archiveWatch->Save())
            showSaved(changed);
    });
}

// As in SaveButtonClick, the number shown is that of the changed plans, not of the plans written
// to the new archive.
void TKorvataDesignerForm::SaveAsClick()
{
    Guarded(this, [this] {
        const int changed = changedPlanCount();
        if (m_archiveWatch->SaveAs())
            showSaved(changed);
    });
}

int TKorvataDesignerForm::changedPlanCount() const
{
    const std::vector<bool> flags = m_document.PlanFiles().ChangedFlags();
    return int(std::count(flags.begin(), flags.end(), true));
}

// Called after the save, so that ArchiveFile() names the archive just written. The singular is
// used for exactly one plan: "1 plan changed", but "0 plans changed".
void TKorvataDesignerForm::showSaved(int changedPlans)
{
    setPanelText(spProgress, tr("Saved %1: %2 %3 changed")
                                 .arg(QFileInfo(m_document.ArchiveFile()).fileName())
                                 .arg(changedPlans)
                                 .arg(changedPlans == 1 ? tr("plan") : tr("plans")));
}

void TKorvataDesignerForm::ClearButtonClick()
{
    Guarded(this, [this] { m_document.ClearAll(); });
}

// The item has already toggled when triggered arrives, so isChecked() is the new state. Repainting
// the viewport is enough, since no rows are added or removed.
void TKorvataDesignerForm::ShowIDsItemClick()
{
    m_document.SetShowIDs(m_showIDsItem->isChecked());
    m_tree->viewport()->update();
}

// Can run repeatedly, once per columnsSetupRequested, so it first undoes what the previous run
// left: the menu items, the hidden columns and the header's connection.
void TKorvataDesignerForm::SetupColumns()
{
    // Texts and hints from the course's textpool, then the header menu from them.
    m_model->Cells().SetupHeaders();
    // Tells the attached views to read the new header texts of the full column range.
    Q_EMIT m_model->headerDataChanged(Qt::Horizontal, 0, m_model->columnCount() - 1);
    QHeaderView *header = m_tree->header();
    // clear() also deletes the items the menu owns, and their connections go with them.
    m_headerPopupMenu->clear();
    for (int c = 0; c <= 8; ++c)
        m_tree->setColumnHidden(c, false);
    // Applied before the menu is filled, because the check marks below are read from the columns'
    // hidden state.
    TColumnSettings::Apply(*m_tree);
    for (int c = 0; c < m_model->columnCount(); ++c) {
        const QString text = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        const QString hint = m_model->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString();
        // A header text of at most one character says too little in a menu, so the hint stands in
        // for it. A bracketed suffix is then cut off: "Time (min)" becomes "Time".
        QString caption = text.size() > 1 ? text : hint;
        const int bracket = caption.indexOf(QLatin1Char('('));
        if (bracket >= 0)
            caption = caption.left(bracket).trimmed();
        // A single ampersand in an action's text marks a shortcut letter; doubled, it is shown as
        // a character: "Q&A" is passed as "Q&&A".
        const int amp = caption.indexOf(QLatin1Char('&'));
        if (amp >= 0)
            caption.insert(amp, QLatin1Char('&'));
        QAction *item = m_headerPopupMenu->addAction(caption);
        item->setCheckable(true);
        item->setChecked(!m_tree->isColumnHidden(c));
        item->setData(c);
        // c is the logical column, captured by value, so the item keeps acting on its own column
        // after the user has moved sections. The choice is stored at once.
        connect(item, &QAction::triggered, this, [this, c](bool checked) {
            m_tree->setColumnHidden(c, !checked);
            TColumnSettings::Store(*m_tree);
        });
    }
    // The order decides which width wins: first the fixed defaults, then widening to fit the
    // header texts, last the stored widths.
    m_tree->setColumnWidth(6, 60);
    m_tree->setColumnWidth(4, 80);
    fitColumnsToHeaders();
    TWindowSettings::RestoreColumnWidths(*m_tree);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // Drops the popup connection of the previous run; without this, each further run would add
    // another handler for the same right-click. It removes every connection from the header to
    // this window, so others have to be made after it.
    header->disconnect(this);
    connect(
        header, &QHeaderView::customContextMenuRequested, this,
        [this, header](const QPoint &pos) { m_headerPopupMenu->popup(header->mapToGlobal(pos)); });
    header->setVisible(true);
}

// Widens but does not narrow columns. Fixed columns and those without a header text are left as
// they are.
void TKorvataDesignerForm::fitColumnsToHeaders()
{
    // A header cell draws its text 4 pixels in from each side, the sort glyph 14 pixels wide
    // at its right end.
    QHeaderView *header = m_tree->header();
    const QFontMetrics metrics(header->font());
    for (int c = 0; c < m_model->columnCount(); ++c) {
        if (header->sectionResizeMode(c) == QHeaderView::Fixed)
            continue;
        const QString text = m_model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (text.isEmpty())
            continue;
        // The 10 covers the two margins of 4 pixels plus 2 to spare. A sortable text 50 pixels
        // wide needs 50 + 10 + 14 = 74: a column of 60 is widened to 74, one of 80 stays.
        const int needed =
            metrics.horizontalAdvance(text) + 10 + (TPlanGrouping::IsSortableColumn(c) ? 14 : 0);
        // A hidden column reports size 0 and so also gets its needed width, which the header keeps
        // for when it is shown. The limit matters because a width above the header's maximum would
        // not be accepted.
        if (header->sectionSize(c) < needed)
            m_tree->setColumnWidth(c, std::min(needed, header->maximumSectionSize()));
    }
}

// Hides and expands rows but does not show or collapse any, so it relies on a view just reset,
// whose rows are visible and collapsed.
void TKorvataDesignerForm::applyViewState()
{
    m_viewStatePending = false;
    m_viewStateFresh = true;
    // Expansion and visibility live in the nodes; a reset of the model drops the view's copy.
    // The view may show the model through a filter. A plain walk (no call per node) over
    // every node: most are visible and collapsed, and only the others are looked up.
    const TPlanTree &tree = m_document.Tree();
    // An explicit stack replaces recursion. Nodes are pushed last to first, so they are popped in
    // tree order and a parent comes before its children: for A with children B and C, popping A
    // pushes C, then B, and B is next.
    std::vector<const TPlanNode *> pending;
    for (int i = tree.TopLevelCount() - 1; i >= 0; --i)
        pending.push_back(tree.TopLevel(i));
    while (!pending.empty()) {
        const TPlanNode *node = pending.back();
        pending.pop_back();
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            pending.push_back(node->Child(i));
        // Such a node already matches the view's default, so the lookup of its index is saved. Its
        // children were pushed before this test and are still visited.
        if (node->Visible() && !node->Expanded())
            continue;
        const QModelIndex index = m_tree->ViewIndexOf(node);
        // Row and parent come from the view's index, as a filter can shift row numbers against
        // those of m_model. A node that is both invisible and expanded gets both settings.
        if (!node->Visible())
            m_tree->setRowHidden(index.row(), index.parent(), true);
        if (node->Expanded())
            m_tree->expand(index);
    }
}
