// Sprite render nodes on the recording device: the fills and what they refuse, and the batch
// callback's runs: shared chunks, mask interactions, the start and run limits, defaulted normals.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/GfxDevice/Interface/TransformVerticesStrided.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Sprites/SpriteGeometryHelpers.h"
#include "Runtime/Sprites/SpriteRenderNodes.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Position takes 12 bytes, colour 4 and the texture coordinate 8, which gives the 24-byte stride
// that the tests expect of a default draw.
const uint32_t kSpriteChannels = kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0;
// Counted in the captured log as it stands, so a change to the wording of the message has to be
// made here too.
const char kIncompleteMesh[] = "Incomplete mesh data in Sprite. Please reimport or recreate the Sprite.";

// Drives the render nodes by hand, without a camera. NewRenderer collects renderers, Fill turns
// them into nodes in the queue, DrawAll passes those nodes to the batch callback, and the tests
// then read what the recording device noted. Fill has to run before DrawAll, and again after
// renderers were added.
class SpriteRenderNodeTest : public JobSystemFixture
{
protected:
    // The order matters: the device and its stencil answer are in place before the mask states are
    // created, and the callbacks are registered before a fill writes them into nodes.
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        CreateGraphicsCapsInstance();
        device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
        // Hands out the addresses of three states in turn, so three creations give three different
        // pointers and a fourth would give the first again. StateArgument relies on those
        // addresses to tell which state was set.
        device->answers.CreateStencilState = [this](const GfxStencilStateDesc&) { return &states[createdStates++ % 3]; };
        SetGfxDevice(device);
        CreateSpriteMaskStencilStates();
        RegisterSpriteRenderNodeCallbacks();
        // A render manager may exist already. It is created, and later destroyed, here just when
        // there was none.
        ownsManager = GetRenderManagerPtr() == nullptr;
        if (ownsManager)
            RenderManager::Create();
        queue.reset(new RenderNodeQueue(kMemTempJobAlloc));
        texture = NewObject<Texture2D>();
        // A failure here skips the test body, but gtest still calls TearDown.
        ASSERT_TRUE(texture->InitTexture(32, 32, TextureFormat::RGBA32, 0, 1, -1));
    }
    void TearDown() override
    {
        // The queue goes before the objects, since the custom data of its nodes points at the
        // sprites' shared mesh data. Renderers, sprites and the texture then follow from user to
        // used.
        queue.reset();
        for (Renderer* r : renderers)
            rendertest::DestroyRendererObject(r);
        for (Sprite* sprite : sprites)
            DestroyObjectChecked(sprite, true);
        DestroyObjectChecked(texture, true);
        if (ownsManager)
            RenderManager::Destroy();
        UnregisterSpriteRenderNodeCallbacks();
        ClearSpriteMaskStencilStates();
        // Detached before it is deleted, so the global device pointer does not outlive the device.
        SetGfxDevice(nullptr);
        TOVAN_DELETE(device, kMemGfxDevice);
        DestroyGraphicsCapsInstance();
        JobSystemFixture::TearDown();
    }
    // A full-rect sprite of 32 by 32 pixels at 32 pixels per unit, pivot in the middle: a quad of
    // 4 vertices and 6 indices that runs from -0.5 to 0.5 on x and y. TearDown destroys it. The
    // check is an EXPECT because a fatal gtest assertion cannot be used in a function that returns
    // a value.
    Sprite* NewSprite()
    {
        char error[256] = {};
        Sprite* sprite = CreateSprite(*texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 32, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0),
                                      error, sizeof(error));
        EXPECT_NE(sprite, nullptr) << error;
        sprites.push_back(sprite);
        return sprite;
    }
    // Replaces the sprite's geometry by `vertices` vertices and `indices` indices in subMeshes
    // sub-meshes.
    static void SetGeometry(Sprite& sprite, uint32_t vertices, uint32_t indices, uint32_t subMeshes = 1)
    {
        // The writable data acquired here is held for the whole rewrite and given back by the
        // release at the end.
        SharedMeshData* shared = sprite.GetRenderData().AcquireWritableSharedData();
        ResizeSpriteVertexData(shared->m_VertexData, vertices);
        ResizeSpriteIndices(*shared, indices);
        uint16_t* out = reinterpret_cast<uint16_t*>(shared->m_IndexBuffer.data());
        // Indices run round the vertices, so they stay in range: 4 vertices and 6 indices give 0 1
        // 2 3 0 1. With no vertices they are 0, which also avoids a modulo by zero.
        for (uint32_t i = 0; i < indices; ++i)
            out[i] = uint16_t(vertices != 0 ? i % vertices : 0);
        shared->m_SubMeshes.clear();
        // The sub-meshes repeat the same full counts rather than dividing the geometry, as the
        // tests use just their number.
        for (uint32_t s = 0; s < subMeshes; ++s)
        {
            SubMesh subMesh;
            subMesh.indexCount = indices;
            subMesh.vertexCount = vertices;
            shared->m_SubMeshes.push_back(subMesh);
        }
        ReleaseSharedMeshData(shared);
    }
    SpriteRenderer* NewRenderer(Sprite* sprite, int32_t mask = 0, const char* name = "Sprite")
    {
        SpriteRenderer* renderer = rendertest::NewRendererObject<SpriteRenderer>(name);
        renderer->Reset();
        // Instance ID 0 stands for no sprite.
        renderer->SetSprite(sprite != nullptr ? sprite->GetInstanceID() : 0);
        renderer->SetMaskInteraction(mask);
        renderers.push_back(renderer);
        // The scene node and the visible index are appended together, so visible[i] is i and both
        // name the renderer added i-th. A test that clears one of the lists has to clear the
        // others as well.
        sceneNodes.push_back(SceneNode::Make(renderer, 0));
        visible.push_back(int32_t(visible.size()));
        return renderer;
    }
    // Fills nodes for every renderer added so far on the main thread; answers the node count.
    int32_t Fill()
    {
        // Makes one default node more than there are visible renderers. The array is cut to the
        // filled count below, because DrawAll takes its size as the number of nodes to draw.
        queue->GetNodeArray().resize_initialized(visible.size() + 1, RenderNode());
        data.queue = queue.get();
        // A fresh context puts the output index back to its start, which lets a test fill more
        // than once.
        context = RenderNodePrepareContext();
        context.prepareData = &data;
        context.nodes = queue->GetNodes();
        context.sceneNodes = sceneNodes.data();
        context.visibleIndices = visible.data();
        context.endIndex = uint32_t(visible.size());
        context.pageBlock.Init(&queue->GetPageAllocator());
        PrepareSpriteRenderNodesMainThread(context);
        queue->GetNodeArray().resize_uninitialized(uint32_t(context.outputNodeIndex));
        return context.outputNodeIndex;
    }
    void DrawAll(uint32_t channels = kSpriteChannels)
    {
        // The nodes are passed in the order of the queue, unsorted, so the order of the
        // NewRenderer calls decides which sprites are neighbours.
        std::vector<uint32_t> indices;
        for (uint32_t i = 0; i < uint32_t(queue->GetNodeArray().size()); ++i)
            indices.push_back(i);
        RenderNodeDrawArgs args;
        args.channels = channels;
        args.allowDynamicBatching = true;
        // Drops what earlier draws recorded, so the draws and stencil calls read afterwards belong
        // to this one.
        device->ClearCalls();
        DrawSpriteRenderNodes(*queue, indices.data(), uint32_t(indices.size()), args);
    }
    // Builds the text that a recorded SetStencilState call is compared with: the address of the
    // state for this interaction, then 1.
    std::string StateArgument(int32_t interaction) const
    {
        char text[32];
        snprintf(text, sizeof(text), "%p, 1", static_cast<const void*>(GetSpriteMaskStencilState(interaction)));
        return text;
    }

    RecordingGfxDevice* device = nullptr;
    // Serve as addresses alone; the tests compare pointers and do not read the contents.
    DeviceStencilState states[3];
    uint32_t createdStates = 0;
    bool ownsManager = false;
    std::unique_ptr<RenderNodeQueue> queue;
    Texture2D* texture = nullptr;
    std::vector<Sprite*> sprites;
    // TearDown destroys what is listed here, so a test that destroys its renderers early must
    // empty the list.
    std::vector<Renderer*> renderers;
    std::vector<SceneNode> sceneNodes;
    std::vector<int32_t> visible;
    RenderNodePrepareData data;
    RenderNodePrepareContext context;
};
}

