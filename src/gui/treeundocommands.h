// SPDX-License-Identifier: MIT
#pragma once

#include "document/treeedits.h"

#include <QUndoCommand>
#include <memory>

// An applied tree edit on the undo stack. The edit is done when it is pushed, so the first
// redo, which QUndoStack::push calls, does nothing.
class TTreeUndoCommand : public QUndoCommand
{
public:
    // replaying is set while the edit is undone or redone (not owned).
    TTreeUndoCommand(std::unique_ptr<TTreeEdit> edit, bool &replaying)
        : QUndoCommand(edit->Text()), m_edit(std::move(edit)), m_replaying(replaying)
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
    bool &m_replaying;
    std::unique_ptr<TTreeEdit> m_edit;
    bool m_applied = false;
};
