// The values the particle units hold from start-up on: the change-dispatch systems the component
// class registers (unregistered before its set-up), the trail vertex formats, and the gradient
// tables of the noise module.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Noise/PerlinNoise.h"
#include "Modules/ParticleSystem/Rendering/ParticleRenderData.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Testing/Objects/TransformChangeKinds.h"
#include "Runtime/Objects/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include <algorithm>
#include <gtest/gtest.h>

namespace
{
// Bytes of one vertex of a single-stream format.
uint32_t VertexBytes(const VertexFormat& format)
{
    // The size is the furthest channel end, not a sum of channel sizes, so gaps between channels
    // count too. A channel at offset 16 with two 4-byte components ends at 24.
    uint32_t end = 0;
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const ChannelInfo& channel = format.GetLayout()[c];
        // Dimension 0 marks a channel the format lacks, whose offset must not count.
        if (channel.dimension != 0)
            end = std::max(end, uint32_t(channel.offset) + GetVertexFormatSize(channel.format) * channel.dimension);
    }
    return end;
}
} // namespace

TEST(ParticleStartState, SystemIndicesAreUnsetBeforeClassSetUpAndCarryTheirKindsAfterIt)
{
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();

    // The set-up above may already have registered the systems, so the class is cleaned up first
    // to reach the unregistered state, where both indices are -1.
    ParticleSystem::CleanupClass();
    EXPECT_EQ(GetParticleTransformChangeSystem(), -1);
    EXPECT_EQ(GetParticleHierarchyChangeSystem(), -1);

    // This has to run before the rows are built, since they read the indices on construction. It
    // also leaves the class set up again for tests that follow.
    ParticleSystem::InitializeClass();
    const struct
    {
        const char* what;
        int32_t system;
        // Kinds are bit masks: 7 is 4 + 2 + 1, one bit for each of position, rotation and scale,
        // while 2 is a single bit.
        uint32_t kinds;
    } rows[] = {
        {"transform change: position, rotation, scale", GetParticleTransformChangeSystem(), 7},
        {"hierarchy change: children", GetParticleHierarchyChangeSystem(), 2},
    };
    // These stop the test on failure because the indices are used for lookups below, where -1
    // would be no valid system.
    ASSERT_GE(rows[0].system, 0);
    ASSERT_GE(rows[1].system, 0);
    EXPECT_EQ(objecttests::RegisteredChangeKinds(rows[0].system), rows[0].kinds) << rows[0].what;
    EXPECT_EQ(uint32_t(TransformHierarchyChangeDispatch::Get().GetKindMask(rows[1].system)), rows[1].kinds) << rows[1].what;
}

TEST(ParticleStartState, TrailFormatsLayTheirChannelsIntoOneStreamOfTheirVertexSize)
{
    rendertest::EnsureRendererEnvironment();
    const struct
    {
        uint32_t mask;
        // 143 is 128 + 8 + 4 + 2 + 1, five channels, and 13 is 8 + 4 + 1, three. The bits 128 and
        // 2 that differ are tangent and normal, which account for the 52 - 24 = 28 extra bytes.
        uint32_t expectedMask;
        uint32_t stride;
        uint32_t expectedStride;
    } rows[] = {
        {kLitTrailChannels, 143, kLitTrailVertexStride, 52},  // position, normal, colour, UV0, tangent
        {kUnlitTrailChannels, 13, kUnlitTrailVertexStride, 24},  // position, colour, UV0
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.mask, row.expectedMask);
        EXPECT_EQ(row.stride, row.expectedStride);
        const VertexFormat* format = GetVertexFormatManager().GetDefaultVertexFormat(row.mask);
        ASSERT_NE(format, nullptr) << row.mask;
        EXPECT_EQ(format->GetAvailableChannels(), row.expectedMask);
        EXPECT_EQ(format->GetStreamCount(), 1) << row.mask;
        // Measured from the channel offsets, this ties the stride constant to the layout really
        // built; a channel added to the mask alone would fail here.
        EXPECT_EQ(VertexBytes(*format), row.expectedStride) << row.mask;
    }
}

TEST(ParticleStartState, NoiseGradientTables)
{
    // This is one over the square root of two in single precision. The table is compared with
    // EXPECT_EQ, so its entries must be this very float.
    const float d = 0.70710677f;
    const float expected2D[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {d, d}, {-d, d}, {d, -d}, {-d, -d}};
    // The first twelve rows are the directions with one zero component and two of ±1. The last
    // four repeat rows 0, 1, 9 and 11 to fill sixteen. Unlike the 2D rows they are not unit
    // vectors: their length is the square root of two.
    const float expected3D[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
        {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(kNoiseGradients2D[i][0], expected2D[i][0]) << i;
        EXPECT_EQ(kNoiseGradients2D[i][1], expected2D[i][1]) << i;
    }
    for (int i = 0; i < 16; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(kNoiseGradients3D[i][j], expected3D[i][j]) << i << "," << j;

    // The diagonals are the unit vectors of (±1, ±1) to the last bit.
    EXPECT_FLOAT_EQ(d * d + d * d, 1.0f);
}
