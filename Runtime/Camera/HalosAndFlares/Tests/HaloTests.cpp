// Halos: the entry list and its handles, culling, fading and batching of the halo pass, the
// colour space, and the halo's stored form and consistency.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/HalosAndFlares/Halo.h"
#include "Runtime/Camera/HalosAndFlares/HaloManager.h"
#include "Runtime/Camera/HalosAndFlares/Tests/HalosAndFlaresTestSupport.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Transfer/TypeTree.h"

namespace
{
using haloflaretest::ColorAt;


using haloflaretest::PositionAt;

// Gives each test a halo shader in the graphics settings, a current camera and an identity view
// matrix, so that world and view positions are the same and visible halos have negative z.
class HaloTest : public haloflaretest::HalosAndFlaresTest
{
protected:
    void SetUp() override
    {
        HalosAndFlaresTest::SetUp();
        graphicsSettings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = PPtr<Shader>(NewShader("Hidden/Halo", 1));
        camera = NewCamera();
        MakeCurrent(camera);
        view.SetIdentity();
    }
    // A halo entry at a view-space point (the view matrix is the identity).
    int32_t AddHalo(const Vector3f& at, float size, ColorRGBA32 color = ColorRGBA32(128, 128, 128, 255), uint32_t layerBit = 1)
    {
        // Add creates an entry with default values and Update fills it in. The entry refers to the
        // transform of a new game object, so that object has to live as long as the entry is
        // rendered.
        HaloManager& manager = *GetHaloManager();
        const int32_t handle = manager.Add();
        manager.Update(handle, NewGameObjectAt(at)->QueryComponent<Transform>(), color, layerBit, size);
        return handle;
    }
    // Clears the recorded calls first, so the draws seen afterwards belong to this pass alone. The
    // test pass function is handed in because the fixture's shaders have no programs to apply.
    void Render()
    {
        device->ClearCalls();
        GetHaloManager()->RenderHalos(results, GetDefaultPassContext(), view, &haloflaretest::ApplyTestPass);
    }

