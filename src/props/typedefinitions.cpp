// SPDX-License-Identifier: MIT
#include "props/typedefinitions.h"

#include "props/identnames.h"
#include "props/parserstream.h"
#include "props/propertytrustee.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <algorithm>

namespace {

// Clips an ordinal range to the source's; unsigned long ranges compare as unsigned, since their
// maximum is stored with all bits set.
void clipRange(TWideTypeInfo &type, const TWideTypeInfo &source, qint32 low, qint32 high)
{
    // A signed comparison would break here: Cardinal stores its maximum as -1, so clipping
    // 0..70000 by signed minimum would give -1. As unsigned, -1 is 4294967295 and the high bound
    // stays 70000.
    if (source.OrdType() == otULong) {
        type.MinValue = qint32(std::max(quint32(low), quint32(source.MinValue)));
        type.MaxValue = qint32(std::min(quint32(high), quint32(source.MaxValue)));
    } else {
        type.MinValue = std::max(low, source.MinValue);
        type.MaxValue = std::min(high, source.MaxValue);
    }
}

} // namespace

// Source is dereferenced straight away and must not be null. The result may point back to it
// through BaseType, so source must also outlive the new type.
std::unique_ptr<TWideTypeInfo> DeriveType(const QString &name, const TWideTypeInfo *source,
                                          qint32 low, qint32 high)
{
    auto type = std::make_unique<TWideTypeInfo>();
    type->Name = name;
    type->Kind = source->Kind;
    type->SubKind = source->SubKind;
    type->MinValue = source->MinValue;
    type->MaxValue = source->MaxValue;
    type->Depth = source->Depth;
    // The whole name list is copied even for a subrange, so a member keeps its ordinal.
    // Green..Blue of (Red, Green, Blue) has three names and the range 1..2, which is why lookups
    // must also test the range.
    if (source->Kind == tkEnumeration)
        type->MemberNames = source->MemberNames;
    if (source->IsOrdinal()) {
        type->BaseType = const_cast<TWideTypeInfo *>(source);
        clipRange(*type, *source, low, high);
    } else {
        // For arrays and sets BaseType is the element type, so an alias takes over that pointer
        // instead of pointing at its source.
        type->BaseType = source->BaseType;
    }
    return type;
}

// The parser of the type-definition text.
class TTypeDefinitions::Parser
{
public:
    Parser(TTypeDefinitions &registry, TSimpleDeclParser &parser) : r(registry), p(parser) {}

    // Kind reads the first token without skipping it. Each definition must then leave the parser
    // on the token after its last ';', where the next name or the end of input is expected. A
    // fault leaves the loop as EAbort.
    void run()
    {
        while (p.Kind() != ptEndOfInput)
            definition();
    }

private:
    TWideTypeInfo *knownType(const QString &name, const char *unknownPrefix)
    {
        TWideTypeInfo *type = r.FindType(name);
        // Fail does not return, so callers can use the result without a null test.
        if (!type)
            p.Fail(QLatin1String(unknownPrefix) + name);
        return type;
    }

    // Picks the form of the definition from the first token after '='. The words array, record and
    // set are tested before names are looked up, so they cannot be used here as the name of a
    // source type. A record registers itself; the other forms return a type that finish checks and
    // registers.
    void definition()
    {
        const QString name = p.Consume(ptIdentifier);
        p.Expect('=');
        const quint16 kind = p.Advance();
        if (kind == ptEndOfInput)
            p.Fail(QStringLiteral("Unexpected end of input in type definitions"));
        if (kind == ptInteger)
            finish(name, subrange(name));
        else if (kind == '(')
            finish(name, enumeration(name));
        else if (kind != ptIdentifier)
            p.Fail(QStringLiteral("Invalid type definition"));
        else if (p.IsWord(u"array"))
            finish(name, array(name));
        else if (p.IsWord(u"record"))
            record(name);
        else if (p.IsWord(u"set"))
            finish(name, set(name));
        else
            finish(name, aliasOrEnumSubrange(name));
    }

