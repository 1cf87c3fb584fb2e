// Terrains drawn through the render manager and the camera road on the GL device over Mesa's
// software renderer, with the project's Nature/Terrain/Diffuse shaders: a camera 60 units above
// the ground pitched 45 degrees down renders into a 128 x 128 render texture cleared to white,
// with the ambient colour as the only light, so that every terrain pixel is texel × ambient.
// The terrains are 400 units square (65 x 65 samples) and fill the whole view; each frame the
// terrain renderer picks the patches for the camera (a sharp ridge across level boundaries makes
// neighbouring patches of different levels) and queues them before the cameras render. Each case
// runs in a child (the device, the capabilities and the context module are process-wide).
#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>
#include "Modules/Terrain/Component/Terrain.h"
#include "Modules/Terrain/Component/TerrainManager.h"
#include "Modules/Terrain/Data/TerrainData.h"
#include "Modules/Terrain/Rendering/PatchIndexStrips.h"
#include "Modules/Terrain/Rendering/QuadTreeNodeRenderer.h"
#include "Modules/Terrain/Rendering/SplatMaterials.h"
#include "Modules/Terrain/Rendering/TerrainRenderer.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDeviceShared/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/Texture/RenderTexture.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/Camera/CameraRoadPixelSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/GLES/GfxDeviceGLESTestSupport.h"
#include "Runtime/Testing/GLES/PackedShaderTestSupport.h"

namespace terrainpixels
{
const int kTarget = 128;
const int32_t kResolution = 65;
const float kTerrainSide = 400.0f;
const float kTerrainHeight = 40.0f;
const Vector3f kEye(200.0f, 60.0f, 60.0f);
const float kAmbient = 0.5f;
// The shader's unlit value of a full-intensity texel channel under the ambient colour.
const int kLitByte = int(std::lround(kAmbient * 255.0f));
const int kTolerance = 3;
// A few texels either side of the alphamap's split blend both layers.
const int kSplitMargin = 3;
const int32_t kAlphamapResolution = 512;

struct Pixels
{
    std::vector<uint8_t> bytes;
    const uint8_t* At(int x, int y) const { return bytes.data() + (size_t(y) * kTarget + size_t(x)) * 4; }
};

Texture2D* SolidTexture(ColorRGBA32 colour)
{
    Texture2D* texture = NewObject<Texture2D>();
    if (!texture->InitTexture(4, 4, TextureFormat::RGBA32, 0, 1, -1))
        return nullptr;
    std::vector<ColorRGBA32> texels(16, colour);
    texture->SetAllPixels32(0, texels.data(), int64_t(texels.size()));
    texture->Apply(false, false);
    return texture;
}

// A flat terrain with a ridge one sample wide along x at sample row z = 40, half the terrain's
// height tall: it crosses the level boundaries at x = 16, 32 and 48. With `bumps`, every sample
// is raised by up to 5 % of the height as well (the same at both ends of every row, so that
// neighbouring copies meet), which gives every patch an error.
TerrainData* RidgeTerrain(const std::vector<Texture2D*>& layerTextures, bool bumps = false)
{
    TerrainData* data = NewObject<TerrainData>();
    Heightmap& heightmap = data->GetHeightmap();
    heightmap.SetResolution(kResolution);
    heightmap.SetSize(Vector3f(kTerrainSide, kTerrainHeight, kTerrainSide));
    std::vector<float> heights(size_t(kResolution) * kResolution, 0.0f);
    for (int x = 0; x < kResolution; ++x)
        for (int z = 0; z < kResolution; ++z)
        {
            const uint32_t n = uint32_t((x % (kResolution - 1)) * 7919 + z * 104729) * 2654435761u;
            heights[size_t(z) * kResolution + size_t(x)] = z == 40 ? 0.5f : (bumps ? float(n >> 24) / 255.0f * 0.05f : 0.0f);
        }
    // Value z × width + x is sample (x, z).
    if (!heightmap.SetHeights(0, 0, kResolution, kResolution, heights.data(), heights.size(), false))
        return nullptr;
    SplatDatabase& splats = data->GetSplatDatabase();
    splats.SetAlphamapResolution(kAlphamapResolution);
    splats.SetBaseMapResolution(16);
    dynamic_array<SplatPrototype> layers(layerTextures.size(), kMemTempAlloc);
    for (size_t i = 0; i < layerTextures.size(); ++i)
        layers[i].texture = PPtr<Texture2D>(layerTextures[i]);
    splats.SetSplatPrototypes(layers);
    return data;
}

// Layer 0 on the half x < 0.5 of the alphamap, layer 1 on the other.
bool SplitAlphamap(TerrainData& data)
{
    const int32_t a = kAlphamapResolution;
    std::vector<float> weights(size_t(a) * size_t(a) * 2);
    for (int32_t row = 0; row < a; ++row)
        for (int32_t column = 0; column < a; ++column)
        {
            const bool first = column < a / 2;
            weights[(size_t(row) * size_t(a) + size_t(column)) * 2] = first ? 1.0f : 0.0f;
            weights[(size_t(row) * size_t(a) + size_t(column)) * 2 + 1] = first ? 0.0f : 1.0f;
        }
    return data.GetSplatDatabase().SetAlphamaps(0, 0, a, a, weights.data(), weights.size());
}

// The scene every case draws: the terrain shaders known by name, a camera with its target, and
// per terrain its data, renderer and splat materials.
struct TerrainScene
{
    ScriptMapper* mapper = nullptr;
    Camera* camera = nullptr;
    RenderTexture* target = nullptr;
    std::vector<TerrainData*> datas;
    std::vector<std::unique_ptr<TerrainRenderer>> renderers;
    std::vector<std::unique_ptr<SplatMaterials>> materials;

