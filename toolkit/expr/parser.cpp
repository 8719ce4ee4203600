/*
 * Compiles an arithmetic expression string into a flat list of operations over one array of double
 * cells, and evaluates that list on demand. setExpression stores the text and calls compile, which
 * upper-cases and trims it, rejects inner blanks and unequal bracket counts, then hands it to
 * ExpressionCompiler. The compiler splits each text range at its loosest operator into a tree of
 * nodes, memoising every (range, category mask) result, and build walks that tree to give each
 * node a cell and emit operations deepest first. value then runs the operations in order, each
 * writing its own cell, and returns the root's cell; a failed parse is traced again by a slower
 * search only to name the problem parts in ESyntaxError.
 */
#include "toolkit/expr/parser.h"

#include "toolkit/format/numformat.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <unordered_map>
#include <vector>

namespace kv::toolkit {

// ---------------------------------------------------------------------------------------------
// Exceptions

EMathParserError::EMathParserError(const QString& message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{
}

EExpressionHasBlanks::EExpressionHasBlanks()
    : EMathParserError(QStringLiteral("Expression has blanks"))
{
}

EMissMatchingBracket::EMissMatchingBracket()
    : EMathParserError(QStringLiteral("Missing brackets in expression"))
{
}

// Parts are separated by '\r'; the "Problem elements" block is appended only when at least one of
// the two parts is non-empty, so a trace that never tried a split yields a message without it.
static QString syntaxMessage(const QString& expression, const QString& id, const QString& left, const QString& right)
{
    QString m = QStringLiteral("Error parsing expression:\r%1\rin %2").arg(expression, id);
    if (!left.isEmpty() || !right.isEmpty())
        m += QStringLiteral("\r\rProblem elements:\r%1\r%2").arg(left, right);
    return m;
}

ESyntaxError::ESyntaxError(const QString& expression, const QString& idString, const QString& left,
                           const QString& right)
    : EMathParserError(syntaxMessage(expression, idString, left, right))
{
}

ETooManyNestings::ETooManyNestings()
    : EMathParserError(QStringLiteral("Expression contains too many nestings"))
{
}

EExpressionTooComplex::EExpressionTooComplex()
    : EMathParserError(QStringLiteral("Expression is too complex"))
{
}

EParserInternalError::EParserInternalError()
    : EMathParserError(QStringLiteral("TYqParser internal error"))
{
}

static const char* mathErrorText(EMathError::Kind kind)
{
    switch (kind) {
    case EMathError::ZeroDivide: return "Floating point division by zero";
    case EMathError::InvalidOp: return "Invalid floating point operation";
    case EMathError::Overflow: return "Floating point overflow";
    case EMathError::DivByZero: return "Division by zero";
    case EMathError::IntOverflow: return "Integer overflow";
    }
    // Reached only for a value outside the enumerators, giving an empty message.
    return "";
}

EMathError::EMathError(Kind kind)
    : std::runtime_error(mathErrorText(kind))
    , m_kind(kind)
{
}

QString EMathError::message() const
{
    return QString::fromLatin1(mathErrorText(m_kind));
}

// ---------------------------------------------------------------------------------------------
// Compiled program: a flat list of operations over one array of double cells.

namespace {

// Negate, Square, Cube, Fourth and Function1 read only arg1.
enum class OpKind {
    Negate, Add, Subtract, Multiply, Divide, Mod, Div, IntPower, RealPower, Square, Cube, Fourth, Function1, Function2
};

// arg1, arg2 and result index Program::cells; arg2 is -1 when there is no second operand, and
// evaluate then uses 0 for it. fn1 and fn2 are set only for the function kinds.
struct Operation
{
    OpKind kind;
    int arg1;
    int arg2;
    int result;
    TCustomParser::Function1 fn1 = nullptr;
    TCustomParser::Function2 fn2 = nullptr;
};

// An operation may sit at most this many levels deep, counting the root operation as level one,
// and one level may hold at most kMaxOpsPerDepth operations; build enforces both.
constexpr int kMaxDepth = 20;
constexpr int kMaxOpsPerDepth = 50;
constexpr int kMaxRecursion = 400; // guards the stack; far beyond any expression the depth rule admits

[[noreturn]] void fail(EMathError::Kind kind)
{
    throw EMathError(kind);
}

// A NaN result becomes InvalidOp and an infinite one Overflow, so a product beyond the double
// range throws instead of returning infinity.
double checked(double r)
{
    if (std::isnan(r))
        fail(EMathError::InvalidOp);
    if (std::isinf(r))
        fail(EMathError::Overflow);
    return r;
}

// Truncates toward zero (2.9 gives 2, -2.9 gives -2) and accepts only results in [-2^63, 2^63);
// the negated test also rejects NaN, since every comparison with NaN is false, and both cases
// raise InvalidOp.
std::int64_t truncToInt64(double x)
{
    const double t = std::trunc(x);
    if (!(t >= -9223372036854775808.0 && t < 9223372036854775808.0))
        fail(EMathError::InvalidOp);
    return static_cast<std::int64_t>(t);
}

// Reads operands straight from the cell array by index. Every result that can leave the finite
// range passes through checked; negation cannot, so it is returned as is.
double evaluate(const Operation& op, const double* cells)
{
    const double x = cells[op.arg1];
    const double y = op.arg2 >= 0 ? cells[op.arg2] : 0.0;
    switch (op.kind) {
    case OpKind::Negate: return -x;
    case OpKind::Add: return checked(x + y);
    case OpKind::Subtract: return checked(x - y);
    case OpKind::Multiply: return checked(x * y);
    case OpKind::Divide:
        // 0/0 raises InvalidOp, any other x/0 raises ZeroDivide.
        if (y == 0)
            fail(x == 0 ? EMathError::InvalidOp : EMathError::ZeroDivide);
        return checked(x / y);
    case OpKind::Div:
    case OpKind::Mod: {
        // DIV and MOD work on the truncated 64-bit integers with C++ truncating division: -7 DIV 2
        // gives -3 and -7 MOD 2 gives -1, while 7.9 MOD 0.5 truncates the divisor to 0 and raises
        // DivByZero.
        const std::int64_t a = truncToInt64(x);
        const std::int64_t b = truncToInt64(y);
        if (b == 0)
            fail(EMathError::DivByZero);
        // The one quotient that does not fit in 64 bits, the minimum divided by -1, is reported as
        // IntOverflow.
        if (a == std::numeric_limits<std::int64_t>::min() && b == -1)
            fail(EMathError::IntOverflow);
        return op.kind == OpKind::Div ? static_cast<double>(a / b) : static_cast<double>(a % b);
    }
    case OpKind::IntPower: {
        // build picks IntPower only for integral constant exponents, so the truncation leaves n
        // unchanged there; zero to a negative power raises ZeroDivide rather than returning
        // infinity.
        const double n = std::trunc(y);
        if (x == 0 && n < 0)
            fail(EMathError::ZeroDivide);
        return checked(std::pow(x, n));
    }
    // A negative base with a fractional exponent makes pow return NaN, which checked turns into
    // InvalidOp; zero to a negative power is caught before the call.
    case OpKind::RealPower:
        if (x == 0 && y < 0)
            fail(EMathError::ZeroDivide);
        return checked(std::pow(x, y));
    case OpKind::Square: return checked(x * x);
    case OpKind::Cube: return checked(x * x * x);
    case OpKind::Fourth: return checked((x * x) * (x * x));
    case OpKind::Function1: return checked(op.fn1(x));
    case OpKind::Function2: return checked(op.fn2(x, y));
    }
    // Not reached for any defined OpKind.
    return 0;
}

// Standard functions. Domain errors are reported here so that they carry the right kind.
double fnTan(double x) { return std::tan(x); }
double fnSin(double x) { return std::sin(x); }
double fnCos(double x) { return std::cos(x); }
// Computed from exp directly, so a large |x| overflows to infinity and checked then raises
// Overflow.
double fnSinh(double x) { return (std::exp(x) - std::exp(-x)) / 2; }
double fnCosh(double x) { return (std::exp(x) + std::exp(-x)) / 2; }
double fnArctan(double x) { return std::atan(x); }
double fnExp(double x) { return std::exp(x); }
// LN(0) is reported as ZeroDivide and a negative argument as InvalidOp, both before std::log is
// called.
double fnLn(double x)
{
    if (x == 0)
        fail(EMathError::ZeroDivide);
    if (x < 0)
        fail(EMathError::InvalidOp);
    return std::log(x);
}
double fnSqrt(double x)
{
    if (x < 0)
        fail(EMathError::InvalidOp);
    return std::sqrt(x);
}
double fnAbs(double x) { return std::fabs(x); }
double fnHeav(double x) { return x >= 0 ? 1 : 0; }
double fnSign(double x) { return x < 0 ? -1 : x > 0 ? 1 : 0; }
double fnZero(double x) { return x == 0 ? 0 : 1; }
// Divides x by the first constant, subtracts the nearest integer and scales the remainder by the
// second constant, so the result is that constant times a fraction in [-0.5, 0.5].
double fnPh(double x)
{
    const double z = x / 0.6366197723675814;
    const double n = std::nearbyint(z); // halves to even
    return (z - n) * 6.283185307179586;
}
// One generator, seeded once from random_device, is shared by all calls; the result is trunc(x)
// times a uniform value in [0, 1), so RND(10.7) lies in [0, 10) and RND(-3) in (-3, 0].
double fnRnd(double x)
{
    static std::mt19937_64 gen{std::random_device{}()};
    std::uniform_real_distribution<double> dist(0.0, 1.0);
    return std::trunc(x) * dist(gen);
}
double fnMax(double x, double y) { return x >= y ? x : y; }
double fnMin(double x, double y) { return x >= y ? y : x; }

} // namespace

// The cell array holds, per tree node, a constant, a variable's value copied at build time, or an
// operation's result; it is mutable so the const value() can overwrite result cells on each run.
// resultSlot stays -1 until build sets it to the root's cell.
struct TCustomParser::Program
{
    std::vector<Operation> ops;
    mutable std::vector<double> cells;
    int resultSlot = -1;
};

// ---------------------------------------------------------------------------------------------
// Compiler
//
// A term fits exactly one category, decided by its loosest operator outside brackets: '+' (split at the
// first one, right-nested), '-' (split at the last one), '*' (first, right-nested), DIV/MOD/'/' (last),
// '^' (the only one). A sign at the first position is never an operator and ends the search for its
// own symbol. The categories each side may take follow the operator; a side that is a bracketed term is
// replaced by its inside. Results are memoised per (range, allowed categories), so parsing is linear in
// practice however the text is built.

class ExpressionCompiler
{
public:
    // Each bit is one category a term can take; the composite masks list what each side of an
    // operator accepts. For example "2*-X" fails because cMulRight has no cNeg, while "2*-3" still
    // parses, as the constant -3.
    enum Cat : unsigned {
        cNum = 1, cVar = 2, cBr = 4, cNeg = 8, cAdd = 16, cSub = 32, cMul = 64, cQ = 128, cPow = 256, cFn = 512,
        cAll = 1023,
        cAtom = cNum | cVar | cBr | cFn,
        cAddLeft = cAtom | cNeg | cSub | cMul | cQ | cPow,
        cAddRight = cAtom | cAdd | cSub | cMul | cQ | cPow,
        cSubRight = cAtom | cMul | cQ | cPow,
        cMulLeft = cAtom | cNeg | cQ | cPow,
        cMulRight = cAtom | cMul | cQ | cPow,
        cQLeft = cAtom | cNeg | cQ | cPow,
        cQRight = cAtom | cPow,
        // "-2" is a number, not a negation, because cNum is missing here; "-X^2" negates the
        // power, giving -(X^2).
        cNegOperand = cVar | cBr | cPow | cFn,
    };

    enum class NodeKind { Const, Var, Neg, Add, Sub, Mul, Div, Mod, Divide, Pow, Fn1, Fn2 };
    // a and b index child nodes in m_nodes, -1 for none; constant is used by Const, name by Var,
    // Fn1 and Fn2.
    struct Node
    {
        Node(NodeKind k, int left = -1, int right = -1, double c = 0)
            : kind(k), a(left), b(right), constant(c)
        {
        }
        NodeKind kind;
        int a;
        int b;
        double constant;
        QString name;
    };

    // Pairs each '(' with its ')' in one pass so later bracket tests are lookups; a ')' with no
    // open partner and an unclosed '(' keep -1. m_s refers to the caller's string, which must
    // outlive the compiler.
    ExpressionCompiler(TCustomParser& parser, const QString& text)
        : m_parser(parser)
        , m_s(text)
        , m_n(static_cast<int>(text.size()))
        , m_match(m_n, -1)
        , m_formatSettings(currentFormatSettings())
    {
        std::vector<int> stack;
        for (int i = 0; i < m_n; ++i) {
            if (m_s[i] == QLatin1Char('(')) {
                stack.push_back(i);
            } else if (m_s[i] == QLatin1Char(')') && !stack.empty()) {
                m_match[i] = stack.back();
                m_match[stack.back()] = i;
                stack.pop_back();
            }
        }
    }

    // Strips enclosing brackets with a valid inside, parses, checks the limits and builds the program.
    void compile(TCustomParser::Program& program, QString& rootText)
    {
        // (X) is valid exactly when X is, so the enclosing pairs go together or not at all.
        int b = 0;
        // b stays 0 when there was nothing to strip; when the stripped inside fails, the whole
        // text is used again so the error covers all of it.
        int e = m_n;
        stripBrackets(b, e);
        if (b == 0 || parse(b, e, cAll, 0) < 0) {
            b = 0;
            e = m_n;
        }
        rootText = m_s.mid(b, e - b);
        // Re-parsing a range already tried is only a memo lookup.
        const int root = parse(b, e, cAll, 0);
        if (root < 0) {
            // On failure the slow trace names the last two parts it tried, as [split[0], split[1])
            // and [split[2], split[3]).
            const std::array<int, 4> split = traceLastSplit();
            throw ESyntaxError(rootText, m_parser.idString(), m_s.mid(split[0], split[1] - split[0]),
                               m_s.mid(split[2], split[3] - split[2]));
        }
        build(program, root);
    }

private:
    // Positions of operator candidates at bracket depth 0, -1 where none; lastQ is whichever of
    // '/', DIV or MOD comes last, with its length (1 or 3) and node kind.
    struct Ops
    {
        int firstPlus = -1;
        int lastMinus = -1;
        int firstStar = -1;
        int lastQ = -1;
        int lastQLen = 1;
        NodeKind lastQKind = NodeKind::Divide;
        int firstCaret = -1;
    };

    // Removes a pair only when the '(' at b is matched by the ')' at e-1, so "(A)+(B)" stays whole
    // while "((A))" loses both pairs.
    void stripBrackets(int& b, int& e) const
    {
        while (e - b >= 2 && m_s[b] == QLatin1Char('(') && m_match[b] == e - 1) {
            ++b;
            --e;
        }
    }

    // Both '.' and ',' count, as either can be the decimal separator.
    bool isDigitOrSep(int i) const
    {
        const QChar c = m_s[i];
        return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char(',');
    }

    // A '+' or '-' is an operator only where the text before it can end a term.
    bool endsTerm(int i, int b) const
    {
        // There is nothing before the range start, so a sign at b is never binary.
        if (i < b)
            return false;
        const QChar c = m_s[i];
        if (isDigitOrSep(i) || c == QLatin1Char(')'))
            return true;
        // The sign in a number such as 1E-5 belongs to the exponent.
        if (c == QLatin1Char('E'))
            return false; // exponent sign
        // Looks at the three characters ending at i, so in "4DIV-2" the '-' after DIV is a sign.
        if (i - 2 >= b && (isWordAt(i - 2, i + 1, "DIV") || isWordAt(i - 2, i + 1, "MOD")))
            return false; // sign after an operator word
        // A letter or '_' can end a name; any other character, such as '*' in "2*-3", makes the
        // following sign unary.
        return c.isLetter() || c == QLatin1Char('_');
    }

    // Compares exactly three characters at i and requires them to lie before e; it does not look
    // at the characters around them.
    bool isWordAt(int i, int e, const char* word) const
    {
        if (i + 3 > e)
            return false;
        for (int k = 0; k < 3; ++k)
            if (m_s[i + k] != QLatin1Char(word[k]))
                return false;
        return true;
    }

    // Only characters at bracket depth 0 count, and parseUncached checks the results in this
    // order: first '+', last binary '-', first '*', last '/', DIV or MOD, first '^'. For "A-B-C"
    // lastMinus is the second '-', giving (A-B)-C.
    Ops scan(int b, int e) const
    {
        Ops ops;
        int depth = 0;
        for (int i = b; i < e; ++i) {
            const QChar c = m_s[i];
            if (c == QLatin1Char('(')) {
                ++depth;
            } else if (c == QLatin1Char(')')) {
                --depth;
            } else if (depth == 0) {
                if (c == QLatin1Char('+')) {
                    if (ops.firstPlus < 0 && i > b && endsTerm(i - 1, b))
                        ops.firstPlus = i;
                } else if (c == QLatin1Char('-')) {
                    if (i > b && endsTerm(i - 1, b))
                        ops.lastMinus = i;
                } else if (c == QLatin1Char('*')) {
                    if (ops.firstStar < 0)
                        ops.firstStar = i;
                } else if (c == QLatin1Char('/')) {
                    ops.lastQ = i;
                    ops.lastQLen = 1;
                    ops.lastQKind = NodeKind::Divide;
                } else if (c == QLatin1Char('^')) {
                    if (ops.firstCaret < 0)
                        ops.firstCaret = i;
                } else if (isWordAt(i, e, "DIV") || isWordAt(i, e, "MOD")) {
                    ops.lastQ = i;
                    ops.lastQLen = 3;
                    ops.lastQKind = m_s[i] == QLatin1Char('D') ? NodeKind::Div : NodeKind::Mod;
                    // Skips the remaining two letters of DIV or MOD so they are not scanned again.
                    i += 2;
                }
            }
        }
        return ops;
    }

    int addNode(Node node)
    {
        m_nodes.push_back(std::move(node));
        return static_cast<int>(m_nodes.size()) - 1;
    }

    int binary(NodeKind kind, int b, int p, int len, int e, unsigned leftMask, unsigned rightMask)
    {
        // Operands may not be empty, so an operator at b or ending at e fails the split.
        if (p <= b || p + len >= e)
            return -1; // a symbol at the first or last position
        const int l = parse(b, p, leftMask, m_recursion);
        if (l < 0)
            return -1;
        const int r = parse(p + len, e, rightMask, m_recursion);
        if (r < 0)
            return -1;
        return addNode(Node(kind, l, r));
    }

    // Recognises PI and -PI first, then rejects any range not starting like a number so names
    // never reach the converter. With invariantNumberformat the text is read as long double in
    // invariant format and rejected beyond the double range; otherwise the format settings
    // captured at construction are used.
    int number(int b, int e)
    {
        const QStringView t = QStringView(m_s).mid(b, e - b);
        if (t == QLatin1String("PI"))
            return addNode(Node(NodeKind::Const, -1, -1, M_PI));
        if (t == QLatin1String("-PI"))
            return addNode(Node(NodeKind::Const, -1, -1, -M_PI));
        const QChar c = t.front();
        if (!(c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char('.')
              || c == QLatin1Char(',')))
            return -1;
        double v = 0;
        if (m_parser.invariantNumberformat()) {
            long double lv = 0;
            if (!textToFloat(t, lv, FormatSettings::invariant()) || std::fabs(lv) > std::numeric_limits<double>::max())
                return -1;
            v = static_cast<double>(lv);
        } else if (!flexTryStrToFloatDouble(t, v, m_formatSettings)) {
            return -1;
        }
        return addNode(Node(NodeKind::Const, -1, -1, v));
    }

    int variable(int b, int e)
    {
        // A name starts with a letter and continues with letters, digits or '_'.
        if (!m_s[b].isLetter())
            return -1;
        for (int i = b; i < e; ++i)
            if (!(m_s[i].isLetterOrNumber() || m_s[i] == QLatin1Char('_')))
                return -1;
        const QString name = m_s.mid(b, e - b);
        bool checkOK = false;
        bool varIsNull = false;
        // The callback must set checkOK and the name must be in m_variables; with no callback
        // checkOK stays false and no variable is accepted.
        if (m_parser.m_onCheckVariable)
            m_parser.m_onCheckVariable(&m_parser, name, checkOK, varIsNull);
        if (!checkOK || !m_parser.m_variables.contains(name))
            return -1;
        Node n(NodeKind::Var);
        n.name = name;
        return addNode(n);
    }

    // A call is NAME(...) where the first '(' matches the final ')', so "SIN(X)*COS(X)" is not one
    // call; one-parameter names are checked before two-parameter ones.
    int function(int b, int e, unsigned mask)
    {
        if (!(mask & cFn) || !m_s[b].isLetter() || m_s[e - 1] != QLatin1Char(')'))
            return -1;
        int k = b;
        while (k < e && m_s[k] != QLatin1Char('('))
            ++k;
        if (k == b || k >= e || m_match[k] != e - 1)
            return -1;
        const QString name = m_s.mid(b, k - b);
        if (auto it = m_parser.m_functions1.constFind(name); it != m_parser.m_functions1.constEnd()) {
            const int arg = parse(k + 1, e - 1, cAll, m_recursion);
            if (arg < 0)
                return -1;
            Node n(NodeKind::Fn1, arg);
            n.name = name;
            return addNode(n);
        }
        if (m_parser.m_functions2.contains(name)) {
            // Each depth-0 comma with non-empty sides is tried in turn and the first where both
            // sides parse wins; when ',' is also a decimal separator, "MAX(1,5,2)" can split into
            // 1 and 5,2.
            int depth = 0;
            for (int c = k + 1; c < e - 1; ++c) {
                const QChar ch = m_s[c];
                if (ch == QLatin1Char('('))
                    ++depth;
                else if (ch == QLatin1Char(')'))
                    --depth;
                else if (ch == QLatin1Char(',') && depth == 0 && c > k + 1 && c < e - 2) {
                    const int l = parse(k + 1, c, cAll, m_recursion);
                    if (l < 0)
                        continue;
                    const int r = parse(c + 1, e - 1, cAll, m_recursion);
                    if (r < 0)
                        continue;
                    Node n(NodeKind::Fn2, l, r);
                    n.name = name;
                    return addNode(n);
                }
            }
        }
        return -1;
    }

    // Returns the node of the term [b, e) in one of the categories of `mask`, or -1.
    int parse(int b, int e, unsigned mask, int)
    {
        if (b >= e)
            return -1;
        // Packs the range into one index and shifts it left 10 bits for the mask, which never
        // exceeds cAll (1023); failures (-1) are memoised too, so no range and mask pair is parsed
        // twice.
        const std::uint64_t key =
            ((static_cast<std::uint64_t>(b) * (m_n + 1) + static_cast<std::uint64_t>(e)) << 10) | mask;
        if (auto it = m_memo.find(key); it != m_memo.end())
            return it->second;
        // Counts nested uncached calls; beyond kMaxRecursion the text is rejected as too deeply
        // nested.
        if (++m_recursion > kMaxRecursion)
            throw ETooManyNestings();
        const int result = parseUncached(b, e, mask);
        --m_recursion;
        m_memo.emplace(key, result);
        return result;
    }

    int parseUncached(int b, int e, unsigned mask)
    {
        // Whole-range constants and names are tried before any operator search.
        if (mask & cNum) {
            if (const int n = number(b, e); n >= 0)
                return n;
        }
        if (mask & cVar) {
            if (const int n = variable(b, e); n >= 0)
                return n;
        }

        const Ops ops = scan(b, e);
        const QChar first = m_s[b];
        // Once an operator of a category is present, the term must be of that category: a mask
        // without it, or a term starting with the same sign, yields -1 with no fallback, so "+1+2"
        // fails here.
        if (ops.firstPlus >= 0)
            return (mask & cAdd) && first != QLatin1Char('+')
                       ? binary(NodeKind::Add, b, ops.firstPlus, 1, e, cAddLeft, cAddRight)
                       : -1;
        if (ops.lastMinus >= 0)
            return (mask & cSub) && first != QLatin1Char('-')
                       ? binary(NodeKind::Sub, b, ops.lastMinus, 1, e, cAddLeft, cSubRight)
                       : -1;
        // Multiplication splits at the first '*', so "A*B*C" becomes A*(B*C) through cMulRight.
        if (ops.firstStar >= 0)
            return (mask & cMul) ? binary(NodeKind::Mul, b, ops.firstStar, 1, e, cMulLeft, cMulRight) : -1;
        // Quotients split at the last one, so "A/B/C" becomes (A/B)/C; the right side must be an
        // atom or a power.
        if (ops.lastQ >= 0)
            return (mask & cQ) ? binary(ops.lastQKind, b, ops.lastQ, ops.lastQLen, e, cQLeft, cQRight) : -1;

        // A leading minus before a bracketed term, a power or a function call negates it.
        if ((mask & cNeg) && first == QLatin1Char('-') && e - b > 1) {
            if (const int operand = parse(b + 1, e, cNegOperand, m_recursion); operand >= 0)
                return addNode(Node(NodeKind::Neg, operand));
        }
        // Both sides of '^' must be atoms, so "A^B^C" is rejected unless bracketed, as in
        // "(A^B)^C".
        if (ops.firstCaret >= 0)
            return (mask & cPow) ? binary(NodeKind::Pow, b, ops.firstCaret, 1, e, cAtom, cAtom) : -1;

        // The inside of a bracket may be any category again.
        if ((mask & cBr) && first == QLatin1Char('(') && m_match[b] == e - 1) {
            stripBrackets(b, e); // brackets add no depth
            return parse(b, e, cAll, m_recursion);
        }
        // Whatever is left can only be a function call.
        return function(b, e, mask);
    }

    // Assigns depths, checks the limits and emits the operations deepest first.
    void build(TCustomParser::Program& program, int root)
    {
        struct Item
        {
            int node;
            int depth;
            int order;
        };
        std::vector<Item> ops;
        // cellOf maps each node to its cell; perDepth counts operations per level.
        std::vector<int> cellOf(m_nodes.size(), -1);
        std::vector<int> perDepth(kMaxDepth + 2, 0);
        program.cells.clear();

        // An explicit stack replaces recursion; each popped node takes the next cell, constants
        // with their value and variables with a placeholder filled below. For "2*X+1", Add gets
        // cell 0, Mul cell 1, 2 cell 2, X cell 3 and 1 cell 4.
        std::vector<std::pair<int, int>> stack{{root, 0}};
        int order = 0;
        while (!stack.empty()) {
            const auto [id, depth] = stack.back();
            stack.pop_back();
            const Node& n = m_nodes[id];
            cellOf[id] = static_cast<int>(program.cells.size());
            program.cells.push_back(n.kind == NodeKind::Const ? n.constant : 0.0);
            if (n.kind == NodeKind::Const || n.kind == NodeKind::Var)
                continue;
            // The limits count only operation nodes; leaves never raise them.
            if (depth + 1 > kMaxDepth)
                throw ETooManyNestings();
            if (++perDepth[depth + 1] > kMaxOpsPerDepth)
                throw EExpressionTooComplex();
            ops.push_back({id, depth, order++});
            if (n.b >= 0)
                stack.emplace_back(n.b, depth + 1);
            stack.emplace_back(n.a, depth + 1); // left first in creation order
        }
        // Copies each variable's value as it is now; value() itself never rereads the variables.
        for (size_t i = 0; i < m_nodes.size(); ++i)
            if (cellOf[i] >= 0 && m_nodes[i].kind == NodeKind::Var)
                program.cells[cellOf[i]] = m_parser.m_variables.value(m_nodes[i].name);

        // Children are always one level deeper than their parent, so sorting by depth descending
        // runs every operand before its user, ties keeping visit order. For "2*X+1" with X at 3,
        // Mul runs first and writes 6 into cell 1, then Add writes 7 into cell 0.
        std::stable_sort(ops.begin(), ops.end(), [](const Item& x, const Item& y) {
            return x.depth != y.depth ? x.depth > y.depth : x.order < y.order;
        });
        program.ops.clear();
        program.ops.reserve(ops.size());
        for (const Item& item : ops) {
            const Node& n = m_nodes[item.node];
            // Negate is a placeholder that the switch overwrites.
            Operation op{OpKind::Negate, cellOf[n.a], n.b >= 0 ? cellOf[n.b] : -1, cellOf[item.node]};
            switch (n.kind) {
            case NodeKind::Neg: op.kind = OpKind::Negate; break;
            case NodeKind::Add: op.kind = OpKind::Add; break;
            case NodeKind::Sub: op.kind = OpKind::Subtract; break;
            case NodeKind::Mul: op.kind = OpKind::Multiply; break;
            case NodeKind::Divide: op.kind = OpKind::Divide; break;
            case NodeKind::Div: op.kind = OpKind::Div; break;
            case NodeKind::Mod: op.kind = OpKind::Mod; break;
            case NodeKind::Pow: {
                const Node& ex = m_nodes[n.b];
                op.kind = OpKind::RealPower;
                // An integral constant exponent picks a specialised kind: 2, 3 and 4 become plain
                // multiplications, others such as -2 use IntPower, and X^2.5 stays RealPower.
                if (ex.kind == NodeKind::Const && std::trunc(ex.constant) == ex.constant) {
                    if (ex.constant == 2)
                        op.kind = OpKind::Square;
                    else if (ex.constant == 3)
                        op.kind = OpKind::Cube;
                    else if (ex.constant == 4)
                        op.kind = OpKind::Fourth;
                    else
                        op.kind = OpKind::IntPower;
                }
                // These read only arg1, so the exponent cell is dropped.
                if (op.kind == OpKind::Square || op.kind == OpKind::Cube || op.kind == OpKind::Fourth)
                    op.arg2 = -1;
                break;
            }
            case NodeKind::Fn1:
                op.kind = OpKind::Function1;
                op.fn1 = m_parser.m_functions1.value(n.name);
                break;
            case NodeKind::Fn2:
                op.kind = OpKind::Function2;
                op.fn2 = m_parser.m_functions2.value(n.name);
                break;
            // Const and Var never become operations, so nodes from parse do not reach this.
            default: throw EParserInternalError();
            }
            program.ops.push_back(op);
        }
        // A lone constant or variable produces no operations and its own cell is the result.
        program.resultSlot = cellOf[root];
    }

    TCustomParser& m_parser;
    const QString& m_s;
    const int m_n;
    // Partner bracket index for each position, or -1.
    std::vector<int> m_match;
    const FormatSettings m_formatSettings;
    std::vector<Node> m_nodes;
    // Maps a (range, mask) key to a node index or -1.
    std::unordered_map<std::uint64_t, int> m_memo;
    // Current nesting of uncached parse calls.
    int m_recursion = 0;

    // The error message names the two parts of the last split tried when each operator is looked for
    // from the left and every later occurrence is tried in turn, as the user's manual describes the
    // parser. The fast path above decides in one step, so a failed text is traced again that way.
    enum Try { tVar, tNum, tBr, tNeg, tAdd, tSub, tMul, tDiv, tMod, tDivide, tPow, tFn1, tFn2 };
    // A context says where a part stands (root, bracket inside, a side of an operator, a negation
    // operand); tries gives each context the kinds in the order the trace tests them.
    enum Context { xRoot, xTerm, xAddLeft, xAddRight, xSubRight, xMulLeft, xMulRight, xQRight, xPowLeft, xPowRight,
                   xNegOperand, xCount };

    static const std::vector<Try>& tries(Context x)
    {
        static const std::vector<Try> orders[xCount] = {
            {tVar, tNum, tNeg, tAdd, tSub, tMul, tDiv, tMod, tDivide, tPow, tFn1, tFn2},
            {tNum, tVar, tNeg, tAdd, tSub, tMul, tDiv, tMod, tDivide, tPow, tFn2, tFn1, tBr},
            {tVar, tNum, tBr, tNeg, tSub, tMul, tDiv, tMod, tDivide, tPow, tFn1, tFn2},
            {tVar, tNum, tBr, tAdd, tSub, tMul, tDiv, tMod, tDivide, tPow, tFn1, tFn2},
            {tVar, tNum, tBr, tMul, tDiv, tMod, tDivide, tPow, tFn1, tFn2},
            {tVar, tNum, tBr, tNeg, tDiv, tMod, tDivide, tPow, tFn1, tFn2},
            {tVar, tNum, tBr, tMul, tDiv, tMod, tDivide, tPow, tFn1, tFn2},
            {tVar, tNum, tBr, tPow, tFn1, tFn2},
            {tVar, tNum, tBr, tFn1, tFn2},
            {tNum, tVar, tBr, tFn1, tFn2},
            {tBr, tVar, tPow, tFn1, tFn2},
        };
        return orders[x];
    }

    // splitInside records whether evaluating the entry tried a split, so a cache hit can restore
    // the last split it left.
    struct Traced
    {
        bool fits = false;
        bool splitInside = false;
        std::array<int, 4> lastSplit{};
    };

    std::array<int, 4> traceLastSplit()
    {
        // Prefix counts of '(' and ')' make balanced() a constant-time test.
        m_open.assign(m_n + 1, 0);
        m_close.assign(m_n + 1, 0);
        for (int i = 0; i < m_n; ++i) {
            m_open[i + 1] = m_open[i] + (m_s[i] == QLatin1Char('(') ? 1 : 0);
            m_close[i + 1] = m_close[i] + (m_s[i] == QLatin1Char(')') ? 1 : 0);
        }
        m_split = {0, 0, 0, 0};
        int b = 0;
        int e = m_n;
        // Outer brackets are stripped only while the inside still fits.
        while (e - b >= 2 && m_s[b] == QLatin1Char('(') && m_s[e - 1] == QLatin1Char(')') && fits(b + 1, e - 1, xTerm)) {
            ++b;
            --e;
        }
        fits(b, e, xRoot);
        // Stays all zeros when no split was tried, which gives two empty parts.
        return m_split;
    }

    bool fits(int b, int e, Context x)
    {
        // The depth and step caps bound the trace; beyond them a part is treated as not fitting.
        if (b >= e || m_traceDepth > kMaxRecursion || m_traceSteps > kMaxTraceSteps)
            return false;
        const std::uint64_t key = (static_cast<std::uint64_t>(b) * (m_n + 1) + static_cast<std::uint64_t>(e)) * xCount + x;
        if (auto it = m_traced.find(key); it != m_traced.end()) {
            // Replays the split the cached evaluation ended with, so m_split matches what a fresh
            // search would have left.
            if (it->second.splitInside) {
                m_split = it->second.lastSplit;
                ++m_splitCount;
            }
            return it->second.fits;
        }
        ++m_traceDepth;
        const int before = m_splitCount;
        bool ok = false;
        // The first kind in the context's order that fits decides.
        for (const Try t : tries(x)) {
            if (fitsAs(b, e, t)) {
                ok = true;
                break;
            }
        }
        --m_traceDepth;
        m_traced[key] = Traced{ok, m_splitCount != before, m_split};
        return ok;
    }

    void trySplit(int b, int p, int q, int e)
    {
        m_split = {b, p, q, e};
        ++m_splitCount;
        ++m_traceSteps;
    }

    // Compares counts only, so ")(" counts as balanced.
    bool balanced(int b, int e) const { return m_open[e] - m_open[b] == m_close[e] - m_close[b]; }

    bool splitAt(int b, int e, const char* symbol, Context left, Context right)
    {
        const QString sym = QString::fromLatin1(symbol);
        const int len = static_cast<int>(sym.size());
        // indexOf searches past e, so the loop condition stops at the range end; every later
        // occurrence is tried in turn.
        for (int p = static_cast<int>(m_s.indexOf(sym, b)); p >= 0 && p + len <= e;
             p = static_cast<int>(m_s.indexOf(sym, p + 1))) {
            if (p == b)
                return false; // a symbol at the first position ends the search
            if (p + len >= e)
                continue;
            // Each split is recorded before it is tested, so a failure leaves the last attempt in
            // m_split.
            trySplit(b, p, p + len, e);
            if (balanced(b, p) && balanced(p + len, e) && fits(b, p, left) && fits(p + len, e, right))
                return true;
        }
        return false;
    }

    bool fitsAs(int b, int e, Try t)
    {
        switch (t) {
        case tVar: return variable(b, e) >= 0;
        case tNum: return number(b, e) >= 0;
        case tBr:
            return e - b >= 2 && m_s[b] == QLatin1Char('(') && m_s[e - 1] == QLatin1Char(')')
                   && fits(b + 1, e - 1, xTerm);
        case tNeg:
            if (e - b < 2 || m_s[b] != QLatin1Char('-'))
                return false;
            // A negation is recorded as a split with an empty left part.
            trySplit(b, b, b + 1, e);
            return fits(b + 1, e, xNegOperand);
        case tAdd: return splitAt(b, e, "+", xAddLeft, xAddRight);
        case tSub: return splitAt(b, e, "-", xAddLeft, xSubRight);
        case tMul: return splitAt(b, e, "*", xMulLeft, xMulRight);
        case tDiv: return splitAt(b, e, "DIV", xMulLeft, xQRight);
        case tMod: return splitAt(b, e, "MOD", xMulLeft, xQRight);
        case tDivide: return splitAt(b, e, "/", xMulLeft, xQRight);
        case tPow: return splitAt(b, e, "^", xPowLeft, xPowRight);
        case tFn1:
        case tFn2: {
            // Unlike the fast path, the name ends at the first '(' without checking that it
            // matches the final ')'.
            int k = b;
            while (k < e && m_s[k] != QLatin1Char('('))
                ++k;
            if (k == b || k >= e || m_s[e - 1] != QLatin1Char(')'))
                return false;
            const QString name = m_s.mid(b, k - b);
            if (t == tFn1)
                return m_parser.m_functions1.contains(name) && fits(k + 1, e - 1, xTerm);
            if (!m_parser.m_functions2.contains(name))
                return false;
            for (int c = k + 1; c < e - 1; ++c) {
                if (m_s[c] != QLatin1Char(',') || c == k + 1 || c == e - 2)
                    continue;
                trySplit(k + 1, c, c + 1, e - 1);
                if (fits(k + 1, c, xTerm) && fits(c + 1, e - 1, xTerm))
                    return true;
            }
            return false;
        }
        }
        return false;
    }

    static constexpr int kMaxTraceSteps = 1000000;
    std::vector<int> m_open;
    std::vector<int> m_close;
    std::unordered_map<std::uint64_t, Traced> m_traced;
    std::array<int, 4> m_split{0, 0, 0, 0};
    int m_splitCount = 0;
    int m_traceSteps = 0;
    int m_traceDepth = 0;
};

// ---------------------------------------------------------------------------------------------
// TCustomParser

TCustomParser::TCustomParser(QObject* owner)
    : QObject(owner)
{
}

TCustomParser::~TCustomParser() = default;

// Falls back to objectName() when no id was set.
QString TCustomParser::idString() const
{
    return m_idString.isEmpty() ? objectName() : m_idString;
}

// 0 before any successful compile.
int TCustomParser::operationCount() const
{
    return m_program ? static_cast<int>(m_program->ops.size()) : 0;
}

void TCustomParser::addFunctionOneParam(const QString& name, Function1 fn)
{
    // One- and two-parameter names share one namespace, and registering a name twice throws.
    if (m_functions1.contains(name) || m_functions2.contains(name))
        throw EParserInternalError();
    m_functions1.insert(name, fn);
}

void TCustomParser::addFunctionTwoParam(const QString& name, Function2 fn)
{
    if (m_functions1.contains(name) || m_functions2.contains(name))
        throw EParserInternalError();
    m_functions2.insert(name, fn);
}

void TCustomParser::setExpression(const QString& expression)
{
    m_expression = expression;
    // The old program is dropped first, so an empty or failing expression leaves none and value()
    // returns 0.
    m_program.reset();
    if (expression.isEmpty())
        return;
    try {
        compile(expression);
    } catch (const std::exception& e) {
        m_program.reset();
        // Without a handler the exception is rethrown; with one, the handler receives it and
        // setExpression returns normally.
        if (!m_onParserError)
            throw;
        m_onParserError(this, e);
    }
}

void TCustomParser::compile(const QString& expression)
{
    // Upper-casing makes operator words and PI case-insensitive in the input; variable and
    // function names are then looked up in upper case, so only names stored that way can match.
    QString text = expression.toUpper();
    qsizetype b = 0;
    qsizetype e = text.size();
    // Only ' ' is trimmed; a blank left inside the text is rejected.
    while (b < e && text.at(b) == QLatin1Char(' '))
        ++b;
    while (e > b && text.at(e - 1) == QLatin1Char(' '))
        --e;
    text = text.mid(b, e - b);
    if (text.contains(QLatin1Char(' ')))
        throw EExpressionHasBlanks();
    // Compares counts only; order mismatches such as ")(" are left to the parser.
    if (text.count(QLatin1Char('(')) != text.count(QLatin1Char(')')))
        throw EMissMatchingBracket();

    auto program = std::make_unique<Program>();
    QString rootText;
    ExpressionCompiler compiler(*this, text);
    compiler.compile(*program, rootText);
    // The new program replaces the old one only after compiling succeeded.
    m_program = std::move(program);
}

long double TCustomParser::value() const
{
    // No program, from an empty or failed expression, gives 0.
    if (!m_program || m_program->resultSlot < 0)
        return 0;
    double* cells = m_program->cells.data();
    // Each operation overwrites only its own result cell, so constants and variable values stay
    // intact across calls; an EMathError from any step propagates to the caller.
    for (const Operation& op : m_program->ops)
        cells[op.result] = evaluate(op, cells);
    return cells[m_program->resultSlot];
}

// ---------------------------------------------------------------------------------------------
// TYqParser

TYqParser::TYqParser(QObject* owner)
    : TCustomParser(owner)
{
    // Names are upper case because compile upper-cases the expression before lookup.
    addFunctionOneParam(QStringLiteral("TAN"), fnTan);
    addFunctionOneParam(QStringLiteral("SIN"), fnSin);
    addFunctionOneParam(QStringLiteral("COS"), fnCos);
    addFunctionOneParam(QStringLiteral("SINH"), fnSinh);
    addFunctionOneParam(QStringLiteral("COSH"), fnCosh);
    addFunctionOneParam(QStringLiteral("ARCTAN"), fnArctan);
    addFunctionOneParam(QStringLiteral("EXP"), fnExp);
    addFunctionOneParam(QStringLiteral("LN"), fnLn);
    addFunctionOneParam(QStringLiteral("SQRT"), fnSqrt);
    addFunctionOneParam(QStringLiteral("ABS"), fnAbs);
    addFunctionOneParam(QStringLiteral("HEAV"), fnHeav);
    addFunctionOneParam(QStringLiteral("SIGN"), fnSign);
    addFunctionOneParam(QStringLiteral("ZERO"), fnZero);
    addFunctionOneParam(QStringLiteral("PH"), fnPh);
    addFunctionOneParam(QStringLiteral("RND"), fnRnd);
    addFunctionTwoParam(QStringLiteral("MAX"), fnMax);
    addFunctionTwoParam(QStringLiteral("MIN"), fnMin);
}

} // namespace kv::toolkit
