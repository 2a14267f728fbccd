// SPDX-License-Identifier: MIT
// Loads arbitrary values texts into a trustee with properties of every kind.
#include "fuzz_common.h"
#include "props/propertytrustee.h"
#include "props/typedefinitions.h"
#include "util/errors.h"

// Keeps the declarations fixed and varies only the values text. A load that throws does not end
// the run: conditions and defaults are still worked out on what the trustee then holds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    silenceMessages();
    static const bool typesSet = [] {
        TypeDefinitions().SetDefinitions(
            {QStringLiteral("TLevel = (Low, Mid, High); TLevels = set of TLevel;"),
             QStringLiteral("TList = array of Integer; TRow = array[3] of string;"),
             QStringLiteral("TPoint = record X, Y: Integer; Tags: TList; end;")});
        return true;
    }();
    (void)typesSet;
    TPropertyTrustee::ShowPropertyErrors = false;
    // Bit 0 of the length sets this switch and bit 1 is passed to the load below: length 5 gives
    // true and false, length 6 false and true.
    TPropertyTrustee::AbortOnPropertyError = size & 1;
    TPropertyTrustee trustee;
    trustee.OnParseError = [](const QPoint &, const QString &) {};
    // Not guarded by a try, since this text is fixed and an exception here would not come from the
    // input.
    trustee.SetDeclarations(
        {QStringLiteral("FolderItemLimit: Integer = 30; Level: TLevel = Mid; Caption: string;"),
         QStringLiteral("Ratio: Double = 1.5; Levels: TLevels = [Low]; Data: Blob;"),
         QStringLiteral("Visible: Boolean = True; [Level > 0] List: TList; Row: TRow;"),
         QStringLiteral("Origin: TPoint; Color: TColor = clRed;")});
    try {
        trustee.LoadValuesText(textOf(data, size), size & 2);
    } catch (const Exception &) {
    }
    try {
        // Follows the load because the condition on List reads Level, which the values text may
        // have changed.
        trustee.EvaluateConditions();
    } catch (const Exception &) {
    }
    for (int i = 0; i < trustee.Count(); ++i)
        (void)trustee.IsDefault(trustee.Property(i)); // reached for its checks
    return 0;
}
