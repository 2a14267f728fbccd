// SPDX-License-Identifier: MIT
#pragma once

#include "util/errors.h"

#include <QByteArray>
#include <functional>
#include <memory>
#include <vector>

// The condition language of property declarations: a recursive-descent parser that builds a tree
// of typed nodes, and the evaluation of that tree. Every fault raises EExpression.

// Division by zero in integer DIV and MOD: "Division by zero".
class EDivByZero : public Exception
{
    using Exception::Exception;
};
// Float division by zero: "Floating point division by zero".
class EZeroDivide : public Exception
{
    using Exception::Exception;
};

// Expression types, ordered: a binary node works in the smaller type of its operands.
enum TExprType : quint8 { ttString = 0, ttFloat = 1, ttInteger = 2, ttBoolean = 3 };

enum TOperator : quint8 {
    opNot = 0,
    opExp = 1,
    opMult = 2,
    opDivide = 3,
    opDiv = 4,
    opMod = 5,
    opAnd = 6,
    opShl = 7,
    opShr = 8,
    opPlus = 9,
    opMinus = 10,
    opOr = 11,
    opXor = 12,
    opEq = 13,
    opNEQ = 14,
    opLT = 15,
    opGT = 16,
    opLTE = 17,
    opGTE = 18,
};

// "String", "Float", "Integer", "Boolean".
const char *ExprTypeName(TExprType type);
// "opNot" ... "opGTE".
const char *OperatorName(TOperator op);

// Base of every node. The base value operations convert from the node's own ResultType and fail
// with "Cannot read %s as ..." where no conversion exists. Nothing is cached.
class TExpression
{
public:
    virtual ~TExpression() = default;
    virtual QByteArray StringValue();
    virtual double FloatValue();
    virtual qint32 IntegerValue();
    virtual bool BooleanValue();
    virtual TExprType ResultType() = 0;
};

using TExpressionPtr = std::unique_ptr<TExpression>;
// An owning list of parameter nodes.
using TParameterList = std::vector<TExpressionPtr>;

class TStringLiteral : public TExpression
{
public:
    explicit TStringLiteral(QByteArray value) : m_value(std::move(value)) {}
    QByteArray StringValue() override { return m_value; }
    TExprType ResultType() override { return ttString; }

private:
    QByteArray m_value;
};

class TFloatLiteral : public TExpression
{
public:
    explicit TFloatLiteral(double value) : m_value(value) {}
    double FloatValue() override { return m_value; }
    TExprType ResultType() override { return ttFloat; }

private:
    double m_value;
};

class TIntegerLiteral : public TExpression
{
public:
    explicit TIntegerLiteral(qint32 value) : m_value(value) {}
    qint32 IntegerValue() override { return m_value; }
    TExprType ResultType() override { return ttInteger; }

private:
    qint32 m_value;
};

class TBooleanLiteral : public TExpression
{
public:
    explicit TBooleanLiteral(bool value) : m_value(value) {}
    bool BooleanValue() override { return m_value; }
    TExprType ResultType() override { return ttBoolean; }

private:
    bool m_value;
};

// Every operator node: NOT, unary + and -, the binary operators opExp..opXor and the relational
// operators opEq..opGTE. What an operator does with operands of each type comes from one table;
// the classes below only say which operators they take.
class TOperation : public TExpression
{
public:
    QByteArray StringValue() override;
    double FloatValue() override;
    qint32 IntegerValue() override;
    bool BooleanValue() override;
    // Binary nodes work in the smaller type of their operands; relational ones are Boolean.
    TExprType ResultType() override;

protected:
    // right is null for a unary operator.
    TOperation(TOperator op, TExpressionPtr left, TExpressionPtr right);

private:
    bool compare();
    TOperator m_op;
    TExpressionPtr m_left, m_right;
};

// NOT, unary + and unary -. Construction with another operator raises
// "%s is not simple unary operator".
class TUnaryOp : public TOperation
{
public:
    TUnaryOp(TOperator op, TExpressionPtr operand);
};

// Operators opExp..opXor. Construction with another operator raises
// "%s is not a simple binary operator".
class TBinaryOp : public TOperation
{
public:
    TBinaryOp(TOperator op, TExpressionPtr left, TExpressionPtr right);
};

// Operators opEq..opGTE; always Boolean. Construction with another operator raises
// "%s is not relational operator".
class TRelationalOp : public TOperation
{
public:
    TRelationalOp(TOperator op, TExpressionPtr left, TExpressionPtr right);
};

// A node with an optional parameter list.
class TFunction : public TExpression
{
public:
    explicit TFunction(std::unique_ptr<TParameterList> params) : m_params(std::move(params)) {}
    int ParameterCount() const { return m_params ? int(m_params->size()) : 0; }
    TExpression *Param(int i) const { return (*m_params)[size_t(i)].get(); }

protected:
    std::unique_ptr<TParameterList> m_params; // may be null
};

// IF(condition, then, else): only the chosen branch is evaluated.
class TConditional : public TFunction
{
public:
    using TFunction::TFunction;
    QByteArray StringValue() override;
    double FloatValue() override;
    qint32 IntegerValue() override;
    bool BooleanValue() override;
    TExprType ResultType() override;

private:
    TExpression *rule();
};

// STRING(x), FLOAT(x), INTEGER(x), BOOLEAN(x).
class TTypeCast : public TFunction
{
public:
    TTypeCast(TExprType target, std::unique_ptr<TParameterList> params);
    QByteArray StringValue() override;
    double FloatValue() override;
    qint32 IntegerValue() override;
    bool BooleanValue() override;
    TExprType ResultType() override { return m_target; }

private:
    TExpression *operand();
    TExprType m_target;
};

enum TMathFunction : quint8 {
    mfTrunc,
    mfRound,
    mfAbs,
    mfArcTan,
    mfCos,
    mfExp,
    mfFrac,
    mfInt,
    mfLn,
    mfPi,
    mfSin,
    mfSqr,
    mfSqrt,
    mfPower,
};

class TMathExpression : public TFunction
{
public:
    TMathExpression(TMathFunction function, std::unique_ptr<TParameterList> params);
    double FloatValue() override;
    qint32 IntegerValue() override;
    TExprType ResultType() override;

private:
    void checkParameters();
    TMathFunction m_function;
};

enum TStringFunction : quint8 { sfUpper, sfLower, sfCopy, sfPos, sfLength };

class TStringExpression : public TFunction
{
public:
    TStringExpression(TStringFunction function, std::unique_ptr<TParameterList> params);
    QByteArray StringValue() override;
    qint32 IntegerValue() override;
    TExprType ResultType() override;

private:
    void checkParameters();
    TStringFunction m_function;
};

// Resolves identifiers the language does not know. name is upper-cased; a returned node takes
// over params (move it). Return null to leave the identifier unresolved.
using TIdentifierResolver = std::function<TExpressionPtr(void *context, const QByteArray &name,
                                                         std::unique_ptr<TParameterList> &params)>;

// Parses the whole text into a tree; EExpression on any syntax fault (nothing leaks). Nesting
// deeper than MaxExpressionDepth (or IFs nested deeper than MaxIfNesting) fails with
// "Expression nested too deeply".
TExpressionPtr BuildExpression(const QByteArray &text, const TIdentifierResolver &resolver = {},
                               void *context = nullptr);

constexpr int MaxExpressionDepth = 200;
// IF functions nested in each other's parameters.
constexpr int MaxIfNesting = 8;
