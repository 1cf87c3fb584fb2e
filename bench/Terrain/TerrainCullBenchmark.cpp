// The terrain manager's cull of 16 neighbouring terrains of 513 x 513 samples (a 4 x 4 field of
// 512 x 512 terrains, each with 300 mesh trees and a grass layer on every fourth detail cell) for
// one camera flying a path of 100 positions over the field, against the same frames' per-terrain
// work called directly on the same renderer sets: level selection, neighbour links and the level
// constraint of the heightmap renderers, then each terrain's heightmap, detail and tree renderers'
// Render. The camera's per-frame scene is emptied after every frame on both sides. Goal: at most
// 1.15x the direct calls' CPU time per frame.
#include <cmath>
#include <memory>
#include <vector>
#include "Modules/Terrain/Component/Terrain.h"
#include "Modules/Terrain/Component/TerrainManager.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Details/DetailRenderer.h"
#include "Modules/Terrain/Rendering/PatchIndexStrips.h"
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/Rendering/TerrainRenderer.h"
#include "Modules/Terrain/Trees/TreeRenderer.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/MeshRendering/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"
#include "bench/BenchRatioReporter.h"

namespace
{
const int32_t kGrid = 4;
const int32_t kTerrainCount = kGrid * kGrid;
// 512 intervals plus a closing edge sample. With kSide at 512, neighbouring samples lie one unit
// apart and adjoining terrains meet on the same edge positions.
const int32_t kResolution = 513;
const float kSide = 512.0f;
const float kHeight = 40.0f;
const int32_t kTreesPerTerrain = 300;
// 8 patches of 64 samples make a detail map of 512 x 512 cells per terrain.
const int32_t kDetailPatches = 8;
const int32_t kDetailPatchSamples = 64;
const int32_t kPathPositions = 100;
const float kPitch = 20.0f * 3.14159265f / 180.0f;

// The world that both benchmarks share. The constructor builds it once and runs a first cull;
// after that a frame changes only the camera, record and view through PlaceCamera, and the
// renderers' own state. DirectFrame relies on the renderer sets which that first cull created, so
// it can't run on a scene whose ready flag is false.
struct CullScene
{
    CullScene()
    {
        // The engine's singletons come before any terrain, prefab or camera, since the objects
        // made further down work through them. The name registry is checked first because it may
        // already exist.
        CreateRendererScene();
        CreateRendererUpdateManager();
        CreatePerCameraRendererScenes();
        testclasses::EnsureObjectModel();
        shaderruntimetests::EnsureShaderObjectModel();
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        environment.reset(new meshtest::MeshTest());
        CreateMeshIntermediateRendererPool();
        CreateQuadTreeNodeRendererPool();
        InitPatchIndexStripCache();
        CreateTerrainManager();
        // The terrain engine's shaders, found by name as in a game's data folder.
        mapper = NewObject<ScriptMapper>();
        // The mapper and its shaders have to be in place before the first cull below, which
        // creates the renderers that use them.
        SetManagerInContext(kScriptMapperSlot, mapper);
        for (const char* name : {"Nature/Terrain/Standard", "Hidden/TerrainEngine/Splatmap/Standard-AddPass", "Diffuse",
                                 "Hidden/TerrainEngine/BillboardTree", "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
                                 "Hidden/TerrainEngine/Details/Vertexlit", "Hidden/TerrainEngine/Details/WavingDoublePass"})
            mapper->AddShader(*shaderruntimetests::MakeLoadedShader(name, {shaderruntimetests::SubShaderDesc({shaderruntimetests::PassDesc()})}));

        GameObject* prefab = NewTreePrefab();
        Texture2D* grass = NewObject<Texture2D>();
        (void)grass->InitTexture(32, 32, TextureFormat::RGBA32, 0, 1, -1);
        std::vector<ColorRGBA32> pixels(32 * 32, ColorRGBA32(60, 200, 30, 255));
        grass->SetAllPixels32(0, pixels.data(), int64_t(pixels.size()));
        // Terrains are stored row by row, index = z * 4 + x, so terrain 6 stands at x = 2, z = 1.
        // All sixteen share one tree prefab and one grass texture.
        for (int32_t i = 0; i < kTerrainCount; ++i)
            terrains.push_back(NewTerrain(i % kGrid, i / kGrid, *prefab, *grass));
        // A second pass, because a terrain's links point to terrains created after it. The
        // arguments run x - 1, z + 1, x + 1, z - 1, with null at the border: terrain 6 gets 5, 10,
        // 7 and 2, while terrain 0 gets null, 4, 1 and null. DirectFrame links the heightmap
        // renderers in the same order.
        for (int32_t i = 0; i < kTerrainCount; ++i)
        {
            const int32_t x = i % kGrid, z = i / kGrid;
            terrains[size_t(i)]->SetNeighbors(x > 0 ? terrains[size_t(i - 1)] : nullptr, z + 1 < kGrid ? terrains[size_t(i + kGrid)] : nullptr,
                                              x + 1 < kGrid ? terrains[size_t(i + 1)] : nullptr, z > 0 ? terrains[size_t(i - kGrid)] : nullptr);
        }

        GameObject* go = NewObject<GameObject>();
        go->AppendComponent(NewObject<Transform>());
        camera = NewObject<Camera>();
        camera->Reset();
        go->AppendComponent(camera);
        camera->SetAspect(1.0f);
        camera->SetFar(1000.0f);
        // Activated last, once the camera has its aspect and far plane.
        go->Activate();
        for (int32_t i = 0; i < kPathPositions; ++i)
        {
            // A low pass across the field and back, looking ahead and a little down.
            const float t = float(i) / float(kPathPositions);
            // x runs from 200 to 1784 while z swings between 424 and 1624, so the eye stays over
            // the 2048-unit field. Its height of 70 clears the hills, which reach at most 0.82 of
            // the 40-unit terrain height. Position 25 is (600, 70, 1624).
            eyes[i] = Vector3f(200.0f + 1600.0f * t, kHeight + 30.0f, 1024.0f + 600.0f * std::sin(t * 6.2831853f));
        }
        // The first cull makes every terrain's set; both sides then use the same sets.
        PlaceCamera(0);
        GetTerrainManager()->CullAllTerrains(record);
        // Drops the nodes this warm-up cull queued, so they don't count towards the first measured
        // frame.
        GetPerCameraRendererScenes()->ClearAllScenes();
        // One camera must have produced exactly one set per terrain, with its trees bound. The
        // count is tested before the set at index 0 is touched, and after a first failure the
        // remaining terrains aren't queried.
        for (Terrain* terrain : terrains)
            ready = ready && terrain->GetCameraRendererCount() == 1 && terrain->GetCameraRenderersAt(0).trees->IsBound();
    }

