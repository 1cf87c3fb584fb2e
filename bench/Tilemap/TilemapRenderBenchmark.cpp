// The tilemap renderer over 1000 x 1000 quad tiles in chunks of 32 on the recording device: a
// full rebuild of every chunk (collect and mesh jobs) with 2 workers against memcpy of the same
// vertex and index bytes, and against the same rebuild with 1 worker; a frame with nothing stale
// (culling and the scan of the visible chunks) per visible chunk against the same camera's frame
// over an empty tilemap; and the draw, whose geometry jobs copy every chunk mesh into the dynamic
// buffer in world space, against memcpy of those bytes.
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>
#include "Modules/Tilemap/Rendering/TilemapRenderNodes.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/TileScriptHost.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// 1000 / 32 is 31.25, so the map needs 32 chunks along each side and 32 x 32 = 1024 in all. That
// count is written out as a literal in main, in the label and the factor of the steady frame's
// report, so a change here has to be carried there.
const int32_t kSide = 1000;

// A native tile host, so that no scripting cost enters the rendering figures. It ignores the asset
// id it is given and answers the same sprite for every cell, which is why Prepare can fill the map
// with the id of an unrelated object.
class SpriteTiles final : public ITileScriptHost
{
public:
    InstanceID sprite = 0;
    bool RefreshTile(const Vector3Int& cell, InstanceID, Tilemap& tilemap) override
    {
        // Only the cell itself is refreshed, no neighbours, so a block of n cells asks for n
        // refreshes.
        tilemap.RefreshTile(cell);
        return true;
    }
    bool GetTileData(const Vector3Int&, InstanceID, Tilemap&, TileAssetData& out) override
    {
        // Only the sprite is set; the other fields keep what the caller put in the record.
        out.sprite = sprite;
        return true;
    }
    bool StartUp(const Vector3Int&, InstanceID, Tilemap&, GameObject*) override { return false; }
    bool GetTileAnimationData(const Vector3Int&, InstanceID, Tilemap&, TileAnimationData&) override { return false; }
};

// Filled once by Prepare and then shared by all the benchmarks. The tile host is registered by
// address, so it has to live as long as the tilemaps that call it, which the static instance below
// ensures.
struct Scene
{
    SpriteTiles tiles;
    TimeManager* time = nullptr;
    GameObject* full = nullptr;
    GameObject* empty = nullptr;
    TilemapRenderer* fullRenderer = nullptr;
    TilemapRenderer* emptyRenderer = nullptr;
    Matrix4x4f view;
    // Bytes of the meshes built in Prepare, which give the memcpy reference its size.
    uint64_t vertexBytes = 0;
    uint64_t indexBytes = 0;
};
Scene s_Scene;

