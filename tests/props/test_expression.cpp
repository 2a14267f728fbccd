// SPDX-License-Identifier: MIT
#include "props/expression.h"
#include "util/errors.h"

#include <gtest/gtest.h>

namespace {

// The value of an expression as text, read with the operation its type names.
struct Result
{
    TExprType type;
    QByteArray value;
};

// Builds the tree, then reads it with the accessor that fits ResultType, because a node can refuse
// another one: UPPER('a') read as an integer throws. Strings take the default branch. Floats are
// printed with 12 significant digits, which turns PI into 3.14159265359.
Result evaluate(const QByteArray &text, const TIdentifierResolver &resolver = {})
{
    TExpressionPtr root = BuildExpression(text, resolver);
    const TExprType type = root->ResultType();
    switch (type) {
    case ttFloat:
        return {type, QByteArray::number(root->FloatValue(), 'g', 12)};
    case ttInteger:
        return {type, QByteArray::number(root->IntegerValue())};
    case ttBoolean:
        return {type, root->BooleanValue() ? "true" : "false"};
    default:
        return {type, root->StringValue()};
    }
}

// Returns the message of an EExpression, whether it was thrown while building the tree or while
// reading its value. If nothing is thrown, the test fails and an empty string comes back.
// Exceptions of unrelated types pass through, so errors such as EDivByZero are tested separately.
QString faultOf(const QByteArray &text)
{
    try {
        evaluate(text);
    } catch (const EExpression &e) {
        return e.message();
    }
    ADD_FAILURE() << "no fault for " << text.toStdString();
    return QString();
}

struct ValueCase
{
    QByteArray text;
    TExprType type;
    QByteArray value;
};

class ExpressionValueTable : public testing::TestWithParam<ValueCase>
{
};

TEST_P(ExpressionValueTable, HasTypeAndValue)
{
    const Result result = evaluate(GetParam().text);
    // The text alone would not tell an integer from a float: 2 ^ 3 prints as 8 but must have type
    // ttFloat.
    EXPECT_EQ(result.type, GetParam().type) << GetParam().text.toStdString();
    EXPECT_EQ(result.value, GetParam().value) << GetParam().text.toStdString();
}

// In -2 ^ 2 the sign binds before the power, giving 4. 1 SHL 33 gives 2 because the count wraps at
// 32, and -1 SHR 28 gives 15 because zero bits move in from the top. '10' < '9' compares text. The
// rows with 1 DIV 0 behind FALSE AND or TRUE OR prove that the right side is skipped. ROUND takes
// halves to the even neighbour. LOWER leaves the two bytes of É alone, and the expected literal is
// split there because the f would otherwise be read as part of the hex escape.
INSTANTIATE_TEST_SUITE_P(
    Evaluator, ExpressionValueTable,
    testing::Values(
        ValueCase{"1 + 2 * 3", ttInteger, "7"}, ValueCase{"(1 + 2) * 3", ttInteger, "9"},
        ValueCase{"7 DIV 2", ttInteger, "3"}, ValueCase{"7 / 2", ttFloat, "3.5"},
        ValueCase{"-7 MOD 2", ttInteger, "-1"}, ValueCase{"2 ^ 3", ttFloat, "8"},
        ValueCase{"-2 ^ 2", ttFloat, "4"}, ValueCase{"1 SHL 33", ttInteger, "2"},
        ValueCase{"-1 SHR 28", ttInteger, "15"}, ValueCase{"6 AND 3 OR 8 XOR 1", ttInteger, "11"},
        ValueCase{"'a' + 1", ttString, "a1"}, ValueCase{"'10' < '9'", ttBoolean, "true"},
        ValueCase{"10 < 9.5", ttBoolean, "false"}, ValueCase{"1 + TRUE", ttInteger, "2"},
        ValueCase{"TRUE AND 3", ttInteger, "1"}, ValueCase{"NOT 0", ttInteger, "-1"},
        ValueCase{"NOT FALSE", ttBoolean, "true"}, ValueCase{"NOT 1 = 1", ttBoolean, "false"},
        ValueCase{"TRUE XOR TRUE", ttBoolean, "false"},
        ValueCase{"TRUE <> FALSE", ttBoolean, "true"}, ValueCase{"1 <= 1", ttBoolean, "true"},
        ValueCase{"2 >= 3", ttBoolean, "false"}, ValueCase{"'a' <> 'A'", ttBoolean, "true"},
        ValueCase{"1.5 + 1", ttFloat, "2.5"}, ValueCase{"$FFFFFFFF", ttInteger, "-1"},
        ValueCase{"$1f", ttInteger, "31"}, ValueCase{"1E3", ttFloat, "1000"},
        ValueCase{"2.5e-1", ttFloat, "0.25"}, ValueCase{"'It''s'", ttString, "It's"},
        ValueCase{"POWER(-2, 3)", ttFloat, "-8"}, ValueCase{"IF(1 = 1, 'yes', 2)", ttString, "yes"},
        ValueCase{"IF(FALSE, 'yes', 2)", ttInteger, "2"},
        ValueCase{"FALSE AND (1 DIV 0 = 0)", ttBoolean, "false"},
        ValueCase{"TRUE OR (1 DIV 0 = 0)", ttBoolean, "true"},
        ValueCase{"STRING(12)", ttString, "12"}, ValueCase{"STRING(1 = 1)", ttString, "TRUE"},
        ValueCase{"FLOAT(3)", ttFloat, "3"}, ValueCase{"INTEGER(TRUE)", ttInteger, "1"},
        ValueCase{"BOOLEAN(1 < 2)", ttBoolean, "true"}, ValueCase{"TRUNC(-2.7)", ttInteger, "-2"},
        ValueCase{"ROUND(2.5)", ttInteger, "2"}, ValueCase{"ROUND(3.5)", ttInteger, "4"},
        ValueCase{"ABS(-2)", ttFloat, "2"}, ValueCase{"INTEGER(ABS(-3))", ttInteger, "3"},
        ValueCase{"SQRT(16)", ttFloat, "4"}, ValueCase{"SQR(3)", ttFloat, "9"},
        ValueCase{"FRAC(2.75)", ttFloat, "0.75"}, ValueCase{"INT(-2.75)", ttFloat, "-2"},
        ValueCase{"EXP(0) + LN(1) + SIN(0) + COS(0) + ARCTAN(0)", ttFloat, "2"},
        ValueCase{"POWER(2, 10)", ttFloat, "1024"}, ValueCase{"PI", ttFloat, "3.14159265359"},
        ValueCase{"UPPER('abc') + LOWER('DÉF')", ttString,
                  "ABCd\xc3\x89"
                  "f"},
        ValueCase{"COPY('abcdef', 2, 3)", ttString, "bcd"},
        ValueCase{"COPY('abc', 0, 9)", ttString, "abc"},
        ValueCase{"COPY('abc', 5, 1)", ttString, ""},
        ValueCase{"POS('cd', 'abcde')", ttInteger, "3"},
        ValueCase{"POS('x', 'abc')", ttInteger, "0"}, ValueCase{"LENGTH(12.5)", ttInteger, "4"},
        ValueCase{"+'s'", ttString, "s"}, ValueCase{"1 + 2.5 * 2 = 6", ttBoolean, "true"}));

TEST(Evaluator, OperatorWordsIgnoreCaseAndLongerWordsAreIdentifiers)
{
    EXPECT_EQ(evaluate("1 and 3").value, "1");
    EXPECT_EQ(evaluate("1 And 3").value, "1");
    TIdentifierResolver resolver = [](void *, const QByteArray &name,
                                      std::unique_ptr<TParameterList> &) -> TExpressionPtr {
        // Names arrive in upper case whatever the text holds. The literals carry the name lengths,
        // so the sum is 4 + 5 = 9; cutting AND off andy or OR off Order would not produce it.
        if (name == "ANDY" || name == "ORDER")
            return std::make_unique<TIntegerLiteral>(name.size());
        return nullptr;
    };
    EXPECT_EQ(evaluate("andy + Order", resolver).value, "9");
}

TEST(Evaluator, ResolverReceivesUpperCaseNameAndParameters)
{
    QByteArray seen;
    size_t count = 0;
    TIdentifierResolver resolver = [&](void *context, const QByteArray &name,
                                       std::unique_ptr<TParameterList> &params) -> TExpressionPtr {
        seen = name;
        count = params ? params->size() : 0;
        // The third argument of BuildExpression reaches the resolver unchanged. The address of
        // seen serves here only as a pointer that can be recognised.
        EXPECT_EQ(context, &seen);
        return std::make_unique<TIntegerLiteral>(5);
    };
    TExpressionPtr root = BuildExpression("level(1, 'a') * 2", resolver, &seen);
    // The node returned by the resolver takes the place of the whole call, so the product is 5 *
    // 2.
    EXPECT_EQ(root->IntegerValue(), 10);
    EXPECT_EQ(seen, "LEVEL");
    EXPECT_EQ(count, 2u);
}

struct FaultCase
{
    QByteArray text;
    QString message;
};

class ExpressionFaultTable : public testing::TestWithParam<FaultCase>
{
};

TEST_P(ExpressionFaultTable, FailsWithMessage)
{
    EXPECT_EQ(faultOf(GetParam().text), GetParam().message) << GetParam().text.toStdString();
}

// Some rows mark limits next to accepted input. 2.5e-1 is a number, but 1E+5 is not. $FFFFFFFF
// fits into 32 bits, while $100000000 needs a ninth digit. A quoted text of 257 characters is too
// long, and so are 256 hex digits. BOOLEAN(1) and BOOLEAN(1 + 2) fail with different messages,
// because a literal and an operator node refuse the read in their own ways. A comma is accepted
// between parameters but not inside plain brackets, so (1, 2) asks for the closing bracket.
INSTANTIATE_TEST_SUITE_P(
    Evaluator, ExpressionFaultTable,
    testing::Values(
        FaultCase{"1 2", "2 not appropriate"}, FaultCase{"1 NOT 2", "N not appropriate"},
        FaultCase{"* 2", "opMult not allowed here"}, FaultCase{"1 + DIV", "opDiv not allowed here"},
        FaultCase{"(1", " ) expected"}, FaultCase{"LENGTH()", "Unexpected end of factor"},
        FaultCase{"1 +", "Unexpected end of factor"}, FaultCase{"(1, 2)", " ) expected"},
        FaultCase{"POS(1, 2", "Incorrectly formed parameters"}, FaultCase{"1 + #", "Syntax error"},
        FaultCase{"1.2.3", "Bad numeric format"}, FaultCase{"1E+5", "Bad numeric format"},
        FaultCase{"1E5.0", "Bad numeric format"}, FaultCase{"1E", "Bad numeric format"},
        FaultCase{"1234567890.12345678901234567890", "Bad numeric format"},
        FaultCase{"'abc", "Unterminated string"},
        FaultCase{"'" + QByteArray(257, 'x') + "'", "String too long"},
        FaultCase{"$" + QByteArray(256, '0'), "Hex string too long"},
        FaultCase{"$", "Invalid char in hex number"},
        FaultCase{"$100000000", "Invalid char in hex number"},
        FaultCase{"Foo + 1", "Unknown Identifier FOO"},
        FaultCase{"TRUE < FALSE", "cannot apply opLT to boolean operands"},
        FaultCase{"'x' - 1", "Operator opMinus incompatible with String"},
        FaultCase{"1.5 DIV 2", "Operator opDiv incompatible with Float"},
        FaultCase{"NOT 1.5", "Operator opNot incompatible with Float"},
        FaultCase{"-TRUE", "Operator opMinus incompatible with Boolean"},
        FaultCase{"IF(1, 2, 3)", "Invalid parameters to If"},
        FaultCase{"IF(TRUE, 2)", "Invalid parameters to If"},
        FaultCase{"SQRT('4')", "Invalid parameter to SQRT"},
        FaultCase{"POWER(2)", "Invalid parameter to POWER"},
        FaultCase{"COPY('a', 1.5, 1)", "Invalid parameter to COPY"},
        FaultCase{"STRING", "Invalid parameter to STRING"},
        FaultCase{"BOOLEAN(1 + 2)", "Internal parser error. Code 13"},
        FaultCase{"BOOLEAN(1)", "Cannot read Integer as boolean"},
        FaultCase{"INTEGER(1.5)", "Cannot read Float as Integer"},
        FaultCase{"FLOAT('a')", "Cannot read String as Float"},
        FaultCase{"INTEGER('a')", "Cannot read String as Integer"}));

TEST(Evaluator, StringOfFloatUsesFifteenDigits)
{
    // Reading a float node as text gives fifteen significant digits. This test calls StringValue
    // directly, since evaluate would print only twelve.
    EXPECT_EQ(BuildExpression("1 / 3")->StringValue(), "0.333333333333333");
    EXPECT_EQ(BuildExpression("STRING(2.5)")->StringValue(), "2.5");
}

TEST(Evaluator, StringTypedNodeHasNoStringOfItsOwn)
{
    EXPECT_THROW(BuildExpression("'a' + 'b'")->FloatValue(), EExpression);
    try {
        // This read has to succeed; the one after it must throw, and the message check confirms
        // that the exception came from the integer read.
        BuildExpression("'a'")->StringValue();
        BuildExpression("UPPER('a')")->IntegerValue();
        FAIL();
    } catch (const EExpression &e) {
        EXPECT_EQ(e.message(), "Cannot read String as Integer");
    }
}

TEST(Evaluator, DivisionByZeroIsThePlatformError)
{
    // Building the tree for 1 DIV 0 raises nothing, as the skipped operands in the value table
    // show; the error comes when the value is read. Integer and float division raise different
    // types.
    EXPECT_THROW(BuildExpression("1 DIV 0")->IntegerValue(), EDivByZero);
    EXPECT_THROW(BuildExpression("1 MOD 0")->IntegerValue(), EDivByZero);
    EXPECT_THROW(BuildExpression("1 / 0")->FloatValue(), EZeroDivide);
    // One above the largest signed 32-bit integer. No value is read here, so the literal is
    // already refused while the tree is built.
    EXPECT_THROW(BuildExpression("2147483648"), EConvertError);
}

TEST(Evaluator, NodesOfTheWrongOperatorGroupAreRejected)
{
    // Makes a new literal for each operand, because an operator node takes ownership of the
    // pointers it receives.
    auto one = [] { return std::make_unique<TIntegerLiteral>(1); };
    struct Row
    {
        // Wrapped in a function so that the throwing constructor runs inside the try block and not
        // while the table is set up.
        std::function<void()> build;
        QString message;
    } rows[] = {
        {[&] { TUnaryOp(opMult, one()); }, "opMult is not simple unary operator"},
        {[&] { TBinaryOp(opEq, one(), one()); }, "opEq is not a simple binary operator"},
        {[&] { TBinaryOp(opNot, one(), one()); }, "opNot is not a simple binary operator"},
        {[&] { TRelationalOp(opPlus, one(), one()); }, "opPlus is not relational operator"},
    };
    for (Row &row : rows) {
        try {
            row.build();
            ADD_FAILURE() << row.message.toStdString();
        } catch (const EExpression &e) {
            EXPECT_EQ(e.message(), row.message);
        }
    }
}

TEST(Evaluator, DeepNestingEndsInAnError)
{
    const QByteArray parens = QByteArray(100000, '(') + "1" + QByteArray(100000, ')');
    EXPECT_EQ(faultOf(parens), "Expression nested too deeply");
    // A sum without any brackets counts as nesting too, and so does a run of signs in front of a
    // number.
    QByteArray chain = "1";
    for (int i = 0; i < 100000; ++i)
        chain += "+1";
    EXPECT_EQ(faultOf(chain), "Expression nested too deeply");
    EXPECT_EQ(faultOf(QByteArray(100000, '-') + "1"), "Expression nested too deeply");
    // Twenty levels of IF are already refused, while fifty brackets pass below, so IF reaches the
    // limit much sooner than brackets do.
    QByteArray ifs = "1";
    for (int i = 0; i < 20; ++i)
        ifs = "IF(TRUE, " + ifs + ", 0)";
    EXPECT_EQ(faultOf(ifs), "Expression nested too deeply");
    // Moderate nesting still works.
    EXPECT_EQ(evaluate(QByteArray(50, '(') + "2" + QByteArray(50, ')')).value, "2");
}

} // namespace
