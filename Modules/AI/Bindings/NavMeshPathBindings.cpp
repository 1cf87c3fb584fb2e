// Script calls of NavMeshPath: the script object keeps the address of its native path in its
// first field. Destroying the native path clears that field, so a later call finds no path and
// raises NullReferenceException instead of reading freed memory.
#include "Modules/AI/Bindings/NavigationBindings.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptHeldRecords.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"

namespace Tovan
{
namespace
{
// Creates, reads and destroys the native path behind a script NavMeshPath. The constructor hands a
// new path to a shared set of held records, and the calls then reach it through the script
// object's cached pointer. Explicit destruction clears that pointer and takes the record out of
// the set, while paths still held at shutdown are released by the set itself. Corner queries go
// through the navmesh manager and yield no corners when there is none.
NavMeshPath& NativePath(ScriptingObjectPtr self)
{
    NavMeshPath* path = self != nullptr ? static_cast<NavMeshPath*>(GetScriptingObjectCachedPtr(self)) : nullptr;
    if (path == nullptr)
        RaiseNullException();
    return *path;
}

// Takes an untyped pointer because the record set receives it as its deleter; the cast restores
// the type so that the right destructor runs.
void DeleteNavMeshPathRecord(void* path)
{
    TOVAN_DELETE(static_cast<NavMeshPath*>(path), kMemAI);
}

// The constructor, the destroy call and shutdown must all use this one set, or a path could be
// freed twice or not at all.
ScriptHeldRecords& HeldNavMeshPaths() { return ScriptHeldRecordsOf<&DeleteNavMeshPathRecord>(); }

void NavMeshPath_ctor(ScriptingObjectPtr self)
{
    HeldNavMeshPaths().AdoptFor(self, TOVAN_NEW(NavMeshPath, kMemAI)());
}

void NavMeshPath_DestroyNavMeshPath(ScriptingObjectPtr self)
{
    // Unlike NativePath, a missing path is no error here, so destroying twice does nothing the
    // second time.
    NavMeshPath* path = self != nullptr ? static_cast<NavMeshPath*>(GetScriptingObjectCachedPtr(self)) : nullptr;
    if (path == nullptr)
        return;
    // Cleared before the delete, so the script object never points at freed memory.
    SetScriptingObjectCachedPtr(self, nullptr);
    // A path the runtime's shutdown already freed is left alone.
    if (HeldNavMeshPaths().Remove(path))
        DeleteNavMeshPathRecord(path);
}

void NavMeshPath_ClearCornersInternal(ScriptingObjectPtr self) { NativePath(self).polygons.clear(); }
int32_t NavMeshPath_get_status(ScriptingObjectPtr self) { return NativePath(self).status; }

int32_t NavMeshPath_GetCornersNonAlloc(ScriptingObjectPtr self, ScriptingArrayPtr results)
{
    NavMeshPath& path = NativePath(self);
    NavMeshManager* manager = GetNavMeshManager();
    const int32_t length = GetScriptingArrayLength(results);
    // An empty array has no element 0 to take the address of, so it leaves here.
    if (manager == nullptr || length <= 0)
        return 0;
    Vector3f* corners = static_cast<Vector3f*>(GetScriptingArrayElementPtr(results, 0, sizeof(Vector3f)));
    return manager->CalculatePathCorners(corners, length, path);
}

ScriptingArrayPtr NavMeshPath_CalculateCornersInternal(ScriptingObjectPtr self)
{
    NavMeshPath& path = NativePath(self);
    NavMeshManager* manager = GetNavMeshManager();
    // Two more slots than polygons: three polygons give room for five corners, and an empty path
    // still gets two. The same number caps what the manager may write.
    const int maxCorners = int(path.polygons.size()) + 2;
    dynamic_array<Vector3f> corners(size_t(maxCorners), kMemTempAlloc);
    const int count = manager != nullptr ? manager->CalculatePathCorners(corners.data(), maxCorners, path) : 0;
    // Sized by the corners actually found, so script gets no unused tail.
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreVector3), sizeof(Vector3f), count);
    for (int i = 0; i < count; ++i)
        *static_cast<Vector3f*>(GetScriptingArrayElementPtr(array, i, sizeof(Vector3f))) = corners[i];
    return array;
}

#define PATH_CALL(name, function) {"TovanEngine.AI.NavMeshPath::" name, reinterpret_cast<const void*>(function)}
const InternalCallEntry kNavMeshPathCalls[] = {
    PATH_CALL(".ctor", NavMeshPath_ctor),
    PATH_CALL("DestroyNavMeshPath", NavMeshPath_DestroyNavMeshPath),
    PATH_CALL("GetCornersNonAlloc", NavMeshPath_GetCornersNonAlloc),
    PATH_CALL("CalculateCornersInternal", NavMeshPath_CalculateCornersInternal),
    PATH_CALL("ClearCornersInternal", NavMeshPath_ClearCornersInternal),
    PATH_CALL("get_status", NavMeshPath_get_status),
    {nullptr, nullptr},
};
#undef PATH_CALL
}

NavMeshPath& NavMeshPathArgument(ScriptingObjectPtr path)
{
    // Kept apart from NativePath because a bad argument raises a different exception message than
    // a bad self.
    NavMeshPath* native = path != nullptr ? static_cast<NavMeshPath*>(GetScriptingObjectCachedPtr(path)) : nullptr;
    if (native == nullptr)
        RaiseNullReferenceException("(null)");
    return *native;
}

const InternalCallEntry* GetNavMeshPathInternalCalls() { return kNavMeshPathCalls; }
void RegisterNavMeshPathBindings()
{
    RegisterInternalCallBlock(kNavMeshPathCalls);
    // Paths that scripts never destroyed are freed through this registration.
    ReleaseScriptHeldRecordsAtShutdown(HeldNavMeshPaths());
}
} // namespace Tovan