    bool Build(const Vector3f& eye)
    {
        CreateQuadTreeNodeRendererPool();
        InitPatchIndexStripCache();
        mapper = NewObject<ScriptMapper>();
        SetManagerInContext(kScriptMapperSlot, mapper);
        for (const char* description : {"Terrain-Diffuse.json", "Terrain-Diffuse-AddPass.json", "Diffuse.json"})
        {
            Shader* shader = glpixeltest::LoadPackedShader(description);
            if (shader == nullptr || !shader->IsSupported())
            {
                fprintf(stderr, "%s did not load\n", description);
                return false;
            }
            mapper->AddShader(*shader);
        }
        const float position[3] = {eye.x, eye.y, eye.z};
        camera = roadpixels::NewCamera(position);
        camera->SetBackgroundColor(ColorRGBAf(1, 1, 1, 1));
        camera->SetFar(1000.0f);
        camera->GetGameObject().QueryComponent<Transform>()->SetRotation(EulerToQuaternion(Vector3f(float(M_PI) / 4.0f, 0.0f, 0.0f), kOrderZXY));
        target = NewObject<RenderTexture>();
        target->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        target->SetWidth(kTarget);
        target->SetHeight(kTarget);
        target->SetSRGBReadWrite(false);
        if (!target->Create())
            return false;
        camera->SetTargetTexture(target);
        return true;
    }

    bool AddTerrain(TerrainData* data, const Vector3f& position)
    {
        if (data == nullptr)
            return false;
        datas.push_back(data);
        renderers.emplace_back(new TerrainRenderer(data->GetInstanceID(), position));
        materials.emplace_back(new SplatMaterials());
        const uint8_t noSpecular[4] = {0, 0, 0, 0};
        materials.back()->UpdateMaterials(data, nullptr, *GetTerrainShaderNames(1), noSpecular, 0.0f);
        return materials.back()->GetPassMaterial(0) != nullptr;
    }

    ScriptableCullingParameters CameraRecord(const Vector3f& eye) const
    {
        ScriptableCullingParameters record = ScriptableCullingParameters();
        record.cullingParameters.lodParameters.cameraPosition = eye;
        record.cullingParameters.lodParameters.fieldOfView = 60.0f;
        record.cullingParameters.lodParameters.cameraPixelHeight = kTarget;
        record.cullingParameters.position = eye;
        record.cullingParameters.sceneMask = kDefaultSceneCullingMask;
        record.cameraProperties.cameraNear = 0.3f;
        return record;
    }

    // One frame as the terrains' owner runs it, then the cameras; the target's pixels.
    bool Draw(GfxDeviceGLES& device, const Vector3f& eye, Pixels& out)
    {
        int ambient = -1;
        if (FindBuiltinVectorParam("tovan_AmbientSky", ambient))
        {
            float* value = device.GetBuiltinParamValues().GetVector(ambient);
            value[0] = value[1] = value[2] = kAmbient;
            value[3] = 1.0f;
        }
        const ScriptableCullingParameters record = CameraRecord(eye);
        GetRendererScene().Clear();
        for (auto& r : renderers)
            r->ComputeLOD(record, 0, 5.0f, 1.0e30f);
        for (auto& r : renderers)
            r->EnforceNeighborLevels();
        for (size_t i = 0; i < renderers.size(); ++i)
        {
            dynamic_array<Material*> passes(kMemTempAlloc);
            materials[i]->GetSplatMaterials(passes);
            TerrainRenderSettings settings;
            settings.splatMaterials = passes.data();
            settings.splatMaterialCount = int32_t(passes.size());
            settings.baseMapMaterial = materials[i]->GetBaseMapMaterial();
            renderers[i]->Render(record, settings);
        }
        roadpixels::RenderFrame();
        GetRendererScene().Clear();
        if (!RenderTexture::SetActive(target))
            return false;
        out.bytes.assign(size_t(kTarget) * kTarget * 4, 0);
        ImageReference image(kTarget, kTarget, kTarget * 4, TextureFormat::RGBA32, out.bytes.data());
        const bool read = device.ReadbackImage(image, 0, 0, kTarget, kTarget, 0, 0);
        RenderTexture::SetActive(nullptr);
        return read;
    }

