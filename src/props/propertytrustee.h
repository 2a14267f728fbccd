// SPDX-License-Identifier: MIT
#pragma once

#include "props/propertyinfo.h"
#include "props/simpledeclparser.h"

#include <QHash>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TPropertyTrustee;

// Registered by a viewer (the inspector) to hear of value and element list changes.
class TPropertyChangeLink
{
public:
    std::function<void(TPropertyTrustee *sender)> OnChange;
};

// A typed property set built from a declaration text such as
//   "ActionsToolButtonVisible: Boolean = True; 'Player'"
// Each property has a type from the registry, a default, a value, an optional condition that
// decides whether it is enabled, and an optional description.
//
// Paths: segments separated by '.', each a name optionally followed by "[index]"; only leaves
// (neither array nor record) are found. Names compare ignoring case.
//
// Accessor faults go through the error switches: a box titled "Error" when ShowPropertyErrors,
// then EAbort when AbortOnPropertyError; with both off the operation returns without effect.
class TPropertyTrustee
{
public:
    TPropertyTrustee();
    virtual ~TPropertyTrustee();
    TPropertyTrustee(const TPropertyTrustee &) = delete;
    TPropertyTrustee &operator=(const TPropertyTrustee &) = delete;

    // The declaration lines; every change frees all properties and re-parses (values set before
    // are lost). A fault is reported once and leaves the trustee empty. Conditions are then
    // evaluated; their faults propagate (EExpression).
    const QStringList &Declarations() const { return m_declarations; }
    void SetDeclarations(const QStringList &lines);

    // True when LocateProperty finds a leaf (a malformed path is reported as by LocateProperty).
    [[nodiscard]] bool HasProperty(QStringView path);
    // The leaf at path (elements and members created on the way), or null.
    TPropertyInfo *LocateProperty(QStringView path);
    // The leaf's Value; an unknown path reports "<path> is an invalid property identifier." and
    // (switches off) returns false leaving value unchanged.
    bool GetValue(QStringView path, QVariant &value);
    QVariant GetValue(QStringView path);
    // Converts and stores into Value / DefaultValue, then Changed. Unknown path: "Property <path>
    // not found."; read-only: "Property <name> is read only".
    void SetValue(QStringView path, const QVariant &value);
    void SetDefault(QStringView path, const QVariant &value);
    // Applies assignments `Path = "value"` separated by blanks or line breaks (SetDefault when
    // intoDefaults). A malformed text raises EPropertyError.
    void LoadValuesText(const QString &text, bool intoDefaults = false);

    // Grows the array to index + 1 elements, or inserts a new element at index; notifies links.
    void InsertElement(TPropertyInfo *array, int index);
    // Removes element index when it exists; notifies links.
    void DeleteElement(TPropertyInfo *array, int index);
    // Element index of an array (created up to index when missing); null when index is negative
    // or beyond MaxArrayElements.
    TPropertyInfo *ElementInfo(TPropertyInfo *array, int index);
    // Member memberIndex of a record, created on first use; null when the index is invalid.
    TPropertyInfo *MemberInfo(TPropertyInfo *record, int memberIndex);

    // Evaluates every condition (elements and members before their owner); disables the leaves
    // of disabled top-level arrays and records. Faults propagate (EExpression).
    void EvaluateConditions();
    [[nodiscard]] bool IsDefault(const TPropertyInfo *info) const;
    [[nodiscard]] bool IsSetElementDefault(const TPropertyInfo *info, int ordinal) const;

    // The value conversion of SetValue/SetDefault into info without any notification (editors
    // use it). Faults go through the error switches; returns false when nothing was stored.
    bool StoreValue(TPropertyInfo *info, const QVariant &value, bool intoDefault);

    void RegisterChangeLink(TPropertyChangeLink *link);
    void UnregisterChangeLink(TPropertyChangeLink *link);
    // Calls every link's OnChange, then OnChange.
    void Changed();
    // Counts rebuilds of the property set (declarations re-parsed, or cleared). Each rebuild
    // also calls the links' OnChange, once when the old properties are gone and again when the
    // new ones stand: a viewer whose generation is out of date must drop every pointer into the
    // old set without using it.
    quint64 Generation() const { return m_generation; }
    // Frees all properties and empties Declarations (used by the registry before re-parsing).
    void Clear();

    // The top-level properties, sorted by name ignoring case.
    int Count() const { return int(m_sorted.size()); }
    TPropertyInfo *Property(int index) const { return m_sorted[size_t(index)]; }
    // The top-level property of that name ignoring case, or null.
    TPropertyInfo *FindProperty(QStringView name) const;

    std::function<void(TPropertyTrustee *sender)> OnChange;
    // Handed to the declaration parser.
    TParseErrorEvent OnParseError;

    // Process-wide error switches, both initially on.
    static bool ShowPropertyErrors;
    static bool AbortOnPropertyError;

    // Upper bound on the elements of one array (declared counts, paths, inserts).
    static constexpr int MaxArrayElements = 65536;
    // Upper bound on the entries (properties, elements, members) created since the last parse;
    // paths and inserts beyond it do not resolve.
    static constexpr qint64 MaxTotalEntries = 1 << 19;

private:
    friend class TTypeDefinitions;
    class DeclParser;

    void reparse();
    void freeProperties();
    void reportError(const QString &message);
    void assign(QStringView path, const QVariant &value, bool intoDefault);
    TPropertyInfo *locate(QStringView path, bool &reported);
    void evaluate(TPropertyInfo *info);
    bool evaluateCondition(TPropertyInfo *info);
    void notifyLinks();
    bool reserveEntries(qint64 count);

    QStringList m_declarations;
    std::vector<std::unique_ptr<TPropertyInfo>> m_properties; // declaration order
    std::vector<TPropertyInfo *> m_sorted;                    // by name ignoring case
    QHash<QString, TPropertyInfo *> m_index;                  // case-folded name -> property
    std::vector<TPropertyChangeLink *> m_links;               // not owned
    qint64 m_entries = 0; // entries created since the last parse
    quint64 m_generation = 0;
};

// Creates the element entries of a fixed-size array (and of fixed nested arrays) for info.
void CreateFixedElements(TPropertyInfo *info);
