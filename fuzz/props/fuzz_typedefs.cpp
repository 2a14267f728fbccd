// SPDX-License-Identifier: MIT
// Parses arbitrary type-definition texts into the registry and writes every set type back.
#include "fuzz_common.h"
#include "props/typedefinitions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    silenceMessages();
    TTypeDefinitions &types = TypeDefinitions();
    types.OnParseError = [](const QPoint &, const QString &) {};
    types.SetDefinitions(textOf(data, size).split(QLatin1Char('\n')));
    for (const auto &type : types.UserTypes()) {
        if (type->Kind == tkSet)
            TTypeDefinitions::SetToText(type->BaseType, 0xA5A5A5A5u);
        if (type->Kind == tkEnumeration)
            TTypeDefinitions::EnumName(type.get(), type->MaxValue);
    }
    return 0;
}
