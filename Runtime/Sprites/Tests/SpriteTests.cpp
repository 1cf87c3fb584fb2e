// The sprite asset: creation and its refusals, the quad and its texture coordinates, pivots and
// bounds, the geometry override's checks, and the stored form.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Geometry/Polygon2D.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpritesWiring.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace
{
// Gives each test a 64 x 64 texture and keeps the sprites made from it for clean-up. A sprite made
// with NewObject has to be added to sprites by the test itself.
class SpriteTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rendertest::EnsureRendererEnvironment();
        texture = NewObject<Texture2D>();
        ASSERT_TRUE(texture->InitTexture(64, 64, TextureFormat::RGBA32, 0, 1, -1));
    }
    void TearDown() override
    {
        // Sprites refer to the texture, so they are destroyed before it.
        for (Sprite* sprite : sprites)
            DestroyObjectChecked(sprite, true);
        DestroyObjectChecked(texture, true);
    }
    // The error buffer starts zeroed, so lastError is a terminated string even if nothing is
    // written to it. A refused sprite is not recorded, which keeps null out of the clean-up.
    Sprite* Create(const Rectf& rect, const Vector2f& pivot, float pixelsPerUnit, int32_t meshType = kSpriteMeshTypeFullRect)
    {
        char error[256] = {};
        Sprite* sprite = CreateSprite(*texture, rect, pivot, pixelsPerUnit, 0, meshType, Vector4f(0, 0, 0, 0), error, sizeof(error));
        lastError = error;
        if (sprite != nullptr)
            sprites.push_back(sprite);
        return sprite;
    }
    // Reads the first two floats of one vertex at the channel's start plus vertex times stride, so
    // it suits channels stored as floats. The vertex is not checked against the vertex count. The
    // bytes are copied out before the shared data is released.
    static Vector2f Channel(const Sprite& sprite, int channel, uint32_t vertex)
    {
        SharedMeshData* shared = sprite.GetRenderData().AcquireSharedData();
        const VertexData& v = shared->m_VertexData;
        float xy[2];
        std::memcpy(xy, v.GetChannelPointer(channel) + size_t(vertex) * v.GetChannelStride(channel), sizeof(xy));
        ReleaseSharedMeshData(shared);
        return Vector2f(xy[0], xy[1]);
    }
    Texture2D* texture = nullptr;
    std::vector<Sprite*> sprites;
    std::string lastError;
};
}

TEST_F(SpriteTest, FullTextureSpriteHasTheQuadAndItsTextureCoordinates)
{
    Sprite* sprite = Create(Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f);
    ASSERT_NE(sprite, nullptr);
    EXPECT_NE(sprite->GetSpriteID(), 0);
    ASSERT_TRUE(sprite->PrepareRenderData(false));
    // 64 pixels at 100 per unit are 0.64 units, and the centred pivot puts the sides at -0.32 and
    // 0.32. The order is upper left, upper right, lower left, lower right.
    const Vector2f positions[] = {{-0.32f, 0.32f}, {0.32f, 0.32f}, {-0.32f, -0.32f}, {0.32f, -0.32f}};
    const Vector2f uvs[] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(Channel(*sprite, kShaderChannelVertex, i).x, positions[i].x);
        EXPECT_FLOAT_EQ(Channel(*sprite, kShaderChannelVertex, i).y, positions[i].y);
        EXPECT_FLOAT_EQ(Channel(*sprite, kShaderChannelTexCoord0, i).x, uvs[i].x);
        EXPECT_FLOAT_EQ(Channel(*sprite, kShaderChannelTexCoord0, i).y, uvs[i].y);
    }

    Sprite* inner = Create(Rectf(16, 16, 32, 32), Vector2f(0.5f, 0.5f), 100.0f);
    ASSERT_TRUE(inner->PrepareRenderData(false));
    // Vertex 0 is the upper-left corner: u is 16 / 64 = 0.25 and v is (16 + 32) / 64 = 0.75.
    EXPECT_FLOAT_EQ(Channel(*inner, kShaderChannelTexCoord0, 0).x, 0.25f);
    EXPECT_FLOAT_EQ(Channel(*inner, kShaderChannelTexCoord0, 0).y, 0.75f);
    // This bit mirrors the sprite horizontally: u of vertex 0 moves from the left side, 0.25, to
    // the right side, 48 / 64 = 0.75, while v stays. The settings are written directly, so the
    // render data is marked dirty before it is prepared again.
    inner->GetRenderData().settingsRaw |= 4;
    inner->SetRenderDataDirty();
    ASSERT_TRUE(inner->PrepareRenderData(false));
    EXPECT_FLOAT_EQ(Channel(*inner, kShaderChannelTexCoord0, 0).x, 0.75f);
    EXPECT_FLOAT_EQ(Channel(*inner, kShaderChannelTexCoord0, 0).y, 0.75f);
}

