/*
 * Checks ParseRenderQueue against a table of queue names with optional offsets, and
 * MakeUpperCaseCopy on one mixed string.
 */
#include <gtest/gtest.h>
#include "Runtime/Shaders/ShaderRenderQueue.h"

TEST(ShaderRenderQueueTests, NamedQueuesWithOffsets)
{
    struct Case
    {
        const char* text;
        bool parsed;
        int32_t queue;
    };
    // "AlphaTest 5 trailing" shows that an offset needs no sign and that text after it is ignored:
    // 2450 + 5 = 2455.
    const Case cases[] = {
        {"Geometry+1", true, 2001},
        {"transparent+1", true, 3001},
        {"Transparent", true, 3000},
        {"Transparent-100", true, 2900},
        {"Background-1000", true, 0},
        {"Overlay", true, 4000},
        {"AlphaTest 5 trailing", true, 2455},
        {"Geometry+", false, -7},
        {"Foo", false, -7},
        {"", false, -7},
        // Offsets beyond 32 bits clamp instead of wrapping.
        {"Geometry+99999999999999999999", true, INT32_MAX},
        {"Geometry+2147483647", true, INT32_MAX},
        {"Background-99999999999", true, INT32_MIN},
    };
    for (const Case& c : cases)
    {
        // No parsed case yields -7, so finding it afterwards proves that a failed parse leaves the
        // output untouched.
        int32_t queue = -7;
        EXPECT_EQ(ParseRenderQueue(c.text, &queue), c.parsed) << c.text;
        EXPECT_EQ(queue, c.queue) << c.text;
    }
    EXPECT_STREQ(MakeUpperCaseCopy("aZ-9q").c_str(), "AZ-9Q");
}
