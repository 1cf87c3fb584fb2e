// Script calls that combine meshes: Mesh.CombineMeshes, the two halves of static batching and the
// mesh lookup of CombineInstance. Elements arrive as fixed-size records holding mesh instance ids.
// Raising a script exception unwinds past native frames without running destructors, so the
// receiver is refused only once the list of records is gone.
#include "Runtime/Graphics/Mesh/MeshCombine.h"
#include "Runtime/Graphics/MeshScripting/MeshReceiver.h"
#include "Runtime/Graphics/MeshScripting/MeshScriptingWiring.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/PPtr.h"

namespace
{
// Bytes of the array's elements, null for a null or empty array.
const uint8_t* ElementBytes(ScriptingArrayPtr array, size_t elementSize, size_t& count)
{
    // Set for a null array as well, so callers can rely on the count even when the returned
    // pointer is null.
    count = array != nullptr ? size_t(GetScriptingArrayLength(array)) : 0;
    return count != 0 ? static_cast<const uint8_t*>(GetScriptingArrayElementPtr(array, 0, int32_t(elementSize))) : nullptr;
}

void Mesh_CombineMeshes(ScriptingObjectPtr self, ScriptingArrayPtr combine, uint8_t mergeSubMeshes, uint8_t useMatrices, uint8_t hasLightmapData)
{
    // Kept outside the block so that the null test can wait until the block's end has freed the
    // list of records.
    Mesh* target = nullptr;
    {
        size_t count = 0;
        const uint8_t* elements = ElementBytes(combine, kScriptCombineInstanceSize, count);
        dynamic_array<CombineInstance> instances(kMemTempAlloc);
        // The slots start without values, which is fine only because the loop below hands each one
        // to the record reader before the list is used.
        instances.resize_uninitialized(count);
        for (size_t i = 0; i < count; ++i)
            ReadScriptCombineInstance(elements + i * kScriptCombineInstanceSize, hasLightmapData != 0, instances[i]);
        target = EngineObjectAs<Mesh>(self);
        // Skipped for a receiver without a mesh; the records have been read by then, but nothing
        // is combined.
        if (target != nullptr)
            CombineMeshes(*target, instances.data(), count, mergeSubMeshes != 0, useMatrices != 0);
    }
    if (target == nullptr)
        RaiseNullException();
}

ScriptingObjectPtr StaticBatchingHelper_InternalCombineVertices(ScriptingArrayPtr meshes, ScriptingStringPtr meshName)
{
    // The name string ends with the block, so it is already released when the script wrapper is
    // fetched.
    Mesh* combined = nullptr;
    {
        size_t count = 0;
        const uint8_t* elements = ElementBytes(meshes, kMeshInstanceSize, count);
        const core::string name = meshName != nullptr ? ScriptingStringToUtf8(meshName) : core::string();
        combined = InternalCombineVertices(elements, count, name.c_str());
    }
    return GetScriptingWrapper(combined);
}

void StaticBatchingHelper_InternalCombineIndices(ScriptingArrayPtr submeshes, ScriptingObjectPtr combinedMesh)
{
    Mesh* combined = EngineObjectAs<Mesh>(combinedMesh);
    // A missing target ends the call quietly, whereas Mesh.CombineMeshes raises for it.
    if (combined == nullptr)
        return;
    size_t count = 0;
    // The records are handed on as raw bytes, so the size constant must match the layout of the
    // script's struct.
    const uint8_t* elements = ElementBytes(submeshes, kSubMeshInstanceSize, count);
    InternalCombineIndices(elements, count, *combined);
}

ScriptingObjectPtr CombineInstanceHelper_GetMesh(int32_t instanceID)
{
    // The id for no mesh answers null at once, without resolving a reference.
    if (instanceID == kInstanceIDNone)
        return nullptr;
    return GetScriptingWrapper(PPtr<Mesh>::FromInstanceID(instanceID).Get());
}

// Names are written out in full because the entries belong to several script classes. The null
// pair ends the table.
const InternalCallEntry kMeshCombineCalls[] = {
    {"TovanEngine.CombineInstanceHelper::GetMesh", reinterpret_cast<const void*>(CombineInstanceHelper_GetMesh)},
    {"TovanEngine.Mesh::CombineMeshes", reinterpret_cast<const void*>(Mesh_CombineMeshes)},
    {"TovanEngine.StaticBatchingHelper::InternalCombineVertices", reinterpret_cast<const void*>(StaticBatchingHelper_InternalCombineVertices)},
    {"TovanEngine.StaticBatchingHelper::InternalCombineIndices", reinterpret_cast<const void*>(StaticBatchingHelper_InternalCombineIndices)},
    {nullptr, nullptr},
};
}

void RegisterMeshCombineBindings()
{
    RegisterInternalCallBlock(kMeshCombineCalls);
}
