// SPDX-License-Identifier: MIT
#include "props/propertytrustee.h"

#include "props/expression.h"
#include "props/parserstream.h"
#include "props/typedefinitions.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <algorithm>
#include <cmath>

// Turns declaration text into a tree of typed properties, then reads, writes and checks their
// values by path. SetDeclarations stores the lines and reparse runs DeclParser over them, filling
// m_properties, which owns the entries, while m_index and m_sorted only point into it. Value
// access goes through locate, which creates array elements and record members as a path reaches
// them, and StoreValue converts what is written to the property's kind. New entries are charged
// against one shared budget in m_entries. Registered links hear of changes, and EvaluateConditions
// sets the Enabled flags.
bool TPropertyTrustee::ShowPropertyErrors = true;
bool TPropertyTrustee::AbortOnPropertyError = true;

namespace {

// Paths deeper than this are not resolved; record members may refer to their own type.
constexpr int kMaxPathSegments = 64;
// Default values nested deeper than this are refused.
constexpr int kMaxValueDepth = MaxTypeNesting;

// Builds a child entry that inherits the flags of its parent. Nested fixed arrays are filled at
// once through CreateFixedElements, but record members are left out, which lets a record type
// refer to itself without endless recursion. The caller must have reserved the type's Weight
// beforehand.
std::unique_ptr<TPropertyInfo> newEntry(const QString &name, TWideTypeInfo *type,
                                        const TPropertyInfo &parent)
{
    auto info = std::make_unique<TPropertyInfo>();
    info->Name = name;
    info->PropType = type;
    info->Enabled = parent.Enabled;
    info->ReadOnly = parent.ReadOnly;
    info->NoDefault = parent.NoDefault;
    CreateFixedElements(info.get());
    return info;
}

std::unique_ptr<TPropertyInfo> newElement(TPropertyInfo *array, int index)
{
    return newEntry(QStringLiteral("[%1]").arg(index), array->PropType->BaseType, *array);
}

void setNoDefault(TPropertyInfo *info)
{
    info->NoDefault = true;
    for (const auto &element : info->Elements)
        setNoDefault(element.get());
    // Null slots need no visit: newEntry copies NoDefault from the record when such a member is
    // created later.
    for (const auto &member : info->Members)
        if (member)
            setNoDefault(member.get());
}

void disableLeaves(TPropertyInfo *info)
{
    for (const auto &element : info->Elements) {
        if (element->IsLeaf())
            element->Enabled = false;
        else
            disableLeaves(element.get());
    }
    for (const auto &member : info->Members) {
        if (!member)
            continue;
        if (member->IsLeaf())
            member->Enabled = false;
        else
            disableLeaves(member.get());
    }
}

bool isIntegralVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isTextVariant(const QVariant &value)
{
    return value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray ||
           value.typeId() == QMetaType::QChar;
}

// A 32-bit integer from an integral, float, Boolean or text variant.
qint32 toInt32(const QVariant &value)
{
    if (isIntegralVariant(value) || value.typeId() == QMetaType::Bool) {
        const qint64 v = value.toLongLong();
        // Checked on the unsigned value because toLongLong wraps large ones: 18446744073709551615
        // would arrive as -1 and pass the next test.
        if (value.typeId() == QMetaType::ULongLong && value.toULongLong() > 0xFFFFFFFFull)
            throw ERangeError(PlatformText::rangeCheck());
        if (v < INT32_MIN || v > qint64(UINT32_MAX))
            throw ERangeError(PlatformText::rangeCheck());
        // Values from 2147483648 to 4294967295 are accepted as unsigned and keep their bits, so
        // 4294967295 becomes -1.
        return qint32(quint32(quint64(v)));
    }
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float) {
        const double d = std::nearbyint(value.toDouble());
        // Written as a negated range so that NaN, which fails both comparisons, is refused as
        // well.
        if (!(d >= -2147483648.0 && d <= 4294967295.0))
            throw ERangeError(PlatformText::rangeCheck());
        return qint32(quint32(qint64(d)));
    }
    return StrToInt(value.toString());
}

