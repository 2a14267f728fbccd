// SPDX-License-Identifier: MIT
#include "props/expression.h"

#include <QLocale>
#include <cmath>

namespace {

// Parses an expression text into a tree of nodes and evaluates that tree on demand.
// BuildExpression runs a recursive-descent parser that checks syntax, names and nesting; operand
// types and parameter counts are checked later, when a node is asked for its type or value. A node
// computes in its own result type and leaves the other value getters to the conversions in
// TExpression. Types are ordered String, Float, Integer, Boolean, so the smaller of two types is
// one that both operands can be read as.
constexpr const char *kTypeNames[] = {"String", "Float", "Integer", "Boolean"};
constexpr const char *kOperatorNames[] = {
    "opNot",   "opExp", "opMult", "opDivide", "opDiv", "opMod", "opAnd", "opShl", "opShr", "opPlus",
    "opMinus", "opOr",  "opXor",  "opEq",     "opNEQ", "opLT",  "opGT",  "opLTE", "opGTE",
};

[[noreturn]] void fail(const QString &message)
{
    throw EExpression(message);
}

[[noreturn]] void cannotRead(TExprType type, const char *as)
{
    fail(QStringLiteral("Cannot read %1 as %2")
             .arg(QLatin1String(ExprTypeName(type)), QLatin1String(as)));
}

[[noreturn]] void internalError(int code)
{
    fail(QStringLiteral("Internal parser error. Code %1").arg(code));
}

[[noreturn]] void incompatible(TOperator op, TExprType type)
{
    fail(QStringLiteral("Operator %1 incompatible with %2")
             .arg(QLatin1String(OperatorName(op)), QLatin1String(ExprTypeName(type))));
}

[[noreturn]] void invalidParameter(const char *name)
{
    fail(QStringLiteral("Invalid parameter to %1").arg(QLatin1String(name)));
}

// Integer arithmetic wraps around like the 32-bit machine arithmetic it models.
qint32 wrap(qint64 value)
{
    // The unsigned steps keep the low 32 bits without signed overflow: 2147483647 + 1 arrives as
    // 2147483648 and comes out as -2147483648.
    return qint32(quint32(quint64(value)));
}

double checkedDivide(double left, double right)
{
    if (right == 0.0)
        throw EZeroDivide(QStringLiteral("Floating point division by zero"));
    return left / right;
}

qint32 toInt32(double value)
{
    // Tested before the cast because converting an out-of-range double to an integer is undefined
    // in C++. The negated form also catches NaN, which compares false with the bounds.
    if (!(value >= -2147483648.0 && value < 2147483648.0))
        throw ERangeError(PlatformText::rangeCheck());
    return qint32(value);
}

} // namespace

const char *ExprTypeName(TExprType type)
{
    return kTypeNames[type & 3];
}

const char *OperatorName(TOperator op)
{
    return op <= opGTE ? kOperatorNames[op] : "op?";
}

// --- TExpression -----------------------------------------------------------------------------

QByteArray TExpression::StringValue()
{
    // Serves nodes whose result is not String, by calling the getter of their result type. A
    // String node must override this method, otherwise it lands in the default branch and raises.
    switch (ResultType()) {
    case ttFloat: {
        // Fifteen significant digits hide binary rounding, so 0.1 + 0.2 reads 0.3.
        // QByteArray::number writes a dot in every locale, hence the replacement below.
        QByteArray text = QByteArray::number(FloatValue(), 'g', 15);
        const QString point = QLocale().decimalPoint();
        if (point != QLatin1String("."))
            text.replace('.', point.toUtf8());
        return text;
    }
    case ttInteger:
        return QByteArray::number(IntegerValue());
    case ttBoolean:
        return BooleanValue() ? QByteArrayLiteral("TRUE") : QByteArrayLiteral("FALSE");
    default:
        cannotRead(ttString, "String");
    }
}

// Widens Integer and Boolean through IntegerValue, so TRUE reads as 1.0. Text is not parsed: a
// String raises.
double TExpression::FloatValue()
{
    const TExprType type = ResultType();
    if (type == ttInteger || type == ttBoolean)
        return IntegerValue();
    cannotRead(type, "Float");
}

// Accepts Boolean only. A Float is refused rather than cut off, so 5 / 2 read as Integer raises;
// TRUNC and ROUND do that conversion.
qint32 TExpression::IntegerValue()
{
    const TExprType type = ResultType();
    if (type == ttBoolean)
        return BooleanValue() ? 1 : 0;
    cannotRead(type, "Integer");
}

// No other type converts to Boolean, so this base version raises even for an Integer 0 or 1.
bool TExpression::BooleanValue()
{
    cannotRead(ResultType(), "boolean");
}

// --- TOperation ------------------------------------------------------------------------------

