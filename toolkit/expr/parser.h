#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>

namespace kv::toolkit {

// Compile failures of the expression parser.
class EMathParserError : public std::runtime_error
{
public:
    explicit EMathParserError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

class EExpressionHasBlanks : public EMathParserError
{
public:
    EExpressionHasBlanks();
};

class EMissMatchingBracket : public EMathParserError
{
public:
    EMissMatchingBracket();
};

class ESyntaxError : public EMathParserError
{
public:
    ESyntaxError(const QString& expression, const QString& idString, const QString& left, const QString& right);
};

class ETooManyNestings : public EMathParserError
{
public:
    ETooManyNestings();
};

class EExpressionTooComplex : public EMathParserError
{
public:
    EExpressionTooComplex();
};

class EParserInternalError : public EMathParserError
{
public:
    EParserInternalError();
};

// Arithmetic failures while a compiled expression is evaluated.
class EMathError : public std::runtime_error
{
public:
    enum Kind { ZeroDivide, InvalidOp, Overflow, DivByZero, IntOverflow };
    explicit EMathError(Kind kind);
    Kind kind() const { return m_kind; }
    QString message() const;

private:
    Kind m_kind;
};

using TParserExceptionEvent = std::function<void(QObject* sender, const std::exception& e)>;
using TOnCheckVariableEvent =
    std::function<void(QObject* sender, const QString& name, bool& checkOK, bool& varIsNull)>;

// Compiles a formula into a flat list of operations and evaluates it.
class TCustomParser : public QObject
{
    Q_OBJECT

public:
    using Function1 = double (*)(double);
    using Function2 = double (*)(double, double);

    explicit TCustomParser(QObject* owner = nullptr);
    ~TCustomParser() override;

    // Evaluates the compiled operations; 0 when there are none. Throws EMathError on arithmetic failures.
    long double value() const;

    QString expression() const { return m_expression; }
    // Compiles at once; throws an EMathParserError unless an error handler is set.
    void setExpression(const QString& expression);

    QString idString() const;
    void setIdString(const QString& id) { m_idString = id; }

    bool invariantNumberformat() const { return m_invariantNumberformat; }
    void setInvariantNumberformat(bool on) { m_invariantNumberformat = on; }

    void setOnParserError(TParserExceptionEvent handler) { m_onParserError = std::move(handler); }
    void setOnCheckVariable(TOnCheckVariableEvent handler) { m_onCheckVariable = std::move(handler); }

    // Number of compiled operations (for tests and diagnostics).
    int operationCount() const;

protected:
    void addFunctionOneParam(const QString& name, Function1 fn);
    void addFunctionTwoParam(const QString& name, Function2 fn);

private:
    friend class ExpressionCompiler;
    struct Program;

    void compile(const QString& text);

    QString m_expression;
    QString m_idString;
    bool m_invariantNumberformat = false;
    TParserExceptionEvent m_onParserError;
    TOnCheckVariableEvent m_onCheckVariable;
    QMap<QString, double> m_variables; // nothing in this program defines variables
    QMap<QString, Function1> m_functions1;
    QMap<QString, Function2> m_functions2;
    std::unique_ptr<Program> m_program;
};

// The parser with the standard functions.
class TYqParser : public TCustomParser
{
    Q_OBJECT

public:
    explicit TYqParser(QObject* owner = nullptr);
};

} // namespace kv::toolkit
