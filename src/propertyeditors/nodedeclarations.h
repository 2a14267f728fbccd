// SPDX-License-Identifier: MIT
#pragma once

#include <QStringList>

class TNodeProxy3;
class TPropertyTrustee;

// The properties the author edits per node type, in the declaration notation: one line per
// property ("ID: Cardinal;"), lines joined by a carriage return. Empty for node types whose
// properties are not edited (the inspector then shows nothing).
QString NodeTypeDeclarationText(int nodeType);
// The declaration list a trustee gets for a node type: the text as one entry, or no entry.
QStringList NodeTypeDeclarations(int nodeType);
// Whether the inspector remembers a node of this type as the inspected node.
[[nodiscard]] bool IsInspectableNodeType(int nodeType);
// Gives the trustee the node's stored values: every published property of the node, in
// declaration order, that the trustee has, whose stored rule holds and that is not at its
// default. Properties at their defaults keep the trustee's declared defaults.
void FillTrusteeFromNode(TPropertyTrustee &trustee, const TNodeProxy3 &node);