    // The ';' that ends a definition, an optional "reintroduce;" and the duplicate check.
    void finish(const QString &name, std::unique_ptr<TWideTypeInfo> type)
    {
        // The ';' has to go first, because "reintroduce" is a separate word after it. If the next
        // token is something else it stays current and becomes the start of the next definition.
        p.Consume(';');
        if (p.IsWord(u"reintroduce")) {
            p.Advance();
            p.Consume(';');
            // The new type was already built when this runs, so "X = X; reintroduce;" derives from
            // the old X before it is unlisted. For a built-in name nothing is removed; the user
            // entry then hides the built-in, since FindType asks the user index first.
            r.removeUserType(name);
        } else if (r.TypeExists(name)) {
            p.Fail(QStringLiteral("Duplicate identifier ") + name);
        }
        r.addUserType(std::move(type));
    }

    std::unique_ptr<TWideTypeInfo> subrange(const QString &name)
    {
        // The value must be taken before Advance, since the parser keeps only the current token.
        // The two dots arrive as two single-character tokens.
        const qint32 low = p.CheckedInteger();
        p.Advance();
        p.Consume('.');
        p.Consume('.');
        p.Expect(ptInteger);
        const qint32 high = p.CheckedInteger();
        p.Advance();
        if (high < low)
            p.Fail(QStringLiteral("Low bound exceeds high bound"));
        const char *source;
        // Picks the smallest built-in that holds both bounds: -5..100 gives ShortInt, -200..100
        // gives SmallInt, 0..255 gives Byte, 0..300 gives Word and 0..70000 gives Cardinal. The
        // choice matters beyond the range, because the sub-kind is inherited and set() accepts
        // only otUByte elements.
        if (low < 0 || high < 0) {
            if (low >= -128 && high <= 127)
                source = "ShortInt";
            else if (low >= -32768 && high <= 32767)
                source = "SmallInt";
            else
                source = "Integer";
        } else if (high < 256) {
            source = "Byte";
        } else if (high <= 65535) {
            source = "Word";
        } else {
            source = "Cardinal";
        }
        // The built-in index is asked directly, so a user type that reintroduced a name such as
        // Byte does not alter how subranges are built. The constructor registers all six names, so
        // the lookup is not null.
        return DeriveType(name, r.m_builtinIndex.value(IdentifierKey(QString::fromLatin1(source))),
                          low, high);
    }

    std::unique_ptr<TWideTypeInfo> enumeration(const QString &name)
    {
        auto type = std::make_unique<TWideTypeInfo>();
        type->Name = name;
        type->Kind = tkEnumeration;
        p.Advance();
        for (;;) {
            // The name is still the current token after this call, so the Advance below reads the
            // separator. An empty list "()" fails here, because an identifier is expected.
            type->MemberNames.append(p.ReadDottedName());
            if (p.Advance() == ',') {
                p.Advance();
                continue;
            }
            p.Consume(')');
            break;
        }
        // Ordinals start at 0, so three members give the range 0..2. With 256 members the highest
        // is 255, which still fits otUByte; one more member makes it otUWord.
        const qint32 highest = qint32(type->MemberNames.size() - 1);
        type->MinValue = 0;
        type->MaxValue = highest;
        type->SubKind = highest < 256 ? otUByte : highest > 65535 ? otULong : otUWord;
        return type;
    }

    std::unique_ptr<TWideTypeInfo> array(const QString &name)
    {
        auto type = std::make_unique<TWideTypeInfo>();
        type->Name = name;
        type->Kind = tkArray;
        // Stands for an array written without a count. The weight calculation below skips it,
        // since it tests for a count above 0.
        type->ElementCount = -1;
        // The brackets hold a single element count, not a low..high range. Without brackets this
        // Advance has already reached "of".
        if (p.Advance() == '[') {
            p.Advance();
            p.Expect(ptInteger);
            type->ElementCount = p.CheckedInteger();
            if (p.Advance() != ']')
                p.Fail(QStringLiteral("\"]\" expected but \"%1\" found").arg(p.Text()));
            p.Advance();
        }
        p.ExpectWord(u"of");
        p.Advance();
        p.Expect(ptIdentifier);
        TWideTypeInfo *element = knownType(p.Text(), "Undeclared identifier ");
        p.Advance();
        type->BaseType = element;
        // Depth grows by one per level and is checked at each definition, so a chain of types
        // cannot pass MaxTypeNesting one step at a time.
        type->Depth = element->Depth + 1;
        if (type->Depth > MaxTypeNesting)
            p.Fail(QStringLiteral("Type nesting too deep"));
        if (type->ElementCount > 0) {
            // Counts the array itself plus all nested entries, so nested arrays multiply: 5
            // elements of weight 11 give 1 + 5 * 11 = 56. The cast makes the product 64-bit, so a
            // large count cannot wrap around before the limit is tested.
            type->Weight = 1 + qint64(type->ElementCount) * element->Weight;
            if (type->Weight > MaxEagerEntries)
                p.Fail(QStringLiteral("Array too large"));
        }
        return type;
    }

