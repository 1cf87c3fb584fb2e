// Tilemaps on screen: the renderer's chunks culled, rebuilt and drawn by the GL device on Mesa's
// software renderer with the packed sprite and tilemap shader, and read back. The orthographic
// view shows cells 0 to 16 of a unit grid across the 64-pixel target, 4 pixels per cell; each tile's
// sprite is a point-sampled 2 x 2 texture, so a cell's left two pixel columns show the texture's
// left texels and its right two columns the right ones. Each case runs in a child: the device,
// the capabilities and the object managers are process-wide.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>
#include <unistd.h>
#include "Modules/Grid/Grid.h"
#include "Modules/Tilemap/Rendering/TilemapRenderNodes.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/TileScriptHost.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDevice/opengles/BufferManagerGLES.h"
#include "Runtime/GfxDevice/opengles/ConstantBuffersGLES.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/GraphicsHooks.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GLTestSupport.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"

namespace tilemappixels
{
constexpr int kSize = EglContext::kSurfaceSize;
constexpr int kPixelsPerCell = 4;
constexpr int kCellsAcross = kSize / kPixelsPerCell;

struct Rgb
{
    uint8_t r, g, b;
};
const Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

// A tile asset is its own sprite.
class SpriteAssetTiles final : public ITileScriptHost
{
public:
    bool RefreshTile(const Vector3Int& cell, InstanceID, Tilemap& tilemap) override
    {
        tilemap.RefreshTile(cell);
        return true;
    }
    bool GetTileData(const Vector3Int&, InstanceID tileAsset, Tilemap&, TileAssetData& out) override
    {
        out.sprite = tileAsset;
        return true;
    }
    bool StartUp(const Vector3Int&, InstanceID, Tilemap&, GameObject*) override { return false; }
    bool GetTileAnimationData(const Vector3Int&, InstanceID, Tilemap&, TileAnimationData&) override { return false; }
};

// A one-cell sprite of a 2 x 2 point-sampled texture: left column `left`, right column `right`.
Sprite* MakeSprite(GfxDevice&, const Rgb& left, const Rgb& right)
{
    Texture2D* texture = NewObject<Texture2D>();
    if (!texture->InitTexture(2, 2, TextureFormat::RGBA32, 0, 1, -1))
        return nullptr;
    for (int y = 0; y < 2; ++y)
    {
        texture->SetPixel(0, 0, y, ColorRGBAf(left.r / 255.0f, left.g / 255.0f, left.b / 255.0f, 1));
        texture->SetPixel(0, 1, y, ColorRGBAf(right.r / 255.0f, right.g / 255.0f, right.b / 255.0f, 1));
    }
    const int32_t kPoint = 0;
    texture->SetFilterMode(kPoint);
    texture->Apply(false, false);
    char error[256] = {};
    return CreateSprite(*texture, Rectf(0, 0, 2, 2), Vector2f(0.5f, 0.5f), 2.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), error, sizeof(error));
}

struct Scene
{
    SpriteAssetTiles tiles;
    GameObject* grid = nullptr;
    Tilemap* map = nullptr;
    TilemapRenderer* renderer = nullptr;

    explicit Scene(int32_t chunkEdge)
    {
        SetTileScriptHost(&tiles);
        grid = CreateGameObject("Grid", "Transform", "Grid", nullptr);
        GameObject* go = CreateGameObject("Map", "Transform", "Tilemap", "TilemapRenderer", nullptr);
        go->QueryComponent<Transform>()->SetParent(grid->QueryComponent<Transform>());
        map = go->QueryComponent<Tilemap>();
        renderer = go->QueryComponent<TilemapRenderer>();
        renderer->SetChunkSize(Vector3Int(chunkEdge, chunkEdge, 1));
        renderer->SetMaxChunkCount(1024);
    }
    void Fill(int32_t side, InstanceID asset)
    {
        std::vector<InstanceID> assets(size_t(side) * side, asset);
        map->SetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(side, side, 1), assets.data(), assets.size());
    }
    void WaitForBuilds()
    {
        const TilemapChunkTable& table = renderer->GetChunkTable();
        for (uint32_t i = 0; i < table.GetBucketCount(); ++i)
            if (TilemapChunkTable::IsLive(table.GetBucket(i)))
                WaitForJobFence(table.GetBucket(i).chunk->data->buildFence);
        map->SyncTileReaders();
    }
};

struct Frame
{
    GfxDevice& device;
    Material& material;
    std::vector<uint8_t> image = std::vector<uint8_t>(size_t(kSize) * kSize * 4);