// The value of a property of integer or enumeration kind, read live by compiled conditions.
class TPropertyValue : public TExpression
{
public:
    TPropertyValue(const TPropertyInfo *info, bool boolean) : m_info(info), m_boolean(boolean) {}
    qint32 IntegerValue() override
    {
        return m_boolean ? TExpression::IntegerValue() : m_info->Value.toInt();
    }
    bool BooleanValue() override
    {
        return m_boolean ? m_info->Value.toInt() != 0 : TExpression::BooleanValue();
    }
    TExprType ResultType() override { return m_boolean ? ttBoolean : ttInteger; }

private:
    const TPropertyInfo *m_info; // not owned: freed together with the compiled condition
    bool m_boolean;
};

} // namespace

// Appends the entries a fixed-size array lacks, starting at the current count, so a second call
// adds nothing. Elements that are fixed arrays themselves are filled on the way: a 2 by 3 array
// gets 2 entries with 3 below each. No budget is checked here.
void CreateFixedElements(TPropertyInfo *info)
{
    if (!info->IsArray() || !info->PropType->BaseType)
        return;
    const int count = info->PropType->ElementCount;
    for (int i = qsizetype(info->Elements.size()); i < count; ++i)
        info->Elements.push_back(newElement(info, i));
}

// --- declaration grammar ---------------------------------------------------------------------

class TPropertyTrustee::DeclParser
{
public:
    DeclParser(TPropertyTrustee &trustee, TSimpleDeclParser &parser) : t(trustee), p(parser) {}

    void run()
    {
        while (p.Kind() != ptEndOfInput)
            declaration();
    }

private:
    void declaration()
    {
        const QStringList names = p.ReadDeclaredNames(
            [this](const QString &name) { return t.m_index.contains(IdentifierKey(name)); });
        p.Expect(ptIdentifier);
        const QString typeName = p.Text();
        TWideTypeInfo *type = TypeDefinitions().FindType(typeName);
        if (!type)
            p.Fail(QStringLiteral("Unknown type \"%1\"").arg(typeName));
        p.Advance();
        // Charges the whole declaration before any entry is made, as CreateFixedElements does not
        // count: three names of a type with Weight 10 take 30 from the budget.
        if (!t.reserveEntries(type->Weight * names.size()))
            p.Fail(QStringLiteral("Array too large"));
        TPropertyInfo *last = nullptr;
        for (const QString &name : names) {
            auto info = std::make_unique<TPropertyInfo>();
            info->Name = name;
            info->PropType = type;
            info->Enabled = true;
            CreateFixedElements(info.get());
            last = info.get();
            t.m_index.insert(IdentifierKey(name), last);
            t.m_properties.push_back(std::move(info));
        }
        // Of several names declared together, just the last one receives the default value,
        // nodefault and the trailer, because last points at the final entry of the loop.
        if (p.Kind() == '=') {
            p.Advance();
            defaultValue(last, 0);
        }
        p.Consume(';');
        if (p.IsWord(u"nodefault")) {
            p.Advance();
            p.Consume(';');
            // Runs after the default value so that elements and members created by it are marked
            // too.
            setNoDefault(last);
        }
        trailer(last);
    }

    // Optional "[condition]" and description string after a declaration or record member.
    void trailer(TPropertyInfo *info)
    {
        if (p.Kind() == '[') {
            QByteArray condition;
            // Collects token texts, each with a space in front, until a token outside the listed
            // kinds turns up, which has to be the closing bracket. Empty brackets leave Condition
            // empty, and evaluateCondition treats that as true.
            for (quint16 kind = p.Advance();
                 kind == ptIdentifier || kind == ptInteger || kind == '(' || kind == ')' ||
                 kind == '<' || kind == '=' || kind == '>';
                 kind = p.Advance()) {
                condition += ' ';
                condition += p.Text().toUtf8();
            }
            p.Consume(']');
            info->Condition = condition;
        }
        if (p.Kind() == ptString) {
            info->Description = p.Text();
            p.Advance();
        }
    }

    // Sets value and default alike, so a freshly declared leaf compares as unchanged in IsDefault.
    void store(TPropertyInfo *info, const QVariant &value)
    {
        info->Value = value;
        info->DefaultValue = value;
    }

