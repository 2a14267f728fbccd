// SPDX-License-Identifier: MIT
#include "gui/filtercount.h"

#include "document/designerdocument.h"
#include "document/planrecord.h"
#include "gui/planfiltermodel.h"
#include "gui/viewfilter.h"

#include <QStatusBar>

// Keeps a status bar label with the number of plans the active filter shows. A changed filter
// recounts at once, while model changes go through countSoon and a zero-interval timer that fires
// back in the event loop. Both paths end in count, which also hides the label when no filter is
// active.
TFilterCount::TFilterCount(const TDesignerDocument &document, TViewFilter &filter, QStatusBar &bar)
    : QLabel(&bar), m_document(document), m_filter(filter)
{
    setObjectName(QStringLiteral("FilterCount"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    bar.addPermanentWidget(this);
    hide();
    m_recount.setSingleShot(true);
    m_recount.setInterval(0);
    connect(&m_recount, &QTimer::timeout, this, &TFilterCount::count);
    connect(&filter, &TViewFilter::filterChanged, this, &TFilterCount::count);
    // Edits, reloads and regroupings change which plans show without a new filter.
    const TPlanFilterModel *model = filter.FilterModel();
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &TFilterCount::countSoon);
    connect(model, &QAbstractItemModel::modelReset, this, &TFilterCount::countSoon);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TFilterCount::countSoon);
}

int TFilterCount::ShownPlans(const TDesignerDocument &document, const TPlanFilterModel &model)
{
    int shown = 0;
    // A plan without a top node is left out, as there is nothing to look up in the model.
    for (const TPlanRecord &plan : document.Plans())
        if (plan.top && model.Shows(plan.top))
            ++shown;
    return shown;
}

void TFilterCount::countSoon()
{
    // Starting a running timer restarts it, so ten rowsInserted signals in a row still lead to one
    // count.
    if (m_filter.Active())
        m_recount.start();
}

void TFilterCount::count()
{
    // Drops a recount still pending, since this one covers it.
    m_recount.stop();
    if (!m_filter.Active()) {
        clear();
        hide();
        return;
    }
    const int shown = ShownPlans(m_document, *m_filter.FilterModel());
    setText(shown == 1 ? tr("1 plan shown") : tr("%1 plans shown").arg(shown));
    setAccessibleName(text());
    show();
}