    // Cells x0 .. x0 + 16 and y0 .. y0 + 16 fill the target; the renderer is updated for that view
    // and its node drawn.
    bool Draw(Scene& scene, float x0, float y0)
    {
        Matrix4x4f projection;
        projection.SetOrtho(x0, x0 + kCellsAcross, y0, y0 + kCellsAcross, 0.1f, 100.0f);
        Matrix4x4f view;
        view.SetIdentity();
        view.Get(2, 3) = -10.0f;
        Matrix4x4f worldToClip = projection;
        worldToClip *= view;
        scene.renderer->UpdateVisibleChunks(worldToClip);
        scene.WaitForBuilds();

        RectInt viewport;
        viewport.width = kSize;
        viewport.height = kSize;
        device.SetViewport(viewport);
        const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        device.Clear(kClearColor | kClearDepth, black, 1.0f, 0);
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        const int32_t channels = material.SetPass(0, GetDefaultPassContext(), 0, false);
        if (channels < 0)
            return false;
        RenderNodeQueue queue(kMemTempJobAlloc);
        std::vector<TilemapChunkData*> chunks(size_t(scene.renderer->GetVisibleChunkCount()) + 1);
        TilemapRenderNodeData data;
        data.chunks = chunks.data();
        CollectVisibleChunks(*scene.renderer, data, GetTilemapRenderedFrame());
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.worldMatrix.SetIdentity();
        node.customData = &data;
        node.cleanupCallback = &ReleaseTilemapRenderNodeData;
        queue.GetNodeArray().push_back(node);
        const uint32_t index = 0;
        RenderNodeDrawArgs args;
        args.channels = uint32_t(channels);
        DrawTilemapNodes(queue, &index, 1, args);
        return device.CaptureScreenshot(0, 0, kSize, kSize, image.data());
    }
    bool Is(int x, int y, const Rgb& c) const
    {
        const uint8_t* p = image.data() + (size_t(y) * kSize + size_t(x)) * 4;
        return std::abs(p[0] - c.r) <= 1 && std::abs(p[1] - c.g) <= 1 && std::abs(p[2] - c.b) <= 1;
    }
    // Every pixel of the target shows its cell's texel; `cellColours(cx, cy, right)` names it.
    bool ShowsCells(const std::function<Rgb(int, int, bool)>& cellColours) const
    {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                if (!Is(x, y, cellColours(x / kPixelsPerCell, y / kPixelsPerCell, x % kPixelsPerCell >= kPixelsPerCell / 2)))
                {
                    const uint8_t* p = image.data() + (size_t(y) * kSize + size_t(x)) * 4;
                    fprintf(stderr, "pixel (%d, %d) is (%d, %d, %d), not its cell's colour\n", x, y, p[0], p[1], p[2]);
                    return false;
                }
        return true;
    }
};

typedef std::function<int(GfxDevice&, Material&)> PixelCheck;

// A 64 x 64 map of the red and white sprite: every seen cell red on its left, white on its right.
// Then cell (3, 2) gets the blue sprite: on the next frame only its pixels change, and one chunk
// is rebuilt.
int CellGridAndOneEdit(GfxDevice& device, Material& material)
{
    Scene scene(32);
    Sprite* twoColour = MakeSprite(device, kRed, kWhite);
    Sprite* blue = MakeSprite(device, kBlue, kBlue);
    GLES_CHILD_CHECK(twoColour != nullptr && blue != nullptr, 30);
    scene.Fill(64, twoColour->GetInstanceID());
    Frame first{device, material};
    GLES_CHILD_CHECK(first.Draw(scene, 0, 0), 31);
    GLES_CHILD_CHECK(first.ShowsCells([](int, int, bool right) { return right ? kWhite : kRed; }), 32);

    scene.map->SetTileAsset(Vector3Int(3, 2, 0), blue->GetInstanceID());
    Frame second{device, material};
    GLES_CHILD_CHECK(second.Draw(scene, 0, 0), 33);
    GLES_CHILD_CHECK(scene.renderer->GetLastRebuildCount() == 1, 34);
    GLES_CHILD_CHECK(second.ShowsCells([](int cx, int cy, bool right) { return cx == 3 && cy == 2 ? kBlue : (right ? kWhite : kRed); }), 35);
    return 0;
}

// Chunks of 8 cells: the view of cells 0 to 16 touches chunk columns 0 to 2 (a chunk whose edge
// the view's edge touches counts as seen); scrolled by one chunk it reaches column 3, and exactly
// that new column is built, one chunk per visible row; the pixels follow the scroll.
int ScrollingBuildsOneNewColumn(GfxDevice& device, Material& material)
{
    Scene scene(8);
    Sprite* red = MakeSprite(device, kRed, kRed);
    Sprite* green = MakeSprite(device, kGreen, kGreen);
    GLES_CHILD_CHECK(red != nullptr && green != nullptr, 40);
    std::vector<InstanceID> assets;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            assets.push_back(x < 16 ? red->GetInstanceID() : green->GetInstanceID());
    scene.map->SetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(64, 64, 1), assets.data(), assets.size());
    Frame first{device, material};
    GLES_CHILD_CHECK(first.Draw(scene, 0, 0), 41);
    const TilemapChunkRange before = scene.renderer->GetVisibleChunkRange();
    GLES_CHILD_CHECK(before.first.x == 0 && before.last.x == 2, 42);
    const uint32_t rows = uint32_t(before.last.y - before.first.y + 1);
    GLES_CHILD_CHECK(scene.renderer->GetLastRebuildCount() == 3 * rows, 43);
    GLES_CHILD_CHECK(first.ShowsCells([](int, int, bool) { return kRed; }), 44);

    Frame scrolled{device, material};
    GLES_CHILD_CHECK(scrolled.Draw(scene, 8, 0), 45);
    const TilemapChunkRange after = scene.renderer->GetVisibleChunkRange();
    GLES_CHILD_CHECK(after.first.x == 0 && after.last.x == 3, 46);
    GLES_CHILD_CHECK(scene.renderer->GetLastRebuildCount() == rows, 47);
    for (int32_t y = after.first.y; y <= after.last.y; ++y)
        GLES_CHILD_CHECK(scene.renderer->GetChunkTable().Find(TilemapChunkCoord{3, y}) != nullptr, 48);
    GLES_CHILD_CHECK(scrolled.ShowsCells([](int cx, int, bool) { return cx + 8 < 16 ? kRed : kGreen; }), 49);
    return 0;
}