    // Parses one value of the property's kind and leaves the parser on the token after it, where
    // arrayValue and recordValue look for their separator. Both call back with depth + 1, so the
    // check bounds the recursion on deeply nested parentheses.
    void defaultValue(TPropertyInfo *info, int depth)
    {
        if (depth > kMaxValueDepth)
            p.Fail(QStringLiteral("Declarations nested too deeply"));
        const TWideTypeInfo *type = info->PropType;
        switch (type->Kind) {
        case tkInteger:
            if (p.Kind() == ptInteger) {
                store(info, p.CheckedInteger());
            } else if (p.Kind() == ptIdentifier) {
                qint32 value = 0;
                // An unknown symbol goes to reportError and not to Fail: with AbortOnPropertyError
                // off, the property stays without a value and parsing goes on after the symbol.
                if (TTypeDefinitions::IdentToOrdinal(type, p.Text(), value))
                    store(info, value);
                else
                    t.reportError(QStringLiteral("Unknown symbol!"));
            } else {
                p.Fail(QStringLiteral("Symbol or integer expected!"));
            }
            p.Advance();
            break;
        case tkChar:
        case tkString:
        case tkWChar:
        case tkWString:
            if (p.Kind() != ptString)
                p.Fail(QStringLiteral("String expected!"));
            store(info, p.Text());
            p.Advance();
            break;
        case tkEnumeration: {
            if (p.Kind() != ptIdentifier)
                p.Fail(QStringLiteral("Identifier expected!"));
            const int index = TTypeDefinitions::EnumIndex(type, p.Text());
            if (index < 0)
                p.Fail(QStringLiteral("Unknown enumeration member!"));
            store(info, index);
            p.Advance();
            break;
        }
        case tkFloat:
            if (p.Kind() == ptInteger) {
                store(info, p.CheckedInteger());
            } else if (p.Kind() == ptFloat) {
                try {
                    store(info, double(p.FloatOfToken()));
                } catch (const EConvertError &e) {
                    p.Fail(e.message());
                }
            } else {
                p.Fail(QStringLiteral("Float expected!"));
            }
            p.Advance();
            break;
        case tkSet:
            if (p.Kind() != '[')
                p.Fail(QStringLiteral("\"[\" expected!"));
            p.Advance();
            store(info, qint32(TTypeDefinitions::ParseSetText(type->BaseType, p)));
            p.Advance();
            break;
        case tkArray:
            arrayValue(info, depth);
            break;
        case tkRecord:
            recordValue(info, depth);
            break;
        default:
            p.Fail(QStringLiteral("Unexpected property kind!"));
        }
    }

    void arrayValue(TPropertyInfo *info, int depth)
    {
        if (p.Kind() != '(')
            p.Fail(QStringLiteral("\"(\" expected!"));
        p.Advance();
        QVariantList values;
        // ElementInfo creates elements as the list is read, so an open array grows with its text:
        // "(1, 2, 3)" gives three elements and a DefaultValue list of 3, whose length IsDefault
        // later compares. At least one value is read, so "()" is refused.
        for (int i = 0;; ++i) {
            TPropertyInfo *element = t.ElementInfo(info, i);
            if (!element)
                p.Fail(QStringLiteral("Array too large"));
            defaultValue(element, depth + 1);
            values.append(element->Value);
            if (p.Kind() != ',')
                break;
            p.Advance();
        }
        p.Consume(')');
        info->DefaultValue = values;
    }

    // Members are named, so they can come in any order and some can be left out; those keep a null
    // slot until MemberInfo is asked for them. A semicolon must be followed by another member, as
    // in "(X: 1; Y: 2)".
    void recordValue(TPropertyInfo *info, int depth)
    {
        if (p.Kind() != '(')
            p.Fail(QStringLiteral("\"(\" expected!"));
        p.Advance();
        for (;;) {
            if (p.Kind() != ptIdentifier)
                p.Fail(QStringLiteral("Identifier expected!"));
            const int index = TTypeDefinitions::RecordMemberIndex(info->PropType, p.Text());
            if (index < 0)
                p.Fail(QStringLiteral("Unknown record member!"));
            p.Advance();
            p.Consume(':');
            TPropertyInfo *member = t.MemberInfo(info, index);
            defaultValue(member, depth + 1);
            trailer(member);
            if (p.Kind() != ';')
                break;
            p.Advance();
        }
        p.Consume(')');
    }

