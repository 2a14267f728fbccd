// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <functional>

class TNodeProxy3;
class TPropertyTrustee;
struct TPropertyInfo;

// One property value written into a node, with what it held before (texts and numbers as the
// proxy's GetPropValue gives them; an invalid variant is the default).
struct TNodePropertyChange
{
    TNodeProxy3 *Proxy = nullptr; // not owned
    QString Name;
    QVariant OldValue;
    QVariant NewValue;
};
using TNodePropertyChanges = QList<TNodePropertyChange>;

// What the rules need of the plan tree around the edited node. Every member may be empty:
// without ForEachInSubtree only the node itself is visited.
struct TNodePropertyScope
{
    // Calls the visitor for the node and every node below it.
    std::function<void(const std::function<void(TNodeProxy3 &)> &visitor)> ForEachInSubtree;
    // Marks the plan of the node changed (its top node shows the bullet).
    std::function<void()> MarkPlanChanged;
    // Sets the document's "Modified".
    std::function<void()> SetModified;
    // Repaints the node and its subtree.
    std::function<void()> RefreshSubtree;
    // The node's document is read-only: nothing may be stored.
    bool ReadOnly = false;
};

// Writes an edited property into a node and applies the rules that reach beyond it: switching
// "QuickCheck" also sets "Test" on the node; "Test" is passed to every node of the subtree;
// the plan is marked changed and the document modified. The inspector window and the headless
// edit command both go through here.
class TNodePropertyApplier
{
public:
    // Stores value (as a trustee holds it, see ProxyValue) under name and applies the rules.
    // When trustee is given, its "Test" follows "QuickCheck". Returns every change made, in
    // order, for an undo step. Conversion failures of the proxy propagate; nothing is stored then.
    static TNodePropertyChanges Apply(TNodeProxy3 &node, const QString &name, const QVariant &value,
                                      const TNodePropertyScope &scope,
                                      TPropertyTrustee *trustee = nullptr);
    // Checks text with the property's editor over the node type's declarations (the same
    // messages as the inspector: "Invalid property value", "Value must be between %d and %d",
    // conversion errors) and applies it. A property the node type does not offer raises
    // EPropertyError "Property <name> cannot be edited on this node".
    static TNodePropertyChanges ApplyText(TNodeProxy3 &node, const QString &name,
                                          const QString &text, const TNodePropertyScope &scope);
    // Undo and redo of an applied list.
    static void Revert(const TNodePropertyChanges &changes);
    static void Reapply(const TNodePropertyChanges &changes);
    // A trustee value in the form the proxy takes (unsigned 32-bit types as unsigned numbers).
    static QVariant ProxyValue(const TPropertyInfo &info);
};

Q_DECLARE_METATYPE(TNodePropertyChanges)
