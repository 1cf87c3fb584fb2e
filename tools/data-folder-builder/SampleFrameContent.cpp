#include "tools/data-folder-builder/SampleFrameContent.h"
#include <cmath>
#include <memory>
#include <utility>
#include <vector>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ScriptMapper.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/shaderpack/ShaderPack.h"

namespace databuilder
{
namespace
{
// The scene, as the frame's pixel check (tools/sample-game/check_first_frame.py) computes it.
const Vector3f kCameraPosition(1.5f, 1.5f, 2.0f);
const ColorRGBAf kBackground(0.25f, 0.5f, 0.75f, 1.0f);
const float kFieldOfView = 60.0f;
const float kNearPlane = 0.3f;
const float kFarPlane = 100.0f;
// The light shines along -(-1, 2, 3)/sqrt(14): towards the light is (-1, 2, 3)/sqrt(14).
const Vector3f kTowardsLight(-1.0f, 2.0f, 3.0f);
const ColorRGBAf kLightColor(1.0f, 0.95f, 0.9f, 1.0f);
const float kLightIntensity = 1.0f;
// Shadows: hard ones of the directional light in a map of the highest resolution level.
const float kShadowStrength = 1.0f;
const float kShadowBias = 0.02f;
const float kShadowNormalBias = 0.0f;
const int32_t kQualityHardShadows = 1;
const int32_t kShadowResolutionHighest = 3;
const float kShadowDistance = 20.0f;
// One flat ambient colour (mode 3), no fog, no skybox.
const int32_t kFlatAmbient = 3;
const ColorRGBAf kAmbient(0.2f, 0.2f, 0.25f, 1.0f);

// The unit cube: per face its outward normal and the directions in which u and v grow, as seen
// from outside (u to the right, v up). A face's corner (u, v), each 0 or 1, lies at
// 0.5·normal + (u − 0.5)·uAxis + (v − 0.5)·vAxis. The pixel check keeps the same table.
struct CubeFace
{
    Vector3f normal;
    Vector3f uAxis;
    Vector3f vAxis;
};
const CubeFace kCubeFaces[6] = {
    {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},
    {Vector3f(-1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
    {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},
    {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)},
    {Vector3f(0, 0, 1), Vector3f(-1, 0, 0), Vector3f(0, 1, 0)},
    {Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)},
};
const float kCubeExtent = 0.5f;
// The 2 × 2 texture, bottom row (v < 0.5) first: one texel per quadrant of every face.
const uint8_t kTexels[4][4] = {{204, 51, 51, 255}, {51, 204, 51, 255}, {51, 51, 204, 255}, {204, 204, 51, 255}};
const char kLitShaderDescription[] = "SampleLitTexture.json";
// The built-in shaders the ScriptMapper names: the error shader and the hidden ones the camera
// road finds by name (the blit copy serves image effects and copies between camera targets), and
// the GUI texture shader that GUI elements and immediate-mode GUI draw with, and the three that
// filter and blend reflection cubes, the copy with depth that scriptable render passes resolve
// the back buffer with, the VR eye-image slice copy and lens-distortion shaders, the passes
// that turn decoded video planes into pictures, the GI debug view's four, and the blit that
// derives a deferred camera's depth-normals texture from its normals buffer and depth.
const char* const kMappedShaderDescriptions[] = {"Internal-ErrorShader.json", "Internal-Clear.json", "Internal-Colored.json", "Internal-BlitCopy.json",
                                                   "Internal-ConvertTexture.json", "Internal-GUITexture.json", "Internal-CubeBlur.json",
                                                   "Internal-CubeCopy.json", "Internal-CubeBlend.json", "Internal-BlitCopyWithDepth.json",
                                                   "Internal-VRBlitTexArraySlice.json", "Internal-VRDistortion.json", "VideoDecode.json",
                                                   "Hidden-GIDebug-TextureUV.json", "Hidden-GIDebug-UV1sAsPositions.json",
                                                   "Hidden-GIDebug-VertexColors.json", "Unlit-Color.json", "Internal-CombineDepthNormals.json"};
// The canvases' default materials find their shaders by name, and so do the four that
// immediate-mode GUI draws styles, text, blits and rounded rects with, masked by its clip texture.
const char* const kUIShaderDescriptions[] = {"UI-Default.json", "UI-DefaultETC1.json", "UI-Overdraw.json",
                                             "Internal-GUITextureClip.json", "Internal-GUITextureClipText.json",
                                             "Internal-GUITextureBlit.json", "Internal-GUIRoundedRect.json"};
// The graphics settings' screen-space shadows shader: directional lights with cascaded maps
// resolve them into a screen-space mask with it.
// The terrain engine's shaders, which its renderers find by name: the standard (a new terrain's)
// and the legacy diffuse splat maps with their add passes and base map, the billboard trees and
// the three kinds of detail objects.
const char* const kTerrainShaderDescriptions[] = {"Terrain-Standard.json", "Terrain-Standard-AddPass.json",
                                                  "Terrain-Diffuse.json", "Terrain-Diffuse-AddPass.json", "Diffuse.json",
                                                  "TerrainEngine-BillboardTree.json", "TerrainEngine-Details-Vertexlit.json",
                                                  "TerrainEngine-Details-WavingDoublePass.json",
                                                  "TerrainEngine-Details-BillboardWavingDoublePass.json"};

const char kScreenSpaceShadowsDescription[] = "Internal-ScreenSpaceShadows.json";
// The graphics settings' halo and lens-flare shaders.
const char kHaloDescription[] = "Internal-Halo.json";
const char kLensFlareDescription[] = "Internal-Flare.json";
// The graphics settings' deferred shading, deferred reflections and motion vectors shaders.
const char kDeferredShadingDescription[] = "Internal-DeferredShading.json";
const char kDeferredReflectionsDescription[] = "Internal-DeferredReflections.json";
const char kMotionVectorsDescription[] = "Internal-MotionVectors.json";
// The sprites' default material's shader: the texture times the vertex colour.
const char kSpriteShaderDescription[] = "Sprites-Default.json";
const char kSpriteMaskShaderDescription[] = "Sprites-Mask.json";

Quaternionf LookingAlong(const Vector3f& forward)
{
    Quaternionf rotation = Quaternionf::Identity();
    if (!LookRotationToQuaternion(forward, Vector3f(0, 1, 0), rotation))
        ErrorString("The data-folder builder cannot orient an object of the sample frame");
    return rotation;
}

// A game object of the level, stored active, with its extra components.
GameObject* AddActiveObject(FileUnderConstruction& level, const char* name, const std::vector<std::string>& components)
{
    GameObject* go = AddGameObject(level, name, nullptr, components);
    if (go != nullptr)
        MarkStoredActive(*go);
    return go;
}

template <class T>
T* AddAsset(FileUnderConstruction& level, const char* name)
{
    T* asset = level.Add<T>();
    if (asset != nullptr)
        asset->SetName(name);
    return asset;
}

Mesh* AddCubeMesh(FileUnderConstruction& level)
{
    Mesh* mesh = AddAsset<Mesh>(level, "SampleCube");
    if (mesh == nullptr)
        return nullptr;
    std::vector<Vector3f> positions, normals;
    std::vector<Vector2f> uvs;
    std::vector<uint16_t> indices;
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const CubeFace& face : kCubeFaces)
    {
        const uint16_t first = uint16_t(positions.size());
        for (const auto& corner : corners)
        {
            positions.push_back(kCubeExtent * face.normal + ((corner[0] - 0.5f) * face.uAxis) + ((corner[1] - 0.5f) * face.vAxis));
            normals.push_back(face.normal);
            uvs.push_back(Vector2f(corner[0], corner[1]));
        }
        // The corners run anticlockwise as seen from outside; front faces are clockwise.
        const uint16_t triangles[6] = {0, 2, 1, 0, 3, 2};
        for (uint16_t index : triangles)
            indices.push_back(uint16_t(first + index));
    }
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->SetNormals(normals.data(), uint32_t(normals.size()));
    mesh->SetUVs(0, uvs.data(), uint32_t(uvs.size()));
    const int32_t kTriangles = 0;
    if (!mesh->SetIndices16(indices.data(), uint32_t(indices.size()), 0, kTriangles))
    {
        ErrorString("The data-folder builder cannot store the sample cube's triangles");
        return nullptr;
    }
    return mesh;
}

Texture2D* AddTexelTexture(FileUnderConstruction& level)
{
    Texture2D* texture = AddAsset<Texture2D>(level, "SampleTexels");
    if (texture == nullptr)
        return nullptr;
    const int kNoMipMaps = 0;
    if (!texture->InitTexture(2, 2, TextureFormat::RGBA32, kNoMipMaps, 1, 1) || !texture->LoadRawTextureData(kTexels, sizeof(kTexels)))
    {
        ErrorString("The data-folder builder cannot store the sample texture's texels");
        return nullptr;
    }
    const int32_t kPointFilter = 0;
    const int32_t kClampWrap = 1;
    const int32_t kSRGBColorSpace = 1;
    texture->SetFilterMode(kPointFilter);
    texture->SetWrapMode(kClampWrap);
    // Sampled as sRGB in linear colour space.
    texture->SetColorSpaceNoApply(kSRGBColorSpace);
    return texture;
}

// Set from the builder's options before the level is written.
bool s_DeferredShading = false;

} // namespace