    void record(const QString &name)
    {
        auto owned = std::make_unique<TWideTypeInfo>();
        // The raw pointer stays valid after the move below: ownership passes to the registry, and
        // growth of its vector moves the unique_ptr, not the type.
        TWideTypeInfo *type = owned.get();
        type->Name = name;
        type->Kind = tkRecord;
        // Registered before its members are read, so that a member can name the record itself. As
        // a consequence, a fault further down leaves the record listed with the members read so
        // far.
        r.addUserType(std::move(owned));
        p.Advance();
        while (!p.IsWord(u"end")) {
            // The callback compares with members of earlier lines only; repeats inside one list
            // are caught by ReadDeclaredNames itself. The names are stored after the ';', so "X,
            // Y: Integer;" adds two members sharing one type pointer.
            const QStringList names = p.ReadDeclaredNames([type](const QString &member) {
                return TTypeDefinitions::RecordMemberIndex(type, member) >= 0;
            });
            p.Expect(ptIdentifier);
            const QString typeName = p.Text();
            TWideTypeInfo *memberType = r.FindType(typeName);
            if (!memberType)
                p.Fail(QStringLiteral("Unknown type \"%1\"").arg(typeName));
            // A member of the record's own type is left out of the depth rules. Its depth would be
            // measured against itself and rise with every such member.
            if (memberType != type && memberType->Depth + 1 > MaxTypeNesting)
                p.Fail(QStringLiteral("Type nesting too deep"));
            if (memberType != type)
                type->Depth = std::max(type->Depth, memberType->Depth + 1);
            p.Advance();
            p.Consume(';');
            for (const QString &member : names)
                type->RecordMembers.push_back({member, memberType});
        }
        p.Advance();
        p.Consume(';');
    }

    std::unique_ptr<TWideTypeInfo> set(const QString &name)
    {
        p.Advance();
        p.ExpectWord(u"of");
        p.Advance();
        p.Expect(ptIdentifier);
        TWideTypeInfo *element = knownType(p.Text(), "Undeclared identifier ");
        // Needs an unsigned byte ordinal: Byte, Boolean, a subrange such as 0..10 and an
        // enumeration of up to 256 members pass. ShortInt fails for its sign and Char for its
        // kind.
        if ((element->Kind != tkInteger && element->Kind != tkEnumeration) ||
            element->OrdType() != otUByte)
            p.Fail(QStringLiteral("Sets with more than 256 elements not allowed for type ") + name);
        p.Advance();
        auto type = std::make_unique<TWideTypeInfo>();
        type->Name = name;
        type->Kind = tkSet;
        type->BaseType = element;
        return type;
    }