// Four quads give two draws. The first three nodes have interaction 0 and merge; the fourth has 1
// and needs a stencil state of its own, so it ends the run.
TEST_F(SpriteRenderNodeTest, AdjacentSpritesShareABatchUntilTheMaskInteractionChanges)
{
    Sprite* sprite = NewSprite();
    NewRenderer(sprite)->SetColor(ColorRGBAf(0, 1, 0, 1));
    NewRenderer(sprite);
    NewRenderer(sprite, 3);  // out of range: drawn as none
    NewRenderer(sprite, 1);
    ASSERT_EQ(Fill(), 4);
    const RenderNode& node = queue->GetNode(0);
    EXPECT_EQ(node.drawFlags, kSpriteNodeBatchFlags);
    EXPECT_EQ(node.drawCallback, &SpriteRenderNodeData::Draw);
    EXPECT_EQ(node.batchedDrawCallback, &DrawSpriteRenderNodes);
    EXPECT_EQ(node.meshIndex, uint32_t(sprite->GetSpriteID()));
    // The fill has already turned the out-of-range 3 into 0, which is why this node can join the
    // two before it.
    EXPECT_EQ(static_cast<const SpriteRenderNodeData*>(queue->GetNode(2).customData)->maskInteraction, 0);

    DrawAll();
    const std::vector<RecordedChunkDraw>& draws = device->ChunkDraws();
    ASSERT_EQ(draws.size(), 2u);
    // Three quads: 3 x 4 = 12 vertices and 3 x 6 = 18 indices.
    EXPECT_EQ(draws[0].vertexCount, 12u);
    EXPECT_EQ(draws[0].indexCount, 18u);
    EXPECT_EQ(draws[1].vertexCount, 4u);
    // The second copy's indices follow the first copy's vertices.
    EXPECT_EQ(draws[0].indices[6], uint16_t(draws[0].indices[0] + 4));
    // Position, colour, texture coordinate; the first node's colour is its tint.
    ASSERT_EQ(draws[0].stride, 24u);
    // The colour starts at byte 12, after the three position floats. For a tint of (0, 1, 0, 1)
    // byte 12 is red, 0, and byte 13 is green, 255.
    EXPECT_EQ(draws[0].vertices[13], 255);
    EXPECT_EQ(draws[0].vertices[12], 0);
    const std::vector<RecordedCall> stencil = device->CallsNamed("SetStencilState");
    ASSERT_EQ(stencil.size(), 1u) << "only the masked run sets a state";
    EXPECT_EQ(stencil[0].arguments, StateArgument(1));
}

