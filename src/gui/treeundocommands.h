// SPDX-License-Identifier: MIT
#pragma once

#include "document/designerdocument.h"
#include "document/treeedits.h"
#include "propertyeditors/nodepropertyapplier.h"

#include <QUndoCommand>
#include <functional>
#include <memory>
#include <vector>

// An applied tree edit on the undo stack. The edit is done when it is pushed, so the first
// redo, which QUndoStack::push calls, does nothing.
class TTreeUndoCommand : public QUndoCommand
{
public:
    // replaying is set while the edit is undone or redone (not owned).
    // text names the step in the undo menu (empty: the edit's own name).
    TTreeUndoCommand(std::unique_ptr<TTreeEdit> edit, bool &replaying, const QString &text = {})
        : QUndoCommand(text.isEmpty() ? edit->Text() : text), m_edit(std::move(edit)),
          m_replaying(replaying)
    {
    }
    void undo() override
    {
        m_replaying = true;
        m_edit->Undo();
        m_replaying = false;
    }
    void redo() override
    {
        if (m_applied) {
            m_replaying = true;
            m_edit->Redo();
            m_replaying = false;
        }
        m_applied = true;
    }

private:
    std::unique_ptr<TTreeEdit> m_edit;
    bool &m_replaying; // not owned
    bool m_applied = false;
};

// A property change stored by the inspector, on the undo stack as one step named after the
// property: undo puts back the values of every node it touched (the rules' changes included),
// the plans' changed flags and the modified state; redo applies them again. The change is made
// when it is pushed, so the first redo does nothing.
class TPropertyUndoCommand : public QUndoCommand
{
public:
    // flagsBefore and modifiedBefore: the document's state before the change; the state after
    // it is read now. refresh repaints what the change touched after undo and redo.
    TPropertyUndoCommand(TDesignerDocument &document, const QString &name,
                         TNodePropertyChanges changes, std::vector<bool> flagsBefore,
                         bool modifiedBefore, std::function<void()> refresh, bool &replaying)
        : QUndoCommand(name), m_document(document), m_changes(std::move(changes)),
          m_flagsBefore(std::move(flagsBefore)), m_flagsAfter(document.PlanFiles().ChangedFlags()),
          m_modifiedBefore(modifiedBefore), m_modifiedAfter(document.Modified()),
          m_refresh(std::move(refresh)), m_replaying(replaying)
    {
    }
    void undo() override
    {
        replay([this] {
            TNodePropertyApplier::Revert(m_changes);
            m_document.PlanFiles().SetChangedFlags(m_flagsBefore);
            m_document.SetModified(m_modifiedBefore);
        });
    }
    void redo() override
    {
        if (m_applied)
            replay([this] {
                TNodePropertyApplier::Reapply(m_changes);
                m_document.PlanFiles().SetChangedFlags(m_flagsAfter);
                m_document.SetModified(m_modifiedAfter);
            });
        m_applied = true;
    }

private:
    template<class F> void replay(F step)
    {
        m_replaying = true;
        step();
        m_replaying = false;
        if (m_refresh)
            m_refresh();
    }

    TDesignerDocument &m_document; // not owned
    TNodePropertyChanges m_changes;
    std::vector<bool> m_flagsBefore;
    std::vector<bool> m_flagsAfter;
    bool m_modifiedBefore;
    bool m_modifiedAfter;
    std::function<void()> m_refresh;
    bool &m_replaying; // not owned
    bool m_applied = false;
};
