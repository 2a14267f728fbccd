// SPDX-License-Identifier: MIT
// Builds and evaluates arbitrary condition expressions with a small identifier resolver.
#include "fuzz_common.h"
#include "props/expression.h"
#include "util/errors.h"

// Parses the input as one expression, then evaluates the tree by the getter that fits its result
// type. Errors of the project's hierarchy count as a normal outcome.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    silenceMessages();
    const QByteArray text(reinterpret_cast<const char *>(data), qsizetype(size));
    // Two names resolve to constants, LEVEL to 3 and VISIBLE to true; any other name gets nullptr,
    // so the builder's path for unknown identifiers is exercised too.
    TIdentifierResolver resolver = [](void *, const QByteArray &name,
                                      std::unique_ptr<TParameterList> &) -> TExpressionPtr {
        if (name == "LEVEL")
            return std::make_unique<TIntegerLiteral>(3);
        if (name == "VISIBLE")
            return std::make_unique<TBooleanLiteral>(true);
        return nullptr;
    };
    try {
        TExpressionPtr root = BuildExpression(text, resolver);
        switch (root->ResultType()) {
        case ttString:
            root->StringValue();
            break;
        case ttFloat:
            root->FloatValue();
            break;
        case ttInteger:
            root->IntegerValue();
            break;
        case ttBoolean:
            root->BooleanValue();
            break;
        }
        // The string getter is also called on non-string results; an exception in the typed getter
        // above skips it.
        root->StringValue();
    } catch (const Exception &) {
    }
    return 0;
}