namespace {

// Lies outside the four type values, so a result slot can hold either a type or this mark.
constexpr quint8 kNone = 0xFF;

// What one operator does. results gives the result type for operands of each type (String,
// Float, Integer, Boolean), kNone where they are incompatible; the functions compute the binary
// forms (integer results wrap to 32 bits), the relational operators hold the outcomes of a
// comparison that make them true.
struct Operation
{
    quint8 results[4];
    double (*onFloat)(double, double);
    // Null where results never leads to it: two Integers under / give Float, so 7 / 2 is computed
    // by onFloat as 3.5.
    qint64 (*onInteger)(qint64, qint64);
    quint8 outcomes;
};

// Single bits, so one mask can accept several outcomes. NaN compares unordered, which only opNEQ
// accepts: with NaN on either side <> is true and the other relations are false.
enum : quint8 { kLess = 1, kEqual = 2, kGreater = 4, kUnordered = 8 };

qint64 integerDivision(qint64 left, qint64 right, bool remainder)
{
    if (right == 0)
        throw EDivByZero(QStringLiteral("Division by zero"));
    // The operands are 32-bit values held in 64 bits, so -2147483648 DIV -1 does not overflow
    // here; wrap cuts it afterwards. Division goes toward zero: -7 DIV 2 is -3 and -7 MOD 2 is -1.
    return remainder ? left % right : left / right;
}

constexpr quint8 S = ttString, F = ttFloat, I = ttInteger, B = ttBoolean, N = kNone;

// Indexed by TOperator.
const Operation kOperations[] = {
    /* opNot */ {{N, N, I, B}, nullptr, nullptr, 0},
    // pow agrees with exp(right * ln(left)) for positive bases and also serves negative bases with
    // whole exponents, so that -2 ^ 2 is 4.
    /* opExp */ {{N, F, F, N}, [](double a, double b) { return std::pow(a, b); }, nullptr, 0},
    /* opMult */
    {{N, F, I, N},
     [](double a, double b) { return a * b; },
     [](qint64 a, qint64 b) { return a * b; },
     0},
    /* opDivide */ {{N, F, F, N}, checkedDivide, nullptr, 0},
    /* opDiv */
    {{N, N, I, N}, nullptr, [](qint64 a, qint64 b) { return integerDivision(a, b, false); }, 0},
    /* opMod */
    {{N, N, I, N}, nullptr, [](qint64 a, qint64 b) { return integerDivision(a, b, true); }, 0},
    /* opAnd */ {{N, N, I, B}, nullptr, [](qint64 a, qint64 b) { return a & b; }, 0},
    /* opShl */
    {{N, N, I, N}, nullptr, [](qint64 a, qint64 b) { return qint64(quint32(a) << (b & 31)); }, 0},
    /* opShr */
    {{N, N, I, N}, nullptr, [](qint64 a, qint64 b) { return qint64(quint32(a) >> (b & 31)); }, 0},
    /* opPlus */
    {{S, F, I, N},
     [](double a, double b) { return a + b; },
     [](qint64 a, qint64 b) { return a + b; },
     0},
    /* opMinus */
    {{N, F, I, N},
     [](double a, double b) { return a - b; },
     [](qint64 a, qint64 b) { return a - b; },
     0},
    /* opOr */ {{N, N, I, B}, nullptr, [](qint64 a, qint64 b) { return a | b; }, 0},
    /* opXor */ {{N, N, I, B}, nullptr, [](qint64 a, qint64 b) { return a ^ b; }, 0},
    /* opEq */ {{B, B, B, B}, nullptr, nullptr, kEqual},
    /* opNEQ */ {{B, B, B, B}, nullptr, nullptr, kLess | kGreater | kUnordered},
    /* opLT */ {{B, B, B, B}, nullptr, nullptr, kLess},
    /* opGT */ {{B, B, B, B}, nullptr, nullptr, kGreater},
    /* opLTE */ {{B, B, B, B}, nullptr, nullptr, kLess | kEqual},
    /* opGTE */ {{B, B, B, B}, nullptr, nullptr, kEqual | kGreater},
};
// Stops the build when the number of rows and operators differ. It cannot see a wrong order, which
// must follow TOperator.
static_assert(std::size(kOperations) == opGTE + 1);

bool isRelational(TOperator op)
{
    // Depends on the relational operators standing together in TOperator, from opEq to opGTE.
    return op >= opEq && op <= opGTE;
}

template<typename T> quint8 outcome(const T &left, const T &right)
{
    // Byte strings compare by byte value, so case matters and 'B' is less than 'a'.
    if (left < right)
        return kLess;
    if (right < left)
        return kGreater;
    return left == right ? kEqual : kUnordered;
}

} // namespace

// Takes ownership of both operands; a null right operand marks the unary form in the getters
// below.
TOperation::TOperation(TOperator op, TExpressionPtr left, TExpressionPtr right)
    : m_op(op), m_left(std::move(left)), m_right(std::move(right))
{
}

