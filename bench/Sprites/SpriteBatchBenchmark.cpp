// Sprite drawing on the recording device, whose dynamic buffer is CPU memory, against memcpy in
// the same run:
// - 10,000 four-vertex sprite nodes drawn by the batch callback (colour baked, world matrices
//   applied; two batches under the 32,000-index cap) against memcpy of the same vertex and index
//   bytes;
// - the job fill of the same 10,000 visible sprite renderers split over two workers against one
//   thread filling them all;
// - a tiled sprite mesh of 16,383 quads (cells laid out, counted, filled in its job) against
//   memcpy of the mesh it writes.
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Graphics/Mesh/VertexFormats.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Sprites/SlicedSpriteMesh.h"
#include "Runtime/Sprites/SpriteRenderNodes.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Threads/ThreadId.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const uint32_t kSprites = 10000;
const uint32_t kChannels = kChannelMaskVertex | kChannelMaskColor | kChannelMaskTexCoord0;
// Position, colour and texture coordinate: 24 bytes a vertex, 4 vertices and 6 indices a sprite.
const size_t kBytesPerSprite = 4 * 24 + 6 * 2;
const int32_t kFillJobs = 2;

struct Scene
{
    Scene()
    {
        SetMainThreadId();
        CreateJobSystem(kFillJobs);
        rendertest::EnsureRendererEnvironment();
        CreateGraphicsCapsInstance();
        device = new RecordingGfxDevice();
        SetGfxDevice(device);
        // The device's copy of each drawn chunk is there for tests to read back; a real device
        // draws the chunk where it was written.
        device->GetRecordingVBO().keepChunkBytes = false;
        RenderManager::Create();
        texture = NewObject<Texture2D>();
        (void)texture->InitTexture(32, 32, TextureFormat::RGBA32, 0, 1, -1);
        char error[256] = {};
        sprite = CreateSprite(*texture, Rectf(0, 0, 32, 32), Vector2f(0.5f, 0.5f), 32, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), error,
                              sizeof(error));
        for (uint32_t i = 0; i < kSprites; ++i)
        {
            SpriteRenderer* renderer = rendertest::NewRendererObject<SpriteRenderer>("Sprite");
            renderer->Reset();
            renderer->SetSprite(sprite->GetInstanceID());
            renderer->PrepareRenderData(false);
            renderers.push_back(renderer);
            sceneNodes.push_back(SceneNode::Make(renderer, 0));
            visible.push_back(int32_t(i));
        }
        queue.reset(new RenderNodeQueue(kMemTempJobAlloc));
    }

    // The nodes of renderers [first, first + count) from `output` on, in the context.
    void InitContext(RenderNodePrepareContext& context, uint32_t first, uint32_t count, int32_t output)
    {
        context = RenderNodePrepareContext();
        context.prepareData = &data;
        context.nodes = queue->GetNodes();
        context.sceneNodes = sceneNodes.data();
        context.visibleIndices = visible.data();
        context.currentIndex = int32_t(first);
        context.endIndex = first + count;
        context.outputNodeIndex = output;
        context.pageBlock.Init(&queue->GetPageAllocator());
    }

    // The queue's clean-up runs each node's callback and drops its references.
    void ReleaseNodes() { queue.reset(new RenderNodeQueue(kMemTempJobAlloc)); }

    void ResetNodes()
    {
        data.queue = queue.get();
        queue->GetNodeArray().resize_initialized(kSprites, RenderNode());
    }

    RecordingGfxDevice* device = nullptr;
    Texture2D* texture = nullptr;
    Sprite* sprite = nullptr;
    std::vector<SpriteRenderer*> renderers;
    std::vector<SceneNode> sceneNodes;
    std::vector<int32_t> visible;
    std::unique_ptr<RenderNodeQueue> queue;
    RenderNodePrepareData data;
    RenderNodePrepareContext contexts[kFillJobs];
};
Scene* s_Scene = nullptr;

Scene& GetScene()
{
    if (s_Scene == nullptr)
        s_Scene = new Scene();
    return *s_Scene;
}

void NextFrame(Scene& scene)
{
    scene.device->ClearCalls();
    scene.device->GetDynamicVBO().OnFrameBegin(DynamicVBO::BeginMainThreadFrame());
}

void BM_DrawSpriteRenderNodes(benchmark::State& state)
{
    Scene& scene = GetScene();
    scene.ResetNodes();
    scene.InitContext(scene.contexts[0], 0, kSprites, 0);
    PrepareSpriteRenderNodesMainThread(scene.contexts[0]);
    std::vector<uint32_t> indices(kSprites);
    for (uint32_t i = 0; i < kSprites; ++i)
    {
        indices[i] = i;
        scene.queue->GetNode(i).rendererData.worldMatrix.SetTranslate(Vector3f(float(i % 100), float(i / 100), 0));
    }
    RenderNodeDrawArgs args;
    args.channels = kChannels;
    args.allowDynamicBatching = true;
    for (auto _ : state)
    {
        state.PauseTiming();
        NextFrame(scene);
        state.ResumeTiming();
        DrawSpriteRenderNodes(*scene.queue, indices.data(), kSprites, args);
    }
    state.counters["batches"] = double(scene.device->ChunkDraws().size());
    scene.ReleaseNodes();
}