Mesh* AddSampleCubeMesh(FileUnderConstruction& file) { return AddCubeMesh(file); }
Texture2D* AddSampleCubeTexture(FileUnderConstruction& file) { return AddTexelTexture(file); }
Shader* AddSampleCubeShader(FileUnderConstruction& file) { return AddPackedShader(file, kLitShaderDescription); }

void SetFirstFrameDeferredShading(bool deferred)
{
    s_DeferredShading = deferred;
}

// A shader packed from the project's sources into the file; the packed form must outlive the
// file's writing, so it stays with the process (the builder is short-lived).
Shader* AddPackedShader(FileUnderConstruction& file, const char* descriptionName)
{
    static std::vector<std::unique_ptr<shaderpack::PackedShader>> s_Packed;
    s_Packed.push_back(std::make_unique<shaderpack::PackedShader>());
    const std::string folder = shaderpack::GetShaderSourceFolder();
    if (!shaderpack::PackShaderFile(folder + "/" + descriptionName, folder, *s_Packed.back()))
        return nullptr;
    Shader* shader = file.Add<Shader>();
    if (shader == nullptr)
        return nullptr;
    shaderpack::FillShaderObject(*shader, *s_Packed.back());
    shader->SetName(s_Packed.back()->serialized.m_Name.c_str());
    return shader;
}