// A camera looking down -z at the whole map.
Matrix4x4f WholeMapView()
{
    Matrix4x4f projection;
    // One world unit maps to one cell, so the 1000 x 1000 range covers the map exactly and no
    // chunk is culled.
    projection.SetOrtho(0.0f, float(kSide), 0.0f, float(kSide), 0.1f, 100.0f);
    Matrix4x4f view;
    view.SetIdentity();
    // The camera sits at z = 10, which puts the tiles of the plane z = 0 at a distance of 10,
    // between the near plane at 0.1 and the far plane at 100.
    view.Get(2, 3) = -10.0f;
    projection *= view;
    return projection;
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Blocks until the build jobs of all live chunks are done. UpdateVisibleChunks may return while
// they still run, so a timing without this wait would leave out work done on the workers, and
// reading the meshes would race with the jobs that write them.
void WaitForBuilds(TilemapRenderer& r)
{
    const TilemapChunkTable& table = r.GetChunkTable();
    // The table is walked by bucket, and a bucket may hold no live entry; a live chunk without
    // data has no fence to wait for.
    for (uint32_t i = 0; i < table.GetBucketCount(); ++i)
        if (TilemapChunkTable::IsLive(table.GetBucket(i)) && table.GetBucket(i).chunk->data != nullptr)
            WaitForJobFence(table.GetBucket(i).chunk->data->buildFence);
    r.GetTilemap()->SyncTileReaders();
}

// Adds to the totals in s_Scene without clearing them, so a second call would count the geometry
// twice. The builds must have been waited for, as the meshes are read here directly.
void CountGeometry(TilemapRenderer& r)
{
    const TilemapChunkTable& table = r.GetChunkTable();
    for (uint32_t i = 0; i < table.GetBucketCount(); ++i)
        if (TilemapChunkTable::IsLive(table.GetBucket(i)))
            for (const TilemapChunkSubMesh& sub : table.GetBucket(i).chunk->data->subMeshes)
                if (sub.mesh != nullptr)
                {
                    s_Scene.vertexBytes += sub.mesh->m_VertexData.GetDataSize();
                    s_Scene.indexBytes += sub.mesh->m_IndexBuffer.size();
                }
}

// Makes a map under a grid of its own and hands the object out through go. Both maps are made the
// same way, so the full and the empty one differ only in their tiles.
TilemapRenderer& AddRenderedMap(GameObject*& go, const char* name)
{
    GameObject* grid = CreateGameObject("Grid", "Transform", "Grid", nullptr);
    go = CreateGameObject(name, "Transform", "Tilemap", "TilemapRenderer", nullptr);
    go->QueryComponent<Transform>()->SetParent(grid->QueryComponent<Transform>());
    TilemapRenderer& r = *go->QueryComponent<TilemapRenderer>();
    // 1,048,576 is far above the 1024 chunks of the map, so the limit does not come into play when
    // the whole map is visible.
    r.SetMaxChunkCount(1u << 20);
    return r;
}

// Builds the scene in order of need: graphics environment and device, time manager, sprite and
// tile host, then the maps. The host has to be registered before the block of tiles is set, since
// the tiles' sprites come from it, and the job system has to exist before the first update starts
// builds. The last steps leave every chunk built, so each benchmark can also be run alone through
// a filter.
void Prepare()
{
    rendertest::EnsureRendererEnvironment();
    if (GetGraphicsCapsIfCreated() == nullptr)
        CreateGraphicsCapsInstance();
    if (!FastPropertyName::RegistryExists())
        FastPropertyName::InitializeRegistry();
    // BM_Draw casts the current device back to this type, so the two have to be changed together.
    SetGfxDevice(TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)());
    CreateTilemapMaskStencilStates();
    s_Scene.time = NewObject<TimeManager>();
    s_Scene.time->Reset();
    SetManagerInContext(kTimeManagerSlot, s_Scene.time);
    Texture2D* texture = NewObject<Texture2D>();
    char error[256] = {};
    if (!texture->InitTexture(2, 2, TextureFormat::RGBA32, 0, 1, -1))
        return;
    Sprite* sprite = CreateSprite(*texture, Rectf(0, 0, 2, 2), Vector2f(0.5f, 0.5f), 2.0f, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), error, sizeof(error));
    if (sprite == nullptr)
        return;
    s_Scene.tiles.sprite = sprite->GetInstanceID();
    SetTileScriptHost(&s_Scene.tiles);
    s_Scene.fullRenderer = &AddRenderedMap(s_Scene.full, "Full");
    s_Scene.emptyRenderer = &AddRenderedMap(s_Scene.empty, "Empty");
    // One id for each cell, 1,000,000 in all, matching the 1000 x 1000 x 1 block passed below.
    std::vector<InstanceID> assets(size_t(kSide) * kSide, texture->GetInstanceID());
    s_Scene.full->QueryComponent<Tilemap>()->SetTileAssetsBlock(Vector3Int(0, 0, 0), Vector3Int(kSide, kSide, 1), assets.data(), assets.size());
    s_Scene.view = WholeMapView();
    CreateJobSystem(2);
    s_Scene.fullRenderer->UpdateVisibleChunks(s_Scene.view);
    WaitForBuilds(*s_Scene.fullRenderer);
    CountGeometry(*s_Scene.fullRenderer);
}

// Every chunk stale: the next rendered frame moves the change stamp past every build.
void BM_FullRebuild(benchmark::State& state)
{
    // The worker count is fixed when the job system is created, so it is replaced for each
    // argument. No build is in flight here, because each earlier user of the renderer waited for
    // its own.
    DestroyJobSystem();
    CreateJobSystem(int32_t(state.range(0)));
    TilemapRenderer& r = *s_Scene.fullRenderer;
    // The CPU time of every thread of the process, which a loaded machine's waits for a core do
    // not inflate as they do the wall time.
    double processCpu = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        // Advancing the time and marking the renderer stale are preparation and stay outside the
        // timed part; without them the second round would find every chunk up to date and measure
        // a steady frame.
        s_Scene.time->Update();
        r.SetDirty();
        const double cpuBefore = ProcessCpuSeconds();
        state.ResumeTiming();
        r.UpdateVisibleChunks(s_Scene.view);
        WaitForBuilds(r);
        state.PauseTiming();
        processCpu += ProcessCpuSeconds() - cpuBefore;
        state.ResumeTiming();
    }
    // The count of the last round, which shows whether all 1024 chunks were really rebuilt.
    state.counters["chunks"] = double(r.GetLastRebuildCount());
    state.counters["processCpuMs"] = processCpu * 1000.0 / double(state.iterations());
    DestroyJobSystem();
    // Back to the 2 workers Prepare set up, so the benchmarks that follow do not depend on the
    // last argument run here.
    CreateJobSystem(2);
}