    TPropertyTrustee &t;
    TSimpleDeclParser &p;
};

// --- trustee ---------------------------------------------------------------------------------

TPropertyTrustee::TPropertyTrustee()
{
    TypeDefinitions().RegisterTrustee(this);
}

TPropertyTrustee::~TPropertyTrustee()
{
    TypeDefinitions().UnregisterTrustee(this);
    freeProperties();
}

// Builds everything anew, so values stored before are gone. If parsing fails, the new lines remain
// in m_declarations while the property list is empty.
void TPropertyTrustee::SetDeclarations(const QStringList &lines)
{
    m_declarations = lines;
    reparse();
}

// The count covers entries created since the last freeProperties and does not go down when
// DeleteElement removes some. A refused request leaves it unchanged, so callers reserve first and
// create afterwards.
bool TPropertyTrustee::reserveEntries(qint64 count)
{
    if (m_entries + count > MaxTotalEntries)
        return false;
    m_entries += count;
    return true;
}

// The sorted list and the index go first, since both hold plain pointers into m_properties. The
// generation number changes here, as every earlier TPropertyInfo pointer becomes invalid.
void TPropertyTrustee::freeProperties()
{
    ++m_generation;
    m_entries = 0;
    m_sorted.clear();
    m_index.clear();
    m_properties.clear();
}

void TPropertyTrustee::Clear()
{
    freeProperties();
    m_declarations.clear();
    notifyLinks();
}

void TPropertyTrustee::reparse()
{
    freeProperties();
    // Viewers let go of the old properties before a parse fault can open a message box.
    notifyLinks();
    QString text = m_declarations.join(QStringLiteral("\r\n"));
    if (!text.isEmpty()) {
        TParserStream stream(text);
        try {
            TSimpleDeclParser parser(stream);
            parser.OnParseError = OnParseError;
            DeclParser(*this, parser).run();
        } catch (const EAbort &) {
            // EAbort ends the parse quietly: the trustee stays empty, and the steps below still
            // run on the empty list. Other exceptions are passed on once the half-built properties
            // are gone.
            freeProperties();
        } catch (...) {
            freeProperties();
            throw;
        }
    }
    m_sorted.reserve(m_properties.size());
    for (const auto &info : m_properties)
        m_sorted.push_back(info.get());
    std::sort(m_sorted.begin(), m_sorted.end(), [](const TPropertyInfo *a, const TPropertyInfo *b) {
        return a->Name.compare(b->Name, Qt::CaseInsensitive) < 0;
    });
    ++m_generation;
    // Links are told before the conditions run, so their callbacks see top-level properties with
    // Enabled still true from the declaration.
    notifyLinks();
    EvaluateConditions();
}

// Returns normally when AbortOnPropertyError is off, so callers must handle the failure
// themselves, as locate and assign do by returning. The two flags are independent, so an abort
// without a message is possible.
void TPropertyTrustee::reportError(const QString &message)
{
    if (ShowPropertyErrors)
        MessageService::show(QStringLiteral("Error"), message, MsgIcon::Error, mbOK);
    if (AbortOnPropertyError)
        throw EAbort();
}

TPropertyInfo *TPropertyTrustee::FindProperty(QStringView name) const
{
    return m_index.value(IdentifierKey(name));
}

// Creates the missing elements up to index, so even a lookup can lengthen the array. With 3
// elements and index 5, missing is 3 and [3], [4] and [5] are added. Null comes back, with nothing
// added, when the element weight times the needed length passes MaxArrayElements or the total
// budget is spent.
TPropertyInfo *TPropertyTrustee::ElementInfo(TPropertyInfo *array, int index)
{
    if (!array || !array->IsArray() || !array->PropType->BaseType || index < 0)
        return nullptr;
    const qint64 weight = array->PropType->BaseType->Weight;
    if ((qint64(index) + 1) * weight > MaxArrayElements)
        return nullptr;
    const qint64 missing = qint64(index) + 1 - qint64(array->Elements.size());
    if (missing > 0 && !reserveEntries(missing * weight))
        return nullptr;
    while (qsizetype(array->Elements.size()) <= index)
        array->Elements.push_back(newElement(array, int(array->Elements.size())));
    return array->Elements[size_t(index)].get();
}

