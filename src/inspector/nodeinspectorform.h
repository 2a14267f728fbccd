// SPDX-License-Identifier: MIT
#pragma once

#include "propertyeditors/nodepropertyapplier.h"

#include <QWidget>
#include <functional>
#include <memory>

class QStatusBar;
class TNodeProxy3;
class TPropertyInspector;
class TPropertyTrustee;

// The tool window "Property Inspector": the properties of the selected node, per node type,
// in an inspector grid; every change is written back into the node's proxy through
// TNodePropertyApplier. The status bar shows the description of the property being edited.
class TNodeInspectorForm : public QWidget
{
    Q_OBJECT
public:
    // Gives the applier the tree around the inspected node (subtree, plan marks, document).
    using ScopeProvider = std::function<TNodePropertyScope(TNodeProxy3 &node)>;

    explicit TNodeInspectorForm(QWidget *parent = nullptr);
    ~TNodeInspectorForm() override;

    // Shows the properties of a node of any type (null: none). Node types without declarations
    // show an empty grid; only courses, folders, dialogs, unit texts, exercises and
    // conversations become the inspected node.
    void InspectNode(TNodeProxy3 *node);
    TNodeProxy3 *InspectedNode() const { return m_inspectedNode; }
    void SetScopeProvider(ScopeProvider provider) { m_scopeProvider = std::move(provider); }

    // Hands the grid the window's trustee, or no trustee.
    void ShowTrustee();
    void ClearInspector();
    // Copies the node's stored properties into the trustee.
    void FillInspector(TNodeProxy3 &node);
    // Shows the inspected node's values again (after an undo, or a change made elsewhere).
    void RefreshInspector();

    TPropertyInspector *PropertyInspector() const { return m_inspector; }
    QStatusBar *PropertyStatusBar() const { return m_statusBar; }
    TPropertyTrustee &Trustee() const { return *m_trustee; }

Q_SIGNALS:
    // A property of the inspected node was stored: its name and the proxy values before and
    // after (invalid = default).
    void PropertyStored(const QString &name, const QVariant &oldValue, const QVariant &newValue);
    // Every change the store made, the rules included (for one undo step).
    void PropertyChangesApplied(const TNodePropertyChanges &changes);

private:
    void PropertyChanged(const QString &name);
    void showError(const QString &message);

    std::unique_ptr<TPropertyTrustee> m_trustee;
    TPropertyInspector *m_inspector;        // owned (Qt child)
    QStatusBar *m_statusBar;                // owned (Qt child)
    TNodeProxy3 *m_inspectedNode = nullptr; // not owned: the tree owns its nodes
    ScopeProvider m_scopeProvider;
};