// A sprite past the vertex limit for starting a run can still be added to one. The first large
// sprite is drawn alone with 301 vertices; the small one then starts a run of 4, and the second
// large one brings it to 305.
TEST_F(SpriteRenderNodeTest, LargeSpritesAreDrawnAloneButJoinARunStartedBySmallerOnes)
{
    Sprite* small = NewSprite();
    Sprite* large = NewSprite();
    // One vertex more than the 300 that can still start a run in the limit test below.
    SetGeometry(*large, 301, 6);
    NewRenderer(large);
    NewRenderer(small);
    NewRenderer(large);
    ASSERT_EQ(Fill(), 3);
    DrawAll();
    const std::vector<RecordedChunkDraw>& draws = device->ChunkDraws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].vertexCount, 301u) << "drawn alone";
    EXPECT_EQ(draws[1].vertexCount, 305u) << "joined the small sprite's run";
}

// The sprite that would overrun a limit starts the next draw instead. 218 x 300 = 65400 vertices
// fit and 219 x 300 = 65700 do not; 5333 x 6 = 31998 indices fit and 5334 x 6 = 32004 do not.
TEST_F(SpriteRenderNodeTest, ARunStopsBeforePassingTheVertexOrIndexLimit)
{
    struct Case
    {
        uint32_t vertices;
        uint32_t indices;
        uint32_t sprites;
        uint32_t firstRun;
    };
    // 218 x 300 vertices fit under 65535; 5333 x 6 indices fit under 32000.
    const Case cases[] = {{300, 3, 219, 218}, {4, 6, 5334, 5333}};
    // Each case meets one limit while staying far from the other: 218 x 3 is 654 indices, and 5333
    // x 4 is 21332 vertices. In both, one sprite is left over for the second draw.
    for (const Case& c : cases)
    {
        Sprite* sprite = NewSprite();
        SetGeometry(*sprite, c.vertices, c.indices);
        for (uint32_t i = 0; i < c.sprites; ++i)
            NewRenderer(sprite);
        ASSERT_EQ(Fill(), int32_t(c.sprites));
        DrawAll();
        const std::vector<RecordedChunkDraw>& draws = device->ChunkDraws();
        ASSERT_EQ(draws.size(), 2u) << c.vertices;
        EXPECT_EQ(draws[0].vertexCount, c.firstRun * c.vertices) << c.vertices;
        EXPECT_EQ(draws[0].indexCount, c.firstRun * c.indices) << c.vertices;
        EXPECT_EQ(draws[1].vertexCount, (c.sprites - c.firstRun) * c.vertices) << c.vertices;
        // Clears up for the next case. The nodes go before the renderers they were filled from,
        // and the emptied lists make the next indices start at 0 and keep TearDown from destroying
        // the renderers twice.
        queue->Cleanup();
        for (Renderer* r : renderers)
            rendertest::DestroyRendererObject(r);
        renderers.clear();
        sceneNodes.clear();
        visible.clear();
    }
}

