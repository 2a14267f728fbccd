// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>
#include <climits>
#include <vector>

// Type kinds; the codes are shared by the registry, the trustee and the inspector.
enum TTypeKind : quint8 {
    tkUnknown = 0,
    tkInteger = 1,
    tkChar = 2,
    tkEnumeration = 3,
    tkFloat = 4,
    tkString = 5,
    tkSet = 6,
    tkWChar = 9,
    tkWString = 11,
    tkVariant = 12,
    tkArray = 13,
    tkRecord = 14,
};

// Limits that keep hostile texts from exhausting the stack or memory.
constexpr int MaxTypeNesting = 32;        // arrays and records inside each other
constexpr qint64 MaxEagerEntries = 65536; // entries a fixed array type creates at once

// Ordinal sub-kinds of integer, character and enumeration types.
enum TOrdType : quint8 {
    otSByte = 0,
    otUByte = 1,
    otSWord = 2,
    otUWord = 3,
    otSLong = 4,
    otULong = 5
};
// Float sub-kinds.
enum TFloatType : quint8 { ftSingle = 0, ftDouble = 1, ftExtended = 2, ftComp = 3, ftCurr = 4 };

struct TWideTypeInfo;

// One member of a record type.
struct TRecordMember
{
    QString Name;
    TWideTypeInfo *Type = nullptr; // not owned: an entry of the registry
};

// One type of the registry; owned by the registry list that holds it.
struct TWideTypeInfo
{
    QString Name;
    TTypeKind Kind = tkUnknown;
    QStringList MemberNames;                  // enumerations; index = ordinal value
    std::vector<TRecordMember> RecordMembers; // records, in declaration order
    // Array element type, set element type, or the ordinal type a subrange or alias was derived
    // from; null for built-ins. Not owned.
    TWideTypeInfo *BaseType = nullptr;
    qint32 ElementCount = 0; // arrays; -1 for an array without bounds
    quint8 SubKind = 0;      // TOrdType or TFloatType
    qint32 MinValue = INT_MIN;
    qint32 MaxValue = INT_MAX;
    // Nesting depth of arrays and records (0 for every other kind); bounds recursion over values.
    int Depth = 0;
    // Entries one value of this type creates at once (fixed arrays create their elements).
    qint64 Weight = 1;

    TOrdType OrdType() const { return TOrdType(SubKind); }
    TFloatType FloatType() const { return TFloatType(SubKind); }
    [[nodiscard]] bool IsOrdinal() const
    {
        return Kind == tkInteger || Kind == tkChar || Kind == tkEnumeration;
    }
};