    std::unique_ptr<TWideTypeInfo> aliasOrEnumSubrange(const QString &name)
    {
        // Saved before Advance, which replaces the current token. A type name wins over an
        // enumeration member of the same spelling, because FindType is asked first.
        const QString first = p.Text();
        p.Advance();
        std::unique_ptr<TWideTypeInfo> type;
        if (const TWideTypeInfo *source = r.FindType(first)) {
            // Passing the source's own bounds makes the clipping a no-op, so a plain alias keeps
            // the full range.
            type = DeriveType(name, source, source->MinValue, source->MaxValue);
        } else if (TWideTypeInfo *enumType = r.FindEnumTypeOf(first)) {
            p.Consume('.');
            p.Expect('.');
            if (p.Advance() != ptIdentifier)
                p.Fail(QStringLiteral("Invalid enumeration subrange for type: ") + name);
            const QString last = p.Text();
            // Cannot be -1: FindEnumTypeOf chose enumType by the same in-range test on the same
            // name. Only the upper name still needs checking.
            const int low = TTypeDefinitions::EnumIndexInRange(enumType, first);
            const int high = TTypeDefinitions::EnumIndexInRange(enumType, last);
            if (high < 0) {
                // Separates two faults: a name that no enumeration has, and a member of a
                // different enumeration than the lower bound.
                const TWideTypeInfo *other = r.FindEnumTypeOf(last);
                if (!other)
                    p.Fail(QStringLiteral("Undeclared identifier ") + last);
                p.Fail(QStringLiteral("Incompatible types %1 and %2")
                           .arg(enumType->Name, other->Name));
            }
            if (high < low)
                p.Fail(QStringLiteral("Low bound exceeds high bound"));
            p.Advance();
            type = DeriveType(name, enumType, low, high);
        }
        // Type is still null when the word was neither a known type nor an enumeration member.
        if (!type || type->Kind == tkUnknown)
            p.Fail(QStringLiteral("Unknown type: ") + name);
        return type;
    }

    TTypeDefinitions &r;
    TSimpleDeclParser &p;
};

// The order matters: deriveBuiltin looks its source up in the index, so Integer, Word, Double,
// WideString and TDateTime must be added before the types made from them.
TTypeDefinitions::TTypeDefinitions()
{
    const qint32 lo = INT32_MIN, hi = INT32_MAX;
    addBuiltin(QStringLiteral("Char"), tkChar, otUByte, lo, hi);
    addBuiltin(QStringLiteral("String"), tkString, 0, lo, hi);
    addBuiltin(QStringLiteral("WideChar"), tkWChar, otUWord, lo, hi);
    addBuiltin(QStringLiteral("WideString"), tkWString, 0, lo, hi);
    addBuiltin(QStringLiteral("Byte"), tkInteger, otUByte, 0, 255);
    addBuiltin(QStringLiteral("Word"), tkInteger, otUWord, 0, 65535);
    // The maximum -1 has all bits set and is read as 4294967295 for otULong; clipRange depends on
    // this.
    for (const char *name : {"Longword", "DWORD", "Cardinal"})
        addBuiltin(QLatin1String(name), tkInteger, otULong, 0, -1);
    addBuiltin(QStringLiteral("ShortInt"), tkInteger, otSByte, -128, 127);
    addBuiltin(QStringLiteral("SmallInt"), tkInteger, otSWord, -32768, 32767);
    for (const char *name : {"LongInt", "Integer"})
        addBuiltin(QLatin1String(name), tkInteger, otSLong, lo, hi);
    // The counter steps through the float kinds, so the names must stay in the order of
    // consecutive constants starting at ftSingle.
    quint8 floatKind = ftSingle;
    for (const char *name : {"Single", "Double", "Extended", "Comp", "Currency"})
        addBuiltin(QLatin1String(name), tkFloat, floatKind++, lo, hi);
    deriveBuiltin(QStringLiteral("TColor"), QStringLiteral("Integer"), lo, hi);
    deriveBuiltin(QStringLiteral("TCursor"), QStringLiteral("Integer"), -32768, 32767);
    deriveBuiltin(QStringLiteral("TDateTime"), QStringLiteral("Double"), lo, hi);
    deriveBuiltin(QStringLiteral("TDate"), QStringLiteral("TDateTime"), lo, hi);
    deriveBuiltin(QStringLiteral("TTime"), QStringLiteral("TDateTime"), lo, hi);
    deriveBuiltin(QStringLiteral("TCaption"), QStringLiteral("WideString"), lo, hi);
    deriveBuiltin(QStringLiteral("TShortcut"), QStringLiteral("Word"), 0, 65535);
    for (const char *name :
         {"TStringList", "TVideoList", "TIntegerList", "TLanguageList", "TPercentage"})
        deriveBuiltin(QLatin1String(name), QStringLiteral("WideString"), lo, hi);
    addBuiltin(QStringLiteral("Blob"), tkVariant, 0, lo, hi);
    // Filling in the names makes FindEnumTypeOf find False and True like members of a user
    // enumeration.
    TWideTypeInfo *boolean = addBuiltin(QStringLiteral("Boolean"), tkEnumeration, otUByte, 0, 1);
    boolean->MemberNames = {QStringLiteral("False"), QStringLiteral("True")};
}

