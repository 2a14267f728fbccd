// SPDX-License-Identifier: MIT
#include "gui/inspectoractions.h"

#include "gui/coursebuildertree.h"
#include "gui/editactions.h"
#include "gui/plantreemodel.h"

#include "document/designerdocument.h"
#include "inspector/nodeinspectorform.h"
#include "launch/playernotify.h"
#include "plan/nodeproxy3.h"
#include "util/errors.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QScreen>
#include <QToolButton>
#include <QTreeView>
#include <QUndoStack>

// Ties the inspector form to the tree: the row that is both current and selected is inspected, and
// changes made in the form become undo steps. For a change the form first asks scopeOf, which
// notes the state to return to, and then reports to pushChange, which hands that state to the undo
// step. m_inspected is the node behind both calls and must be dropped before its row leaves the
// tree. The same selection also passes on the plan's baggage list and, for some node types,
// notifies the player.
TInspectorActions::TInspectorActions(TDesignerDocument &document, TCourseBuilderTree &tree,
                                     TEditActions &edits, QToolButton &propertyButton,
                                     QWidget &window)
    : QObject(&window), m_document(document), m_tree(tree), m_edits(edits),
      m_form(new TNodeInspectorForm(&window)), m_properties(new QAction(this))
{
    // The provider leaves its argument aside and answers for m_inspected, since the scope needs
    // the tree node and not just its proxy.
    m_form->SetScopeProvider([this](TNodeProxy3 &) { return scopeOf(m_inspected); });
    connect(m_form, &TNodeInspectorForm::PropertyChangesApplied, this,
            &TInspectorActions::pushChange);

    m_properties->setText(tr("P&roperties"));
    m_properties->setObjectName(QStringLiteral("PropertiesAction"));
    m_properties->setShortcut(QKeySequence(Qt::Key_F11));
    m_properties->setShortcutContext(Qt::WindowShortcut);
    window.addAction(m_properties);
    connect(m_properties, &QAction::triggered, this, &TInspectorActions::PropertyButtonClick);
    connect(&propertyButton, &QToolButton::clicked, this, &TInspectorActions::PropertyButtonClick);

    // Alt+Enter on a node opens the inspector as well.
    auto *onNode = new QAction(this);
    onNode->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::ALT | Qt::Key_Enter)});
    // Limited to the tree and its children, so Alt+Enter elsewhere in the window is left alone,
    // unlike F11.
    onNode->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_tree.addAction(onNode);
    connect(onNode, &QAction::triggered, this, [this] {
        if (m_tree.currentIndex().isValid())
            PropertyButtonClick();
    });

    connect(&m_tree, &TCourseBuilderTree::currentIndexChanged, this,
            [this](const QModelIndex &current) { CourseBuilderTreeChange(current); });
    // A row may become current before it is selected, or the other way round. The handler accepts
    // only a row that is both, so it listens to both signals and the later one succeeds.
    connect(&m_tree, &TCourseBuilderTree::rowSelectionChanged, this,
            [this](const QItemSelection &selected) {
                if (selected.contains(m_tree.currentIndex()))
                    CourseBuilderTreeChange(m_tree.currentIndex());
            });

    // The inspected node must not outlive its place in the tree: nodes taken out may be freed.
    QAbstractItemModel *model = m_tree.PlanModel();
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
            &TInspectorActions::forgetInspectedNode);
    // This signal comes while the rows are still there, so the node's place can still be looked
    // up. Removing rows elsewhere leaves the inspector as it is.
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                if (isInspectedNodeIn(parent, first, last))
                    forgetInspectedNode();
            });
    // The window's document goes before the undo stack, whose end still reports a change.
    connect(&m_document, &QObject::destroyed, this, [this] { m_inspected = nullptr; });
    connect(&m_document, &TDesignerDocument::cleared, this, [this] {
        forgetInspectedNode();
        setPlayerBaggages(QString());
    });
    // An undo or redo may change the inspected node's values: the grid shows them again.
    connect(m_edits.UndoStack(), &QUndoStack::indexChanged, this, [this] {
        // While a change is being pushed, the stack reports a new index too; m_applying keeps the
        // form from being refreshed in the middle of its own change.
        if (m_inspected && !m_applying)
            m_form->RefreshInspector();
    });
}

TInspectorActions::~TInspectorActions() = default;

void TInspectorActions::PropertyButtonClick()
{
    if (!m_placed) {
        // Placed only the first time, so a form the user has moved stays where it was put.
        m_placed = true;
        placeBesideWindow();
    }
    m_form->show();
    m_form->raise();
    m_form->activateWindow();
    m_form->ClearInspector();
    m_form->ShowTrustee();
}

void TInspectorActions::placeBesideWindow()
{
    // Right of the main window when there is room on its screen, else left of it.
    const QWidget *window = m_tree.window();
    const QRect frame = window->frameGeometry();
    // QRect::right() is left + width - 1, hence the + 1. A window at 100, 1000 wide, puts the form
    // at 1100.
    QPoint at(frame.right() + 1, frame.top());
    if (const QScreen *screen = window->screen()) {
        const QRect desktop = screen->availableGeometry();
        // On a screen from 0 to 1919, a window at 600 that is 1200 wide would put a form of 400 at
        // 1800, ending at 2200; it goes to 600 - 400 = 200 instead. With too little room on the
        // left as well, it starts at the screen's left edge and overlaps the window.
        if (at.x() + m_form->width() > desktop.right() + 1)
            at.setX(qMax(desktop.left(), frame.left() - m_form->width()));
    }
    m_form->move(at);
}

