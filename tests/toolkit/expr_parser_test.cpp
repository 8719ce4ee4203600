/*
 * Tests TYqParser in two stages: setExpression compiles the text, throwing a typed error or
 * reporting it to OnParserError, and value() evaluates it, throwing EMathError on arithmetic
 * failures. A table fixes precedence, number formats, functions and errors; generated chains and
 * nestings probe the depth and complexity limits. The tests also check message texts, the error
 * and variable handlers, and the time taken. LiteralParser is a slow reference that applies the
 * split rules literally, and the last test checks that both parsers accept the same random
 * formulas and agree on their values.
 */
#include "toolkit/expr/parser.h"
#include "toolkit/format/numformat.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <optional>
#include <random>

using namespace kv::toolkit;

namespace {

class ExprParser : public ::testing::Test
{
protected:
    // A Dutch default locale makes ',' the decimal separator, as the cases "1,5+2" and
    // "MAX(1,5,2)" need. TearDown restores the C locale so that tests which run later are not
    // affected.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Math is never produced by compileError; it marks cases that compile and then fail only in
// value().
enum class Err { None, Blanks, Brackets, Syntax, Nestings, Complex, Math };

struct Case
{
    const char* expr;
    double value;
    Err err = Err::None;
};

// Turns the compile-time exception type into an Err. Exceptions of any other type propagate to the
// test.
Err compileError(TYqParser& p, const QString& text)
{
    try {
        p.setExpression(text);
    } catch (const EExpressionHasBlanks&) {
        return Err::Blanks;
    } catch (const EMissMatchingBracket&) {
        return Err::Brackets;
    } catch (const ESyntaxError&) {
        return Err::Syntax;
    } catch (const ETooManyNestings&) {
        return Err::Nestings;
    } catch (const EExpressionTooComplex&) {
        return Err::Complex;
    }
    return Err::None;
}

// chain(3, "+") gives "1+1+1", and chain(21, "-") evaluates to 1-20 = -19.
QString chain(int terms, const char* op, const char* term = "1")
{
    QStringList parts;
    for (int i = 0; i < terms; ++i)
        parts << QString::fromLatin1(term);
    return parts.join(QString::fromLatin1(op));
}

// nested(2, "SIN") gives "SIN(SIN(0))", so every depth evaluates to 0.
QString nested(int depth, const char* fn)
{
    QString s = QStringLiteral("0");
    for (int i = 0; i < depth; ++i)
        s = QString::fromLatin1(fn) + QLatin1Char('(') + s + QLatin1Char(')');
    return s;
}

// A balanced sum of 2^levels ones.
QString balanced(int levels)
{
    if (levels == 0)
        return QStringLiteral("1");
    const QString half = balanced(levels - 1);
    // Each level doubles the count: balanced(1) is "(1)+(1)", and balanced(6) sums to 64.
    return QLatin1Char('(') + half + QStringLiteral(")+(") + half + QLatin1Char(')');
}

// 200 terms: 10 bracketed groups of 10 products or quotients, the groups summed in a balanced tree.
QString longFormula(double* expected)
{
    QStringList groups;
    *expected = 0;
    for (int g = 0; g < 10; ++g) {
        QString text;
        double sum = 0;
        for (int i = 0; i < 10; ++i) {
            // Even i multiplies and odd i divides, and every fourth term is subtracted. For g = 0
            // the group starts "1*2+2/3+3*4-4/5".
            const double a = g + i + 1;
            const double b = i + 2;
            const double item = i % 2 ? a / b : a * b;
            const bool minus = i % 4 == 3;
            if (i > 0)
                text += minus ? QLatin1Char('-') : QLatin1Char('+');
            // a and b are whole numbers, so they print without a decimal separator and read the
            // same under any locale.
            text += QStringLiteral("%1%2%3").arg(a).arg(i % 2 ? QLatin1Char('/') : QLatin1Char('*')).arg(b);
            sum += minus ? -item : item;
        }
        groups << QLatin1Char('(') + text + QLatin1Char(')');
        *expected += sum;
    }
    // Groups are bracketed in pairs, level by level, and an odd one out is carried up unchanged:
    // 10, 5, 3, 2, 1 groups.
    while (groups.size() > 1) {
        QStringList next;
        for (int i = 0; i + 1 < groups.size(); i += 2)
            next << QLatin1Char('(') + groups[i] + QLatin1Char('+') + groups[i + 1] + QLatin1Char(')');
        if (groups.size() % 2)
            next << groups.last();
        groups = next;
    }
    return groups.first();
}

} // namespace

TEST_F(ExprParser, EvaluatesTheTableOfCases)
{
    // Among the expected results: DIV and MOD bind tighter than * and /, so "3*5DIV2" is 3*(5DIV2)
    // = 6 and "8DIV3/2" is (8DIV3)/2 = 1. A power cannot be an operand of another power. A leading
    // minus is accepted only before a bracket, function, power or number.
    const Case cases[] = {
        // precedence and associativity
        {"10-4-3", 3}, {"2^3^2", 0, Err::Syntax}, {"(2^3)^2", 64},
        {"-2-3", 0, Err::Syntax}, {"+1+2", 0, Err::Syntax}, {"(-2)-3", -5}, {"0-2-3", -5},
        {"-2^2", -4}, {"2*-3", -6}, {"2*-(3)", 0, Err::Syntax}, {"1+-(2)", 0, Err::Syntax},
        {"2^-(1)", 0, Err::Syntax}, {"2*-SIN(0)", 0, Err::Syntax}, {"2*-(3)*4", -24},
        {"1--2", 3}, {"1+-2", -1}, {"2++3", 5}, {"-(1+2)*3", -9}, {"-(1+2)+3", 0},
        {"3*5DIV2", 6}, {"2*3MOD2", 2}, {"10*7MOD4", 30}, {"8DIV2*3", 12}, {"8/4*2", 4}, {"8DIV3/2", 1},
        {"100/10/10", 1}, {"7DIV-2", -3}, {"1+2*3", 7}, {"(1+2)*3", 9}, {"2*3+4*5", 26}, {"2*-2^2", 8},
        // blanks and brackets
        {"7 DIV 2", 0, Err::Blanks}, {"  7DIV2  ", 3}, {"(1", 0, Err::Brackets}, {")1+2(", 0, Err::Syntax},
        {"((3))", 3}, {"(1)+(2)", 3}, {"((((((((((((((((((((((((1))))))))))))))))))))))))", 1}, {"2*((3))", 6},
        // DIV, MOD and powers
        {"7DIV2", 3}, {"-7MOD2", -1}, {"7.9DIV2", 3}, {"7mod-3", 1},
        {"2^2.5", std::pow(2.0, 2.5)}, {"2^-1", 0.5}, {"2^(-1)", 0.5}, {"2^3", 8}, {"2^0", 1}, {"0^0", 1},
        {"2^(1+1)", 4}, {"(1+2)^(1+1)", 9}, {"2^(0,5)", std::sqrt(2.0)}, {"(-2)^3", -8}, {"3^4", 81},
        // numbers in either separator, exponents
        {"1,5+2", 3.5}, {"1.5+2", 3.5}, {"1,5E2", 150}, {"2*1E+5", 200000}, {"1E-5-1", 1e-5 - 1}, {"1,5,2", 0, Err::Syntax},
        {"2PI", 0, Err::Syntax}, {"PI*-1", -M_PI}, {"-PI", -M_PI},
        // functions
        {"sin(pi/2)", 1}, {"COS(PI)", -1}, {"ARCTAN(1)*4", M_PI}, {"MAX(3,4)^2", 16},
        {"MAX(1,5,2)", 5.2}, {"MAX(1,5,2,5)", 2.5}, {"MAX(1,5+2,3)", 7.3}, {"MAX(MIN(1,2),MAX(3,4))", 4},
        {"MIN(-1,-2)", -2}, {"MAX(1)", 0, Err::Syntax}, {"SIN()", 0, Err::Syntax}, {"MIN(1;2)", 0, Err::Syntax},
        {"foo(1)", 0, Err::Syntax}, {"SIN(1)(2)", 0, Err::Syntax}, {"SINH(1)", std::sinh(1.0)}, {"COSH(1)", std::cosh(1.0)},
        {"HEAV(0)", 1}, {"HEAV(-1)", 0}, {"SIGN(-0,5)", -1}, {"SIGN(0)", 0}, {"ZERO(0)", 0}, {"ZERO(-0,1)", 1},
        {"PH(0)", 0}, {"PH(1)", (1 / 0.6366197723675814 - 2) * 6.283185307179586}, {"RND(0)", 0},
        {"SQRT(16)+ABS(-3)+EXP(0)+LN(1)+TAN(0)", 8}, {"-SIN(PI/2)", -1}, {"-(2)", -2},
        // arithmetic failures are reported, never fatal
        {"1/0", 0, Err::Math}, {"0/0", 0, Err::Math}, {"LN(0)", 0, Err::Math}, {"LN(-1)", 0, Err::Math},
        {"SQRT(-1)", 0, Err::Math}, {"EXP(1000)", 0, Err::Math}, {"7MOD0", 0, Err::Math}, {"7DIV0", 0, Err::Math},
        {"(-8)^(1/3)", 0, Err::Math}, {"0^-1", 0, Err::Math}, {"1E300*1E300", 0, Err::Math},
        {"1E19DIV1", 0, Err::Math}, {"(0-9223372036854775807-1)DIV-1", 0, Err::Math},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        TYqParser p;
        const Err err = compileError(p, QString::fromLatin1(c.expr));
        // Math cases must compile cleanly and throw only when evaluated.
        if (c.err == Err::Math) {
            ASSERT_EQ(err, Err::None);
            EXPECT_THROW(p.value(), EMathError);
        } else if (c.err != Err::None) {
            EXPECT_EQ(err, c.err);
            // A rejected expression must leave no compiled operations behind.
            EXPECT_EQ(p.operationCount(), 0);
        } else {
            ASSERT_EQ(err, Err::None);
            // The tolerance is relative, 1e-12 of the expected value, with an absolute floor of
            // 1e-12 for values near zero.
            EXPECT_NEAR(static_cast<double>(p.value()), c.value, 1e-12 * std::max(1.0, std::fabs(c.value)));
        }
    }
}

TEST_F(ExprParser, EnforcesDepthAndWidthLimits)
{
    struct Limit
    {
        QString expr;
        Err err;
        double value;
    };
    // A chain of binary operators accepts 21 operands and rejects 22. Twenty nested calls pass and
    // 21 do not. A balanced sum of 64 ones is accepted, while 128 counts as too complex. Three
    // thousand redundant brackets still compile, so bracket depth alone is not limited.
    const Limit limits[] = {
        {chain(21, "+"), Err::None, 21}, {chain(22, "+"), Err::Nestings, 0},
        {chain(21, "-"), Err::None, -19}, {chain(22, "-"), Err::Nestings, 0},
        {chain(21, "*", "2"), Err::None, std::pow(2.0, 21)}, {chain(22, "*"), Err::Nestings, 0},
        {chain(21, "/"), Err::None, 1}, {chain(22, "DIV"), Err::Nestings, 0},
        {nested(20, "SIN"), Err::None, 0}, {nested(21, "SIN"), Err::Nestings, 0},
        {balanced(6), Err::None, 64}, {balanced(7), Err::Complex, 0},
        {QString(3000, QLatin1Char('(')) + QLatin1Char('1') + QString(3000, QLatin1Char(')')), Err::None, 1},
        {QStringLiteral("1+(") + QString(3000, QLatin1Char('(')) + QStringLiteral("1") + QString(3000, QLatin1Char(')'))
             + QLatin1Char(')'),
         Err::None, 2},
        {chain(400, "-", "2*3"), Err::Nestings, 0},
    };
    for (const Limit& l : limits) {
        SCOPED_TRACE(l.expr.left(80).toStdString());
        TYqParser p;
        EXPECT_EQ(compileError(p, l.expr), l.err);
        if (l.err == Err::None) {
            EXPECT_DOUBLE_EQ(static_cast<double>(p.value()), l.value);
        }
    }
}

TEST_F(ExprParser, SyntaxMessageNamesExpressionFieldAndProblemElements)
{
    TYqParser p;
    p.setObjectName(QStringLiteral("Parser1"));
    try {
        p.setExpression(QStringLiteral("2^3^2"));
        FAIL() << "no exception";
    } catch (const ESyntaxError& e) {
        // Lines are separated by '\r'. The message names the parser's objectName and lists the
        // elements that failed to parse.
        EXPECT_EQ(e.message(), QStringLiteral("Error parsing expression:\r2^3^2\rin Parser1\r\rProblem elements:\r2^3\r2"));
    }
    // Once IdString is set, it replaces the object name in the message. The expression is echoed
    // in upper case.
    p.setIdString(QStringLiteral("Stdperfust"));
    try {
        p.setExpression(QStringLiteral("foo"));
        FAIL() << "no exception";
    } catch (const ESyntaxError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error parsing expression:\rFOO\rin Stdperfust"));
    }
    const std::pair<QString, QString> fixed[] = {
        {QStringLiteral("1 +2"), QStringLiteral("Expression has blanks")},
        {QStringLiteral("((1)"), QStringLiteral("Missing brackets in expression")},
        {chain(22, "+"), QStringLiteral("Expression contains too many nestings")},
        {balanced(7), QStringLiteral("Expression is too complex")},
    };
    // The other compile errors carry fixed texts without the expression; all of them derive from
    // EMathParserError.
    for (const auto& [expr, text] : fixed) {
        try {
            p.setExpression(expr);
            ADD_FAILURE() << expr.toStdString();
        } catch (const EMathParserError& e) {
            EXPECT_EQ(e.message(), text);
        }
    }
}

TEST_F(ExprParser, ErrorHandlerTakesCompileFailuresAndLeavesNoOperations)
{
    TYqParser p;
    p.setExpression(QStringLiteral("1+2"));
    ASSERT_EQ(p.value(), 3);
    QString seen;
    // With OnParserError installed, setExpression reports the failure to the handler instead of
    // throwing.
    p.setOnParserError([&](QObject* sender, const std::exception& e) {
        EXPECT_EQ(sender, &p);
        seen = QString::fromUtf8(e.what());
    });
    EXPECT_NO_THROW(p.setExpression(QStringLiteral("1+")));
    EXPECT_TRUE(seen.startsWith(QStringLiteral("Error parsing expression:")));
    // The failed compile also discards the earlier "1+2", so value() gives 0; an empty expression
    // gives 0 too.
    EXPECT_EQ(p.value(), 0);
    p.setExpression(QString());
    EXPECT_EQ(p.value(), 0);
}

TEST_F(ExprParser, AsksTheVariableHandlerButKnowsNoVariables)
{
    TYqParser p;
    QStringList asked;
    // The handler sees the upper-cased name. Even when it answers ok = true, the name is not
    // accepted as a variable, so compiling still fails.
    p.setOnCheckVariable([&](QObject*, const QString& name, bool& ok, bool&) {
        asked << name;
        ok = true;
    });
    EXPECT_THROW(p.setExpression(QStringLiteral("2*Width")), ESyntaxError);
    EXPECT_TRUE(asked.contains(QStringLiteral("WIDTH")));
}

TEST_F(ExprParser, InvariantNumberFormatReadsOnlyThePoint)
{
    TYqParser p;
    p.setInvariantNumberformat(true);
    p.setExpression(QStringLiteral("1.5*2"));
    EXPECT_EQ(p.value(), 3);
    // In invariant mode only '.' separates decimals, so the comma of the Dutch locale becomes a
    // syntax error.
    EXPECT_THROW(p.setExpression(QStringLiteral("1,5*2")), ESyntaxError);
}

TEST_F(ExprParser, LongFormulaCompilesAndEvaluatesFast)
{
    double expected = 0;
    const QString formula = longFormula(&expected);
    // Each group holds five products and five quotients, so 100 operators join 200 numbers.
    ASSERT_EQ(formula.count(QLatin1Char('*')) + formula.count(QLatin1Char('/')), 100); // 200 number terms

    const auto start = std::chrono::steady_clock::now();
    TYqParser p;
    p.setExpression(formula);
    const double v = static_cast<double>(p.value());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_NEAR(v, expected, 1e-9);
    // Bounds that tell linear from exponential work, with room for a loaded machine.
    EXPECT_LT(ms.count(), 2000);

    // A chain that a split-and-retry parser needs exponential time for: refused at once.
    const auto start2 = std::chrono::steady_clock::now();
    TYqParser q;
    // The chain is rejected by the nesting limit before any split is tried, which keeps the
    // rejection fast.
    EXPECT_THROW(q.setExpression(chain(400, "-", "2*3")), ETooManyNestings);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start2).count(), 2000);
}