// Four renderers are refused for four reasons: two sub-meshes, two materials, no vertices and no
// sprite. Between them they log the incomplete mesh message once and the material warning once.
TEST_F(SpriteRenderNodeTest, IncompleteMeshesAndSeveralMaterialsGetNoNode)
{
    Sprite* split = NewSprite();
    SetGeometry(*split, 4, 6, 2);
    Sprite* plain = NewSprite();
    NewRenderer(split);
    // Named G because the expected warning begins with the name of the object.
    SpriteRenderer* twoMaterials = NewRenderer(plain, 0, "G");
    twoMaterials->SetMaterialCount(2);
    Sprite* empty = NewSprite();
    SetGeometry(*empty, 0, 6);
    NewRenderer(empty);
    NewRenderer(nullptr);
    LogCapture log;
    EXPECT_EQ(Fill(), 0);
    EXPECT_EQ(log.Count(kIncompleteMesh), 1u);
    const char* materials = "G has more than 1 material attached to its SpriteRenderer. Use Debug Inspector to reset the SpriteRenderer's material list.";
    EXPECT_EQ(log.Count(materials), 1u);
    // Asked again at later frames, alone: no node, and the warning once for as long as the surplus
    // stays; a renderer that came back to one material and then got two again is warned again.
    struct Step
    {
        int32_t materials;
        bool node;
        size_t warnings;
    };
    // The warnings are running totals, since the log is not reset. The fill above already warned
    // once, so the first two steps add nothing; the step with one material gets a node and re-arms
    // the warning, the next logs the second, and the last is silent again.
    const Step steps[] = {{2, false, 1u}, {2, false, 1u}, {1, true, 1u}, {2, false, 2u}, {2, false, 2u}};
    // Fill left the array empty, and AddAsRenderNode needs a slot to write to.
    queue->GetNodeArray().resize_initialized(1, RenderNode());
    PageBlock block;
    block.Init(&queue->GetPageAllocator());
    const RenderNodeFillInfo info = {twoMaterials, 0.0f, 0, &block};
    int step = 0;
    for (const Step& s : steps)
    {
        twoMaterials->SetMaterialCount(s.materials);
        // A negative index means that the renderer was refused and has no node.
        const int32_t index = AddAsRenderNode(*twoMaterials, *queue, info);
        EXPECT_EQ(index >= 0, s.node) << step;
        EXPECT_EQ(log.Count(materials), s.warnings) << step;
        if (index >= 0)
        {
            // Discards the node just made and provides an unused slot, so the next step starts as
            // this one did.
            queue->Cleanup();
            queue->GetNodeArray().resize_initialized(1, RenderNode());
        }
        ++step;
    }
    queue->GetNodeArray().clear();
}

