// SPDX-License-Identifier: MIT
#include "propertyeditors/ordinalproperties.h"

#include "props/identnames.h"
#include "props/propertytrustee.h"
#include "props/typedefinitions.h"
#include "util/errors.h"

#include <algorithm>

namespace {

// Limits are held as signed 32-bit numbers even for unsigned types. A MaxValue of -1 in an
// unsigned type therefore means 4294967295; widening it directly would give a maximum below the
// minimum.
qint64 typeMax(const TWideTypeInfo *type)
{
    return type->OrdType() == otULong ? qint64(quint32(type->MaxValue)) : qint64(type->MaxValue);
}

// Must convert the same way as typeMax, or the two limits could not be compared with one value.
qint64 typeMin(const TWideTypeInfo *type)
{
    return type->OrdType() == otULong ? qint64(quint32(type->MinValue)) : qint64(type->MinValue);
}

} // namespace

// --- integers --------------------------------------------------------------------------------

QString TIntegerProperty::ValueText()
{
    const TWideTypeInfo *type = Type();
    // An unset value reads as 0 here and is shown as "0".
    const qint32 value = Value().toInt();
    // The same 32 bits are shown by the sign of the type: -1 appears as 4294967295 for an unsigned
    // type and as -1 otherwise.
    if (type && type->OrdType() == otULong)
        return QString::number(quint32(value));
    return QString::number(value);
}

// Takes 64 bits so that the whole signed and unsigned 32-bit ranges can be compared without
// wrapping. Without a type there are no limits to check.
void TIntegerProperty::SetRangedValue(qint64 value)
{
    const TWideTypeInfo *type = Type();
    if (type && (value < typeMin(type) || value > typeMax(type)))
        throw EPropertyError(QStringLiteral("Value must be between %1 and %2")
                                 .arg(typeMin(type))
                                 .arg(typeMax(type)));
    SetVariantValue(QVariant(value));
}

void TIntegerProperty::SetValueText(const QString &text)
{
    // Empty text hands over an invalid variant, not 0, and skips both parsing and range check.
    // Text of blanks only does not count as empty; it is trimmed and parsed below.
    if (text.isEmpty()) {
        SetVariantValue(QVariant());
        return;
    }
    SetRangedValue(StrToInt64(text.trimmed()));
}

// --- characters ------------------------------------------------------------------------------

QString TCharProperty::ValueText()
{
    const quint32 code = quint32(Value().toInt());
    // Zero, surrogate halves and codes above the last Unicode code point are no characters and
    // give an empty text.
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return QString();
    const char32_t c = code;
    return QString::fromUcs4(&c, 1);
}

// Accepts three forms: empty text for code 0, a single character for its own code, and "#" with a
// decimal code. "5" is thus the character with code 53, while "#5" is code 5.
void TCharProperty::SetValueText(const QString &text)
{
    qint64 code = 0;
    // Counted in code points, so a character that takes two UTF-16 units still counts as one.
    const QList<uint> ucs = text.toUcs4();
    if (text.isEmpty()) {
        code = 0;
    } else if (ucs.size() == 1) {
        // Tested before the "#" form, so a lone "#" is the character itself, code 35.
        code = ucs[0];
    } else if (text.startsWith(u'#') && text.size() > 1 && text.size() <= 12) {
        // The length limit leaves at most 11 digits, which cannot overflow the 64-bit code; values
        // too large for the type are caught by the range check below.
        for (qsizetype i = 1; i < text.size(); ++i) {
            if (text[i] < u'0' || text[i] > u'9')
                InvalidPropertyValue();
            // For "#65" the code goes from 0 to 6 and then to 65, the letter "A".
            code = code * 10 + (text[i].unicode() - '0');
        }
    } else {
        InvalidPropertyValue();
    }
    const TWideTypeInfo *type = Type();
    if (type && (code < typeMin(type) || code > typeMax(type)))
        throw EPropertyError(QStringLiteral("Value must be between %1 and %2")
                                 .arg(typeMin(type))
                                 .arg(typeMax(type)));
    SetVariantValue(QVariant(qint64(code)));
}

// --- enumerations ----------------------------------------------------------------------------

QString TEnumProperty::ValueText()
{
    const TWideTypeInfo *type = Type();
    if (!type)
        return QString();
    int value = Value().toInt();
    // A value outside the type's range is shown as the last member: with members 0..2, a stored 7
    // gets the name of member 2. Only the display changes, the value stays.
    if (value < type->MinValue || value > type->MaxValue)
        value = type->MaxValue;
    return TTypeDefinitions::EnumName(type, value);
}

