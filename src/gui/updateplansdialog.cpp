// SPDX-License-Identifier: MIT
#include "gui/updateplansdialog.h"

#include "gui/courseupdate.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

// Holds the two dialogs of a course update: one asks for the new and, if wanted, the old course
// version, the other shows what the computed update does to each plan. In the first, every text
// change runs updateState, which sets the OK button and the note from the trimmed texts. In the
// second, the constructor lists the plans in the order of the update, and choosing a row makes
// showPlan rebuild the changes and totals below. Neither dialog applies anything: OK just returns
// control to the caller.
TUpdatePlansDialog::TUpdatePlansDialog(const QString &newCourse, QWidget *parent)
    : QDialog(parent), m_newCourse(new QLineEdit(newCourse, this)),
      m_oldCourse(new QLineEdit(this)), m_fallback(new QLabel(this)),
      m_buttons(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this))
{
    setObjectName(QStringLiteral("UpdatePlansDialog"));
    setWindowTitle(tr("Update Plans to Course"));
    auto *form = new QFormLayout;
    auto *newLabel = new QLabel(tr("&New version of the course:"), this);
    newLabel->setBuddy(m_newCourse);
    form->addRow(newLabel, courseField(m_newCourse, QStringLiteral("NewCourseEdit")));
    auto *oldLabel = new QLabel(tr("&Old version (optional):"), this);
    oldLabel->setBuddy(m_oldCourse);
    form->addRow(oldLabel, courseField(m_oldCourse, QStringLiteral("OldCourseEdit")));
    m_oldCourse->setPlaceholderText(tr("the version the plans were made from"));
    m_fallback->setObjectName(QStringLiteral("FallbackNote"));
    m_fallback->setWordWrap(true);
    m_fallback->setText(tr("Without the old version each plan serves as the old version: every "
                           "difference between a plan and the new version counts as the "
                           "author's, so a tutor's own deletions and moves are undone."));
    m_buttons->button(QDialogButtonBox::Ok)->setText(tr("&Review..."));
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_newCourse, &QLineEdit::textChanged, this, &TUpdatePlansDialog::updateState);
    connect(m_oldCourse, &QLineEdit::textChanged, this, &TUpdatePlansDialog::updateState);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_fallback);
    layout->addStretch();
    layout->addWidget(m_buttons);
    resize(560, sizeHint().height());
    updateState();
    m_newCourse->setFocus();
}

QWidget *TUpdatePlansDialog::courseField(QLineEdit *edit, const QString &objectName)
{
    // The edit exists before this call, with the dialog as its parent; adding it to the row's
    // layout moves it into the new field widget, which is what the form receives.
    edit->setObjectName(objectName);
    edit->setClearButtonEnabled(true);
    auto *field = new QWidget(this);
    auto *row = new QHBoxLayout(field);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit);
    auto *browse = new QToolButton(field);
    // The button is named after its edit, as in NewCourseEditBrowse, so the two fields' buttons
    // can be told apart.
    browse->setObjectName(objectName + QStringLiteral("Browse"));
    browse->setText(tr("..."));
    browse->setToolTip(tr("Choose a baggage file"));
    row->addWidget(browse);
    connect(browse, &QToolButton::clicked, this, [this, edit] {
        // The file dialog starts in the folder of the path now in the edit.
        const QString path = QFileDialog::getOpenFileName(this, tr("Choose Course Version"),
                                                          QFileInfo(edit->text()).absolutePath(),
                                                          tr("Baggage files (*.bag)"));
        // A cancelled file dialog gives an empty path and leaves the text alone. Setting a text
        // fires textChanged, so updateState follows without a call here.
        if (!path.isEmpty())
            edit->setText(path);
    });
    return field;
}

void TUpdatePlansDialog::updateState()
{
    // Both tests use the trimmed texts, so a field holding nothing but blanks counts as empty: OK
    // stays disabled, or the note stays visible.
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(!NewCourse().isEmpty());
    m_fallback->setVisible(OldCourse().isEmpty());
}

