// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>

class QAction;
class QMenu;
class QPushButton;
class QStatusBar;
class QWidget;
class TDesignerDocument;
class TEditActions;

// File → Update Plans to Course: moves the plans of the open archive onto a new version of
// their course. A dialog asks for the new and the old version, a second one shows what the
// update does to each plan, and OK applies it to every listed plan as one step on the undo
// stack. When an opened archive holds plans that refer to units the course lacks, the status
// bar offers the update.
class TUpdatePlansActions : public QObject
{
    Q_OBJECT
public:
    // The action goes into fileMenu after Save As, the offer into statusBar; window is the
    // dialogs' parent and the owner.
    TUpdatePlansActions(TDesignerDocument &document, TEditActions &edits, QMenu &fileMenu,
                        QStatusBar &statusBar, QWidget &window);

    QAction *UpdateAction() const { return m_action; }
    QPushButton *Offer() const { return m_offer; }

public Q_SLOTS:
    // Asks for the versions, shows the review and applies the update on OK.
    void Run();

private:
    // The version the dialog offers first: the plans' course when they disagree with it.
    QString suggestedCourse() const;
    void updateEnabled();

    TDesignerDocument &m_document; // not owned
    TEditActions &m_edits;         // not owned
    QWidget &m_window;             // not owned
    QAction *m_action;
    QPushButton *m_offer; // owned by the status bar
    int m_missingBefore = 0;
    bool m_disagree = false;
};