    // Builds the single object that every terrain's tree prototype refers to. It is not activated
    // here, unlike the terrains and the camera.
    GameObject* NewTreePrefab()
    {
        // A tree 6 high and 2 wide standing on its origin.
        Mesh* mesh = NewObject<Mesh>();
        // One triangle is enough: its corners span -1 to 1 in x and z and 0 to 6 in y, which gives
        // the bounds of a whole tree at the lowest geometry cost.
        const Vector3f positions[3] = {{-1.0f, 0.0f, -1.0f}, {1.0f, 6.0f, 1.0f}, {1.0f, 0.0f, -1.0f}};
        const uint16_t indices[3] = {0, 1, 2};
        mesh->SetVertices(positions, 3);
        (void)mesh->SetIndices16(indices, 3, 0, kMeshTopologyTriangles);
        GameObject* prefab = NewObject<GameObject>();
        prefab->AppendComponent(NewObject<Transform>());
        MeshFilter* filter = NewObject<MeshFilter>();
        prefab->AppendComponent(filter);
        filter->SetSharedMesh(mesh->GetInstanceID());
        MeshRenderer* meshRenderer = NewObject<MeshRenderer>();
        prefab->AppendComponent(meshRenderer);
        meshRenderer->SetMaterialCount(1);
        meshRenderer->SetMaterial(MaterialReference::FromInstanceID(Material::CreateMaterial(nullptr, 0)->GetInstanceID()), 0);
        return prefab;
    }

