#pragma once
// Keeps the fastest repetition of every benchmark (other work on the machine only ever slows a run
// down) and prints "ours against reference" comparisons after the run, all one way:
//   a time ratio    = our time / the reference's time (lower is better), goal "at most";
//   a bandwidth     = the fraction of the reference's throughput, i.e. the reference's time / ours
//                     over the same bytes (higher is better), goal "at least";
//   an amount       = a figure in its own unit (time added over a reference, allocations), goal
//                     "at most".
// Every line names its goal and says "met" or "missed" (or why it has none).
// Real time by default; benchmarks whose reference waits on another thread (a GPU driver's)
// compare CPU time instead.
//
// Benchmarks leave iterations and repetitions to the command line (--benchmark_min_time,
// --benchmark_repetitions); names are looked up without the "/iterations:N" and "/repeats:N"
// parts, so a comparison finds its runs however they were run.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

enum class BenchClock
{
    kReal,
    kCpu,
};

// An upper bound on a time ratio; None() states why a comparison is printed without one.
struct TimeGoal
{
    static TimeGoal AtMost(double ratio) { return {ratio, nullptr}; }
    static TimeGoal None(const char* why) { return {0.0, why}; }
    double atMost;
    const char* why;
};

// A lower bound on the fraction of a reference's throughput; None() states why there is none.
struct FractionGoal
{
    static FractionGoal AtLeast(double fraction) { return {fraction, nullptr}; }
    static FractionGoal None(const char* why) { return {0.0, why}; }
    double atLeast;
    const char* why;
};

// An upper bound on an amount that is no ratio (time added per frame, allocations per frame);
// None() states why a figure is printed without one.
struct AmountGoal
{
    static AmountGoal AtMost(double amount) { return {amount, nullptr}; }
    static AmountGoal None(const char* why) { return {0.0, why}; }
    double atMost;
    const char* why;
};

// Names an environment variable's value (or "unset") in the run's context, which the reporter
// prints above the runs: the figures of a software renderer depend on its thread count.
inline void BenchAddEnvironmentContext(const char* variable)
{
    const char* value = std::getenv(variable);
    benchmark::AddCustomContext(variable, value != nullptr ? value : "unset");
}

// Drops the "/iterations:N" and "/repeats:N" parts that Google Benchmark adds to a name when a
// benchmark fixes them, so that the key of a run does not depend on how it was run.
inline std::string BenchBaseName(const std::string& name)
{
    std::string out;
    size_t start = 0;
    while (start <= name.size())
    {
        size_t end = name.find('/', start);
        if (end == std::string::npos)
            end = name.size();
        const std::string part = name.substr(start, end - start);
        const bool fixedByRun = part.rfind("iterations:", 0) == 0 || part.rfind("repeats:", 0) == 0;
        if (!fixedByRun)
            out += (out.empty() ? "" : "/") + part;
        start = end + 1;
    }
    return out;
}