    Camera* camera = nullptr;
    Matrix4x4f view;
    CullResults results;
};

// A new handle is the last entry's handle plus one, and the first is 1. Once 3 is removed the last
// is 2, so 3 is given out again. Removing 2 from the middle closes the gap but keeps the order and
// the handles, so entry 1 now carries handle 3: handles are looked up, not used as indices.
TEST_F(HaloTest, HandlesFollowTheLastEntryAndSurviveRemovals)
{
    HaloManager& manager = *GetHaloManager();
    EXPECT_EQ(manager.Add(), 1);
    EXPECT_EQ(manager.Add(), 2);
    EXPECT_EQ(manager.Add(), 3);
    manager.Remove(3);
    EXPECT_EQ(manager.Add(), 3) << "removing the last entry and adding gives the same handle";
    manager.Remove(2);
    ASSERT_EQ(manager.GetEntryCount(), 2u);
    EXPECT_EQ(manager.GetEntry(0).handle, 1);
    EXPECT_EQ(manager.GetEntry(1).handle, 3);
    // Handle 42 does not exist, so both calls must do nothing. Size 1 is what Add gave the entry.
    manager.Remove(42);
    manager.Update(42, nullptr, ColorRGBA32(1, 2, 3, 4), 8, 9.0f);
    EXPECT_EQ(manager.GetEntryCount(), 2u);
    EXPECT_EQ(manager.GetEntry(1).size, 1.0f) << "an unknown handle changes nothing";
}

// The fade runs from 0 at a depth of one size to full at two. With size 5, depth 7.5 lies halfway
// and scales by 129 / 256, so grey 128 becomes 64 and alpha 255 becomes 128. At exactly 5 the halo
// is still drawn, with colour 0; at 4.9, or behind the camera, it is dropped.
TEST_F(HaloTest, FadeBetweenOneAndTwoRadiiAndCullingInFront)
{
    struct Case
    {
        float z;
        bool drawn;
        uint8_t expectedGrey;
        uint8_t expectedAlpha;
    } cases[] = {
        {-7.5f, true, uint8_t(128 * 129 >> 8), uint8_t(255 * 129 >> 8)},
        {-10.0f, true, 128, 255},
        {-30.0f, true, 128, 255},
        {-5.0f, true, 0, 0},
        {-4.9f, false, 0, 0},
        {3.0f, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        const int32_t handle = AddHalo(Vector3f(1, 2, c.z), 5.0f);
        Render();
        if (!c.drawn)
            EXPECT_TRUE(device->ChunkDraws().empty()) << c.z;
        else
        {
            ASSERT_EQ(device->ChunkDraws().size(), 1u) << c.z;
            const RecordedChunkDraw& draw = device->ChunkDraws()[0];
            ASSERT_EQ(draw.parts.size(), 1u);
            EXPECT_EQ(draw.parts[0].vertexCount, 21u);
            const uint32_t color = ColorAt(draw.vertices, 0);
            EXPECT_EQ(color & 0xFF, c.expectedGrey) << c.z;
            EXPECT_EQ(color >> 24, c.expectedAlpha) << c.z;
            // The colour is constant over the fan; the falloff has to come from the texture.
            for (size_t v = 1; v < 21; ++v)
                EXPECT_EQ(ColorAt(draw.vertices, v), color);
        }
        GetHaloManager()->Remove(handle);
    }
}

// The fan's centre is moved toward the camera by 0.333 of the size: for size 5 its z is -20 +
// 1.665 = -18.335. The rim stays at z -20, 5 units from the halo along each axis, so left is 1 - 5
// = -4 and top is 2 + 5 = 7. Vertices 0, 1 and 20 repeat the centre, and 18 repeats the left point
// to close the ring.
TEST_F(HaloTest, ViewSpaceFanAroundTheHalo)
{
    AddHalo(Vector3f(1, 2, -20), 5.0f);
    Render();
    ASSERT_EQ(device->ChunkDraws().size(), 1u);
    const std::vector<uint8_t>& v = device->ChunkDraws()[0].vertices;
    const Vector3f centre(1, 2, -20 + 0.333f * 5);
    EXPECT_TRUE(cameratest::Near(PositionAt(v, 0), centre));
    EXPECT_TRUE(cameratest::Near(PositionAt(v, 1), centre));
    EXPECT_TRUE(cameratest::Near(PositionAt(v, 2), Vector3f(-4, 2, -20))) << "L";
    EXPECT_TRUE(cameratest::Near(PositionAt(v, 4), Vector3f(-4, -3, -20))) << "BL";
    EXPECT_TRUE(cameratest::Near(PositionAt(v, 12), Vector3f(6, 7, -20))) << "TR";
    EXPECT_TRUE(cameratest::Near(PositionAt(v, 18), Vector3f(-4, 2, -20))) << "L again";
    EXPECT_TRUE(cameratest::Near(PositionAt(v, 20), centre));
    float u = 0, w = 0;
    // Vertex 4 is the bottom-left corner and takes texture corner (0, 0); the centre takes the
    // middle of the texture.
    haloflaretest::UVAt(v, 4, u, w);
    EXPECT_EQ(u, 0.0f);
    EXPECT_EQ(w, 0.0f);
    haloflaretest::UVAt(v, 0, u, w);
    EXPECT_EQ(u, 0.5f);
    EXPECT_EQ(w, 0.5f);
}

// Each halo takes 21 vertices, so 64 give 1344 and 65 give 1365. The 65th goes beyond one batch,
// yet everything must still end up in one draw with one part, with no gap between the batches.
TEST_F(HaloTest, BatchesOf64InOneDraw)
{
    struct Case
    {
        int halos;
        uint32_t drawnVertices;
    } cases[] = {{64, 1344}, {65, 1365}, {1, 21}};
    for (const Case& c : cases)
    {
        std::vector<int32_t> handles;
        // The x position is the halo's index, so the last fan can be recognised in the vertex
        // data. For 65 halos it starts at vertex 1344 and its centre has x 64.
        for (int i = 0; i < c.halos; ++i)
            handles.push_back(AddHalo(Vector3f(float(i), 0, -50), 1.0f));
        Render();
        ASSERT_EQ(device->ChunkDraws().size(), 1u) << c.halos;
        const RecordedChunkDraw& draw = device->ChunkDraws()[0];
        ASSERT_EQ(draw.parts.size(), 1u);
        EXPECT_EQ(draw.parts[0].vertexCount, c.drawnVertices) << c.halos;
        EXPECT_EQ(draw.parts[0].firstVertexOffset, 0u);
        EXPECT_EQ(draw.parts[0].stride, 24u);
        EXPECT_EQ(draw.vertexCount, c.drawnVertices);
        // The last halo's centre starts the last 21 vertices.
        EXPECT_NEAR(PositionAt(draw.vertices, c.drawnVertices - 21).x, float(c.halos - 1), 1e-4f) << c.halos;
        for (int32_t handle : handles)
            GetHaloManager()->Remove(handle);
    }
}

// Each reason is tested alone: the mask is opened again before the replacement shader is set. The
// last render draws the same halo, which shows that nothing else was holding it back.
TEST_F(HaloTest, NothingDrawnForReplacementShadersOrLayersOutsideTheMask)
{
    AddHalo(Vector3f(0, 0, -20), 1.0f, ColorRGBA32(255, 255, 255, 255), 1u << 4);
    camera->SetCullingMask(~(1u << 4));
    Render();
    EXPECT_TRUE(device->ChunkDraws().empty()) << "layer outside the culling mask";

    camera->SetCullingMask(~0u);
    results.camera.replacementShader = NewShader("Replacement", 1);
    EXPECT_FALSE(GetHaloManager()->HasHalosToRender(results));
    Render();
    EXPECT_TRUE(device->ChunkDraws().empty()) << "replacement shader";
    results.camera.replacementShader = nullptr;
    Render();
    EXPECT_EQ(device->ChunkDraws().size(), 1u);
}

// An empty shader slot and a shader whose pass cannot be applied must both end the pass without a
// draw.
TEST_F(HaloTest, NothingDrawnWithoutAUsableShader)
{
    AddHalo(Vector3f(0, 0, -20), 1.0f);
    graphicsSettings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = PPtr<Shader>();
    Render();
    EXPECT_TRUE(device->ChunkDraws().empty()) << "no shader";
    graphicsSettings->GetBuiltinShaderSettings(kBuiltinShaderLightHalo).m_Shader = PPtr<Shader>(NewShader("Hidden/Halo", 1));
    // Calls the pass directly and leaves out the test pass function, so the ordinary way of
    // applying a pass is used and finds no programs.
    device->ClearCalls();
    GetHaloManager()->RenderHalos(results, GetDefaultPassContext(), view);
    EXPECT_TRUE(device->ChunkDraws().empty()) << "a pass without programs";
}

// The pass sets its own matrices for view-space vertices and must put back what it found. The two
// translations differ, so restoring one in place of the other would show.
TEST_F(HaloTest, DeviceMatricesAreRestored)
{
    AddHalo(Vector3f(0, 0, -20), 1.0f);
    const Matrix4x4f viewBefore = cameratest::Translation(1, 2, 3);
    const Matrix4x4f worldBefore = cameratest::Translation(4, 5, 6);
    device->SetViewMatrix(viewBefore);
    device->SetWorldMatrix(worldBefore);
    Render();
    // A pass that drew nothing would leave the matrices alone anyway, so the draw has to be
    // confirmed first.
    EXPECT_EQ(device->ChunkDraws().size(), 1u);
    EXPECT_TRUE(CompareApproximatelyMatrix(device->GetViewMatrix(), viewBefore, 1e-6f));
    EXPECT_TRUE(CompareApproximatelyMatrix(device->GetWorldMatrix(), worldBefore, 1e-6f));
}

// Fills vertices straight from a batch, without a device. In linear space grey 128 is about 0.502,
// which converts to 0.216, or 55 as a byte, while alpha stays 255. Swapping exchanges red and blue
// and leaves green and alpha in place.
TEST(HaloGeometry, LinearColorSpaceAndSwappedBytes)
{
    HaloBatch batch;
    batch.count = 1;
    batch.worldSpace = 0;
    batch.cameraPosition = Vector3f(0, 0, 0);
    batch.entries[0] = HaloEntry(1);
    // Depth 10 is twice the size of 5, where the fade is full, so the colours are not scaled down.
    batch.entries[0].viewPosition = Vector3f(0, 0, -10);
    batch.entries[0].size = 5.0f;
    batch.entries[0].color = ColorRGBA32(128, 128, 128, 255);
    struct Case
    {
        bool linear, swap;
        ColorRGBA32 input;
        uint32_t expected;
    } cases[] = {
        {true, false, ColorRGBA32(128, 128, 128, 255), ColorRGBA32(55, 55, 55, 255).GetUInt32()},
        {false, true, ColorRGBA32(10, 20, 30, 40), ColorRGBA32(30, 20, 10, 40).GetUInt32()},
        {false, false, ColorRGBA32(10, 20, 30, 40), ColorRGBA32(10, 20, 30, 40).GetUInt32()},
    };
    for (const Case& c : cases)
    {
        batch.entries[0].color = c.input;
        // One fan of 21 vertices at 24 bytes each, 504 bytes. The fill function is given no buffer
        // size, so the caller has to provide room for the whole batch.
        std::vector<uint8_t> vertices(21 * 24);
        FillHaloBatchVertices(batch, vertices.data(), c.linear, c.swap);
        EXPECT_EQ(ColorAt(vertices, 0), c.expected) << c.linear << c.swap;
    }
}

// In world space the fan has to be turned toward the camera position instead of lying in the
// view's xy plane. With the camera at the origin and the halo at z 10, the rim lies in the plane z
// = 10 and the centre at 10.666.
TEST(HaloGeometry, WorldSpaceFanFacesTheCamera)
{
    HaloBatch batch;
    batch.count = 1;
    batch.worldSpace = 1;
    batch.cameraPosition = Vector3f(0, 0, 0);
    batch.entries[0] = HaloEntry(1);
    batch.entries[0].worldPosition = Vector3f(0, 0, 10);
    batch.entries[0].viewPosition = Vector3f(0, 0, -10);
    batch.entries[0].size = 2.0f;
    std::vector<uint8_t> vertices(21 * 24);
    FillHaloBatchVertices(batch, vertices.data(), false, false);
    // The centre lies a third of the size behind the halo as seen from the camera.
    EXPECT_TRUE(cameratest::Near(PositionAt(vertices, 0), Vector3f(0, 0, 10 + 0.333f * 2)));
    // Even vertices from 2 to 18 are the rim points, the repeated first one included.
    for (size_t v = 2; v < 20; v += 2)
        EXPECT_NEAR(PositionAt(vertices, v).z, 10.0f, 1e-4f) << v;
}

// Comparisons with NaN are false, so a cull written as "too near" would let it through. A size of
// -5 at z 3 has depth -3, which is greater than the size, so comparing depth with size alone would
// draw a halo behind the camera. An infinite size exceeds any depth and is culled.
TEST_F(HaloTest, HostileSizesNeverReachBehindTheCamera)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float size;
        float z;
    } cases[] = {{nan, -10.0f}, {-5.0f, 3.0f}, {-5.0f, -10.0f}, {std::numeric_limits<float>::infinity(), -10.0f}};
    for (const Case& c : cases)
    {
        const int32_t handle = AddHalo(Vector3f(0, 0, c.z), c.size);
        Render();
        EXPECT_TRUE(device->ChunkDraws().empty()) << c.size << " at " << c.z;
        GetHaloManager()->Remove(handle);
    }