TEST_F(SpriteTest, CreationRefusesRectanglesOutsideTheTextureAndBadPixelsPerUnit)
{
    // The width alone would fit, but 1 + 64 = 65 passes the right edge of the texture.
    EXPECT_EQ(Create(Rectf(1, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f), nullptr);
    EXPECT_EQ(lastError, "Could not create sprite (1.000000, 0.000000, 64.000000, 64.000000) from a 64x64 texture.");
    EXPECT_EQ(Create(Rectf(-1, 0, 10, 10), Vector2f(0.5f, 0.5f), 100.0f), nullptr);
    EXPECT_EQ(lastError, "Could not create sprite (-1.000000, 0.000000, 10.000000, 10.000000) from a 64x64 texture.");
    EXPECT_EQ(Create(Rectf(0, 0, 10, -1), Vector2f(0.5f, 0.5f), 100.0f), nullptr);
    // NaN compares false with everything, so a plain test for values at or below zero would let it
    // through, and infinity is positive. Both need a refusal of their own.
    for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        EXPECT_EQ(Create(Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), bad), nullptr) << bad;
        EXPECT_EQ(lastError, "PixelToUnits must be set to a positive non-zero value.");
    }
}

TEST_F(SpriteTest, PivotSetsTheOffsetAndTheBounds)
{
    Sprite* sprite = Create(Rectf(0, 0, 64, 32), Vector2f(0, 0), 100.0f);
    ASSERT_NE(sprite, nullptr);
    // The offset is the pivot's distance in pixels from the rectangle's centre: (0 - 0.5) * 64 =
    // -32 and (0 - 0.5) * 32 = -16.
    EXPECT_EQ(sprite->GetOffset(), Vector2f(-32, -16));
    AABB bounds;
    // With the pivot in the lower-left corner the bounds start at the origin and reach 64 / 100 =
    // 0.64 and 32 / 100 = 0.32. The flat sprite is given a depth of 0.1 to either side.
    sprite->GetBounds(bounds, Vector2f(0, 0), false, false);
    const Vector3f lo = bounds.m_Center - bounds.m_Extent, hi = bounds.m_Center + bounds.m_Extent;
    EXPECT_NEAR(lo.x, 0.0f, 1e-6f);
    EXPECT_NEAR(lo.y, 0.0f, 1e-6f);
    EXPECT_NEAR(lo.z, -0.1f, 1e-6f);
    EXPECT_NEAR(hi.x, 0.64f, 1e-6f);
    EXPECT_NEAR(hi.y, 0.32f, 1e-6f);
    EXPECT_NEAR(hi.z, 0.1f, 1e-6f);
    // The first flag mirrors x about the pivot: 0 to 0.64 becomes -0.64 to 0, with its centre at
    // -0.32.
    sprite->GetBounds(bounds, Vector2f(0, 0), true, false);
    EXPECT_NEAR(bounds.m_Center.x, -0.32f, 1e-6f);
    // The sprite covers the full width of the texture but only 32 / 64 = 0.5 of its height.
    EXPECT_EQ(sprite->GetOuterUV(), Vector4f(0, 0, 1, 0.5f));
}

