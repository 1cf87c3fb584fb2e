// The material side of node filling: a renderer's material ids become the materials' shared data
// (one reference each) and custom queues; ids that name no material get the default material.
#include "Runtime/Camera/RenderNodeMaterials.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"

namespace
{
MaterialAcquireResult FillEntry(Material* material, SharedMaterialData* data, RenderNodeMaterial& out)
{
    out.sharedMaterialData = data;
    out.customRenderQueue = material->GetCustomRenderQueue();
    return kMaterialAcquired;
}
}

SharedMaterialData* AcquireDefaultNodeMaterialData()
{
    Material* material = Material::GetDefaultMaterial();
    return material != nullptr ? material->AcquireSharedMaterialData() : nullptr;
}

MaterialAcquireResult AcquireNodeMaterialData(int32_t materialInstanceID, RenderNodeMaterial& out)
{
    Material* material = PPtr<Material>::FromInstanceID(materialInstanceID).Get();
    if (material == nullptr)
        return kMaterialMissing;
    SharedMaterialData* data = material->AcquireSharedMaterialData();
    // A material without a shader to build from draws as the default one.
    return data != nullptr ? FillEntry(material, data, out) : kMaterialMissing;
}

MaterialAcquireResult TryAcquireNodeMaterialDataThreaded(int32_t materialInstanceID, RenderNodeMaterial& out)
{
    Object* object = FindObjectInIdMap(materialInstanceID);
    if (object == nullptr || !object->Is<Material>())
        return kMaterialNotReady;
    Material* material = static_cast<Material*>(object);
    SharedMaterialData* data = material->TryAcquireBuiltSharedData();
    return data != nullptr ? FillEntry(material, data, out) : kMaterialNotReady;
}

void ReleaseNodeMaterialData(SharedMaterialData* data)
{
    if (data != nullptr)
        data->Release();
}
