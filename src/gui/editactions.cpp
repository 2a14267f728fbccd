// SPDX-License-Identifier: MIT
#include "gui/editactions.h"

#include "gui/coursebuildertree.h"
#include "gui/coursebuildertreedelegate.h"
#include "gui/nodedragdata.h"
#include "gui/plantreemodel.h"
#include "gui/treeundocommands.h"

#include "document/designerdocument.h"
#include "document/nodestream.h"
#include "document/treeeditrules.h"
#include "document/treeedits.h"
#include "plan/nodeproxy3.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTreeView>
#include <QUndoStack>

namespace {
// Runs an edit command; an error is shown in the standard error dialog and nothing more
// happens (the edits change nothing before they fail).
template<class F> void Guarded(F f)
{
    // EAbort ends the command without a message. Exceptions of other types pass on to the caller.
    try {
        f();
    } catch (const EAbort &) {
    } catch (const Exception &e) {
        MessageService::show(QStringLiteral("Error"), e.message(), MsgIcon::Error, mbOK);
    }
}
} // namespace

// Builds the actions and ties the undo stack to the document. The tree commands share one path: an
// action runs its slot under Guarded, the slot has m_editor build a TTreeEdit for the selected or
// focused nodes, and the edit goes onto m_stack as an undo command. A null edit means there is
// nothing to do and adds no step. The stack and the actions are children of this object.
TEditActions::TEditActions(TDesignerDocument &document, TCourseBuilderTree &tree,
                           TPlanTreeModel &model, QObject *parent)
    : QObject(parent), m_document(document), m_tree(tree), m_model(model),
      m_editor(std::make_unique<TTreeEditor>(document)), m_stack(new QUndoStack(this))
{
    m_undo = m_stack->createUndoAction(this, tr("&Undo"));
    m_undo->setShortcut(QKeySequence::Undo);
    m_redo = m_stack->createRedoAction(this, tr("&Redo"));
    // Ctrl+Y as well as the platform's redo keys.
    QList<QKeySequence> redoKeys = QKeySequence::keyBindings(QKeySequence::Redo);
    // Some platforms list Ctrl+Y among their redo keys already; the test keeps it from being
    // entered twice.
    if (!redoKeys.contains(QKeySequence(Qt::CTRL | Qt::Key_Y)))
        redoKeys << QKeySequence(Qt::CTRL | Qt::Key_Y);
    m_redo->setShortcuts(redoKeys);
    m_cut = makeAction(tr("Cu&t"), QKeySequence::Cut, &TEditActions::CutSelection);
    m_copy = makeAction(tr("&Copy"), QKeySequence::Copy, &TEditActions::CopySelection);
    m_paste = makeAction(tr("&Paste"), QKeySequence::Paste, &TEditActions::PasteClipboard);
    m_delete = makeAction(tr("&Delete"), QKeySequence::Delete, &TEditActions::DeleteSelectedNodes);
    m_newFolder =
        makeAction(tr("&New Folder"), QKeySequence(Qt::Key_Insert), &TEditActions::InsertFolder);
    m_rename = makeAction(tr("Rena&me"), QKeySequence(Qt::Key_F2), &TEditActions::RenameFocused);
    m_reset =
        makeAction(QStringLiteral("Reset"), QKeySequence(), &TEditActions::ResetMenuItemClick);

    // The stack's clean state is the state of the files on disk: the edits restore Modified
    // and the plans' changed flags as they were before them. A save makes the files match the
    // tree, so the steps before it could no longer tell which plans differ from the saved
    // ones: the stack starts anew.
    connect(&m_document, &TDesignerDocument::modifiedChanged, this, [this](bool modified) {
        // While m_replaying is set the signal is ignored: an undo that brings Modified back to
        // false would otherwise clear the very stack it runs from.
        if (!modified && !m_replaying)
            m_stack->clear();
    });
    for (auto signal : {&TDesignerDocument::cleared, &TDesignerDocument::archiveOpened,
                        &TDesignerDocument::courseOpened})
        connect(&m_document, signal, m_stack, &QUndoStack::clear);
    connect(&m_document, &TDesignerDocument::groupModeChanged, m_stack, &QUndoStack::clear);
    // The delegate must be on the tree before this constructor runs; otherwise names edited in
    // place never reach renameNode.
    if (TCourseBuilderTreeDelegate *delegate = m_tree.Delegate())
        connect(delegate, &TCourseBuilderTreeDelegate::nameEdited, this, &TEditActions::renameNode);
    // Nothing of a read-only document changes, an undo neither.
    connect(&m_document, &TDesignerDocument::readOnlyChanged, this, [this](bool readOnly) {
        if (readOnly)
            m_stack->clear();
    });

    // New Folder follows the focused node, its number of children and the read-only state.
    connect(&m_tree, &TCourseBuilderTree::currentIndexChanged, this,
            &TEditActions::updateNewFolder);
    // The braced list needs pointers of one type, so signals with other parameters, such as
    // rowsMoved, are connected on their own.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_model, signal, this, &TEditActions::updateNewFolder);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &TEditActions::updateNewFolder);
    connect(&m_model, &QAbstractItemModel::rowsMoved, this, &TEditActions::updateNewFolder);
    connect(&m_document, &TDesignerDocument::readOnlyChanged, this, &TEditActions::updateNewFolder);
    m_tree.installEventFilter(this);
    // Sets the state for the start, before any of the signals above has fired.
    updateNewFolder();
}