void AddFirstFrameRenderSettings(FileUnderConstruction& level)
{
    RenderSettings* settings = level.Add<RenderSettings>();
    if (settings == nullptr)
    {
        ErrorString("The data-folder builder cannot write the first frame's render settings");
        return;
    }
    settings->SetUseFog(false);
    settings->SetAmbientMode(kFlatAmbient);
    settings->SetAmbientColors(kAmbient, kAmbient, kAmbient);
    settings->SetSkyboxMaterial(nullptr);
}

bool AddFirstFrameScene(FileUnderConstruction& level)
{
    GameObject* cameraObject = AddActiveObject(level, "Main Camera", {"Camera"});
    GameObject* lightObject = AddActiveObject(level, "Directional Light", {"Light"});
    GameObject* cubeObject = AddActiveObject(level, "Cube", {"MeshFilter", "MeshRenderer"});
    Mesh* mesh = AddCubeMesh(level);
    Texture2D* texture = AddTexelTexture(level);
    Shader* shader = AddPackedShader(level, kLitShaderDescription);
    Material* material = AddAsset<Material>(level, "SampleCubeMaterial");
    if (cameraObject == nullptr || lightObject == nullptr || cubeObject == nullptr || mesh == nullptr || texture == nullptr ||
        shader == nullptr || material == nullptr)
        return false;

    Camera* camera = cameraObject->QueryComponent<Camera>();
    cameraObject->QueryComponent<Transform>()->SetPositionAndRotationWithoutNotification(kCameraPosition, LookingAlong(-1.0f * kCameraPosition));
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(kBackground);
    camera->SetFov(kFieldOfView);
    camera->SetNear(kNearPlane);
    camera->SetFar(kFarPlane);
    camera->SetAllowHDR(false);
    camera->SetAllowMSAA(false);
    camera->SetRenderingPath(s_DeferredShading ? kRenderingPathDeferred : kRenderingPathForward);

    Light* light = lightObject->QueryComponent<Light>();
    lightObject->QueryComponent<Transform>()->SetRotationWithoutNotification(LookingAlong(-1.0f * kTowardsLight));
    light->SetType(kLightDirectional);
    light->SetColor(kLightColor);
    light->SetIntensity(kLightIntensity);
    // Hard shadows at full strength; the biases stay small, so that the shadow starts where the
    // cube's does and the lit plane next to it is not darkened.
    const int32_t kHardShadows = 1;
    light->SetShadows(kHardShadows);
    light->EnsureUniqueLightData();
    ShadowSettings& shadows = light->GetLightData().m_Shadows;
    shadows.m_Strength = kShadowStrength;
    shadows.m_Bias = kShadowBias;
    shadows.m_NormalBias = kShadowNormalBias;

    material->SetShader(shader);
    FastPropertyName mainTexture;
    mainTexture.Register("_MainTex");
    material->GetSavedProperties().m_TexEnvs[mainTexture].m_Texture = PPtr<Texture>::FromInstanceID(texture->GetInstanceID());
    cubeObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    MeshRenderer* renderer = cubeObject->QueryComponent<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    // The cube shadows the ground; its own faces are not judged against a shadow.
    const uint8_t kShadowsOn = 1;
    renderer->SetCastShadows(kShadowsOn);
    renderer->SetReceiveShadows(false);
    return true;
}