// Creates a member on first request, which keeps types that refer to themselves finite. A negative
// index, as RecordMemberIndex gives for an unknown name, yields null.
TPropertyInfo *TPropertyTrustee::MemberInfo(TPropertyInfo *record, int memberIndex)
{
    if (!record || !record->IsRecord() || memberIndex < 0 ||
        memberIndex >= int(record->PropType->RecordMembers.size()))
        return nullptr;
    if (record->Members.empty())
        record->Members.resize(record->PropType->RecordMembers.size());
    auto &slot = record->Members[size_t(memberIndex)];
    if (!slot) {
        const TRecordMember &member = record->PropType->RecordMembers[size_t(memberIndex)];
        if (!reserveEntries(member.Type->Weight))
            return nullptr;
        slot = newEntry(member.Name, member.Type, *record);
    }
    return slot.get();
}

namespace {

struct PathSegment
{
    QStringView name;
    std::vector<int> indexes;
};

// Splits a path into segments; false when an index is not closed right after its digits.
bool splitPath(QStringView path, std::vector<PathSegment> &segments)
{
    qsizetype i = 0;
    const qsizetype n = path.size();
    // Runs with i equal to n as well, so an empty path yields one empty segment and "A." yields A
    // and an empty one. "A[2].B" yields A with index 2, then B.
    while (i <= n) {
        PathSegment segment;
        const qsizetype start = i;
        while (i < n && path[i] != u'.' && path[i] != u'[')
            ++i;
        segment.name = path.mid(start, i - start);
        while (i < n && path[i] == u'[') {
            ++i;
            qint64 value = 0;
            const qsizetype digits = i;
            while (i < n && path[i] >= u'0' && path[i] <= u'9') {
                // Stops at INT32_MAX, so any number of digits fits an int without overflow.
                value = std::min<qint64>(value * 10 + (path[i].unicode() - '0'), INT32_MAX);
                ++i;
            }
            if (i == digits || i >= n || path[i] != u']')
                return false;
            ++i;
            segment.indexes.push_back(int(value));
        }
        segments.push_back(segment);
        if (i < n && path[i] != u'.')
            return false;
        ++i;
    }
    return true;
}

} // namespace

// An unknown path gives null without a message, but a malformed one still goes through
// reportError, which can throw EAbort.
TPropertyInfo *TPropertyTrustee::LocateProperty(QStringView path)
{
    bool reported = false;
    return locate(path, reported);
}

// Walks the path from a top-level property down to a leaf and returns null if it ends on an array
// or record. A true reported means the message for a malformed path was already given, so callers
// do not add a second one.
TPropertyInfo *TPropertyTrustee::locate(QStringView path, bool &reported)
{
    std::vector<PathSegment> segments;
    if (!splitPath(path, segments)) {
        reported = true;
        reportError(QStringLiteral("Unfinished array reference for ") + path.toString());
        return nullptr;
    }
    if (segments.size() > size_t(kMaxPathSegments))
        return nullptr;
    TPropertyInfo *info = nullptr;
    for (const PathSegment &segment : segments) {
        if (!info) {
            info = FindProperty(segment.name);
        } else if (info->IsRecord()) {
            info =
                MemberInfo(info, TTypeDefinitions::RecordMemberIndex(info->PropType, segment.name));
        } else if (!segment.name.isEmpty()) {
            return nullptr; // an array needs an index
        }
        for (int index : segment.indexes) {
            if (!info || info->IsLeaf())
                break;
            if (!info->IsArray())
                return nullptr;
            info = ElementInfo(info, index);
        }
        if (!info)
            return nullptr;
        // A leaf ends the walk at once, and the rest of the path is not looked at.
        if (info->IsLeaf())
            return info;
    }
    return nullptr;
}

bool TPropertyTrustee::HasProperty(QStringView path)
{
    return LocateProperty(path) != nullptr;
}