TEditActions::~TEditActions() = default;

QAction *TEditActions::makeAction(const QString &text, const QKeySequence &keys,
                                  void (TEditActions::*slot)())
{
    auto *action = new QAction(text, this);
    action->setShortcut(keys);
    // Within the tree only, so that the keys stay free for editors elsewhere.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    // Needed for the shortcut: its context refers to the widgets the action has been added to,
    // here the tree and its children.
    m_tree.addAction(action);
    // Every slot made into an action here runs under Guarded, so the slots themselves may throw.
    connect(action, &QAction::triggered, this, [this, slot] { Guarded([&] { (this->*slot)(); }); });
    return action;
}

void TEditActions::FillEditMenu(QMenu *menu) const
{
    menu->addAction(m_undo);
    menu->addAction(m_redo);
    menu->addSeparator();
    menu->addAction(m_cut);
    menu->addAction(m_copy);
    menu->addAction(m_paste);
    menu->addAction(m_delete);
    menu->addSeparator();
    menu->addAction(m_newFolder);
    menu->addAction(m_rename);
    menu->addAction(m_reset);
}

void TEditActions::FillNodeMenu(QMenu *menu, QAction *print) const
{
    menu->addAction(m_reset);
    // The caller may pass null to leave the print entry out.
    if (print)
        menu->addAction(print);
    menu->addSeparator();
    menu->addAction(m_cut);
    menu->addAction(m_copy);
    menu->addAction(m_paste);
    menu->addAction(m_delete);
    menu->addAction(m_newFolder);
    menu->addAction(m_rename);
}

TPlanNode *TEditActions::FocusedNode() const
{
    return TPlanTreeModel::NodeOf(m_tree.currentIndex());
}

// Gives the nodes of the selected rows, or the focused node when no row yields one. A focused node
// outside an existing selection is not added. The order is that of the selection model, not of the
// tree, which is why CopySelection sorts the nodes.
std::vector<TPlanNode *> TEditActions::SelectedNodes() const
{
    std::vector<TPlanNode *> nodes;
    if (QItemSelectionModel *selection = m_tree.selectionModel())
        for (const QModelIndex &index : selection->selectedRows())
            if (TPlanNode *node = TPlanTreeModel::NodeOf(index))
                nodes.push_back(node);
    if (nodes.empty())
        if (TPlanNode *focused = FocusedNode())
            nodes.push_back(focused);
    return nodes;
}

// Accepts the null edit of a command that had nothing to do. QUndoStack::push takes ownership of
// the command, calls its redo() at once and drops the steps that were undone before, so callers
// look for nodes to select only after this call.
void TEditActions::Push(std::unique_ptr<TTreeEdit> edit)
{
    if (edit)
        m_stack->push(new TTreeUndoCommand(std::move(edit), m_replaying));
}

