// A canvas frame of 10,000 UI quads (4 materials) on the recording device with 2 workers: 1 % of
// the renderers changed, then sync, fill, depth, sort, batch build and vertex generation, against
// std::sort of 10,000 16-byte keys plus memcpy of the vertex and index bytes the frame writes
// (goal <= 4x). The vertex writer alone against memcpy of the bytes it writes, at strides 24 and 76,
// gamma and linear, for a mesh of positions only and one with byte colours and uvs, tinted and white (goal <= 3x),
// and, reported, the coloured mesh with a tint of its own on every quad and a mesh whose every quad
// has colours of its own. An idle frame of the same canvas against an empty frame stage.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include "Modules/UI/Canvas.h"
#include "Modules/UI/CanvasGeometry.h"
#include "Modules/UI/CanvasManager.h"
#include "Modules/UI/CanvasRenderer.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// Times the canvas's work per frame, and the vertex writer alone, against a plain sort, copy or
// empty call. The frame benchmarks share one scene that is built on first use and kept, so its
// state carries over from one to the next. The writer benchmarks bypass the canvas and feed
// hand-made draw records, several sets over three meshes, through one shared runner. main pairs
// the results by name, so the names it assembles must match the registered ones.
const int kQuads = 10000;
const int kChangedPerFrame = kQuads / 100;

// One canvas of kQuads renderers in a 100-column grid, all drawing one 10 x 10 quad mesh.
struct CanvasScene
{
    // The engine parts come up first, then the recording device, and only then the meshes,
    // materials and objects that are made inside them. The name registry, the caps and the job
    // system are created only when missing.
    CanvasScene()
    {
        rendertest::EnsureRendererEnvironment();
        playertests::EnsurePlayerObjectModel();
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        if (GetGraphicsCapsPtr() == nullptr)
            CreateGraphicsCapsInstance();
        if (!JobSystemExists())
            CreateJobSystem(2);
        // Gives each buffer memory of its own to be written into. The vector only grows, so a
        // repeated write of the same size allocates nothing, and the map leaves it in place when
        // other buffers are added.
        device.answers.BeginBufferWrite = [this](GfxBuffer* buffer, size_t, size_t size) -> void* {
            std::vector<uint8_t>& bytes = mapped[buffer];
            if (bytes.size() < size)
                bytes.resize(size);
            return bytes.data();
        };
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        mesh = meshtest::NewQuadMesh();
        const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(10, 0, 0), Vector3f(10, 10, 0), Vector3f(0, 10, 0)};
        mesh->SetVertices(corners, 4);
        for (int m = 0; m < 4; ++m)
            materials.push_back(NewObject<Material>());
        root = CreateGameObject("Canvas", "RectTransform", nullptr);
        canvas = static_cast<Canvas*>(AddComponentWithRequirements(*root, Canvas::GetTypeStatic(), nullptr));
        for (int i = 0; i < kQuads; ++i)
        {
            GameObject* go = CreateGameObject("Quad", "RectTransform", nullptr);
            go->QueryTransform()->SetParent(root->QueryTransform());
            // Quads 10 wide on a 12 grid leave gaps of 2, but every tenth is moved 6 to the left
            // over its neighbour: quad 9 starts at x = 102, while quad 8 reaches from 96 to 106.
            go->QueryTransform()->SetLocalPosition(Vector3f(float(i % 100) * 12.0f - (i % 10 == 9 ? 6.0f : 0.0f), float(i / 100) * 12.0f, 0.0f));
            CanvasRenderer* r = static_cast<CanvasRenderer*>(AddComponentWithRequirements(*go, CanvasRenderer::GetTypeStatic(), nullptr));
            r->SetMesh(mesh);
            r->SetMaterialCount(1);
            r->SetMaterial(materials[size_t(i % 4)], 0);
            renderers.push_back(r);
        }
        // The first frame pays for the full build here, so the timed ones do not.
        Frame();
    }
    // The wait on the build fence makes the measured time include what the jobs do, and the
    // geometry job is released only after that wait.
    void Frame()
    {
        GetCanvasManager()->WillRenderCanvases();
        SyncJobFence(canvas->GetBuildFence());
        ReleaseCanvasGeometryJob(canvas->GetBatchData());
    }
    void ChangeSome(int frame)
    {
        // 97 shares no factor with 10,000, so the 100 picks of a frame are all different and lie
        // scattered over the grid: frame 1 takes 100, 197, 294 and so on up to 9703. Any 100
        // frames in a row pick each renderer once.
        for (int i = 0; i < kChangedPerFrame; ++i)
            renderers[size_t((frame * kChangedPerFrame + i * 97) % kQuads)]->SetColor(ColorRGBAf(1.0f, float(frame & 1), 1.0f, 1.0f));
    }
    RecordingGfxDevice device;
    std::map<GfxBuffer*, std::vector<uint8_t>> mapped;
    Mesh* mesh = nullptr;
    std::vector<Material*> materials;
    GameObject* root = nullptr;
    Canvas* canvas = nullptr;
    std::vector<CanvasRenderer*> renderers;
};

