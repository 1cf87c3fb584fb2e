// The sprite geometry helpers: mesh outlines, device colours, pixel bounds, tiled texture
// coordinates, vertex format choice, box corners and primitive outlines.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/Sprites/SpriteGeometryHelpers.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Feeds small inputs to free helper functions and compares the results with values worked out by
// hand. The tests share no fixture; what they touch in common is process-wide, and the colour test
// puts the byte-order flag back and leaves the colour space query null. The function here is the
// query that test installs to switch the conversion to linear. Several outputs hold old points or
// marker values before a call, so stale or unwritten results show up.
int32_t AnswerLinear() { return kLinearColorSpace; }
}

TEST(SpriteGeometryHelpers, OutlineFromTrianglesChainsTheBoundaryEdges)
{
    const Vector2f positions[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    dynamic_array<Vector2f> outline;
    outline.push_back(Vector2f(9, 9));
    // The shared edge 0-2 runs once in each direction and drops out; 0-1, 1-2, 2-3 and 3-0 remain
    // and chain back to the start.
    BuildOutlineFromTriangles(indices, 6, positions, sizeof(Vector2f), 4, outline);
    ASSERT_EQ(outline.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(outline[i], positions[i]) << i;

    BuildOutlineFromTriangles(indices, 0, positions, sizeof(Vector2f), 4, outline);
    EXPECT_TRUE(outline.empty());
    const uint16_t beyond[] = {0, 1, 4};
    BuildOutlineFromTriangles(beyond, 3, positions, sizeof(Vector2f), 4, outline);
    EXPECT_TRUE(outline.empty());
}

TEST(SpriteGeometryHelpers, DeviceColourFollowsTheColourSpaceAndByteOrder)
{
    const ColorRGBAf grey(0.5f, 0.5f, 0.5f, 0.5f);
    SetActiveColorSpaceQuery(nullptr);
    const ColorRGBA32 gamma = ConvertColorToDeviceColor32(grey);
    EXPECT_EQ(gamma.r, 128);
    EXPECT_EQ(gamma.a, 128);
    SetActiveColorSpaceQuery(&AnswerLinear);
    // 0.5 in sRGB is about 0.214 linear, and 0.214 * 255 rounds to 55. Alpha is not converted:
    // 127.5 rounds to 128 as before.
    const ColorRGBA32 linear = ConvertColorToDeviceColor32(grey);
    EXPECT_EQ(linear.r, 55);
    EXPECT_EQ(linear.g, 55);
    EXPECT_EQ(linear.b, 55);
    EXPECT_EQ(linear.a, 128);
    SetActiveColorSpaceQuery(nullptr);

    if (GetGraphicsCapsPtr() == nullptr)
        CreateGraphicsCapsInstance();
    GraphicsCaps& caps = GetGraphicsCaps();
    const bool swapped = caps.hasSwappedColorByteOrder;
    caps.hasSwappedColorByteOrder = true;
    // Red and blue trade places: 0.25 * 255 = 63.75 rounds to 64 and lands in r. Alpha 2.0 is
    // clamped to 255.
    const ColorRGBA32 red = ConvertColorToDeviceColor32(ColorRGBAf(1.0f, 0.0f, 0.25f, 2.0f));
    caps.hasSwappedColorByteOrder = swapped;
    EXPECT_EQ(red.r, 64);
    EXPECT_EQ(red.b, 255);
    EXPECT_EQ(red.a, 255);
}

TEST(SpriteGeometryHelpers, PixelBoundsOfRectangles)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Rectf rect;
        bool outside;
        int32_t x0, y0, x1, y1;
    };
    // Lower edges round down and upper edges round up, capped at 64: 1.5 to 4.5 becomes 1 to 5. On
    // the right 64.5 is still accepted but 66 is not; on the left -0.5 already counts as outside.
    // NaN and 1e20, which no int32_t can hold, give zeros.
    const Case cases[] = {
        {Rectf(-0.5f, 2, 10, 10), true, -1, 2, 10, 12},
        {Rectf(0, 0, 64.5f, 10), false, 0, 0, 64, 10},
        {Rectf(0, 0, 66, 10), true, 0, 0, 64, 10},
        {Rectf(1.5f, 2.25f, 3, 4), false, 1, 2, 5, 7},
        {Rectf(nan, 0, 4, 4), true, 0, 0, 0, 0},
        {Rectf(1e20f, 0, 4, 4), true, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        int32_t x0 = -7, y0 = -7, x1 = -7, y1 = -7;
        EXPECT_EQ(RectToPixelBounds(64, 64, c.rect, x0, y0, x1, y1), c.outside) << c.rect.x << " " << c.rect.width;
        EXPECT_EQ(x0, c.x0);
        EXPECT_EQ(y0, c.y0);
        EXPECT_EQ(x1, c.x1);
        EXPECT_EQ(y1, c.y1);
    }
}

TEST(SpriteGeometryHelpers, VertexFormatFollowsNormalAndTangentBits)
{
    RegisterSpriteVertexFormats();
    RegisterSpriteVertexFormats();
    // The base mask is 13 (8 + 4 + 1); bit 0x02 adds 2 and bit 0x80 adds 128, so both give 143.
    EXPECT_EQ(GetSpriteVertexFormatMask(0), 13u);
    EXPECT_EQ(GetSpriteVertexFormatMask(0x02), 15u);
    EXPECT_EQ(GetSpriteVertexFormatMask(0x80), 141u);
    EXPECT_EQ(GetSpriteVertexFormatMask(0x82), 143u);
}

TEST(SpriteGeometryHelpers, BoxCornersInTheXYPlane)
{
    Vector3f corners[4];
    // x is 1 plus or minus 0.5 and y is 2 plus or minus 1, with x varying fastest; z stays at the
    // centre's 3 despite the extent of 7.
    CalculateAABBCornersXY(AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 7)), corners);
    EXPECT_EQ(corners[0], Vector3f(0.5f, 1, 3));
    EXPECT_EQ(corners[1], Vector3f(1.5f, 1, 3));
    EXPECT_EQ(corners[2], Vector3f(0.5f, 3, 3));
    EXPECT_EQ(corners[3], Vector3f(1.5f, 3, 3));
}