TExprType TOperation::ResultType()
{
    // A comparison is Boolean whatever its operands; they are looked at when it is evaluated.
    if (isRelational(m_op))
        return ttBoolean;
    // The smaller operand type picks the column: TRUE + 1 gives Integer, 1 + 2.5 gives Float and
    // 'a' + 1 gives String. 'a' * 2 finds kNone in the String column and raises, as TRUE + TRUE
    // does in the Boolean one.
    TExprType type = m_left->ResultType();
    if (m_right)
        type = std::min(type, m_right->ResultType());
    // Unary + and - take the operand types of their binary forms.
    const quint8 result = kOperations[m_op].results[type];
    if (result == kNone)
        incompatible(m_op, type);
    return TExprType(result);
}

QByteArray TOperation::StringValue()
{
    if (ResultType() != ttString)
        return TExpression::StringValue();
    // Only + gives strings: unary plus yields the string itself, binary plus joins.
    QByteArray text = m_left->StringValue();
    // Each operand converts itself to text, so 'a' + 1 is a1. Chains group from the left: 1 + 2 +
    // 'x' adds first and gives 3x, while 'x' + 1 + 2 gives x12.
    if (m_right)
        text += m_right->StringValue();
    return text;
}

double TOperation::FloatValue()
{
    // ResultType also raises for operands the operator cannot take, so past this test a binary
    // node has its onFloat function.
    if (ResultType() != ttFloat)
        return TExpression::FloatValue();
    const double left = m_left->FloatValue();
    if (!m_right)
        return m_op == opMinus ? -left : left;
    return kOperations[m_op].onFloat(left, m_right->FloatValue());
}

qint32 TOperation::IntegerValue()
{
    if (ResultType() != ttInteger)
        return TExpression::IntegerValue();
    // Sums, products and negations of 32-bit values fit in 64 bits and are wrapped only at the
    // end, so negating -2147483648 gives -2147483648 again.
    const qint64 left = m_left->IntegerValue();
    if (!m_right)
        return wrap(m_op == opNot ? ~left : m_op == opMinus ? -left : left);
    const qint64 right = m_right->IntegerValue();
    // Shifts use the low five bits of the count on an unsigned value: 1 SHL 33 is 2, and -1 SHR 28
    // is 15 because zeros come in from the left.
    return wrap(kOperations[m_op].onInteger(left, right));
}

bool TOperation::BooleanValue()
{
    if (isRelational(m_op))
        return compare();
    if (!m_right) {
        // Unary + and - cannot pass this test, since they have no Boolean result; the negation
        // below belongs to NOT.
        if (ResultType() != ttBoolean)
            return TExpression::BooleanValue();
        return !m_left->BooleanValue();
    }
    // The operands are read as Boolean whatever their type; AND and OR stop at the first
    // operand that decides.
    switch (m_op) {
    case opAnd:
        // A fault in an operand that is not needed stays unseen: FALSE AND (1 DIV 0 = 1) gives
        // FALSE.
        return m_left->BooleanValue() && m_right->BooleanValue();
    case opOr:
        return m_left->BooleanValue() || m_right->BooleanValue();
    case opXor: {
        const bool left = m_left->BooleanValue();
        return left != m_right->BooleanValue();
    }
    default:
        internalError(13);
    }
}

// Compares in the smaller type of the operands; Boolean operands only for equality.
bool TOperation::compare()
{
    quint8 result;
    // The smaller type decides: 2 = 2.5 compares as Float, TRUE = 1 compares 1 with 1, and '10' <
    // 9 compares texts and is true because the character 1 sorts before 9.
    switch (std::min(m_left->ResultType(), m_right->ResultType())) {
    case ttString: {
        const QByteArray left = m_left->StringValue();
        result = outcome(left, m_right->StringValue());
        break;
    }
    case ttFloat: {
        const double left = m_left->FloatValue();
        result = outcome(left, m_right->FloatValue());
        break;
    }
    case ttInteger: {
        const qint32 left = m_left->IntegerValue();
        result = outcome(left, m_right->IntegerValue());
        break;
    }
    default: {
        // Reached only when both operands are Boolean; with an Integer on one side the comparison
        // is numeric, so TRUE < 2 is allowed while FALSE < TRUE raises.
        if (m_op != opEq && m_op != opNEQ)
            fail(QStringLiteral("cannot apply %1 to boolean operands")
                     .arg(QLatin1String(OperatorName(m_op))));
        const bool left = m_left->BooleanValue();
        result = outcome(left, m_right->BooleanValue());
        break;
    }
    }
    // 3 <= 3 yields kEqual (2), and the mask of opLTE is 1 | 2 = 3; they overlap, so the result is
    // true.
    return (kOperations[m_op].outcomes & result) != 0;
}

TUnaryOp::TUnaryOp(TOperator op, TExpressionPtr operand)
    : TOperation(op, std::move(operand), nullptr)
{
    // The base already owns the operand here, so it is freed when this check raises.
    if (op != opNot && op != opPlus && op != opMinus)
        fail(
            QStringLiteral("%1 is not simple unary operator").arg(QLatin1String(OperatorName(op))));
}

