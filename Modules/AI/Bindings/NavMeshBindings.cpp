// Script calls of NavMeshData and of the NavMesh statics: queries through the navmesh manager,
// data and links added and removed by scripts, the crowd settings, and the project's areas and
// agent types. Vectors, quaternions and records travel by address.
#include <algorithm>
#include <cstring>
#include "Modules/AI/Bindings/AIModuleScriptingClasses.h"
#include "Modules/AI/Bindings/NavigationBindings.h"
#include "Modules/AI/NavMeshData.h"
#include "Modules/AI/NavMeshManager.h"
#include "Modules/AI/NavMeshProjectSettings.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingDomainClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace Tovan
{
// CopySettingsOut writes a whole record through the script's pointer, so this size has to agree
// with the script struct. CheckAIModuleRecordLayouts compares the same 56 with the managed side at
// run time.
static_assert(sizeof(NavMeshBuildSettings) == 56, "the script record");

namespace
{
// May be null, so each call below tests it first and falls back to false, 0, null or doing
// nothing.
NavMeshManager* Manager() { return GetNavMeshManager(); }

// The mask is reinterpreted bit by bit: a script's -1 becomes 0xFFFFFFFF, which selects all 32
// bits. Area costs keep whatever QueryFilter's constructor gives them, and the path calls
// overwrite them afterwards.
QueryFilter FilterFor(int32_t agentTypeID, int32_t areaMask)
{
    QueryFilter filter;
    filter.areaMask = uint32_t(areaMask);
    filter.agentTypeID = agentTypeID;
    return filter;
}

// Callers resolve the data before they look at the manager, so a bad argument shows up even when
// there is no manager.
NavMeshData& DataArgument(ScriptingObjectPtr data) { return BoundSelf<NavMeshData>(data); }

// An id of 0 stands for "no owner" and becomes a null object without a lookup.
ScriptingObjectPtr OwnerObject(InstanceID id) { return id != 0 ? InstanceIDToScriptingObject(id) : nullptr; }

// ---- NavMeshData ----

void Data_Internal_Create(ScriptingObjectPtr self, int32_t agentTypeID)
{
    // The order matters: Reset runs before the agent type is stored, so it can't overwrite it, and
    // the script object is tied to the native one before AwakeFromLoad runs on the finished
    // object.
    NavMeshData* data = NewObject<NavMeshData>();
    data->Reset();
    data->m_AgentTypeID = agentTypeID;
    CreateScriptingWrapperLocked(self, data);
    data->AwakeFromLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
}
void Data_get_sourceBounds(ScriptingObjectPtr self, AABB* out) { *out = BoundSelf<NavMeshData>(self).m_SourceBounds; }
void Data_get_position(ScriptingObjectPtr self, Vector3f* out) { *out = BoundSelf<NavMeshData>(self).m_Position; }
void Data_set_position(ScriptingObjectPtr self, const Vector3f* value) { BoundSelf<NavMeshData>(self).m_Position = *value; }
void Data_get_rotation(ScriptingObjectPtr self, Quaternionf* out) { *out = BoundSelf<NavMeshData>(self).m_Rotation; }
void Data_set_rotation(ScriptingObjectPtr self, const Quaternionf* value) { BoundSelf<NavMeshData>(self).m_Rotation = *value; }

// ---- Queries ----

bool NavMesh_Raycast(const Vector3f* source, const Vector3f* target, NavMeshQueryHit* hit, int32_t areaMask)
{
    // Calls without a filter pass -1 as the agent type, where the Filter versions pass the
    // script's own. Without a manager the test stops early and the hit record isn't written.
    return Manager() != nullptr && Manager()->Raycast(hit, *source, *target, FilterFor(-1, areaMask));
}
bool NavMesh_RaycastFilter(const Vector3f* source, const Vector3f* target, NavMeshQueryHit* hit, int32_t agentTypeID, int32_t areaMask)
{
    return Manager() != nullptr && Manager()->Raycast(hit, *source, *target, FilterFor(agentTypeID, areaMask));
}
bool NavMesh_FindClosestEdge(const Vector3f* position, NavMeshQueryHit* hit, int32_t areaMask)
{
    return Manager() != nullptr && Manager()->FindClosestEdge(hit, *position, FilterFor(-1, areaMask));
}
bool NavMesh_FindClosestEdgeFilter(const Vector3f* position, NavMeshQueryHit* hit, int32_t agentTypeID, int32_t areaMask)
{
    return Manager() != nullptr && Manager()->FindClosestEdge(hit, *position, FilterFor(agentTypeID, areaMask));
}
bool NavMesh_SamplePosition(const Vector3f* source, NavMeshQueryHit* hit, int32_t areaMask, float maxDistance)
{
    // The script call gives the mask before the distance, while SamplePosition takes the filter
    // built from the mask as its third argument and the distance as its last.
    return Manager() != nullptr && Manager()->SamplePosition(hit, *source, FilterFor(-1, areaMask), maxDistance);
}
bool NavMesh_SamplePositionFilter(const Vector3f* source, NavMeshQueryHit* hit, int32_t agentTypeID, int32_t areaMask, float maxDistance)
{
    return Manager() != nullptr && Manager()->SamplePosition(hit, *source, FilterFor(agentTypeID, areaMask), maxDistance);
}
bool NavMesh_CalculatePathInternal(const Vector3f* source, const Vector3f* target, int32_t areaMask, ScriptingObjectPtr path)
{
    // The path argument is resolved before the manager is tested, so both path calls treat a bad
    // path the same way with or without a manager.
    NavMeshPath& native = NavMeshPathArgument(path);
    QueryFilter filter = FilterFor(-1, areaMask);
    // The costs are read from the project on every call, so a change made through
    // NavMesh_SetAreaCost counts from the next path on. Without project settings the filter keeps
    // its default costs.
    if (const NavMeshProjectSettings* project = GetNavMeshProjectSettings())
        for (int area = 0; area < kNavMeshMaxAreas; ++area)
            filter.areaCost[area] = project->GetAreaCost(unsigned(area));
    // CalculatePolygonPath returns a number, and the script is told of success only when it is
    // above zero.
    return Manager() != nullptr && Manager()->CalculatePolygonPath(&native, *source, *target, filter) > 0;
}
bool NavMesh_CalculatePathFilterInternal(const Vector3f* source, const Vector3f* target, ScriptingObjectPtr path, int32_t agentTypeID,
    int32_t areaMask, ScriptingArrayPtr costs)
{
    NavMeshPath& native = NavMeshPathArgument(path);
    QueryFilter filter = FilterFor(agentTypeID, areaMask);
    // The costs come from the script and not from the project. The count is capped at
    // kNavMeshMaxAreas so that a long array can't write past areaCost. A short one leaves the
    // remaining areas at the filter's defaults: three costs set areas 0, 1 and 2 only.
    const int32_t count = std::min(GetScriptingArrayLength(costs), int32_t(kNavMeshMaxAreas));
    for (int32_t area = 0; area < count; ++area)
        filter.areaCost[area] = *static_cast<const float*>(GetScriptingArrayElementPtr(costs, area, sizeof(float)));
    return Manager() != nullptr && Manager()->CalculatePolygonPath(&native, *source, *target, filter) > 0;
}

// The elements are plain values without references, so one memcpy fills the array. An empty input
// gives an array of length zero, not null, and skips the copy because there is no element 0 to
// point at.
ScriptingArrayPtr VectorArray(const dynamic_array<Vector3f>& values)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetCoreScriptingClasses().Class(kCoreVector3), sizeof(Vector3f), int32_t(values.size()));
    if (!values.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(Vector3f)), values.data(), values.size() * sizeof(Vector3f));
    return array;
}

