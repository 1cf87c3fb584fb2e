#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>
#include "Runtime/GfxDevice/vulkan/Tests/VulkanProgramBlobs.h"

namespace
{
void CompileStageWithUndeclaredName()
{
    const std::vector<uint32_t> words = CompileGlslToSpirv("frag", "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = undeclaredColor; }\n");
    EXPECT_TRUE(words.empty());
}
}

// Compiles are cached: a stage that does not compile must fail the test, with the compiler's
// report, the second time as well as the first.
TEST(TestProgramStages, AStageThatDoesNotCompileFailsWithTheCompilersReportEveryTime)
{
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_NONFATAL_FAILURE(CompileStageWithUndeclaredName(), "'undeclaredColor' : undeclared identifier");
}
