// SPDX-License-Identifier: MIT
#include "propertyeditors/nodepropertyapplier.h"

#include "plan/nodeproxy3.h"
#include "propertyeditors/nodedeclarations.h"
#include "propertyeditors/propertyeditorregistry.h"
#include "props/propertytrustee.h"
#include "props/widetypeinfo.h"
#include "util/errors.h"

namespace {

const QString kTest = QStringLiteral("Test");
const QString kQuickCheck = QStringLiteral("QuickCheck");
const QString kName = QStringLiteral("Name");
const QString kStates = QStringLiteral("States");

// Writes one property and records the change when the value differs.
void write(TNodeProxy3 &proxy, const QString &name, const QVariant &value,
           TNodePropertyChanges &changes)
{
    // The old value has to be read before the write. The new one is read back from the proxy
    // instead of being taken from the argument, so redo writes what the node really held.
    const QVariant old = proxy.GetPropValue(name);
    proxy.SetPropValue(name, value);
    const QVariant now = proxy.GetPropValue(name);
    changes.append({&proxy, name, old, now});
}

// A node that already has the wanted value adds no entry. When "Test" itself was edited, the node
// was written before the subtree visit reaches it, so it is not recorded twice.
void setTest(TNodeProxy3 &proxy, bool on, TNodePropertyChanges &changes)
{
    if (proxy.Bool(TNodeProp::Test) == on)
        return;
    const QVariant old = proxy.GetPropValue(kTest);
    proxy.SetBool(TNodeProp::Test, on);
    changes.append({&proxy, kTest, old, proxy.GetPropValue(kTest)});
}

// A name typed by the author is the node's own: without the stored mark the plan would drop it
// on saving, as renaming in the tree already knows.
void markNameStored(TNodeProxy3 &proxy, TNodePropertyChanges &changes)
{
    // An empty name needs no mark, and a name already marked must not leave a second "States"
    // entry in the undo list.
    if (proxy.IsNameStored() || proxy.Name().isEmpty())
        return;
    // The mark is recorded as a change of "States", so that undoing a rename takes back the mark
    // together with the name.
    const QVariant old = proxy.GetPropValue(kStates);
    proxy.SetNameStored(true);
    changes.append({&proxy, kStates, old, proxy.GetPropValue(kStates)});
}

} // namespace

// Turns the signed 32-bit reading of an unsigned property into its unsigned number: a held -1 goes
// to the proxy as 4294967295. Invalid values and values without a type pass unchanged.
QVariant TNodePropertyApplier::ProxyValue(const TPropertyInfo &info)
{
    const QVariant &value = info.Value;
    if (!value.isValid() || !info.PropType)
        return value;
    if (info.PropType->Kind == tkInteger && info.PropType->OrdType() == otULong)
        return QVariant(uint(quint32(value.toInt())));
    return value;
}

TNodePropertyChanges TNodePropertyApplier::Apply(TNodeProxy3 &node, const QString &name,
                                                 const QVariant &value,
                                                 const TNodePropertyScope &scope,
                                                 TPropertyTrustee *trustee)
{
    TNodePropertyChanges changes;
    // The write comes first: if the proxy refuses the value, the exception leaves before a rule or
    // a callback has run.
    write(node, name, value, changes);
    if (name == kName)
        markNameStored(node, changes);
    if (name == kQuickCheck) {
        // Read from the node, not from value, so the rule follows what the proxy made of the
        // input.
        const bool quickCheck = node.Bool(TNodeProp::QuickCheck);
        setTest(node, quickCheck, changes);
        if (trustee && trustee->FindProperty(kTest))
            trustee->SetValue(kTest, trustee->GetValue(kQuickCheck));
    }
    // Reached only when "Test" is the edited property. A "Test" set through "QuickCheck" stays on
    // the one node and does not spread to the subtree.
    if (name == kTest) {
        const bool test = node.Bool(TNodeProp::Test);
        if (scope.ForEachInSubtree)
            scope.ForEachInSubtree([&](TNodeProxy3 &proxy) { setTest(proxy, test, changes); });
    }
    // The callbacks run after all writes, so a repaint already sees the final values.
    if (scope.RefreshSubtree)
        scope.RefreshSubtree();
    if (scope.SetModified)
        scope.SetModified();
    if (scope.MarkPlanChanged)
        scope.MarkPlanChanged();
    return changes;
}

// Works on a trustee of its own that lives for this call only, which is why none is passed on to
// Apply.
TNodePropertyChanges TNodePropertyApplier::ApplyText(TNodeProxy3 &node, const QString &name,
                                                     const QString &text,
                                                     const TNodePropertyScope &scope)
{
    TPropertyTrustee trustee;
    // A node type without declarations leaves the trustee empty, so every name then ends in the
    // exception below.
    trustee.SetDeclarations(NodeTypeDeclarations(node.VexaNodeType()));
    TPropertyInfo *info = trustee.FindProperty(name);
    if (!info || !info->IsLeaf())
        throw EPropertyError(QStringLiteral("Property %1 cannot be edited on this node").arg(name));
    // Lets the editor start from the node's values instead of the declared defaults.
    FillTrusteeFromNode(trustee, node);
    const TPropertyEditorClass *cls = FindEditorClass(info, &trustee);
    if (!cls)
        throw EPropertyError(QStringLiteral("Property %1 cannot be edited on this node").arg(name));
    const auto editor = CreateEditor(cls, nullptr, {{&trustee, info}});
    // Text the editor rejects raises here, before the node has been touched.
    editor->SetValueText(text);
    // The declared spelling is passed on, because Apply compares names with regard to case.
    return Apply(node, info->Name, ProxyValue(*info), scope);
}

// Goes backwards so that later changes are undone first: after a rename, "States" is restored
// before "Name". The proxies are not owned by the list and must still exist.
void TNodePropertyApplier::Revert(const TNodePropertyChanges &changes)
{
    for (qsizetype i = changes.size() - 1; i >= 0; --i)
        changes[i].Proxy->SetPropValue(changes[i].Name, changes[i].OldValue);
}

// Writes the recorded values only. The rules are not run again, since their effects are entries of
// the list, and no scope callback is called, so repainting and marking are left to the caller.
void TNodePropertyApplier::Reapply(const TNodePropertyChanges &changes)
{
    for (const TNodePropertyChange &change : changes)
        change.Proxy->SetPropValue(change.Name, change.NewValue);
}