QString TUpdatePlansDialog::NewCourse() const
{
    return m_newCourse->text().trimmed();
}

QString TUpdatePlansDialog::OldCourse() const
{
    return m_oldCourse->text().trimmed();
}

// ---------------------------------------------------------------------------------------------

namespace {
// The values are column numbers and match the order of the header labels. pcKept to pcRetired have
// to stay consecutive, because the constructor derives an array position from them, and pcCount
// has to stay last as the number of columns.
enum PlanColumn { pcPlan, pcKept, pcMoved, pcNew, pcRetired, pcTotals, pcCount };

// A group of the chosen plan's changes: its title with the count, and one row per line.
void AddGroup(QTreeWidget &tree, const QString &title, const QStringList &lines)
{
    // Passing the tree appends the group and makes the tree its owner. Three lines under "Moved"
    // give "Moved (3)"; an empty list still gives a row, "Moved (0)".
    auto *group =
        new QTreeWidgetItem(&tree, {QStringLiteral("%1 (%2)").arg(title).arg(lines.size())});
    QFont bold = group->font(0);
    bold.setBold(true);
    group->setFont(0, bold);
    for (const QString &line : lines)
        new QTreeWidgetItem(group, {line});
    // Works only for an item that is already in a tree, which the constructor call above has seen
    // to.
    group->setExpanded(true);
}

QStringList NodeLines(const QList<TMigrationNode> &nodes, bool moved)
{
    QStringList lines;
    for (const TMigrationNode &node : nodes)
        lines << (moved ? TCourseUpdate::MovedText(node) : TCourseUpdate::NodeText(node));
    return lines;
}
} // namespace