TBinaryOp::TBinaryOp(TOperator op, TExpressionPtr left, TExpressionPtr right)
    : TOperation(op, std::move(left), std::move(right))
{
    // A range test that relies on enum order: opNot stands before opExp and the relational
    // operators follow opXor.
    if (op < opExp || op > opXor)
        fail(QStringLiteral("%1 is not a simple binary operator")
                 .arg(QLatin1String(OperatorName(op))));
}

TRelationalOp::TRelationalOp(TOperator op, TExpressionPtr left, TExpressionPtr right)
    : TOperation(op, std::move(left), std::move(right))
{
    if (!isRelational(op))
        fail(QStringLiteral("%1 is not relational operator").arg(QLatin1String(OperatorName(op))));
}

// --- TConditional ----------------------------------------------------------------------------

TExpression *TConditional::rule()
{
    if (ParameterCount() != 3 || Param(0)->ResultType() != ttBoolean)
        fail(QStringLiteral("Invalid parameters to If"));
    // The condition is evaluated again on each call, so ResultType followed by a value getter
    // computes it twice. The branch not chosen is left alone: IF(TRUE, 1, 1 DIV 0) gives 1.
    return Param(0)->BooleanValue() ? Param(1) : Param(2);
}

// The type is that of the chosen branch, so it can change when the condition does.
TExprType TConditional::ResultType()
{
    return rule()->ResultType();
}
QByteArray TConditional::StringValue()
{
    return rule()->StringValue();
}
double TConditional::FloatValue()
{
    return rule()->FloatValue();
}
qint32 TConditional::IntegerValue()
{
    return rule()->IntegerValue();
}
bool TConditional::BooleanValue()
{
    return rule()->BooleanValue();
}

// --- TTypeCast -------------------------------------------------------------------------------

TTypeCast::TTypeCast(TExprType target, std::unique_ptr<TParameterList> params)
    : TFunction(std::move(params)), m_target(target)
{
}

TExpression *TTypeCast::operand()
{
    static constexpr const char *names[] = {"STRING", "FLOAT", "INTEGER", "BOOLEAN"};
    // A missing parameter is noticed when a value is asked for, not while parsing.
    if (ParameterCount() < 1)
        invalidParameter(names[m_target & 3]);
    return Param(0);
}

// Asked for its target type, a cast passes the request to its operand, whose own conversion rules
// apply; other requests go to TExpression. INTEGER(5 / 2) therefore raises, because a Float does
// not read as Integer.
QByteArray TTypeCast::StringValue()
{
    return m_target == ttString ? operand()->StringValue() : TExpression::StringValue();
}

double TTypeCast::FloatValue()
{
    return m_target == ttFloat ? operand()->FloatValue() : TExpression::FloatValue();
}

qint32 TTypeCast::IntegerValue()
{
    return m_target == ttInteger ? operand()->IntegerValue() : TExpression::IntegerValue();
}

bool TTypeCast::BooleanValue()
{
    return m_target == ttBoolean ? operand()->BooleanValue() : TExpression::BooleanValue();
}

// --- TMathExpression -------------------------------------------------------------------------

namespace {
// The order must match TMathFunction: the parser casts the index of the name it finds, and
// checkParameters indexes this table by the function.
constexpr const char *kMathNames[] = {"TRUNC", "ROUND", "ABS", "ARCTAN", "COS", "EXP",  "FRAC",
                                      "INT",   "LN",    "PI",  "SIN",    "SQR", "SQRT", "POWER"};
// Paired with TStringFunction by index in the same way.
constexpr const char *kStringNames[] = {"UPPER", "LOWER", "COPY", "POS", "LENGTH"};
} // namespace

TMathExpression::TMathExpression(TMathFunction function, std::unique_ptr<TParameterList> params)
    : TFunction(std::move(params)), m_function(function)
{
}

void TMathExpression::checkParameters()
{
    bool ok;
    switch (m_function) {
    case mfPi:
        return;
    case mfPower:
        ok = ParameterCount() == 2 && Param(0)->ResultType() != ttString &&
             Param(1)->ResultType() != ttString;
        break;
    default:
        // A Boolean passes, since it reads as 1 or 0; only String is refused.
        ok = ParameterCount() == 1 && Param(0)->ResultType() != ttString;
        break;
    }
    if (!ok)
        invalidParameter(kMathNames[m_function]);
}

TExprType TMathExpression::ResultType()
{
    checkParameters();
    // ABS counts as Float whatever its operand; IntegerValue still offers an exact Integer form to
    // callers that ask for it directly.
    return m_function == mfTrunc || m_function == mfRound ? ttInteger : ttFloat;
}

