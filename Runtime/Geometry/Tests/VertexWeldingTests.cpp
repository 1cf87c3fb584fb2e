/*
 * Checks the merging of equal vertices, with or without bone weights, in meshes using 16-bit
 * indices. Welding compacts the vertex arrays, rewrites the indices in place and fills a remap
 * from old to new vertex numbers. A false result means either that nothing was merged or that the
 * input was refused; the refusal tests tell these apart through the captured log.
 */
#include <cmath>
#include <limits>
#include <gtest/gtest.h>
#include "Runtime/Geometry/BoneWeights4.h"
#include "Runtime/Geometry/VertexWelding.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
dynamic_array<uint16_t> WeldIndexList(std::initializer_list<uint16_t> values)
{
    return dynamic_array<uint16_t>(values);
}

// Only the first weight varies, so two results differ in exactly one component.
BoneWeights4 WeldWeights(float first)
{
    return BoneWeights4{{first, 0.25f, 0.125f, 0.0f}, {1, 2, 3, 0}};
}

TEST(VertexWelding, TwoTrianglesSharingAnEdgeWeldToFourVertices)
{
    const Vector3f a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0);
    dynamic_array<Vector3f> positions({a, b, c, b, d, c});
    dynamic_array<uint16_t> indices = WeldIndexList({0, 1, 2, 3, 4, 5});
    dynamic_array<uint16_t> remap;
    ASSERT_TRUE(WeldVertices(positions, indices, remap));

    // Survivors keep the order of first appearance. Input 3 repeats b and maps to 1, input 4 is
    // the new point d and takes the next free slot 3, and input 5 repeats c and maps to 2. The
    // indices started as 0 to 5, so after rewriting they equal the remap.
    const uint16_t expectedRemap[] = {0, 1, 2, 1, 3, 2};
    ASSERT_EQ(6u, remap.size());
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(expectedRemap[i], remap[i]) << i;
        EXPECT_EQ(expectedRemap[i], indices[i]) << i;
    }
    ASSERT_EQ(4u, positions.size());
    EXPECT_EQ(a, positions[0]);
    EXPECT_EQ(b, positions[1]);
    EXPECT_EQ(c, positions[2]);
    EXPECT_EQ(d, positions[3]);
}

TEST(VertexWelding, UniqueVerticesAnswerFalseAndStayAsTheyWere)
{
    dynamic_array<Vector3f> positions({Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)});
    // Reversed order makes an unwanted rewrite visible. The remap is still filled, as the
    // identity, even though the answer is false.
    dynamic_array<uint16_t> indices = WeldIndexList({2, 1, 0});
    dynamic_array<uint16_t> remap;
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    ASSERT_EQ(3u, remap.size());
    EXPECT_EQ(3u, positions.size());
    for (uint16_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(i, remap[i]);
        EXPECT_EQ(2 - i, indices[i]);
    }
}

TEST(VertexWelding, EmptyInputAnswersFalse)
{
    dynamic_array<Vector3f> positions;
    dynamic_array<uint16_t> indices;
    dynamic_array<uint16_t> remap;
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_TRUE(remap.empty());
}

// Equality follows float comparison, not bit patterns: 0.0 equals -0.0 although their bits differ,
// and NaN is unequal even to itself, so a vertex containing one stays separate.
TEST(VertexWelding, SignedZeroWeldsAndNaNNeverWelds)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f first, second;
        bool welds;
    };
    const Case cases[] = {
        {Vector3f(0.0f, 1, 2), Vector3f(-0.0f, 1, 2), true},
        {Vector3f(1, nan, 2), Vector3f(1, nan, 2), false},
        {Vector3f(1, 2, nan), Vector3f(1, 2, nan), false},
    };
    for (const Case& c : cases)
    {
        dynamic_array<Vector3f> positions({c.first, c.second});
        dynamic_array<uint16_t> indices = WeldIndexList({1, 0});
        dynamic_array<uint16_t> remap;
        EXPECT_EQ(c.welds, WeldVertices(positions, indices, remap));
        EXPECT_EQ(c.welds ? 1u : 2u, positions.size());
    }
}