// Works like VectorArray, with the runtime's Int32 class as the element type.
ScriptingArrayPtr IntArray(const dynamic_array<int32_t>& values)
{
    ScriptingArrayPtr array = CreateScriptingArray(GetCommonScriptingClasses().Class(kCommonInt32), sizeof(int32_t), int32_t(values.size()));
    if (!values.empty())
        std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(int32_t)), values.data(), values.size() * sizeof(int32_t));
    return array;
}

// Without a manager the script still gets an object with three empty arrays. Null comes back only
// when the triangulation class wasn't found.
ScriptingObjectPtr NavMesh_TriangulateInternal()
{
    NavMeshTriangulationData triangulation;
    if (Manager() != nullptr)
        Manager()->Triangulate(&triangulation);
    ScriptingClassPtr klass = GetAIModuleScriptingClasses().triangulationClass;
    if (klass == nullptr)
        return nullptr;
    ScriptingObjectPtr result = CreateScriptingObject(klass);
    // The fields are written by position right after the object header, so the managed class has
    // to begin with the vertices, indices and areas references in this order. The size check in
    // kRecordSizes doesn't list this class, so a change to it must be matched here by hand.
    ScriptingObjectPtr* fields = reinterpret_cast<ScriptingObjectPtr*>(static_cast<char*>(static_cast<void*>(result)) + kScriptingObjectHeaderSize);
    StoreScriptingReference(&fields[0], reinterpret_cast<ScriptingObjectPtr>(VectorArray(triangulation.vertices)));
    StoreScriptingReference(&fields[1], reinterpret_cast<ScriptingObjectPtr>(IntArray(triangulation.indices)));
    StoreScriptingReference(&fields[2], reinterpret_cast<ScriptingObjectPtr>(IntArray(triangulation.areas)));
    return result;
}

