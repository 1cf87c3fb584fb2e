// Detail patch meshes: all 64 patch meshes of a 512 × 512 detail map (8 × 8 patches of 64 × 64
// cells) with 4 billboard layers at density 1, against a plain loop in this file that places the
// same instances the same way (the per-cell reseeding, the jitter, the height and normal lookups)
// and writes them as quads (four vertices with position, normal, colour, two uv sets and the
// corner offsets, six indices). The build also evaluates the noise and the colour per instance,
// takes the prototypes' geometry and makes the mesh objects, which the plain loop does not. Also reported: one detail renderer's Render for a camera that sees 25
// patches, against making the same 25 per-frame mesh renderers directly.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Details/DetailRenderer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
// The detail grid is 8 × 64 = 512 cells on a side. With a terrain 512 units wide, one cell is one
// unit and a patch is 64 units.
const int32_t kPatchCount = 8;
const int32_t kPatchSamples = 64;
const int32_t kLayers = 4;
const float kTerrainSide = 512.0f;
const float kPatchSide = kTerrainSide / kPatchCount;

// One vertex of the plain loop's output. The four vertices of a quad carry the same position, and
// only uv0 and corner tell them apart.
struct QuadVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    Vector2f uv0;
    Vector2f uv1;
    Vector4f corner;
};

// The terrain that all four benchmarks work on. It is built once, outside any timed loop, and
// Scene() keeps it for the life of the process.
struct DetailScene
{
    // The renderer scenes, the object model and the shader environment are set up first, then the
    // script mapper, and only then the terrain data that is filled and built from.
    DetailScene()
    {
        CreateRendererScene();
        CreateRendererUpdateManager();
        CreatePerCameraRendererScenes();
        testclasses::EnsureObjectModel();
        shaderruntimetests::EnsureShaderObjectModel();
        environment.reset(new meshtest::MeshTest());
        CreateMeshIntermediateRendererPool();
        mapper = NewObject<ScriptMapper>();
        SetManagerInContext(kScriptMapperSlot, mapper);
        // Each of the three detail shaders gets one subshader with one default pass, registered
        // under its full name.
        for (const char* name : {"Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
                                 "Hidden/TerrainEngine/Details/WavingDoublePass"})
            mapper->AddShader(*shaderruntimetests::MakeLoadedShader(name, {shaderruntimetests::SubShaderDesc({shaderruntimetests::PassDesc()})}));
        data = NewObject<TerrainData>();
        Heightmap& heightmap = data->GetHeightmap();
        // 513 samples on a side bound 512 intervals, so the height samples fall on the borders of
        // the detail cells.
        heightmap.SetResolution(513);
        std::vector<float> heights(size_t(513) * 513);
        // A smooth wave, with i % 513 as the column and i / 513 as the row. The values stay
        // between 0.05 and 0.15, so slopes and normals vary over the patches.
        for (size_t i = 0; i < heights.size(); ++i)
            heights[i] = 0.1f + 0.05f * std::sin(float(i % 513) * 0.05f) * std::cos(float(i / 513) * 0.07f);
        (void)heightmap.SetHeights(0, 0, 513, 513, heights.data(), heights.size(), false);
        heightmap.SetSize(Vector3f(kTerrainSide, 20.0f, kTerrainSide));
        DetailDatabase& details = data->GetDetailDatabase();
        (void)details.SetDetailResolution(kPatchCount, kPatchSamples);
        // One prototype for each layer. Only the texture and the render mode are set below; the
        // other fields keep their defaults.
        dynamic_array<DetailPrototype> prototypes(kLayers, kMemTempAlloc);
        for (int32_t layer = 0; layer < kLayers; ++layer)
        {
            Texture2D* texture = NewObject<Texture2D>();
            (void)texture->InitTexture(32, 32, TextureFormat::RGBA32, 0, 1, -1);
            // The red channel is 0, 40, 80 or 120 by layer, so the four textures differ.
            std::vector<ColorRGBA32> pixels(32 * 32, ColorRGBA32(uint8_t(40 * layer), 200, 30, 255));
            texture->SetAllPixels32(0, pixels.data(), int64_t(pixels.size()));
            prototypes[size_t(layer)].prototypeTexture = PPtr<Texture2D>(texture);
            prototypes[size_t(layer)].renderMode = kDetailGrassBillboard;
        }
        // The prototypes go in before the layers, so that layer indices 0 to 3 have a prototype
        // when SetLayer is called.
        details.SetDetailPrototypes(prototypes);
        // Each layer on every other cell, so that a patch holds 8192 quads, below the vertex limit.
        const int32_t side = kPatchCount * kPatchSamples;
        // The checkerboard shifts by one cell per layer: layers 0 and 2 fill the cells with even x
        // + y, layers 1 and 3 the odd ones. A patch has 64 × 64 / 2 = 2048 instances per layer,
        // 8192 in all, which makes 32768 vertices.
        for (int32_t layer = 0; layer < kLayers; ++layer)
        {
            std::vector<int32_t> values(size_t(side) * side);
            for (int32_t y = 0; y < side; ++y)
                for (int32_t x = 0; x < side; ++x)
                    values[size_t(y) * side + size_t(x)] = (x + y + layer) % 2 == 0 ? 1 : 0;
            (void)details.SetLayer(0, 0, side, side, layer, values.data(), values.size());
        }
        // The instance positions, per patch, as the build places them.
        for (int32_t py = 0; py < kPatchCount; ++py)
            for (int32_t px = 0; px < kPatchCount; ++px)
            {
                // The same arguments as in BM_BuildAllPatchMeshes, so the counts taken here are
                // those of the timed meshes.
                Mesh* mesh = details.BuildPatchMesh(px, py, heightmap.GetSize(), kDetailGrassBillboard, 1.0f);
                std::vector<Vector3f>& patch = positions.emplace_back();
                const VertexData& vertices = mesh->GetVertexData();
                const uint8_t* first = vertices.GetChannelPointer(kShaderChannelVertex);
                // A billboard is four consecutive vertices, so reading every fourth one gives one
                // entry per instance.
                for (uint32_t v = 0; v < vertices.GetVertexCount(); v += 4)
                {
                    Vector3f p;
                    // The position is found by the channel's stride, not by sizeof(Vector3f),
                    // because other channels may lie between two positions. It is copied out
                    // before the mesh is destroyed below.
                    std::memcpy(&p, first + size_t(v) * vertices.GetChannelStride(kShaderChannelVertex), sizeof(p));
                    patch.push_back(p);
                }
                DestroySingleObject(mesh);
            }
    }
    std::unique_ptr<meshtest::MeshTest> environment;
    ScriptMapper* mapper = nullptr;
    TerrainData* data = nullptr;
    // One list per patch, at index px + py * kPatchCount, which follows from py being the outer
    // loop of the build. The plain loop sizes its buffers from the list lengths.
    std::vector<std::vector<Vector3f>> positions;
};