    // The levels drawn and whether any drawn patch was stitched, over every renderer.
    void DescribeLevels(std::set<int>& levels, bool& stitched) const
    {
        stitched = false;
        for (const auto& r : renderers)
            for (size_t i = 0; i < r->GetNodeCount(); ++i)
            {
                const QuadTreeNode& node = r->GetNodeAt(i);
                if (node.state != kQuadTreeNodeDrawn)
                    continue;
                levels.insert(node.level);
                stitched = stitched || node.stitchMask != int32_t(kPatchFullResolutionMask);
            }
    }
};

bool IsWhite(const uint8_t* p)
{
    return p[0] > 250 && p[1] > 250 && p[2] > 250;
}

bool Near(const uint8_t* p, int r, int g, int b)
{
    return std::abs(p[0] - r) <= kTolerance && std::abs(p[1] - g) <= kTolerance && std::abs(p[2] - b) <= kTolerance;
}

// Every pixel is terrain: no white shows through a crack, and every one is red.
int CountCrackedOrOffColour(const Pixels& pixels)
{
    int bad = 0;
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x)
        {
            const uint8_t* p = pixels.At(x, y);
            if (IsWhite(p) || !(p[0] > 2 * p[1]))
            {
                if (bad < 5)
                    fprintf(stderr, "pixel (%d, %d): %d %d %d\n", x, y, p[0], p[1], p[2]);
                ++bad;
            }
        }
    return bad;
}

int RedRidgeHasNoCracks(GfxDeviceGLES& device)
{
    TerrainScene scene;
    GLES_CHILD_CHECK(scene.Build(kEye), 20);
    GLES_CHILD_CHECK(scene.AddTerrain(RidgeTerrain({SolidTexture(ColorRGBA32(255, 0, 0, 255))}, true), Vector3f(0, 0, 0)), 21);
    Pixels pixels;
    GLES_CHILD_CHECK(scene.Draw(device, kEye, pixels), 22);
    std::set<int> levels;
    bool stitched = false;
    scene.DescribeLevels(levels, stitched);
    fprintf(stderr, "levels drawn %zu, stitched %d, centre %d %d %d\n", levels.size(), int(stitched), pixels.At(64, 64)[0], pixels.At(64, 64)[1],
            pixels.At(64, 64)[2]);
    GLES_CHILD_CHECK(levels.size() >= 2 && stitched, 23);
    GLES_CHILD_CHECK(CountCrackedOrOffColour(pixels) == 0, 24);
    GLES_CHILD_CHECK(Near(pixels.At(64, 100), kLitByte, 0, 0), 25);
    return 0;
}

int TwoLayersSplitAtTheAlphamapsMiddle(GfxDeviceGLES& device)
{
    TerrainScene scene;
    GLES_CHILD_CHECK(scene.Build(kEye), 30);
    TerrainData* data = RidgeTerrain({SolidTexture(ColorRGBA32(255, 0, 0, 255)), SolidTexture(ColorRGBA32(0, 255, 0, 255))});
    GLES_CHILD_CHECK(data != nullptr && SplitAlphamap(*data), 31);
    GLES_CHILD_CHECK(scene.AddTerrain(data, Vector3f(0, 0, 0)), 32);
    Pixels pixels;
    GLES_CHILD_CHECK(scene.Draw(device, kEye, pixels), 33);
    // The split x = 200 runs through the camera: it is the image's middle column.
    int wrong = 0;
    for (int y = 0; y < kTarget; ++y)
        for (int x = 0; x < kTarget; ++x)
        {
            const float fromSplit = float(x) + 0.5f - float(kTarget) / 2.0f;
            if (std::fabs(fromSplit) <= float(kSplitMargin))
                continue;
            const uint8_t* p = pixels.At(x, y);
            const bool ok = fromSplit < 0.0f ? Near(p, kLitByte, 0, 0) : Near(p, 0, kLitByte, 0);
            if (!ok && wrong++ < 5)
                fprintf(stderr, "pixel (%d, %d): %d %d %d\n", x, y, p[0], p[1], p[2]);
        }
    GLES_CHILD_CHECK(wrong == 0, 34);
    return 0;
}

