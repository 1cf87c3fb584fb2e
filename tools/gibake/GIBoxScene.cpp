/*
 * Turns the described box into level objects whose only light is the baked realtime GI.
 * AddGIBoxScene bakes first, because the bake fills the scene mapping with the systems and the
 * atlas that AddPatchRenderer later reads to place each quad's lightmap rectangle. It then makes
 * the two materials and the camera, and one quad renderer per system, each appended to the
 * mapping's renderer list. The mapping in the lightmap settings is the state these steps share,
 * and its renderer index is rebuilt once the list is complete.
 */
#include "tools/gibake/GIBoxScene.h"
#include <algorithm>
#include <vector>
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GI/Enlighten/Inputs/GIObjectLookup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/Lightmaps/EnlightenSceneMapping.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/PlacedObjects.h"
#include "tools/data-folder-builder/SampleFrameContent.h"
#include "tools/gibake/GIBake.h"

namespace gibake
{
namespace
{
// Lit by nothing but the GI lightmap, with the Meta pass the runtime draws the albedo with.
const char kShaderDescription[] = "Test-RealtimeGILit.json";
// The walls are light grey and the panel dark: 200 of 255 is about 0.78, 40 of 255 about 0.16.
const uint8_t kWallTexel[4] = {200, 200, 200, 255};
const uint8_t kPanelTexel[4] = {40, 40, 40, 255};
// The panel glows by its material too, until a script gives it an emission colour of its own.
const float kPanelMaterialEmission = 1.0f;
const int32_t kFlatAmbient = 3;

// The patch as a quad in world space: texture and realtime lightmap coordinates both run from
// (0, 0) at the origin to (1, 1) at origin + u + v, as the patch's texels do.
Mesh* AddPatchMesh(databuilder::FileUnderConstruction& level, const PatchSystem& patch)
{
    Mesh* mesh = level.Add<Mesh>();
    if (mesh == nullptr)
        return nullptr;
    mesh->SetName(patch.name.c_str());
    const Vector3f origin(patch.origin[0], patch.origin[1], patch.origin[2]);
    const Vector3f u(patch.edgeU[0], patch.edgeU[1], patch.edgeU[2]);
    const Vector3f v(patch.edgeV[0], patch.edgeV[1], patch.edgeV[2]);
    const Vector3f normal(patch.normal[0], patch.normal[1], patch.normal[2]);
    const std::vector<Vector3f> positions = {origin, origin + u, origin + u + v, origin + v};
    const std::vector<Vector3f> normals(4, normal);
    const std::vector<Vector2f> uvs = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
    // Both triangles share the diagonal from the origin to origin + u + v.
    const std::vector<uint16_t> indices = {0, 1, 2, 0, 2, 3};
    if (!databuilder::StoreMesh(*mesh, positions, normals, uvs, indices))
        return nullptr;
    // Channel 2 carries the realtime lightmap coordinates. They cover the whole 0 to 1 square
    // here; the renderer's scale and offset shrink them to the system's rectangle.
    mesh->SetUVs(2, uvs.data(), uint32_t(uvs.size()));
    return mesh;
}

// Needs a mapping the bake has filled: systemIndex must be a valid index into its systems. On
// failure the mapping's renderer list is unchanged, though objects already added stay in the
// level.
bool AddPatchRenderer(databuilder::FileUnderConstruction& level, const PatchSystem& patch, Material& material, int32_t systemIndex,
                      EnlightenSceneMapping& mapping)
{
    Mesh* mesh = AddPatchMesh(level, patch);
    std::string name = patch.name;
    // Only the object's name loses its slashes. The mesh keeps the patch's full name.
    name.erase(std::remove(name.begin(), name.end(), '/'), name.end());
    // The quad's corners are already in world space, so the object sits at zero; any other
    // position would shift the wall away from its baked clusters.
    GameObject* go = mesh != nullptr ? databuilder::AddPlacedObject(level, name.c_str(), Vector3f(0, 0, 0)) : nullptr;
    MeshFilter* filter = go != nullptr ? databuilder::AddComponentTo<MeshFilter>(level, *go) : nullptr;
    MeshRenderer* renderer = go != nullptr ? databuilder::AddComponentTo<MeshRenderer>(level, *go) : nullptr;
    // A missing mesh or object leaves both pointers null, so this one test covers every earlier
    // step.
    if (filter == nullptr || renderer == nullptr)
        return false;
    filter->SetSharedMesh(mesh->GetInstanceID());
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material.GetInstanceID()), 0);
    renderer->SetCastShadows(0);
    renderer->SetReceiveShadows(false);

