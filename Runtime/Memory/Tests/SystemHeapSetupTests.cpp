#include "Runtime/Memory/SystemHeapSetup.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
int s_Asks = 0;
int s_YesAnswers = 0;

bool AnswerYesSomeTimes()
{
    return s_Asks++ < s_YesAnswers;
}
}

// The fault-in runs while another thread works: it must end when asked to, before the next page,
// and leave a heap that serves the same sizes again.
TEST(SystemHeapSetup, FaultInEndsWhenAskedAndLeavesTheHeapUsable)
{
    const int pageSize = int(sysconf(_SC_PAGESIZE));
    struct Case { const char* name; size_t bytes; int yesAnswers; int asks; bool finished; };
    const Case cases[] = {
        {"nothing to touch", 0, 100, 0, true},
        {"mapped on its own, so not started", size_t(64) << 20, 100, 0, true},
        {"already over", size_t(1) << 20, 0, 1, false},
        {"over after two pages", size_t(1) << 20, 3, 4, false},
        {"over one page short", size_t(16) * size_t(pageSize), 16, 1 + 16, false},
        {"every page", size_t(16) * size_t(pageSize), 1000, 1 + 16, true},
    };
    for (const Case& c : cases)
    {
        s_Asks = 0;
        s_YesAnswers = c.yesAnswers;
        EXPECT_EQ(FaultInThreadSystemHeapWhile(c.bytes, &AnswerYesSomeTimes), c.finished) << c.name;
        EXPECT_EQ(s_Asks, c.asks) << c.name;
        void* block = std::malloc(c.bytes + 1);
        ASSERT_NE(block, nullptr) << c.name;
        std::memset(block, 0x5a, c.bytes + 1);
        std::free(block);
    }
    EXPECT_TRUE(FaultInThreadSystemHeapWhile(size_t(1) << 20, nullptr));
}
