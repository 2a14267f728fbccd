// SPDX-License-Identifier: MIT
#include "gui/resultsdock.h"

#include "document/designerdocument.h"
#include "document/plangrouping.h"
#include "gui/coursebuildertree.h"
#include "gui/plantreemodel.h"
#include "gui/resultspanel.h"
#include "util/settings.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>
#include <QTreeView>

namespace {
// Shows the results of the tree's current node in a dock beside the tree and keeps them up to
// date. A new current node is drawn at once through ShowNode, while other changes go through
// refreshSoon and a timer that gathers them into one redraw. ShowNode looks nodes up in an index
// of the plans that points into the tree. Two flags guard it: m_changing holds drawing back while
// the tree is half changed, and m_indexStale has the index built anew before its next use.
const QString kVisibleKey = QStringLiteral("Window/ResultsPanel");

// Finds the menu by its object name, or makes it and gives it that name, so that a second call
// gets the same menu. The menu bar owns a menu made here.
QMenu *viewMenu(QMainWindow &window)
{
    if (auto *view = window.menuBar()->findChild<QMenu *>(QStringLiteral("ViewMenu"),
                                                          Qt::FindDirectChildrenOnly))
        return view;
    QMenu *view = window.menuBar()->addMenu(TResultsDock::tr("&View"));
    view->setObjectName(QStringLiteral("ViewMenu"));
    return view;
}
} // namespace

TResultsDock::TResultsDock(TDesignerDocument &document, TCourseBuilderTree &tree,
                           TPlanTreeModel &treeModel, QMainWindow &window)
    : QDockWidget(tr("Results"), &window), m_document(document), m_tree(tree), m_model(treeModel)
{
    // Qt's saveState and restoreState know a dock by its object name, so a changed name loses its
    // saved place.
    setObjectName(QStringLiteral("ResultsDock"));
    m_panel = new TResultsPanel(this);
    m_panel->setAccessibleName(tr("Results"));
    setWidget(m_panel);
    window.addDockWidget(Qt::RightDockWidgetArea, this);

    QAction *toggle = toggleViewAction();
    toggle->setText(tr("&Results Panel"));
    toggle->setObjectName(QStringLiteral("ResultsPanelItem"));
    QMenu *view = viewMenu(window);
    view->addSeparator();
    view->addAction(toggle);
    QMenu *picture = view->addMenu(tr("Results &Picture"));
    picture->addActions({m_panel->ExportPngAction(), m_panel->ExportSvgAction()});
    picture->addSeparator();
    picture->addAction(m_panel->PronunciationAction());
    connect(toggle, &QAction::toggled, picture, &QMenu::setEnabled);

    // Bursts of changes (an edit touching many nodes) come as one refresh.
    m_refresh.setSingleShot(true);
    // With an interval of 0 the timer fires once control is back in the event loop: 50 changes
    // made in one go lead to one redraw.
    m_refresh.setInterval(0);
    // Asks for the current node when the timer fires, not when the change came, as the node of
    // that moment may be gone.
    connect(&m_refresh, &QTimer::timeout, this,
            [this] { ShowNode(TPlanTreeModel::NodeOf(m_tree.currentIndex())); });

    connect(&tree, &TCourseBuilderTree::currentIndexChanged, this, &TResultsDock::currentChanged);
    // The index points into the tree: between the announcement of a change and its end it is
    // neither used nor made (the tree is half changed), and afterwards it is made anew.
    const QAbstractItemModel *model = tree.model();
    for (auto signal :
         {&QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsAboutToBeInserted})
        connect(model, signal, this, &TResultsDock::structureChanging);
    connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &TResultsDock::structureChanging);
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
            &TResultsDock::structureChanging);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this,
            &TResultsDock::structureChanging);
    for (auto signal : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted})
        connect(model, signal, this, &TResultsDock::structureChanged);
    connect(model, &QAbstractItemModel::rowsMoved, this, &TResultsDock::structureChanged);
    connect(model, &QAbstractItemModel::modelReset, this, &TResultsDock::structureChanged);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TResultsDock::structureChanged);
    // Changed data leaves the nodes in place, so the index stays valid and only the drawing is
    // renewed.
    connect(model, &QAbstractItemModel::dataChanged, this, &TResultsDock::refreshSoon);
    connect(m_panel, &TResultsPanel::measureChanged, this, &TResultsDock::refreshSoon);
    // Refreshes asked for while the dock was hidden were dropped; this makes up for them.
    connect(this, &QDockWidget::visibilityChanged, this, [this](bool visible) {
        if (visible)
            refreshSoon();
    });
    // Uses triggered, not toggled: the setting then follows the user's choice of the menu item and
    // not each time the dock is shown or hidden by code.
    connect(toggle, &QAction::triggered, this,
            [](bool on) { OpenSettings()->setValue(kVisibleKey, on); });

    const bool shown = SettingValue(kVisibleKey, false).toBool();
    setVisible(shown);
    // Set directly, since toggled reports only changes and says nothing when the state stays as it
    // was.
    picture->setEnabled(shown);
}

