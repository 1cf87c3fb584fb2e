// Drawing a 1025 x 1025 terrain (levels 6, pixel error 5, a 128-pixel-high view) from 100 camera
// positions on a path over hills, on the GL device over Mesa's software renderer: each frame the
// terrain renderer picks and stitches its patches, queues one patch renderer each, the renderers
// become render nodes (refilling the vertex buffers of patches drawn anew) and the nodes draw.
// The reference draws the same frames' patches in a plain loop of device draws, each patch with
// its own prefilled vertex buffer and the renderer's index buffer of its edge mask, in the same
// run. Goal: at most 1.3x the reference's CPU time per frame. Also reported: the patches drawn a
// frame and the time of the level selection alone (selection and neighbour constraint).
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <tuple>
#include <vector>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Rendering/PatchIndexStrips.h"
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/Rendering/TerrainRenderer.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/ParameterValueBuffer.h"
#include "Runtime/GfxDeviceShared/PassProgramValues.h"
#include "Runtime/GfxDevice/opengles/GpuProgramGLES.h"
#include "Runtime/Graphics/Mesh/SharedVertexFormat.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Builds one shared set of frames before any benchmark runs: the constructor brings up the device,
// the terrain and the camera path, then draws each path position once through the terrain renderer
// to record what the reference must draw. The three benchmarks step through those same positions
// in a cycle, so they share the device, the renderer and its selection state. The program, view
// and viewport are set once and serve both kinds of frame; the path's cameras steer the choice of
// patches, not the picture. A failed set-up leaves ready false, and each benchmark then skips with
// an error.
const int32_t kResolution = 1025;
const float kSide = 1024.0f;
const float kHeight = 120.0f;
const int kPathPositions = 100;
// Side of the square viewport in pixels. The level selection is told a height of 128 instead, so
// this value changes the fill cost but not which patches are picked.
const int kTargetSize = 64;
const float kPixelError = 5.0f;
// Used for the renderer's draws and for the reference's vertex declaration, so both sides feed the
// program the position alone.
const uint32_t kPositionChannel = 1u << kShaderChannelVertex;

// One source holds both stages, told apart by the VERTEX and FRAGMENT macros. It reads only
// positions and writes a constant colour, which keeps shading a small part of both sides' time.
const char kPatchProgram[] =
    "#version 150\n"
    "#ifdef VERTEX\n"
    "in vec4 in_POSITION0;\n"
    "uniform mat4 tovan_ObjectToWorld;\n"
    "uniform mat4 tovan_MatrixVP;\n"
    "void main() { gl_Position = tovan_MatrixVP * (tovan_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0)); }\n"
    "#endif\n"
    "#ifdef FRAGMENT\n"
    "out vec4 color;\n"
    "void main() { color = vec4(0.3, 0.6, 0.2, 1.0); }\n"
    "#endif\n";

// A patch as the reference draws it.
struct PlainDraw
{
    // Kept in patchBuffers and shared by every frame that draws the same patch at the same level.
    GfxBuffer* vertices;
    // Borrowed from the renderer's index buffers, so the renderer must outlive the recorded draws.
    GfxBuffer* indices;
    uint32_t indexCount;
};