TEST_F(SpriteRenderNodeTest, ANormalAskedForIsWrittenFacingTheViewerAndStillBatches)
{
    // The channel mask is opened before the draw asks for a normal. SetUp and TearDown create and
    // destroy the caps, so the change does not reach other tests.
    GetGraphicsCaps().vertexChannelMask = kChannelMaskAll;
    Sprite* sprite = NewSprite();
    NewRenderer(sprite);
    NewRenderer(sprite);
    ASSERT_EQ(Fill(), 2);
    DrawAll(kSpriteChannels | kChannelMaskNormal);
    const std::vector<RecordedChunkDraw>& draws = device->ChunkDraws();
    ASSERT_EQ(draws.size(), 1u);
    // The normal adds 12 bytes to the usual 24. It sits between position and colour, so it starts
    // at byte 12 of a vertex; for vertex 2 that is 2 x 36 + 12 = 84.
    ASSERT_EQ(draws[0].stride, 36u);
    EXPECT_EQ(draws[0].vertexCount, 8u);
    for (uint32_t v = 0; v < 8; ++v)
    {
        float normal[3];
        // Copied out because the recorded vertices are raw bytes, which should not be read through
        // a float pointer.
        std::memcpy(normal, draws[0].vertices.data() + v * 36 + 12, sizeof(normal));
        EXPECT_FLOAT_EQ(normal[0], 0.0f);
        EXPECT_FLOAT_EQ(normal[1], 0.0f);
        EXPECT_FLOAT_EQ(normal[2], -1.0f);
    }
}

TEST_F(SpriteRenderNodeTest, FlipsMirrorTheCopiedVerticesAroundTheSpriteOrigin)
{
    Sprite* sprite = NewSprite();
    SpriteRenderer* flipped = NewRenderer(sprite);
    flipped->SetFlipX(true);
    ASSERT_EQ(Fill(), 1);
    // Set on the node after the fill, so the draw must take its matrix from the node. The offset
    // also shows the order of the steps: moving before mirroring would give -4.5 instead of 5.5.
    queue->GetNode(0).rendererData.worldMatrix.SetTranslate(Vector3f(5, 0, 0));
    DrawAll();
    const std::vector<RecordedChunkDraw>& draws = device->ChunkDraws();
    ASSERT_EQ(draws.size(), 1u);
    float first[3];
    std::memcpy(first, draws[0].vertices.data(), sizeof(first));
    // The sprite's first vertex lies at x -0.5: mirrored to 0.5, then moved by the world matrix.
    EXPECT_FLOAT_EQ(first[0], 5.5f);
}

