// SPDX-License-Identifier: MIT
#include "gui/findbar.h"

#include "document/designerdocument.h"
#include "document/planfilter.h"
#include "gui/coursebuildertree.h"
#include "gui/eventboundary.h"
#include "gui/filtercount.h"
#include "gui/plantreemodel.h"
#include "gui/viewfilter.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the bar, places it under the tree and runs two paths side by side: a search that steps
// through hits and a filter that hides rows. Typing starts a short pause; after it startSearch
// takes the field's text and searchSlice walks the tree piece by piece, unless step needs all hits
// and finishes the walk at once. The filter path builds a whole filter from the fields in
// filterOfFields and hands it to the view filter. Both meet in step, which passes over hits the
// filter hides. The window must already have its central widget, because the constructor takes it
// out and wraps it.
TFindBar::TFindBar(TDesignerDocument &document, TCourseBuilderTree &tree, TPlanTreeModel &model,
                   QMainWindow &window)
    : QWidget(&window), m_tree(tree), m_search(document.Tree()),
      m_viewFilter(new TViewFilter(document, m_tree, model, this))
{
    setObjectName(QStringLiteral("FindBar"));
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(4, 2, 4, 2);
    rows->setSpacing(2);
    auto *layout = new QHBoxLayout;
    rows->addLayout(layout);
    // A button's face may be a glyph: a screen reader speaks its accessible name instead.
    auto addButton = [&](const QString &text, const QString &tip, const char *name,
                         const QString &spoken = QString()) {
        auto *button = new QToolButton(this);
        button->setText(text);
        button->setToolTip(tip);
        button->setObjectName(QString::fromLatin1(name));
        if (!spoken.isEmpty())
            button->setAccessibleName(spoken);
        button->setAutoRaise(true);
        layout->addWidget(button);
        return button;
    };
    m_closeButton =
        addButton(QStringLiteral("×"), tr("Close (Escape)"), "FindClose", tr("Close find bar"));
    auto *findLabel = new QLabel(tr("Find:"), this);
    layout->addWidget(findLabel);
    m_findEdit = new QLineEdit(this);
    m_findEdit->setObjectName(QStringLiteral("FindEdit"));
    m_findEdit->setAccessibleName(tr("Find"));
    findLabel->setBuddy(m_findEdit);
    m_findEdit->setPlaceholderText(tr("Caption, name or ID"));
    m_findEdit->setClearButtonEnabled(true);
    layout->addWidget(m_findEdit, 2);
    m_previousButton = addButton(QStringLiteral("▲"), tr("Find Previous (Shift+F3)"),
                                 "FindPrevious", tr("Find previous"));
    m_nextButton =
        addButton(QStringLiteral("▼"), tr("Find Next (F3)"), "FindNext", tr("Find next"));
    m_hitLabel = new QLabel(this);
    m_hitLabel->setObjectName(QStringLiteral("FindHits"));
    m_hitLabel->setMinimumWidth(90);
    layout->addWidget(m_hitLabel);
    // The filter of a comparison, while one is on, where the find field leaves room.
    m_changedCheck = new QCheckBox(tr("C&hanged since the older snapshot"), this);
    m_changedCheck->setObjectName(QStringLiteral("FilterChanged"));
    // Hidden explicitly, so that showing the bar later does not bring the box up with it;
    // SetChangedRule decides when it is visible.
    m_changedCheck->setVisible(false); // while a comparison is on
    layout->addWidget(m_changedCheck);
    // The filter fields have a row of their own: on one row with the find field the bar would
    // not fit a window of the usual width.
    layout = new QHBoxLayout;
    // addButton holds the variable layout by reference, so from here on its buttons land in this
    // second row.
    rows->addLayout(layout);
    auto *learnerLabel = new QLabel(tr("Filter: learner"), this);
    layout->addWidget(learnerLabel);
    m_learnerEdit = new QLineEdit(this);
    m_learnerEdit->setObjectName(QStringLiteral("FilterLearner"));
    m_learnerEdit->setAccessibleName(tr("Filter learner"));
    learnerLabel->setBuddy(m_learnerEdit);
    m_learnerEdit->setPlaceholderText(tr("Any learner"));
    m_learnerEdit->setClearButtonEnabled(true);
    layout->addWidget(m_learnerEdit, 1);
    m_belowCheck = new QCheckBox(tr("Result &below"), this);
    m_belowCheck->setObjectName(QStringLiteral("FilterBelow"));
    layout->addWidget(m_belowCheck);
    m_belowSpin = new QSpinBox(this);
    m_belowSpin->setObjectName(QStringLiteral("FilterBelowValue"));
    m_belowSpin->setAccessibleName(tr("Result below, percent"));
    // The range leaves out negative values: filterOfFields uses -1 for "no threshold", which
    // therefore cannot clash with a chosen value such as 0.
    m_belowSpin->setRange(0, 101);
    m_belowSpin->setValue(50);
    m_belowSpin->setSuffix(QStringLiteral(" %"));
    layout->addWidget(m_belowSpin);
    m_notDoneCheck = new QCheckBox(tr("&Not done"), this);
    m_notDoneCheck->setObjectName(QStringLiteral("FilterNotDone"));
    layout->addWidget(m_notDoneCheck);
    m_inactiveCheck = new QCheckBox(tr("No &activity since"), this);
    m_inactiveCheck->setObjectName(QStringLiteral("FilterInactive"));
    layout->addWidget(m_inactiveCheck);
    // The default day is worked out once, when the bar is made: on the 15th it is the 8th, and it
    // stays the 8th in a window left open overnight.
    m_inactiveDate = new QDateEdit(QDate::currentDate().addDays(-7), this);
    m_inactiveDate->setObjectName(QStringLiteral("FilterInactiveDate"));
    m_inactiveDate->setAccessibleName(tr("No activity since, date"));
    m_inactiveDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_inactiveDate->setCalendarPopup(true);
    layout->addWidget(m_inactiveDate);
    m_clearFilterButton = addButton(tr("Clear filter"), tr("Show all nodes"), "FilterClear");
    m_clearFilterButton->setEnabled(false);

    // The bar goes under the tree.
    QWidget *central = window.takeCentralWidget();
    auto *box = new QWidget(&window);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(central);
    column->addWidget(this);
    window.setCentralWidget(box);
    hide();

    // Single-shot timers that are started again with each keystroke act as a pause detector: keys
    // at 0, 60 and 120 ms lead to one search, at 220 ms. Learner typing has its own timer, so
    // neither field delays the other.
    m_typingTimer.setSingleShot(true);
    m_typingTimer.setInterval(kTypingPauseMs);
    m_learnerTimer.setSingleShot(true);
    m_learnerTimer.setInterval(kTypingPauseMs);
    // An interval of 0 fires whenever the event loop has handled what was waiting. This timer
    // repeats, so whoever finishes or cancels the search has to stop it.
    m_sliceTimer.setInterval(0);
    connect(&m_typingTimer, &QTimer::timeout, this, &TFindBar::startSearch);
    connect(&m_sliceTimer, &QTimer::timeout, this, &TFindBar::searchSlice);
    connect(&m_learnerTimer, &QTimer::timeout, this, &TFindBar::applyFilter);
    connect(m_findEdit, &QLineEdit::textChanged, this, [this] { m_typingTimer.start(); });
    connect(m_findEdit, &QLineEdit::returnPressed, this, &TFindBar::FindNext);
    connect(m_nextButton, &QToolButton::clicked, this, &TFindBar::FindNext);
    connect(m_previousButton, &QToolButton::clicked, this, &TFindBar::FindPrevious);
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        hide();
        m_tree.setFocus();
    });
    connect(m_learnerEdit, &QLineEdit::textChanged, this, [this] { m_learnerTimer.start(); });
    connect(m_learnerEdit, &QLineEdit::returnPressed, this, &TFindBar::applyFilter);
    connect(m_belowCheck, &QCheckBox::toggled, this, &TFindBar::applyFilter);
    // While the box is off the number has no effect on the filter, so the view is left alone; the
    // value is read when the box is ticked. The date field below works the same way.
    connect(m_belowSpin, &QSpinBox::valueChanged, this, [this] {
        if (m_belowCheck->isChecked())
            applyFilter();
    });
    connect(m_notDoneCheck, &QCheckBox::toggled, this, &TFindBar::applyFilter);
    connect(m_changedCheck, &QCheckBox::toggled, this, &TFindBar::applyFilter);
    connect(m_inactiveCheck, &QCheckBox::toggled, this, &TFindBar::applyFilter);
    connect(m_inactiveDate, &QDateEdit::dateChanged, this, [this] {
        if (m_inactiveCheck->isChecked())
            applyFilter();
    });
    connect(m_clearFilterButton, &QToolButton::clicked, this, &TFindBar::ClearFilter);
    // Owned by the status bar (Qt parent).
    new TFilterCount(document, *m_viewFilter, *window.statusBar());
    // The menu action does not exist until AddMenuActions has run, hence the null check; the
    // button exists from the start.
    connect(m_viewFilter, &TViewFilter::activeChanged, this, [this](bool active) {
        m_clearFilterButton->setEnabled(active);
        if (m_clearFilterAction)
            m_clearFilterAction->setEnabled(active);
    });

    // The hits point at nodes: any change of the tree's shape starts the search again.
    connect(&model, &QAbstractItemModel::modelAboutToBeReset, this, &TFindBar::restartAfterChange);
    connect(&model, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &TFindBar::restartAfterChange);
    connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TFindBar::restartAfterChange);
    connect(&model, &QAbstractItemModel::rowsAboutToBeInserted, this,
            &TFindBar::restartAfterChange);
    connect(&model, &QAbstractItemModel::rowsAboutToBeMoved, this, &TFindBar::restartAfterChange);
}