double TMathExpression::FloatValue()
{
    // TRUNC and ROUND leave here and come back widened from IntegerValue, which is why the switch
    // below has no case for them.
    if (ResultType() == ttInteger)
        return TExpression::FloatValue();
    if (m_function == mfPi)
        return 3.141592653589793;
    const double x = Param(0)->FloatValue();
    switch (m_function) {
    case mfAbs:
        return std::fabs(x);
    case mfArcTan:
        return std::atan(x);
    case mfCos:
        return std::cos(x);
    case mfExp:
        return std::exp(x);
    case mfFrac:
        // FRAC and INT both cut toward zero, so -2.5 splits into -0.5 and -2.
        return x - std::trunc(x);
    case mfInt:
        return std::trunc(x);
    case mfLn:
        // Arguments outside the domain do not raise but follow the C library: LN(0) gives negative
        // infinity and SQRT(-1) gives NaN.
        return std::log(x);
    case mfSin:
        return std::sin(x);
    case mfSqr:
        return x * x;
    case mfSqrt:
        return std::sqrt(x);
    case mfPower:
        return std::pow(x, Param(1)->FloatValue());
    default:
        internalError(11);
    }
}

qint32 TMathExpression::IntegerValue()
{
    checkParameters();
    switch (m_function) {
    case mfTrunc:
        return toInt32(std::trunc(Param(0)->FloatValue()));
    case mfRound:
        // nearbyint follows the current rounding mode; under the default one, halves go to the
        // even neighbour, so ROUND(2.5) is 2 and ROUND(3.5) is 4.
        return toInt32(std::nearbyint(Param(0)->FloatValue()));
    case mfAbs: {
        // Uses the operand's Integer value, so INTEGER(ABS(-3)) gives 3 while INTEGER(ABS(5 / 2))
        // raises. The sign changes in 64 bits, where negating -2147483648 is defined.
        const qint64 value = Param(0)->IntegerValue();
        return wrap(value < 0 ? -value : value);
    }
    default:
        return TExpression::IntegerValue();
    }
}

// --- TStringExpression -----------------------------------------------------------------------

TStringExpression::TStringExpression(TStringFunction function,
                                     std::unique_ptr<TParameterList> params)
    : TFunction(std::move(params)), m_function(function)
{
}

void TStringExpression::checkParameters()
{
    bool ok;
    switch (m_function) {
    case sfCopy: {
        auto counting = [](TExprType t) { return t == ttInteger || t == ttBoolean; };
        // The text parameter may have any type because it is read through StringValue; position
        // and count must be whole numbers, with TRUE counting as 1.
        ok = ParameterCount() == 3 && counting(Param(1)->ResultType()) &&
             counting(Param(2)->ResultType());
        break;
    }
    case sfPos:
        ok = ParameterCount() == 2;
        break;
    default:
        ok = ParameterCount() == 1;
        break;
    }
    if (!ok)
        invalidParameter(kStringNames[m_function]);
}

TExprType TStringExpression::ResultType()
{
    checkParameters();
    return m_function == sfPos || m_function == sfLength ? ttInteger : ttString;
}

QByteArray TStringExpression::StringValue()
{
    if (ResultType() != ttString)
        return TExpression::StringValue();
    QByteArray text = Param(0)->StringValue();
    switch (m_function) {
    case sfUpper:
        // Changes ASCII letters only; the bytes of longer UTF-8 sequences are 0x80 or higher and
        // pass unchanged.
        for (char &c : text)
            if (c >= 'a' && c <= 'z')
                c = char(c - 'a' + 'A');
        return text;
    case sfLower:
        for (char &c : text)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        return text;
    default: {
        // Positions count bytes from 1. A start below 1 moves to 1 without shortening the count,
        // so COPY('hello', 0, 3) gives hel.
        const qint64 start = std::max<qint64>(Param(1)->IntegerValue(), 1);
        const qint64 length = Param(2)->IntegerValue();
        if (start > text.size() || length <= 0)
            return QByteArray();
        // The count is limited to what is left: COPY('hello', 4, 10) takes min(10, 5 - 4 + 1) = 2
        // bytes from offset 3, giving lo.
        return text.mid(start - 1, std::min<qint64>(length, text.size() - start + 1));
    }
    }
}

qint32 TStringExpression::IntegerValue()
{
    if (ResultType() != ttInteger)
        return TExpression::IntegerValue();
    if (m_function == sfLength)
        return qint32(Param(0)->StringValue().size());
    const QByteArray needle = Param(0)->StringValue();
    const QByteArray haystack = Param(1)->StringValue();
    // indexOf finds an empty needle at offset 0, which would come out as position 1; here it
    // counts as not found.
    if (needle.isEmpty())
        return 0;
    // Adding 1 turns the offset into a position and the -1 of a failed search into 0: POS('l',
    // 'hello') is 3.
    return qint32(haystack.indexOf(needle) + 1);
}

// --- Parser ----------------------------------------------------------------------------------

namespace {

bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isWordChar(char c)
{
    return isLetter(c) || isDigit(c);
}
char upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// Works in one pass over the text: expression, simple, term, power and factor go from the loosest
// to the tightest binding, each asking the next for its operands. They share the read position
// m_pos and report errors by exception.
class ExpressionParser
{
public:
    ExpressionParser(const QByteArray &text, const TIdentifierResolver &resolver, void *context)
        : m_text(text), m_resolver(resolver), m_context(context)
    {
    }

