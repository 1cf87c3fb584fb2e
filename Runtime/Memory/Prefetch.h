#pragma once
// Hints that start fetching memory into the data cache ahead of its use; they change nothing and
// never fault, whatever the address. Written as volatile assembly rather than the compiler's
// builtin: a function made only of builtin hints reads memory and writes none, so the compiler
// may take it for a pure function and drop the call whose result goes unused.
#include <cstddef>
#include <cstdint>

inline void PrefetchLine(const void* address)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 (%0)" : : "r"(address));
#else
    __builtin_prefetch(address);
    asm volatile("" : : "r"(address) : "memory");
#endif
}

// Every cache line of [start, start + size).
inline void PrefetchBytes(const void* start, size_t size)
{
    if (size == 0)
        return;
    const uintptr_t kLine = 64;
    const uintptr_t first = reinterpret_cast<uintptr_t>(start) & ~(kLine - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(start) + size - 1;
    for (uintptr_t line = first; line <= last; line += kLine)
        PrefetchLine(reinterpret_cast<const void*>(line));
}