void TEnumProperty::ListValues(QStringList &list)
{
    list.clear();
    const TWideTypeInfo *type = Type();
    if (!type)
        return;
    // Ordinals index MemberNames directly, so a subrange 2..4 lists the names at 2, 3 and 4. The
    // 64-bit counter can step past the largest 32-bit MaxValue, and negative ordinals have no
    // name.
    for (qint64 i = type->MinValue; i <= type->MaxValue && i < type->MemberNames.size(); ++i)
        if (i >= 0)
            list.append(type->MemberNames[int(i)]);
}

void TEnumProperty::SetValueText(const QString &text)
{
    const int index = TTypeDefinitions::EnumIndex(Type(), text);
    // A negative index means that no member has this name.
    if (index < 0)
        InvalidPropertyValue();
    SetVariantValue(QVariant(index));
}

// --- sets ------------------------------------------------------------------------------------

TSetProperty::~TSetProperty() = default;

QString TSetProperty::ValueText()
{
    const TWideTypeInfo *type = Type();
    // The elements are named by the base type; the value itself is a bit mask.
    return TTypeDefinitions::SetToText(type ? type->BaseType : nullptr, quint32(Value().toInt()));
}

int TSetProperty::ChildCount()
{
    const TWideTypeInfo *type = Type();
    if (!type || !type->BaseType)
        return 0;
    // Set masks hold 32 elements; elements beyond cannot be stored and get no row.
    const qint64 count = qint64(type->BaseType->MaxValue) - type->BaseType->MinValue + 1;
    // A base type 0..9 gives 10 rows, 0..255 gives 32 instead of 256, and reversed limits give
    // none.
    return int(std::clamp<qint64>(count, 0, 32));
}

TPropertyEditor *TSetProperty::ChildEditor(int index)
{
    // Builds the editor of one element. It is bound to the same properties as the set, so it reads
    // and writes the whole mask. Type and BaseType are used untested: it may run only for an index
    // below ChildCount(), which is 0 when either is absent.
    const auto make = [this, index] {
        auto child = std::make_unique<TSetElementProperty>();
        child->SetClass(EditorClassOf<TSetElementProperty>());
        child->Bind(m_host, m_bindings);
        // The index counts rows, the element is an ordinal: for a base type 3..7, row 0 is element
        // 3.
        child->SetElement(Type()->BaseType->MinValue + index);
        // Comes last, when bindings and element are already in place.
        child->Initialize();
        return child;
    };
    return LazyChild(m_children, index, ChildCount(), make);
}

QString TSetElementProperty::PropertyName() const
{
    // The child shares the set's binding, so its type is the set type and the element type lies
    // one step below.
    const TWideTypeInfo *type = Type();
    const TWideTypeInfo *element = type ? type->BaseType : nullptr;
    if (element && element->Kind == tkEnumeration)
        return TTypeDefinitions::EnumName(element, m_ordinal);
    return QString::number(m_ordinal);
}

QString TSetElementProperty::ValueText()
{
    // The ordinal is checked before the shift, because shifting a 32-bit value by 32 or more is
    // undefined. With mask 10 (binary 1010), element 3 is "True" and element 2 is "False".
    const bool set =
        m_ordinal >= 0 && m_ordinal < 32 && (quint32(Value().toInt()) & (1u << m_ordinal)) != 0;
    return set ? QStringLiteral("True") : QStringLiteral("False");
}

void TSetElementProperty::ListValues(QStringList &list)
{
    list = {QStringLiteral("False"), QStringLiteral("True")};
}

void TSetElementProperty::SetValueText(const QString &text)
{
    // An element outside the mask has no bit to change, so the call does nothing.
    if (m_ordinal < 0 || m_ordinal > 31)
        return;
    // The current mask is read first so that the other elements survive. From mask 5, setting
    // element 1 gives 7, and clearing element 0 gives 4.
    quint32 mask = quint32(Value().toInt());
    // Any text other than "True", in whatever case, clears the element.
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        mask |= 1u << m_ordinal;
    else
        mask &= ~(1u << m_ordinal);
    SetVariantValue(QVariant(qint32(mask)));
}

// Asks about this one element, not the whole mask, and every bound property has to agree.
bool TSetElementProperty::IsDefault()
{
    for (const TPropertyBinding &b : m_bindings)
        if (!b.Trustee->IsSetElementDefault(b.Info, m_ordinal))
            return false;
    return true;
}

// --- colours ---------------------------------------------------------------------------------

