// SPDX-License-Identifier: MIT
#include "gui/comparisonactions.h"

#include "document/designerdocument.h"
#include "document/treeroles.h"
#include "gui/comparisoncolumns.h"
#include "gui/coursebuildertree.h"
#include "gui/coursebuildertreeheader.h"
#include "gui/eventboundary.h"
#include "gui/findbar.h"
#include "gui/planfiltermodel.h"
#include "gui/plantreemodel.h"
#include "gui/resultsdock.h"
#include "gui/viewfilter.h"
#include "gui/windowcomparison.h"
#include "plan/nodeproxy3.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <algorithm>

TComparisonActions::TComparisonActions(TDesignerDocument &document, TCourseBuilderTree &tree,
                                       TPlanTreeModel &model, TResultsDock &results,
                                       TFindBar &findBar, StatusSink showStatus,
                                       QMainWindow &window)
    : QObject(&window), m_document(document), m_tree(tree), m_model(model), m_results(results),
      m_findBar(findBar), m_window(window), m_showStatus(std::move(showStatus))
{
    m_compare = new QAction(tr("Compare &With..."), this);
    m_compare->setObjectName(QStringLiteral("FileCompareWithItem"));
    m_compare->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D));
    m_compare->setEnabled(false);
    connect(m_compare, &QAction::triggered, this, &TComparisonActions::askAndCompare);
    m_end = new QAction(tr("E&nd Comparison"), this);
    m_end->setObjectName(QStringLiteral("ViewEndComparisonItem"));
    m_end->setEnabled(false);
    connect(m_end, &QAction::triggered, this, &TComparisonActions::EndComparison);

    // Only plans are compared: an archive or a plan document must be open.
    const auto planOpen = [this] { m_compare->setEnabled(!m_document.Plans().empty()); };
    connect(&m_document, &TDesignerDocument::archiveOpened, this, planOpen);
    connect(&m_document, &TDesignerDocument::columnsSetupRequested, this, planOpen);
    // Another file ends the comparison; a regrouping makes new group rows to compare.
    connect(&m_document, &TDesignerDocument::cleared, this, [this] {
        EndComparison();
        m_compare->setEnabled(false);
    });
    connect(&m_document, &TDesignerDocument::groupModeChanged, this,
            &TComparisonActions::recomputeSoon);
    // The changes read the newer values when asked, so edits of values show at once; plans
    // that come or go (a drop, an undone delete) are matched again once the change is through.
    m_recompute.setSingleShot(true);
    m_recompute.setInterval(0);
    connect(&m_recompute, &QTimer::timeout, this, &TComparisonActions::recompute);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(&m_model, signal, this, &TComparisonActions::recomputeSoon);
    connect(&m_model, &QAbstractItemModel::rowsMoved, this, &TComparisonActions::recomputeSoon);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &TComparisonActions::recomputeSoon);
    // Rows about to come, go or move take the keys kept for them along.
    const auto forgetKeys = [this] {
        if (Active())
            m_comparison->ForgetKeys();
    };
    for (auto signal :
         {&QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsAboutToBeInserted})
        connect(&m_model, signal, this, forgetKeys);
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeMoved, this, forgetKeys);
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, forgetKeys);
    connect(&m_model, &QAbstractItemModel::layoutAboutToBeChanged, this, forgetKeys);
    // An edited ID puts a node at another place.
    connect(&m_model, &QAbstractItemModel::dataChanged, this, forgetKeys);

    // A click on a change column's header sorts by it. The tree's own handler has taken the
    // sort column away by then: the order this object made last decides the direction, unless
    // the plans were put in another order since (a sort by another column, a new grouping).
    connect(m_tree.Header(), &TCourseBuilderTreeHeader::headerClicked, this,
            &TComparisonActions::headerClicked);
    const auto reordered = [this] {
        if (!m_sorting)
            m_sortedColumn = -1;
    };
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, reordered);
    connect(&m_model, &QAbstractItemModel::modelReset, this, reordered);

    connect(&m_model, &QObject::destroyed, this, [this] { m_modelAlive = false; });
    m_chooser = [this](const QString &caption, const QString &offered, const QString &filter) {
        return QFileDialog::getOpenFileName(&m_window, caption, offered, filter);
    };
}