TReviewUpdateDialog::TReviewUpdateDialog(const TCourseUpdate &update, QWidget *parent)
    : QDialog(parent), m_update(update), m_plans(new QTreeWidget(this)),
      m_changes(new QTreeWidget(this)), m_totals(new QLabel(this))
{
    setObjectName(QStringLiteral("ReviewUpdateDialog"));
    setWindowTitle(tr("Review Course Update"));
    auto *layout = new QVBoxLayout(this);
    const int count = int(update.plans.size());
    auto *summary = new QLabel(this);
    summary->setObjectName(QStringLiteral("UpdateSummary"));
    summary->setWordWrap(true);
    // The numbers are filled in first and the path last, so a "%1" within the path is not taken
    // for a place that a later arg fills. The sentence on the old version is built separately and
    // appended.
    summary->setText(tr("%1 of %2 plans of the course change with the update to %3.")
                         .arg(update.ChangedCount())
                         .arg(count)
                         .arg(update.newCourse) +
                     QLatin1Char(' ') +
                     (update.OldFromPlans()
                          ? tr("No old version was given: each plan served as the old version.")
                          : tr("Old version: %1.").arg(update.oldCourse)));
    layout->addWidget(summary);

    m_plans->setObjectName(QStringLiteral("UpdatePlanList"));
    m_plans->setRootIsDecorated(false);
    m_plans->setUniformRowHeights(true);
    m_plans->setAllColumnsShowFocus(true);
    m_plans->setHeaderLabels(
        {tr("Plan"), tr("Kept"), tr("Moved"), tr("New"), tr("Retired"), tr("Totals")});
    // The list is left unsorted on purpose of position: row n has to stay plan n, because showPlan
    // uses the row number as an index into the update's plans.
    for (const TPlanUpdate &plan : update.plans) {
        auto *item = new QTreeWidgetItem(m_plans);
        item->setText(pcPlan, plan.name);
        const TMigrationReport &report = plan.report;
        const qint64 counts[] = {report.kept, report.moved.size(), report.added.size(),
                                 report.retired.size()};
        for (int c = pcKept; c <= pcRetired; ++c) {
            // The array starts at pcKept, so for pcMoved, which is 2, the position is 2 - 1 = 1,
            // the moved count.
            item->setText(c, QString::number(counts[c - pcKept]));
            item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        }
        // Both texts go in with one arg call, which replaces them in a single pass, so a percent
        // sign in the first cannot catch the second.
        item->setText(pcTotals, QStringLiteral("%1 \u2192 %2")
                                    .arg(report.before.ContentText(), report.after.ContentText()));
    }
    // Done after the rows are in, since the widths follow the contents.
    for (int c = 0; c < pcCount; ++c)
        m_plans->resizeColumnToContents(c);
    auto *plansLabel = new QLabel(tr("&Plans:"), this);
    plansLabel->setBuddy(m_plans);

    m_changes->setObjectName(QStringLiteral("UpdatePlanChanges"));
    m_changes->setHeaderHidden(true);
    m_changes->setUniformRowHeights(true);
    auto *changesLabel = new QLabel(tr("&Changes of the chosen plan:"), this);
    changesLabel->setBuddy(m_changes);
    m_totals->setObjectName(QStringLiteral("PlanTotals"));
    m_totals->setWordWrap(true);
    m_totals->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto *top = new QWidget(this);
    auto *topLayout = new QVBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->addWidget(plansLabel);
    topLayout->addWidget(m_plans);
    auto *bottom = new QWidget(this);
    auto *bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addWidget(changesLabel);
    bottomLayout->addWidget(m_changes);
    bottomLayout->addWidget(m_totals);
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(top);
    splitter->addWidget(bottom);
    // Keeps both halves visible: the user cannot drag either of them down to nothing.
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("&Update"));
    // When no plan changes, the list can still be looked through, but the dialog can only be
    // cancelled.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(update.ChangedCount() > 0);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // The item is null when the list loses its current row; -1 then makes showPlan leave the lower
    // half empty.
    connect(m_plans, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        showPlan(item ? m_plans->indexOfTopLevelItem(item) : -1);
    });
    resize(760, 560);
    // Has to follow the connection above, so that choosing the first row already fills the lower
    // half. Without plans nothing is chosen and it stays empty.
    if (count > 0)
        m_plans->setCurrentItem(m_plans->topLevelItem(0));
    m_plans->setFocus();
}

void TReviewUpdateDialog::showPlan(int row)
{
    // Cleared before the range check, so that an invalid row does not leave the previous plan's
    // changes standing.
    m_changes->clear();
    m_totals->clear();
    if (row < 0 || row >= int(m_update.plans.size()))
        return;
    const TMigrationReport &report = m_update.plans[size_t(row)].report;
    // These three groups appear even with a count of 0, so the user sees that nothing of the kind
    // happened; the later ones appear only when they have lines.
    AddGroup(*m_changes, tr("Moved"), NodeLines(report.moved, true));
    AddGroup(*m_changes, tr("New"), NodeLines(report.added, false));
    AddGroup(*m_changes, tr("Retired"), NodeLines(report.retired, false));
    if (!report.dropped.isEmpty())
        AddGroup(*m_changes, tr("Removed without results"), NodeLines(report.dropped, false));
    // Gathers two kinds of untouched nodes in one group, each line giving its reason: 2 with a
    // missing parent and 1 moved by the tutor make "Left alone (3)".
    QStringList leftAlone;
    for (const TMigrationNode &node : report.parentMissing)
        leftAlone
            << tr("not added, the tutor deleted its parent: %1").arg(TCourseUpdate::NodeText(node));
    for (const TMigrationNode &node : report.movedByTutor)
        leftAlone << tr("left where the tutor moved it: %1").arg(TCourseUpdate::NodeText(node));
    if (!leftAlone.isEmpty())
        AddGroup(*m_changes, tr("Left alone"), leftAlone);
    m_totals->setText(tr("Totals: %1 \u2192 %2").arg(report.before.Text(), report.after.Text()));
}