void BM_MemcpyGeometry(benchmark::State& state)
{
    const size_t bytes = size_t(s_Scene.vertexBytes + s_Scene.indexBytes);
    // Both vectors are written when constructed, so their pages are already mapped and the first
    // copy does not pay for page faults.
    std::vector<uint8_t> from(bytes, 1), to(bytes);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

template<bool kFull>
void BM_SteadyFrame(benchmark::State& state)
{
    TilemapRenderer& r = kFull ? *s_Scene.fullRenderer : *s_Scene.emptyRenderer;
    // This first update, outside the loop, builds whatever is still stale; the loop then measures
    // only frames with nothing to build, which the "rebuilt" counter should confirm with 0.
    r.UpdateVisibleChunks(s_Scene.view);
    WaitForBuilds(r);
    for (auto _ : state)
    {
        r.UpdateVisibleChunks(s_Scene.view);
        benchmark::DoNotOptimize(r.GetLastRebuildCount());
    }
    state.counters["visibleChunks"] = double(r.GetVisibleChunkCount());
    state.counters["rebuilt"] = double(r.GetLastRebuildCount());
}

struct DrawNode
{
    TilemapRenderNodeData data;
    std::vector<TilemapChunkData*> chunks;
};

void BM_Draw(benchmark::State& state)
{
    TilemapRenderer& r = *s_Scene.fullRenderer;
    RecordingGfxDevice& device = static_cast<RecordingGfxDevice&>(GetGfxDevice());
    for (auto _ : state)
    {
        state.PauseTiming();
        // Emptied each round so that the recording does not grow over the run; the "draws" counter
        // after the loop is therefore the count of one draw, not the sum of all rounds.
        device.ClearCalls();
        RenderNodeQueue queue(kMemTempJobAlloc);
        DrawNode node;
        node.chunks.resize(size_t(r.GetVisibleChunkCount()));
        // The node data points into the vector's storage, so the vector must not be resized from
        // here on.
        node.data.chunks = node.chunks.data();
        CollectVisibleChunks(r, node.data, GetTilemapRenderedFrame());
        RenderNode entry;
        // Fields not set below then read as zero instead of as stack contents.
        std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
        entry.rendererData.worldMatrix.SetIdentity();
        entry.customData = &node.data;
        entry.cleanupCallback = &ReleaseTilemapRenderNodeData;
        queue.GetNodeArray().push_back(entry);
        const uint32_t index = 0;
        RenderNodeDrawArgs args;
        args.channels = 0xD;
        state.ResumeTiming();
        DrawTilemapNodes(queue, &index, 1, args);
    }
    state.counters["draws"] = double(device.ChunkDraws().size());
    device.ClearCalls();
}
} // namespace

// The work runs on worker threads, so wall time is used; the default CPU time covers the main
// thread alone. UseRealTime also adds "/real_time" to the name, which the reports in main have to
// spell out.
BENCHMARK(BM_FullRebuild)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyGeometry)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_SteadyFrame, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_TEMPLATE(BM_SteadyFrame, false)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Draw)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Prepare();
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Benchmarks are found by their full registered name, arguments and suffix included, so
    // renaming or registering one differently means changing these strings too.
    reporter.TimeRatio("BM_FullRebuild/2/real_time", "BM_MemcpyGeometry", TimeGoal::AtMost(5.0));
    reporter.TimeRatio("BM_FullRebuild/2/real_time", "BM_FullRebuild/1/real_time", TimeGoal::None("2 workers against 1"));
    reporter.TimeRatio("BM_SteadyFrame<true>", "BM_SteadyFrame<false>", TimeGoal::None("a steady frame of 1024 visible chunks against the empty map's frame"));
    // The runs are in microseconds: 1000 / 1024 turns their difference into ns per visible chunk.
    reporter.AddedTime("BM_SteadyFrame<true>", "BM_SteadyFrame<false>", 1000.0 / 1024.0, "ns per visible chunk", AmountGoal::None("for scale"));
    reporter.TimeRatio("BM_Draw/real_time", "BM_MemcpyGeometry", TimeGoal::None("the draw's world-space copy against memcpy"));
    benchmark::Shutdown();
    return 0;
}