TEST(VertexWelding, BoneWeightsWeldOnlyWithinTolerance)
{
    struct Case
    {
        float difference;
        bool welds;
    };
    // The two differences bracket the tolerance without fixing its exact value. The smaller is
    // about eight float steps at 0.5, so it survives the addition and the weights really differ.
    const Case cases[] = {{0.0000005f, true}, {0.00001f, false}};
    for (const Case& c : cases)
    {
        dynamic_array<Vector3f> positions({Vector3f(1, 2, 3), Vector3f(1, 2, 3)});
        dynamic_array<BoneWeights4> weights({WeldWeights(0.5f), WeldWeights(0.5f + c.difference)});
        dynamic_array<uint16_t> indices = WeldIndexList({0, 1});
        dynamic_array<uint16_t> remap;
        EXPECT_EQ(c.welds, WeldVerticesWithBoneWeights(positions, weights, indices, remap)) << c.difference;
        EXPECT_EQ(c.welds ? 1u : 2u, weights.size());
    }

    // Differing bone indices keep vertices apart; without weights positions alone decide.
    BoneWeights4 otherBone = WeldWeights(0.5f);
    // The fourth weight is 0, yet its bone index still counts in the comparison.
    otherBone.boneIndex[3] = 7;
    dynamic_array<Vector3f> positions({Vector3f(1, 2, 3), Vector3f(1, 2, 3)});
    dynamic_array<BoneWeights4> weights({WeldWeights(0.5f), otherBone});
    // An empty index list is accepted; the weld is decided from the vertices alone.
    dynamic_array<uint16_t> indices, remap;
    EXPECT_FALSE(WeldVerticesWithBoneWeights(positions, weights, indices, remap));
    weights.clear();
    EXPECT_TRUE(WeldVerticesWithBoneWeights(positions, weights, indices, remap));
}

TEST(VertexWelding, RefusesInputsThatSixteenBitIndicesCannotAddress)
{
    // One vertex too many, and all identical, so false can only come from the size limit. 16-bit
    // indices reach 0 to 65535, which is 65536 vertices.
    dynamic_array<Vector3f> positions(kMaxWeldVertexCount + 1, Vector3f(1, 1, 1), kMemTempAlloc);
    dynamic_array<uint16_t> indices = WeldIndexList({0, 1, 2});
    dynamic_array<uint16_t> remap;
    LogCapture log;
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_TRUE(log.Contains("at most 65536 vertices"));
    EXPECT_EQ(kMaxWeldVertexCount + 1, positions.size());
    // A refusal must happen before anything is written: positions, indices and remap are all as
    // they were.
    EXPECT_EQ(2u, indices[2]);
    EXPECT_TRUE(remap.empty());

    // The largest addressable input still welds.
    positions.resize_uninitialized(kMaxWeldVertexCount);
    // The resize only shrank the array, so the remaining positions are still equal and collapse
    // into vertex 0, and index 2 becomes 0.
    EXPECT_TRUE(WeldVertices(positions, indices, remap));
    EXPECT_EQ(1u, positions.size());
    EXPECT_EQ(0u, indices[2]);
}

TEST(VertexWelding, RefusesIndicesBeyondTheVertices)
{
    dynamic_array<Vector3f> positions({Vector3f(1, 1, 1), Vector3f(1, 1, 1)});
    // With two vertices, 2 is the first index out of range. The vertices are equal and would
    // otherwise weld, so the false answer comes from the index check.
    dynamic_array<uint16_t> indices = WeldIndexList({0, 2});
    dynamic_array<uint16_t> remap;
    LogCapture log;
    EXPECT_FALSE(WeldVertices(positions, indices, remap));
    EXPECT_TRUE(log.Contains("beyond the 2 vertices"));
    EXPECT_EQ(2u, positions.size());
}
}
