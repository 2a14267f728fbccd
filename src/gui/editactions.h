// SPDX-License-Identifier: MIT
#pragma once

#include "propertyeditors/nodepropertyapplier.h"

#include <QObject>
#include <functional>
#include <vector>

class QAction;
class QMenu;
class QUndoStack;
class TCourseBuilderTree;
class TDesignerDocument;
class TPlanNode;
class TPlanTreeModel;
class TTreeEditor;

// The edit commands of the window: undo and redo, cut, copy, paste, delete, new folder, rename and
// reset results, on the tree's selection. Every edit goes on the undo stack; the document's
// modified state follows the stack's clean state, and the stack is emptied whenever the tree is
// rebuilt (opening, clearing, grouping), since its edits name nodes that are gone then, and
// when the files are saved.
class TEditActions : public QObject
{
    Q_OBJECT
public:
    TEditActions(TDesignerDocument &document, TCourseBuilderTree &tree, TPlanTreeModel &model,
                 QObject *parent);
    ~TEditActions() override;

    QUndoStack *UndoStack() const { return m_stack; }
    QAction *UndoAction() const { return m_undo; }
    QAction *RedoAction() const { return m_redo; }
    QAction *CutAction() const { return m_cut; }
    QAction *CopyAction() const { return m_copy; }
    QAction *PasteAction() const { return m_paste; }
    QAction *DeleteAction() const { return m_delete; }
    QAction *NewFolderAction() const { return m_newFolder; }
    QAction *RenameAction() const { return m_rename; }
    QAction *ResetAction() const { return m_reset; }

    // The editor behind the commands, and pushing an edit it applied onto the undo stack
    // (nullptr: nothing to push).
    TTreeEditor &Editor() const { return *m_editor; }
    void Push(std::unique_ptr<class TTreeEdit> edit);

    // Adds the Edit menu's actions to menu.
    void FillEditMenu(QMenu *menu) const;
    // The node context menu: Reset, Print (when given), Copy, Paste, Delete, New Folder, Rename.
    void FillNodeMenu(QMenu *menu, QAction *print) const;

    // Puts a property change stored by the inspector on the undo stack as one step named after
    // the property. flagsBefore and modifiedBefore: the document's state before the change;
    // refresh repaints what it touched after undo and redo.
    void PushPropertyChange(const QString &name, TNodePropertyChanges changes,
                            std::vector<bool> flagsBefore, bool modifiedBefore,
                            std::function<void()> refresh);

    // The selected nodes in tree order; the focused node when nothing is selected.
    std::vector<TPlanNode *> SelectedNodes() const;
    TPlanNode *FocusedNode() const;

public Q_SLOTS:
    void DeleteSelectedNodes();
    void InsertFolder();
    void ResetMenuItemClick();
    void CopySelection();
    // Copy, then delete without asking: one step on the undo stack.
    void CutSelection();
    void PasteClipboard();
    // Opens the in-place editor on the focused folder's name.
    void RenameFocused();
    // A drop of the tree's selected nodes on target (drop mode 1 above, 2 on, 3 below).
    void DropSelection(const QModelIndex &target, int dropMode, bool copy);

protected:
    // The Insert key on the tree while New Folder is disabled still says why nothing happens.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The in-place editor closed with text: renames the folder as one undoable edit.
    void renameNode(const QModelIndex &index, const QString &text);
    // Makes the nodes the selection, the first one current, and shows it.
    void selectNodes(const std::vector<TPlanNode *> &nodes);
    QModelIndex viewIndex(const TPlanNode *node) const;
    QAction *makeAction(const QString &text, const QKeySequence &keys,
                        void (TEditActions::*slot)());
    // The node New Folder adds to: the focused node, or without one the single selected node.
    TPlanNode *newFolderTarget() const;
    // Why a new folder cannot go into target (empty: it can).
    QString newFolderRefusal(TPlanNode *target) const;
    // New Folder is enabled exactly where it can act.
    void updateNewFolder();

    TDesignerDocument &m_document; // not owned
    TCourseBuilderTree &m_tree;    // not owned
    TPlanTreeModel &m_model;       // not owned
    std::unique_ptr<TTreeEditor> m_editor;
    QUndoStack *m_stack = nullptr; // owned (Qt parent)
    bool m_replaying = false;      // an undo or redo is running
    QAction *m_undo = nullptr;
    QAction *m_redo = nullptr;
    QAction *m_cut = nullptr;
    QAction *m_copy = nullptr;
    QAction *m_paste = nullptr;
    QAction *m_delete = nullptr;
    QAction *m_newFolder = nullptr;
    QAction *m_rename = nullptr;
    QAction *m_reset = nullptr;
};
