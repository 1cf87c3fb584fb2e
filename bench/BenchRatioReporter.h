#pragma once
// Keeps the fastest repetition of every benchmark (other work on the machine only ever slows a run
// down) and prints "ours against reference" ratios after the run. Real time by default; benchmarks
// whose reference waits on another thread (a GPU driver's) compare CPU time instead.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

enum class BenchClock
{
    kReal,
    kCpu,
};

class BenchRatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit BenchRatioReporter(BenchClock clock = BenchClock::kReal) : m_Clock(clock) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            auto it = m_Fastest.find(run.run_name.str());
            const double time = m_Clock == BenchClock::kCpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            m_Fastest[run.run_name.str()] = it == m_Fastest.end() ? time : std::min(it->second, time);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Prints how many times faster ours ran than the reference.
    void PrintSpeedup(const std::string& ours, const std::string& reference, const char* goal) const
    {
        auto a = m_Fastest.find(ours);
        auto b = m_Fastest.find(reference);
        if (a != m_Fastest.end() && b != m_Fastest.end())
            printf("%-40s %.2fx faster than %s (goal %s)\n", ours.c_str(), b->second / a->second, reference.c_str(), goal);
    }

    // Prints how many times longer the larger case took than the smaller one (for growth checks).
    void PrintGrowth(const std::string& larger, const std::string& smaller, const char* goal) const
    {
        auto a = m_Fastest.find(larger);
        auto b = m_Fastest.find(smaller);
        if (a != m_Fastest.end() && b != m_Fastest.end())
            printf("%-40s %.2fx the time of %s (goal %s)\n", larger.c_str(), a->second / b->second, smaller.c_str(), goal);
    }

    // Prints how many times ours took the reference's time.
    void PrintTimeRatio(const std::string& ours, const std::string& reference, const char* goal) const
    {
        auto a = m_Fastest.find(ours);
        auto b = m_Fastest.find(reference);
        if (a != m_Fastest.end() && b != m_Fastest.end())
            printf("%-40s %.3fx the %s time of %s (goal %s)\n", ours.c_str(), a->second / b->second, m_Clock == BenchClock::kCpu ? "CPU" : "real",
                   reference.c_str(), goal);
    }

    // The fastest repetition's time per iteration in the benchmark's unit; 0 when it did not run.
    double Fastest(const std::string& name) const
    {
        auto it = m_Fastest.find(name);
        return it != m_Fastest.end() ? it->second : 0.0;
    }

private:
    BenchClock m_Clock;
    std::map<std::string, double> m_Fastest;
};