TComparisonActions::~TComparisonActions()
{
    // The model must not keep the columns that go with this object (the window may have
    // deleted the model first).
    if (m_modelAlive)
        m_model.SetExtraColumns(nullptr);
}

void TComparisonActions::AddMenuActions(QMenu &file, QMenu &view)
{
    // Before Close, after the other ways of opening files.
    QAction *before = nullptr;
    for (QAction *action : file.actions())
        if (action->objectName() == QLatin1String("FileCloseItem"))
            before = action;
    file.insertAction(before, m_compare);

    view.addSeparator();
    m_sortMenu = view.addMenu(tr("Sort by C&hange"));
    m_sortMenu->setObjectName(QStringLiteral("ViewSortByChangeMenu"));
    m_sortMenu->setEnabled(false);
    const QString names[TComparisonColumns::kCount] = {tr("&Result"), tr("&Pronunciation"),
                                                       tr("&Time")};
    for (int column = 0; column < TComparisonColumns::kCount; ++column) {
        QAction *sort = m_sortMenu->addAction(names[column]);
        sort->setObjectName(QStringLiteral("ViewSortByChange%1").arg(column));
        // Again on the same column inverts the order, as a header click does.
        connect(sort, &QAction::triggered, this, [this, column] {
            const int section = TPlanTreeModel::kColumnCount + column;
            SortByChange(column, m_tree.SortColumn() == section && !m_tree.SortDescending());
        });
    }
    view.addAction(m_end);
}

QString TComparisonActions::NewestBackupBeside(const QString &archive)
{
    if (archive.isEmpty())
        return {};
    const QFileInfo info(archive);
    const QFileInfoList backups = info.dir().entryInfoList(
        {QStringLiteral("*.zip.bak")}, QDir::Files | QDir::Readable, QDir::Time);
    return backups.isEmpty() ? QString() : backups.constFirst().absoluteFilePath();
}

void TComparisonActions::askAndCompare()
{
    const QString archive = m_document.ArchiveFile();
    QString offered = NewestBackupBeside(archive);
    if (offered.isEmpty() && !archive.isEmpty())
        offered = QFileInfo(archive).absolutePath();
    const QString path =
        m_chooser(tr("Compare With"), offered,
                  tr("Plan archives and documents (*.zip *.zip.bak *.xml);;All files (*)"));
    if (!path.isEmpty())
        CompareWith(path);
}

void TComparisonActions::CompareWith(const QString &path)
{
    Guarded(&m_window, [&] {
        // Read and compared completely before anything of the window changes: a snapshot
        // that cannot be read leaves the window as it was.
        std::unique_ptr<TWindowComparison> comparison =
            TWindowComparison::Compare(m_document, path);
        const bool wasActive = Active();
        m_model.SetExtraColumns(nullptr);
        m_columns = std::make_unique<TComparisonColumns>(m_model.Cells(), *comparison);
        m_comparison = std::move(comparison);
        showComparison();
        sortAgain();
        const int added = m_comparison->NewPlanCount(), gone = m_comparison->GonePlanCount();
        m_showStatus(tr("Compared with %1: %2 new, %3 gone")
                         .arg(QFileInfo(path).fileName())
                         .arg(added)
                         .arg(gone));
        if (!wasActive)
            Q_EMIT activeChanged(true);
    });
}

void TComparisonActions::showComparison()
{
    m_model.SetExtraColumns(m_columns.get());
    for (int column = 0; column < TComparisonColumns::kCount; ++column)
        m_tree.setColumnWidth(TPlanTreeModel::kColumnCount + column,
                              column == TComparisonColumns::Pronunciation ? 100 : 70);
    m_end->setEnabled(true);
    if (m_sortMenu)
        m_sortMenu->setEnabled(true);
    const TWindowComparison *comparison = m_comparison.get();
    m_results.SetBeforeSource([comparison](const TPlanNode *node, TResultMeasure measure) {
        return comparison->Before(node, measure);
    });
    m_findBar.SetChangedRule(
        [comparison](const TPlanNode *node) { return comparison->Changed(node); });
}

