#include "toolkit/expr/parser.h"

#include <QStringList>

#include <benchmark/benchmark.h>

namespace {

// 200 number terms: 10 bracketed groups of 10 products or quotients, summed in a balanced tree
// (within the parser's depth and width limits).
QString formula200()
{
    QStringList groups;
    for (int g = 0; g < 10; ++g) {
        QString text;
        for (int i = 0; i < 10; ++i) {
            if (i > 0)
                text += i % 4 == 3 ? QLatin1Char('-') : QLatin1Char('+');
            text += QStringLiteral("%1%2%3").arg(g + i + 1).arg(i % 2 ? QLatin1Char('/') : QLatin1Char('*')).arg(i + 2);
        }
        groups << QLatin1Char('(') + text + QLatin1Char(')');
    }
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

// Compile and evaluate, as a formula field does for each evaluation.
void BM_CompileAndEvaluate200Terms(benchmark::State& state)
{
    const QString text = formula200();
    for (auto _ : state) {
        kv::toolkit::TYqParser parser;
        parser.setExpression(text);
        benchmark::DoNotOptimize(parser.value());
    }
}
BENCHMARK(BM_CompileAndEvaluate200Terms);

// Evaluation alone of the compiled operation list.
void BM_Evaluate200Terms(benchmark::State& state)
{
    kv::toolkit::TYqParser parser;
    parser.setExpression(formula200());
    for (auto _ : state)
        benchmark::DoNotOptimize(parser.value());
}
BENCHMARK(BM_Evaluate200Terms);

// A 400-term subtraction chain: refused for its nesting without exponential retrying.
void BM_RefuseDeepChain(benchmark::State& state)
{
    QStringList parts;
    for (int i = 0; i < 400; ++i)
        parts << QStringLiteral("2*3");
    const QString text = parts.join(QLatin1Char('-'));
    for (auto _ : state) {
        kv::toolkit::TYqParser parser;
        try {
            parser.setExpression(text);
        } catch (const kv::toolkit::EMathParserError&) {
        }
    }
}
BENCHMARK(BM_RefuseDeepChain);

} // namespace
BENCHMARK_MAIN();