TEST_F(SpriteTest, TightMeshWithoutPixelsIsAQuadThatMayStillBeOverridden)
{
    // Without pixels there is no outline to trace, so the tight mesh asked for below comes out as
    // the plain four-vertex quad.
    texture->GetWritableTextureData()->data.clear_dealloc();
    Sprite* sprite = Create(Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, kSpriteMeshTypeTight);
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->CanOverrideGeometry());
    SharedMeshData* shared = sprite->GetRenderData().AcquireSharedData();
    EXPECT_EQ(shared->m_VertexData.GetVertexCount(), 4u);
    ReleaseSharedMeshData(shared);
}

TEST_F(SpriteTest, GeometryOverrideChecksSizesIndicesAndVertices)
{
    Sprite* sprite = Create(Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f, kSpriteMeshTypeTight);
    ASSERT_NE(sprite, nullptr);
    // One vertex more than allowed. The points lie inside the rectangle and the three indices used
    // with them are in range, so only the count can be refused.
    std::vector<Vector2f> many(65536, Vector2f(1, 1));
    // The first three indices form a valid triangle, while all four are not a multiple of three.
    // One array serves both the good and the bad calls.
    const uint16_t four[] = {0, 1, 2, 3};
    // With three vertices the highest valid index is 2, so 3 is the first one out of range.
    const uint16_t beyond[] = {0, 1, 3};
    const Vector2f triangle[] = {{0, 0}, {64, 64}, {0, 64}};
    // A thousandth of a pixel below zero is already refused, while 0 and 64, exactly on the
    // rectangle's sides, are accepted in the triangle above.
    const Vector2f outside[] = {{0, 0}, {64, 64}, {-0.001f, 0}};
    LogCapture log;
    EXPECT_FALSE(sprite->OverrideGeometry(many.data(), many.size(), four, 3));
    EXPECT_TRUE(log.Contains("Vertex array is too large. A sprite mesh may not have more than 65535 vertices."));
    EXPECT_FALSE(sprite->OverrideGeometry(triangle, 3, four, 4));
    EXPECT_TRUE(log.Contains("Invalid triangle index count. The number of supplied triangle indices must be a multiple of 3."));
    EXPECT_FALSE(sprite->OverrideGeometry(triangle, 3, beyond, 3));
    EXPECT_TRUE(log.Contains("Invalid triangle index array. Some indices are referencing out of bounds vertices. IndexCount: 3, VertexCount: 3."));
    EXPECT_FALSE(sprite->OverrideGeometry(outside, 3, four, 3));
    EXPECT_TRUE(log.Contains("Invalid vertex array. Some vertices are outside of the Sprite rectangle: (64.000000, 64.000000)."));
    // Four different messages were found and four errors counted, so each refusal logs exactly
    // one.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 4u);
    EXPECT_TRUE(sprite->OverrideGeometry(triangle, 3, four, 3));
    // Override vertices are in pixels from the rectangle's corner and are stored in units around
    // the pivot: (64 - 32) / 100 = 0.32.
    EXPECT_FLOAT_EQ(Channel(*sprite, kShaderChannelVertex, 1).x, 0.32f);
}