// An empty source turns the comparison off, as ShowNode tests it before the call.
void TResultsDock::SetBeforeSource(BeforeSource source)
{
    m_before = std::move(source);
    refreshSoon();
}

// Must be followed by structureChanged: until then ShowNode draws nothing and only asks for
// another refresh.
void TResultsDock::structureChanging()
{
    m_indexStale = true;
    m_changing = true;
}

void TResultsDock::structureChanged()
{
    m_indexStale = true;
    m_changing = false;
    refreshSoon();
}

void TResultsDock::refreshSoon()
{
    // A hidden dock does no work. Starting a timer that already runs restarts it, so requests do
    // not pile up.
    if (isVisible())
        m_refresh.start();
}

void TResultsDock::currentChanged(const QModelIndex &current)
{
    // Drawn in the next frame: the focus moves without waiting for the tree's change delay.
    // While the tree changes, the selection moves off nodes that go: shown once it is done.
    if (!isVisible())
        return;
    if (m_changing)
        refreshSoon();
    else
        ShowNode(TPlanTreeModel::NodeOf(current));
}

// Needs an index that is up to date, which ShowNode sees to before the call.
std::vector<TResultIndex::Match> TResultsDock::nodesOf(const TPlanNode *node)
{
    std::vector<TResultIndex::Match> nodes;
    // The root stands for all plans directly below it. Children that are not the top of a plan
    // give a negative number and are left out.
    if (node->Proxy()->VexaNodeType() == inRoot) {
        for (int i = 0; i < node->ChildCount(); ++i)
            if (const int plan = m_index.PlanOfTop(node->Child(i)); plan >= 0)
                nodes.push_back({node->Child(i), plan});
        return nodes;
    }
    const auto matches = m_index.Matches(node);
    nodes.assign(matches.begin(), matches.end());
    return nodes;
}

// The top itself does not count, so a plan without nodes has no units. The units come in tree
// order, as children are pushed last to first.
std::vector<const TPlanNode *> TResultsDock::unitsOf(const TPlanNode *top) const
{
    // The units of a plan are the nodes without children below its top that the tree shows.
    std::vector<const TPlanNode *> units;
    std::vector<const TPlanNode *> pending;
    for (int i = top->ChildCount() - 1; i >= 0; --i)
        pending.push_back(top->Child(i));
    while (!pending.empty()) {
        const TPlanNode *n = pending.back();
        pending.pop_back();
        // Skips what lies below an invisible node too, as its children are not pushed.
        if (!n->Visible())
            continue;
        // Invisible children count here: a node that has only such children is not a unit.
        if (n->ChildCount() == 0)
            units.push_back(n);
        for (int i = n->ChildCount() - 1; i >= 0; --i)
            pending.push_back(n->Child(i));
    }
    return units;
}

// Without a node the panel gets a picture with only the measure set, which clears what was shown
// before.
void TResultsDock::ShowNode(const TPlanNode *node)
{
    if (m_changing) {
        refreshSoon();
        return;
    }
    // This drawing covers a refresh that is still waiting, which would only repeat it.
    m_refresh.stop();
    TDesignerDocument &doc = m_document;
    // Built at the first drawing after a change, so several changes in a row cost one build. It
    // has to come before PlanOfTop and nodesOf, which would otherwise look into the old tree.
    if (m_indexStale) {
        m_index.Build(doc.Plans());
        m_indexStale = false;
    }
    TResultsPainter::Picture picture;
    picture.measure = m_panel->Measure();
    // Tested first because a plan's top is also an ordinary node, which the next branch would
    // compare over learners.
    if (node && m_index.PlanOfTop(node) >= 0) {
        // A plan's top node stands for its learner: the learner's results over the plan's units.
        picture.title = TPlanGrouping::LearnerName(*node->Proxy());
        if (picture.title.isEmpty())
            picture.title = node->Proxy()->Name();
        picture.overUnits = true;
        picture.distribution =
            TResultDistribution::ComputeOverNodes(unitsOf(node), picture.measure);
    } else if (node) {
        // Other nodes show as in the tree, over every learner with the node.
        picture.title = m_model.Cells().Text(node, 0);
        picture.distribution =
            TResultDistribution::Compute(nodesOf(node), m_index, picture.measure);
    }
    // The last resort when neither the learner's name nor the node's text gives a title.
    if (node && picture.title.isEmpty())
        picture.title = QStringLiteral("?");
    if (node && m_before) {
        // The source may have nothing for this node; the picture then stays without a comparison.
        if (std::optional<TResultDistribution> before = m_before(node, picture.measure)) {
            picture.compared = true;
            picture.before = std::move(*before);
        }
    }
    m_panel->SetPicture(picture);
    const QString archive = doc.ArchiveFile();
    // Passed on with each drawing, so the panel follows when another archive is opened. Without an
    // archive the list is empty.
    m_panel->SetProtectedFiles(archive.isEmpty() ? QStringList() : QStringList{archive});
    m_panel->SetSuggestedBase(doc.PlanFiles().BesideArchive(QStringLiteral("-results")));
}