// A material whose pass reads normals: the sprite meshes have none, so every chunk vertex gets the
// normal opposite to its tile matrix's third axis, (0, 0, -1) for the identity; the tilemap's
// own material (reading no normals) gives the chunk mesh none.
int NormalsForALitMaterial(GfxDevice& device, Material& unlit)
{
    Scene scene(32);
    Sprite* sprite = MakeSprite(device, kRed, kRed);
    GLES_CHILD_CHECK(sprite != nullptr, 60);
    scene.Fill(2, sprite->GetInstanceID());
    Shader* litShader = glpixeltest::LoadPackedShader("SampleLitTexture.json");
    GLES_CHILD_CHECK(litShader != nullptr && litShader->IsSupported(), 61);
    Material* lit = Material::CreateMaterial(litShader, 0);
    struct Case
    {
        Material* material;
        bool normals;
    };
    for (const Case& c : {Case{&unlit, false}, Case{lit, true}})
    {
        scene.renderer->SetMaterialCount(1);
        scene.renderer->SetMaterial(MaterialReference::FromInstanceID(c.material->GetInstanceID()), 0);
        Frame frame{device, unlit};
        GLES_CHILD_CHECK(frame.Draw(scene, 0, 0), 62);
        const TilemapChunk* chunk = scene.renderer->GetChunkTable().Find(TilemapChunkCoord{0, 0});
        GLES_CHILD_CHECK(chunk != nullptr && chunk->data->subMeshes.size() == 1, 63);
        const VertexData& vertices = chunk->data->subMeshes[0].mesh->m_VertexData;
        GLES_CHILD_CHECK(vertices.HasChannel(kShaderChannelNormal) == c.normals, 64);
        for (uint32_t v = 0; c.normals && v < vertices.GetVertexCount(); ++v)
        {
            float n[3];
            std::memcpy(n, vertices.GetChannelPointer(kShaderChannelNormal) + size_t(v) * vertices.GetChannelStride(kShaderChannelNormal), sizeof(n));
            GLES_CHILD_CHECK(n[0] == 0.0f && n[1] == 0.0f && n[2] == -1.0f, 65);
        }
    }
    return 0;
}

// Exit codes: 0 passed (or no pbuffer to draw into), 11 Init failed, 13 the shader, 30 and above
// the checks.
int RunOnEgl(const PixelCheck& check)
{
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();
    if (!JobSystemExists())
        CreateJobSystem(2);
    InstallPooledBufferLayerGLES();
    InstallGpuProgramGLESFactory();
    InstallProgramValuesWriter();
    SetActiveColorSpaceQuery([] { return int32_t(kGammaColorSpace); });
    DeviceOnEgl* run = new DeviceOnEgl(EglContextApi::DesktopCore45);  // left to the child's exit
    if (!run->Ready() || !run->egl.HasSurface())
        return 0;
    ConsoleCapture quiet;
    if (!run->device->Init(12))
        return 11;
    GfxDevice* device = run->device;
    SetRealGfxDevice(device);
    SetGfxDevice(device);
    SetThreadGfxDevice(device);
    CreateDefaultPassContext();
    CreateTilemapMaskStencilStates();
    Shader* shader = glpixeltest::LoadPackedShader("Sprites-Tilemap.json");
    GLES_CHILD_CHECK(shader != nullptr && shader->IsSupported(), 13);
    Material* material = Material::CreateMaterial(shader, 0);
    const int result = check(*device, *material);
    fflush(stderr);
    // The device, its jobs and the objects go with the process.
    _exit(result);
}

void ExpectPixels(const PixelCheck& check)
{
    ChildResult result = RunInChild([&]() { return RunOnEgl(check); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
} // namespace tilemappixels

TEST(TilemapPixels, A64By64MapShowsEveryCellAndOneEditChangesOnlyItsCell)
{
    tilemappixels::ExpectPixels(&tilemappixels::CellGridAndOneEdit);
}

TEST(TilemapPixels, ScrollingByOneChunkBuildsOneNewColumn)
{
    tilemappixels::ExpectPixels(&tilemappixels::ScrollingBuildsOneNewColumn);
}

TEST(TilemapPixels, APassThatReadsNormalsGivesEveryChunkVertexTheNormalFacingTheCamera)
{
    tilemappixels::ExpectPixels(&tilemappixels::NormalsForALitMaterial);
}
