/*
 * Checks AlignUp and AlignDown on a table of sizes, and AlignUp on pointers as well.
 */
#include "Runtime/Memory/Alignment.h"
#include <gtest/gtest.h>

TEST(Alignment, RoundsToPowersOfTwo)
{
    struct Case { size_t value; size_t alignment; size_t up; size_t down; };
    const Case cases[] = {
        {0, 16, 0, 0}, {1, 16, 16, 0}, {16, 16, 16, 16}, {17, 16, 32, 16},
        {7, 8, 8, 0}, {4097, 4096, 8192, 4096}, {5, 1, 5, 5},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(AlignUp(c.value, c.alignment), c.up) << c.value << " " << c.alignment;
        EXPECT_EQ(AlignDown(c.value, c.alignment), c.down) << c.value << " " << c.alignment;
    }
    // The buffer starts on a 64-byte boundary, so buffer + 1 must round up to buffer + 64, which
    // must then stay put.
    alignas(64) char buffer[128];
    EXPECT_EQ(AlignUp(buffer + 1, 64), buffer + 64);
    EXPECT_EQ(AlignUp(buffer + 64, 64), buffer + 64);
}