// Hands back two arrays through the caller's references and leaves out the areas. It needs no
// class lookup, so it doesn't depend on triangulationClass.
void NavMesh_Triangulate(ScriptingArrayPtr* vertices, ScriptingArrayPtr* indices)
{
    NavMeshTriangulationData triangulation;
    if (Manager() != nullptr)
        Manager()->Triangulate(&triangulation);
    StoreScriptingReference(vertices, reinterpret_cast<ScriptingObjectPtr>(VectorArray(triangulation.vertices)));
    StoreScriptingReference(indices, reinterpret_cast<ScriptingObjectPtr>(IntArray(triangulation.indices)));
}

// Kept for old scripts: links are made by the components and the data, never by these calls.
void NavMesh_AddOffMeshLinks() {}
void NavMesh_RestoreNavMesh() {}

// ---- Settings ----

void NavMesh_SetAreaCost(int32_t area, float cost)
{
    // The cast turns a negative area into a large unsigned number, -1 into 4294967295, so range
    // handling rests with the project settings' own functions. Without settings the cost is
    // dropped.
    if (NavMeshProjectSettings* project = GetNavMeshProjectSettings())
        project->SetAreaCost(unsigned(area), cost);
}
float NavMesh_GetAreaCost(int32_t area)
{
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    // A result of 0 can therefore mean that there are no project settings.
    return project != nullptr ? project->GetAreaCost(unsigned(area)) : 0.0f;
}
int32_t NavMesh_GetAreaFromName(ScriptingStringPtr name)
{
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    // Missing settings give -1, which can't be mistaken for area 0.
    return project != nullptr ? project->GetAreaFromName(ScriptingStringToUtf8(name)) : -1;
}
void NavMesh_SetAvoidancePredictionTime(float t)
{
    // Without a manager the value is dropped and not kept for later, and the getter then returns
    // 0. The pathfinding iterations below follow the same rule.
    if (Manager() != nullptr)
        Manager()->SetAvoidancePredictionTime(t);
}
float NavMesh_GetAvoidancePredictionTime() { return Manager() != nullptr ? Manager()->GetAvoidancePredictionTime() : 0.0f; }
void NavMesh_SetPathfindingIterationsPerFrame(int32_t n)
{
    if (Manager() != nullptr)
        Manager()->SetPathfindingIterationsPerFrame(n);
}
int32_t NavMesh_GetPathfindingIterationsPerFrame() { return Manager() != nullptr ? Manager()->GetPathfindingIterationsPerFrame() : 0; }

// Writes the script's record in full in both cases, so it never keeps old bytes. A null source
// gives default settings with agent type -1, by which a script can tell that nothing was found.
void CopySettingsOut(const NavMeshBuildSettings* settings, NavMeshBuildSettings* out)
{
    if (settings != nullptr)
    {
        *out = *settings;
        return;
    }
    *out = NavMeshBuildSettings();
    out->agentTypeID = -1;
}
void NavMesh_CreateSettings(NavMeshBuildSettings* out)
{
    // The new settings are copied out at once. The script holds only that copy, so changing its
    // fields doesn't reach the project's entry.
    NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    CopySettingsOut(project != nullptr ? &project->CreateSettings() : nullptr, out);
}
void NavMesh_RemoveSettings(int32_t agentTypeID)
{
    if (NavMeshProjectSettings* project = GetNavMeshProjectSettings())
        project->RemoveSettings(agentTypeID);
}
void NavMesh_GetSettingsByID(int32_t agentTypeID, NavMeshBuildSettings* out)
{
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    // An unknown ID and missing project settings both end up as null here, so the script sees the
    // same -1 record for either.
    CopySettingsOut(project != nullptr ? project->GetSettingsByID(agentTypeID) : nullptr, out);
}
int32_t NavMesh_GetSettingsCount()
{
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    // With no settings the count is 0, so a script loop over the indices doesn't run at all.
    return project != nullptr ? project->GetSettingsCount() : 0;
}
void NavMesh_GetSettingsByIndex(int32_t index, NavMeshBuildSettings* out)
{
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    CopySettingsOut(project != nullptr ? project->GetSettingsByIndex(index) : nullptr, out);
}
ScriptingStringPtr NavMesh_GetSettingsNameFromID(int32_t agentTypeID)
{
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    // The name is a pointer into the project settings and may be null. The fallback below keeps a
    // null pointer from reaching CreateScriptingString.
    const core::string* name = project != nullptr ? project->GetSettingsNameFromID(agentTypeID) : nullptr;
    return CreateScriptingString(name != nullptr ? name->c_str() : "");
}

