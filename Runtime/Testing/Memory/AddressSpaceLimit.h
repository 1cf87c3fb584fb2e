#pragma once
// Lets a child process map only a little more than it already has, so that the system refuses
// large requests the way an exhausted machine would. For child processes only.
#include <cstddef>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

inline void LimitAddressSpace(size_t headroom)
{
    unsigned long pages = 0;
    if (FILE* statm = fopen("/proc/self/statm", "r"))
    {
        if (fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        fclose(statm);
    }
    rlimit limit;
    limit.rlim_cur = limit.rlim_max = pages * size_t(sysconf(_SC_PAGESIZE)) + headroom;
    setrlimit(RLIMIT_AS, &limit);
}
