// SPDX-License-Identifier: MIT
#include "props/propertyinfo.h"

#include "props/expression.h"
#include "props/widetypeinfo.h"

// Defines the constructor and destructor where TExpression is complete, as deleting
// CompiledCondition requires, and tells arrays and records from leaves.
TPropertyInfo::TPropertyInfo() = default;
TPropertyInfo::~TPropertyInfo() = default;

bool TPropertyInfo::IsArray() const
{
    return PropType && PropType->Kind == tkArray;
}

bool TPropertyInfo::IsRecord() const
{
    return PropType && PropType->Kind == tkRecord;
}
