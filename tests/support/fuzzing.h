#pragma once

#include <QtGlobal>

#include <algorithm>
#include <iostream>

namespace kv::test {

// The seed of a fuzz test: KV_FUZZ_SEED when set, else the test's own, so that a failure reproduces.
// It is printed, with the test's name, before the first input.
inline quint32 fuzzSeed(const char* test, quint32 own)
{
    bool ok = false;
    const quint32 fromEnvironment = qEnvironmentVariable("KV_FUZZ_SEED").toUInt(&ok);
    const quint32 seed = ok ? fromEnvironment : own;
    std::cout << test << ": seed " << seed << " (KV_FUZZ_SEED)" << std::endl;
    return seed;
}

// How long a fuzz test may run, in milliseconds: at most KV_FUZZ_SECONDS when set (the sanitizer
// builds keep each test to a few seconds), else the test's own bound.
inline qint64 fuzzBudgetMs(qint64 own)
{
    bool ok = false;
    const double seconds = qEnvironmentVariable("KV_FUZZ_SECONDS").toDouble(&ok);
    return ok && seconds > 0 ? std::min<qint64>(own, qint64(seconds * 1000)) : own;
}

} // namespace kv::test
