// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

struct TWideTypeInfo;
class TExpression;

// One property of a trustee, one array element or one record member.
struct TPropertyInfo
{
    TPropertyInfo();
    ~TPropertyInfo();
    TPropertyInfo(const TPropertyInfo &) = delete;
    TPropertyInfo &operator=(const TPropertyInfo &) = delete;

    QString Name;         // array elements: "[0]", "[1]", ...
    QByteArray Condition; // condition text; empty = always enabled
    bool Enabled = false; // result of the last evaluation of Condition
    QString Description;  // the string written after the declaration (e.g. a scope label)
    TWideTypeInfo *PropType = nullptr; // not owned: an entry of the type registry
    QVariant DefaultValue;             // arrays: the default element values, as a QVariantList
    QVariant Value;                    // leaves only; an invalid QVariant is the empty value
    // Array element entries in order (element i named "[i]").
    std::vector<std::unique_ptr<TPropertyInfo>> Elements;
    // Record member entries, one slot per member of the type; empty until first use, then
    // sized to the member count with null slots for members not created yet.
    std::vector<std::unique_ptr<TPropertyInfo>> Members;
    bool ReadOnly = false;
    bool NoDefault = false;

    [[nodiscard]] bool IsArray() const;
    [[nodiscard]] bool IsRecord() const;
    [[nodiscard]] bool IsLeaf() const { return !IsArray() && !IsRecord(); }

    // The compiled Condition; built on first evaluation, dropped with the declarations.
    std::unique_ptr<TExpression> CompiledCondition;
};
