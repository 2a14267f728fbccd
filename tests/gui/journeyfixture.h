// SPDX-License-Identifier: MIT
#pragma once

#include <QKeySequence>
#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

class QTreeView;
class TKorvataDesignerForm;
class TPlanNode;

namespace journey {

// The real main window on one file, shown (offscreen) and driven the way a user drives it:
// real key and mouse events on its widgets.
class TJourney
{
public:
    TJourney();
    ~TJourney();

    // Opens the file as the command line would; the tree has the keyboard focus afterwards.
    void Open(const QString &path);
    TKorvataDesignerForm &Form() { return *m_form; }
    QTreeView &Tree() const;

    // A left click on node's row in the view (expanding its ancestors first, so that it shows).
    void Click(const TPlanNode *node);
    // A key press and release on the tree, as the keyboard sends it.
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // The first key combination of a shortcut, pressed on the tree.
    void Keys(const QKeySequence &sequence);
    // The text of status panel 0 (the panel of messages).
    QString StatusText() const;
    // Runs step; every message box that opens meanwhile is closed, as the user closes it with
    // Escape, and its text is returned.
    static QStringList CloseDialogs(const std::function<void()> &step);

private:
    std::unique_ptr<TKorvataDesignerForm> m_form;
};

// Every row of the view, through the model the view uses, in pre-order: depth, then the
// display text of each column, separated by '|'. The bullet a changed plan shows is left out:
// it tells the plan changed, not what it holds.
QStringList ShownRows(const TKorvataDesignerForm &form);
// The same rows as a fresh window would show them after opening path.
QStringList RowsOfFreshReading(const QString &path);

// Whether every shown row (names and totals) equals what a fresh reading of path shows.
::testing::AssertionResult ShowsWhatReadingShows(const TKorvataDesignerForm &form,
                                                 const QString &path);
// Whether every shown row equals what opening the result of a save would show: every plan as
// the window holds it now is written into a copy of the open archive (beside it, so that its
// courses are found), and the copy is read afresh. The open archive is left as it is.
// With SiblingOrder::Any the children of each node may stand in another order (a sorted view).
enum class SiblingOrder { AsRead, Any };
::testing::AssertionResult ShowsWhatSavingWouldShow(TKorvataDesignerForm &form,
                                                    SiblingOrder order = SiblingOrder::AsRead);

} // namespace journey
