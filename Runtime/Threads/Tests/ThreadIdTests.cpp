#include "Runtime/Threads/ThreadId.h"
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

// Threads that start before the engine records the main thread again ask while it does so: each
// keeps getting its own answer, and the thread sanitizer sees the recording and the questions
// ordered.
TEST(ThreadId, OtherThreadsAreNotMainWhileTheMainThreadIsRecordedAgain)
{
    SetMainThreadId();
    std::atomic<bool> done{false};
    std::atomic<int> wrongAnswers{0};
    std::thread other([&] {
        while (!done.load(std::memory_order_acquire))
            if (IsMainThread())
                wrongAnswers.fetch_add(1);
    });
    for (int i = 0; i < 20000; ++i)
    {
        SetMainThreadId();
        EXPECT_TRUE(IsMainThread());
    }
    done.store(true, std::memory_order_release);
    other.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
}