TEST_F(SpriteTest, StoredFormKeepsEveryFieldAndRefusesRangesPastTheGeometry)
{
    Sprite* source = Create(Rectf(8, 8, 32, 16), Vector2f(0.25f, 0.75f), 50.0f);
    ASSERT_NE(source, nullptr);
    source->GetAtlasTags().push_back(core::string("ui"));
    source->GetPhysicsShape().resize(1);
    source->GetPhysicsShape()[0].push_back(Vector2f(1, 2));
    source->GetRenderData().settingsRaw = 0x45;
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*source, bytes, 0);

    Sprite* copy = NewObject<Sprite>();
    sprites.push_back(copy);
    // Cleared first, so that a read which marks the render data dirty can be told from one that
    // leaves it alone.
    copy->GetRenderData().uvDirty = 0;
    copy->GetRenderData().uploadDirty = 0;
    // These flags include the 0x4000 of the second read below, where the marks are set. It is the
    // further bits here that keep them clear.
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes, 0x10004080));
    EXPECT_TRUE(SerializedDataEqual(*source, *copy));
    EXPECT_EQ(copy->GetRect().width, 32.0f);
    EXPECT_EQ(copy->GetPixelsToUnits(), 50.0f);
    ASSERT_EQ(copy->GetAtlasTags().size(), 1u);
    EXPECT_STREQ(copy->GetAtlasTags()[0].c_str(), "ui");
    ASSERT_EQ(copy->GetPhysicsShape().size(), 1u);
    EXPECT_EQ(copy->GetPhysicsShape()[0][0], Vector2f(1, 2));
    EXPECT_EQ(copy->GetRenderData().settingsRaw, 0x45u);
    EXPECT_EQ(copy->GetRenderData().uvDirty, 0);
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes, 0x4000));
    EXPECT_EQ(copy->GetRenderData().uvDirty, 1);
    EXPECT_EQ(copy->GetRenderData().uploadDirty, 1);

    // The one sub-mesh claims more indices than the index bytes hold.
    SharedMeshData* shared = source->GetRenderData().AcquireWritableSharedData();
    // 600 indices take at least 1200 bytes at two bytes each, while two triangles need only 6
    // indices. The change goes into the source's own shared data, so writing the source again
    // stores the bad range.
    shared->m_SubMeshes[0].indexCount = 600;
    ReleaseSharedMeshData(shared);
    WriteObjectToByteArray(*source, bytes, 0);
    LogCapture log;
    // A bad range does not fail the read: it gives one warning and empty geometry. The copy held a
    // valid quad from the earlier reads, so the checks below also show that the old geometry does
    // not survive.
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes, 0));
    EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u);
    SharedMeshData* emptied = copy->GetRenderData().AcquireSharedData();
    EXPECT_TRUE(emptied->m_SubMeshes.empty());
    EXPECT_EQ(emptied->GetIndexCount(), 0u);
    ReleaseSharedMeshData(emptied);
}