    TExpressionPtr run()
    {
        TExpressionPtr root = expression();
        skipBlanks();
        // Text left over after a full expression is an error: in "1 2" the parser stops at the
        // second number and reports it.
        if (m_pos < m_text.size())
            fail(QStringLiteral("%1 not appropriate").arg(QLatin1Char(m_text[m_pos])));
        return root;
    }

private:
    char ch(qsizetype offset = 0) const
    {
        // Past the end this yields a zero byte, so callers can look ahead without a bounds test.
        return m_pos + offset < m_text.size() ? m_text[m_pos + offset] : '\0';
    }
    bool atEnd() const { return m_pos >= m_text.size(); }

    void skipBlanks()
    {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and pass for
        // blanks.
        while (!atEnd() && quint8(m_text[m_pos]) <= 32)
            ++m_pos;
    }

    // Recognises an operator at the current position without consuming it.
    bool peekOperator(TOperator &op, qsizetype &length)
    {
        // Blanks are skipped for good even when no operator follows; only the operator itself is
        // left for the caller, who consumes it by length.
        skipBlanks();
        if (atEnd())
            return false;
        length = 1;
        switch (ch()) {
        case '*':
            op = opMult;
            return true;
        case '+':
            op = opPlus;
            return true;
        case '-':
            op = opMinus;
            return true;
        case '/':
            op = opDivide;
            return true;
        case '^':
            op = opExp;
            return true;
        case '=':
            op = opEq;
            return true;
        case '<':
            op = opLT;
            if (ch(1) == '=' || ch(1) == '>') {
                op = ch(1) == '=' ? opLTE : opNEQ;
                length = 2;
            }
            return true;
        case '>':
            op = opGT;
            if (ch(1) == '=') {
                op = opGTE;
                length = 2;
            }
            return true;
        }
        // The word operators start with one of these letters, so other characters are turned away
        // before a word is built.
        if (!QByteArrayView("ADMNOSX").contains(upper(ch())))
            return false;
        QByteArray word;
        // Reads one character more than the longest word operator, so that longer names do not
        // match: ORDER gives ORDE and ANDY stays ANDY, neither of them an operator.
        while (word.size() < 4 && isWordChar(ch(word.size())))
            word.append(upper(ch(word.size())));
        static const struct
        {
            const char *word;
            TOperator op;
        } words[] = {{"NOT", opNot}, {"DIV", opDiv}, {"MOD", opMod}, {"AND", opAnd},
                     {"SHL", opShl}, {"SHR", opShr}, {"OR", opOr},   {"XOR", opXor}};
        for (const auto &w : words) {
            if (word == w.word) {
                op = w.op;
                length = word.size();
                return true;
            }
        }
        return false;
    }

    // Takes the next operator when it is one of ops.
    bool takeOperator(std::initializer_list<TOperator> ops, TOperator &op)
    {
        qsizetype length = 0;
        // op is overwritten even when the result is false. An operator not in ops stays unread, so
        // a looser level can take it.
        if (!peekOperator(op, length))
            return false;
        for (TOperator candidate : ops) {
            if (candidate == op) {
                m_pos += length;
                return true;
            }
        }
        return false;
    }

    // Every parse function leaves the height of the tree it returns in m_height, so that the
    // evaluation, which recurses over the tree, stays within MaxExpressionDepth.
    void checkHeight(int height)
    {
        m_height = height;
        if (height > MaxExpressionDepth)
            fail(QStringLiteral("Expression nested too deeply"));
    }

    template<typename Node, typename Next>
    TExpressionPtr level(std::initializer_list<TOperator> ops, Next next)
    {
        TExpressionPtr left = (this->*next)();
        // The next call to a parse function overwrites m_height, so the left tree's height is kept
        // in a local.
        int height = m_height;
        TOperator op;
        // The loop groups from the left: 8 - 3 - 2 is (8 - 3) - 2 = 3, and 2 ^ 3 ^ 2 is 8 ^ 2 =
        // 64.
        while (takeOperator(ops, op)) {
            TExpressionPtr right = (this->*next)();
            // The left tree grows with each operator: 1 + 2 + 3 goes through heights 1, 2 and 3. A
            // long flat chain is therefore limited too, although parsing it does not recurse.
            checkHeight(std::max(height, m_height) + 1);
            height = m_height;
            left = std::make_unique<Node>(op, std::move(left), std::move(right));
        }
        m_height = height;
        return left;
    }

    TExpressionPtr expression()
    {
        // Relations bind loosest, below AND and OR: A = 1 AND B = 2 groups as (A = (1 AND B)) = 2,
        // so relations joined by AND need parentheses.
        return level<TRelationalOp>({opEq, opNEQ, opLT, opGT, opLTE, opGTE},
                                    &ExpressionParser::simple);
    }