// The shortcuts belong to menu actions, not to the bar, so F3 and Shift+F3 step through the hits
// even while the bar is hidden.
void TFindBar::AddMenuActions(QMenu *edit, QMenu *view)
{
    edit->addSeparator();
    QAction *find = edit->addAction(tr("&Find..."), this, &TFindBar::OpenFind);
    find->setObjectName(QStringLiteral("EditFindItem"));
    find->setShortcut(QKeySequence::Find);
    QAction *next = edit->addAction(tr("Find Ne&xt"), this, &TFindBar::FindNext);
    next->setObjectName(QStringLiteral("EditFindNextItem"));
    next->setShortcut(QKeySequence(Qt::Key_F3));
    QAction *previous = edit->addAction(tr("Find Pre&vious"), this, &TFindBar::FindPrevious);
    previous->setObjectName(QStringLiteral("EditFindPreviousItem"));
    previous->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F3));

    view->addSeparator();
    QAction *filter = view->addAction(tr("&Filter..."), this, &TFindBar::OpenFilter);
    filter->setObjectName(QStringLiteral("ViewFilterItem"));
    m_clearFilterAction = view->addAction(tr("C&lear Filter"), this, &TFindBar::ClearFilter);
    m_clearFilterAction->setObjectName(QStringLiteral("ViewClearFilterItem"));
    // A filter may already be on when the menus are filled; from then on activeChanged keeps the
    // action in step.
    m_clearFilterAction->setEnabled(m_viewFilter->Active());
}