// The batch writes common sprite vertices on paths of its own (a quad, small meshes of even and
// odd vertex counts, a larger one; 128-bit and, where the processor has them, 256-bit registers);
// each must give the general vertex writer's bytes, for any matrix, flip and tint.
TEST_F(SpriteRenderNodeTest, BatchedVerticesAreTheGeneralWritersBytes)
{
    // A fixed seed gives the same values in each run, so a mismatch can be reproduced.
    uint32_t seed = 12345;
    auto next = [&seed]() {
        // Unsigned arithmetic wraps, which is well defined. The upper 24 bits convert to float
        // exactly and give a value from -0.5 up to but not including 0.5; the low three bits scale
        // it by 1 to 128, so results lie between -64 and 64.
        seed = seed * 1664525u + 1013904223u;
        // Signed values over several magnitudes, so that sums round.
        return (float(seed >> 8) / 16777216.0f - 0.5f) * float(1u << (seed & 7u));
    };
    struct Geometry
    {
        uint32_t vertices;
        uint32_t indices;
    };
    const Geometry geometries[] = {{4, 6}, {5, 9}, {6, 9}, {9, 12}};
    std::vector<const Sprite*> drawn;
    for (const Geometry& g : geometries)
    {
        Sprite* sprite = NewSprite();
        // The quad keeps the indices that CreateSprite gave it, which SetGeometry would replace by
        // 0 1 2 3 0 1.
        if (g.vertices != 4)
            SetGeometry(*sprite, g.vertices, g.indices);
        SharedMeshData* shared = sprite->GetRenderData().AcquireWritableSharedData();
        VertexData& vertexData = shared->m_VertexData;
        for (int channel : {int(kShaderChannelVertex), int(kShaderChannelTexCoord0)})
        {
            uint8_t* p = vertexData.GetChannelPointer(channel);
            // Steps by the stride of the channel, because the channels may be interleaved. A
            // position takes three floats, a texture coordinate two.
            for (uint32_t v = 0; v < g.vertices; ++v, p += vertexData.GetChannelStride(channel))
                for (int c = 0; c < (channel == kShaderChannelVertex ? 3 : 2); ++c)
                    reinterpret_cast<float*>(p)[c] = next();
        }
        ReleaseSharedMeshData(shared);
        // Bit 0 flips x and bit 1 flips y, so the four values cover the four combinations.
        for (int flips = 0; flips < 4; ++flips)
        {
            SpriteRenderer* renderer = NewRenderer(sprite);
            renderer->SetFlipX((flips & 1) != 0);
            renderer->SetFlipY((flips & 2) != 0);
            // Two nodes of one tint, then another, and a negative zero that converts alike.
            renderer->SetColor(flips < 2 ? ColorRGBAf(0.25f, 0.5f, 1, 1) : ColorRGBAf(flips == 2 ? 0.0f : -0.0f, 0.75f, 0.125f, 0.5f));
            drawn.push_back(sprite);
        }
    }
    // Four geometries with four flips give 16 nodes. Together they have 96 vertices and 144
    // indices, far below the run limits, so a single draw is expected later.
    ASSERT_EQ(Fill(), int32_t(drawn.size()));
    // Fills all the matrix elements after the fill, not just rotation and offset, so the writers
    // must also agree on matrices that no transform would produce.
    for (uint32_t i = 0; i < drawn.size(); ++i)
        for (float& element : queue->GetNode(i).rendererData.worldMatrix.m_Data)
            element = next();
    std::vector<uint8_t> expected;
    std::vector<uint16_t> expectedIndices;
    for (uint32_t i = 0; i < drawn.size(); ++i)
    {
        const RenderNode& node = queue->GetNode(i);
        // This local hides the fixture's member of the same name.
        const SpriteRenderNodeData& data = *static_cast<const SpriteRenderNodeData*>(node.customData);
        const VertexData& vertexData = data.sharedData->m_VertexData;
        // The number of vertices written so far, taken before the buffer grows. The four quads
        // start at 0, 4, 8 and 12, and the next geometry at 16.
        const uint32_t base = uint32_t(expected.size() / 24);
        expected.resize(expected.size() + vertexData.GetVertexCount() * 24);
        // Bits 1 and 5 are set for each node, bit 6 adds the x flip and bit 7 the y flip; with
        // both flips the value is 2 + 32 + 64 + 128 = 226.
        const int32_t flags = (1 << 1) | (1 << 5) | (data.flipX ? 1 << 6 : 0) | (data.flipY ? 1 << 7 : 0);
        TransformVerticesStrided(reinterpret_cast<float*>(expected.data() + base * 24), node.rendererData.worldMatrix, int32_t(vertexData.GetVertexCount()),
                                 vertexData.GetChannelPointer(kShaderChannelVertex), -1, -1, int32_t(vertexData.GetChannelStride(kShaderChannelVertex)),
                                 vertexData.GetChannelPointer(kShaderChannelTexCoord0), int32_t(vertexData.GetChannelStride(kShaderChannelTexCoord0)), 8,
                                 flags, ConvertColorToDeviceColor32(data.color).GetUInt32());
        // Moved by the vertices already in the batch, as the batch has to do for its shared index
        // buffer.
        for (uint32_t k = 0; k < data.sharedData->GetIndexCount(); ++k)
            expectedIndices.push_back(uint16_t(data.sharedData->GetIndices()[k] + base));
    }
    // Draws the same nodes twice, first with the wide registers permitted and then with the narrow
    // writes forced, against one expected result.
    for (bool narrow : {false, true})
    {
        SetSpriteBatchNarrowWritesForTests(narrow);
        DrawAll();
        // Put back before the first assertion that can leave the test, so a failure does not carry
        // the narrow setting into other tests.
        SetSpriteBatchNarrowWritesForTests(false);
        const std::vector<RecordedChunkDraw>& draws = device->ChunkDraws();
        ASSERT_EQ(draws.size(), 1u);
        ASSERT_EQ(draws[0].stride, 24u);
        ASSERT_EQ(draws[0].vertices.size(), expected.size());
        // Comparing bytes is stricter than comparing floats: a different rounding in the last bit
        // or a zero of the other sign fails.
        EXPECT_EQ(std::memcmp(draws[0].vertices.data(), expected.data(), expected.size()), 0) << "narrow " << narrow;
        EXPECT_EQ(draws[0].indices, expectedIndices) << "narrow " << narrow;
    }
}