bool TPropertyTrustee::GetValue(QStringView path, QVariant &value)
{
    bool reported = false;
    const TPropertyInfo *info = locate(path, reported);
    if (!info) {
        if (!reported)
            reportError(path.toString() + QStringLiteral(" is an invalid property identifier."));
        return false;
    }
    value = info->Value;
    return true;
}

// An invalid result can mean a missing property or one whose value is empty; the overload
// returning bool tells them apart.
QVariant TPropertyTrustee::GetValue(QStringView path)
{
    QVariant value;
    GetValue(path, value);
    return value;
}

void TPropertyTrustee::assign(QStringView path, const QVariant &value, bool intoDefault)
{
    bool reported = false;
    TPropertyInfo *info = locate(path, reported);
    if (!info) {
        if (!reported)
            reportError(QStringLiteral("Property ") + path.toString() +
                        QStringLiteral(" not found."));
        return;
    }
    if (StoreValue(info, value, intoDefault))
        Changed();
}

void TPropertyTrustee::SetValue(QStringView path, const QVariant &value)
{
    assign(path, value, false);
}

void TPropertyTrustee::SetDefault(QStringView path, const QVariant &value)
{
    assign(path, value, true);
}

// Converts value to the property's kind and writes it without telling anyone; assign does that
// after a true result. An invalid variant empties the target whatever the kind. Conversion comes
// before the assignment, so when it throws the old value stays.
bool TPropertyTrustee::StoreValue(TPropertyInfo *info, const QVariant &value, bool intoDefault)
{
    if (info->ReadOnly) {
        reportError(QStringLiteral("Property ") + info->Name + QStringLiteral(" is read only"));
        return false;
    }
    QVariant &target = intoDefault ? info->DefaultValue : info->Value;
    if (!value.isValid()) {
        target = QVariant();
        return true;
    }
    const TWideTypeInfo *type = info->PropType;
    switch (type->Kind) {
    case tkEnumeration:
        switch (value.typeId()) {
        case QMetaType::UChar:
        case QMetaType::Short:
        case QMetaType::Int:
            target = value.toInt();
            break;
        default:
            target = TTypeDefinitions::EnumIndex(type, value.toString());
            break;
        }
        break;
    case tkFloat:
        target = isTextVariant(value) ? QVariant(StrToFloat(value.toString())) : value;
        break;
    case tkSet:
        // A whole number is taken as the bit mask directly; other values must be text that opens
        // with a bracket. The local string has to outlive the stream, which reads its characters
        // in place.
        if (isIntegralVariant(value)) {
            target = qint32(value.toLongLong());
        } else {
            QString text = value.toString();
            TParserStream stream(text);
            TSimpleDeclParser parser(stream);
            parser.OnParseError = OnParseError;
            if (parser.Kind() != '[')
                parser.Fail(QStringLiteral("[ expected"));
            parser.Advance();
            target = qint32(TTypeDefinitions::ParseSetText(type->BaseType, parser));
        }
        break;
    case tkVariant:
        target = value;
        break;
    case tkInteger:
        target = toInt32(value);
        break;
    case tkChar:
    case tkString:
    case tkWChar:
    case tkWString:
        target = value.toString();
        break;
    default:
        throw EConvertError(QStringLiteral("Invalid variant type conversion"));
    }
    return true;
}

// --- values text -----------------------------------------------------------------------------

namespace {

bool isPathChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

} // namespace