    // The system's rectangle of the one atlas.
    EnlightenSystemInformation& system = mapping.GetSystems()[static_cast<size_t>(systemIndex)];
    // The size is a float so that the offset divisions below keep their fractions. With 4 clusters
    // of 2 texels the patch is 8 texels wide; in an atlas of 32 its scale is 0.25, and an offset
    // of 8 gives 0.25, so the quad spans 0.25 to 0.5.
    const float atlasSize = static_cast<float>(mapping.GetSystemAtlases()[static_cast<size_t>(system.atlasIndex)].atlasSize);
    const float width = static_cast<float>(patch.clustersX * patch.texelsPerCluster);
    const float height = static_cast<float>(patch.clustersY * patch.texelsPerCluster);
    renderer->SetLightmapIndex(system.atlasIndex, kRealtimeLightmap);
    renderer->SetLightmapScaleOffset(Vector4f(width / atlasSize, height / atlasSize, system.atlasOffsetX / atlasSize, system.atlasOffsetY / atlasSize),
                                     kRealtimeLightmap);

    // The renderer fills its system; its instance hash names its material in the system's data.
    EnlightenRendererInformation information;
    information.renderer = renderer->GetInstanceID();
    information.systemId = systemIndex;
    information.instanceHash = HashOfName(patch.material);
    // Taken before the push below, so it is the index the new entry will get. A system's renderers
    // are a start and a count in the shared list, here a run of one.
    system.rendererIndex = static_cast<uint32_t>(mapping.GetRenderers().size());
    system.rendererSize = 1;
    mapping.GetRenderers().push_back(information);
    return true;
}

bool AddBoxCamera(databuilder::FileUnderConstruction& level)
{
    GameObject* go = databuilder::AddPlacedObject(level, "GIBoxCamera", Vector3f(2.0f, 2.0f, -3.5f));
    Camera* camera = go != nullptr ? databuilder::AddComponentTo<Camera>(level, *go) : nullptr;
    if (camera == nullptr)
        return false;
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    camera->SetFov(60.0f);
    camera->SetNear(0.3f);
    camera->SetFar(50.0f);
    camera->SetAllowHDR(false);
    camera->SetAllowMSAA(false);
    return true;
}
}  // namespace

bool AddGIBoxScene(databuilder::FileUnderConstruction& level, const std::string& dataFolder, const std::string& scenePath, LightmapSettings& settings)
{
    if (!BakeBoxIntoLevel(dataFolder, scenePath, settings))
        return false;
    // No sky and no ambient light: the walls show only what the panel gives them.
    RenderSettings* renderSettings = static_cast<RenderSettings*>(level.Find(RenderSettings::GetTypeStatic()));
    // A level without render settings is accepted and the ambient and sky changes are skipped.
    if (renderSettings != nullptr)
    {
        renderSettings->SetAmbientMode(kFlatAmbient);
        renderSettings->SetAmbientColors(ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1));
        renderSettings->SetSkyboxMaterial(nullptr);
    }
    // A null shader leaves both materials null, which clears ok below and skips the camera and the
    // renderers.
    Shader* shader = databuilder::AddPackedShader(level, kShaderDescription);
    Material* wall = shader != nullptr ? databuilder::AddTexelMaterial(level, *shader, "GIBoxWall", kWallTexel) : nullptr;
    Material* panel = shader != nullptr ? databuilder::AddTexelMaterial(level, *shader, "GIBoxPanel", kPanelTexel) : nullptr;
    bool ok = wall != nullptr && panel != nullptr && AddBoxCamera(level);
    if (panel != nullptr)
    {
        FastPropertyName emission;
        emission.Register("_EmissionColor");
        panel->GetSavedProperties().m_Colors[emission] = TovanColor{kPanelMaterialEmission, kPanelMaterialEmission, kPanelMaterialEmission, 1.0f};
        // Marks the material's emission as a realtime GI source, beside the colour set above.
        panel->SetLightmapFlags(kGIRealtimeEmissive);
    }
    EnlightenSceneMapping& mapping = settings.GetEnlightenSceneMapping();
    const SceneDescription box = BoxWithEmissivePanel();
    // The loop index doubles as the system index, so the order must match the one the bake gave
    // the mapping's systems. It stops at the first patch that fails.
    for (size_t i = 0; ok && i < box.systems.size(); ++i)
    {
        const PatchSystem& patch = box.systems[i];
        // The material's name in the description picks the material; any name other than the
        // panel's gets the wall's.
        ok = AddPatchRenderer(level, patch, patch.material == "EmissivePanel" ? *panel : *wall, static_cast<int32_t>(i), mapping);
    }
    if (!ok)
    {
        ErrorString("The data-folder builder cannot write the realtime GI box's renderers");
        return false;
    }
    // The renderers were pushed straight onto the list, so the index over them is rebuilt only
    // after the last one.
    mapping.RebuildRendererIndex();
    return true;
}
}  // namespace gibake
