// SPDX-License-Identifier: MIT
// Types random texts into every property editor: each text is either stored or refused with
// the editors' messages (or a conversion error), and a refused text leaves the value as it was.
#include "propertyeditors/propertyeditorregistry.h"
#include "props/propertytrustee.h"
#include "props/typedefinitions.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// Every editor of the trustee's rows and their child rows, depth first.
void collect(TPropertyEditor *editor, std::vector<TPropertyEditor *> &all, int depth)
{
    // The editor itself goes in before its children, so a row that cannot be expanded is still
    // tested.
    all.push_back(editor);
    // The depth limit ends the walk even where types nest without end. Rows start at depth 0, so
    // editors down to depth 4 are listed and those at depth 4 are not expanded.
    if (depth > 3 || !(editor->Attributes() & AttrChildren))
        return;
    const int count = std::min(editor->ChildCount(), 8);
    for (int i = 0; i < count; ++i)
        if (TPropertyEditor *child = editor->ChildEditor(i))
            collect(child, all, depth + 1);
}

// The first message must match exactly. The second is matched by its start because the bounds that
// follow differ by type.
bool expectedRefusal(const QString &message)
{
    return message == QLatin1String("Invalid property value") ||
           message.startsWith(QLatin1String("Value must be between "));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Runs once per process. The type registry is shared by all inputs, and the declarations below
    // name its types, so it must be filled first.
    static const bool setUp = [] {
        MessageService::setHandler([](const MessageRequest &) { return mbOK; });
        TypeDefinitions().SetDefinitions(
            {QStringLiteral("TLevel = (Low, Mid, High); TLevels = set of TLevel;"),
             QStringLiteral("TList = array of Integer; TSmall = 1..20;"),
             QStringLiteral("TPoint = record X: TSmall; Caption: string; end;")});
        return true;
    }();
    (void)setUp;
    // The first byte picks the editor, so an empty input has none to pick, and size - 1 would wrap
    // around.
    if (size == 0)
        return 0;
    TPropertyTrustee::ShowPropertyErrors = false;
    TPropertyTrustee::AbortOnPropertyError = true;
    TPropertyTrustee trustee;
    trustee.SetDeclarations(
        {QStringLiteral("B: Byte; W: Word; C: Cardinal; I: Integer; S8: ShortInt; Ch: Char;"),
         QStringLiteral("E: Boolean; L: TLevel = Mid; F: Single; D: Double; X: Extended;"),
         QStringLiteral("S: string; WS: WideString; Set: TLevels = [Low]; K: TColor;"),
         QStringLiteral("Cu: TCursor; SC: TShortcut; Da: TDate; Ti: TTime; DT: TDateTime;"),
         QStringLiteral("SL: TStringList; VL: TVideoList; IL: TIntegerList; LL: TLanguageList;"),
         QStringLiteral("P: TPercentage; Bl: Blob; A: TList = (1, 2); R: TPoint;")});
    auto editors = CreateEditors({&trustee}, nullptr);
    // Holds borrowed pointers; editors must stay alive as long as this list is used.
    std::vector<TPropertyEditor *> all;
    for (const auto &editor : editors)
        collect(editor.get(), all, 0);
    if (all.empty())
        return 0;
    // The remainder keeps the index in range: with 40 editors, byte 45 picks index 5.
    TPropertyEditor *editor = all[data[0] % all.size()];
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    // A copy taken before the edit, against which each refusal below is compared.
    const QVariant before = editor->Info()->Value;
    try {
        editor->SetValueText(text);
    } catch (const EPropertyError &e) {
        // A property error with any other wording counts as a finding, even if the value was kept.
        if (!expectedRefusal(e.message())) {
            std::fprintf(stderr, "unexpected message: %s\n", e.what());
            std::abort();
        }
        if (editor->Info()->Value != before)
            std::abort();
    } catch (const EConvertError &) {
        if (editor->Info()->Value != before)
            std::abort();
    } catch (const ERangeError &) {
        if (editor->Info()->Value != before)
            std::abort();
    }
    // Whatever is stored can be shown.
    (void)editor->DisplayText();
    (void)editor->IsDefault();
    return 0;
}
