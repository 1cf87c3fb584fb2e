// The strip builder: vertex placement, texture coordinates by mode, degenerate input, and that it
// writes exactly the shared vertex count for every shape.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Lines/LineParameters.h"
#include "Runtime/Graphics/Lines/LineStripBuilder.h"
#include "Runtime/Graphics/Lines/LineVertexCount.h"

namespace
{
// Lays out strips through BuildLineStrip and checks the vertices that come back, by position,
// texture coordinate, count and lit frame. The fixture holds one parameter block that tests edit
// in place before they build. Build sizes its buffer with GetLineVertexCount and hands that number
// over as the capacity, so it also checks that the two functions agree. Tests that need the lit
// layout, spare bytes or a real output transform fill in a LineStripRequest themselves and read
// raw bytes.
struct UnlitVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
// Build hands an array of this struct to the builder as raw output, so its size must equal the
// builder's stride. If they differed, each vertex after the first would be read from the wrong
// offset.
static_assert(sizeof(UnlitVertex) == kLineVertexSize, "the unlit layout");

class LineStripBuilderTest : public ::testing::Test
{
protected:
    // Gives back the reference that Create returned. The test framework makes a new fixture object
    // for each test, so edits to the block never reach the next test.
    void TearDown() override { parameters->Release(); }

    // Builds in view space (identity matrices); the camera looks down -z.
    std::vector<UnlitVertex> Build(const std::vector<Vector3f>& points, bool loop = false)
    {
        // The count function takes the number of distinct points, while the request below counts
        // one more for a loop. Four looped points are 4 here and 5 in the request, with 4 in the
        // array.
        const uint64_t count = GetLineVertexCount(int64_t(points.size()), loop, parameters->numCornerVertices, parameters->numCapVertices);
        std::vector<UnlitVertex> out(static_cast<size_t>(count));
        LineStripRequest request{parameters, Matrix4x4f(), Matrix4x4f(), points.data(), int32_t(points.size()) + (loop ? 1 : 0), loop, false};
        request.toLineSpace.SetIdentity();
        request.fromLineSpace.SetIdentity();
        // This has to be EXPECT and not ASSERT, because a fatal assertion returns without a value
        // and so cannot be used in a function that returns a vector.
        EXPECT_EQ(BuildLineStrip(out.data(), uint32_t(count), request), count);
        return out;
    }

    LineParameters* parameters = LineParameters::Create(kMemDefault);
};
}

TEST_F(LineStripBuilderTest, TwoPointsMakeAStripHalfAWidthEitherSide)
{
    // The vertices come in pairs, one pair for each point: 0 and 1 at x = -1, then 2 and 3 at x =
    // 1. In both pairs the even vertex is the lower edge with v = 1 and the odd one the upper edge
    // with v = 0. The default width of 1 puts the edges at -0.5 and 0.5.
    const std::vector<UnlitVertex> v = Build({{-1, 0, -5}, {1, 0, -5}});
    ASSERT_EQ(v.size(), 4u);
    const float expectedY[4] = {-0.5f, 0.5f, -0.5f, 0.5f};
    const float expectedV[4] = {1.0f, 0.0f, 1.0f, 0.0f};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(v[size_t(i)].y, expectedY[i], 1e-5f) << i;
        EXPECT_EQ(v[size_t(i)].v, expectedV[i]) << i;
        EXPECT_EQ(v[size_t(i)].z, -5.0f);
        EXPECT_EQ(v[size_t(i)].color, 0xFFFFFFFFu);
    }
    EXPECT_NEAR(v[0].x, -1.0f, 1e-5f);
    EXPECT_NEAR(v[3].x, 1.0f, 1e-5f);
}

