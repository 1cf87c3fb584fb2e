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
// The reference already taken on data passes to the entry; nothing is retained here.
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
    // Takes the entry's reference, building the shared data first if needed.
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
    // Yields null instead of building, which sends the renderer back to the main-thread fill.
    SharedMaterialData* data = material->TryAcquireBuiltSharedData();
    return data != nullptr ? FillEntry(material, data, out) : kMaterialNotReady;
}

// For ids 7, 7, 7, 9 the first 7 goes through the map and takes its own reference, the next two
// only raise count to 2, and the look-up of 9 adds both at once.
MaterialAcquireResult TryAcquireNodeMaterialDataThreaded(int32_t materialInstanceID, RenderNodeMaterial& out, NodeMaterialRun& run)
{
    // The null test keeps an empty run, or one whose last look-up failed, from matching.
    if (materialInstanceID == run.materialInstanceID && run.entry.sharedMaterialData != nullptr)
    {
        out.sharedMaterialData = run.entry.sharedMaterialData;
        out.customRenderQueue = run.entry.customRenderQueue;
        ++run.count;
        return kMaterialAcquired;
    }
    // Must come before the entry is overwritten, because the pending count belongs to the material
    // kept until now.
    run.Flush();
    const MaterialAcquireResult result = TryAcquireNodeMaterialDataThreaded(materialInstanceID, out);
    // A failed look-up empties the run, so the same id is tried through the map again next time.
    run.materialInstanceID = result == kMaterialAcquired ? materialInstanceID : kInstanceIDNone;
    run.entry.sharedMaterialData = result == kMaterialAcquired ? out.sharedMaterialData : nullptr;
    run.entry.customRenderQueue = result == kMaterialAcquired ? out.customRenderQueue : -1;
    return result;
}

void NodeMaterialRun::Flush()
{
    if (count != 0)
        entry.sharedMaterialData->Retain(count);
    // Zeroing makes a second flush harmless. The kept entry stays, so the run can go on matching
    // the same id.
    count = 0;
}

void ReleaseNodeMaterialData(SharedMaterialData* data, int32_t count)
{
    // A null pointer comes from an entry filled while there was no default material.
    if (data != nullptr)
        data->Release(count);
}
