// SPDX-License-Identifier: MIT
#pragma once

#include <QLabel>
#include <QTimer>

class QStatusBar;
class TDesignerDocument;
class TPlanFilterModel;
class TViewFilter;

// The status bar's count of the plans a filter shows ("3 plans shown"), hidden while the view
// is not filtered. It counts again once per turn of the event loop after the filter or the
// shown rows changed: one look at each plan's top row, never a walk of the tree.
class TFilterCount : public QLabel
{
    Q_OBJECT
public:
    // Adds itself to the status bar (its Qt parent).
    TFilterCount(const TDesignerDocument &document, TViewFilter &filter, QStatusBar &bar);

    // The plans whose top row the filter model shows.
    static int ShownPlans(const TDesignerDocument &document, const TPlanFilterModel &model);

private:
    void countSoon();
    void count();

    const TDesignerDocument &m_document; // not owned
    TViewFilter &m_filter;               // not owned
    QTimer m_recount;
};
