// SPDX-License-Identifier: MIT
#pragma once

#include "props/simpledeclparser.h"
#include "props/widetypeinfo.h"

#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TPropertyTrustee;

// The process-wide registry of property types: the built-in types and the user types parsed
// from the type-definition text. It also turns enumeration and set values into text and back.
// Reach it through TypeDefinitions().
class TTypeDefinitions
{
public:
    // Creates the built-in types in their fixed order.
    TTypeDefinitions();
    ~TTypeDefinitions();
    TTypeDefinitions(const TTypeDefinitions &) = delete;
    TTypeDefinitions &operator=(const TTypeDefinitions &) = delete;

    // The type-definition text as lines. Every change clears all registered trustees, discards the
    // user types, parses the text and lets the trustees re-parse their (now empty) declarations.
    // A fault is reported by the parser, then in a "Type definition error" box; the user types
    // defined before it stay.
    const QStringList &Definitions() const { return m_definitions; }
    void SetDefinitions(const QStringList &lines);

    // User types first, then built-ins; ignoring case. Null when absent.
    TWideTypeInfo *FindType(QStringView name) const;
    bool TypeExists(QStringView name) const { return FindType(name) != nullptr; }
    // The first enumeration (user types first) with a member of that name within its range.
    TWideTypeInfo *FindEnumTypeOf(QStringView memberName) const;
    // Index of the member between MinValue and MaxValue, ignoring case; -1 when absent.
    static int EnumIndexInRange(const TWideTypeInfo *type, QStringView name);
    // Index among all member names of an enumeration, ignoring case; -1 when absent or no enum.
    static int EnumIndex(const TWideTypeInfo *type, QStringView name);
    // The member name when MinValue <= index <= MaxValue, otherwise "(out of bounds)".
    static QString EnumName(const TWideTypeInfo *type, int index);
    // Index of the record member, ignoring case; -1 when absent.
    static int RecordMemberIndex(const TWideTypeInfo *type, QStringView name);
    // For TColor and TCursor: looks the identifier up in the colour or cursor names.
    static bool IdentToOrdinal(const TWideTypeInfo *type, QStringView ident, qint32 &value);
    // "[A..B, D]" for the set bits of mask, names from EnumName; "[]" when empty.
    static QString SetToText(const TWideTypeInfo *elementType, quint32 mask);
    // Reads a set constructor from the parser positioned after '['; returns the mask. Faults go
    // through parser.Fail.
    static quint32 ParseSetText(const TWideTypeInfo *elementType, TSimpleDeclParser &parser);

    void RegisterTrustee(TPropertyTrustee *trustee);
    void UnregisterTrustee(TPropertyTrustee *trustee);

    // All types, for editors that list them.
    const std::vector<std::unique_ptr<TWideTypeInfo>> &BuiltinTypes() const { return m_builtins; }
    const std::vector<std::unique_ptr<TWideTypeInfo>> &UserTypes() const { return m_userTypes; }

    // Handed to the parser of the type-definition text.
    TParseErrorEvent OnParseError;

private:
    friend TTypeDefinitions &TypeDefinitions();
    class Parser;

    TWideTypeInfo *addBuiltin(const QString &name, TTypeKind kind, quint8 subKind, qint32 min,
                              qint32 max);
    TWideTypeInfo *deriveBuiltin(const QString &name, const QString &source, qint32 min,
                                 qint32 max);
    void parseDefinitions();
    void addUserType(std::unique_ptr<TWideTypeInfo> type);
    void removeUserType(QStringView name);

    QStringList m_definitions;
    std::vector<std::unique_ptr<TWideTypeInfo>> m_builtins;
    std::vector<std::unique_ptr<TWideTypeInfo>> m_userTypes;
    std::vector<std::unique_ptr<TWideTypeInfo>> m_replacedTypes; // removed by reintroduce
    QHash<QString, TWideTypeInfo *> m_builtinIndex;              // case-folded name -> entry
    QHash<QString, TWideTypeInfo *> m_userIndex;                 // case-folded name -> entry
    std::vector<TPropertyTrustee *> m_trustees;                  // not owned
};

// The process-wide type registry, created on first use.
TTypeDefinitions &TypeDefinitions();

// Makes a new type derived from source: kind, sub-kind, range, enumeration members; the base type
// is source for ordinal kinds, otherwise source's base. Ordinal ranges are clipped to source's.
std::unique_ptr<TWideTypeInfo> DeriveType(const QString &name, const TWideTypeInfo *source,
                                          qint32 low, qint32 high);
