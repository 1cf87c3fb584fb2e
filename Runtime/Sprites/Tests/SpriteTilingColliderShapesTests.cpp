// Collider shapes of a 30 x 30-pixel sprite at 10 pixels per unit with 10-pixel borders (3 x 3
// units, 1-unit borders, pivot in the centre), sliced or tiled: the tiling state's comparison, a
// polygon cut into the nine cells and stretched, a polygon repeated over centre tiles with the last
// one clipped, a point beyond the sprite keeping its distance, and boxes mapped to one quad or a
// grid of quads, including a grid whose corner lists are shorter than its ceiled tile counts.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Sprites/SlicedSpriteMesh.h"
#include "Runtime/Sprites/SpriteTilingColliderShapes.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"

namespace
{
const float kTolerance = 0.0025f;

SpriteTilingProperty Property(int32_t drawMode, const Vector2f& newSize)
{
    SpriteTilingProperty p;
    p.border = Vector4f(1, 1, 1, 1);
    p.pivot = Vector2f(0.5f, 0.5f);
    p.oldSize = Vector2f(3, 3);
    p.newSize = newSize;
    p.drawMode = drawMode;
    p.adaptiveTilingThreshold = 0.5f;
    return p;
}

struct Box
{
    float x0, y0, x1, y1;
};

Box Bounds(const Polygon2DPath& path)
{
    Box b{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (const Vector2f& p : path)
    {
        b.x0 = std::min(b.x0, p.x), b.y0 = std::min(b.y0, p.y);
        b.x1 = std::max(b.x1, p.x), b.y1 = std::max(b.y1, p.y);
    }
    return b;
}

void ExpectBox(const Polygon2DPath& path, const Box& expected, float tolerance = 1e-5f)
{
    const Box b = Bounds(path);
    EXPECT_NEAR(b.x0, expected.x0, tolerance);
    EXPECT_NEAR(b.y0, expected.y0, tolerance);
    EXPECT_NEAR(b.x1, expected.x1, tolerance);
    EXPECT_NEAR(b.y1, expected.y1, tolerance);
}

class SpriteTilingColliderShapesTest : public JobSystemFixture
{
protected:
    Polygon2D Polygon(const SpriteTilingProperty& property, std::vector<Vector2f> points)
    {
        Polygon2D input;
        input.SetPoints(points.data(), int32_t(points.size()));
        Polygon2D output;
        JobFence fence;
        ScheduleTiledPolygonColliderShapes(fence, property, 3, input, output, kTolerance);
        if (!fence.IsEmpty())
            SyncJobFence(fence);
        return output;
    }
    Polygon2D Boxes(const SpriteTilingProperty& property, const Vector4f& rectangle)
    {
        Polygon2D output;
        JobFence fence;
        ScheduleTiledBoxColliderShapes(fence, property, rectangle, output, kTolerance);
        if (!fence.IsEmpty())
            SyncJobFence(fence);
        return output;
    }
};
}

TEST(SpriteTilingPropertyTest, ThresholdsCloseTogetherCompareEqualAndANonNumberNever)
{
    SpriteTilingProperty a = Property(kSpriteDrawModeTiled, Vector2f(6, 6));
    SpriteTilingProperty b = a;
    b.adaptiveTilingThreshold = 0.5000005f;
    EXPECT_TRUE(a == b);
    b.adaptiveTilingThreshold = 0.5001f;
    EXPECT_TRUE(a != b);
    SpriteTilingProperty nan = a;
    nan.border.z = std::numeric_limits<float>::quiet_NaN();
    EXPECT_FALSE(nan == nan);
    SpriteTilingProperty mode = a;
    mode.adaptiveTiling = true;
    EXPECT_TRUE(a != mode);
}

TEST_F(SpriteTilingColliderShapesTest, AWholeSpriteRectangleSlicedGivesNineRectanglesMeetingOnTheBorderLines)
{
    const Polygon2D out = Polygon(Property(kSpriteDrawModeSliced, Vector2f(6, 6)), {{-1.5f, -1.5f}, {1.5f, -1.5f}, {1.5f, 1.5f}, {-1.5f, 1.5f}});
    ASSERT_EQ(out.GetPathCount(), 9);
    const float bands[4] = {-3, -2, 2, 3};
    for (int32_t cell = 0; cell < 9; ++cell)
    {
        SCOPED_TRACE(cell);
        const int32_t row = cell / 3, column = cell % 3;
        ExpectBox(out.GetPath(cell), Box{bands[column], bands[row], bands[column + 1], bands[row + 1]});
    }
}

TEST_F(SpriteTilingColliderShapesTest, APolygonInTheCentreRepeatsOverTheCentreTilesWithTheLastClipped)
{
    // The centre cell tiled continuously to 2.5 x 1 units: three columns, the third half wide.
    const Polygon2D out =
        Polygon(Property(kSpriteDrawModeTiled, Vector2f(4.5f, 3.0f)), {{-0.4f, -0.4f}, {0.4f, -0.4f}, {0.4f, 0.4f}, {-0.4f, 0.4f}});
    ASSERT_EQ(out.GetPathCount(), 3);
    ExpectBox(out.GetPath(0), Box{-1.15f, -0.4f, -0.35f, 0.4f});
    ExpectBox(out.GetPath(1), Box{-0.15f, -0.4f, 0.65f, 0.4f});
    ExpectBox(out.GetPath(2), Box{0.85f, -0.4f, 1.25f, 0.4f});
}

TEST_F(SpriteTilingColliderShapesTest, APointBeyondAnOuterSideKeepsItsDistanceBeyondTheTile)
{
    // In the lower-left corner cell, reaching 0.5 beyond the sprite's left edge.
    const Polygon2D out =
        Polygon(Property(kSpriteDrawModeSliced, Vector2f(6, 6)), {{-2.0f, -1.4f}, {-0.6f, -1.4f}, {-0.6f, -0.6f}});
    ASSERT_EQ(out.GetPathCount(), 1);
    ExpectBox(out.GetPath(0), Box{-3.5f, -2.9f, -2.1f, -2.1f});
}

TEST_F(SpriteTilingColliderShapesTest, BoxesGiveOneQuadPerPieceOfTheDrawing)
{
    const struct
    {
        const char* name;
        SpriteTilingProperty property;
        Vector4f rectangle;
        std::vector<Box> quads;
    } kCases[] = {
        {"whole sprite, sliced", Property(kSpriteDrawModeSliced, Vector2f(6, 6)), Vector4f(-1.5f, -1.5f, 1.5f, 1.5f), {{-3, -3, 3, 3}}},
        {"whole sprite, tiled", Property(kSpriteDrawModeTiled, Vector2f(4.5f, 5.0f)), Vector4f(-1.5f, -1.5f, 1.5f, 1.5f), {{-2.25f, -2.5f, 2.25f, 2.5f}}},
        {"corner cell only", Property(kSpriteDrawModeSliced, Vector2f(6, 6)), Vector4f(-1.4f, -1.4f, -0.6f, -0.6f), {{-2.9f, -2.9f, -2.1f, -2.1f}}},
        // 3 x 2 centre tiles: each quad runs from the corner's image in its tile to the tile's
        // upper-right corner, the last column and row to the mapped upper-right corner.
        {"centre to corner, tiled",
         Property(kSpriteDrawModeTiled, Vector2f(5, 4)),
         Vector4f(-0.25f, -0.25f, 1.5f, 1.5f),
         {{-1.25f, -0.75f, -0.5f, 0.0f}, {-0.25f, -0.75f, 0.5f, 0.0f}, {0.75f, -0.75f, 2.5f, 0.0f},
          {-1.25f, 0.25f, -0.5f, 2.0f}, {-0.25f, 0.25f, 0.5f, 2.0f}, {0.75f, 0.25f, 2.5f, 2.0f}}},
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const Polygon2D out = Boxes(c.property, c.rectangle);
        ASSERT_EQ(size_t(out.GetPathCount()), c.quads.size());
        for (size_t i = 0; i < c.quads.size(); ++i)
        {
            ASSERT_EQ(out.GetPath(int32_t(i)).size(), 4u);
            ExpectBox(out.GetPath(int32_t(i)), c.quads[i]);
        }
    }
}

// The lower-left corner sits exactly on the centre cell's corner (so only its first tile's image
// is kept) while the upper-right one lies inside the centre band: the grid is as wide as the
// ceiled tile counts, more than the kept points. Quads without their lower corner are left out.
TEST_F(SpriteTilingColliderShapesTest, AGridWiderThanItsCornerPointsReadsOnlyPointsThatExist)
{
    const Polygon2D out = Boxes(Property(kSpriteDrawModeTiled, Vector2f(5, 4)), Vector4f(-0.5f, -0.5f, 0.25f, 0.25f));
    ASSERT_GE(out.GetPathCount(), 1);
    for (int32_t i = 0; i < out.GetPathCount(); ++i)
        for (const Vector2f& p : out.GetPath(i))
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::fabs(p.x) <= 2.5f && std::fabs(p.y) <= 2.0f);
}
