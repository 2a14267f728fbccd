// SPDX-License-Identifier: MIT
#pragma once

#include "document/designerdocument.h"

#include <QMainWindow>
#include <initializer_list>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;
class QToolButton;
class TArchiveWatch;
class TCourseBuilderTree;
class TEditActions;
class TInspectorActions;
class TLaunchActions;
class TPlanTreeModel;

// The tool-bar buttons of the main window, in their order.
enum TToolButtonId {
    tbSave,
    tbGroup,
    tbPrint,
    tbClear,
    tbInfo,
    tbOption,
    tbProperty,
    tbBaggage,
    tbPlayer,
    tbButtonCount
};

// The status bar panels.
enum TStatusPanel { spProgress = 0, spProgressBar = 1, spState = 2, spBaggage = 3 };

// The main window of the designer: the learning-path tree, the tool bar, the status bar with its
// four panels and the menus. The course and plan operations live in TDesignerDocument; the
// window shows its state and runs its operations behind an event boundary that shows every
// error in the standard error dialog and keeps the window open.
class TKorvataDesignerForm : public QMainWindow
{
    Q_OBJECT
public:
    explicit TKorvataDesignerForm(QWidget *parent = nullptr);
    ~TKorvataDesignerForm() override;

    TDesignerDocument &Document() { return m_document; }
    // Opens a file as the command line would and records it among the recent files.
    void OpenFile(const QString &path);
    // The column indexes of the four category result columns, entries 1 to 4.
    int CategoryColumns[5] = {0, 0, 0, 0, 0};

    // The arguments that "OrvInternalOpen" dispatches (by default the program's arguments
    // without the program path).
    void SetCommandLineArguments(const QStringList &arguments) { m_arguments = arguments; }
    bool FirstPaint() const { return m_firstPaint; }

    void OpenCommandFiles(const QStringList &files);
    void ClearAll();
    // With unsaved changes asks "Save changes?": true when the window may let them go (saved,
    // or discarded on No), false on Cancel or a failed save.
    bool FormCloseQuery();
    void SetModified(bool value) { m_document.SetModified(value); }
    void SetReadOnly(bool value) { m_document.SetReadOnly(value); }

    // The text of Help → About: name, version and purpose.
    static QString AboutText();

public Q_SLOTS:
    void GroupButtonClick();
    void GroupByCoursesClick();
    void GroupByUsersClick();
    void InfoButtonClick();
    void SaveButtonClick();
    // File → Save As: every plan into a new archive, which the window then works on.
    void SaveAsClick();
    void ClearButtonClick();
    void ShowIDsItemClick();
    void SetupColumns();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void createToolBar();
    void createStatusBar();
    void createMenus();
    // The menu bar (File, Edit, View, Help) and the node context menu.
    void createMenuBar();
    QMenu *createFileMenu();
    // The inspector and launch commands and the Tools menu that offers them.
    void createTools();
    void fillRecentMenu();
    void showNodeMenu(const QPoint &pos);
    void AddCategoryColumns();
    void applyViewState();
    // After a file was opened: the tree has the focus and a current row.
    void focusTree();
    int changedPlanCount() const;
    // "Saved plans.zip: 2 plans changed" in the status bar.
    void showSaved(int changedPlans);
    // Widens the columns whose header text does not fit.
    void fitColumnsToHeaders();
    void setButtonsEnabled(std::initializer_list<TToolButtonId> buttons, bool enabled);
    void setPanelText(int panel, const QString &text);

    TDesignerDocument m_document;
    TPlanTreeModel *m_model = nullptr; // owned by the window (Qt parent)
    TCourseBuilderTree *m_tree = nullptr;
    QToolBar *m_toolBar = nullptr;
    QToolButton *m_buttons[tbButtonCount] = {};
    QAction *m_buttonActions[tbButtonCount] = {}; // the tool bar's actions of the buttons
    QAction *m_separators[2] = {};
    QLabel *m_panels[4] = {};
    QProgressBar *m_progressBar = nullptr;
    QMenu *m_groupPopupMenu = nullptr;
    QMenu *m_headerPopupMenu = nullptr;
    QMenu *m_optionPopupMenu = nullptr;
    QMenu *m_nodePopupMenu = nullptr;
    QMenu *m_nodePopupMenuExt = nullptr;
    QAction *m_groupByCourses = nullptr;
    QAction *m_groupByUsers = nullptr;
    QAction *m_showIDsItem = nullptr;
    QAction *m_resetMenuItem = nullptr;
    QAction *m_printItem = nullptr;
    TEditActions *m_editActions = nullptr;           // owned (Qt parent)
    TInspectorActions *m_inspectorActions = nullptr; // owned (Qt parent)
    TLaunchActions *m_launchActions = nullptr;       // owned (Qt parent)
    TArchiveWatch *m_archiveWatch = nullptr;         // owned (Qt parent)
    QMenu *m_fileMenu = nullptr;
    QMenu *m_recentMenu = nullptr;
    QStringList m_arguments;
    bool m_firstPaint = true;
    int m_waitCursorDepth = 0; // depth of the document's busy work
    bool m_viewStatePending = false;
    // The view holds the nodes' expansion and visibility (no reset or insertion since).
    bool m_viewStateFresh = false;
};