TTypeDefinitions::~TTypeDefinitions() = default;

TWideTypeInfo *TTypeDefinitions::addBuiltin(const QString &name, TTypeKind kind, quint8 subKind,
                                            qint32 min, qint32 max)
{
    auto type = std::make_unique<TWideTypeInfo>();
    type->Name = name;
    type->Kind = kind;
    type->SubKind = subKind;
    type->MinValue = min;
    type->MaxValue = max;
    // Taken before the move empties the unique_ptr. The index and the callers keep this pointer,
    // which stays valid while m_builtins owns the type.
    TWideTypeInfo *raw = type.get();
    m_builtins.push_back(std::move(type));
    m_builtinIndex.insert(IdentifierKey(name), raw);
    return raw;
}

TWideTypeInfo *TTypeDefinitions::deriveBuiltin(const QString &name, const QString &source,
                                               qint32 min, qint32 max)
{
    // Source must already be registered: an unknown name gives null here, and DeriveType
    // dereferences it.
    auto type = DeriveType(name, m_builtinIndex.value(IdentifierKey(source)), min, max);
    TWideTypeInfo *raw = type.get();
    m_builtins.push_back(std::move(type));
    m_builtinIndex.insert(IdentifierKey(name), raw);
    return raw;
}

void TTypeDefinitions::addUserType(std::unique_ptr<TWideTypeInfo> type)
{
    // The first entry of a name is the one lookups find, as in an unsorted list.
    const QString k = IdentifierKey(type->Name);
    if (!m_userIndex.contains(k))
        m_userIndex.insert(k, type.get());
    m_userTypes.push_back(std::move(type));
}

void TTypeDefinitions::removeUserType(QStringView name)
{
    const QString k = IdentifierKey(name);
    TWideTypeInfo *found = m_userIndex.value(k);
    // Covers unknown names and built-ins, which are not in the user index.
    if (!found)
        return;
    m_userIndex.remove(k);
    // Types defined in between may refer to the replaced entry: it stays alive, unlisted, until
    // the user types are discarded.
    const auto it = std::find_if(m_userTypes.begin(), m_userTypes.end(),
                                 [found](const auto &t) { return t.get() == found; });
    // The move leaves a null slot, so the erase must follow before the loop below dereferences the
    // entries. The search always succeeds, because the index holds only pointers to types in
    // m_userTypes.
    m_replacedTypes.push_back(std::move(*it));
    m_userTypes.erase(it);
    // If another user type has the same name, the earliest remaining one becomes the entry that
    // lookups find.
    for (const auto &existing : m_userTypes) {
        if (IdentifierKey(existing->Name) == k) {
            m_userIndex.insert(k, existing.get());
            break;
        }
    }
}

void TTypeDefinitions::SetDefinitions(const QStringList &lines)
{
    m_definitions = lines;
    // Both loops run over a copy, so a trustee that registers or unregisters another during a
    // callback does not invalidate the iteration.
    const std::vector<TPropertyTrustee *> trustees = m_trustees;
    for (TPropertyTrustee *trustee : trustees)
        trustee->Clear();
    // Happens after the trustees are cleared, since a pointer still held to a user type would
    // dangle from here on. The index holds raw pointers into this list and must be emptied with
    // it.
    m_userTypes.clear();
    m_userIndex.clear();
    m_replacedTypes.clear();
    parseDefinitions();
    for (TPropertyTrustee *trustee : trustees)
        trustee->reparse();
}

void TTypeDefinitions::parseDefinitions()
{
    QString text = m_definitions.join(QStringLiteral("\r\n"));
    if (text.isEmpty())
        return;
    // Declared outside the try block so that it outlives the parser, whose destructor seeks the
    // stream.
    TParserStream stream(text);
    try {
        TSimpleDeclParser parser(stream);
        parser.OnParseError = OnParseError;
        Parser(*this, parser).run();
    } catch (const EAbort &) {
        MessageService::show(QStringLiteral("Type definition error"),
                             QStringLiteral("Parsing type definitions failed."), MsgIcon::Error,
                             mbOK);
    }
}