int NeighbouringTerrainsCloseTheirSeam(GfxDeviceGLES& device)
{
    // The seam x = 400 runs just right of the camera, so that the patches along it are drawn finer
    // on the left terrain than on the right one; the ridge crosses it.
    const Vector3f eye(kTerrainSide - 12.0f, kEye.y, kEye.z);
    TerrainScene scene;
    GLES_CHILD_CHECK(scene.Build(eye), 40);
    Texture2D* red = SolidTexture(ColorRGBA32(255, 0, 0, 255));
    GLES_CHILD_CHECK(scene.AddTerrain(RidgeTerrain({red}, true), Vector3f(0, 0, 0)), 41);
    GLES_CHILD_CHECK(scene.AddTerrain(RidgeTerrain({red}, true), Vector3f(kTerrainSide, 0, 0)), 42);
    TerrainRenderer& left = *scene.renderers[0];
    TerrainRenderer& right = *scene.renderers[1];
    left.SetNeighbors(nullptr, nullptr, &right, nullptr);
    right.SetNeighbors(&left, nullptr, nullptr, nullptr);
    Pixels pixels;
    GLES_CHILD_CHECK(scene.Draw(device, eye, pixels), 43);
    GLES_CHILD_CHECK(CountCrackedOrOffColour(pixels) == 0, 44);
    return 0;
}

// The whole road: a Terrain component on an active game object, drawn by the camera's own cull
// through the terrain manager, with no call to the terrain renderer from here.
int ATerrainComponentDrawsThroughTheCamerasCull(GfxDeviceGLES& device)
{
    TerrainScene scene;
    GLES_CHILD_CHECK(scene.Build(kEye), 50);
    CreateTerrainManager();
    TerrainData* data = RidgeTerrain({SolidTexture(ColorRGBA32(255, 0, 0, 255))}, true);
    GLES_CHILD_CHECK(data != nullptr, 51);
    GameObject* go = NewObject<GameObject>();
    go->AppendComponent(NewObject<Transform>());
    Terrain* terrain = NewObject<Terrain>();
    go->AppendComponent(terrain);
    terrain->SetTerrainData(data->GetInstanceID());
    terrain->SetMaterialType(kTerrainMaterialDiffuse);
    go->Activate();
    GLES_CHILD_CHECK(GetTerrainManager()->GetActiveTerrain() == terrain, 52);
    int ambient = -1;
    GLES_CHILD_CHECK(FindBuiltinVectorParam("tovan_AmbientSky", ambient), 53);
    float* value = device.GetBuiltinParamValues().GetVector(ambient);
    value[0] = value[1] = value[2] = kAmbient;
    value[3] = 1.0f;
    roadpixels::RenderFrame();
    GetRendererScene().Clear();
    GLES_CHILD_CHECK(terrain->GetCameraRendererCount() == 1, 54);
    Pixels pixels;
    GLES_CHILD_CHECK(RenderTexture::SetActive(scene.target), 55);
    pixels.bytes.assign(size_t(kTarget) * kTarget * 4, 0);
    ImageReference image(kTarget, kTarget, kTarget * 4, TextureFormat::RGBA32, pixels.bytes.data());
    GLES_CHILD_CHECK(device.ReadbackImage(image, 0, 0, kTarget, kTarget, 0, 0), 56);
    RenderTexture::SetActive(nullptr);
    GLES_CHILD_CHECK(CountCrackedOrOffColour(pixels) == 0, 57);
    GLES_CHILD_CHECK(Near(pixels.At(64, 100), kLitByte, 0, 0), 58);
    return 0;
}

int RunScene(int (*scenario)(GfxDeviceGLES&))
{
    terraintest::EnsureObjectModel();
    return roadpixels::RunOnEgl(scenario);
}
} // namespace terrainpixels

TEST(TerrainPixels, ARidgeAcrossLevelsLeavesNoCrackAndEveryPixelRed)
{
    ChildResult result = RunInChild([]() { return terrainpixels::RunScene(terrainpixels::RedRidgeHasNoCracks); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(TerrainPixels, TwoLayersMeetWhereTheAlphamapSplits)
{
    ChildResult result = RunInChild([]() { return terrainpixels::RunScene(terrainpixels::TwoLayersSplitAtTheAlphamapsMiddle); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(TerrainPixels, NeighbouringTerrainsShowNoSeam)
{
    ChildResult result = RunInChild([]() { return terrainpixels::RunScene(terrainpixels::NeighbouringTerrainsCloseTheirSeam); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(TerrainPixels, ATerrainComponentDrawsThroughTheCamerasCull)
{
    ChildResult result = RunInChild([]() { return terrainpixels::RunScene(terrainpixels::ATerrainComponentDrawsThroughTheCamerasCull); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}