// Built on the first call and never deleted, so its destructor does not run at exit. The
// benchmarks call this before their loops, which keeps the setup out of the measured time.
DetailScene& Scene()
{
    static DetailScene* scene = new DetailScene();
    return *scene;
}

// One iteration builds and destroys all 64 meshes, so the reported time is for the whole terrain
// and not for one patch.
void BM_BuildAllPatchMeshes(benchmark::State& state)
{
    DetailScene& scene = Scene();
    DetailDatabase& details = scene.data->GetDetailDatabase();
    const Vector3f size = scene.data->GetHeightmap().GetSize();
    for (auto _ : state)
        for (int32_t py = 0; py < kPatchCount; ++py)
            for (int32_t px = 0; px < kPatchCount; ++px)
            {
                Mesh* mesh = details.BuildPatchMesh(px, py, size, kDetailGrassBillboard, 1.0f);
                benchmark::DoNotOptimize(mesh);
                // Destroyed within the timed loop, so that meshes do not pile up over the
                // iterations. The cost of this is part of the result.
                DestroySingleObject(mesh);
            }
}

// The same cells in the same order, each reseeded as the build does, its instances jittered, put
// on the heightmap and given its normal, then written as quads. At density 1 a byte of 1 is one
// instance.
void BM_PlainQuadLoop(benchmark::State& state)
{
    const DetailScene& scene = Scene();
    const DetailDatabase& details = scene.data->GetDetailDatabase();
    const Heightmap& heightmap = scene.data->GetHeightmap();
    // Both buffers live outside the timed loop. After the first patch their capacity is reused, so
    // the loop measures the writing and hardly any allocation.
    std::vector<QuadVertex> vertices;
    std::vector<uint16_t> indices;
    // The uvs go round the quad in the same order as corners below: bottom left, top left, top
    // right, bottom right. The index list splits it along the diagonal from 0 to 2.
    const Vector2f uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const uint16_t quad[6] = {0, 1, 2, 2, 3, 0};
    // The width of a cell in normalised terrain coordinates, 1/512.
    const float cell = 1.0f / float(kPatchCount * kPatchSamples);
    // The number of count bytes that one layer takes in a patch, 64 × 64 = 4096.
    const size_t block = size_t(kPatchSamples) * kPatchSamples;
    for (auto _ : state)
        for (int32_t py = 0; py < kPatchCount; ++py)
            for (int32_t px = 0; px < kPatchCount; ++px)
            {
                const DetailPatch& patch = details.GetPatches()[size_t(px + py * kPatchCount)];
                // For a patch with 8192 instances this gives 32768 vertices and 49152 indices. The
                // writes below are not bounds checked, so the list length must equal the sum of
                // the patch's count bytes.
                vertices.resize(scene.positions[size_t(px + py * kPatchCount)].size() * 4);
                indices.resize(vertices.size() / 4 * 6);
                size_t instance = 0;
                // k is the place of a layer in this patch's own list, and the count bytes are
                // stored in blocks by that place. The layer number held in layerIndices is not
                // needed here.
                for (size_t k = 0; k < patch.layerIndices.size(); ++k)
                    for (int32_t y = 0; y < kPatchSamples; ++y)
                        for (int32_t x = 0; x < kPatchSamples; ++x)
                        {
                            const uint8_t n = patch.numberOfObjects[k * block + size_t(y * kPatchSamples + x)];
                            RandomState random;
                            // The seed depends only on the block, the cell and the patch, so a
                            // cell's instances do not change with what was placed before it. For k
                            // = 1, cell (2, 3) and patch (1, 0) it is 4096 + 194 + 1013 × 8 =
                            // 12394. The patch term is py + 8 * px, the other way round from the
                            // array index above.
                            InitState(random, uint32_t(k * block) + uint32_t(y * kPatchSamples + x) + 1013u * uint32_t(py + kPatchCount * px));
                            for (uint8_t i = 0; i < n; ++i, ++instance)
                            {
                                // Patch start, cell start and a jitter of up to one cell, all as
                                // fractions of the terrain. For px = 2 and x = 32 that is 0.25 +
                                // 0.0625 = 0.3125 plus at most 1/512. u takes the first random
                                // number and w the second; swapping these lines would move the
                                // instances.
                                const float u = float(px) / kPatchCount + float(x) * cell + RandomNextFloat01(random) * cell;
                                const float w = float(py) / kPatchCount + float(y) * cell + RandomNextFloat01(random) * cell;
                                const Vector3f p(u * kTerrainSide, heightmap.GetInterpolatedHeight(u, w), w * kTerrainSide);
                                const Vector3f normal = heightmap.GetInterpolatedNormal(u, w);
                                // The half width cycles through 0.5, 0.6, 0.7 and 0.8 with the
                                // instance number, which costs far less than evaluating noise.
                                const float hw = 0.5f + 0.1f * float(instance & 3), hh = 1.0f;
                                const Vector4f corners[4] = {{-hw, 0, 0, 0}, {-hw, hh, 0, 0}, {hw, hh, 0, 0}, {hw, 0, 0, 0}};
                                for (int32_t j = 0; j < 4; ++j)
                                    vertices[instance * 4 + size_t(j)] = {p, normal, ColorRGBA32(120, 200, 40, 255), uvs[j], Vector2f(u, w), corners[j]};
                                // The largest index is 8191 × 4 + 3 = 32767, which fits in 16
                                // bits.
                                for (int32_t t = 0; t < 6; ++t)
                                    indices[instance * 6 + size_t(t)] = uint16_t(instance * 4 + quad[t]);
                            }
                        }
                // The buffers are made visible to the outside after each patch, so the compiler
                // cannot drop the writes before the next patch overwrites them.
                benchmark::DoNotOptimize(vertices.data());
                benchmark::DoNotOptimize(indices.data());
            }
}