void BM_DrawSpriteRenderNodes_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(kSprites * kBytesPerSprite, 7), destination(kSprites * kBytesPerSprite);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

// What the draw cannot do without: every node's fields it reads (the side-data pointer, the
// property hash and the world matrix, 408 bytes apart) and each side record's colour, summed.
// Reported against memcpy, whose bytes stay in the cache from one iteration to the next while the
// 4 MB of nodes do not.
void BM_DrawSpriteRenderNodes_NodeReads(benchmark::State& state)
{
    Scene& scene = GetScene();
    scene.ResetNodes();
    scene.InitContext(scene.contexts[0], 0, kSprites, 0);
    PrepareSpriteRenderNodesMainThread(scene.contexts[0]);
    for (auto _ : state)
    {
        float sum = 0.0f;
        uintptr_t bits = 0;
        for (uint32_t i = 0; i < kSprites; ++i)
        {
            const RenderNode& node = scene.queue->GetNode(i);
            const SpriteRenderNodeData* data = static_cast<const SpriteRenderNodeData*>(node.customData);
            bits += reinterpret_cast<uintptr_t>(data) + node.customPropertiesHash[0];
            const float* m = node.rendererData.worldMatrix.m_Data;
            sum += m[0] + m[15] + data->color.r;
        }
        benchmark::DoNotOptimize(sum);
        benchmark::DoNotOptimize(bits);
    }
    scene.ReleaseNodes();
}

void FillRange(void* userData, uint32_t index)
{
    PrepareSpriteRenderNodesJob(static_cast<RenderNodePrepareContext*>(userData)[index]);
}

// Both halves of the list filled at once, each job into its own slice of the node array.
void BM_SpriteNodeFill_TwoWorkers(benchmark::State& state)
{
    Scene& scene = GetScene();
    const uint32_t half = kSprites / 2;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.ResetNodes();
        scene.InitContext(scene.contexts[0], 0, half, 0);
        scene.InitContext(scene.contexts[1], half, kSprites - half, int32_t(half));
        state.ResumeTiming();
        JobFence fence;
        ScheduleJobForEach(fence, &FillRange, scene.contexts, kFillJobs);
        SyncJobFence(fence);
        state.PauseTiming();
        scene.ReleaseNodes();
        state.ResumeTiming();
    }
}

void BM_SpriteNodeFill_OneThread(benchmark::State& state)
{
    Scene& scene = GetScene();
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.ResetNodes();
        scene.InitContext(scene.contexts[0], 0, kSprites, 0);
        state.ResumeTiming();
        PrepareSpriteRenderNodesJob(scene.contexts[0]);
        state.PauseTiming();
        scene.ReleaseNodes();
        state.ResumeTiming();
    }
}

// A border-less 10 x 10-pixel sprite at 10 pixels per unit tiled over 16,383 x 1 units.
const Vector2f kTiledSize(16383.0f, 1.0f);
const size_t kTiledBytes = size_t(16383) * (4 * 20 + 6 * 2);

void BM_SlicedSpriteFill(benchmark::State& state)
{
    Scene& scene = GetScene();
    char error[256] = {};
    Sprite* tile = CreateSprite(*scene.texture, Rectf(0, 0, 10, 10), Vector2f(0.5f, 0.5f), 10, 0, kSpriteMeshTypeFullRect, Vector4f(0, 0, 0, 0), error,
                                sizeof(error));
    SharedMeshData* mesh = CreateSharedMeshData(kMemVertexData);
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleSlicedSpriteMesh(fence, AcquireSharedMeshData(*mesh), kTiledSize, kSpriteDrawModeTiled, false, *tile, 0.5f);
        SyncJobFence(fence);
    }
    state.counters["vertices"] = double(mesh->m_VertexData.GetVertexCount());
    ReleaseSharedMeshData(mesh);
}

void BM_SlicedSpriteFill_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(kTiledBytes, 3), destination(kTiledBytes);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), source.size());
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_DrawSpriteRenderNodes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawSpriteRenderNodes_Memcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DrawSpriteRenderNodes_NodeReads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpriteNodeFill_TwoWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SpriteNodeFill_OneThread)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SlicedSpriteFill)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SlicedSpriteFill_Memcpy)->Unit(benchmark::kMicrosecond);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_DrawSpriteRenderNodes", "BM_DrawSpriteRenderNodes_Memcpy", TimeGoal::AtMost(4.0));
    reporter.TimeRatio("BM_DrawSpriteRenderNodes_NodeReads", "BM_DrawSpriteRenderNodes_Memcpy",
                       TimeGoal::None("reported: the node and side-record reads alone"));
    reporter.TimeRatio("BM_SpriteNodeFill_TwoWorkers/real_time", "BM_SpriteNodeFill_OneThread/real_time",
                       TimeGoal::None("reported: the fill's gain from a second worker"));
    reporter.TimeRatio("BM_SlicedSpriteFill/real_time", "BM_SlicedSpriteFill_Memcpy", TimeGoal::None("reported: the cost of the mesh over its bytes"));
    benchmark::Shutdown();
    return 0;
}