namespace {

// The split-and-retry procedure exactly as the rules state it, memoised per (text, category); slow but
// literal. Values only: depth limits are left to the table tests.
class LiteralParser
{
public:
    // Var never matches, so any name that is not a number or function makes the reference reject
    // the text, as TYqParser does.
    enum Cat { Var, Num, Br, Neg, Add, Sub, Mul, Div, Mod, Dvd, Pow, Fn1, Fn2 };

    // valid also allows a fully bracketed text. root leaves Br out, so the test strips redundant
    // outer brackets before calling it.
    std::optional<double> valid(const QString& s) { return anyOf(s, {Num, Neg, Add, Sub, Mul, Div, Mod, Dvd, Pow, Fn2, Fn1, Br}); }

    std::optional<double> root(const QString& s) { return anyOf(s, {Num, Neg, Add, Sub, Mul, Div, Mod, Dvd, Pow, Fn1, Fn2}); }

private:
    // The first category in list order that fits decides the value, so the order of the lists
    // matters when several splits succeed.
    std::optional<double> anyOf(const QString& s, std::initializer_list<Cat> cats)
    {
        for (Cat c : cats)
            if (auto v = fits(s, c))
                return v;
        return std::nullopt;
    }

    // Failures are memoised too, as nullopt. Without this the nested retries would recompute the
    // same substrings again and again.
    std::optional<double> fits(const QString& s, Cat c)
    {
        const auto key = std::make_pair(s, static_cast<int>(c));
        if (auto it = m_memo.find(key); it != m_memo.end())
            return it->second;
        auto v = compute(s, c);
        m_memo[key] = v;
        return v;
    }