TEST(SpriteGeometryHelpers, PrimitiveOutlinesAreRectanglesOrRegularPolygons)
{
    dynamic_array<Vector2f> outline;
    BuildPrimitiveOutline(0, outline, 100, 50);
    const Vector2f rectangle[] = {{-50, -25}, {-50, 25}, {50, 25}, {50, -25}};
    ASSERT_EQ(outline.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(outline[i], rectangle[i]);

    // Four sides give points at radius 0.5, counter-clockwise from the top, whereas the rectangle
    // ran clockwise from its lower left.
    BuildPrimitiveOutline(4, outline, 1, 1);
    const Vector2f diamond[] = {{0, 0.5f}, {-0.5f, 0}, {0, -0.5f}, {0.5f, 0}};
    ASSERT_EQ(outline.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(outline[i].x, diamond[i].x, 1e-6f);
        EXPECT_NEAR(outline[i].y, diamond[i].y, 1e-6f);
    }
    LogCapture log;
    // A negative count clears the four points left from before and logs one error.
    BuildPrimitiveOutline(-3, outline, 1, 1);
    EXPECT_TRUE(outline.empty());
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}

TEST(SpriteGeometryHelpers, TiledUVsMapPositionsAndFlip)
{
    rendertest::EnsureRendererEnvironment();
    Texture2D* texture = NewObject<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(64, 32, TextureFormat::RGBA32, 0, 1, -1));
    const Vector2f positions[] = {{0, 0}, {1, 1}};
    struct Vertex
    {
        // The padding after these makes the output stride 12 bytes against 8 for the positions, so
        // each must be stepped by its own.
        float uv[2];
        float padding;
    } vertices[2] = {};
    const Vector4f R(16, 8, 16, 4); // 16 pixels per unit, origin at (8, 4)
    const Vector4f Q(0, 0, 0.5f, 0.5f), S(0, 0, 16, 16);
    const Vector2f P(16, 16), O(0, 0);
    uint8_t* begin = reinterpret_cast<uint8_t*>(vertices);
    WriteTiledSpriteUVs(begin, begin + sizeof(vertices), sizeof(Vertex), reinterpret_cast<const uint8_t*>(positions), sizeof(Vector2f),
        *texture, P, Q, 1.0f, R, S, O, 0);
    // Position 0 maps to 0 * 16 + 8 = 8 texels and position 1 to 24, each divided by the texture's
    // width of 64.
    EXPECT_FLOAT_EQ(vertices[0].uv[0], 8.0f / 64.0f);
    EXPECT_FLOAT_EQ(vertices[0].uv[1], 4.0f / 32.0f);
    EXPECT_FLOAT_EQ(vertices[1].uv[0], 24.0f / 64.0f);
    EXPECT_FLOAT_EQ(vertices[1].uv[1], 20.0f / 32.0f);

    // Flipping u mirrors it inside the tile: ax = 8 - 8 + 16 = 16, u -> 16/64 - u + 0/64.
    WriteTiledSpriteUVs(begin, begin + sizeof(vertices), sizeof(Vertex), reinterpret_cast<const uint8_t*>(positions), sizeof(Vector2f),
        *texture, P, Q, 2.0f, R, S, O, 1);
    EXPECT_FLOAT_EQ(vertices[0].uv[0], 2.0f * (16.0f / 64.0f - 8.0f / 64.0f));
    EXPECT_FLOAT_EQ(vertices[0].uv[1], 2.0f * 4.0f / 32.0f);

    // Mode 4 writes no coordinate, so this marker must survive.
    vertices[0].uv[0] = 7.0f;
    WriteTiledSpriteUVs(begin, begin + sizeof(vertices), sizeof(Vertex), reinterpret_cast<const uint8_t*>(positions), sizeof(Vector2f),
        *texture, P, Q, 1.0f, R, S, O, 4);
    EXPECT_EQ(vertices[0].uv[0], 7.0f);
    DestroyObjectChecked(texture, true);
}