// The middle of a benchmark's own samples (the mean of the two middle ones for an even count; 0
// for none): interleaved comparisons take the ratio of their medians, which an outlier block on a
// shared machine does not move.
inline double BenchMedian(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// Our call and the reference's timed in turns, one pair a benchmark iteration, so that the
// host's drift (on a shared machine either alone moves by a third or more between runs) reaches
// both alike; compare their medians.
class BenchTakingTurns
{
public:
    template<class Ours, class Reference>
    void Run(Ours&& ours, Reference&& reference)
    {
        const auto start = std::chrono::steady_clock::now();
        ours();
        const auto middle = std::chrono::steady_clock::now();
        reference();
        const auto end = std::chrono::steady_clock::now();
        m_Ours.push_back(std::chrono::duration<double>(middle - start).count());
        m_Reference.push_back(std::chrono::duration<double>(end - middle).count());
    }

    // Median seconds a call.
    double Ours() const { return BenchMedian(m_Ours); }
    double Reference() const { return BenchMedian(m_Reference); }

private:
    std::vector<double> m_Ours, m_Reference;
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
            const std::string key = BenchBaseName(run.run_name.str());
            const double time = m_Clock == BenchClock::kCpu ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
            auto it = m_Fastest.find(key);
            m_Fastest[key] = it == m_Fastest.end() ? time : std::min(it->second, time);
            for (const auto& [counter, value] : run.counters)
                m_Counters[key + "#" + counter].push_back({time, value.value});
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Our time over the reference's, from their fastest repetitions.
    void TimeRatio(const std::string& ours, const std::string& reference, TimeGoal goal) const
    {
        const double a = Fastest(ours), b = Fastest(reference);
        if (a > 0.0 && b > 0.0)
            PrintTimeLine(ours, a / b, (m_Clock == BenchClock::kCpu ? "x the CPU time of " : "x the time of ") + BenchBaseName(reference), goal);
    }

    // The fraction of the reference's throughput over the same bytes: its time over ours.
    void Bandwidth(const std::string& ours, const std::string& reference, FractionGoal goal) const
    {
        const double a = Fastest(ours), b = Fastest(reference);
        if (a > 0.0 && b > 0.0)
            PrintFractionLine(ours, b / a, " of the throughput of " + BenchBaseName(reference), goal);
    }

    // A time ratio that the benchmark measured itself (ours and the reference interleaved in one
    // run) and stored in a counter. The repetition that ran fastest counts: the one the rest of
    // the machine disturbed least. (Not the lowest ratio: other work can slow either side more,
    // so the lowest and highest ratios are both the disturbed ones.) The line is labelled with
    // the run's name unless a label is given.
    void CounterTimeRatio(const std::string& run, const std::string& counter, const char* reference, TimeGoal goal,
                          const std::string& label = std::string()) const
    {
        const double* value = QuietestValue(run, counter);
        if (value != nullptr)
            PrintTimeLine(label.empty() ? run : label, *value, std::string("x the time of ") + reference, goal);
    }

    // CounterTimeRatio for every run whose name contains `part` and that stored the counter.
    void EachCounterTimeRatio(const std::string& part, const std::string& counter, const char* reference, TimeGoal goal) const
    {
        const std::string suffix = "#" + counter;
        for (const auto& [key, values] : m_Counters)
        {
            const bool hasCounter = key.size() > suffix.size() && key.compare(key.size() - suffix.size(), suffix.size(), suffix) == 0;
            const std::string run = hasCounter ? key.substr(0, key.size() - suffix.size()) : std::string();
            if (hasCounter && run.find(part) != std::string::npos)
                CounterTimeRatio(run, counter, reference, goal);
        }
    }

    // A throughput fraction that the benchmark measured itself, from the repetition that ran
    // fastest as for CounterTimeRatio.
    void CounterBandwidth(const std::string& run, const std::string& counter, const char* reference, FractionGoal goal) const
    {
        const double* value = QuietestValue(run, counter);
        if (value != nullptr)
            PrintFractionLine(run, *value, std::string(" of the throughput of ") + reference, goal);
    }

    // The fastest repetition's time per iteration in the benchmark's unit; 0 when it did not run.
    double Fastest(const std::string& name) const
    {
        auto it = m_Fastest.find(BenchBaseName(name));
        return it != m_Fastest.end() ? it->second : 0.0;
    }

    // Prints a time ratio computed by the caller (from Fastest()) in the one format.
    static void PrintTimeLine(const std::string& ours, double ratio, const std::string& against, TimeGoal goal)
    {
        char verdict[96];
        if (goal.why != nullptr)
            snprintf(verdict, sizeof(verdict), "no goal");
        else
            snprintf(verdict, sizeof(verdict), "goal <= %.2fx: %s", goal.atMost, ratio <= goal.atMost ? "met" : "missed");
        printf("%-48s %7.3f%s  (%s)%s%s\n", BenchBaseName(ours).c_str(), ratio, against.c_str(), verdict, goal.why ? ": " : "", goal.why ? goal.why : "");
    }

    // Prints a throughput fraction computed by the caller in the one format.
    static void PrintFractionLine(const std::string& ours, double fraction, const std::string& against, FractionGoal goal)
    {
        char verdict[96];
        if (goal.why != nullptr)
            snprintf(verdict, sizeof(verdict), "no goal");
        else
            snprintf(verdict, sizeof(verdict), "goal >= %.2f: %s", goal.atLeast, fraction >= goal.atLeast ? "met" : "missed");
        printf("%-48s %7.3f%s  (%s)%s%s\n", BenchBaseName(ours).c_str(), fraction, against.c_str(), verdict, goal.why ? ": " : "", goal.why ? goal.why : "");
    }

    // Prints an amount in its unit ("us added per frame", "allocations per frame") in the one format.
    static void PrintAmountLine(const std::string& name, double amount, const std::string& unit, AmountGoal goal)
    {
        char verdict[96];
        if (goal.why != nullptr)
            snprintf(verdict, sizeof(verdict), "no goal");
        else
            snprintf(verdict, sizeof(verdict), "goal <= %g: %s", goal.atMost, amount <= goal.atMost ? "met" : "missed");
        printf("%-48s %7.3f %s  (%s)%s%s\n", BenchBaseName(name).c_str(), amount, unit.c_str(), verdict, goal.why ? ": " : "", goal.why ? goal.why : "");
    }

    // The time a run adds over a reference run, from their fastest repetitions, multiplied by
    // `scale` to reach the unit (both in the runs' own time unit, which must be the same).
    void AddedTime(const std::string& ours, const std::string& reference, double scale, const std::string& unit, AmountGoal goal) const
    {
        const double a = Fastest(ours), b = Fastest(reference);
        if (a > 0.0 && b > 0.0)
            PrintAmountLine(ours, (a - b) * scale, unit + " over " + BenchBaseName(reference), goal);
    }

    // A counter's value from the repetition that ran fastest, as an amount.
    void CounterAmount(const std::string& run, const std::string& counter, const std::string& unit, AmountGoal goal) const
    {
        const double* value = QuietestValue(run, counter);
        if (value != nullptr)
            PrintAmountLine(run, *value, unit, goal);
    }

private:
    struct CounterValue
    {
        double runTime;
        double value;
    };

    // The counter's value in the repetition with the shortest time per iteration.
    const double* QuietestValue(const std::string& run, const std::string& counter) const
    {
        auto it = m_Counters.find(BenchBaseName(run) + "#" + counter);
        if (it == m_Counters.end() || it->second.empty())
            return nullptr;
        const auto quietest = std::min_element(it->second.begin(), it->second.end(),
                                               [](const CounterValue& a, const CounterValue& b) { return a.runTime < b.runTime; });
        return &quietest->value;
    }

    BenchClock m_Clock;
    std::map<std::string, double> m_Fastest;
    std::map<std::string, std::vector<CounterValue>> m_Counters;
};