QString TColorProperty::ValueText()
{
    const qint32 value = Value().toInt();
    QString name;
    if (IntToIdent(ColorNames(), value, name))
        return name;
    // A colour without a name is shown as eight hexadecimal digits with leading zeros: 255 becomes
    // "$000000FF". The unsigned cast keeps negative values to eight digits.
    return QStringLiteral("$%1").arg(quint32(value), 8, 16, QLatin1Char('0')).toUpper();
}

void TColorProperty::ListValues(QStringList &list)
{
    list.clear();
    for (const TIdentMapEntry &entry : ColorNames())
        list.append(QString::fromLatin1(entry.Name));
}

void TColorProperty::SetValueText(const QString &text)
{
    qint32 value = 0;
    // Names are tried first; other text is treated as a number, with the empty-text rule and range
    // check of TIntegerProperty.
    if (IdentToInt(ColorNames(), text, value)) {
        SetVariantValue(QVariant(value));
        return;
    }
    TIntegerProperty::SetValueText(text);
}

bool TColorProperty::ColorOfName(const QString &text, qint32 &value)
{
    return IdentToInt(ColorNames(), text, value);
}

// --- cursors ---------------------------------------------------------------------------------

QString TCursorProperty::ValueText()
{
    QString name;
    if (IntToIdent(CursorNames(), Value().toInt(), name))
        return name;
    // A cursor number without a name is shown in decimal.
    return QString::number(Value().toInt());
}

void TCursorProperty::ListValues(QStringList &list)
{
    list.clear();
    for (const TIdentMapEntry &entry : CursorNames())
        list.append(QString::fromLatin1(entry.Name));
    // Cursor names are sorted without regard to case, whereas the colour list keeps the order of
    // its table.
    list.sort(Qt::CaseInsensitive);
}

void TCursorProperty::SetValueText(const QString &text)
{
    qint32 value = 0;
    // As with colours, a name wins and everything else is read as an integer.
    if (IdentToInt(CursorNames(), text, value)) {
        SetVariantValue(QVariant(value));
        return;
    }
    TIntegerProperty::SetValueText(text);
}

int TCursorProperty::RowHeight(int defaultHeight) const
{
    // Leaves room for the cursor picture plus four pixels, but never makes the row lower than the
    // default.
    return std::max(defaultHeight, CursorSize + 4);
}

// --- shortcuts -------------------------------------------------------------------------------

namespace {

// A shortcut value keeps the virtual key in its low byte and the modifiers in the top three bits:
// Ctrl+A is 0x4000 | 0x41 = 0x4041.
constexpr quint16 kShift = 0x2000;
constexpr quint16 kCtrl = 0x4000;
constexpr quint16 kAlt = 0x8000;

struct TKeyPair
{
    quint8 VirtualKey;
    Qt::Key Key;
};

// Virtual keys of the platform's shortcut values and their Qt keys (letters and digits are
// computed).
constexpr TKeyPair kKeys[] = {
    {0x08, Qt::Key_Backspace}, {0x09, Qt::Key_Tab},         {0x0D, Qt::Key_Return},
    {0x1B, Qt::Key_Escape},    {0x20, Qt::Key_Space},       {0x21, Qt::Key_PageUp},
    {0x22, Qt::Key_PageDown},  {0x23, Qt::Key_End},         {0x24, Qt::Key_Home},
    {0x25, Qt::Key_Left},      {0x26, Qt::Key_Up},          {0x27, Qt::Key_Right},
    {0x28, Qt::Key_Down},      {0x2D, Qt::Key_Insert},      {0x2E, Qt::Key_Delete},
    {0x6A, Qt::Key_Asterisk},  {0x6B, Qt::Key_Plus},        {0x6D, Qt::Key_Minus},
    {0xBA, Qt::Key_Semicolon}, {0xBC, Qt::Key_Comma},       {0xBE, Qt::Key_Period},
    {0xBF, Qt::Key_Slash},     {0xDB, Qt::Key_BracketLeft}, {0xDD, Qt::Key_BracketRight},
};

// Gives 0 for a virtual key it does not know. Letters and digits have the same code on both sides
// and need no table entry.
int qtKeyOf(quint8 vk)
{
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9'))
        return vk;
    // The 24 function keys are consecutive on both sides: 0x7B is 11 above 0x70 and becomes F12.
    if (vk >= 0x70 && vk <= 0x87)
        return Qt::Key_F1 + (vk - 0x70);
    for (const TKeyPair &pair : kKeys)
        if (pair.VirtualKey == vk)
            return pair.Key;
    return 0;
}

// The inverse of qtKeyOf, except that an unknown key gives -1. Both must cover the same keys, or a
// listed shortcut could not be read back from its text.
int virtualKeyOf(int key)
{
    if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
        return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    for (const TKeyPair &pair : kKeys)
        if (pair.Key == key)
            return pair.VirtualKey;
    return -1;
}

} // namespace