void TFindBar::OpenFind()
{
    show();
    m_findEdit->setFocus();
    // With the old text selected, the next key replaces it, while F3 can still go on with the old
    // search.
    m_findEdit->selectAll();
}

void TFindBar::OpenFilter()
{
    show();
    m_learnerEdit->setFocus();
    m_learnerEdit->selectAll();
}

// A key that a field of the bar does not take is passed up to its parent, which is how Escape
// typed in the find field arrives here. Closing only hides the bar: the query, the hits and an
// applied filter stay as they are. Other keys go on to the base class, so the window can still
// handle them.
void TFindBar::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        hide();
        m_tree.setFocus();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TFindBar::startSearch()
{
    // The search may also be started by step before the pause is over; without the stop, the timer
    // would start the same search a second time.
    m_typingTimer.stop();
    m_search.Start(m_findEdit->text());
    m_currentHit = -1;
    m_jumpToFirst = true;
    // The first slice runs at once, so a small tree is searched without waiting for the timer. The
    // timer is started only when something is left to do.
    searchSlice();
    if (!m_search.Finished())
        m_sliceTimer.start();
}

void TFindBar::searchSlice()
{
    const bool finished = m_search.Step(kNodesPerSlice);
    if (m_jumpToFirst && !m_search.Hits().empty()) {
        // The first hit is shown as soon as it is found; the rest are counted meanwhile.
        m_jumpToFirst = false;
        step(+1);
    }
    if (finished) {
        m_sliceTimer.stop();
        m_jumpToFirst = false;
        Q_EMIT searchFinished(int(m_search.Hits().size()));
    }
    updateHitLabel();
}

void TFindBar::restartAfterChange()
{
    // Asked before Cancel, since it tells whether there was a search to repeat. The new one takes
    // its text from the find field.
    const bool searching = !m_search.Query().isEmpty();
    m_sliceTimer.stop();
    m_search.Cancel();
    // An index into the old hits means nothing for the new ones.
    m_currentHit = -1;
    // The tree is not yet changed: the new search starts once the events of the change are
    // handled.
    if (searching)
        m_typingTimer.start();
    updateHitLabel();
}

void TFindBar::FindNext()
{
    step(+1);
}

void TFindBar::FindPrevious()
{
    step(-1);
}

