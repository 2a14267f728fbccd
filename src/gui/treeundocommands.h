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
    explicit TTreeUndoCommand(std::unique_ptr<TTreeEdit> edit)
        : QUndoCommand(edit->Text()), m_edit(std::move(edit))
    {
    }
    void undo() override { m_edit->Undo(); }
    void redo() override
    {
        if (m_applied)
            m_edit->Redo();
        m_applied = true;
    }

private:
    std::unique_ptr<TTreeEdit> m_edit;
    bool m_applied = false;
};