TEST_F(LineStripBuilderTest, TextureCoordinatesFollowTheMode)
{
    struct Case
    {
        int32_t mode;
        std::vector<Vector3f> points;
        std::vector<float> expectedU;
    };
    const Case cases[] = {
        {kLineTextureStretch, {{0, 0, -5}, {1, 0, -5}, {5, 0, -5}}, {0.0f, 0.2f, 1.0f}},
        {kLineTextureTile, {{0, 0, -5}, {1, 0, -5}, {5, 0, -5}}, {0.0f, 1.0f, 5.0f}},
        {kLineTextureDistributePerSegment, {{0, 0, -5}, {1, 0, -5}, {5, 0, -5}}, {0.0f, 0.5f, 1.0f}},
        {kLineTextureRepeatPerSegment, {{0, 0, -5}, {1, 0, -5}, {2, 0, -5}, {3, 0, -5}, {4, 0, -5}, {5, 0, -5}}, {0, 1, 2, 3, 4, 5}},
        // A coincident point adds nothing to the length.
        {kLineTextureTile, {{0, 0, -5}, {0, 0, -5}, {2, 0, -5}}, {0.0f, 0.0f, 2.0f}},
    };
    for (const Case& c : cases)
    {
        parameters->textureMode = c.mode;
        const std::vector<UnlitVertex> v = Build(c.points);
        // With no corners or caps each point makes one pair, and a coincident point still gets its
        // own. The indices 2i and 2i + 1 below depend on this.
        ASSERT_EQ(v.size(), 2 * c.expectedU.size());
        for (size_t i = 0; i < c.expectedU.size(); ++i)
        {
            EXPECT_NEAR(v[2 * i].u, c.expectedU[i], 1e-5f) << "mode " << c.mode << " point " << i;
            // Both edges must carry the very same u, since u runs along the line and v across it.
            EXPECT_EQ(v[2 * i].u, v[2 * i + 1].u);
        }
    }
}

TEST_F(LineStripBuilderTest, DegenerateInputWritesFiniteVertices)
{
    struct Case
    {
        const char* name;
        float multiplier;
        int32_t corners, caps;
        std::vector<Vector3f> points;
    };
    // In the sharp reversal the two directions, (5, 0) and (-5, 0.01), almost cancel, so a joint
    // direction made from their sum is nearly zero. Coincident points give segments of no length,
    // which cannot be normalized.
    const Case cases[] = {
        // A segment along the view axis has no 2D direction; a zero width made 0/0 of its length.
        {"zero width, segment along the view axis", 0.0f, 3, 2, {{0, 0, -5}, {0, 0, -7}, {1, 0, -7}, {1, 1, -7}}},
        {"coincident points", 1.0f, 2, 1, {{0, 0, -5}, {0, 0, -5}, {0, 0, -5}, {1, 0, -5}}},
        {"every point the same", 1.0f, 4, 4, {{1, 1, -5}, {1, 1, -5}, {1, 1, -5}}},
        {"sharp reversal", 1.0f, 0, 0, {{0, 0, -5}, {5, 0, -5}, {0, 0.01f, -5}}},
        {"behind the viewer", 0.5f, 3, 3, {{0, 0, 5}, {1, 0, 5}, {1, 1, 5}}},
    };
    for (const Case& c : cases)
    {
        parameters->widthMultiplier = c.multiplier;
        parameters->numCornerVertices = c.corners;
        parameters->numCapVertices = c.caps;
        // Closing the line adds a segment from the last point to the first, which may be
        // degenerate too. When all points are the same, that segment also has no length.
        for (bool loop : {false, true})
        {
            const std::vector<UnlitVertex> v = Build(c.points, loop);
            for (const UnlitVertex& vertex : v)
            {
                ASSERT_TRUE(std::isfinite(vertex.x) && std::isfinite(vertex.y) && std::isfinite(vertex.z) && std::isfinite(vertex.u))
                    << c.name << (loop ? " (loop)" : "");
            }
        }
    }
}