void TEditActions::PushPropertyChange(const QString &name, TNodePropertyChanges changes,
                                      std::vector<bool> flagsBefore, bool modifiedBefore,
                                      std::function<void()> refresh)
{
    // A change set without entries must not leave an undo step that does nothing.
    if (changes.isEmpty())
        return;
    m_stack->push(new TPropertyUndoCommand(m_document, name, std::move(changes),
                                           std::move(flagsBefore), modifiedBefore,
                                           std::move(refresh), m_replaying));
}

// Turns a node into an index the view understands. The result is invalid when a filter hides the
// node, so callers must test it. One proxy level is mapped; a second proxy on top would need a
// further step.
QModelIndex TEditActions::viewIndex(const TPlanNode *node) const
{
    // The view may show the model through a filter.
    QModelIndex index = m_model.IndexOf(node);
    if (const auto *proxy = qobject_cast<const QAbstractProxyModel *>(m_tree.model()))
        index = proxy->mapFromSource(index);
    return index;
}

void TEditActions::selectNodes(const std::vector<TPlanNode *> &nodes)
{
    QItemSelectionModel *selection = m_tree.selectionModel();
    if (!selection || nodes.empty())
        return;
    QItemSelection rows;
    // One cell per node is enough, since the Rows flag below widens it to the whole row. Nodes
    // hidden by a filter are left out.
    for (const TPlanNode *node : nodes)
        if (const QModelIndex index = viewIndex(node); index.isValid())
            rows.select(index, index);
    const QModelIndex first = viewIndex(nodes.front());
    // When the first node is not visible, the selection and the focus both stay as they were.
    if (!first.isValid())
        return;
    // NoUpdate moves the focus without touching the selection, which the next line then replaces
    // in one step.
    selection->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    selection->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_tree.scrollTo(first);
}

void TEditActions::DeleteSelectedNodes()
{
    Push(m_editor->DeleteNodes(SelectedNodes()));
    // Asked after the push, when the deleted rows can no longer hold the focus; null leaves the
    // selection alone.
    if (TPlanNode *focus = m_editor->NodeToFocus())
        selectNodes({focus});
}

void TEditActions::CutSelection()
{
    const std::vector<TPlanNode *> nodes = SelectedNodes();
    // Tested before the copy, so that a cut in a read-only document does not replace the
    // clipboard's content.
    if (nodes.empty() || m_document.ReadOnly())
        return;
    // The copy comes first because it reads the nodes from the tree, where they must still be in
    // place. The clipboard is therefore filled even when no edit results below.
    CopySelection();
    std::unique_ptr<TTreeEdit> edit = m_editor->DeleteNodes(nodes, false);
    if (!edit)
        return;
    // Pushed directly instead of through Push, to give the step the name "Cut".
    m_stack->push(new TTreeUndoCommand(std::move(edit), m_replaying, tr("Cut")));
    if (TPlanNode *focus = m_editor->NodeToFocus())
        selectNodes({focus});
}

// The focused node wins. Without one, a single selected node is taken; several selected nodes give
// null, as the place would be ambiguous.
TPlanNode *TEditActions::newFolderTarget() const
{
    TPlanNode *target = FocusedNode();
    if (!target) {
        const std::vector<TPlanNode *> selected = SelectedNodes();
        if (selected.size() == 1)
            target = selected.front();
    }
    return target;
}

// Returns why a folder cannot be added, or an empty text when it can. The enabled state of the
// action and InsertFolder both rest on this one test, so they cannot follow different rules.
QString TEditActions::newFolderRefusal(TPlanNode *target) const
{
    if (!target)
        return tr("Select the folder that is to hold the new folder.");
    if (m_document.ReadOnly())
        return tr("Read Only: nothing can be added.");
    // From here on the answer is no, and the rest only finds the reason: a target of another type
    // cannot hold folders, while a refused course, folder or word folder is reported as full.
    if (TTreeEditRules(m_document).CanAcceptChild(nullptr, target))
        return QString();
    const TVexaNodeType type = target->Proxy()->VexaNodeType();
    if (type != inCourse && type != inFolder && type != inWordFolder)
        return tr("Only a course or a folder holds folders.");
    return tr("This folder holds the most items the course allows (%1).")
        .arg(m_document.FolderItemLimit());
}

