/*
 * Checks the shader tag registry, which maps strings to ids without regard to case and back again.
 * The registry is shared by the process, so the test that resets it runs in a child.
 */
#include <gtest/gtest.h>
#include <thread>
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/Shaders/ShaderTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"

TEST(ShaderTags, WellKnownIdsAndPassTypesAreFixed)
{
    EnsureShaderRuntime();
    EXPECT_EQ(ShaderTagNameToID("LIGHTMODE"), 1);
    EXPECT_EQ(ShaderTagNameToID("VERTEX"), 4);
    EXPECT_EQ(ShaderTagNameToID("Vertex"), 4);
    EXPECT_EQ(ShaderTagNameToID("RenderPipeline"), 17);
    EXPECT_EQ(ShaderTagNameToID("forwardBASE"), 19);
    EXPECT_EQ(ShaderTagNameToID("DEFERRED"), 23);
    // The name comes back as "Vertex" although the first lookup above used capitals.
    EXPECT_STREQ(ShaderTagIDToName(4).c_str(), "Vertex");
    EXPECT_EQ(g_ShaderTagIDs[kShaderTagRenderType], 14);

    // Listed in pass type order. The highest id here is 26, which is why the first new tag below
    // gets 27.
    const int32_t expected[kPassTypeCount] = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26};
    for (int i = 0; i < kPassTypeCount; ++i)
        EXPECT_EQ(g_PassTypeTagIDs[i], expected[i]) << i;
}

TEST(ShaderTags, EmptyStringIsNoTagAndUnknownIdsSaySo)
{
    EnsureShaderRuntime();
    EXPECT_EQ(ShaderTagNameToID(""), 0);
    EXPECT_STREQ(ShaderTagIDToName(0).c_str(), "");
    EXPECT_STREQ(ShaderTagIDToName(1000000).c_str(), "<unknown tag>");
    EXPECT_STREQ(ShaderTagIDToName(-3).c_str(), "<unknown tag>");
}

TEST(ShaderTags, FirstNewTagIs27InAFreshRegistry)
{
    EnsureShaderRuntime();
    // Cleaning up and rebuilding the registry here would drop tags other tests in this process
    // registered.
    ChildResult result = RunInChild([] {
        CleanupShaderTags();
        InitShaderTags();
        const int32_t id = ShaderTagNameToID("MyTag");
        return id == 27 && ShaderTagNameToID("MYTAG") == 27 && ShaderTagIDToName(27) == core::string("MyTag") ? 0 : 1;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(ShaderTags, ConcurrentRegistrationOfOneStringGivesOneId)
{
    EnsureShaderRuntime();
    const int32_t before = ShaderTagNameToID("ConcurrentTagProbeBefore");
    int32_t a = -1;
    int32_t b = -1;
    std::thread first([&] { a = ShaderTagNameToID("ConcurrentTag"); });
    std::thread second([&] { b = ShaderTagNameToID("CONCURRENTTAG"); });
    first.join();
    second.join();
    EXPECT_EQ(a, b);
    // The next new tag gets the very next id, so the two racing threads used up just one between
    // them.
    EXPECT_EQ(ShaderTagNameToID("ConcurrentTagProbeAfter"), a + 1);
    EXPECT_GT(a, before);
}
