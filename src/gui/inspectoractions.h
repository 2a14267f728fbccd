// SPDX-License-Identifier: MIT
#pragma once

#include "propertyeditors/nodepropertyapplier.h"

#include <QObject>
#include <QString>
#include <vector>

class QAction;
class QModelIndex;
class QToolButton;
class QTreeView;
class QWidget;
class TDesignerDocument;
class TCourseBuilderTree;
class TEditActions;
class TNodeInspectorForm;
class TPlanNode;

// Ties the "Property Inspector" tool window to the main window: the window follows the tree's
// focused node, every stored property change becomes one step of the window's undo stack, and
// the plan of the focused node names the baggages the player is started with.
class TInspectorActions : public QObject
{
    Q_OBJECT
public:
    // propertyButton: the tool button that opens the inspector; its enabled state is mirrored
    // by PropertiesAction. The inspector window is a tool window of window.
    TInspectorActions(TDesignerDocument &document, TCourseBuilderTree &tree, TEditActions &edits,
                      QToolButton &propertyButton, QWidget &window);
    ~TInspectorActions() override;

    TNodeInspectorForm *InspectorForm() const { return m_form; }
    // "Properties" (F11), enabled with the Properties button.
    QAction *PropertiesAction() const { return m_properties; }
    // The node whose properties the inspector shows, or none.
    TPlanNode *InspectedNode() const { return m_inspected; }
    // The baggage list of the plan that holds the focused node.
    QString PlayerBaggages() const { return m_playerBaggages; }

    // Shows the inspector window with the inspected node's properties; the first time beside
    // the main window.
    void PropertyButtonClick();
    // The focused node changed to the node at index (when it is selected too).
    void CourseBuilderTreeChange(const QModelIndex &index);

Q_SIGNALS:
    // PlayerBaggages changed (empty: the focused node belongs to no recorded plan).
    void playerBaggagesChanged(const QString &baggages);

private:
    void placeBesideWindow();
    void inspect(TPlanNode *node);
    void forgetInspectedNode();
    void setPlayerBaggages(const QString &baggages);
    TNodePropertyScope scopeOf(TPlanNode *node);
    void pushChange(const TNodePropertyChanges &changes);
    void refreshSubtree(TPlanNode *node);
    bool isInspectedNodeIn(const QModelIndex &parent, int first, int last) const;

    TDesignerDocument &m_document;    // not owned
    TCourseBuilderTree &m_tree;       // not owned
    TEditActions &m_edits;            // not owned
    TNodeInspectorForm *m_form;       // owned (Qt child of the window)
    QAction *m_properties;            // owned (Qt child)
    TPlanNode *m_inspected = nullptr; // not owned: the tree owns its nodes
    QString m_playerBaggages;
    // The document's state right before the inspector applies a change, for its undo step.
    std::vector<bool> m_flagsBefore;
    bool m_modifiedBefore = false;
    bool m_applying = false; // a change of the inspector is being stored
    bool m_placed = false;   // the window was placed beside the main window
};
