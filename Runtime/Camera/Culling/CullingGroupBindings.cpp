// Script calls of CullingGroup, a handle class: the managed object's native-pointer field keeps the
// group's handle in the culling groups' table, never its address, so a call on a disposed group
// raises NullReferenceException instead of reaching freed memory. Every check runs before anything
// changes, since raising unwinds past native frames.
//
// The table is shared with the finalizer thread (FinalizerFailure) and takes a lock; the group a
// finalizer finds undisposed is only queued there, and the main thread destroys it between culls.
#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Core/Containers/ScriptHandleTable.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
// Sixteen bytes, four floats. CG_SetBoundingSpheres compares the managed array's element size with
// it before reading the elements as CullingGroupSphere.
const int32_t kSphereElementSize = int32_t(sizeof(CullingGroupSphere));

// Held around every use of the table and released before any raise: a raise skips the rest of the
// native frame, so a lock still held would block the finalizer thread and the next call.
Mutex s_HandleMutex;
// Built on the first call, which like the later ones happens under s_HandleMutex.
ScriptHandleTable& Handles()
{
    static ScriptHandleTable s_Table(kMemCulling);
    return s_Table;
}

// The cached pointer is a number here, cast back to a handle and never dereferenced. A null script
// object gives the null handle, so Resolve and Detach need no separate check.
ScriptHandle HandleOf(ScriptingObjectPtr self)
{
    return self != nullptr ? ScriptHandle(reinterpret_cast<uintptr_t>(GetScriptingObjectCachedPtr(self))) : kNullScriptHandle;
}

// Callers learn of a failure only from a null group; the status is dropped. The pointer stays
// usable after the unlock because the finalizer thread only queues groups, and the main thread,
// where the script calls run, destroys them.
CullingGroup* Resolve(ScriptHandle handle)
{
    ScriptHandleStatus status;
    s_HandleMutex.Lock();
    CullingGroup* group = static_cast<CullingGroup*>(Handles().Resolve(handle, status));
    s_HandleMutex.Unlock();
    return group;
}

// Takes the group out of the table and the managed object; null when it has none.
CullingGroup* Detach(ScriptingObjectPtr self)
{
    const ScriptHandle handle = HandleOf(self);
    if (handle == kNullScriptHandle)
        return nullptr;
    ScriptHandleStatus status;
    // Lookup and release share one lock, so when two threads detach the same object only one gets
    // the group, and that caller must see to its destruction.
    s_HandleMutex.Lock();
    CullingGroup* group = static_cast<CullingGroup*>(Handles().Resolve(handle, status));
    (void)Handles().Release(handle);
    s_HandleMutex.Unlock();
    // With the handle gone from the object, a later Dispose or finalizer call finds no group and
    // destroys nothing twice.
    SetScriptingObjectCachedPtr(self, nullptr);
    return group;
}

// Resolve has let go of the mutex before the raise. The reference is good for the current call
// only, since a later Dispose can destroy the group.
CullingGroup& GroupOrRaise(ScriptingObjectPtr self)
{
    CullingGroup* group = Resolve(HandleOf(self));
    if (group == nullptr)
        RaiseNullReferenceException("%s", "");
    return *group;
}

void CG_Init(ScriptingObjectPtr self)
{
    if (self == nullptr)
        RaiseNullReferenceException("%s", "");
    // The constructor already puts the group among the enabled ones, so it takes part in the next
    // cull without a set_enabled call.
    CullingGroup* group = TOVAN_NEW(CullingGroup, kMemCulling)(self);
    s_HandleMutex.Lock();
    const ScriptHandle handle = Handles().Register(group);
    s_HandleMutex.Unlock();
    // The group is deleted before the raise, which would skip any clean-up after it. Its
    // destructor also leaves the enabled groups, where the next cull would otherwise still process
    // it.
    if (handle == kNullScriptHandle)
    {
        TOVAN_DELETE(group, kMemCulling);
        RaiseNullReferenceException("%s", "");
    }
    SetScriptingObjectCachedPtr(self, reinterpret_cast<void*>(uintptr_t(handle)));
}

