// SPDX-License-Identifier: MIT
#include "props/identnames.h"
#include "props/parserstream.h"
#include "props/propertytrustee.h"
#include "props/typedefinitions.h"
#include "util/errors.h"
#include "util/messageservice.h"

#include <gtest/gtest.h>

namespace {

// Tests how Pascal-style type definitions are parsed and kept by the object that TypeDefinitions()
// returns. The fixture hooks OnParseError, so each reported fault lands in errors. Most tests feed
// text through define(), which replaces the definitions and returns the fault, then look types up
// with FindType and compare their fields. parseSet() runs the set parser alone on a given element
// type. The definitions live outside the fixture, so SetUp and TearDown both clear them, or one
// test would see the types of another.
class TypeDefinitionsTest : public testing::Test
{
protected:
    TTypeDefinitions &types = TypeDefinitions();
    QStringList errors;

    void SetUp() override
    {
        // The handler captures this, so it is valid only while the fixture lives.
        types.OnParseError = [this](const QPoint &, const QString &m) { errors.append(m); };
        types.SetDefinitions({});
    }
    void TearDown() override
    {
        // The handler goes first, because a report after the fixture is gone would write to a dead
        // errors list.
        types.OnParseError = nullptr;
        types.SetDefinitions({});
    }

    // Defines text; returns the parse error (empty when none).
    QString define(const QString &text)
    {
        // The recorder must exist before SetDefinitions runs, as the summary box is raised inside
        // that call.
        MessageRecorder recorder;
        // A test may call define() several times, so reports of the previous call are dropped
        // here.
        errors.clear();
        types.SetDefinitions({text});
        if (errors.isEmpty()) {
            EXPECT_TRUE(recorder.messages.isEmpty());
            return QString();
        }
        // After the parser's report, one summary box.
        EXPECT_EQ(recorder.texts(), QStringList{"Parsing type definitions failed."});
        // value(0) gives a default message when the list is empty, so a missing box fails the
        // comparison and not the list access.
        EXPECT_EQ(recorder.messages.value(0).caption, "Type definition error");
        // Joining keeps a second report visible: a test that expects one message fails on
        // "first|second".
        return errors.join('|');
    }