void TPropertyTrustee::LoadValuesText(const QString &text, bool intoDefaults)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    // Always throws, and the scans below depend on that: after a failed test they move on without
    // checking i again. The message quotes the text from i to the end.
    auto expected = [&](const QString &item) {
        throw EPropertyError(item + QStringLiteral(" expected but \r\r") + text.mid(i) +
                             QStringLiteral("\r\rfound"));
    };
    auto skipBlanks = [&] {
        while (i < n && text[i].unicode() <= ' ')
            ++i;
    };
    skipBlanks();
    // Each round takes one pair such as Size[2].X = "10". There is no escape for a quote, so the
    // value ends at the next one. Pairs are assigned as they are read, so those before a syntax
    // error stay in effect.
    while (i < n) {
        const qsizetype pathStart = i;
        if (!isPathChar(text[i]))
            expected(QStringLiteral("Identifier"));
        while (i < n) {
            if (isPathChar(text[i]) || text[i] == u'.') {
                ++i;
            } else if (text[i] == u'[') {
                ++i;
                if (i >= n || !text[i].isDigit())
                    expected(QStringLiteral("Number"));
                while (i < n && text[i].isDigit())
                    ++i;
                if (i >= n || text[i] != u']')
                    expected(QStringLiteral("]"));
                ++i;
            } else {
                break;
            }
        }
        const QStringView path = QStringView(text).mid(pathStart, i - pathStart);
        skipBlanks();
        if (i >= n || text[i] != u'=')
            expected(QStringLiteral("="));
        ++i;
        skipBlanks();
        if (i >= n || text[i] != u'"')
            expected(QStringLiteral("\""));
        const qsizetype valueStart = ++i;
        while (i < n && text[i] != u'"')
            ++i;
        if (i >= n)
            expected(QStringLiteral("\""));
        const QString value = text.mid(valueStart, i - valueStart);
        ++i;
        // An empty pair of quotes stands for no value, so StoreValue clears the target.
        assign(path, value.isEmpty() ? QVariant() : QVariant(value), intoDefaults);
        skipBlanks();
    }
}

// --- elements --------------------------------------------------------------------------------

void TPropertyTrustee::InsertElement(TPropertyInfo *array, int index)
{
    if (!array || !array->IsArray() || !array->PropType->BaseType || index < 0)
        return;
    auto &elements = array->Elements;
    if (index >= int(elements.size())) {
        if (!ElementInfo(array, index))
            return;
    } else {
        const qint64 weight = array->PropType->BaseType->Weight;
        if ((qint64(elements.size()) + 1) * weight > MaxArrayElements || !reserveEntries(weight))
            return;
        elements.insert(elements.begin() + index, newElement(array, index));
        // Names must match positions: inserting at 1 into four elements makes [1] new and turns
        // the old [1] to [3] into [2] to [4].
        for (size_t i = size_t(index) + 1; i < elements.size(); ++i)
            elements[i]->Name = QStringLiteral("[%1]").arg(i);
    }
    notifyLinks();
}

void TPropertyTrustee::DeleteElement(TPropertyInfo *array, int index)
{
    if (!array || !array->IsArray())
        return;
    auto &elements = array->Elements;
    if (index < 0 || index >= int(elements.size()))
        return;
    // Frees the element with all below it, so pointers to them end here. Compiled conditions are
    // not affected, as they refer to top-level properties found by FindProperty.
    elements.erase(elements.begin() + index);
    for (size_t i = size_t(index); i < elements.size(); ++i)
        elements[i]->Name = QStringLiteral("[%1]").arg(i);
    notifyLinks();
}

// --- conditions ------------------------------------------------------------------------------

bool TPropertyTrustee::evaluateCondition(TPropertyInfo *info)
{
    if (info->Condition.isEmpty())
        return true;
    // Built once and reused, which works because TPropertyValue reads the current value at each
    // evaluation.
    if (!info->CompiledCondition) {
        // A property name wins over an enumeration member of the same name, and a property of
        // another kind gives null without trying the enumerations. Enumeration members become
        // plain integers, so they can be compared with the integer a property yields.
        TIdentifierResolver resolver =
            [this](void *, const QByteArray &name,
                   std::unique_ptr<TParameterList> &params) -> TExpressionPtr {
            if (params)
                throw EExpression(QStringLiteral("Identifier %1 does not require parameters!")
                                      .arg(QString::fromUtf8(name)));
            const QString ident = QString::fromUtf8(name);
            if (const TPropertyInfo *property = FindProperty(ident)) {
                const TWideTypeInfo *type = property->PropType;
                if (type->Kind != tkInteger && type->Kind != tkEnumeration)
                    return nullptr;
                const bool boolean =
                    type->Name.compare(QLatin1String("Boolean"), Qt::CaseInsensitive) == 0;
                return std::make_unique<TPropertyValue>(property, boolean);
            }
            if (const TWideTypeInfo *enumType = TypeDefinitions().FindEnumTypeOf(ident))
                return std::make_unique<TIntegerLiteral>(
                    TTypeDefinitions::EnumIndexInRange(enumType, ident));
            return nullptr;
        };
        info->CompiledCondition = BuildExpression(info->Condition, resolver, this);
    }
    if (info->CompiledCondition->ResultType() != ttBoolean)
        throw EPropertyError(QStringLiteral("Expression \"%1\" is not of type boolean!")
                                 .arg(QString::fromUtf8(info->Condition)));
    return info->CompiledCondition->BooleanValue();
}

