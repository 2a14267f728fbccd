// SPDX-License-Identifier: MIT
#pragma once

#include "plan/nodeproxy3.h"

#include <QString>
#include <memory>
#include <optional>
#include <vector>

class TDesignerDocument;
class TPlanNode;
class TStream;
struct TDropPlace;

// One applied edit of the plans. Undo puts the nodes, their properties, the plans' changed flags
// and the modified state back as they were before; Redo does the edit again. Results are
// aggregated again afterwards, so the plans' documents return byte for byte. The window wraps
// it in a QUndoCommand; the headless edit command applies it once.
class TTreeEdit
{
public:
    virtual ~TTreeEdit();
    TTreeEdit(const TTreeEdit &) = delete;
    TTreeEdit &operator=(const TTreeEdit &) = delete;

    void Undo();
    void Redo();
    // A short description for the undo menu ("Delete", "Move", ...).
    QString Text() const { return m_text; }

protected:
    TTreeEdit(TDesignerDocument &document, const QString &text);
    friend class TTreeEditor;
    virtual void undoChanges() = 0;
    virtual void redoChanges() = 0;
    // The nodes whose roots are aggregated after undo and redo (their parents, live).
    virtual std::vector<TPlanNode *> touchedNodes() const = 0;
    void aggregate();

    TDesignerDocument &m_document; // not owned
    QString m_text;
    std::vector<bool> m_flagsBefore;
    std::vector<bool> m_flagsAfter;
    bool m_modifiedBefore = false;
    bool m_modifiedAfter = false;
};

// The edits of the tree with the placement rules: inserting folders, deleting, renaming,
// moving and copying by drop or paste, and resetting results. Each returns the applied edit, or
// nullptr when the rules refuse it (nothing changed then). Only the receiving plan is marked
// changed; results are aggregated once per edit on the root above the edited nodes.
class TTreeEditor
{
public:
    using Edit = std::unique_ptr<TTreeEdit>;
    explicit TTreeEditor(TDesignerDocument &document) : m_document(document) {}

    // Whether changed values are kept for undo (on by default). A caller that never undoes
    // (the headless edit) turns it off: resetting a large plan then reads no value twice.
    void SetRecordsValues(bool on) { m_recordsValues = on; }

    // A new folder as target's last child, named "«text»", or "«" + textpool text 387757 + "»".
    Edit InsertFolder(TPlanNode *target, const std::optional<QString> &text = std::nullopt);
    // The new node of the last InsertFolder.
    TPlanNode *InsertedNode() const { return m_inserted; }
    // Deletes the deletable nodes (not roots, plan top nodes or course nodes with children).
    // When ask is set, the textpool question (texts 388817, 387761, 387762) decides; only Yes
    // deletes. NodeToFocus() then names the node to go on with: the next sibling of the first
    // deleted node that stays, else the previous one, else its parent.
    Edit DeleteNodes(const std::vector<TPlanNode *> &nodes, bool ask = true);
    TPlanNode *NodeToFocus() const { return m_focus; }
    // Whether a node may be deleted at all.
    bool IsDeletable(const TPlanNode *node) const;
    // Renames a folder (word folders too): "Name" := text, stored in the document.
    Edit RenameFolder(TPlanNode *node, const QString &text);
    // Reset Results of every node of each node's subtree.
    Edit ResetResults(const std::vector<TPlanNode *> &nodes);
    // Drop of nodes of the tree on target: mode 1 above, 2 on, 3 below; copy with Ctrl.
    // The nodes go where DropAttachMode says.
    Edit TreeDrop(const std::vector<TPlanNode *> &nodes, TPlanNode *target, int dropMode,
                  bool copy);
    // Moves or copies node to target by attach mode (1 before, 2 after, 3 first child, 4 last
    // child), with the move and copy checks.
    Edit MoveNode(TPlanNode *node, TPlanNode *target, int attachMode);
    Edit CopyNode(TPlanNode *node, TPlanNode *target, int attachMode);
    // Pastes nodes (built outside the tree, e.g. from the node stream) as last children of
    // target; each is a copy (ResetCopiedNode) and passes the copy checks.
    Edit Paste(std::vector<std::unique_ptr<TPlanNode>> nodes, TPlanNode *target);
    // The nodes the last TreeDrop, MoveNode, CopyNode or Paste put in place, in order.
    const std::vector<TPlanNode *> &PlacedNodes() const { return m_placed; }

    // A drop of plan documents from outside, one edit for all its documents: StartDrop, then
    // PlaceDocument for each document, then FinishDrop (nullptr when nothing was placed).
    Edit StartDrop();
    // Reads a dropped plan document and places its top node at the drop place: before the
    // target (mode 1), as its last child (2) or after it (3), with the move checks. A node that
    // may not go there is removed again and "Error on moving!" shown (false). The document's
    // course is opened when it names another one, and the receiving plan is finished. Raises
    // the reader's errors.
    bool PlaceDocument(TTreeEdit &drop, TStream &stream, const QString &name,
                       const TDropPlace &place);
    Edit FinishDrop(Edit drop, TPlanNode *target);

    // Where a drop of the tree's nodes on target goes, as attach mode: before it (drop mode 1),
    // after it (3, or 2 on a dialog, unit text, exercise or conversation), else its last child.
    static int DropAttachMode(const TPlanNode *target, int dropMode);

    // The nodes in tree order, each once.
    static std::vector<TPlanNode *> InTreeOrder(std::vector<TPlanNode *> nodes);

    // The reset of one node's results (bookmark flag kept).
    static void ResetNodeResults(TNodeProxy3 &proxy);
    // Prepares one node of a fresh copy whose parent proxy is parent (nullptr: none).
    void ResetCopiedNode(TPlanNode *node, const TNodeProxy3 *parent) const;

private:
    class PlacementEdit;
    class FieldsEdit;
    void finish(TTreeEdit &edit, TPlanNode *changed);
    bool place(PlacementEdit &edit, TPlanNode *node, TPlanNode *target, int mode, bool copy);

    TDesignerDocument &m_document;     // not owned
    TPlanNode *m_inserted = nullptr;   // not owned
    TPlanNode *m_focus = nullptr;      // not owned
    std::vector<TPlanNode *> m_placed; // not owned
    bool m_recordsValues = true;
};
