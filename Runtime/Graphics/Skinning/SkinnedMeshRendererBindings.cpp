// Script entries of skinned mesh renderers. A null or destroyed receiver raises the null-reference
// exception before anything is allocated, since raising unwinds past native frames.
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererBindings.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Modules/EngineLifecycleCallbacks.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Transform.h"

namespace
{
// Resolves the native renderer behind a script object for the entries below; an object of another
// type raises just as a null one does. Control does not come back from the raise, and the
// dereference at the end relies on that.
SkinnedMeshRenderer& Receiver(ScriptingObjectPtr self)
{
    Object* object = GetEngineObjectFromScriptingObject(self);
    if (object == nullptr || !object->Is<SkinnedMeshRenderer>())
        RaiseNullException();
    return static_cast<SkinnedMeshRenderer&>(*object);
}

// The native object of a script argument when it is a T; null for null, destroyed or other kinds.
int32_t SMR_get_quality(ScriptingObjectPtr self) { return Receiver(self).GetQuality(); }
void SMR_set_quality(ScriptingObjectPtr self, int32_t quality) { Receiver(self).SetQuality(quality); }
// Booleans cross the script boundary as a byte: the getters reduce them to 1 or 0, and the setters
// take 2 as well as 1 for true.
uint8_t SMR_get_updateWhenOffscreen(ScriptingObjectPtr self) { return Receiver(self).GetUpdateWhenOffscreen() ? 1 : 0; }
void SMR_set_updateWhenOffscreen(ScriptingObjectPtr self, uint8_t value) { Receiver(self).SetUpdateWhenOffscreen(value != 0); }
uint8_t SMR_get_skinnedMotionVectors(ScriptingObjectPtr self) { return Receiver(self).GetSkinnedMotionVectors() ? 1 : 0; }
void SMR_set_skinnedMotionVectors(ScriptingObjectPtr self, uint8_t value) { Receiver(self).SetSkinnedMotionVectors(value != 0); }

ScriptingObjectPtr SMR_get_rootBone(ScriptingObjectPtr self) { return GetScriptingWrapper(Receiver(self).GetRootBone()); }
void SMR_set_rootBone(ScriptingObjectPtr self, ScriptingObjectPtr bone)
{
    SkinnedMeshRenderer& renderer = Receiver(self);
    renderer.SetRootBone(EngineObjectAs<Transform>(bone));
}

ScriptingObjectPtr SMR_get_sharedMesh(ScriptingObjectPtr self) { return GetScriptingWrapper(Receiver(self).GetMesh()); }
void SMR_set_sharedMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    SkinnedMeshRenderer& renderer = Receiver(self);
    renderer.SetMesh(EngineObjectAs<Mesh>(mesh));
}

// Builds a new script array on each call, so a script that changes an element must assign the
// array back through set_bones for the renderer to see it.
ScriptingArrayPtr SMR_get_bones(ScriptingObjectPtr self)
{
    const dynamic_array<PPtr<Transform>>& bones = Receiver(self).GetBones();
    const int32_t count = int32_t(bones.size());
    ScriptingArrayPtr result = CreateScriptingArray(GetScriptingClassForType(Transform::GetTypeStatic()), int32_t(sizeof(void*)), count);
    for (int32_t i = 0; i < count; ++i)
    {
        // A missing bone reads as null; a stored id is resolved (and loaded) like any reference.
        Transform* bone = bones[size_t(i)];
        SetScriptingArrayObjectElement(result, i, bone != nullptr ? GetScriptingWrapper(bone) : nullptr);
    }
    return result;
}

// Stores bones by instance ID and not by pointer. Slot order is kept: for three elements with a
// null in the middle, three IDs are passed and the third bone stays at index 2. A null array
// counts as length 0 and so passes an empty list.
void SMR_set_bones(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    SkinnedMeshRenderer& renderer = Receiver(self);
    const int32_t count = array != nullptr ? GetScriptingArrayLength(array) : 0;
    // Allocated after the receiver check, because an exception there would skip the destructor
    // that frees this memory.
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    ids.resize_uninitialized(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        ids[size_t(i)] = GetInstanceIDFromScriptingObject(GetScriptingArrayObjectElement(array, i));
    renderer.SetBones(ids.data(), uint32_t(count));
}

void SMR_INTERNAL_get_localBounds(ScriptingObjectPtr self, AABB* out)
{
    // The bounds are read before the null test, so a dead receiver raises even when there is
    // nowhere to write the result.
    AABB bounds = Receiver(self).GetLocalAABB();
    if (out != nullptr)
        *out = bounds;
}

void SMR_INTERNAL_set_localBounds(ScriptingObjectPtr self, const AABB* value)
{
    SkinnedMeshRenderer& renderer = Receiver(self);
    if (value != nullptr)
        renderer.SetLocalAABB(*value);
}

void SMR_BakeMesh(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    SkinnedMeshRenderer& renderer = Receiver(self);
    Mesh* target = EngineObjectAs<Mesh>(mesh);
    // Baking needs a mesh to write into, so a null target raises here, while set_sharedMesh passes
    // a null mesh on.
    if (target == nullptr)
        RaiseNullException();
    renderer.BakeMesh(target);
}

float SMR_GetBlendShapeWeight(ScriptingObjectPtr self, int32_t index) { return Receiver(self).GetBlendShapeWeight(index); }
void SMR_SetBlendShapeWeight(ScriptingObjectPtr self, int32_t index, float weight) { Receiver(self).SetBlendShapeWeight(index, weight); }

// One name gives both halves of a row: SMR_CALL(get_quality) pairs the string ending in
// ::get_quality with the function SMR_get_quality. Renaming a function therefore changes the
// script entry it answers to.
#define SMR_CALL(name) {"TovanEngine.SkinnedMeshRenderer::" #name, reinterpret_cast<const void*>(SMR_##name)}
// The table is handed over without a separate count and closes with a null pair, so new rows go
// above that pair.
const InternalCallEntry kSkinnedMeshRendererCalls[] = {
    SMR_CALL(get_quality),          SMR_CALL(set_quality),          SMR_CALL(get_updateWhenOffscreen),
    SMR_CALL(set_updateWhenOffscreen), SMR_CALL(get_skinnedMotionVectors), SMR_CALL(set_skinnedMotionVectors),
    SMR_CALL(get_rootBone),         SMR_CALL(set_rootBone),         SMR_CALL(get_sharedMesh),
    SMR_CALL(set_sharedMesh),       SMR_CALL(get_bones),            SMR_CALL(set_bones),
    SMR_CALL(INTERNAL_get_localBounds), SMR_CALL(INTERNAL_set_localBounds), SMR_CALL(BakeMesh),
    SMR_CALL(GetBlendShapeWeight),  SMR_CALL(SetBlendShapeWeight),
    {nullptr, nullptr},
};
#undef SMR_CALL
}

void RegisterSkinnedMeshRendererBindings()
{
    RegisterInternalCallBlock(kSkinnedMeshRendererCalls);
}

// Installing queues the function and registers nothing yet. The removal must name the same
// function to match it.
void InstallSkinningBindingBlocks() { AddBindingBlockRegistration(&RegisterSkinnedMeshRendererBindings); }
void RemoveSkinningBindingBlocks() { RemoveBindingBlockRegistration(&RegisterSkinnedMeshRendererBindings); }