    // Parses set text against element and returns the bit mask. A faulty text is reported to
    // errors and can leave by EAbort, so callers catch that; errors is not cleared here.
    quint32 parseSet(const TWideTypeInfo *element, QString text)
    {
        TParserStream stream(text);
        TSimpleDeclParser parser(stream);
        parser.OnParseError = [this](const QPoint &, const QString &m) { errors.append(m); };
        // The opening bracket is checked and passed here, so ParseSetText starts at the first
        // element.
        parser.Expect('[');
        parser.Advance();
        return TTypeDefinitions::ParseSetText(element, parser);
    }
};

TEST_F(TypeDefinitionsTest, BuiltinTypesInTheirOrder)
{
    QStringList names;
    for (const auto &type : types.BuiltinTypes())
        names.append(type->Name);
    // Comparing one joined string pins the order as well as the names: an added, missing or moved
    // built-in type fails here.
    EXPECT_EQ(names.join(' '),
              "Char String WideChar WideString Byte Word Longword DWORD Cardinal ShortInt "
              "SmallInt LongInt Integer Single Double Extended Comp Currency TColor TCursor "
              "TDateTime TDate TTime TCaption TShortcut TStringList TVideoList TIntegerList "
              "TLanguageList TPercentage Blob Boolean");
    struct Row
    {
        const char *name;
        TTypeKind kind;
        quint8 sub;
        // Bounds are signed 32-bit values, so Cardinal's upper bound 4294967295 (all bits set)
        // appears as -1. The float, string and variant rows carry the full qint32 range.
        qint32 min, max;
        // A null base stands for a type without a BaseType; both sides are then compared as empty
        // names.
        const char *base;
    } rows[] = {
        {"byte", tkInteger, otUByte, 0, 255, nullptr},
        {"Cardinal", tkInteger, otULong, 0, -1, nullptr},
        {"SmallInt", tkInteger, otSWord, -32768, 32767, nullptr},
        {"TColor", tkInteger, otSLong, INT32_MIN, INT32_MAX, "Integer"},
        {"TCursor", tkInteger, otSLong, -32768, 32767, "Integer"},
        {"TShortcut", tkInteger, otUWord, 0, 65535, "Word"},
        {"TDate", tkFloat, ftDouble, INT32_MIN, INT32_MAX, nullptr},
        {"Currency", tkFloat, ftCurr, INT32_MIN, INT32_MAX, nullptr},
        {"TPercentage", tkWString, 0, INT32_MIN, INT32_MAX, nullptr},
        {"string", tkString, 0, INT32_MIN, INT32_MAX, nullptr},
        {"Blob", tkVariant, 0, INT32_MIN, INT32_MAX, nullptr},
        {"Boolean", tkEnumeration, otUByte, 0, 1, nullptr},
    };
    for (const Row &row : rows) {
        // Lookup ignores case: the rows "byte" and "string" find Byte and String.
        const TWideTypeInfo *type = types.FindType(QString::fromLatin1(row.name));
        // This has to be an ASSERT, since the lines below dereference the pointer.
        ASSERT_TRUE(type) << row.name;
        EXPECT_EQ(type->Kind, row.kind) << row.name;
        EXPECT_EQ(type->SubKind, row.sub) << row.name;
        EXPECT_EQ(type->MinValue, row.min) << row.name;
        EXPECT_EQ(type->MaxValue, row.max) << row.name;
        EXPECT_EQ(type->BaseType ? type->BaseType->Name : QString(),
                  row.base ? QString(row.base) : QString())
            << row.name;
    }
    EXPECT_EQ(types.FindType(u"Boolean")->MemberNames, (QStringList{"False", "True"}));
}

// A subrange takes its base type from its bounds. With a low bound of 0 the base is unsigned: 200
// fits Byte, 300 needs Word, 70000 exceeds 65535 and needs Cardinal. With a negative low bound it
// is signed: -5..5 fits ShortInt, -200..200 needs SmallInt, and -40000 lies below -32768, so
// Integer is used.
TEST_F(TypeDefinitionsTest, SubrangesChooseTheirSource)
{
    ASSERT_EQ(define("TSmall = 0..200; TSigned = -5..5; TBig = 0..70000; TMid = 0..300;"
                     "TWord = -200..200; TInt = -40000..5; TNeg = -3..-1;"),
              "");
    struct Row
    {
        const char *name;
        const char *base;
        qint32 min, max;
    } rows[] = {{"TSmall", "Byte", 0, 200},       {"TSigned", "ShortInt", -5, 5},
                {"TBig", "Cardinal", 0, 70000},   {"TMid", "Word", 0, 300},
                {"TWord", "SmallInt", -200, 200}, {"TInt", "Integer", -40000, 5},
                {"TNeg", "ShortInt", -3, -1}};
    for (const Row &row : rows) {
        const TWideTypeInfo *type = types.FindType(QString::fromLatin1(row.name));
        ASSERT_TRUE(type) << row.name;
        EXPECT_EQ(type->Kind, tkInteger);
        EXPECT_EQ(type->BaseType->Name, row.base) << row.name;
        // The declared bounds are kept and not widened to those of the base type.
        EXPECT_EQ(type->MinValue, row.min) << row.name;
        EXPECT_EQ(type->MaxValue, row.max) << row.name;
    }
}

TEST_F(TypeDefinitionsTest, EnumerationsSubrangesAndSets)
{
    ASSERT_EQ(define("TLevel = (Low, Mid, High); TUpper = Mid..High; TLevels = set of TLevel;"
                     "TQual = (Unit.A, Unit.B);"),
              "");
    const TWideTypeInfo *level = types.FindType(u"tlevel");
    const TWideTypeInfo *upper = types.FindType(u"TUpper");
    EXPECT_EQ(level->Kind, tkEnumeration);
    EXPECT_EQ(level->SubKind, otUByte);
    // A subrange carries the full member list of its enumeration, and its bounds 1..2 index into
    // that list. High therefore has ordinal 2 in both types.
    EXPECT_EQ(upper->MemberNames, (QStringList{"Low", "Mid", "High"}));
    EXPECT_EQ(upper->MinValue, 1);
    EXPECT_EQ(upper->MaxValue, 2);
    EXPECT_EQ(upper->BaseType, level);
    // Ordinal 0 has a name in the list, but it lies below the subrange's minimum of 1.
    EXPECT_EQ(TTypeDefinitions::EnumName(upper, 0), "(out of bounds)");
    EXPECT_EQ(TTypeDefinitions::EnumName(upper, 2), "High");
    // EnumIndexInRange respects the bounds and gives -1 for Low, while EnumIndex searches the
    // whole list and gives 0.
    EXPECT_EQ(TTypeDefinitions::EnumIndexInRange(upper, u"low"), -1);
    EXPECT_EQ(TTypeDefinitions::EnumIndex(upper, u"low"), 0);
    // TUpper lists Mid too, yet the search must return the enumeration that declares it.
    EXPECT_EQ(types.FindEnumTypeOf(u"MID"), level);
    EXPECT_EQ(types.FindEnumTypeOf(u"true"), types.FindType(u"Boolean"));
    EXPECT_EQ(types.FindType(u"TLevels")->BaseType, level);
    // A dotted name is one member and keeps its qualifier.
    EXPECT_EQ(types.FindType(u"TQual")->MemberNames, (QStringList{"Unit.A", "Unit.B"}));
}

TEST_F(TypeDefinitionsTest, ArraysRecordsAndAliases)
{
    // A record member's type must be defined before it is used; the second call differs only by
    // defining TStringIndexed first.
    ASSERT_EQ(define("TRow = array[3] of Integer; TList = array of string;"
                     "TPoint = record X, Y: Integer; Name: TStringIndexed; end;"),
              "Unknown type \"TStringIndexed\"");
    ASSERT_EQ(define("TStringIndexed = string; TRow = array[3] of Integer; TList = array of string;"
                     "TPoint = record X, Y: Integer; Name: TStringIndexed; end;"),
              "");
    const TWideTypeInfo *row = types.FindType(u"TRow");
    EXPECT_EQ(row->Kind, tkArray);
    EXPECT_EQ(row->ElementCount, 3);
    EXPECT_EQ(row->BaseType, types.FindType(u"Integer"));
    // An array declared without a length has the element count -1.
    EXPECT_EQ(types.FindType(u"TList")->ElementCount, -1);
    const TWideTypeInfo *point = types.FindType(u"TPoint");
    // "X, Y: Integer" makes two members, so Name is the third, at index 2. The ASSERT guards the
    // indexing below.
    ASSERT_EQ(point->RecordMembers.size(), 3u);
    EXPECT_EQ(point->RecordMembers[1].Name, "Y");
    EXPECT_EQ(point->RecordMembers[2].Type->Kind, tkString);
    EXPECT_EQ(TTypeDefinitions::RecordMemberIndex(point, u"name"), 2);
    EXPECT_EQ(types.FindType(u"TStringIndexed")->Kind, tkString);
}

TEST_F(TypeDefinitionsTest, ReintroduceReplacesAndDuplicateFails)
{
    // Without "reintroduce" a second definition of a name is a fault, and the first one remains in
    // force.
    EXPECT_EQ(define("TLevel = (Low, High); TLevel = (A, B);"), "Duplicate identifier TLevel");
    // The definitions before the fault stay.
    EXPECT_EQ(types.FindType(u"TLevel")->MemberNames, (QStringList{"Low", "High"}));
    // The word follows the definition it applies to. TLevels was built on the two-member TLevel,
    // so mask 3 (bits 0 and 1) must still read as Low and High after the replacement.
    ASSERT_EQ(define("TLevel = (Low, High); TLevels = set of TLevel;\n"
                     "TLevel = (A, B, C); reintroduce;"),
              "");
    EXPECT_EQ(types.FindType(u"TLevel")->MemberNames, (QStringList{"A", "B", "C"}));
    // A type that referred to the replaced one keeps a valid element type.
    EXPECT_EQ(TTypeDefinitions::SetToText(types.FindType(u"TLevels")->BaseType, 3), "[Low..High]");
    // A user type of a built-in name shadows it.
    ASSERT_EQ(define("Integer = (One); reintroduce;"), "");
    EXPECT_EQ(types.FindType(u"Integer")->Kind, tkEnumeration);
    // Built-in names count as taken as well, so redefining Byte without "reintroduce" fails.
    EXPECT_EQ(define("Byte = 0..5;"), "Duplicate identifier Byte");
}

// Each row is a separate define() call, so no row sees the types of another. In the enumeration
// rows, A..C fails because C is declared nowhere, A..D because its ends belong to different
// enumerations, and B..A because ordinal 1 exceeds 0.
TEST_F(TypeDefinitionsTest, FaultMessages)
{
    struct Row
    {
        const char *text;
        // Messages are compared exactly, including quotes and punctuation, which differ between
        // the kinds of fault.
        const char *message;
    } rows[] = {
        {"TBad = 5..1;", "Low bound exceeds high bound"},
        {"TWide = set of Integer;", "Sets with more than 256 elements not allowed for type TWide"},
        {"TS = set TLevel;", "\"of\" expected but \"TLevel\" found"},
        {"TS = set of TNone;", "Undeclared identifier TNone"},
        {"TA = array[3 of Integer;", "\"]\" expected but \"of\" found"},
        {"TA = array[3] Integer;", "\"of\" expected but \"Integer\" found"},
        {"TA = array of TNone;", "Undeclared identifier TNone"},
        {"TR = record A: Integer; a: string; end;", "Duplicate identifier a"},
        {"TR = record A, A: Integer; end;", "Duplicate identifier A"},
        {"TR = record A: TNone; end;", "Unknown type \"TNone\""},
        {"TL = (A, B); TU = A..C;", "Undeclared identifier C"},
        {"TL = (A, B); TM = (C, D); TU = A..D;", "Incompatible types TL and TM"},
        {"TL = (A, B); TU = B..A;", "Low bound exceeds high bound"},
        {"TL = (A, B); TU = A..5;", "Invalid enumeration subrange for type: TU"},
        {"TX = Nothing;", "Unknown type: TX"},
        {"TX = 'a';", "Invalid type definition"},
        {"TX =", "Unexpected end of input in type definitions"},
        {"TX = (A, );", "Identifier expected, but \")\" found!"},
        {"TX = (A.);", "Identifier expected"},
        {"TX = Integer", "\";\" expected, but \"\" found!"},
        {"TX = 1..99999999999;", "'99999999999' is not a valid integer value"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(define(QString::fromUtf8(row.text)), row.message) << row.text;
}

TEST_F(TypeDefinitionsTest, ParseErrorWithoutHandlerShowsTwoBoxes)
{
    // With no handler set, the parser's report appears as a box of its own, ahead of the summary
    // box.
    types.OnParseError = nullptr;
    MessageRecorder recorder;
    types.SetDefinitions({"TA = (A);", "TBad = 5..1;"});
    ASSERT_EQ(recorder.messages.size(), 2);
    EXPECT_EQ(recorder.messages[0].caption, "Parse Error");
    EXPECT_EQ(recorder.messages[0].text, "Low bound exceeds high bound on line 2");
    EXPECT_EQ(recorder.messages[1].caption, "Type definition error");
    // TA was complete before the fault and stays defined.
    EXPECT_TRUE(types.TypeExists(u"TA"));
}

TEST_F(TypeDefinitionsTest, NestingAndSizeLimits)
{
    QString text = "T0 = array[1] of Integer;\n";
    // Each type wraps the one before. T0 to the last make MaxTypeNesting + 1 nested arrays, one
    // more than the constant.
    for (int i = 1; i <= MaxTypeNesting; ++i)
        text += QStringLiteral("T%1 = array[1] of T%2;\n").arg(i).arg(i - 1);
    EXPECT_EQ(define(text), "Type nesting too deep");
    // Sizes multiply through nesting: 1000 elements of 1000 integers each make 1,000,000.
    EXPECT_EQ(define("TA = array[1000] of Integer; TB = array[1000] of TA;"), "Array too large");
}

TEST_F(TypeDefinitionsTest, SetToText)
{
    ASSERT_EQ(define("TL = (A, B, C, D); TS = B..D; TBits = 0..40;"), "");
    const TWideTypeInfo *l = types.FindType(u"TL");
    struct Row
    {
        const TWideTypeInfo *type;
        // Bit n stands for ordinal n. 0b1011 sets bits 0, 1 and 3, giving A..B and D; bit 4 lies
        // past D. For TS, which starts at ordinal 1, bit 0 is out of bounds although A exists.
        // 0xC0000001 sets bits 0, 30 and 31.
        quint32 mask;
        const char *text;
    } rows[] = {
        {l, 0b1011, "[A..B, D]"},
        {l, 0, "[]"},
        {l, 0b0101, "[A, C]"},
        {l, 0b1111, "[A..D]"},
        {l, 0b10000, "[(out of bounds)]"},
        {types.FindType(u"TS"), 0b0011, "[(out of bounds)..B]"},
        {types.FindType(u"TBits"), 0xC0000001u, "[0, 30..31]"},
    };
    for (const Row &row : rows)
        EXPECT_EQ(TTypeDefinitions::SetToText(row.type, row.mask), row.text) << row.text;
}

// The mask is built from ordinals: "[1, 3..4]" sets bits 1, 3 and 4, which is 0b11010. A reversed
// range adds nothing and is no fault. Text that ends before the closing bracket reports nothing
// either and yields only Low. Low..High fails for TUpper, because ordinal 0 is below its minimum
// of 1.
TEST_F(TypeDefinitionsTest, ParseSetText)
{
    ASSERT_EQ(define("TLevel = (Low, Mid, High); TUpper = Mid..High;"), "");
    const TWideTypeInfo *level = types.FindType(u"TLevel");
    struct Row
    {
        const TWideTypeInfo *type;
        const char *text;
        quint32 mask;
        const char *error;
    } rows[] = {
        {level, "[Low..High]", 0b111, ""},
        {level, "[high, low]", 0b101, ""},
        {level, "[]", 0, ""},
        {level, "[High..Low]", 0, ""},
        {level, "[Low, Mid", 0b001, ""},
        {level, "[Low,]", 0, "Invalid set constructor"},
        {level, "[,Low]", 0, "Invalid set constructor"},
        {level, "[Low,,Mid]", 0, "Invalid set constructor"},
        {level, "[Low....Mid]", 0, "Invalid set constructor"},
        {level, "[Low Mid]", 0, "Invalid set constructor"},
        {level, "[Low;]", 0, "Invalid set constructor"},
        {level, "[Top]", 0, "Value Top out of bounds"},
        {types.FindType(u"TUpper"), "[Low..High]", 0, "Value range Low..High out of bounds"},
        {types.FindType(u"Byte"), "[1, 3..4]", 0b11010, ""},
    };
    for (const Row &row : rows) {
        // parseSet() only appends, so the reports of the previous row must go first.
        errors.clear();
        // A faulty row leaves by EAbort before the assignment, so its mask stays 0 as the table
        // expects.
        quint32 mask = 0;
        try {
            mask = parseSet(row.type, row.text);
        } catch (const EAbort &) {
        }
        EXPECT_EQ(errors.join('|'), row.error) << row.text;
        EXPECT_EQ(mask, row.mask) << row.text;
    }
}

TEST_F(TypeDefinitionsTest, ColourAndCursorNames)
{
    qint32 value = 0;
    EXPECT_TRUE(TTypeDefinitions::IdentToOrdinal(types.FindType(u"TColor"), u"CLRED", value));
    EXPECT_EQ(value, 0x000000FF);
    EXPECT_TRUE(
        TTypeDefinitions::IdentToOrdinal(types.FindType(u"tcolor"), u"clWindowText", value));
    // System colours have the top bit set and are negative as qint32, hence the cast before
    // comparing with the hex value.
    EXPECT_EQ(quint32(value), 0xFF000008u);
    EXPECT_TRUE(
        TTypeDefinitions::IdentToOrdinal(types.FindType(u"TCursor"), u"crHandPoint", value));
    EXPECT_EQ(value, -21);
    // Names are tied to the type asked about: Integer knows no colours, although it is TColor's
    // base, and TColor knows no cursors.
    EXPECT_FALSE(TTypeDefinitions::IdentToOrdinal(types.FindType(u"Integer"), u"clRed", value));
    EXPECT_FALSE(TTypeDefinitions::IdentToOrdinal(types.FindType(u"TColor"), u"crArrow", value));
    QString name;
    EXPECT_TRUE(IntToIdent(CursorNames(), -22, name));
    EXPECT_EQ(name, "crSizeAll");
    // The count and the last entry pin the table, so a colour added to it needs a change here.
    EXPECT_EQ(ColorNames().size(), 52u);
    EXPECT_EQ(QString(ColorNames().back().Name), "clWindowText");
}

TEST_F(TypeDefinitionsTest, ChangingDefinitionsClearsRegisteredTrustees)
{
    // The trustee is never handed to types, yet a change of definitions must reach it. It is
    // destroyed at the end of the test body, before TearDown changes the definitions again.
    TPropertyTrustee trustee;
    ASSERT_EQ(define("TLevel = (Low, High);"), "");
    trustee.SetDeclarations({"Level: TLevel = High;"});
    ASSERT_EQ(trustee.Count(), 1);
    types.SetDefinitions({"TLevel = (A, B, C);"});
    EXPECT_EQ(trustee.Count(), 0);
    EXPECT_TRUE(trustee.Declarations().isEmpty());
    trustee.SetDeclarations({"Level: TLevel = C;"});
    // C has ordinal 2 and exists only in the new TLevel, so this shows that the trustee resolves
    // against the current definitions.
    EXPECT_EQ(trustee.GetValue(u"Level"), QVariant(2));
}

} // namespace