namespace
{
// A sprite whose render data has the first stored layout, as the independent writer stores it: a
// vertex list with texture coordinates and an index list in place of index bytes and vertex
// data, and sub-meshes that store a strip flag in place of the topology.
const char kFirstLayoutSpriteType[] = R"({"classID": 213, "className": "Sprite", "version": 1, "fields": [
    {"name": "m_Name", "type": "string", "align": true},
    {"name": "m_Rect", "type": "Rectf", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"},
        {"name": "width", "type": "float"}, {"name": "height", "type": "float"}]},
    {"name": "m_PixelsToUnits", "type": "float"},
    {"name": "m_RD", "type": "SpriteRenderData", "version": 1, "align": true, "fields": [
        {"name": "texture", "type": "PPtr<Texture2D>"},
        {"name": "alphaTexture", "type": "PPtr<Texture2D>"},
        {"name": "m_SubMeshes", "type": "vector", "align": true, "array": {"type": "SubMesh", "version": 1, "fields": [
            {"name": "firstByte", "type": "unsigned int"}, {"name": "indexCount", "type": "unsigned int"},
            {"name": "isTriStrip", "type": "unsigned int"}, {"name": "firstVertex", "type": "unsigned int"},
            {"name": "vertexCount", "type": "unsigned int"},
            {"name": "localAABB", "type": "AABB", "fields": [
                {"name": "m_Center", "type": "Vector3f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}]},
                {"name": "m_Extent", "type": "Vector3f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}]}]}]}},
        {"name": "vertices", "type": "vector", "align": true, "array": {"type": "SpriteVertex", "version": 1, "fields": [
            {"name": "pos", "type": "Vector3f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}, {"name": "z", "type": "float"}]},
            {"name": "uv", "type": "Vector2f", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"}]}]}},
        {"name": "indices", "type": "vector", "element": "UInt16", "align": true},
        {"name": "textureRect", "type": "Rectf", "fields": [{"name": "x", "type": "float"}, {"name": "y", "type": "float"},
            {"name": "width", "type": "float"}, {"name": "height", "type": "float"}]}]}]})";
}

// The bytes come from the Python writer and not from this program's own serialization, so a
// mistake shared by writing and reading here cannot hide. The file is opened from memory, and each
// object is read through the type tree stored with it.
TEST_F(SpriteTest, FirstStoredLayoutOfTheIndependentWriterGivesOneSubMeshAndTheStripTopology)
{
    // 1: three vertices and three indices; 2: two sub-meshes, strip and list, without vertices;
    // 3: indices without vertices.
    const std::string description = std::string(R"({"types": [)") + kFirstLayoutSpriteType + R"(], "objects": [
        {"id": 1, "type": 0, "values": {"m_Name": "listed", "m_PixelsToUnits": 100, "m_RD": {
            "m_SubMeshes": [{"indexCount": 9, "isTriStrip": 1, "vertexCount": 9}],
            "vertices": [{"pos": {"x": 0, "y": 1}, "uv": {"x": 0.5, "y": 0}}, {"pos": {"x": 1, "y": 1}, "uv": {"x": 0.5, "y": 1}},
                         {"pos": {"x": 2, "y": 1}, "uv": {"x": 0.5, "y": 2}}],
            "indices": [0, 1, 2], "textureRect": {"x": 1, "y": 2, "width": 3, "height": 4}}}},
        {"id": 2, "type": 0, "values": {"m_Name": "strips", "m_PixelsToUnits": 100, "m_RD": {
            "m_SubMeshes": [{"isTriStrip": 1}, {"isTriStrip": 0}]}}},
        {"id": 3, "type": 0, "values": {"m_Name": "no vertices", "m_PixelsToUnits": 100, "m_RD": {"indices": [0]}}}]})";
    const std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
    ASSERT_FALSE(file.empty());
    SerializedFile* serialized = SerializedFile::Create();
    ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
    Sprite* read[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        read[i] = NewObject<Sprite>();
        sprites.push_back(read[i]);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        // Object ids in the description start at 1, hence i + 1. The stored layout differs from
        // the present one, so the read has to match fields through the stored tree, which
        // throughTree confirms.
        EXPECT_TRUE(serialized->ReadObject(i + 1, 0, true, &storedTree, &throughTree, *read[i]));
        EXPECT_TRUE(throughTree);
    }
    serialized->Release();

    // The vertex and index lists become the geometry with one triangle-list sub-mesh over them.
    SharedMeshData* listed = read[0]->GetRenderData().AcquireSharedData();
    // The stored sub-mesh claims 9 indices, 9 vertices and a strip. Getting 3, 3 and a list shows
    // that it is replaced by one built from the lists.
    ASSERT_EQ(listed->m_SubMeshes.size(), 1u);
    EXPECT_EQ(listed->m_SubMeshes[0].indexCount, 3u);
    EXPECT_EQ(listed->m_SubMeshes[0].vertexCount, 3u);
    EXPECT_EQ(listed->m_SubMeshes[0].topology, 0);
    EXPECT_EQ(listed->m_VertexData.GetVertexCount(), 3u);
    ASSERT_EQ(listed->GetIndexCount(), 3u);
    EXPECT_EQ(listed->GetIndices()[2], 2u);
    ReleaseSharedMeshData(listed);
    EXPECT_EQ(Channel(*read[0], kShaderChannelVertex, 2), Vector2f(2, 1));
    // A texture coordinate beyond 1 comes through as stored, without clamping.
    EXPECT_EQ(Channel(*read[0], kShaderChannelTexCoord0, 2), Vector2f(0.5f, 2));
    EXPECT_EQ(read[0]->GetRenderData().textureRect.height, 4.0f);

    // Stored sub-meshes keep their strip flag as the topology.
    SharedMeshData* strips = read[1]->GetRenderData().AcquireSharedData();
    // This object has no vertex list to build from, so here the stored sub-meshes are kept, in
    // their order.
    ASSERT_EQ(strips->m_SubMeshes.size(), 2u);
    EXPECT_EQ(strips->m_SubMeshes[0].topology, 1);
    EXPECT_EQ(strips->m_SubMeshes[1].topology, 0);
    ReleaseSharedMeshData(strips);

    // Without vertices the geometry is left as it was.
    SharedMeshData* none = read[2]->GetRenderData().AcquireSharedData();
    // The single stored index is dropped along with the missing vertices, so no index is left that
    // points at nothing.
    EXPECT_TRUE(none->m_SubMeshes.empty());
    EXPECT_EQ(none->GetIndexCount(), 0u);
    ReleaseSharedMeshData(none);
}

TEST_F(SpriteTest, WiringGivesPolygonsTheSpriteShapesAndRefreshesSpritesAfterReloads)
{
    // Installed before the polygon calls, which get a sprite's shapes through it.
    InstallSpritesWiring();
    // Sets every byte of the RGBA32 image, 64 * 64 * 4 = 16384, so all pixels are fully opaque and
    // the outline is a single path around the whole sprite.
    std::memset(texture->GetWritableTextureData()->GetImagePixels(0), 0xFF, 64 * 64 * 4);
    Sprite* traced = Create(Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f);
    ASSERT_NE(traced, nullptr);
    Polygon2D polygon;
    polygon.GenerateFromSprite(*traced, Vector2f(0, 0), 200, 0.25f, true);
    ASSERT_EQ(polygon.GetPathCount(), 1);
    for (const Vector2f& p : polygon.GetPath(0))
    {
        // The outline may not pass the sprite's half size, 32 / 100 = 0.32 units. The small
        // addition only allows for rounding.
        EXPECT_LE(std::fabs(p.x), 0.32f + 1e-6f);
        EXPECT_LE(std::fabs(p.y), 0.32f + 1e-6f);
    }

    Sprite* shaped = Create(Rectf(0, 0, 64, 64), Vector2f(0.5f, 0.5f), 100.0f);
    // The first path stays empty on purpose: a count of 2 shows that it is kept, so path numbers
    // match those of the physics shape.
    shaped->GetPhysicsShape().resize(2);
    shaped->GetPhysicsShape()[1].push_back(Vector2f(1, 2));
    polygon.GenerateFromSprite(*shaped, Vector2f(10, 0), 200, 0.25f, true);
    ASSERT_EQ(polygon.GetPathCount(), 2);
    // The offset is added to the stored point as it is, (1, 2) + (10, 0) = (11, 2), with no
    // scaling by pixels per unit.
    EXPECT_EQ(polygon.GetPath(1)[0], Vector2f(11, 2));

    shaped->GetRenderData().uvDirty = 0;
    shaped->GetRenderData().uploadDirty = 0;
    // The hook is not told which sprite to refresh, so it has to find this one itself. The marks
    // were cleared just above, so only the hook can have set them.
    GetSpriteTextureHooks().refreshSpriteTextureData();
    EXPECT_EQ(shaped->GetRenderData().uvDirty, 1);
    EXPECT_EQ(shaped->GetRenderData().uploadDirty, 1);
    // The hooks are reached through a global accessor, so they are taken out again and do not
    // carry over into later tests.
    RemoveSpritesWiring();
}