// A camera 220 above the middle of patch (4, 4), looking straight down: its view covers patches 2
// to 6 on both axes.
struct RenderScene
{
    // Renders once before any timing, to count the visible patches and collect their meshes for
    // the direct benchmark.
    RenderScene()
    {
        DetailScene& scene = Scene();
        GameObject* go = NewObject<GameObject>();
        go->AppendComponent(NewObject<Transform>());
        camera = NewObject<Camera>();
        camera->Reset();
        go->AppendComponent(camera);
        // A square view, so that the same number of patches is seen along x and z.
        camera->SetAspect(1.0f);
        camera->SetFar(1000.0f);
        // Half of a 90 degree turn, as a quaternion needs. The rotation about x takes the +z
        // direction to -y, which is straight down.
        const float half = 0.25f * 3.14159265f;
        // 4.5 × 64 = 288 is the middle of patch 4, which runs from 256 to 320. Patches 2 to 6 run
        // from 128 to 448, evenly on both sides of it.
        go->QueryComponent<Transform>()->SetPositionAndRotation(Vector3f(4.5f * kPatchSide, 220.0f, 4.5f * kPatchSide),
                                                                Quaternionf(std::sin(half), 0.0f, 0.0f, std::cos(half)));
        renderer = std::make_unique<DetailRenderer>(scene.data->GetInstanceID(), Vector3f(0, 0, 0));
        renderer->Render(*camera, 0, false, kDistance, 1.0f);
        RendererScene* drawn = GetPerCameraRendererScenes()->Find(camera->GetInstanceID());
        // Without a scene for this camera the count is 0, and BM_DetailRenderOneCamera then
        // reports an error instead of a time.
        visible = drawn != nullptr ? drawn->GetIntermediateNodeCount() : 0;
        // Only the entries marked visible by the render above are taken. The mesh pointers are
        // borrowed from the renderer, which therefore has to stay alive as long as this list is
        // used.
        for (const auto& [key, entry] : renderer->GetPatchRenders(kDetailGrassBillboard))
            if (entry.visible)
                meshes.push_back(entry.mesh);
        // Removes the nodes of this first render, so that the timed loops start with empty scenes.
        GetPerCameraRendererScenes()->ClearAllScenes();
    }
    // The detail distance, shared by the first render and the timed ones so that both cover the
    // same patches. It is larger than the camera's height of 220.
    static constexpr float kDistance = 400.0f;
    Camera* camera = nullptr;
    std::unique_ptr<DetailRenderer> renderer;
    uint32_t visible = 0;
    std::vector<Mesh*> meshes;
};