    // A stored negative size is clamped to 0 by the consistency check; NaN is left for the pass
    // to skip.
    Halo* writer = NewComponentAt<Halo>(Vector3f(0, 0, 0), false);
    // Both components stay inactive, so they hold no entries and only the stored form and the
    // check are exercised.
    Halo* reader = NewComponentAt<Halo>(Vector3f(0, 0, 0), false);
    struct SizeCase
    {
        float stored;
        float checked;
    } sizes[] = {{-3.0f, 0.0f}, {2.0f, 2.0f}, {0.0f, 0.0f}};
    for (const SizeCase& s : sizes)
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        // The stored size is overwritten in the byte stream, which brings the value in by the
        // loading path and not through a setter. Reading alone is not expected to correct it;
        // CheckConsistency is called for that.
        WriteObjectToByteArray(*writer, bytes);
        // The size is the last field of the stream.
        std::memcpy(bytes.data() + bytes.size() - 4, &s.stored, 4);
        ASSERT_TRUE(ReadObjectFromByteArray(*reader, bytes));
        reader->CheckConsistency();
        EXPECT_EQ(reader->GetSize(), s.checked) << s.stored;
    }
}

// A component without an entry has handle 0, which the manager does not give out because its
// handles start at 1. Activation adds the entry with the component's defaults, disabling removes
// it, and enabling adds a new one that must be drawable.
TEST_F(HaloTest, ComponentOwnsAnEntryWhileActiveAndEnabled)
{
    Halo* halo = NewComponentAt<Halo>(Vector3f(0, 0, -20));
    ASSERT_NE(halo->GetHandle(), 0);
    // The pointer leads into the manager's list, so it is used only before the entry is removed
    // below.
    const HaloEntry* entry = GetHaloManager()->FindEntry(halo->GetHandle());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->size, 5.0f);
    EXPECT_EQ(entry->color.GetUInt32(), ColorRGBA32(128, 128, 128, 255).GetUInt32());
    EXPECT_EQ(entry->transform, halo->GetGameObject().QueryComponent<Transform>());
    halo->SetEnabled(false);
    EXPECT_EQ(halo->GetHandle(), 0);
    EXPECT_EQ(GetHaloManager()->GetEntryCount(), 0u);
    halo->SetEnabled(true);
    EXPECT_NE(halo->GetHandle(), 0);
    Render();
    EXPECT_EQ(device->ChunkDraws().size(), 1u);
}