void TComparisonActions::EndComparison()
{
    if (!Active())
        return;
    m_recompute.stop();
    // A sort by a change column has nothing left to sort by.
    if (m_tree.SortColumn() >= TPlanTreeModel::kColumnCount)
        m_tree.Header()->SetSort(-1, false);
    m_findBar.SetChangedRule({});
    m_results.SetBeforeSource({});
    m_model.SetExtraColumns(nullptr);
    m_columns.reset();
    m_comparison.reset();
    m_showStatus(QString());
    m_end->setEnabled(false);
    if (m_sortMenu)
        m_sortMenu->setEnabled(false);
    Q_EMIT activeChanged(false);
}

void TComparisonActions::recomputeSoon()
{
    if (!Active())
        return;
    // Asked before the timer runs, the comparison matches anew itself.
    m_comparison->MarkStale();
    m_recompute.start();
}

void TComparisonActions::recompute()
{
    if (!Active())
        return;
    m_recompute.stop();
    m_comparison->Rematch();
    m_model.ExtraColumnsChanged();
    m_findBar.RefreshChangedRule();
    m_results.Refresh();
}

void TComparisonActions::headerClicked(int column, Qt::MouseButton button)
{
    if (button != Qt::LeftButton || !Active() || column < TPlanTreeModel::kColumnCount)
        return;
    SortByChange(column - TPlanTreeModel::kColumnCount,
                 m_sortedColumn == column && !m_sortedDescending);
}

void TComparisonActions::SortByChange(int changeColumn, bool descending)
{
    if (!Active() || changeColumn < 0 || changeColumn >= TComparisonColumns::kCount)
        return;
    const int section = TPlanTreeModel::kColumnCount + changeColumn;
    m_tree.Header()->SetSort(section, descending);
    // Only the plan top nodes move, among their siblings (the top level or a group node):
    // by their change, the plans without one last, in either direction.
    TPlanTree &tree = m_document.Tree();
    const auto value = [&](const TPlanNode *top) {
        return m_columns->Data(top, changeColumn, TreeRole::SortValue);
    };
    m_sorting = true;
    tree.BeginReorder();
    std::vector<TPlanNode *> parents{nullptr};
    for (int i = 0; i < tree.TopLevelCount(); ++i)
        if (tree.TopLevel(i)->ChildCount() > 1)
            parents.push_back(tree.TopLevel(i));
    for (TPlanNode *parent : parents) {
        std::vector<int> slots;
        std::vector<std::pair<TPlanNode *, QVariant>> plans;
        for (int i = 0; i < tree.ChildCount(parent); ++i) {
            TPlanNode *child = tree.ChildAt(parent, i);
            if (child->Proxy()->VexaNodeType() == inCourse) {
                slots.push_back(i);
                plans.emplace_back(child, value(child));
            }
        }
        if (plans.size() < 2)
            continue;
        std::stable_sort(plans.begin(), plans.end(), [descending](const auto &a, const auto &b) {
            if (!a.second.isValid() || !b.second.isValid())
                return a.second.isValid() && !b.second.isValid();
            const double x = a.second.toDouble(), y = b.second.toDouble();
            return descending ? x > y : x < y;
        });
        std::vector<TPlanNode *> nodes;
        nodes.reserve(plans.size());
        for (const auto &plan : plans)
            nodes.push_back(plan.first);
        tree.PlaceChildren(parent, slots, nodes);
    }
    tree.EndReorder();
    m_sorting = false;
    m_sortedColumn = section;
    m_sortedDescending = descending;
    if (m_tree.currentIndex().isValid())
        m_tree.scrollTo(m_tree.currentIndex());
}

void TComparisonActions::sortAgain()
{
    const int section = m_tree.SortColumn();
    if (section >= TPlanTreeModel::kColumnCount)
        SortByChange(section - TPlanTreeModel::kColumnCount, m_tree.SortDescending());
}
