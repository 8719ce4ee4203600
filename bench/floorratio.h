// The time of a path against its floor, both measured in turn in the same process: each pass times the
// floor, then the path; the counter ratio_to_floor is the median of the passes' ratios. Both are timed
// in the process's CPU time (the embedded engine works in it too), which the load of other programs
// on the machine sways far less than the wall clock.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace kv::bench {

class FloorRatio
{
public:
    // Seconds f takes; called with the benchmark's timing paused.
    template <typename F>
    double floor(F&& f)
    {
        m_floor = seconds(f);
        return m_floor;
    }
    // Seconds f takes, timed by the benchmark too; paired with the last floor.
    template <typename F>
    double path(F&& f)
    {
        const double s = seconds(f);
        if (m_floor > 0)
            m_ratios.push_back(s / m_floor);
        return s;
    }
    void report(benchmark::State& state)
    {
        if (m_ratios.empty())
            return;
        std::vector<double> r = m_ratios;
        std::sort(r.begin(), r.end());
        const size_t n = r.size();
        state.counters["ratio_to_floor"] = n % 2 ? r[n / 2] : (r[n / 2 - 1] + r[n / 2]) / 2;
    }

private:
    template <typename F>
    static double seconds(F& f)
    {
        const double start = cpuSeconds();
        f();
        return cpuSeconds() - start;
    }

    static double cpuSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    }

    double m_floor = 0;
    std::vector<double> m_ratios;
};

} // namespace kv::bench