// SetGfxDevice was given the address of the scene's own device, so the scene is never deleted.
CanvasScene& Scene()
{
    static CanvasScene* scene = new CanvasScene();
    return *scene;
}

void BM_CanvasFrame_Ours(benchmark::State& state)
{
    CanvasScene& scene = Scene();
    int frame = 0;
    for (auto _ : state)
    {
        scene.ChangeSome(++frame);
        scene.Frame();
    }
    state.counters["drawCalls"] = double(scene.canvas->GetBatchData().usedSubBatchCount);
}

void BM_CanvasFrame_SortAndCopy(benchmark::State& state)
{
    struct Key
    {
        int32_t depth, material, texture, index;
    };
    std::vector<Key> source(kQuads), keys(kQuads);
    for (int i = 0; i < kQuads; ++i)
        source[size_t(i)] = {i % 7, 1 + i % 4, 0, i};
    // Four vertices of 24 bytes and six 2-byte indices per quad make 960,000 and 120,000 bytes.
    std::vector<uint8_t> vertexSource(size_t(kQuads) * 4 * 24), vertexCopy(vertexSource.size());
    std::vector<uint8_t> indexSource(size_t(kQuads) * 6 * 2), indexCopy(indexSource.size());
    for (auto _ : state)
    {
        // The copy puts the unsorted order back, so no pass sorts keys that are already in order.
        // With index as the last criterion no two keys are equal, and the sorted order is fully
        // determined.
        keys = source;
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
            return a.depth != b.depth ? a.depth < b.depth : a.material != b.material ? a.material < b.material : a.index < b.index;
        });
        std::memcpy(vertexCopy.data(), vertexSource.data(), vertexSource.size());
        std::memcpy(indexCopy.data(), indexSource.data(), indexSource.size());
        benchmark::DoNotOptimize(keys.data());
        benchmark::DoNotOptimize(vertexCopy.data());
        benchmark::DoNotOptimize(indexCopy.data());
    }
}

void BM_CanvasFrame_Idle(benchmark::State& state)
{
    CanvasScene& scene = Scene();
    // An untimed frame comes first, so that anything an earlier benchmark left to do is done
    // before the clock starts.
    scene.Frame();
    for (auto _ : state)
        scene.Frame();
    state.counters["rebuilds"] = double((scene.canvas->GetRenderData().flags & kCanvasRebatch) != 0);
}

void EmptyStage() {}
// Volatile makes the compiler load the pointer for each call, so the empty function cannot be
// inlined and the loop really makes a call.
void (*volatile s_EmptyStage)() = &EmptyStage;

void BM_CanvasFrame_EmptyStage(benchmark::State& state)
{
    for (auto _ : state)
        s_EmptyStage();
}