    // Only the counts of '(' and ')' are compared, so ")1(" counts as balanced; the Br and Fn
    // cases reject such text later.
    static bool balanced(const QString& s) { return s.count(QLatin1Char('(')) == s.count(QLatin1Char(')')); }

    template<typename F>
    std::optional<double> split(const QString& s, const QString& sym, std::initializer_list<Cat> left,
                                std::initializer_list<Cat> right, F op)
    {
        // Occurrences are tried left to right and the first one with both sides fitting wins. For
        // "10-4-3" the first '-' fails, because "4-3" is not allowed to the right of a minus. The
        // second succeeds as (10-4)-3 = 3.
        for (qsizetype i = s.indexOf(sym); i >= 0; i = s.indexOf(sym, i + 1)) {
            // An operator at the very start ends the search for this symbol, so "-2-3" has no Sub
            // split.
            if (i == 0)
                return std::nullopt;
            // An operator at the very end has no right operand.
            if (i + sym.size() >= s.size())
                continue;
            const QString l = s.left(i);
            const QString r = s.mid(i + sym.size());
            if (!balanced(l) || !balanced(r))
                continue;
            auto lv = anyOf(l, left);
            if (!lv)
                continue;
            auto rv = anyOf(r, right);
            if (!rv)
                continue;
            return op(*lv, *rv);
        }
        return std::nullopt;
    }