void CG_Dispose(ScriptingObjectPtr self)
{
    // An object already disposed has no group left, so a repeated Dispose does nothing instead of
    // raising.
    if (CullingGroup* group = Detach(self))
        DestroyCullingGroup(group);
}

// The finalizer thread: culling jobs may be reading the enabled groups, so the group only waits
// for the main thread here.
void CG_FinalizerFailure(ScriptingObjectPtr self)
{
    ErrorString("Culling group was not disposed. You have to call Dispose explicitly from the main thread. This will likely result in a crash.");
    if (CullingGroup* group = Detach(self))
        QueueCullingGroupForDestruction(group);
}

uint8_t CG_get_enabled(ScriptingObjectPtr self) { return GroupOrRaise(self).IsEnabled() ? 1 : 0; }
void CG_set_enabled(ScriptingObjectPtr self, uint8_t enabled) { GroupOrRaise(self).SetEnabled(enabled != 0); }

ScriptingObjectPtr CG_get_targetCamera(ScriptingObjectPtr self)
{
    const int32_t camera = GroupOrRaise(self).GetTargetCamera();
    return camera != 0 ? InstanceIDToScriptingObject(InstanceID(camera)) : nullptr;
}

// Only the instance ID is kept, so the group holds no reference that would keep the camera alive;
// each cull compares this number with its own camera's ID.
void CG_set_targetCamera(ScriptingObjectPtr self, ScriptingObjectPtr camera)
{
    GroupOrRaise(self).SetTargetCamera(int32_t(GetInstanceIDFromScriptingObject(camera)));
}

// A null array takes the spheres away from the group. For any other, the element size is checked
// before the group is changed, so a refused array leaves the previous one in place.
void CG_SetBoundingSpheres(ScriptingObjectPtr self, ScriptingArrayPtr array)
{
    CullingGroup& group = GroupOrRaise(self);
    if (array == nullptr)
    {
        group.SetBoundingSpheres(nullptr, 0, nullptr);
        return;
    }
    ScriptingObjectPtr object = reinterpret_cast<ScriptingObjectPtr>(array);
    if (GetScriptingArrayElementSizeOfArrayClass(GetScriptingObjectClass(object)) != kSphereElementSize)
        RaiseArgumentException("Bounding spheres must be an array of BoundingSphere");
    // The count comes from the array itself, never from the script.
    const int32_t length = GetScriptingArrayLength(array);
    CullingGroupSphere* first = static_cast<CullingGroupSphere*>(GetScriptingArrayElementPtr(array, 0, kSphereElementSize));
    // The array object goes along for the group to pin, because `first` points into managed
    // memory.
    group.SetBoundingSpheres(first, uint32_t(length > 0 ? length : 0), object);
}

void CG_SetBoundingSphereCount(ScriptingObjectPtr self, int32_t count) { GroupOrRaise(self).SetBoundingSphereCount(count); }
void CG_EraseSwapBack(ScriptingObjectPtr self, int32_t index) { GroupOrRaise(self).EraseSwapBack(index); }

// A null array and an empty one both arrive as null with count 0, which clears the distances.
void CG_SetBoundingDistances(ScriptingObjectPtr self, ScriptingArrayPtr distances)
{
    CullingGroup& group = GroupOrRaise(self);
    const int32_t count = distances != nullptr ? GetScriptingArrayLength(distances) : 0;
    const float* values = count > 0 ? static_cast<const float*>(GetScriptingArrayElementPtr(distances, 0, int32_t(sizeof(float)))) : nullptr;
    group.SetBoundingDistances(values, count);
}

// Registered as SetDistanceReferencePoint; the call that takes a point has the INTERNAL_CALL_
// prefix instead. Only the ID is stored, and the position is looked up at each cull while the
// group has distances.
void CG_SetDistanceReferenceTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    GroupOrRaise(self).SetReferenceTransform(int32_t(GetInstanceIDFromScriptingObject(transform)));
}

void CG_SetDistanceReferencePoint(ScriptingObjectPtr self, const Vector3f* point)
{
    CullingGroup& group = GroupOrRaise(self);
    RaiseNullReferenceIfNull(point);
    group.SetReferencePoint(*point);
}