const std::vector<quint16> &TShortCutProperty::StandardShortcuts()
{
    // Built once on the first call: 26 Ctrl letters, 26 Ctrl+Alt letters, 48 function key
    // combinations and 8 for Insert, Delete and Backspace, 108 in all.
    static const std::vector<quint16> list = [] {
        std::vector<quint16> l;
        for (char c = 'A'; c <= 'Z'; ++c)
            l.push_back(quint16(kCtrl | c));
        for (char c = 'A'; c <= 'Z'; ++c)
            l.push_back(quint16(kCtrl | kAlt | c));
        for (quint16 modifiers : {quint16(0), kCtrl, kShift, quint16(kCtrl | kShift)})
            for (int f = 0; f < 12; ++f)
                l.push_back(quint16(modifiers | (0x70 + f)));
        for (quint16 v : {quint16(0x2D), quint16(kShift | 0x2D), quint16(kCtrl | 0x2D),
                          quint16(0x2E), quint16(kShift | 0x2E), quint16(kCtrl | 0x2E),
                          quint16(kAlt | 0x08), quint16(kShift | kAlt | 0x08)})
            l.push_back(v);
        return l;
    }();
    return list;
}

QString TShortCutProperty::ShortCutToText(quint16 shortcut)
{
    if (shortcut == 0)
        return QStringLiteral("(None)");
    const int key = qtKeyOf(quint8(shortcut & 0xFF));
    // Without a known key the whole value is shown as a number, modifier bits included: 0x41FF
    // gives "16895".
    if (!key)
        return QString::number(shortcut);
    Qt::KeyboardModifiers modifiers;
    if (shortcut & kShift)
        modifiers |= Qt::ShiftModifier;
    if (shortcut & kCtrl)
        modifiers |= Qt::ControlModifier;
    if (shortcut & kAlt)
        modifiers |= Qt::AltModifier;
    // The portable form does not depend on the user's language, and TextToShortCut parses the same
    // form.
    return QKeySequence(QKeyCombination(modifiers, Qt::Key(key)))
        .toString(QKeySequence::PortableText);
}

// Leaves shortcut untouched when it returns false, because all checks come before the first
// assignment.
bool TShortCutProperty::TextToShortCut(const QString &text, quint16 &shortcut)
{
    if (text.isEmpty() || text.compare(QLatin1String("(None)"), Qt::CaseInsensitive) == 0) {
        shortcut = 0;
        return true;
    }
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // A shortcut value holds one key combination, so a sequence such as "Ctrl+K, Ctrl+C" is
    // refused.
    if (sequence.count() != 1)
        return false;
    const QKeyCombination combination = sequence[0];
    const int vk = virtualKeyOf(int(combination.key()));
    if (vk < 0)
        return false;
    const Qt::KeyboardModifiers modifiers = combination.keyboardModifiers();
    // Other modifiers, such as Meta, have no bit in the value; the text is refused rather than the
    // modifier dropped.
    if (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier))
        return false;
    // The key fits the low byte, so the modifier bits can be added freely: "Ctrl+F5" becomes 0x74
    // | 0x4000 = 0x4074.
    shortcut = quint16(vk);
    if (modifiers & Qt::ShiftModifier)
        shortcut |= kShift;
    if (modifiers & Qt::ControlModifier)
        shortcut |= kCtrl;
    if (modifiers & Qt::AltModifier)
        shortcut |= kAlt;
    return true;
}

QString TShortCutProperty::ValueText()
{
    return ShortCutToText(quint16(Value().toInt()));
}

void TShortCutProperty::ListValues(QStringList &list)
{
    // "(None)" leads the list and stands for value 0, which StandardShortcuts does not contain.
    list = {QStringLiteral("(None)")};
    for (quint16 shortcut : StandardShortcuts())
        list.append(ShortCutToText(shortcut));
}

void TShortCutProperty::SetValueText(const QString &text)
{
    quint16 shortcut = 0;
    // Unlike colours and cursors, there is no fallback to a plain integer.
    if (!TextToShortCut(text, shortcut))
        InvalidPropertyValue();
    SetVariantValue(QVariant(int(shortcut)));
}