    std::optional<double> compute(const QString& s, Cat c)
    {
        static const QStringList fn1 = {QStringLiteral("SIN"), QStringLiteral("ABS")};
        static const QStringList fn2 = {QStringLiteral("MAX"), QStringLiteral("MIN")};
        // These lists encode precedence. The right side of '-' excludes Add and Sub, which makes
        // '-' left-associative; operands of '^' are atoms only, so "2^3^2" has no parse.
        const auto atomL = {Var, Num, Br, Neg, Sub, Mul, Div, Mod, Dvd, Pow, Fn1, Fn2};
        const auto addR = {Var, Num, Br, Add, Sub, Mul, Div, Mod, Dvd, Pow, Fn1, Fn2};
        const auto subR = {Var, Num, Br, Mul, Div, Mod, Dvd, Pow, Fn1, Fn2};
        const auto mulL = {Var, Num, Br, Neg, Div, Mod, Dvd, Pow, Fn1, Fn2};
        const auto mulR = {Var, Num, Br, Mul, Div, Mod, Dvd, Pow, Fn1, Fn2};
        const auto qR = {Var, Num, Br, Pow, Fn1, Fn2};
        const auto powS = {Var, Num, Br, Fn1, Fn2};
        // Truncates toward zero through long long, as DIV and MOD do with their operands.
        auto trunc = [](double x) { return static_cast<double>(static_cast<long long>(x)); };
        switch (c) {
        case Var: return std::nullopt;
        case Num: {
            if (s == QLatin1String("PI"))
                return M_PI;
            if (s == QLatin1String("-PI"))
                return -M_PI;
            double v;
            if (flexTryStrToFloatDouble(s, v))
                return v;
            return std::nullopt;
        }
        case Br:
            if (s.size() >= 2 && s.front() == QLatin1Char('(') && s.back() == QLatin1Char(')'))
                return valid(s.mid(1, s.size() - 2));
            return std::nullopt;
        case Neg:
            if (s.size() >= 2 && s.front() == QLatin1Char('-'))
                if (auto v = anyOf(s.mid(1), {Br, Var, Pow, Fn1, Fn2}))
                    return -*v;
            return std::nullopt;
        case Add: return split(s, QStringLiteral("+"), atomL, addR, [](double a, double b) { return a + b; });
        case Sub: return split(s, QStringLiteral("-"), atomL, subR, [](double a, double b) { return a - b; });
        case Mul: return split(s, QStringLiteral("*"), mulL, mulR, [](double a, double b) { return a * b; });
        // A zero divisor gives NaN, and the random test skips comparing non-finite expectations.
        case Div: return split(s, QStringLiteral("DIV"), mulL, qR, [&](double a, double b) { return b ? trunc(trunc(a) / trunc(b)) : NAN; });
        case Mod: return split(s, QStringLiteral("MOD"), mulL, qR, [&](double a, double b) { return b ? std::fmod(trunc(a), trunc(b)) : NAN; });
        case Dvd: return split(s, QStringLiteral("/"), mulL, qR, [](double a, double b) { return a / b; });
        case Pow: return split(s, QStringLiteral("^"), powS, powS, [](double a, double b) { return std::pow(a, b); });
        case Fn1:
        case Fn2: {
            const qsizetype k = s.indexOf(QLatin1Char('('));
            // k <= 0 rejects a bracket with no name in front of it, which Br handles instead.
            if (k <= 0 || s.back() != QLatin1Char(')'))
                return std::nullopt;
            const QString name = s.left(k);
            const QString inner = s.mid(k + 1, s.size() - k - 2);
            if (c == Fn1) {
                if (!fn1.contains(name))
                    return std::nullopt;
                auto v = valid(inner);
                if (!v)
                    return std::nullopt;
                return name == QLatin1String("SIN") ? std::sin(*v) : std::fabs(*v);
            }
            if (!fn2.contains(name))
                return std::nullopt;
            // Commas at either end of the argument text are skipped. The first comma with a valid
            // number on both sides is taken as the separator.
            for (qsizetype i = inner.indexOf(QLatin1Char(',')); i >= 0; i = inner.indexOf(QLatin1Char(','), i + 1)) {
                if (i == 0 || i == inner.size() - 1)
                    continue;
                auto a = valid(inner.left(i));
                auto b = a ? valid(inner.mid(i + 1)) : std::nullopt;
                if (a && b)
                    return name == QLatin1String("MAX") ? (*a >= *b ? *a : *b) : (*a >= *b ? *b : *a);
            }
            return std::nullopt;
        }
        }
        return std::nullopt;
    }

