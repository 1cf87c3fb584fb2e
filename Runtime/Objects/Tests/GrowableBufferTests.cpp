/*
 * Checks how a GrowableBuffer chooses its new capacity, and that a copy holds the same bytes in
 * separate memory.
 */
#include "Runtime/Objects/GrowableBuffer.h"
#include <gtest/gtest.h>
#include <cstring>

TEST(GrowableBuffer, GrowsByAtLeastTheStep)
{
    struct Case { size_t position, newEnd, expected; };
    // Capacity rises by the larger of the step and newEnd - position: 10 is below 1024, giving
    // 1024 + 1024 = 2048, while 3000 gives 1024 + 3000 = 4024.
    for (Case c : {Case{1020, 1030, 2048}, Case{0, 3000, 4024}})
    {
        GrowableBuffer b;
        b.Init(kMemTempAlloc, 1024, 1024);
        ASSERT_TRUE(b.Grow(c.position, c.newEnd));
        EXPECT_EQ(b.GetCapacity(), c.expected);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetData()) % 64, 0u);
    }
}

TEST(GrowableBuffer, CopyHasItsOwnBlock)
{
    GrowableBuffer b;
    b.Init(kMemDefault, 1024, 1024);
    uint8_t* p = static_cast<uint8_t*>(b.Reserve(100, 4));
    for (int i = 0; i < 100; ++i)
        p[i] = uint8_t(i);
    GrowableBuffer copy(b);
    EXPECT_EQ(copy.GetCapacity(), 1024u);
    EXPECT_EQ(copy.GetUsedSize(), 100u);
    EXPECT_NE(copy.GetData(), b.GetData());
    EXPECT_EQ(memcmp(copy.GetData(), b.GetData(), 100), 0);
}