TWideTypeInfo *TTypeDefinitions::FindType(QStringView name) const
{
    const QString k = IdentifierKey(name);
    if (TWideTypeInfo *type = m_userIndex.value(k))
        return type;
    return m_builtinIndex.value(k);
}

// Uses the in-range test, so a subrange type matches only by the members it covers. Within each
// list the earliest definition wins.
TWideTypeInfo *TTypeDefinitions::FindEnumTypeOf(QStringView memberName) const
{
    for (const auto *list : {&m_userTypes, &m_builtins})
        for (const auto &type : *list)
            if (type->Kind == tkEnumeration && EnumIndexInRange(type.get(), memberName) >= 0)
                return type.get();
    return nullptr;
}

int TTypeDefinitions::EnumIndexInRange(const TWideTypeInfo *type, QStringView name)
{
    const int index = EnumIndex(type, name);
    // For a subrange 1..2 of (Red, Green, Blue), "Red" has index 0 among the names but gives -1
    // here.
    return index >= type->MinValue && index <= type->MaxValue && index >= 0 ? index : -1;
}

int TTypeDefinitions::EnumIndex(const TWideTypeInfo *type, QStringView name)
{
    if (!type || type->Kind != tkEnumeration)
        return -1;
    for (int i = 0; i < type->MemberNames.size(); ++i)
        if (type->MemberNames[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QString TTypeDefinitions::EnumName(const TWideTypeInfo *type, int index)
{
    // The range alone does not protect the list access, so the index is also checked against the
    // number of names before it is used.
    if (type && index >= type->MinValue && index <= type->MaxValue && index >= 0 &&
        index < type->MemberNames.size())
        return type->MemberNames[index];
    return QStringLiteral("(out of bounds)");
}

int TTypeDefinitions::RecordMemberIndex(const TWideTypeInfo *type, QStringView name)
{
    if (!type)
        return -1;
    for (size_t i = 0; i < type->RecordMembers.size(); ++i)
        if (type->RecordMembers[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

// Goes by the type's own name and does not follow BaseType, so a user alias of TColor under
// another name returns false. Value is not touched in that case.
bool TTypeDefinitions::IdentToOrdinal(const TWideTypeInfo *type, QStringView ident, qint32 &value)
{
    if (!type)
        return false;
    if (type->Name.compare(QLatin1String("TColor"), Qt::CaseInsensitive) == 0)
        return IdentToInt(ColorNames(), ident, value);
    if (type->Name.compare(QLatin1String("TCursor"), Qt::CaseInsensitive) == 0)
        return IdentToInt(CursorNames(), ident, value);
    return false;
}

namespace {

// Element names: enumeration members; integer elements are written as numbers.
QString elementName(const TWideTypeInfo *type, int ordinal)
{
    if (type && type->Kind != tkEnumeration) {
        if (ordinal >= type->MinValue && ordinal <= type->MaxValue)
            return QString::number(ordinal);
        return QStringLiteral("(out of bounds)");
    }
    return TTypeDefinitions::EnumName(type, ordinal);
}

int elementIndex(const TWideTypeInfo *type, const QString &name)
{
    if (type && type->Kind != tkEnumeration) {
        bool ok = false;
        const int value = name.toInt(&ok);
        // The value -1 means failure, so negative numbers cannot be elements. The conversion is
        // decimal: "$10" does not convert and also gives -1.
        return ok && value >= type->MinValue && value <= type->MaxValue && value >= 0 ? value : -1;
    }
    return TTypeDefinitions::EnumIndexInRange(type, name);
}

} // namespace

QString TTypeDefinitions::SetToText(const TWideTypeInfo *elementType, quint32 mask)
{
    QString text = QStringLiteral("[");
    bool first = true;
    int bit = 0;
    while (bit < 32) {
        if (!(mask & (1u << bit))) {
            ++bit;
            continue;
        }
        int last = bit;
        // Extends the run of set bits. The bound is tested before the shift, because shifting a
        // 32-bit value by 32 is undefined. Mask 11 has bits 0, 1 and 3, so the first run is 0..1
        // and the second is 3 alone.
        while (last + 1 < 32 && (mask & (1u << (last + 1))))
            ++last;
        if (!first)
            text += QStringLiteral(", ");
        first = false;
        text += elementName(elementType, bit);
        if (last > bit)
            text += QStringLiteral("..") + elementName(elementType, last);
        bit = last + 1;
    }
    return text + QLatin1Char(']');
}

// Collects one element at a time in low and high. An empty low means no element has begun, and
// inRange means ".." was read. A comma or ']' hands the element to addElement, which sets the
// bits.
quint32 TTypeDefinitions::ParseSetText(const TWideTypeInfo *elementType, TSimpleDeclParser &parser)
{
    const QString invalid = QStringLiteral("Invalid set constructor");
    quint32 mask = 0;
    QString low, high;
    bool inRange = false, afterComma = false;
    auto addElement = [&] {
        const int lo = elementIndex(elementType, low);
        if (!inRange) {
            if (lo < 0)
                parser.Fail(QStringLiteral("Value %1 out of bounds").arg(low));
            // The mask has 32 bits, so an ordinal that is valid for the type but above 31 sets
            // nothing; shifting by it would be undefined.
            if (lo <= 31)
                mask |= 1u << lo;
            return;
        }
        const int hi = elementIndex(elementType, high);
        if (lo < 0 || hi < 0)
            parser.Fail(QStringLiteral("Value range %1..%2 out of bounds").arg(low, high));
        // The range 2..4 sets bits 2, 3 and 4, which adds 28 to the mask. A reversed range such as
        // 4..2 runs no step and adds nothing.
        for (int i = lo; i <= std::min(hi, 31); ++i)
            mask |= 1u << i;
    };
    for (;;) {
        const quint16 kind = parser.Kind();
        if (kind == ptEndOfInput)
            break;
        // Two elements without a separator, as in "A B", fail here: low is already filled and no
        // range is open.
        if (kind == ptIdentifier || kind == ptInteger) {
            if (low.isEmpty())
                low = parser.Text();
            else if (inRange && high.isEmpty())
                high = parser.Text();
            else
                parser.Fail(invalid);
            afterComma = false;
        } else if (kind == ',') {
            if (low.isEmpty() || (inRange && high.isEmpty()))
                parser.Fail(invalid);
            addElement();
            low.clear();
            high.clear();
            inRange = false;
            afterComma = true;
        } else if (kind == '.') {
            // Reads the second dot; the Advance at the end of the loop then moves past it. A range
            // without a lower bound and a second ".." in one element are both refused.
            if (parser.Advance() != '.' || low.isEmpty() || inRange)
                parser.Fail(invalid);
            inRange = true;
        } else if (kind == ']') {
            // Rejects "[A,]" and "[A..]", while "[]" passes and gives 0.
            if (afterComma || (inRange && high.isEmpty()))
                parser.Fail(invalid);
            if (!low.isEmpty())
                addElement();
            // Leaves ']' as the current token, so the caller has to move past it.
            break;
        } else {
            parser.Fail(invalid);
        }
        parser.Advance();
    }
    return mask;
}

void TTypeDefinitions::RegisterTrustee(TPropertyTrustee *trustee)
{
    // Repeated registration is ignored, so a trustee is cleared and reparsed once per change.
    if (std::find(m_trustees.begin(), m_trustees.end(), trustee) == m_trustees.end())
        m_trustees.push_back(trustee);
}

// A trustee must be unregistered before it is destroyed, because SetDefinitions calls through the
// stored raw pointers. An unregistered pointer is simply not found.
void TTypeDefinitions::UnregisterTrustee(TPropertyTrustee *trustee)
{
    m_trustees.erase(std::remove(m_trustees.begin(), m_trustees.end(), trustee), m_trustees.end());
}

TTypeDefinitions &TypeDefinitions()
{
    // A function-local static is constructed on the first call, so other static initializers can
    // use the registry whatever their order.
    static TTypeDefinitions registry;
    return registry;
}