// Field names, type names and the colour's version identify the stored data, so changing one of
// them affects how existing data is read. The colour is stored as one packed unsigned integer
// named rgba inside m_Color, not as four channels.
TEST_F(HaloTest, StoredForm)
{
    Halo* halo = NewComponentAt<Halo>(Vector3f(0, 0, 0), false);
    TypeTree tree;
    GenerateObjectTypeTree(*halo, tree);
    TypeTreeIterator color = tree.Root().FindChild("m_Color");
    ASSERT_FALSE(color.IsNull());
    EXPECT_STREQ(color.GetType(), "ColorRGBA");
    EXPECT_EQ(color.GetNode().m_Version, 2);
    TypeTreeIterator rgba = tree.Root().FindChild("m_Color.rgba");
    ASSERT_FALSE(rgba.IsNull());
    EXPECT_STREQ(rgba.GetType(), "unsigned int");
    EXPECT_STREQ(tree.Root().FindChild("m_Size").GetType(), "float");

    // A round trip through bytes has to give back the grey of 128 with full alpha and the size of
    // 5.
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*halo, bytes);
    Halo* copy = NewComponentAt<Halo>(Vector3f(0, 0, 0), false);
    copy->Reset();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    EXPECT_EQ(copy->GetColor().GetUInt32(), ColorRGBA32(128, 128, 128, 255).GetUInt32());
    EXPECT_EQ(copy->GetSize(), 5.0f);
}
}
