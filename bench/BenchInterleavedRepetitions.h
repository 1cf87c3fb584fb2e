#pragma once
// The command line of a benchmark whose ratios compare runs that cannot take turns inside one
// loop: unless the caller chose otherwise, the runs go in a random interleaved order, every
// benchmark in `repetitions` repetitions (0: only those that set their own), so that a change of
// the machine's load falls on both sides of a ratio rather than on whichever ran second. The
// reporter then compares the fastest repetitions.
#include <cstdio>
#include <cstring>
#include <vector>

class BenchInterleavedRepetitions
{
public:
    BenchInterleavedRepetitions(int argc, char** argv, int repetitions) : m_Arguments(argv, argv + argc)
    {
        bool chosen = false;
        for (int i = 1; i < argc; ++i)
            chosen = chosen || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0 ||
                     std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
        if (!chosen)
        {
            std::snprintf(m_Repetitions, sizeof(m_Repetitions), "--benchmark_repetitions=%d", repetitions);
            if (repetitions > 0)
                m_Arguments.push_back(m_Repetitions);
            m_Arguments.push_back(m_Interleaving);
        }
        m_Count = int(m_Arguments.size());
        m_Arguments.push_back(nullptr);
    }
    int* Count() { return &m_Count; }
    char** Arguments() { return m_Arguments.data(); }

private:
    char m_Repetitions[48] = {};
    char m_Interleaving[48] = "--benchmark_enable_random_interleaving=true";
    std::vector<char*> m_Arguments;
    int m_Count = 0;
};