bool AddFirstFrameSettings(FileUnderConstruction& managers, bool linearColorSpace, bool qualityShadows)
{
    QualitySettings* quality = static_cast<QualitySettings*>(managers.Find(FindTypeByName("QualitySettings")));
    PlayerSettings* player = static_cast<PlayerSettings*>(managers.Find(FindTypeByName("PlayerSettings")));
    ScriptMapper* mapper = static_cast<ScriptMapper*>(managers.Find(FindTypeByName("ScriptMapper")));
    GraphicsSettings* graphics = static_cast<GraphicsSettings*>(managers.Find(FindTypeByName("GraphicsSettings")));
    if (quality == nullptr || player == nullptr || mapper == nullptr || graphics == nullptr)
    {
        ErrorString("The data-folder builder lacks a manager of the sample frame's settings");
        return false;
    }
    dynamic_array<QualitySetting>& levels = quality->GetLevelsForEditing();
    if (levels.empty())
        levels.push_back(QualitySetting());
    for (QualitySetting& level : levels)
    {
        level.pixelLightCount = 1;
        level.shadows = qualityShadows ? kQualityHardShadows : 0;
        level.shadowResolution = kShadowResolutionHighest;
        level.shadowDistance = kShadowDistance;
        level.shadowCascades = 1;
        level.antiAliasing = 0;
        level.vSyncCount = 0;
    }
    player->defaultScreenWidth = 320;
    player->defaultScreenHeight = 240;
    player->defaultIsFullScreen = false;
    player->defaultIsNativeResolution = false;
    // The game opens straight into its window; it ships no launcher dialog plug-in.
    player->displayResolutionDialog = 0;
    player->SetColorSpace(linearColorSpace ? 1 : 0);

    for (const char* description : kMappedShaderDescriptions)
    {
        Shader* shader = AddPackedShader(managers, description);
        if (shader == nullptr)
            return false;
        mapper->AddShader(*shader);
    }
    Shader* screenSpaceShadows = AddPackedShader(managers, kScreenSpaceShadowsDescription);
    if (screenSpaceShadows == nullptr)
        return false;
    BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(kBuiltinShaderScreenSpaceShadows);
    setting.m_Shader = PPtr<Shader>::FromInstanceID(screenSpaceShadows->GetInstanceID());
    setting.m_Mode = 1;
    const std::pair<int32_t, const char*> effects[] = {{kBuiltinShaderLightHalo, kHaloDescription},
                                                       {kBuiltinShaderLensFlare, kLensFlareDescription},
                                                       {kBuiltinShaderDeferred, kDeferredShadingDescription},
                                                       {kBuiltinShaderDeferredReflections, kDeferredReflectionsDescription},
                                                       {kBuiltinShaderMotionVectors, kMotionVectorsDescription}};
    for (const auto& [kind, description] : effects)
    {
        Shader* shader = AddPackedShader(managers, description);
        if (shader == nullptr)
            return false;
        graphics->GetBuiltinShaderSettings(kind).m_Shader = PPtr<Shader>::FromInstanceID(shader->GetInstanceID());
    }
    return true;
}