void TInspectorActions::CourseBuilderTreeChange(const QModelIndex &index)
{
    // Row and parent are compared, not the whole index, so the column makes no difference.
    if (!index.isValid() || index.row() != m_tree.currentIndex().row() ||
        index.parent() != m_tree.currentIndex().parent() ||
        !m_tree.selectionModel()->isRowSelected(index.row(), index.parent()))
        return;
    TPlanNode *node = TPlanTreeModel::NodeOf(index);
    if (!node)
        return;
    inspect(node);
    const int plan = m_document.PlanFiles().IndexOf(m_document.CoursePlanOf(node));
    // A node that belongs to no plan file gives -1 and so an empty list.
    setPlayerBaggages(plan >= 0 ? m_document.Plans()[size_t(plan)].baggageList : QString());
    const TNodeProxy3 &proxy = *node->Proxy();
    switch (proxy.VexaNodeType()) {
    case inDialog:
    case inUnitText:
    case inExercise:
    case inConversation:
        NotifyPlayer(proxy.ID());
        break;
    default:
        break;
    }
}

void TInspectorActions::inspect(TPlanNode *node)
{
    // Until InspectNode returns, m_inspected still names the earlier node, so a scope asked for
    // during the switch is that node's.
    m_form->InspectNode(node ? node->Proxy() : nullptr);
    // The form has the last word: when it shows no node, none is remembered here either.
    m_inspected = m_form->InspectedNode() ? node : nullptr;
}

void TInspectorActions::forgetInspectedNode()
{
    if (!m_inspected)
        return;
    // Cleared before the form is told, so a change it reports while letting go finds no node and
    // is dropped by pushChange.
    m_inspected = nullptr;
    m_form->InspectNode(nullptr);
}

void TInspectorActions::setPlayerBaggages(const QString &baggages)
{
    // Moving between nodes of one plan gives the same list, and listeners hear nothing.
    if (baggages == m_playerBaggages)
        return;
    m_playerBaggages = baggages;
    Q_EMIT playerBaggagesChanged(baggages);
}

TNodePropertyScope TInspectorActions::scopeOf(TPlanNode *node)
{
    // The form asks for the scope right before it stores a change: the state it finds is the
    // state the change's undo step returns to.
    m_flagsBefore = m_document.PlanFiles().ChangedFlags();
    m_modifiedBefore = m_document.Modified();
    TNodePropertyScope scope;
    scope.ReadOnly = m_document.ReadOnly();
    if (!node)
        return scope;
    // A plan read with errors is never changed; the grid shows the node's values again.
    if (const QString reason = m_document.PlanFiles().ReadOnlyReason(node); !reason.isEmpty()) {
        // Queued, so the refresh runs from the event loop, after the exception below has left the
        // form's code.
        QMetaObject::invokeMethod(m_form, &TNodeInspectorForm::RefreshInspector,
                                  Qt::QueuedConnection);
        throw Exception(reason);
    }
    // The callbacks hold the node as a plain pointer, so the scope may be used only while the node
    // exists.
    scope.ForEachInSubtree = [this, node](const std::function<void(TNodeProxy3 &)> &visit) {
        m_document.Tree().ForEachPreOrder(node, [&visit](TPlanNode *n) { visit(*n->Proxy()); });
    };
    scope.MarkPlanChanged = [this, node] { m_document.MarkPlanChanged(node); };
    scope.SetModified = [this] { m_document.SetModified(true); };
    scope.RefreshSubtree = [this, node] { refreshSubtree(node); };
    return scope;
}

// Relies on scopeOf having run just before for the same change: the flags passed on are the ones
// it noted.
void TInspectorActions::pushChange(const TNodePropertyChanges &changes)
{
    if (!m_inspected || changes.isEmpty())
        return;
    // The undo step keeps this node, not m_inspected, because it may be undone when another node
    // is inspected.
    TPlanNode *node = m_inspected;
    m_applying = true;
    m_edits.PushPropertyChange(changes.first().Name, changes, m_flagsBefore, m_modifiedBefore,
                               [this, node] { refreshSubtree(node); });
    m_applying = false;
}

// A change can reach the nodes below through ForEachInSubtree, so each node of the subtree is
// reported as changed.
void TInspectorActions::refreshSubtree(TPlanNode *node)
{
    TPlanTree &tree = m_document.Tree();
    tree.ForEachPreOrder(node, [&tree](TPlanNode *n) { tree.NodeChanged(n); });
}

bool TInspectorActions::isInspectedNodeIn(const QModelIndex &parent, int first, int last) const
{
    // The node goes with a removed row when it or one of its ancestors is that row.
    const TPlanTreeModel *model = m_tree.PlanModel();
    // Walks from the node up to the root. If rows 2 to 4 under a parent go and the node lies two
    // levels below row 3, the third round finds its ancestor in row 3. With no inspected node the
    // loop does not run.
    for (const TPlanNode *n = m_inspected; n; n = n->Parent()) {
        const QModelIndex index = model->IndexOf(n);
        // The parent has to match as well, since the same row numbers occur under other parents.
        if (index.parent() == parent && index.row() >= first && index.row() <= last)
            return true;
    }
    return false;
}