    TExpressionPtr simple()
    {
        return level<TBinaryOp>({opPlus, opMinus, opOr, opXor}, &ExpressionParser::term);
    }

    TExpressionPtr term()
    {
        // AND and the shifts rank with multiplication: 1 + 2 SHL 3 is 1 + 16 = 17.
        return level<TBinaryOp>({opMult, opDivide, opDiv, opMod, opAnd, opShl, opShr},
                                &ExpressionParser::power);
    }

    // The operands are factors, which include their signs, so 2 ^ -1 is accepted and gives 0.5.
    TExpressionPtr power() { return level<TBinaryOp>({opExp}, &ExpressionParser::factor); }

    // Bounds the parser's own recursion, which passes through factor at each nesting. checkHeight
    // cannot do this, because parentheses add no node: (((1))) has height 1.
    struct DepthGuard
    {
        explicit DepthGuard(int &depth) : d(depth)
        {
            if (++d > MaxExpressionDepth)
                fail(QStringLiteral("Expression nested too deeply"));
        }
        ~DepthGuard() { --d; }
        int &d;
    };

    TExpressionPtr factor()
    {
        DepthGuard guard(m_depth);
        skipBlanks();
        if (atEnd())
            fail(QStringLiteral("Unexpected end of factor"));
        TOperator op;
        qsizetype length = 0;
        if (peekOperator(op, length)) {
            if (op != opNot && op != opPlus && op != opMinus)
                fail(QStringLiteral("%1 not allowed here").arg(QLatin1String(OperatorName(op))));
            m_pos += length;
            // The operand is a single factor, so signs can be stacked and NOT 1 = 2 groups as (NOT
            // 1) = 2.
            TExpressionPtr operand = factor();
            checkHeight(m_height + 1);
            return std::make_unique<TUnaryOp>(op, std::move(operand));
        }
        const char c = ch();
        // This is the height of a literal, whose parse function sets none; parentheses and
        // identifiers overwrite it.
        m_height = 1;
        if (isDigit(c))
            return number();
        if (c == '$')
            return hexNumber();
        if (c == '\'')
            return string();
        if (c == '(') {
            ++m_pos;
            TExpressionPtr inner = expression();
            skipBlanks();
            if (ch() != ')' || atEnd())
                fail(QStringLiteral(" ) expected"));
            ++m_pos;
            if (!inner)
                fail(QStringLiteral("invalid sub-expression"));
            return inner;
        }
        if (isLetter(c))
            return identifier();
        // An empty parameter list ends here, so PI() is refused and PI is written without
        // parentheses.
        if (c == ')' || c == ',')
            fail(QStringLiteral("Unexpected end of factor"));
        fail(QStringLiteral("Syntax error"));
    }

    TExpressionPtr number()
    {
        const qsizetype start = m_pos;
        bool dot = false, exponent = false;
        const QString bad = QStringLiteral("Bad numeric format");
        while (!atEnd()) {
            const char c = ch();
            if (isDigit(c)) {
                ++m_pos;
            } else if (c == '.') {
                if (dot || exponent)
                    fail(bad);
                dot = true;
                ++m_pos;
            } else if (c == 'E' || c == 'e') {
                if (exponent)
                    fail(bad);
                exponent = true;
                ++m_pos;
                // Only a minus may follow the E: 1E-3 is read, while 1E+3 fails the digit test
                // below.
                if (ch() == '-')
                    ++m_pos;
                if (!isDigit(ch()) || atEnd())
                    fail(bad);
            } else {
                break;
            }
        }
        const QByteArray text = m_text.mid(start, m_pos - start);
        if (text.size() > 28)
            fail(bad);
        bool ok = false;
        if (!dot && !exponent) {
            const qlonglong value = text.toLongLong(&ok);
            // The sign is a separate operator, so 2147483648 raises even after a minus; the lowest
            // Integer can be written as $80000000.
            if (!ok || value > INT32_MAX)
                throw EConvertError(PlatformText::invalidInteger(QString::fromLatin1(text)));
            return std::make_unique<TIntegerLiteral>(qint32(value));
        }
        const double value = text.toDouble(&ok);
        if (!ok)
            throw EConvertError(PlatformText::invalidFloat(QString::fromLatin1(text)));
        return std::make_unique<TFloatLiteral>(value);
    }

    TExpressionPtr hexNumber()
    {
        ++m_pos;
        quint64 value = 0;
        int digits = 0;
        bool overflow = false;
        for (;;) {
            const char c = upper(ch());
            int digit;
            if (isDigit(c))
                digit = c - '0';
            else if (c >= 'A' && c <= 'F' && !atEnd())
                digit = c - 'A' + 10;
            else
                break;
            if (++digits >= 256)
                fail(QStringLiteral("Hex string too long"));
            value = value * 16 + quint64(digit);
            // Beyond 32 bits the value is pinned just above the limit, so further digits keep it
            // too large and the 64-bit product cannot wrap back into range.
            if (value > 0xFFFFFFFFu)
                overflow = true, value = 0x100000000u;
            ++m_pos;
        }
        if (digits == 0 || overflow)
            fail(QStringLiteral("Invalid char in hex number"));
        // The 32 bits are taken as a signed pattern: $FFFFFFFF gives -1.
        return std::make_unique<TIntegerLiteral>(qint32(quint32(value)));
    }