// Built on first use and never deleted, like Scene(), which its constructor calls.
RenderScene& Rendering()
{
    static RenderScene* scene = new RenderScene();
    return *scene;
}

void BM_DetailRenderOneCamera(benchmark::State& state)
{
    RenderScene& scene = Rendering();
    // The ratio to the direct benchmark only means something with 25 patches on both sides. After
    // SkipWithError the loop below does not run.
    if (scene.visible != 25)
        state.SkipWithError("the camera does not see 25 patches");
    for (auto _ : state)
    {
        scene.renderer->Render(*scene.camera, 0, false, RenderScene::kDistance, 1.0f);
        // Without this the nodes of each iteration would add up. The direct benchmark clears as
        // well, so the cost is on both sides.
        GetPerCameraRendererScenes()->ClearAllScenes();
    }
}

void BM_Make25MeshRenderers(benchmark::State& state)
{
    RenderScene& scene = Rendering();
    Matrix4x4f identity;
    identity.SetIdentity();
    // The material is looked up once, before timing, so the loop holds only the making of the
    // renderers and the clearing.
    const int32_t material = scene.renderer->GetMaterial(kDetailGrassBillboard)->GetInstanceID();
    for (auto _ : state)
    {
        for (Mesh* mesh : scene.meshes)
            benchmark::DoNotOptimize(
                MeshIntermediateRenderer::Create(identity, mesh, material, 0, 0, true, 0, kDefaultSceneCullingMask, scene.camera->GetInstanceID()));
        GetPerCameraRendererScenes()->ClearAllScenes();
    }
}
} // namespace

// The function names registered here are the ones main passes to TimeRatio as strings, so a
// renamed benchmark has to be changed in both places.
BENCHMARK(BM_BuildAllPatchMeshes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainQuadLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetailRenderOneCamera)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Make25MeshRenderers)->Unit(benchmark::kMicrosecond);

// The ratios are asked for after the run, because the reporter has no times before it. The build
// is allowed 1.5 times the plain loop's time, for the extra work it does; the render ratio has no
// limit.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    BenchRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.TimeRatio("BM_BuildAllPatchMeshes", "BM_PlainQuadLoop", TimeGoal::AtMost(1.5));
    reporter.TimeRatio("BM_DetailRenderOneCamera", "BM_Make25MeshRenderers",
                       TimeGoal::None("reported: the render also walks and culls all 64 patches and fills three property sheets"));
    benchmark::Shutdown();
    return 0;
}