// Every shape writes exactly the count that reservation and the render node use, and nothing
// past it (a looping line with corners once wrote 2c more into its neighbour's range).
TEST_F(LineStripBuilderTest, WritesExactlyTheSharedVertexCount)
{
    const std::vector<Vector3f> square = {{0, 0, -5}, {1, 0, -5}, {1, 1, -5}, {0, 1, -5}};
    // The fill is not zero, so stray zeros written past the end show up as well.
    const uint8_t kCanary = 0xA5;
    for (bool lit : {false, true})
        for (bool loop : {false, true})
            for (int32_t corners : {0, 1, 3, 90})
                for (int32_t caps : {0, 2})
                    for (size_t points : {2u, 3u, 4u})
                    {
                        parameters->generateLightingData = lit ? 1 : 0;
                        parameters->numCornerVertices = corners;
                        parameters->numCapVertices = caps;
                        const uint32_t stride = lit ? kLitLineVertexSize : kLineVertexSize;
                        const uint64_t count = GetLineVertexCount(int64_t(points), loop, corners, caps);
                        // The 64 spare bytes hold at least one whole vertex of either layout, so
                        // an extra vertex lands inside the allocation and is found by the scan
                        // below.
                        std::vector<uint8_t> bytes(size_t(count) * stride + 64, kCanary);
                        // A copy of just the points in use, so that the data ends where this
                        // case's points end.
                        const std::vector<Vector3f> input(square.begin(), square.begin() + long(points));
                        LineStripRequest request{parameters, Matrix4x4f(), Matrix4x4f(), input.data(), int32_t(points) + (loop ? 1 : 0), loop, false};
                        request.toLineSpace.SetIdentity();
                        request.fromLineSpace.SetIdentity();
                        EXPECT_EQ(BuildLineStrip(bytes.data(), uint32_t(count), request), count)
                            << "lit " << lit << " loop " << loop << " corners " << corners << " caps " << caps << " points " << points;
                        for (size_t b = size_t(count) * stride; b < bytes.size(); ++b)
                            ASSERT_EQ(bytes[b], kCanary) << "written past the range";
                    }
}

TEST_F(LineStripBuilderTest, LitVerticesCarryTheOutputFrame)
{
    parameters->generateLightingData = 1;
    // The line runs along x, so the direction from its middle to its edge is (0, 1).
    const std::vector<Vector3f> points = {{-1, 0, -5}, {1, 0, -5}};
    std::vector<uint8_t> bytes(4 * kLitLineVertexSize);
    LineStripRequest request{parameters, Matrix4x4f(), Matrix4x4f(), points.data(), 2, false, false};
    request.toLineSpace.SetIdentity();
    request.fromLineSpace.SetIdentity();
    ASSERT_EQ(BuildLineStrip(bytes.data(), 4, request), 4u);
    float normal[3];
    float tangent[4];
    // Position fills the first 12 bytes. The three floats of the normal start at byte 12 and the
    // four of the tangent at byte 36, which ends the vertex at byte 52.
    memcpy(normal, bytes.data() + 12, 12);
    memcpy(tangent, bytes.data() + 36, 16);
    EXPECT_EQ(normal[2], 1.0f);
    EXPECT_EQ(tangent[3], 1.0f);
    // The offset direction (0, 1) becomes the first column: the tangent runs along x.
    EXPECT_NEAR(tangent[0], 1.0f, 1e-5f);
}

// A corner fans from the inner point at the strip's full width, in equal steps from the normal
// before the joint to the normal after it (the step's sine and cosine come from polynomials).
TEST_F(LineStripBuilderTest, CornerFansTurnInEqualStepsAtTheFullWidth)
{
    // An edge lies 0.1 from the line, but the fan turns about the inner edge, so its rim is the
    // whole 0.2 from the centre.
    parameters->widthMultiplier = 0.2f;
    for (int32_t corners : {1, 3, 7, 90})
        for (const Vector3f& turn : {Vector3f(1, 1, -5), Vector3f(1, -1, -5), Vector3f(0.2f, 0.1f, -5), Vector3f(-3, 0.5f, -5)})
        {
            parameters->numCornerVertices = corners;
            const std::vector<UnlitVertex> v = Build({{0, 0, -5}, {1, 0, -5}, turn});
            // After the first point's pair come the corner's pairs, each the fan's centre and one
            // rim vertex.
            const UnlitVertex* fan = v.data() + 2;
            // Which edge stays put depends on whether the line turns left or right. The centre is
            // repeated in each pair of the fan, so the side that is equal in the first two pairs
            // is the centre.
            const UnlitVertex centre = fan[0].x == fan[2].x && fan[0].y == fan[2].y ? fan[0] : fan[1];
            auto rim = [&](int j) { return fan[2 * j].x == centre.x && fan[2 * j].y == centre.y ? fan[2 * j + 1] : fan[2 * j]; };
            auto turnFromFirst = [&](int j) {
                const double a = std::atan2(double(rim(j).y) - centre.y, double(rim(j).x) - centre.x);
                const double a0 = std::atan2(double(rim(0).y) - centre.y, double(rim(0).x) - centre.x);
                // Wraps the difference into -pi to pi. A turn from 3.0 to -3.0 radians would
                // otherwise read as -6.0 and not as about 0.28.
                return std::remainder(a - a0, 2.0 * M_PI);
            };
            const double total = turnFromFirst(corners);
            // Without a real turn the equal-step check below would hold for a fan that never
            // moves.
            EXPECT_GT(std::fabs(total), 0.1) << corners;
            for (int j = 0; j <= corners; ++j)
            {
                const UnlitVertex o = rim(j);
                EXPECT_NEAR(std::hypot(double(o.x) - centre.x, double(o.y) - centre.y), 0.2, 1e-5) << corners << " corners, pair " << j;
                // The product is a double before the division, so nothing is truncated. A right
                // angle with 3 corners should stand at 0, 30, 60 and 90 degrees for j = 0 to 3.
                EXPECT_NEAR(turnFromFirst(j), total * j / corners, 5e-5) << corners << " corners, pair " << j;
            }
        }
}