namespace
{
// Packs each description into the managers' file and maps its shader by name.
template <size_t N>
bool AddMappedShaders(FileUnderConstruction& managers, const char* const (&descriptions)[N])
{
    ScriptMapper* mapper = static_cast<ScriptMapper*>(managers.Find(ScriptMapper::GetTypeStatic()));
    if (mapper == nullptr)
        return false;
    for (const char* description : descriptions)
    {
        Shader* shader = AddPackedShader(managers, description);
        if (shader == nullptr)
        {
            ErrorStringFormat("The data-folder builder cannot pack '%s'", description);
            return false;
        }
        mapper->AddShader(*shader);
    }
    return true;
}
} // namespace

bool AddRenderPipelineShaders(FileUnderConstruction& managers)
{
    const char* const descriptions[] = {"Test-PipelineUnlit.json", "Internal-BlitCopyWithDepth.json", "Internal-BlitCopy.json"};
    return AddMappedShaders(managers, descriptions);
}

bool AddStandardShader(FileUnderConstruction& managers)
{
    const char* const descriptions[] = {"Test-Standard.json"};
    return AddMappedShaders(managers, descriptions);
}

bool AddImageInvertShader(FileUnderConstruction& managers)
{
    const char* const descriptions[] = {"Test-ImageInvert.json", "Internal-BlitCopy.json"};
    return AddMappedShaders(managers, descriptions);
}

bool AddProxyVolumeProbeShader(FileUnderConstruction& managers)
{
    const char* const descriptions[] = {"Test-ProxyVolumeProbe.json"};
    return AddMappedShaders(managers, descriptions);
}

bool AddUIShaders(FileUnderConstruction& managers)
{
    return AddMappedShaders(managers, kUIShaderDescriptions);
}

bool AddGUITextureShader(FileUnderConstruction& managers)
{
    const char* const descriptions[] = {"Internal-GUITexture.json"};
    return AddMappedShaders(managers, descriptions);
}

bool AddTerrainShaders(FileUnderConstruction& managers)
{
    return AddMappedShaders(managers, kTerrainShaderDescriptions);
}

bool AddVideoShaders(FileUnderConstruction& managers)
{
    const char* const descriptions[] = {"VideoDecode.json"};
    return AddMappedShaders(managers, descriptions);
}

bool AddGIDebugShaders(FileUnderConstruction& managers)
{
    const char* const descriptions[] = {"Hidden-GIDebug-TextureUV.json", "Hidden-GIDebug-UV1sAsPositions.json", "Hidden-GIDebug-VertexColors.json",
                                        "Unlit-Color.json"};
    return AddMappedShaders(managers, descriptions);
}

bool AddSpriteDefaultMaterial(FileUnderConstruction& managers)
{
    ScriptMapper* mapper = static_cast<ScriptMapper*>(managers.Find(ScriptMapper::GetTypeStatic()));
    GraphicsSettings* graphics = static_cast<GraphicsSettings*>(managers.Find(GraphicsSettings::GetTypeStatic()));
    // Only a program that links the sprite classes writes games that draw sprites (the builder's
    // own tests stand in other classes for some of the managers and assets).
    if (graphics == nullptr || FindTypeByName("SpriteRenderer") == nullptr)
        return true;
    Shader* shader = mapper != nullptr ? AddPackedShader(managers, kSpriteShaderDescription) : nullptr;
    Material* material = shader != nullptr ? AddAsset<Material>(managers, "Sprites-Default") : nullptr;
    if (material == nullptr)
    {
        ErrorStringFormat("The data-folder builder cannot write the default sprite material of '%s'", kSpriteShaderDescription);
        return false;
    }
    mapper->AddShader(*shader);
    material->SetShader(shader);
    graphics->SetSpritesDefaultMaterialID(material->GetInstanceID());
    // Sprite masks make their material from this shader, found by name when graphics start.
    Shader* mask = AddPackedShader(managers, kSpriteMaskShaderDescription);
    if (mask == nullptr)
    {
        ErrorStringFormat("The data-folder builder cannot write the sprite mask shader of '%s'", kSpriteMaskShaderDescription);
        return false;
    }
    mapper->AddShader(*mask);
    return true;
}
}