struct TerrainFrames
{
    TerrainFrames() : run(EglContextApi::DesktopCore45)
    {
        // Returning early leaves ready false, which the benchmarks and main check before they
        // touch the renderer.
        if (!run.Ready() || !run.device->Init(12))
            return;
        GfxDeviceGLES& device = *run.device;
        // The same device is installed in all three roles, so whichever one the engine code asks
        // for, it gets this device. This comes before the scenes, pools and buffers that follow.
        SetRealGfxDevice(&device);
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        CreateRendererScene();
        CreateRendererUpdateManager();
        CreatePerCameraRendererScenes();
        testclasses::EnsureObjectModel();
        CreateQuadTreeNodeRendererPool();
        InitPatchIndexStripCache();
        if (!SetUpProgram(device))
            return;
        data = NewObject<TerrainData>();
        // 1025 samples span 1024 intervals over 1024 units, so neighbouring samples lie one unit
        // apart.
        data->GetHeightmap().SetResolution(kResolution);
        data->GetHeightmap().SetSize(Vector3f(kSide, kHeight, kSide));
        std::vector<float> heights(size_t(kResolution) * kResolution);
        for (int32_t z = 0; z < kResolution; ++z)
            for (int32_t x = 0; x < kResolution; ++x)
            {
                // Hills, ripples and a rough surface of up to 2 % of the height.
                const uint32_t n = (uint32_t(x) * 7919u + uint32_t(z) * 104729u) * 2654435761u;
                // The terms keep the value within 0.15 to 0.87 (0.5 - 0.25 - 0.1 up to 0.5 + 0.25
                // + 0.1 + 0.02), so nothing leaves the 0 to 1 range. At a height of 120 that is 18
                // to 104.4 units. The roughness takes the top 8 bits of a wrapping unsigned hash,
                // so it is the same on every run.
                heights[size_t(z) * kResolution + size_t(x)] = 0.5f + 0.25f * std::sin(float(x) * 0.013f) * std::cos(float(z) * 0.011f) +
                                                               0.1f * std::sin(float(x + 2 * z) * 0.07f) + 0.02f * float(n >> 24) / 255.0f;
            }
        (void)data->GetHeightmap().SetHeights(0, 0, kResolution, kResolution, heights.data(), heights.size(), false);
        // Made after the heights are written. With the terrain at the world origin, the reference
        // can draw with an identity world matrix.
        renderer.reset(new TerrainRenderer(data->GetInstanceID(), Vector3f(0, 0, 0)));
        for (int i = 0; i < kPathPositions; ++i)
        {
            // A low pass across the terrain and back, a little above the hills.
            const float t = float(i) / float(kPathPositions);
            cameras[i] = ScriptableCullingParameters();
            // The path starts at (100, 140, 512), reaches z 812 at position 25 and z 212 at
            // position 75, and ends at x 892. It stays over the terrain and at least 35 units
            // above the highest possible hill.
            const Vector3f eye(100.0f + 800.0f * t, kHeight + 20.0f, 512.0f + 300.0f * std::sin(t * 6.2831853f));
            cameras[i].cullingParameters.lodParameters.cameraPosition = eye;
            cameras[i].cullingParameters.lodParameters.fieldOfView = 60.0f;
            cameras[i].cullingParameters.lodParameters.cameraPixelHeight = 128;
            cameras[i].cullingParameters.position = eye;
            cameras[i].cullingParameters.sceneMask = kDefaultSceneCullingMask;
            cameras[i].cameraProperties.cameraNear = 0.3f;
        }
        // Runs last because it needs the program, the renderer and every camera.
        ready = RecordPlainFrames();
    }

    // The whole terrain seen from above on the target, so that every patch draws.
    bool SetUpProgram(GfxDeviceGLES& device)
    {
        output.shaderName = "BenchTerrainPatch";
        program = static_cast<GpuProgramGLES*>(
            CreateGpuProgramForRenderer(kGpuProgramGLCore32, reinterpret_cast<const uint8_t*>(kPatchProgram), uint32_t(strlen(kPatchProgram)), output));
        if (program == nullptr || !program->IsSupported())
            return false;
        RectInt viewport;
        viewport.width = kTargetSize;
        viewport.height = kTargetSize;
        device.SetViewport(viewport);
        Matrix4x4f view;
        view.SetIdentity();
        // World x to view x, world z to view y, world y towards the viewer.
        view.Get(1, 1) = 0.0f;
        // These four entries swap y and z: the world point (100, 50, 300) becomes (100, 300, 50)
        // in view space.
        view.Get(1, 2) = 1.0f;
        view.Get(2, 1) = 1.0f;
        view.Get(2, 2) = 0.0f;
        Matrix4x4f projection;
        // The terrain's 1024 units fill the viewport in both directions, and the depth range of
        // 1000 either way holds all heights from 0 to 120.
        projection.SetOrtho(0.0f, kSide, 0.0f, kSide, -1000.0f, 1000.0f);
        device.SetViewMatrix(view);
        device.SetProjectionMatrix(projection);
        // Must follow both matrix calls, since it combines the two.
        device.UpdateViewProjectionMatrix();
        const PassStageEntry entry = {program, output.createdParameters};
        GpuProgramShaderPass pass;
        // The single program holds the vertex and the fragment code, so one stage entry is enough.
        pass.stages[kShaderStageFragment] = &entry;
        device.SetShaders(pass, nullptr);
        return true;
    }

    // Shared by the full frame and the level walk, so both benchmarks time the same selection.
    void SelectLevels(int frame)
    {
        renderer->ComputeLOD(cameras[frame], 0, kPixelError, 1.0e30f);
        // Has to come second, as it works on the levels ComputeLOD has just picked for this
        // camera.
        renderer->EnforceNeighborLevels();
    }