// Moves from the current hit in the given direction (+1 or -1) to the nearest hit the tree can go
// to, wrapping at both ends. When the tree can go to none of them, m_currentHit keeps its value.
void TFindBar::step(int direction)
{
    // A running pause means the hits belong to an older text or an older shape of the tree, so the
    // pending search is started first.
    if (m_typingTimer.isActive())
        startSearch();
    if (!m_search.Finished()) {
        // Stepping needs every hit: the rest of the search is done now.
        m_search.Step(std::numeric_limits<qsizetype>::max());
        m_sliceTimer.stop();
        m_jumpToFirst = false;
        Q_EMIT searchFinished(int(m_search.Hits().size()));
    }
    const std::vector<TPlanNode *> &hits = m_search.Hits();
    const qsizetype count = qsizetype(hits.size());
    if (count > 0) {
        qsizetype at = m_currentHit;
        if (at < 0)
            at = direction > 0 ? -1 : 0;
        // A hit that the filter hides is passed over.
        for (qsizetype tries = 0; tries < count; ++tries) {
            // The % of C++ keeps the sign, so count is added before the second %. With 5 hits,
            // going back from 0 gives -1, then 4; going on from 4 gives 5, then 0. At most count
            // tries visit each hit once, the current one last.
            at = ((at + direction) % count + count) % count;
            if (m_tree.GoTo(hits[size_t(at)])) {
                m_currentHit = at;
                break;
            }
        }
    }
    updateHitLabel();
}

// The order of the tests matters: without a query there is nothing to count, and while the search
// runs the number is only a count so far, so "No hits" must wait for the end. The position is
// counted from 0 inside and from 1 on the label: m_currentHit 2 of 7 hits reads "3 of 7".
void TFindBar::updateHitLabel()
{
    const qsizetype count = qsizetype(m_search.Hits().size());
    QString text;
    if (m_search.Query().isEmpty())
        text.clear();
    else if (!m_search.Finished())
        text = tr("%1 hits…").arg(count);
    else if (count == 0)
        text = tr("No hits");
    else if (m_currentHit < 0)
        text = count == 1 ? tr("1 hit") : tr("%1 hits").arg(count);
    else
        text = tr("%1 of %2").arg(m_currentHit + 1).arg(count);
    m_hitLabel->setText(text);
}

TPlanFilter TFindBar::filterOfFields() const
{
    TPlanFilter filter;
    // Blanks around the name are dropped, so a field holding only blanks counts as empty.
    filter.SetLearner(m_learnerEdit->text().trimmed());
    filter.SetBelow(m_belowCheck->isChecked() ? m_belowSpin->value() : -1);
    filter.SetNotDone(m_notDoneCheck->isChecked());
    // The tick alone is not enough: without a rule there is nothing to compare with.
    if (m_changedRule && m_changedCheck->isChecked())
        filter.SetNodeRule(m_changedRule);
    if (m_inactiveCheck->isChecked())
        filter.SetInactiveSince(m_inactiveDate->date());
    return filter;
}

void TFindBar::applyFilter()
{
    // The fields are read in full below, so a learner name still waiting for its pause is included
    // and need not be applied again.
    m_learnerTimer.stop();
    Guarded(window(), [this] { m_viewFilter->Apply(filterOfFields()); });
}

void TFindBar::ClearFilter()
{
    // The fields go back without applying each change; the view is restored once.
    const QSignalBlocker learner(m_learnerEdit), below(m_belowCheck), notDone(m_notDoneCheck),
        changed(m_changedCheck), inactive(m_inactiveCheck);
    // The threshold and the date keep their values, ready for the next time; with their boxes off
    // they do not count.
    m_learnerEdit->clear();
    m_belowCheck->setChecked(false);
    m_notDoneCheck->setChecked(false);
    m_changedCheck->setChecked(false);
    m_inactiveCheck->setChecked(false);
    // The blocked signals start no timer, but one from earlier typing may still be running and
    // would apply the emptied fields after the view was restored.
    m_learnerTimer.stop();
    m_viewFilter->Clear();
}

void TFindBar::SetChangedRule(TPlanFilter::NodeRule rule)
{
    // Remembered before the box may be unticked below: taking the rule away must still apply the
    // remaining fields once, to drop its effect.
    const bool applied = m_changedCheck->isChecked();
    m_changedRule = std::move(rule);
    m_changedCheck->setVisible(bool(m_changedRule));
    if (!m_changedRule) {
        // Blocked so that the toggled signal does not apply the filter here as well as at the end.
        const QSignalBlocker blocker(m_changedCheck);
        m_changedCheck->setChecked(false);
    }
    // By now m_changedRule holds the new rule, which filterOfFields reads. A rule set while the
    // box is off is only stored.
    if (applied)
        applyFilter();
}

void TFindBar::RefreshChangedRule()
{
    if (m_changedRule && m_changedCheck->isChecked())
        applyFilter();
}