    TExpressionPtr string()
    {
        ++m_pos;
        QByteArray value;
        for (;;) {
            if (atEnd())
                fail(QStringLiteral("Unterminated string"));
            const char c = ch();
            ++m_pos;
            if (c == '\'') {
                // A doubled quote stands for one: the second is skipped and c, still a quote, is
                // appended, so 'it''s' gives it's. Otherwise the quote closes the string.
                if (ch() != '\'' || atEnd())
                    break;
                ++m_pos;
            }
            if (value.size() >= 256)
                fail(QStringLiteral("String too long"));
            value.append(c);
        }
        return std::make_unique<TStringLiteral>(value);
    }

    TExpressionPtr identifier()
    {
        QByteArray name;
        // Names are collected in upper case, which makes them case-insensitive; the resolver sees
        // that form too.
        while (!atEnd() && isWordChar(ch()))
            name.append(upper(ch())), ++m_pos;
        if (name == "TRUE" || name == "FALSE")
            return std::make_unique<TBooleanLiteral>(name == "TRUE");
        // Stays null when no parenthesis follows, as with a bare PI.
        std::unique_ptr<TParameterList> params;
        skipBlanks();
        int height = 1;
        const bool isIf = name == "IF";
        if (ch() == '(' && !atEnd()) {
            ++m_pos;
            params = std::make_unique<TParameterList>();
            // The type of an IF depends on its condition's value, so nested IFs cost twice per
            // level when evaluated; their nesting is kept small.
            if (isIf && ++m_ifDepth > MaxIfNesting)
                fail(QStringLiteral("Expression nested too deeply"));
            for (;;) {
                params->push_back(expression());
                // m_height still belongs to the parameter just parsed and must be read before the
                // next one; the call node stands one above its highest parameter.
                height = std::max(height, m_height + 1);
                skipBlanks();
                if (ch() == ',' && !atEnd()) {
                    ++m_pos;
                    continue;
                }
                if (ch() != ')' || atEnd())
                    fail(QStringLiteral("Incorrectly formed parameters"));
                ++m_pos;
                break;
            }
            // Only IFs inside one another add up; those side by side do not.
            if (isIf)
                --m_ifDepth;
        }
        TExpressionPtr node = function(name, params);
        // Set last, because the parameters left their own heights in m_height. A node from the
        // resolver is measured by its parameters alone.
        checkHeight(height);
        return node;
    }

    TExpressionPtr function(const QByteArray &name, std::unique_ptr<TParameterList> &params)
    {
        // Built-in names come first, so the resolver is not asked for them. Parameters are not
        // checked here: ABS('a') parses and raises when evaluated.
        if (name == "IF")
            return std::make_unique<TConditional>(std::move(params));
        static constexpr const char *casts[] = {"STRING", "FLOAT", "INTEGER", "BOOLEAN"};
        // The position in casts becomes the TExprType value, so the two orders must agree.
        for (int i = 0; i < 4; ++i)
            if (name == casts[i])
                return std::make_unique<TTypeCast>(TExprType(i), std::move(params));
        for (int i = 0; i < int(std::size(kMathNames)); ++i)
            if (name == kMathNames[i])
                return std::make_unique<TMathExpression>(TMathFunction(i), std::move(params));
        for (int i = 0; i < int(std::size(kStringNames)); ++i)
            if (name == kStringNames[i])
                return std::make_unique<TStringExpression>(TStringFunction(i), std::move(params));
        // An empty resolver is skipped, and a null result means the name is unknown. params is
        // passed by reference, so the resolver can take the list; otherwise identifier frees it.
        if (m_resolver)
            if (TExpressionPtr node = m_resolver(m_context, name, params))
                return node;
        fail(QStringLiteral("Unknown Identifier %1").arg(QString::fromLatin1(name)));
    }

    // Text and resolver are referenced, not copied, so both must outlive the parser.
    const QByteArray &m_text;
    const TIdentifierResolver &m_resolver;
    void *m_context;
    qsizetype m_pos = 0;
    int m_depth = 0;
    // Holds the result of the last parse function, whereas m_depth and m_ifDepth count what is
    // open at the moment.
    int m_height = 0;
    int m_ifDepth = 0;
};

} // namespace

TExpressionPtr BuildExpression(const QByteArray &text, const TIdentifierResolver &resolver,
                               void *context)
{
    // The result is not null: an empty text already raises "Unexpected end of factor". context
    // goes to the resolver untouched.
    return ExpressionParser(text, resolver, context).run();
}