    // One frame of the terrain renderer: patches picked and queued, turned into nodes, drawn.
    uint32_t DrawFrame(int frame)
    {
        RendererScene& scene = GetRendererScene();
        // Drops what the previous frame queued; otherwise its patches would be drawn and counted
        // again.
        scene.Clear();
        SelectLevels(frame);
        TerrainRenderSettings settings;
        // The only splat material is null: nothing in this frame sets shaders from a material,
        // since SetUpProgram has already set the program. The settings hold this variable's
        // address, so it must live until Render returns.
        Material* pass = nullptr;
        settings.splatMaterials = &pass;
        settings.splatMaterialCount = 1;
        renderer->Render(cameras[frame], settings);
        RenderNodeQueue queue(kMemTempJobAlloc);
        PageBlock block;
        // The nodes' extra data comes from the queue's own pages, which is why the queue is
        // cleaned up only after the last draw.
        block.Init(&queue.GetPageAllocator());
        dynamic_array<RenderNode>& nodes = queue.GetNodeArray();
        const uint32_t count = scene.GetIntermediateNodeCount();
        // Sized for the most nodes there can be, one for each queued renderer, and zeroed so that
        // fields the fill leaves alone do not hold stray memory.
        nodes.resize_uninitialized(count);
        memset(static_cast<void*>(nodes.data()), 0, sizeof(RenderNode) * count);
        uint32_t made = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            // The target slot is made, not i, so a renderer that yields no node leaves no gap. If
            // the third of five is turned down, the fourth goes to slot 2 and made ends at 4.
            const NodeFillRequest request = {scene.GetIntermediateNodes()[i].renderer, 0.0f, made, &block};
            // The cast relies on the scene having been cleared above, so that only the terrain
            // renderer has queued anything. A negative result means no node was made.
            if (static_cast<QuadTreeNodeRenderer*>(request.renderer)->AddAsRenderNode(nodes.data(), request) >= 0)
                ++made;
        }
        nodes.resize_uninitialized(made);
        RenderNodeDrawArgs args;
        args.channels = kPositionChannel;
        for (uint32_t i = 0; i < made; ++i)
        {
            run.device->SetWorldMatrix(nodes[i].rendererData.worldMatrix);
            QuadTreeNodeRenderer::RenderPatch(queue, i, args);
        }
        queue.Cleanup();
        // Waits for the queued GL work, so that no frame's drawing spills into the next one. The
        // reference ends the same way.
        run.device->GetApi().gl.glFinish();
        return made;
    }

    // The reference: the recorded patches of the frame, one plain draw each.
    void DrawPlainFrame(int frame)
    {
        Matrix4x4f identity;
        identity.SetIdentity();
        run.device->SetWorldMatrix(identity);
        for (const PlainDraw& draw : plainFrames[frame])
        {
            // Set again for each patch, although it does not change, to match the renderer's call
            // for each node.
            run.device->SetWorldMatrix(identity);
            // Only the index count and the vertex buffer vary here; topology, vertex count and
            // declaration were fixed by RecordPlainFrames.
            range.indexCount = draw.indexCount;
            streams[0] = VertexStreamSource{draw.vertices, uint32_t(TerrainRenderer::kPatchVertexStride)};
            run.device->DrawBuffers(draw.indices, streams, 1, &range, 1, declaration);
        }
        run.device->GetApi().gl.glFinish();
    }

    // Every frame once through the renderer, noting the patches each frame draws; each patch
    // seen gets its own vertex buffer for the reference, filled as the renderer fills its own.
    bool RecordPlainFrames()
    {
        const VertexFormat* format = renderer->GetVertexFormat();
        // Declares the position channel only, while the stride still steps over the normal and uv
        // stored beside it.
        declaration = const_cast<VertexFormat*>(format)->GetVertexDeclaration(kPositionChannel, nullptr, 0);
        range.topology = kPrimitiveTriangles;
        range.vertexCount = kPatchVertexCount;
        std::vector<uint8_t> staging(size_t(TerrainRenderer::kPatchVertexStride) * kPatchVertexCount);
        for (int frame = 0; frame < kPathPositions; ++frame)
        {
            // Must come before the nodes are read: it leaves them with this frame's states and
            // stitch masks.
            totalPatches += DrawFrame(frame);
            RendererScene& scene = GetRendererScene();
            for (size_t i = 0; i < renderer->GetNodeCount(); ++i)
            {
                const QuadTreeNode& node = renderer->GetNodeAt(i);
                if (node.state != kQuadTreeNodeDrawn)
                    continue;
                // The edge mask is not part of the key, because stitching is done by the index
                // buffer, which is looked up below for each frame.
                const auto key = std::make_tuple(node.x, node.z, node.level);
                // A key seen for the first time is inserted with a null pointer, so null means the
                // buffer has yet to be made. The reference writes the new buffer straight into the
                // map.
                GfxBuffer*& vertices = patchBuffers[key];
                if (vertices == nullptr)
                {
                    PatchVertexStreams streamsOut;
                    streamsOut.positions = staging.data();
                    streamsOut.positionStride = TerrainRenderer::kPatchVertexStride;
                    // The three streams are interleaved in one block: the position at byte 0, the
                    // normal after its three floats at byte 12 and the uv at byte 24.
                    streamsOut.normals = staging.data() + 12;
                    streamsOut.normalStride = TerrainRenderer::kPatchVertexStride;
                    streamsOut.uvs = staging.data() + 24;
                    streamsOut.uvStride = TerrainRenderer::kPatchVertexStride;
                    data->GetHeightmap().FillPatchVertices(streamsOut, node.x, node.z, node.level, renderer->GetNeighbors());
                    GfxBufferDesc desc;
                    desc.size = staging.size();
                    vertices = run.device->CreateGpuBuffer(desc, staging.data(), 0);
                }
                // Only looks the buffer up. The frame just drawn used this mask, so a missing
                // buffer fails the set-up.
                const GpuBufferRef* indices = renderer->PeekIndexBuffer(uint32_t(node.stitchMask));
                if (vertices == nullptr || indices == nullptr)
                    return false;
                // Indices are 16 bits wide, so the count is half the size in bytes: 3072 bytes
                // hold 1536 indices.
                plainFrames[frame].push_back(PlainDraw{vertices, indices->buffer, uint32_t(indices->buffer->GetDesc().size / 2)});
            }
            scene.Clear();
        }
        return declaration != nullptr;
    }

    DeviceOnEgl run;
    CreateGpuProgramOutput output;
    GpuProgramGLES* program = nullptr;
    TerrainData* data = nullptr;
    std::unique_ptr<TerrainRenderer> renderer;
    ScriptableCullingParameters cameras[kPathPositions];
    std::vector<PlainDraw> plainFrames[kPathPositions];
    std::map<std::tuple<int, int, int>, GfxBuffer*> patchBuffers;
    VertexDeclaration* declaration = nullptr;
    VertexStreamSource streams[1];
    DrawBuffersRange range;
    // Summed over the recording pass alone, each position once, so the benchmarks' iteration
    // counts do not affect it.
    uint64_t totalPatches = 0;
    bool ready = false;
};
TerrainFrames* s_Frames;

