/*
 * Turns instance ids and plain object pointers into typed objects, and reads a material's Meta
 * pass and emission flags. Each Find function looks the id up among the loaded objects and passes
 * the result, null or not, to the matching type check, so failure at either stage comes out as
 * null. The material overloads of the Meta pass search share one helper that picks the active
 * subshader.
 */
#include "Runtime/GI/Enlighten/Inputs/GIObjectLookup.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Camera/Light/Light.h"
#include "Runtime/Graphics/Lightmaps/LightProbeGroup.h"
#include "Runtime/Graphics/MeshRenderer.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

Object* FindLoadedObject(InstanceID instanceID)
{
    return instanceID != kInstanceIDNone ? FindObjectInIdMap(instanceID) : nullptr;
}

namespace
{
template<class T>
T* AsExactly(Object* object)
{
    // Exact type equality is also what makes the static_cast valid. The null test comes first, so
    // callers can pass a lookup result straight in.
    return object != nullptr && object->GetType() == T::GetTypeStatic() ? static_cast<T*>(object) : nullptr;
}
}

MeshRenderer* AsMeshRenderer(Object* object)
{
    return AsExactly<MeshRenderer>(object);
}

Object* AsTerrain(Object* object)
{
    // Null is answered here, so the terrain module is asked about real objects only.
    return object != nullptr ? GetTerrainModule().AsTerrainObject(object) : nullptr;
}

MeshRenderer* FindMeshRenderer(InstanceID instanceID)
{
    return AsMeshRenderer(FindLoadedObject(instanceID));
}

Object* FindTerrain(InstanceID instanceID)
{
    return AsTerrain(FindLoadedObject(instanceID));
}

Light* FindLight(InstanceID instanceID)
{
    return AsExactly<Light>(FindLoadedObject(instanceID));
}

LightProbeGroup* FindLightProbeGroup(InstanceID instanceID)
{
    return AsExactly<LightProbeGroup>(FindLoadedObject(instanceID));
}

Mesh* GetMeshRendererMesh(Object* object)
{
    MeshRenderer* renderer = AsMeshRenderer(object);
    return renderer != nullptr ? renderer->GetCachedMesh() : nullptr;
}

int32_t FindMetaPass(const SubShader& subShader)
{
    // Runs from the last pass down, so with Meta passes at 1 and 3 the answer is 3. A subshader
    // without passes skips the loop and gives -1.
    for (int32_t i = subShader.GetPassCount() - 1; i >= 0; --i)
        if (subShader.GetPass(i)->GetLightMode() == kPassTypeMeta)
            return i;
    return -1;
}

namespace
{
const SubShader* ActiveSubShader(Material* material)
{
    if (material == nullptr)
        return nullptr;
    Shader* shader = material->GetShader();
    if (shader == nullptr || shader->GetParsedForm() == nullptr)
        return nullptr;
    const ParsedShader& parsed = *shader->GetParsedForm();
    const int32_t index = parsed.GetActiveSubShaderIndex();
    // The active index is checked against the subshader count before use; a negative or too large
    // one counts as no subshader.
    if (index < 0 || index >= parsed.GetSubShaderCount())
        return nullptr;
    return &parsed.GetSubShader(index);
}
}

int32_t FindMetaPass(Material* material)
{
    const SubShader* subShader = ActiveSubShader(material);
    return subShader != nullptr ? FindMetaPass(*subShader) : -1;
}

void FindMetaPassObject(Material* material, ShaderPass*& pass, int32_t& index)
{
    // Both outputs are set before the first early return, so a failed search always leaves null
    // and -1 rather than the caller's old values.
    pass = nullptr;
    index = -1;
    const SubShader* subShader = ActiveSubShader(material);
    if (subShader == nullptr)
        return;
    index = FindMetaPass(*subShader);
    if (index >= 0)
        pass = subShader->GetPass(index);
}

bool IsRealtimeEmissive(const Material& material)
{
    const uint32_t flags = material.GetLightmapFlags();
    // Flags of 1 pass, but 5 fails because the black bit overrides the emissive one.
    return (flags & kGIRealtimeEmissive) != 0 && (flags & kGIEmissionIsBlack) == 0;
}

bool IsBakedEmissive(const Material& material)
{
    const uint32_t flags = material.GetLightmapFlags();
    return (flags & kGIBakedEmissive) != 0 && (flags & kGIEmissionIsBlack) == 0;
}