// 10,000 quad records over one mesh, written by the vertex writer: a mesh of positions only, and
// one with byte colours and uvs as UI meshes have, which takes the per-vertex colour path.
struct WriterInput
{
    WriterInput()
    {
        mesh = meshtest::NewQuadMesh();
        data = mesh->AcquireSharedMeshData();
        colouredMesh = meshtest::NewQuadMesh();
        const ColorRGBA32 colours[4] = {ColorRGBA32(255, 0, 0, 255), ColorRGBA32(0, 255, 0, 255), ColorRGBA32(0, 0, 255, 128), ColorRGBA32(255, 255, 255, 0)};
        colouredMesh->SetColors32(colours, 4);
        const Vector2f uvs[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        colouredMesh->SetUVs(0, uvs, 4);
        colouredData = colouredMesh->AcquireSharedMeshData();
        records = MakeRecords(data);
        colouredRecords = MakeRecords(colouredData);
        whiteRecords = MakeRecords(colouredData, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
        // Renderers fading or tinted one by one: no quad's tint is the one before's.
        eachTintRecords = colouredRecords;
        // Green rises from 0.25 in steps of 1/1024 and starts over after 512 quads: quad 0 has
        // 0.25, quad 511 about 0.749, quad 512 has 0.25 again. Neighbours differ even at the wrap.
        for (size_t i = 0; i < eachTintRecords.size(); ++i)
            eachTintRecords[i].color.g = 0.25f + float(i % 512) / 1024.0f;
        // One mesh of kQuads quads, each with colours of its own (a gradient or text mesh), so no
        // quad's source colours are the one before's.
        eachColourMesh = meshtest::NewMesh("EachColour");
        std::vector<Vector3f> positions(size_t(kQuads) * 4);
        std::vector<ColorRGBA32> eachColours(positions.size());
        std::vector<Vector2f> eachUVs(positions.size());
        std::vector<uint16_t> triangles;
        for (uint32_t v = 0; v < positions.size(); ++v)
        {
            positions[v] = Vector3f(float(v & 1), float((v >> 1) & 1), 0);
            // The casts keep the low 8 bits, so the colours repeat after 256 vertices, or 64
            // quads. Red still moves on by 28 (modulo 256) from one quad to the next, so two in a
            // row are never alike.
            eachColours[v] = ColorRGBA32(uint8_t(v * 7), uint8_t(v * 13), uint8_t(v * 29), uint8_t(255 - v));
            eachUVs[v] = Vector2f(float(v & 1), float((v >> 1) & 1));
        }
        // The highest index is 9999 * 4 + 3 = 39,999, which fits 16 bits; with more than 16,384
        // quads it would not.
        for (uint32_t q = 0; q < uint32_t(kQuads); ++q)
            for (uint16_t corner : {0, 1, 2, 0, 2, 3})
                triangles.push_back(uint16_t(q * 4 + corner));
        eachColourMesh->SetVertices(positions.data(), uint32_t(positions.size()));
        eachColourMesh->SetColors32(eachColours.data(), uint32_t(eachColours.size()));
        eachColourMesh->SetUVs(0, eachUVs.data(), uint32_t(eachUVs.size()));
        (void)eachColourMesh->SetIndices16(triangles.data(), uint32_t(triangles.size()), 0, kMeshTopologyTriangles);
        eachColourData = eachColourMesh->AcquireSharedMeshData();
        eachColourRecords = MakeRecords(eachColourData);
        for (size_t i = 0; i < eachColourRecords.size(); ++i)
        {
            // These records share one mesh, so each is pointed at its own quad: 4 vertices further
            // on, and 6 indices of 2 bytes, or 12 bytes, further on. Record 10 starts at vertex 40
            // and index byte 120.
            eachColourRecords[i].firstVertex = uint32_t(i) * 4;
            eachColourRecords[i].firstIndexByte = uint32_t(i) * 12;
        }
    }
    // The records only point at the mesh data, so it must stay alive as long as they are used.
    static std::vector<UI::ElementDrawRecord> MakeRecords(SharedMeshData* data, ColorRGBAf tint = ColorRGBAf(1.0f, 0.5f, 0.5f, 1.0f))
    {
        std::vector<UI::ElementDrawRecord> records(kQuads);
        for (int i = 0; i < kQuads; ++i)
        {
            UI::ElementDrawRecord& r = records[size_t(i)];
            r.meshData = data;
            r.vertexCount = 4;
            r.indexCount = 6;
            r.matrix.SetIdentity();
            r.matrix.Get(0, 3) = float(i);
            r.color = tint;
            // The base moves on every 16,000 quads, or 64,000 vertices, so that indices counted
            // from it stay within 16 bits. With 10,000 quads the integer division gives 0 for all
            // of them.
            r.subBatchFirstVertex = uint32_t(i / 16000) * 16000 * 4;
            r.drawn = true;
        }
        return records;
    }
    Mesh* mesh;
    SharedMeshData* data;
    Mesh* colouredMesh;
    SharedMeshData* colouredData;
    Mesh* eachColourMesh;
    SharedMeshData* eachColourData;
    std::vector<UI::ElementDrawRecord> records, colouredRecords, whiteRecords, eachTintRecords, eachColourRecords;
};

WriterInput& Writer()
{
    // Meshes are made inside the scene's engine.
    Scene();
    static WriterInput* input = new WriterInput();
    return *input;
}

// Maps a benchmark's stride argument to the channel mask for that layout: 31 for 76, and 0 for 24
// or anything else.
int32_t ChannelsFor(int stride)
{
    return stride == 76 ? (1 | 2 | 4 | 8 | 16) : 0;
}

// The buffers are sized once, for 40,000 vertices and 60,000 indices, and written over on each
// pass, so their allocation is not timed. The first benchmark argument selects the stride; the
// second, when not 0, selects linear colour.
void RunVertexWriter(benchmark::State& state, CanvasVertexKernel kernel, const std::vector<UI::ElementDrawRecord>& records)
{
    const CanvasVertexLayout layout = GetCanvasVertexLayout(ChannelsFor(int(state.range(0))));
    CanvasVertexColorMode mode;
    mode.linear = state.range(1) != 0;
    std::vector<uint8_t> vertices(size_t(layout.stride) * kQuads * 4);
    std::vector<uint16_t> indices(size_t(kQuads) * 6);
    for (auto _ : state)
    {
        WriteCanvasGeometry(records.data(), kQuads, layout, mode, vertices.data(), kQuads * 4, indices.data(), kQuads * 6, kernel);
        benchmark::DoNotOptimize(vertices.data());
    }
}

// The widest kernel the processor runs, and the SSE2 one every x86-64 processor runs.
void BM_VertexWriter_Ours(benchmark::State& state)
{
    RunVertexWriter(state, CanvasVertexKernel::kFastest, Writer().records);
}

void BM_VertexWriter_OursColoured(benchmark::State& state)
{
    RunVertexWriter(state, CanvasVertexKernel::kFastest, Writer().colouredRecords);
}

// The same under a white tint, as renderers commonly are: the 76-byte layout passes the colours
// without the tint chain.
void BM_VertexWriter_OursColouredWhite(benchmark::State& state)
{
    RunVertexWriter(state, CanvasVertexKernel::kFastest, Writer().whiteRecords);
}

void BM_VertexWriter_OursColouredEachTint(benchmark::State& state)
{
    RunVertexWriter(state, CanvasVertexKernel::kFastest, Writer().eachTintRecords);
}

void BM_VertexWriter_OursEachColoured(benchmark::State& state)
{
    RunVertexWriter(state, CanvasVertexKernel::kFastest, Writer().eachColourRecords);
}

void BM_VertexWriter_SSE2(benchmark::State& state)
{
    RunVertexWriter(state, CanvasVertexKernel::kSSE2, Writer().records);
}

void BM_VertexWriter_Memcpy(benchmark::State& state)
{
    // Vertices and indices together, as the writer fills them: 1,080,000 bytes at stride 24 and
    // 3,160,000 at stride 76.
    const size_t bytes = size_t(state.range(0)) * kQuads * 4 + size_t(kQuads) * 6 * 2;
    std::vector<uint8_t> source(bytes, 1), copy(bytes);
    for (auto _ : state)
    {
        std::memcpy(copy.data(), source.data(), bytes);
        benchmark::DoNotOptimize(copy.data());
    }
}

// Builds the name a run is reported under: Ours, 24 and 1 give BM_VertexWriter_Ours/24/1. A
// negative linear leaves the last part out, which the memcpy side needs because it takes only a
// stride: BM_VertexWriter_Memcpy/24.
std::string WriterName(const char* side, int stride, int linear)
{
    return std::string("BM_VertexWriter_") + side + "/" + std::to_string(stride) + (linear >= 0 ? "/" + std::to_string(linear) : "");
}
} // namespace

BENCHMARK(BM_CanvasFrame_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CanvasFrame_SortAndCopy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CanvasFrame_Idle)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_CanvasFrame_EmptyStage)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_VertexWriter_Ours)->ArgsProduct({{24, 76}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VertexWriter_OursColoured)->ArgsProduct({{24, 76}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VertexWriter_OursColouredWhite)->ArgsProduct({{24, 76}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VertexWriter_OursColouredEachTint)->ArgsProduct({{24, 76}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VertexWriter_OursEachColoured)->ArgsProduct({{24, 76}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VertexWriter_SSE2)->ArgsProduct({{24, 76}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VertexWriter_Memcpy)->Arg(24)->Arg(76)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_CanvasFrame_Ours", "BM_CanvasFrame_SortAndCopy", TimeGoal::AtMost(4.0));
    for (int stride : {24, 76})
        for (int linear : {0, 1})
        {
            // Gamma and linear runs are held against the same copy, since the colour mode does not
            // change the number of bytes.
            reporter.TimeRatio(WriterName("Ours", stride, linear), WriterName("Memcpy", stride, -1), TimeGoal::AtMost(3.0));
            reporter.TimeRatio(WriterName("OursColoured", stride, linear), WriterName("Memcpy", stride, -1), TimeGoal::AtMost(3.0));
            reporter.TimeRatio(WriterName("OursColouredWhite", stride, linear), WriterName("Memcpy", stride, -1), TimeGoal::AtMost(3.0));
            reporter.TimeRatio(WriterName("OursColouredEachTint", stride, linear), WriterName("Memcpy", stride, -1),
                               TimeGoal::None("every quad under a tint of its own, so no quad reuses the one before's colours"));
            reporter.TimeRatio(WriterName("OursEachColoured", stride, linear), WriterName("Memcpy", stride, -1),
                               TimeGoal::None("every quad with source colours of its own"));
            reporter.TimeRatio(WriterName("SSE2", stride, linear), WriterName("Memcpy", stride, -1),
                               TimeGoal::None("the SSE2 kernel, which every x86-64 processor runs"));
        }
    reporter.TimeRatio("BM_CanvasFrame_Idle", "BM_CanvasFrame_EmptyStage", TimeGoal::None("an idle canvas rebuilds nothing; the ratio is reported"));
    return 0;
}