    // Memo cache keyed by the text and the category, as an int.
    std::map<std::pair<QString, int>, std::optional<double>> m_memo;
};

} // namespace

TEST_F(ExprParser, AgreesWithTheLiteralSplitProcedureOnRandomFormulas)
{
    // Tokens are glued without blanks, so "1" and "0,5" can merge into other numbers. "MAX(" and
    // "SIN(" open brackets that a ")" token may close.
    const char* tokens[] = {"1", "2", "3", "0,5", "1.5", "PI", "-", "-", "+", "*", "/", "^", "DIV", "MOD", "(", ")",
                            "(", ")", "MAX(", "SIN(", ",", "1E-1", "-2"};
    // A fixed seed makes every run generate the same 30000 formulas.
    std::mt19937 gen(12345);
    std::uniform_int_distribution<int> pick(0, std::size(tokens) - 1);
    std::uniform_int_distribution<int> len(1, 9);
    int accepted = 0;
    for (int n = 0; n < 30000; ++n) {
        QString s;
        const int l = len(gen);
        for (int i = 0; i < l; ++i)
            s += QString::fromLatin1(tokens[pick(gen)]);
        // Texts with unequal bracket counts are dropped before either parser sees them.
        if (s.count(QLatin1Char('(')) != s.count(QLatin1Char(')')))
            continue;
        LiteralParser ref;
        QString rootText = s;
        // Redundant outer brackets are peeled while their inside is valid, so that "((3))" reaches
        // root as "3".
        while (rootText.size() >= 2 && rootText.front() == QLatin1Char('(') && rootText.back() == QLatin1Char(')')
               && ref.valid(rootText.mid(1, rootText.size() - 2)))
            rootText = rootText.mid(1, rootText.size() - 2);
        const std::optional<double> expected = ref.root(rootText);

        TYqParser p;
        SCOPED_TRACE(s.toStdString());
        const Err err = compileError(p, s);
        // Accepting and rejecting must agree exactly; values are compared only for accepted
        // formulas.
        ASSERT_EQ(err == Err::None, expected.has_value());
        if (!expected)
            continue;
        ++accepted;
        double v;
        try {
            v = static_cast<double>(p.value());
        } catch (const EMathError&) {
            continue; // the reference does not check arithmetic
        }
        if (std::isfinite(*expected)) {
            EXPECT_NEAR(v, *expected, 1e-9 * std::max(1.0, std::fabs(*expected)));
        }
    }
    // Guards against a generator that produces almost only rejected formulas, which would leave
    // the value comparison empty.
    EXPECT_GT(accepted, 1000);
}