// ---- Data and links ----

bool NavMesh_IsValidNavMeshDataHandle(int32_t handle) { return Manager() != nullptr && Manager()->IsValidSurface(handle); }
// Link handles are unsigned in the manager and signed in scripts. The casts keep the bits, so
// 0x80000001 appears in a script as -2147483647 and comes back unchanged. Scripts should therefore
// not take a negative link handle for an invalid one.
bool NavMesh_IsValidLinkHandle(int32_t handle) { return Manager() != nullptr && Manager()->IsValidLinkHandle(uint32_t(handle)); }
// Null can mean that there is no manager or that the stored owner id is 0.
ScriptingObjectPtr NavMesh_InternalGetOwner(int32_t handle) { return Manager() != nullptr ? OwnerObject(Manager()->GetSurfaceOwner(handle)) : nullptr; }
bool NavMesh_InternalSetOwner(int32_t handle, int32_t owner) { return Manager() != nullptr && Manager()->SetSurfaceOwner(handle, owner); }
ScriptingObjectPtr NavMesh_InternalGetLinkOwner(int32_t handle)
{
    // The cast undoes the one in NavMesh_AddLinkInternal. Data handles stay signed throughout and
    // need none.
    return Manager() != nullptr ? OwnerObject(Manager()->GetLinkOwner(uint32_t(handle))) : nullptr;
}
bool NavMesh_InternalSetLinkOwner(int32_t handle, int32_t owner) { return Manager() != nullptr && Manager()->SetLinkOwner(uint32_t(handle), owner); }
int32_t NavMesh_AddNavMeshDataInternal(ScriptingObjectPtr data)
{
    NavMeshData& native = DataArgument(data);
    // Uses the position and rotation stored in the data itself, the ones Data_set_position and
    // Data_set_rotation write. A handle of 0 is returned when there is no manager.
    return Manager() != nullptr ? Manager()->AddNavMeshDataAtOwnTransform(&native) : 0;
}
int32_t NavMesh_AddNavMeshDataTransformedInternal(ScriptingObjectPtr data, const Vector3f* position, const Quaternionf* rotation)
{
    NavMeshData& native = DataArgument(data);
    // The caller's position and rotation are used for this instance, and this function leaves the
    // data's own stored values alone.
    return Manager() != nullptr ? Manager()->AddNavMeshData(&native, *position, *rotation) : 0;
}
void NavMesh_RemoveNavMeshDataInternal(int32_t handle)
{
    if (Manager() != nullptr)
        Manager()->RemoveNavMeshData(handle);
}
int32_t NavMesh_AddLinkInternal(const NavMeshLinkDescription* link, const Vector3f* position, const Quaternionf* rotation)
{
    // The link is read through the script's pointer, so the managed struct must match
    // NavMeshLinkDescription field by field.
    return Manager() != nullptr ? int32_t(Manager()->AddLink(*link, *position, *rotation)) : 0;
}
void NavMesh_RemoveLinkInternal(int32_t handle)
{
    if (Manager() != nullptr)
        Manager()->RemoveLink(uint32_t(handle));
}

