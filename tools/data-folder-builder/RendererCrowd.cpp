/*
 * Fills the first level with many small cubes and point lights, placed by index through the crowd
 * layout. The cubes reuse the mesh and material the sample frame has already stored in the level,
 * so that content must be added first. Each object gets its name and position from its index, and
 * the first one that cannot be made ends the work with a logged error.
 */
#include "tools/data-folder-builder/RendererCrowd.h"
#include <string>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/MeshFilter.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "tools/data-folder-builder/DataFolderBuilderFiles.h"
#include "tools/data-folder-builder/PlacedObjects.h"
#include "tools/data-folder-builder/RendererCrowdLayout.h"

namespace databuilder
{
namespace
{
const ColorRGBAf kPointLightColor(1.0f, 0.9f, 0.8f, 1.0f);

// Makes one cube that refers to the shared mesh and material by instance id, so the crowd adds
// renderers but no new geometry or materials.
bool AddCrowdCube(FileUnderConstruction& level, int index, Mesh& mesh, Material& material)
{
    float centre[3];
    crowdlayout::CubeCentre(index, centre);
    const std::string name = "CrowdCube" + std::to_string(index);
    GameObject* go = AddPlacedObject(level, name.c_str(), Vector3f(centre[0], centre[1], centre[2]));
    if (go == nullptr)
        return false;
    const float s = crowdlayout::kCubeSize;
    go->QueryComponent<Transform>()->SetLocalScaleWithoutNotification(Vector3f(s, s, s));
    // Both components are requested before either is configured, so one check covers them.
    MeshFilter* filter = AddComponentTo<MeshFilter>(level, *go);
    MeshRenderer* renderer = AddComponentTo<MeshRenderer>(level, *go);
    if (filter == nullptr || renderer == nullptr)
        return false;
    filter->SetSharedMesh(mesh.GetInstanceID());
    // The slot must exist before a material can be put into slot 0.
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(MaterialReference::FromInstanceID(material.GetInstanceID()), 0);
    renderer->SetCastShadows(0);
    renderer->SetReceiveShadows(false);
    return true;
}

bool AddCrowdLight(FileUnderConstruction& level, int index)
{
    float position[3];
    crowdlayout::PointLightPosition(index, position);
    const std::string name = "CrowdLight" + std::to_string(index);
    GameObject* go = AddPlacedObject(level, name.c_str(), Vector3f(position[0], position[1], position[2]));
    // A missing game object also yields a null light, so the check below handles both failures.
    Light* light = go != nullptr ? AddComponentTo<Light>(level, *go) : nullptr;
    if (light == nullptr)
        return false;
    light->SetType(kLightPoint);
    light->SetRange(crowdlayout::kPointLightRange);
    light->SetColor(kPointLightColor);
    light->SetIntensity(crowdlayout::kPointLightIntensity);
    return true;
}
}

bool AddRendererCrowd(FileUnderConstruction& level, const std::string&, int buildIndex, std::vector<Object*>&)
{
    // Found by name: renaming either sample object makes this function fail.
    Mesh* mesh = static_cast<Mesh*>(level.FindNamed(Mesh::GetTypeStatic(), "SampleCube"));
    Material* material = static_cast<Material*>(level.FindNamed(Material::GetTypeStatic(), "SampleCubeMaterial"));
    // Any level but build index 0 is refused, even if it holds both objects.
    if (buildIndex != 0 || mesh == nullptr || material == nullptr)
    {
        ErrorString("The data-folder builder adds the renderer crowd to its first level, after the first frame");
        return false;
    }
    // Indices run from 0, so the names do too: CrowdCube0, CrowdCube1 and so on.
    for (int i = 0; i < crowdlayout::kCrowdCubes; ++i)
    {
        if (!AddCrowdCube(level, i, *mesh, *material))
        {
            ErrorString("The data-folder builder cannot write the renderer crowd's cubes");
            return false;
        }
    }
    // The lights have their own numbering from 0, independent of the cubes.
    for (int i = 0; i < crowdlayout::kPointLights; ++i)
    {
        if (!AddCrowdLight(level, i))
        {
            ErrorString("The data-folder builder cannot write the renderer crowd's lights");
            return false;
        }
    }
    return true;
}
}
