// The "Problem elements" of a syntax error: the two parts of the last split the parser tried.

#include "toolkit/expr/parser.h"
#include "toolkit/format/numformat.h"

#include <QLocale>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <random>
#include <utility>

using namespace kv::toolkit;

namespace {

class ExprProblem : public ::testing::Test
{
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Dutch, QLocale::Netherlands)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

// Message of a failed compile; empty when the text compiles or fails otherwise.
QString syntaxMessage(const QString& text)
{
    TYqParser p;
    // The id string is what the message names after "in", which expected() hard-codes as "Veld".
    p.setIdString(QStringLiteral("Veld"));
    // The ESyntaxError handler comes first, so a syntax error is returned even if the broader
    // handler would also match it. Any other parser error, or a successful compile, gives the
    // empty string.
    try {
        p.setExpression(text);
    } catch (const ESyntaxError& e) {
        return e.message();
    } catch (const EMathParserError&) {
    }
    return {};
}

// For root "2^3^2", left "2^3" and right "2" this gives "Error parsing expression:\r2^3^2\rin
// Veld\r\rProblem elements:\r2^3\r2". The Problem elements block is left out only when both parts
// are empty.
QString expected(const QString& root, const QString& left, const QString& right)
{
    QString m = QStringLiteral("Error parsing expression:\r%1\rin Veld").arg(root);
    if (!left.isEmpty() || !right.isEmpty())
        m += QStringLiteral("\r\rProblem elements:\r%1\r%2").arg(left, right);
    return m;
}

TEST_F(ExprProblem, NamesTheLastOccurrenceTriedNotTheFirst)
{
    struct Row
    {
        const char* text;
        const char* root;
        const char* left;
        const char* right;
    };
    // The root column is the text as the parser reports it, which for "foo" comes back
    // upper-cased.
    const Row rows[] = {
        // The scan moves on to the second '^': its left part cannot be a power.
        {"2^3^2", "2^3^2", "2^3", "2"},
        // Inside brackets the same; the outer text then splits with unbalanced parts.
        {"(2^3^2)", "(2^3^2)", "(2^3", "2)"},
        // A minus at the first position ends the search for a subtraction; the negation was tried last.
        {"-2-3", "-2-3", "", "2-3"},
        // Both commas of a two-argument function are tried; the splits inside the last one come after it.
        {"MAX(1,2^3^2,3)", "MAX(1,2^3^2,3)", "1,2^3", "2"},
        // No split at all: no problem elements.
        {"foo", "FOO", "", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(syntaxMessage(QString::fromLatin1(r.text)),
                  expected(QString::fromLatin1(r.root), QString::fromLatin1(r.left), QString::fromLatin1(r.right)))
            << r.text;
}

// Classification exactly as the rules state it, without memoising, recording every split as it is
// tried. Exponential, so only for short texts.
class TracingParser
{
public:
    // The order of the categories in each list given to anyOf is the order in which they are
    // tried, and that order decides which split is recorded last.
    enum Cat { Num, Br, Neg, Add, Sub, Mul, Div, Mod, Dvd, Pow, Fn1, Fn2 };

    // Outer brackets are stripped only while their inside is valid. Because tried() overwrites on
    // every attempt anywhere in the recursion, the pair returned is the last split attempted, not
    // the first one that failed. At the root Br is left out and Fn1 precedes Fn2, whereas valid()
    // tries Fn2 first and includes Br.
    std::pair<QString, QString> lastSplit(const QString& text)
    {
        m_left.clear();
        m_right.clear();
        QString root = text;
        while (root.size() >= 2 && root.front() == QLatin1Char('(') && root.back() == QLatin1Char(')')
               && valid(root.mid(1, root.size() - 2)))
            root = root.mid(1, root.size() - 2);
        anyOf(root, {Num, Neg, Add, Sub, Mul, Div, Mod, Dvd, Pow, Fn1, Fn2});
        return {m_left, m_right};
    }

private:
    bool valid(const QString& s) { return anyOf(s, {Num, Neg, Add, Sub, Mul, Div, Mod, Dvd, Pow, Fn2, Fn1, Br}); }

    bool anyOf(const QString& s, std::initializer_list<Cat> cats)
    {
        for (Cat c : cats)
            if (fits(s, c))
                return true;
        return false;
    }

    void tried(const QString& l, const QString& r)
    {
        m_left = l;
        m_right = r;
    }

    static bool balanced(const QString& s) { return s.count(QLatin1Char('(')) == s.count(QLatin1Char(')')); }

    // Occurrences of sym are taken from left to right, and the split succeeds at the first one
    // whose parts are balanced and fit their lists. For "2^3^2" the split "2"|"3^2" fails because
    // powS has no Pow, and so does "2^3"|"2", which leaves "2^3" and "2" recorded.
    bool split(const QString& s, const QString& sym, std::initializer_list<Cat> left, std::initializer_list<Cat> right)
    {
        for (qsizetype i = s.indexOf(sym); i >= 0; i = s.indexOf(sym, i + 1)) {
            // A symbol at position 0 ends the whole scan instead of skipping to the next
            // occurrence. For "-2-3" the Sub case therefore records nothing, and the negation's
            // ("", "2-3") stays the last split.
            if (i == 0)
                return false;
            if (i + sym.size() >= s.size())
                continue;
            const QString l = s.left(i);
            const QString r = s.mid(i + sym.size());
            // The split is recorded before the balance check, so unbalanced parts such as "(2^3"
            // and "2)" can be the ones reported.
            tried(l, r);
            if (balanced(l) && balanced(r) && anyOf(l, left) && anyOf(r, right))
                return true;
        }
        return false;
    }

    bool fits(const QString& s, Cat c)
    {
        // These lists encode precedence and associativity. A '+' left part may not be an addition,
        // so "1+2+3" succeeds at the first '+' with "2+3" on the right. The right of '-' excludes
        // Add, Sub and Neg. powS allows only atoms, so an unbracketed chained power never fits.
        const auto addL = {Num, Br, Neg, Sub, Mul, Div, Mod, Dvd, Pow, Fn1, Fn2};
        const auto addR = {Num, Br, Add, Sub, Mul, Div, Mod, Dvd, Pow, Fn1, Fn2};
        const auto subR = {Num, Br, Mul, Div, Mod, Dvd, Pow, Fn1, Fn2};
        const auto mulL = {Num, Br, Neg, Div, Mod, Dvd, Pow, Fn1, Fn2};
        const auto mulR = {Num, Br, Mul, Div, Mod, Dvd, Pow, Fn1, Fn2};
        const auto qR = {Num, Br, Pow, Fn1, Fn2};
        const auto powS = {Num, Br, Fn1, Fn2};
        switch (c) {
        case Num: {
            if (s == QLatin1String("PI") || s == QLatin1String("-PI"))
                return true;
            double v = 0;
            return flexTryStrToFloatDouble(s, v);
        }
        case Br:
            return s.size() >= 2 && s.front() == QLatin1Char('(') && s.back() == QLatin1Char(')')
                   && valid(s.mid(1, s.size() - 2));
        // A negation records an empty left part and takes only a bracket, power or function as
        // operand, so "-2-3" fails here with "2-3" as the right part.
        case Neg:
            if (s.size() < 2 || s.front() != QLatin1Char('-'))
                return false;
            tried(QString(), s.mid(1));
            return anyOf(s.mid(1), {Br, Pow, Fn1, Fn2});
        case Add: return split(s, QStringLiteral("+"), addL, addR);
        case Sub: return split(s, QStringLiteral("-"), addL, subR);
        case Mul: return split(s, QStringLiteral("*"), mulL, mulR);
        case Div: return split(s, QStringLiteral("DIV"), mulL, qR);
        case Mod: return split(s, QStringLiteral("MOD"), mulL, qR);
        case Dvd: return split(s, QStringLiteral("/"), mulL, qR);
        case Pow: return split(s, QStringLiteral("^"), powS, powS);
        case Fn1:
        case Fn2: {
            // The name is the text before the first '(', and the arguments run up to the final
            // ')'. A value of k <= 0 rejects texts with no '(' or with '(' at the start.
            const qsizetype k = s.indexOf(QLatin1Char('('));
            if (k <= 0 || s.back() != QLatin1Char(')'))
                return false;
            const QString name = s.left(k);
            const QString inner = s.mid(k + 1, s.size() - k - 2);
            if (c == Fn1)
                return name == QLatin1String("SIN") && valid(inner);
            if (name != QLatin1String("MAX"))
                return false;
            // Each comma not at either end is tried in turn. In "MAX(1,2^3^2,3)" the second comma
            // is tried last, and validating its left part "1,2^3^2" then records "1,2^3" and "2".
            for (qsizetype i = inner.indexOf(QLatin1Char(',')); i >= 0; i = inner.indexOf(QLatin1Char(','), i + 1)) {
                if (i == 0 || i == inner.size() - 1)
                    continue;
                tried(inner.left(i), inner.mid(i + 1));
                if (valid(inner.left(i)) && valid(inner.mid(i + 1)))
                    return true;
            }
            return false;
        }
        }
        return false;
    }

    QString m_left;
    QString m_right;
};

// The fixed seed makes every run build the same texts. Tokens listed twice are drawn twice as
// often.
TEST_F(ExprProblem, AgreesWithTheLiteralProcedureOnRandomFailures)
{
    const char* tokens[] = {"1", "2", "0,5", "PI", "-", "-", "+", "*", "/", "^", "^", "DIV", "MOD",
                            "(", ")", "(", ")", "MAX(", "SIN(", ",", "1E-1"};
    std::mt19937 gen(4711);
    std::uniform_int_distribution<int> pick(0, int(std::size(tokens)) - 1);
    std::uniform_int_distribution<int> len(2, 7);
    int failures = 0;
    for (int n = 0; n < 6000; ++n) {
        QString s;
        const int l = len(gen);
        for (int i = 0; i < l; ++i)
            s += QString::fromLatin1(tokens[pick(gen)]);
        if (s.count(QLatin1Char('(')) != s.count(QLatin1Char(')')))
            continue;
        TYqParser p;
        try {
            p.setExpression(s);
            continue;
        } catch (const ESyntaxError& e) {
            ++failures;
            const auto [left, right] = TracingParser().lastSplit(s);
            // No id string is set here, so the expected tail follows "\rin " directly. ASSERT
            // stops at the first mismatch and prints both the text and the message.
            const QString tail = left.isEmpty() && right.isEmpty()
                                     ? QString()
                                     : QStringLiteral("\r\rProblem elements:\r%1\r%2").arg(left, right);
            ASSERT_TRUE(e.message().endsWith(QStringLiteral("\rin ") + tail)) << s.toStdString() << " | "
                                                                            << e.message().toStdString();
        } catch (const EMathParserError&) {
            continue;
        }
    }
    // Requiring more than a thousand syntax errors among the 6000 texts keeps the comparison from
    // passing with too few cases.
    EXPECT_GT(failures, 1000);
}

} // namespace
