// SPDX-License-Identifier: MIT
#include "gui/updateplansactions.h"

#include "document/designerdocument.h"
#include "document/planreplacement.h"
#include "gui/courseupdate.h"
#include "gui/editactions.h"
#include "gui/eventboundary.h"
#include "gui/updateplansdialog.h"
#include "plan/unitlist.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QStatusBar>

// Puts the course update into the file menu and the status bar, and carries it out. The cleared
// signal stores the count of plans with missing units, and archiveOpened compares with it to
// decide on the offer, so clearing has to come before opening. The action's state is worked out
// again on each of the connected document signals. Run leads from the version dialog through the
// computed update and the review dialog to a single edit pushed for undo; cancelling either dialog
// ends it before the edit is applied.
TUpdatePlansActions::TUpdatePlansActions(TDesignerDocument &document, TEditActions &edits,
                                         QMenu &fileMenu, QStatusBar &statusBar, QWidget &window)
    : QObject(&window), m_document(document), m_edits(edits), m_window(window),
      m_action(new QAction(tr("&Update Plans to Course..."), this)),
      m_offer(new QPushButton(tr("Update plans to course..."), &statusBar))
{
    m_action->setObjectName(QStringLiteral("FileUpdatePlansItem"));
    m_action->setEnabled(false);
    connect(m_action, &QAction::triggered, this, &TUpdatePlansActions::Run);
    // After Save As, among the commands on the archive as a whole.
    QAction *before = nullptr;
    const QList<QAction *> actions = fileMenu.actions();
    // Looks for the action that follows Save As. When Save As is missing or last, before stays
    // null and insertAction appends at the end.
    for (qsizetype i = 0; i + 1 < actions.size() && !before; ++i)
        if (actions[i]->objectName() == QLatin1String("FileSaveAsItem"))
            before = actions[i + 1];
    fileMenu.insertAction(before, m_action);

    m_offer->setObjectName(QStringLiteral("UpdatePlansOffer"));
    m_offer->setToolTip(tr("The plans refer to units the course lacks: move them onto this "
                           "version of the course"));
    // A button, so that it shows as something to press beside the panels' texts.
    m_offer->setMaximumHeight(statusBar.fontMetrics().height() + 8);
    m_offer->setFocusPolicy(Qt::StrongFocus);
    m_offer->setVisible(false);
    statusBar.addPermanentWidget(m_offer);
    connect(m_offer, &QPushButton::clicked, this, &TUpdatePlansActions::Run);

    // The plans that a reading found at odds with the course are counted from the clearing
    // that opening begins with.
    connect(&m_document, &TDesignerDocument::cleared, this, [this] {
        m_missingBefore = m_document.Builder().PlansWithMissingUnits();
        m_disagree = false;
        m_offer->setVisible(false);
        updateEnabled();
    });
    connect(&m_document, &TDesignerDocument::archiveOpened, this, [this] {
        // Only a rise counts: 3 at the clearing and 5 now means that this archive brought 2 such
        // plans, while 3 and 3 means none.
        m_disagree = m_document.Builder().PlansWithMissingUnits() > m_missingBefore;
        m_offer->setVisible(m_disagree && !m_document.ReadOnly());
        updateEnabled();
    });
    connect(&m_document, &TDesignerDocument::readOnlyChanged, this,
            &TUpdatePlansActions::updateEnabled);
    connect(&m_document, &TDesignerDocument::courseOpened, this,
            &TUpdatePlansActions::updateEnabled);
}

void TUpdatePlansActions::updateEnabled()
{
    // Only the plans of an archive are updated and saved; a course or a single plan document
    // opens read-only.
    const bool archive =
        !m_document.Plans().empty() &&
        m_document.ArchiveFile().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
    m_action->setEnabled(archive && !m_document.ReadOnly());
    // Hides the offer but does not bring it back when the document becomes writable again;
    // archiveOpened alone shows it.
    if (m_document.ReadOnly())
        m_offer->setVisible(false);
}

QString TUpdatePlansActions::suggestedCourse() const
{
    if (!m_disagree)
        return QString();
    // The course every plan names; the open one when they name several.
    QString list;
    // Plans without a course name are skipped and case is ignored: "A.bag", "" and "a.bag" give
    // "a.bag", the last spelling, while "A.bag" and "B.bag" give the open course.
    for (const TPlanRecord &plan : m_document.Plans()) {
        if (plan.baggageList.isEmpty())
            continue;
        if (!list.isEmpty() && plan.baggageList.compare(list, Qt::CaseInsensitive) != 0)
            return m_document.BaggageList();
        list = plan.baggageList;
    }
    return list;
}

void TUpdatePlansActions::Run()
{
    // The status bar button leads here as well and is not disabled along with the action, so the
    // state is checked again.
    if (!m_action->isEnabled())
        return;
    TUpdatePlansDialog ask(suggestedCourse(), &m_window);
    if (ask.exec() != QDialog::Accepted)
        return;
    Guarded(&m_window, [&] {
        TCourseUpdate update;
        {
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // Restores the cursor even when Compute throws, and the block ends before the review
            // opens, so that dialog has the normal cursor.
            const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
            update = TCourseUpdate::Compute(m_document, ask.NewCourse(), ask.OldCourse());
        }
        TReviewUpdateDialog review(update, &m_window);
        if (review.exec() != QDialog::Accepted)
            return;
        std::vector<TPlanReplacement::Plan> plans;
        plans.reserve(update.plans.size());
        // A plan the update leaves as it is stays unchanged, byte for byte.
        for (TPlanUpdate &plan : update.plans)
            if (plan.changed)
                plans.push_back({plan.index, std::move(plan.document)});
        // The changed documents were moved out of update above; from here on just its newCourse is
        // read.
        std::unique_ptr<TPlanReplacement> edit =
            TPlanReplacement::Apply(m_document, std::move(plans), tr("Update Plans to Course"));
        // Counted before the edit is handed over. A null edit counts as 0, and the offer then
        // stays as it is.
        const size_t replaced = edit ? edit->ReplacedPlans().size() : 0;
        m_edits.Push(std::move(edit));
        if (replaced > 0)
            m_offer->setVisible(false);
        const QString course = QFileInfo(update.newCourse).fileName();
        Q_EMIT m_document.statusMessage(
            replaced == 1 ? tr("Updated 1 plan to %1").arg(course)
                          : tr("Updated %1 plans to %2").arg(replaced).arg(course));
    });
}