    // Fills one terrain's data in full (heights, trees, then details) before a component refers to
    // it, and activates the object only when its position and data are set. The content depends on
    // nothing but the grid position, so every run measures the same field.
    Terrain* NewTerrain(int32_t gx, int32_t gz, GameObject& prefab, Texture2D& grass)
    {
        TerrainData* data = NewObject<TerrainData>();
        Heightmap& heightmap = data->GetHeightmap();
        heightmap.SetResolution(kResolution);
        std::vector<float> heights(size_t(kResolution) * kResolution);
        for (int32_t z = 0; z < kResolution; ++z)
            for (int32_t x = 0; x < kResolution; ++x)
            {
                // Hills continuous across the seams, with a little roughness.
                const float wx = float(gx * (kResolution - 1) + x), wz = float(gz * (kResolution - 1) + z);
                const uint32_t n = (uint32_t(wx) * 7919u + uint32_t(wz) * 104729u) * 2654435761u;
                // The terms add up to between 0.10 and 0.82, inside the 0 to 1 range without
                // clamping. The roughness takes the top 8 bits of the hash and adds at most 0.02.
                heights[size_t(z) * kResolution + size_t(x)] =
                    0.45f + 0.25f * std::sin(wx * 0.013f) * std::cos(wz * 0.011f) + 0.1f * std::sin((wx + 2.0f * wz) * 0.07f) + 0.02f * float(n >> 24) / 255.0f;
            }
        (void)heightmap.SetHeights(0, 0, kResolution, kResolution, heights.data(), heights.size(), false);
        heightmap.SetSize(Vector3f(kSide, kHeight, kSide));

        TreeDatabase& trees = data->GetTreeDatabase();
        dynamic_array<TreePrototype> prototypes(1, kMemTempAlloc);
        prototypes[0].prefab = PPtr<GameObject>(&prefab);
        trees.GetPrototypesForWrite() = prototypes;
        // The prototypes are refreshed before the instances arrive, and the positions are
        // recalculated once all 300 are in.
        trees.RefreshPrototypes();
        // gz stays below 31, so every grid position gets its own seed, from 12345 at (0, 0) to
        // 12441 at (3, 3), and no two terrains start the same tree sequence.
        uint32_t seed = 12345u + uint32_t(gx * 31 + gz);
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits fit a float exactly, so the result is at least 0 and strictly
            // below 1, and a tree never lands past the terrain's far edge.
            return float(seed >> 8) / float(1u << 24);
        };
        for (int32_t i = 0; i < kTreesPerTerrain; ++i)
        {
            TreeInstance tree;
            tree.position = Vector3f(next(), 0.0f, next());
            // One draw for both scales, from 0.8 to 1.2, keeps a tree's proportions.
            tree.widthScale = tree.heightScale = 0.8f + 0.4f * next();
            tree.color = tree.lightmapColor = ColorRGBA32(255, 255, 255, 255);
            trees.GetInstances().push_back(tree);
        }
        trees.RecalculateTreePositions();

        DetailDatabase& details = data->GetDetailDatabase();
        (void)details.SetDetailResolution(kDetailPatches * kDetailPatchSamples, kDetailPatchSamples);
        dynamic_array<DetailPrototype> layers(1, kMemTempAlloc);
        layers[0].prototypeTexture = PPtr<Texture2D>(&grass);
        layers[0].renderMode = kDetailGrassBillboard;
        details.SetDetailPrototypes(layers);
        const int32_t side = kDetailPatches * kDetailPatchSamples;
        std::vector<int32_t> values(size_t(side) * side);
        for (int32_t y = 0; y < side; ++y)
            for (int32_t x = 0; x < side; ++x)
                values[size_t(y) * side + size_t(x)] = x % 2 == 0 && y % 2 == 0 ? 1 : 0;
        (void)details.SetLayer(0, 0, side, side, 0, values.data(), values.size());

        GameObject* go = NewObject<GameObject>();
        go->AppendComponent(NewObject<Transform>());
        Terrain* terrain = NewObject<Terrain>();
        go->AppendComponent(terrain);
        go->QueryComponent<Transform>()->SetPosition(Vector3f(float(gx) * kSide, 0.0f, float(gz) * kSide));
        terrain->SetTerrainData(data->GetInstanceID());
        go->Activate();
        return terrain;
    }

