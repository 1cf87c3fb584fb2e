/*
 * Writes a small level for testing occlusion culling: a camera, a door portal and a cube, plus the
 * baked visibility data that links them. The block's path is kept in a file-level string that must
 * be set first. The entry function then makes sure a back end exists, reads the block, adds the
 * objects, loads the block into the data asset and finally fills in the settings object the level
 * already holds. A failure at any stage is logged and ends the work, leaving the objects added so
 * far in the level.
 */
#include "tools/data-folder-builder/OcclusionScene.h"

#include <fstream>
#include <iterator>
#include "Modules/OcclusionCulling/OcclusionCullingBackEnd.h"
#include "Modules/OcclusionCulling/OcclusionCullingData.h"
#include "Modules/OcclusionCulling/OcclusionCullingSettings.h"
#include "Modules/OcclusionCulling/OcclusionPortal.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/SampleFrameContent.h"

namespace databuilder
{
namespace
{
// Shared by the setter, the reader and the error messages. It is read when the scene is added, so
// a later change has no effect on a level already written.
std::string s_BlockPath;

// The scene's key in the data's scene table; any value both sides agree on.
const GUID kSceneGUID(0x0CC10001u, 0x0CC10002u, 0x0CC10003u, 0x0CC10004u);

// Adds a root object, since the parent passed on is null, and marks it active so that it takes
// part in the scene once loaded.
GameObject* AddActive(FileUnderConstruction& level, const char* name, const std::vector<std::string>& components, const Vector3f& position)
{
    GameObject* go = AddGameObject(level, name, nullptr, components);
    if (go == nullptr)
        return nullptr;
    MarkStoredActive(*go);
    go->QueryComponent<Transform>()->SetPositionWithoutNotification(position);
    return go;
}

// Reads the whole file as raw bytes; binary mode keeps line-end translation from changing them. A
// file that opens but holds no bytes fails just like one that cannot be opened.
bool ReadBlock(std::vector<uint8_t>& bytes)
{
    std::ifstream file(s_BlockPath, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !bytes.empty();
}

// Hands the cube's renderer back through the reference, which is set only after every piece has
// been made. On failure the caller's pointer keeps its old value.
bool AddCube(FileUnderConstruction& level, MeshRenderer*& renderer)
{
    GameObject* cube = AddActive(level, "Cube", {"MeshFilter", "MeshRenderer"}, Vector3f(5, 1, 0));
    Mesh* mesh = AddSampleCubeMesh(level);
    Shader* shader = AddPackedShader(level, "Unlit.json");
    Material* material = level.Add<Material>();
    if (cube == nullptr || mesh == nullptr || shader == nullptr || material == nullptr)
        return false;
    // With side 2 and its centre at y = 1, the cube spans y 0 to 2 and so stands on the floor,
    // with x from 4 to 6.
    cube->QueryComponent<Transform>()->SetLocalScaleWithoutNotification(Vector3f(2, 2, 2));
    material->SetName("CubeMaterial");
    material->SetShader(shader);
    FastPropertyName colour;
    colour.Register("_Color");
    material->GetSavedProperties().m_Colors[colour] = TovanColor{0.2f, 0.8f, 0.4f, 1.0f};
    cube->QueryComponent<MeshFilter>()->SetSharedMesh(mesh->GetInstanceID());
    renderer = cube->QueryComponent<MeshRenderer>();
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material->GetInstanceID()), 0);
    renderer->SetCastShadows(0);
    renderer->SetReceiveShadows(false);
    return true;
}

// The rotation holds the sine and cosine of half the angle: both are 0.70710678 for 45 degrees,
// which makes a turn of 90 degrees about y.
bool AddCamera(FileUnderConstruction& level)
{
    GameObject* go = AddActive(level, "OcclusionCamera", {"Camera"}, Vector3f(-5, 1.5f, 0));
    if (go == nullptr)
        return false;
    // +z turned a quarter about y looks along +x.
    go->QueryComponent<Transform>()->SetRotationWithoutNotification(Quaternionf(0, 0.70710678f, 0, 0.70710678f));
    Camera* camera = go->QueryComponent<Camera>();
    camera->SetClearFlags(kCameraClearSolidColor);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    // The angle is vertical. At the door, 5 units away, it covers 5 * tan(30) = 2.89 above and
    // below the eye at y = 1.5, so the door's full height from 0 to 3 is in view.
    camera->SetFov(60.0f);
    camera->SetNear(0.3f);
    camera->SetFar(100.0f);
    camera->SetAllowHDR(false);
    camera->SetAllowMSAA(false);
    return true;
}
} // namespace

void SetOcclusionSceneBlock(const std::string& path) { s_BlockPath = path; }

bool AddOcclusionScene(FileUnderConstruction& level, const std::string&, int, std::vector<Object*>&)
{
    // The data asset keeps its block as a loaded database, which the back end makes.
    if (GetOcclusionCullingInterface() == nullptr)
        CreateOcclusionCullingBackEnd();
    // The block is read before the level gets any object, so a bad path leaves the level
    // untouched.
    std::vector<uint8_t> block;
    if (!ReadBlock(block))
    {
        ErrorStringFormat("The data-folder builder cannot read the baked occlusion block '%s'", s_BlockPath.c_str());
        return false;
    }
    MeshRenderer* cube = nullptr;
    GameObject* door = AddActive(level, "Door", {"OcclusionPortal"}, Vector3f(0, 1.5f, 0));
    OcclusionCullingData* data = level.Add<OcclusionCullingData>();
    // The settings are looked up, not added: the level must already hold them when this runs.
    OcclusionCullingSettings* settings = static_cast<OcclusionCullingSettings*>(level.Find(OcclusionCullingSettings::GetTypeStatic()));
    // The order matters: the cube and camera are added only once the door, data and settings are
    // known to exist, and a failed cube skips the camera.
    if (door == nullptr || data == nullptr || settings == nullptr || !AddCube(level, cube) || !AddCamera(level))
    {
        ErrorString("The data-folder builder cannot write the occlusion scene");
        return false;
    }
    data->SetName("TwoRoomsAndADoor");
    // A block that was read can still be refused when it is loaded. The missing database
    // afterwards is the sign of that, so it is tested before anything refers to the data.
    data->SetPVSData(block.data(), block.size());
    if (data->GetDatabase() == nullptr)
    {
        ErrorStringFormat("The baked occlusion block '%s' does not load", s_BlockPath.c_str());
        return false;
    }
    // The entry describes slices of the renderer and portal lists as a start and a count. Here
    // both are start 0, count 1, so each list set below must hold exactly one item.
    OcclusionScene entry;
    entry.indexRenderers = 0;
    entry.sizeRenderers = 1;
    entry.indexPortals = 0;
    entry.sizePortals = 1;
    entry.scene = kSceneGUID;
    data->SetScenes(&entry, 1);
    // The settings carry the same key as the entry above; with a different one the scene would not
    // find its slice in the data.
    settings->m_SceneGUID = kSceneGUID;
    settings->m_OcclusionCullingData = PPtr<OcclusionCullingData>(data);
    settings->m_StaticRenderers = {PPtr<Renderer>(cube)};
    settings->m_Portals = {PPtr<OcclusionPortal>(door->QueryComponent<OcclusionPortal>())};
    return true;
}
}