// Gives each entry the result of its own condition, which also undoes what disableLeaves did in an
// earlier run.
void TPropertyTrustee::evaluate(TPropertyInfo *info)
{
    for (const auto &element : info->Elements)
        evaluate(element.get());
    for (const auto &member : info->Members)
        if (member)
            evaluate(member.get());
    info->Enabled = evaluateCondition(info);
}

// Needs two passes: evaluate resets the leaves, so disabling them under a disabled top-level array
// or record has to wait until it is done. Storing a value does not call this, so Enabled reflects
// the values at the last run.
void TPropertyTrustee::EvaluateConditions()
{
    for (const auto &info : m_properties)
        evaluate(info.get());
    for (const auto &info : m_properties)
        if (!info->IsLeaf() && !info->Enabled)
            disableLeaves(info.get());
}

// --- defaults --------------------------------------------------------------------------------

bool TPropertyTrustee::IsDefault(const TPropertyInfo *info) const
{
    if (!info)
        return true;
    if (info->IsRecord()) {
        // Null slots are members not created so far and count as default.
        for (const auto &member : info->Members)
            if (member && !IsDefault(member.get()))
                return false;
        return true;
    }
    if (info->IsArray()) {
        if (info->Elements.empty())
            return true;
        for (const auto &element : info->Elements)
            if (!IsDefault(element.get()))
                return false;
        // Unchanged elements are not enough; the count has to match too. With a default of (1, 2,
        // 3), deleting the last element leaves 2 against 3, which is not default.
        const qsizetype defaults =
            info->DefaultValue.isValid() ? info->DefaultValue.toList().size() : 0;
        return qsizetype(info->Elements.size()) == defaults;
    }
    const bool noValue = !info->Value.isValid();
    const bool noDefault = !info->DefaultValue.isValid();
    if (noValue || noDefault)
        return noValue && noDefault;
    return info->Value == info->DefaultValue;
}

// Compares one bit of the two masks: with value 5 and default 4, ordinal 0 differs and ordinal 2
// does not.
bool TPropertyTrustee::IsSetElementDefault(const TPropertyInfo *info, int ordinal) const
{
    const bool noValue = !info->Value.isValid();
    const bool noDefault = !info->DefaultValue.isValid();
    if (noValue || noDefault)
        return noValue && noDefault;
    // A shift by 32 or more is undefined for a 32-bit value, so other ordinals are answered
    // without it.
    if (ordinal < 0 || ordinal > 31)
        return true;
    const quint32 bit = 1u << ordinal;
    return (quint32(info->Value.toInt()) & bit) == (quint32(info->DefaultValue.toInt()) & bit);
}

// --- notification ----------------------------------------------------------------------------

void TPropertyTrustee::RegisterChangeLink(TPropertyChangeLink *link)
{
    // Null and repeated links are ignored, so each link is called once per round. The list does
    // not own its links.
    if (link && std::find(m_links.begin(), m_links.end(), link) == m_links.end())
        m_links.push_back(link);
}

void TPropertyTrustee::UnregisterChangeLink(TPropertyChangeLink *link)
{
    m_links.erase(std::remove(m_links.begin(), m_links.end(), link), m_links.end());
}

void TPropertyTrustee::notifyLinks()
{
    // Works on a copy, since a callback may register or unregister links and change m_links. A
    // link removed that way still gets its call, so it has to stay alive until the round ends.
    const std::vector<TPropertyChangeLink *> links = m_links;
    for (TPropertyChangeLink *link : links)
        if (link->OnChange)
            link->OnChange(this);
}

// InsertElement, DeleteElement and Clear call notifyLinks directly, so they do not reach OnChange
// as a stored value does.
void TPropertyTrustee::Changed()
{
    notifyLinks();
    if (OnChange)
        OnChange(this);
}