    // Moves the camera and fills the cull's record of it.
    void PlaceCamera(int32_t frame)
    {
        // The heading swings by up to 0.3 radians, about 17 degrees, to either side. Over 100
        // frames the sine's argument reaches 5.94, just short of a full turn.
        const float yaw = 0.3f * std::sin(float(frame) * 0.06f);
        const Quaternionf turn(0.0f, std::sin(yaw / 2.0f), 0.0f, std::cos(yaw / 2.0f));
        const Quaternionf tilt(std::sin(kPitch / 2.0f), 0.0f, 0.0f, std::cos(kPitch / 2.0f));
        // The product tilts about x first and then turns about y, so the pitch stays the same at
        // every heading. The view direction below is the same rotation applied to the z axis: at
        // yaw 0 it is about (0, -0.34, 0.94).
        camera->GetGameObject().QueryComponent<Transform>()->SetPositionAndRotation(eyes[frame], turn * tilt);
        // Starts from a fresh record, so nothing from the previous frame lingers in fields not set
        // here.
        record = ScriptableCullingParameters();
        record.cullingParameters.lodParameters.cameraPosition = eyes[frame];
        record.cullingParameters.lodParameters.fieldOfView = 60.0f;
        record.cullingParameters.lodParameters.cameraPixelHeight = 256;
        record.cullingParameters.position = eyes[frame];
        // Read after the transform has moved, since the matrix depends on the camera's position
        // and rotation.
        record.cullingParameters.cullingMatrix = camera->GetWorldToClipMatrix();
        record.cullingParameters.cullingMask = 0xFFFFFFFFu;
        record.cullingParameters.sceneMask = ~uint64_t(0);
        record.cameraProperties.viewDir = Vector3f(std::sin(yaw) * std::cos(kPitch), -std::sin(kPitch), std::cos(yaw) * std::cos(kPitch));
        // Angles in degrees here, while the view's rotationAngles below take the same pitch and
        // yaw in radians.
        record.cameraProperties.eulerAngles = Vector3f(20.0f, yaw * 57.29578f, 0.0f);
        record.cameraProperties.cameraNear = 0.3f;
        record.cameraProperties.coreCameraValues.cullingMask = 0xFFFFFFFFu;
        // The camera's scene is later looked up by this ID, in QueuedNodes.
        record.cameraProperties.coreCameraValues.instanceID = camera->GetInstanceID();
        view.position = eyes[frame];
        view.worldToClip = record.cullingParameters.cullingMatrix;
        view.viewDirection = record.cameraProperties.viewDir;
        view.rotationAngles[0] = kPitch;
        view.rotationAngles[1] = yaw;
        view.sceneCullingMask = record.cullingParameters.sceneMask;
        view.cameraID = camera->GetInstanceID();
    }

    // The per-terrain work of one frame, called on the renderers of the terrains' sets.
    void DirectFrame()
    {
        TerrainRenderer* heightmaps[kTerrainCount];
        for (int32_t i = 0; i < kTerrainCount; ++i)
        {
            Terrain& terrain = *terrains[size_t(i)];
            // Index 0 is valid because the callers have checked ready, which requires exactly one
            // set per terrain.
            heightmaps[i] = terrain.GetCameraRenderersAt(0).heightmap;
            heightmaps[i]->ComputeLOD(record, terrain.GetHeightmapMaximumLOD(), terrain.GetHeightmapPixelError(), terrain.GetSplatMapDistance());
        }
        for (int32_t i = 0; i < kTerrainCount; ++i)
        {
            const int32_t x = i % kGrid, z = i / kGrid;
            heightmaps[i]->SetNeighbors(x > 0 ? heightmaps[i - 1] : nullptr, z + 1 < kGrid ? heightmaps[i + kGrid] : nullptr,
                                        x + 1 < kGrid ? heightmaps[i + 1] : nullptr, z > 0 ? heightmaps[i - kGrid] : nullptr);
        }
        for (TerrainRenderer* heightmap : heightmaps)
            heightmap->EnforceNeighborLevels();
        for (int32_t i = 0; i < kTerrainCount; ++i)
        {
            Terrain& terrain = *terrains[size_t(i)];
            TerrainCameraRenderers& set = terrain.GetCameraRenderersAt(0);
            // The settings keep a bare pointer into this array, so it has to stay alive and
            // unchanged until the heightmap's Render has returned.
            dynamic_array<Material*> passes(kMemTempAlloc);
            terrain.GetSplatMaterials(passes);
            TerrainRenderSettings settings;
            settings.castShadows = true;
            settings.reflectionProbeUsage = terrain.GetReflectionProbeUsage();
            settings.splatMaterials = passes.data();
            settings.splatMaterialCount = int32_t(passes.size());
            settings.baseMapMaterial = terrain.GetBaseMapMaterial();
            set.heightmap->Render(record, settings);
            // Each renderer takes the view in its own form: the heightmap the record, the details
            // the camera itself and the trees the view struct.
            set.details->Render(*camera, 0, true, terrain.GetDetailObjectDistance(), terrain.GetDetailObjectDensity());
            set.trees->Render(view, nullptr, 0, terrain.GetTreeMaximumFullLODCount(), 0, terrain.GetTreeDistance(), terrain.GetTreeBillboardDistance(),
                              terrain.GetTreeCrossFadeLength());
        }
    }