// The short form carries a point and its offsets to the output apart (the transform is linear);
// the long form carries every vertex whole. Both must place every vertex alike, up to rounding,
// under a transform that rotates, scales unevenly and moves.
TEST_F(LineStripBuilderTest, BothFormsPlaceEveryVertexAlike)
{
    // The fourth and fifth points are about 0.07 apart, far less than the width of 0.3, so the
    // joints around them overlap. The depth changes along the line as well.
    const std::vector<Vector3f> points = {{0, 0, -5}, {1, 0.2f, -5}, {1.1f, 1, -5.5f}, {0.2f, 1.4f, -6}, {0.25f, 1.45f, -6}, {-1, 0.5f, -5}};
    Matrix4x4f toWorld;
    // The four components are not of unit length, so they are normalized first; otherwise the
    // rotation would bring in a scale of its own.
    toWorld.SetTRS(Vector3f(3, -2, 7), Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.88f)), Vector3f(2, 0.5f, 1.5f));
    parameters->widthMultiplier = 0.3f;
    for (bool loop : {false, true})
        for (int32_t corners : {0, 3, 8})
        {
            parameters->numCornerVertices = corners;
            parameters->numCapVertices = 2;
            const uint64_t count = GetLineVertexCount(int64_t(points.size()), loop, corners, 2);
            std::vector<float> forms[2];
            for (int lit = 0; lit < 2; ++lit)
            {
                parameters->generateLightingData = lit;
                const uint32_t stride = lit ? kLitLineVertexSize : kLineVertexSize;
                std::vector<uint8_t> bytes(size_t(count) * stride);
                // The ribbon is shaped in the space of the points, and toWorld acts on the way
                // out. That output step is where the two forms differ.
                LineStripRequest request{parameters, Matrix4x4f(), toWorld, points.data(), int32_t(points.size()) + (loop ? 1 : 0), loop, false};
                request.toLineSpace.SetIdentity();
                ASSERT_EQ(BuildLineStrip(bytes.data(), uint32_t(count), request), count);
                for (uint64_t k = 0; k < count; ++k)
                {
                    float p[3];
                    // Position comes first in both layouts, so the same 12 bytes are read whatever
                    // the stride.
                    memcpy(p, bytes.data() + k * stride, 12);
                    forms[lit].insert(forms[lit].end(), p, p + 3);
                }
            }
            // The tolerance grows with the coordinate, as float rounding does: at 7 it is 1.6e-4.
            // Three floats are kept for each vertex, hence k / 3 in the message.
            for (size_t k = 0; k < forms[0].size(); ++k)
                ASSERT_NEAR(forms[0][k], forms[1][k], 2e-5f * (1.0f + std::fabs(forms[1][k]))) << "loop " << loop << " corners " << corners << " vertex " << k / 3;
        }
}
