/*
 * Feeds made-up CPUID values to ProcessorFeaturesFromIdentification and checks the resulting
 * flags, then checks the flags detected on the running machine. Made-up values allow combinations
 * that the test machine may not have.
 */
#include <gtest/gtest.h>
#include "Runtime/Core/Utilities/ProcessorFeatures.h"

namespace
{
// Bit 27 is OSXSAVE and bit 28 is AVX.
const uint32_t kLeaf1EcxWithAvx = (1u << 27) | (1u << 28);

TEST(ProcessorFeatures, AvxNeedsTheProcessorAndTheOperatingSystem)
{
    struct Case
    {
        // Initialized in order with the highest leaf, leaf 1 ECX and EDX, leaf 7 EBX and the XCR0
        // state mask. A mask of 6 has the SSE and AVX state bits set; 2 has only the SSE one.
        ProcessorIdentification id;
        bool avx, avx2, avx512f;
    };
    const Case cases[] = {
        {{7, kLeaf1EcxWithAvx, 0, (1u << 5) | (1u << 16), 6}, true, true, true},
        {{7, kLeaf1EcxWithAvx, 0, (1u << 5), 2}, false, false, false},      // OS does not save the upper halves
        {{7, 1u << 28, 0, (1u << 5), 6}, false, false, false},               // no OSXSAVE
        {{6, kLeaf1EcxWithAvx, 0, (1u << 5), 6}, true, false, false},        // no leaf 7
        {{0, kLeaf1EcxWithAvx, 1u << 26, (1u << 5), 6}, false, false, false}, // no leaf 1 either
    };
    for (const Case& c : cases)
    {
        const ProcessorFeatureFlags f = ProcessorFeaturesFromIdentification(c.id);
        EXPECT_TRUE(f.detected);
        EXPECT_EQ(c.avx, f.avx);
        EXPECT_EQ(c.avx2, f.avx2);
        EXPECT_EQ(c.avx512f, f.avx512f);
    }
}

TEST(ProcessorFeatures, LeafOneBits)
{
    // With 1 as the highest leaf, these flags must come from leaf 1 alone.
    const ProcessorIdentification id = {1, (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20) | (1u << 12) | (1u << 29), 1u << 26, 0, 0};
    const ProcessorFeatureFlags f = ProcessorFeaturesFromIdentification(id);
    EXPECT_TRUE(f.sse2 && f.sse3 && f.ssse3 && f.sse41 && f.sse42 && f.fma && f.f16c);
    EXPECT_FALSE(f.avx);
}

TEST(ProcessorFeatures, DetectedAtStartOnThisMachine)
{
    const ProcessorFeatureFlags& f = GetProcessorFeatureFlags();
    EXPECT_TRUE(f.detected);
    EXPECT_TRUE(f.sse2); // every x86-64 processor has it
}
}