// The macros join the class prefix and the method name at compile time. The cast to a plain
// pointer drops the signature, so the compiler can't compare a function with its script
// declaration: parameter types and order must be kept in step by hand.
#define DATA_CALL(name, function) {"TovanEngine.AI.NavMeshData::" name, reinterpret_cast<const void*>(function)}
#define NAVMESH_CALL(name, function) {"TovanEngine.AI.NavMesh::" name, reinterpret_cast<const void*>(function)}
// The names must match the script declarations exactly. The three Layer names share their
// functions with the Area names, so a change to one of those functions affects both. The closing
// null pair has to stay last, because a caller of GetNavMeshDataInternalCalls gets a bare pointer
// without a count.
const InternalCallEntry kNavMeshDataCalls[] = {
    DATA_CALL("Internal_Create", Data_Internal_Create),
    DATA_CALL("INTERNAL_get_sourceBounds", Data_get_sourceBounds),
    DATA_CALL("INTERNAL_get_position", Data_get_position),
    DATA_CALL("INTERNAL_set_position", Data_set_position),
    DATA_CALL("INTERNAL_get_rotation", Data_get_rotation),
    DATA_CALL("INTERNAL_set_rotation", Data_set_rotation),
    NAVMESH_CALL("INTERNAL_CALL_Raycast", NavMesh_Raycast),
    NAVMESH_CALL("INTERNAL_CALL_CalculatePathInternal", NavMesh_CalculatePathInternal),
    NAVMESH_CALL("INTERNAL_CALL_FindClosestEdge", NavMesh_FindClosestEdge),
    NAVMESH_CALL("INTERNAL_CALL_SamplePosition", NavMesh_SamplePosition),
    NAVMESH_CALL("SetLayerCost", NavMesh_SetAreaCost),
    NAVMESH_CALL("GetLayerCost", NavMesh_GetAreaCost),
    NAVMESH_CALL("GetNavMeshLayerFromName", NavMesh_GetAreaFromName),
    NAVMESH_CALL("SetAreaCost", NavMesh_SetAreaCost),
    NAVMESH_CALL("GetAreaCost", NavMesh_GetAreaCost),
    NAVMESH_CALL("GetAreaFromName", NavMesh_GetAreaFromName),
    NAVMESH_CALL("TriangulateInternal", NavMesh_TriangulateInternal),
    NAVMESH_CALL("Triangulate", NavMesh_Triangulate),
    NAVMESH_CALL("AddOffMeshLinks", NavMesh_AddOffMeshLinks),
    NAVMESH_CALL("RestoreNavMesh", NavMesh_RestoreNavMesh),
    NAVMESH_CALL("SetAvoidancePredictionTime", NavMesh_SetAvoidancePredictionTime),
    NAVMESH_CALL("GetAvoidancePredictionTime", NavMesh_GetAvoidancePredictionTime),
    NAVMESH_CALL("SetPathfindingIterationsPerFrame", NavMesh_SetPathfindingIterationsPerFrame),
    NAVMESH_CALL("GetPathfindingIterationsPerFrame", NavMesh_GetPathfindingIterationsPerFrame),
    NAVMESH_CALL("IsValidNavMeshDataHandle", NavMesh_IsValidNavMeshDataHandle),
    NAVMESH_CALL("IsValidLinkHandle", NavMesh_IsValidLinkHandle),
    NAVMESH_CALL("InternalGetOwner", NavMesh_InternalGetOwner),
    NAVMESH_CALL("InternalSetOwner", NavMesh_InternalSetOwner),
    NAVMESH_CALL("InternalGetLinkOwner", NavMesh_InternalGetLinkOwner),
    NAVMESH_CALL("InternalSetLinkOwner", NavMesh_InternalSetLinkOwner),
    NAVMESH_CALL("AddNavMeshDataInternal", NavMesh_AddNavMeshDataInternal),
    NAVMESH_CALL("INTERNAL_CALL_AddNavMeshDataTransformedInternal", NavMesh_AddNavMeshDataTransformedInternal),
    NAVMESH_CALL("RemoveNavMeshDataInternal", NavMesh_RemoveNavMeshDataInternal),
    NAVMESH_CALL("INTERNAL_CALL_AddLinkInternal", NavMesh_AddLinkInternal),
    NAVMESH_CALL("RemoveLinkInternal", NavMesh_RemoveLinkInternal),
    NAVMESH_CALL("INTERNAL_CALL_SamplePositionFilter", NavMesh_SamplePositionFilter),
    NAVMESH_CALL("INTERNAL_CALL_FindClosestEdgeFilter", NavMesh_FindClosestEdgeFilter),
    NAVMESH_CALL("INTERNAL_CALL_RaycastFilter", NavMesh_RaycastFilter),
    NAVMESH_CALL("INTERNAL_CALL_CalculatePathFilterInternal", NavMesh_CalculatePathFilterInternal),
    NAVMESH_CALL("INTERNAL_CALL_CreateSettings", NavMesh_CreateSettings),
    NAVMESH_CALL("RemoveSettings", NavMesh_RemoveSettings),
    NAVMESH_CALL("INTERNAL_CALL_GetSettingsByID", NavMesh_GetSettingsByID),
    NAVMESH_CALL("GetSettingsCount", NavMesh_GetSettingsCount),
    NAVMESH_CALL("INTERNAL_CALL_GetSettingsByIndex", NavMesh_GetSettingsByIndex),
    NAVMESH_CALL("GetSettingsNameFromID", NavMesh_GetSettingsNameFromID),
    {nullptr, nullptr},
};
#undef NAVMESH_CALL
#undef DATA_CALL
}

const InternalCallEntry* GetNavMeshDataInternalCalls() { return kNavMeshDataCalls; }
void RegisterNavMeshDataBindings() { RegisterInternalCallBlock(kNavMeshDataCalls); }
} // namespace Tovan