// The negative test comes first, so index -1 raises the range exception even on a disposed group.
// The upper limit is the active count, not the array's length: with 100 elements and a count of
// 10, index 10 raises.
CullingGroup& SphereGroupOrRaise(ScriptingObjectPtr self, int32_t index)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("Sphere index is out of range.");
    CullingGroup& group = GroupOrRaise(self);
    if (uint32_t(index) >= group.GetSphereCount())
        RaiseIndexOutOfRangeException("Sphere index is out of range.");
    return group;
}

// Reads the state byte as the last cull left it, so a sphere moved since then still gives its old
// answer. A byte of 0x83 means visible and, for CG_GetDistance, band 3.
uint8_t CG_IsVisible(ScriptingObjectPtr self, int32_t index)
{
    return (SphereGroupOrRaise(self, index).GetState(uint32_t(index)) & kCullingGroupVisibleBit) != 0 ? 1 : 0;
}

int32_t CG_GetDistance(ScriptingObjectPtr self, int32_t index)
{
    return SphereGroupOrRaise(self, index).GetState(uint32_t(index)) & kCullingGroupBandMask;
}

int32_t CG_QueryIndices(ScriptingObjectPtr self, uint8_t visible, int32_t band, int32_t options, ScriptingArrayPtr result, int32_t first)
{
    if (first < 0)
        RaiseIndexOutOfRangeException("firstIndex must not be negative.");
    const CullingGroup& group = GroupOrRaise(self);
    const int32_t length = result != nullptr ? GetScriptingArrayLength(result) : 0;
    int32_t* indices = result != nullptr && length > 0 ? static_cast<int32_t*>(GetScriptingArrayElementPtr(result, 0, int32_t(sizeof(int32_t)))) : nullptr;
    // An empty array must stop here: its null pointer would look like no array at all, and the
    // scan would run without the length limit.
    if (result != nullptr && indices == nullptr)
        return 0;
    return group.QueryIndices(visible != 0, band, options, indices, length, first);
}

#define CG_CALL(name, function) {"TovanEngine.CullingGroup::" name, reinterpret_cast<const void*>(function)}
// The casts drop each function's signature, so a parameter list that differs from the script's
// declaration goes unnoticed at build time. The null entry ends the table, since
// RegisterInternalCallBlock receives no count.
const InternalCallEntry kCullingGroupCalls[] = {
    CG_CALL("Dispose", CG_Dispose),
    CG_CALL("FinalizerFailure", CG_FinalizerFailure),
    CG_CALL("get_enabled", CG_get_enabled),
    CG_CALL("set_enabled", CG_set_enabled),
    CG_CALL("get_targetCamera", CG_get_targetCamera),
    CG_CALL("set_targetCamera", CG_set_targetCamera),
    CG_CALL("SetBoundingSpheres", CG_SetBoundingSpheres),
    CG_CALL("SetBoundingSphereCount", CG_SetBoundingSphereCount),
    CG_CALL("EraseSwapBack", CG_EraseSwapBack),
    CG_CALL("SetBoundingDistances", CG_SetBoundingDistances),
    CG_CALL("SetDistanceReferencePoint", CG_SetDistanceReferenceTransform),
    CG_CALL("INTERNAL_CALL_SetDistanceReferencePoint", CG_SetDistanceReferencePoint),
    CG_CALL("QueryIndices", CG_QueryIndices),
    CG_CALL("GetDistance", CG_GetDistance),
    CG_CALL("IsVisible", CG_IsVisible),
    CG_CALL("Init", CG_Init),
    {nullptr, nullptr},
};
#undef CG_CALL
}

void SendCullingGroupEventsToScript(CullingGroup& group, const CullingGroupEvent* events, int32_t count)
{
    // The group holds its script object weakly, so a collected object gives null here and the
    // events are dropped.
    ScriptingObjectPtr target = static_cast<ScriptingObjectPtr>(group.GetScriptObject());
    if (target == nullptr || GetCoreScriptingClassesIfBuilt() == nullptr)
        return;
    // Without an exception slot the invocation logs a managed exception itself.
    CoreCullingGroupSendEvents::Invoke(target, const_cast<CullingGroupEvent*>(events), count);
}

void RegisterCullingGroupBindings()
{
    RegisterInternalCallBlock(kCullingGroupCalls);
}
