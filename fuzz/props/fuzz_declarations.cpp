// SPDX-License-Identifier: MIT
// Builds a trustee from arbitrary declaration texts over a fixed set of user types.
#include "fuzz_common.h"
#include "props/propertytrustee.h"
#include "props/typedefinitions.h"
#include "util/errors.h"

// Takes the whole input as one declaration text, then checks defaults and evaluates conditions on
// whatever properties the trustee holds, even after a parse that threw.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    silenceMessages();
    static const bool typesSet = [] {
        TypeDefinitions().SetDefinitions(
            {QStringLiteral("TLevel = (Low, Mid, High); TLevels = set of TLevel;"),
             QStringLiteral("TRow = array[3] of Integer; TList = array of string;"),
             QStringLiteral("TPoint = record X, Y: Integer; Name: string; end;"),
             QStringLiteral("TNode = record Next: TNode; Tag: TLevel; end;"),
             QStringLiteral("TGrid = array[2] of TRow; TSmall = 0..200;")});
        return true;
    }();
    (void)typesSet;
    // The two low bits of the input's length choose the switches, so no input byte is spent on
    // them: length 2 sets only the second, length 3 both. They are static and outlive the trustee,
    // hence set anew for each input.
    TPropertyTrustee::ShowPropertyErrors = size & 1;
    TPropertyTrustee::AbortOnPropertyError = size & 2;
    TPropertyTrustee trustee;
    trustee.OnParseError = [](const QPoint &, const QString &) {};
    try {
        trustee.SetDeclarations({textOf(data, size)});
    } catch (const Exception &) {
    }
    // Stands outside the try blocks, so an exception from a default check ends the run as a
    // finding.
    for (int i = 0; i < trustee.Count(); ++i)
        (void)trustee.IsDefault(trustee.Property(i)); // reached for its checks
    try {
        trustee.EvaluateConditions();
    } catch (const Exception &) {
    }
    return 0;
}
