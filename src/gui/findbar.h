// SPDX-License-Identifier: MIT
#pragma once

#include "document/nodesearch.h"
#include "document/planfilter.h"

#include <QTimer>
#include <QWidget>

class QAction;
class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QSpinBox;
class QToolButton;
class TCourseBuilderTree;
class TDesignerDocument;
class TPlanTreeModel;
class TViewFilter;

// The find bar under the tree: finds nodes by caption, name or `ID` across all plans and steps
// through the hits in tree order (wrapping), and holds the filter fields (learner name, results
// below a threshold, leaves without result, plans without activity since a day). The search runs in
// slices between events, so the window never blocks; each keystroke walks the tree at most once.
class TFindBar : public QWidget
{
    Q_OBJECT
public:
    // Puts itself under the window's tree, its central widget; owned by the window (Qt parent).
    TFindBar(TDesignerDocument &document, TCourseBuilderTree &tree, TPlanTreeModel &model,
             QMainWindow &window);

    // Edit → Find, Find Next, Find Previous; View → Filter, Clear Filter.
    void AddMenuActions(QMenu *edit, QMenu *view);

    QLineEdit *FindEdit() const { return m_findEdit; }
    QLineEdit *LearnerEdit() const { return m_learnerEdit; }
    QCheckBox *BelowCheck() const { return m_belowCheck; }
    QSpinBox *BelowSpin() const { return m_belowSpin; }
    QCheckBox *NotDoneCheck() const { return m_notDoneCheck; }
    QCheckBox *ChangedCheck() const { return m_changedCheck; }
    QCheckBox *InactiveCheck() const { return m_inactiveCheck; }
    QDateEdit *InactiveDate() const { return m_inactiveDate; }
    QLabel *HitLabel() const { return m_hitLabel; }
    TViewFilter *ViewFilter() const { return m_viewFilter; }
    const TNodeSearch &Search() const { return m_search; }

    // Opens the bar with the focus in the find field (Ctrl+F) or the learner field (Filter).
    void OpenFind();
    void OpenFilter();
    // Steps to the next or previous hit (F3, Shift+F3), wrapping around.
    void FindNext();
    void FindPrevious();
    // Takes the filter fields back to no filter.
    void ClearFilter();
    // While a comparison is on, the filter "Changed since the older snapshot" shows the rows
    // for which rule holds; an empty rule takes the field away (and its filter, when applied).
    void SetChangedRule(TPlanFilter::NodeRule rule);
    // The rows the rule holds for may have changed: a filter that uses it is applied anew.
    void RefreshChangedRule();

Q_SIGNALS:
    // The search looked at the whole tree.
    void searchFinished(int hits);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    static constexpr int kTypingPauseMs = 100;
    static constexpr qsizetype kNodesPerSlice = 10000;

    void startSearch();
    void searchSlice();
    void restartAfterChange();
    void step(int direction);
    void updateHitLabel();
    void applyFilter();
    TPlanFilter filterOfFields() const;

    TCourseBuilderTree &m_tree; // not owned
    TNodeSearch m_search;
    TViewFilter *m_viewFilter; // owned (Qt parent)
    QTimer m_typingTimer;
    QTimer m_sliceTimer;
    QTimer m_learnerTimer;
    qsizetype m_currentHit = -1;
    bool m_jumpToFirst = false;

    QLineEdit *m_findEdit;
    QLabel *m_hitLabel;
    QToolButton *m_previousButton;
    QToolButton *m_nextButton;
    QLineEdit *m_learnerEdit;
    QCheckBox *m_belowCheck;
    QSpinBox *m_belowSpin;
    QCheckBox *m_notDoneCheck;
    QCheckBox *m_changedCheck;
    QCheckBox *m_inactiveCheck;
    QDateEdit *m_inactiveDate;
    TPlanFilter::NodeRule m_changedRule;
    QToolButton *m_clearFilterButton;
    QToolButton *m_closeButton;
    QAction *m_clearFilterAction = nullptr;
};