void TEditActions::updateNewFolder()
{
    m_newFolder->setEnabled(newFolderRefusal(newFolderTarget()).isEmpty());
}

// Qt does not fire the shortcut of a disabled action, so Insert would do nothing and give no
// reason. This filter catches the key in that case and lets InsertFolder show the refusal. It must
// stay out of the way while the action is enabled, when the shortcut does the work.
bool TEditActions::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_tree && event->type() == QEvent::KeyPress && !m_newFolder->isEnabled()) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
            InsertFolder();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TEditActions::InsertFolder()
{
    TPlanNode *target = newFolderTarget();
    // Tested again here because eventFilter calls this method just when the action is disabled.
    const QString refusal = newFolderRefusal(target);
    if (!refusal.isEmpty()) {
        Q_EMIT m_document.statusMessage(refusal);
        return;
    }
    Push(m_editor->InsertFolder(target));
}

void TEditActions::ResetMenuItemClick()
{
    Push(m_editor->ResetResults(SelectedNodes()));
}

void TEditActions::RenameFocused()
{
    TPlanNode *node = FocusedNode();
    if (!node || m_document.ReadOnly())
        return;
    // Only folders are renamed; a word folder's name comes from the course.
    if (node->Proxy()->VexaNodeType() != inFolder)
        return;
    // The name is edited in place; the delegate hands the new name to renameNode.
    const QModelIndex index = m_tree.currentIndex().siblingAtColumn(0);
    m_tree.scrollTo(index);
    m_tree.edit(index);
}

void TEditActions::renameNode(const QModelIndex &index, const QString &text)
{
    TPlanNode *node = TPlanTreeModel::NodeOf(index);
    // Closing the editor with the name unchanged adds no undo step.
    if (!node || text == node->Proxy()->Name())
        return;
    // The call comes from the delegate's signal and not through makeAction, so it needs its own
    // Guarded.
    Guarded([&] { Push(m_editor->RenameFolder(node, text)); });
}

void TEditActions::CopySelection()
{
    const std::vector<TPlanNode *> nodes = SelectedNodes();
    if (nodes.empty())
        return;
    // The nodes are put into tree order, so the copy does not depend on the order in which they
    // were selected. The clipboard takes ownership of the data. A read-only document can be copied
    // from, as nothing in it changes.
    QApplication::clipboard()->setMimeData(
        TNodeDragData::Create(m_document, TTreeEditor::InTreeOrder(nodes), nullptr));
}

void TEditActions::PasteClipboard()
{
    TPlanNode *target = FocusedNode();
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // Clipboard content in other formats, such as plain text, is ignored without a message.
    if (!target || !data || !data->hasFormat(NodeMime::Nodes))
        return;
    // The nodes are read from the clipboard's bytes at each paste, so the same content can be
    // pasted more than once. Errors raised on the way reach the Guarded of the action, before
    // anything is pushed.
    std::unique_ptr<TTreeEdit> edit =
        m_editor->Paste(TNodeStream::LoadNodes(data->data(NodeMime::Nodes)), target);
    if (!edit)
        return;
    Push(std::move(edit));
    // Selected only after the push, like the focus after a deletion.
    selectNodes(m_editor->PlacedNodes());
}

// Takes the dragged nodes from the selection at the moment of the drop, so the selection must not
// change during the drag. The call does not pass through an action, hence the Guarded here.
void TEditActions::DropSelection(const QModelIndex &target, int dropMode, bool copy)
{
    Guarded([&] {
        std::unique_ptr<TTreeEdit> edit =
            m_editor->TreeDrop(SelectedNodes(), TPlanTreeModel::NodeOf(target), dropMode, copy);
        if (!edit)
            return;
        Push(std::move(edit));
        // Moved nodes stay selected where they went; copies are not selected.
        if (!copy)
            selectNodes(m_editor->PlacedNodes());
    });
}