// The sprites match in mask interaction and vertex count, so the texture is what separates them.
// The third does not rejoin the first, because a run takes neighbours alone.
TEST_F(SpriteRenderNodeTest, SpritesOfAnotherTextureStartANewRun)
{
    Sprite* first = NewSprite();
    Texture2D* other = NewObject<Texture2D>();
    ASSERT_TRUE(other->InitTexture(16, 16, TextureFormat::RGBA32, 0, 1, -1));
    char error[256] = {};
    Sprite* second = CreateSprite(*other, Rectf(0, 0, 16, 16), Vector2f(0.5f, 0.5f), 32, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), error,
                                  sizeof(error));
    ASSERT_NE(second, nullptr) << error;
    sprites.push_back(second);
    NewRenderer(first);
    NewRenderer(second);
    NewRenderer(first);
    ASSERT_EQ(Fill(), 3);
    DrawAll();
    EXPECT_EQ(device->ChunkDraws().size(), 3u) << "each run is drawn with its first node's texture";
    // The second texture is unknown to TearDown, so its users are removed here first: nodes,
    // renderers, then the sprite. The sprite was added last, so pop_back takes it off the list and
    // it is not destroyed twice.
    queue->Cleanup();
    for (Renderer* r : renderers)
        rendertest::DestroyRendererObject(r);
    renderers.clear();
    DestroyObjectChecked(second, true);
    sprites.pop_back();
    DestroyObjectChecked(other, true);
}

// PrepareRenderData(false) does the preparing and uploading, while PrepareRenderData(true)
// succeeds just when that has been done. The release must undo it, so that the next main-thread
// call uploads anew instead of using buffers that no longer exist.
TEST_F(SpriteRenderNodeTest, ReleasingDeviceResourcesLeavesSlicedRenderersToUploadAgain)
{
    Sprite* sprite = NewSprite();
    SpriteRenderer* renderer = NewRenderer(sprite);
    renderer->SetDrawMode(kSpriteDrawModeSliced);
    ASSERT_TRUE(renderer->PrepareRenderData(false));
    EXPECT_TRUE(renderer->PrepareRenderData(true)) << "uploaded, job done: job fills may take it";
    ASSERT_NE(GetSpriteMaskStencilState(1), nullptr);
    SpriteRendererReleaseDeviceResources();
    EXPECT_FALSE(renderer->PrepareRenderData(true)) << "the device buffers are gone";
    // The release drops the mask states too, so TearDown later clears states that are already
    // gone.
    EXPECT_EQ(GetSpriteMaskStencilState(1), nullptr);
    ASSERT_TRUE(renderer->PrepareRenderData(false));
    EXPECT_TRUE(renderer->PrepareRenderData(true));
}