void BM_TerrainRendererFrame(benchmark::State& state)
{
    if (!s_Frames->ready)
        return state.SkipWithError("no GL device or terrain");
    int frame = 0;
    uint64_t patches = 0;
    for (auto _ : state)
    {
        patches += s_Frames->DrawFrame(frame);
        // Wraps from 99 to 0. A run that stops partway round weights the early positions more, so
        // this counter can differ slightly from the path average main prints.
        frame = (frame + 1) % kPathPositions;
    }
    state.counters["patches_per_frame"] = double(patches) / double(state.iterations());
}

void BM_PlainPatchDrawLoop(benchmark::State& state)
{
    if (!s_Frames->ready)
        return state.SkipWithError("no GL device or terrain");
    int frame = 0;
    for (auto _ : state)
    {
        s_Frames->DrawPlainFrame(frame);
        frame = (frame + 1) % kPathPositions;
    }
}

void BM_TerrainLODWalk(benchmark::State& state)
{
    if (!s_Frames->ready)
        return state.SkipWithError("no GL device or terrain");
    int frame = 0;
    for (auto _ : state)
    {
        s_Frames->SelectLevels(frame);
        frame = (frame + 1) % kPathPositions;
    }
}

BENCHMARK(BM_TerrainRendererFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainPatchDrawLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TerrainLODWalk)->Unit(benchmark::kMicrosecond);
} // namespace

int main(int argc, char** argv)
{
    // The last argument of 0 keeps a value already set in the environment. It must be set before
    // the device is created, when Mesa's llvmpipe starts its threads.
    setenv("LP_NUM_THREADS", "2", 0);
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
    InstallGfxDeviceGLESFactory();
    InstallProgramValuesWriter();
    benchmark::Initialize(&argc, argv);
    // Built before the benchmarks run, so recording and buffer creation are never timed.
    s_Frames = new TerrainFrames();
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_TerrainRendererFrame", "BM_PlainPatchDrawLoop", TimeGoal::AtMost(1.3));
    reporter.TimeRatio("BM_TerrainLODWalk", "BM_PlainPatchDrawLoop", TimeGoal::None("reported: the level selection's share of a frame"));
    // Without a usable set-up the total would be incomplete, so the line is left out.
    if (s_Frames->ready)
        BenchRatioReporter::PrintAmountLine("BM_TerrainRendererFrame", double(s_Frames->totalPatches) / kPathPositions, "patches drawn a frame over the path",
                                            AmountGoal::None("for information"));
    benchmark::Shutdown();
    return 0;
}