    std::unique_ptr<meshtest::MeshTest> environment;
    ScriptMapper* mapper = nullptr;
    std::vector<Terrain*> terrains;
    Camera* camera = nullptr;
    Vector3f eyes[kPathPositions];
    ScriptableCullingParameters record;
    TreeRenderCamera view;
    bool ready = true;
};

// Built on first use, before the timed loop of whichever benchmark runs first, and deliberately
// shared. The object is never deleted, so no teardown runs at exit.
CullScene& Scene()
{
    static CullScene* scene = new CullScene();
    return *scene;
}

// Nodes the camera's scene held after the last frame, for the counters.
uint32_t QueuedNodes(const CullScene& scene)
{
    RendererScene* own = GetPerCameraRendererScenes()->Find(scene.camera->GetInstanceID());
    return own != nullptr ? own->GetIntermediateNodeCount() : 0;
}

// Times the manager's own path: place the camera, cull, count, clear. Counting and clearing sit
// inside the timed loop, as they do in the direct version, so they add the same kind of work to
// both times.
void BM_CullAllTerrains(benchmark::State& state)
{
    CullScene& scene = Scene();
    if (!scene.ready)
        return state.SkipWithError("the terrains got no renderer sets with trees");
    int32_t frame = 0;
    uint64_t nodes = 0;
    for (auto _ : state)
    {
        scene.PlaceCamera(frame);
        GetTerrainManager()->CullAllTerrains(scene.record);
        nodes += QueuedNodes(scene);
        GetPerCameraRendererScenes()->ClearAllScenes();
        // Goes back to position 0 after 99, so a long run repeats the path.
        frame = (frame + 1) % kPathPositions;
    }
    // A mean over the positions visited. A run of 250 iterations covers the first 50 positions
    // three times and the others twice, so two runs of different length can report slightly
    // different means for the same work.
    state.counters["nodes_per_frame"] = double(nodes) / double(state.iterations());
}

// The reference side. It differs from the cull benchmark only in calling DirectFrame, so the ratio
// shows what the manager adds on top of the renderers' work.
void BM_PerTerrainWorkDirect(benchmark::State& state)
{
    CullScene& scene = Scene();
    if (!scene.ready)
        return state.SkipWithError("the terrains got no renderer sets with trees");
    int32_t frame = 0;
    uint64_t nodes = 0;
    for (auto _ : state)
    {
        scene.PlaceCamera(frame);
        scene.DirectFrame();
        nodes += QueuedNodes(scene);
        GetPerCameraRendererScenes()->ClearAllScenes();
        frame = (frame + 1) % kPathPositions;
    }
    state.counters["nodes_per_frame"] = double(nodes) / double(state.iterations());
}
} // namespace

BENCHMARK(BM_CullAllTerrains)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PerTerrainWorkDirect)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // One thread's work on both sides: CPU time, which a busy machine's preemption leaves alone.
    BenchRatioReporter reporter(BenchClock::kCpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Divides the first name's time by the second's, so a value above 1 is the manager's overhead.
    reporter.TimeRatio("BM_CullAllTerrains", "BM_PerTerrainWorkDirect", TimeGoal::AtMost(1.15));
    benchmark::Shutdown();
    return 0;
}
