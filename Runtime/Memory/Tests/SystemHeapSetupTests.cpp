#include "Runtime/Memory/SystemHeapSetup.h"
#include <gtest/gtest.h>
#include <malloc.h>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Threads/ThreadSanitizer.h"

#if !defined(__SANITIZE_ADDRESS__) && !TOVAN_THREAD_SANITIZER
// The sanitizers bring their own heap; the C library's arenas are then not in use.
namespace
{
// The C library's heaps ("arenas") as its own report lists them.
size_t CountHeapArenas()
{
    char* text = nullptr;
    size_t length = 0;
    FILE* report = open_memstream(&text, &length);
    if (report == nullptr)
        return 0;
    malloc_info(0, report);
    fclose(report);
    const std::string xml(text, length);
    std::free(text);
    size_t count = 0;
    for (size_t at = xml.find("<heap nr="); at != std::string::npos; at = xml.find("<heap nr=", at + 1))
        ++count;
    return count;
}
}  // namespace

TEST(SystemHeapSetup, ManyThreadsAllocatingAtOnceShareTheBoundedArenas)
{
    if (std::getenv("MALLOC_ARENA_MAX") != nullptr || std::getenv("GLIBC_TUNABLES") != nullptr)
        GTEST_SKIP() << "the environment sets the heap's limits";
    // Each thread holds its block until all have one: an unbounded heap gives each an arena.
    const int kThreads = 3 * MaxThreadHeapArenas();
    std::barrier holding(kThreads + 1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&holding] {
            void* volatile block = std::malloc(1024);
            holding.arrive_and_wait();
            holding.arrive_and_wait();
            std::free(block);
        });
    holding.arrive_and_wait();
    const size_t arenas = CountHeapArenas();
    holding.arrive_and_wait();
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_LE(arenas, size_t(MaxThreadHeapArenas()));
}
#endif
