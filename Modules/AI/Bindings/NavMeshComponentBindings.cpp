// Script calls of the navigation components: NavMeshAgent, NavMeshObstacle and OffMeshLink. Each
// call raises NullReferenceException when the script object has no component behind it; vectors
// travel by address.
#include "Modules/AI/Bindings/NavigationBindings.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/Bindings/ObjectModelBindingSupport.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Objects/Transform.h"

namespace Tovan
{
namespace
{
// Bridges script calls to native navigation components. Wrappers resolve the script object to its
// component through BoundSelf, forward the call and convert where the two sides differ, such as
// vectors read through an address or signed script integers cast to unsigned masks; one wrapper
// finds a link by instance ID instead. Macros generate the plain getter and setter pairs, and
// three tables then bind the wrappers to script method names. The Get functions hand out those
// tables and the Register functions pass them on for registration. Nothing is cached here, so a
// script name, its table row and the wrapper's signature have to change together.
NavMeshAgent& Agent(ScriptingObjectPtr self) { return BoundSelf<NavMeshAgent>(self); }
NavMeshObstacle& Obstacle(ScriptingObjectPtr self) { return BoundSelf<NavMeshObstacle>(self); }
OffMeshLink& Link(ScriptingObjectPtr self) { return BoundSelf<OffMeshLink>(self); }

// ---- NavMeshAgent ----

bool Agent_SetDestination(ScriptingObjectPtr self, const Vector3f* target) { return Agent(self).SetDestination(*target); }
// If the component is missing, the exception leaves before the assignment, so the caller's vector
// keeps its old value. The other vector getters here work the same way.
void Agent_get_destination(ScriptingObjectPtr self, Vector3f* out) { *out = Agent(self).GetDestination(); }
// A property setter has no way to return a result, so the success flag is dropped on purpose.
// Scripts that need it call SetDestination, which forwards to the same native method and returns
// the flag.
void Agent_set_destination(ScriptingObjectPtr self, const Vector3f* target) { (void)Agent(self).SetDestination(*target); }
void Agent_get_velocity(ScriptingObjectPtr self, Vector3f* out) { *out = Agent(self).GetVelocity(); }
void Agent_set_velocity(ScriptingObjectPtr self, const Vector3f* value) { Agent(self).SetVelocity(*value); }
void Agent_get_nextPosition(ScriptingObjectPtr self, Vector3f* out) { *out = Agent(self).GetNextPosition(); }
// Setters read the vector through its address during the call and pass the value on; the pointer
// itself is not kept here.
void Agent_set_nextPosition(ScriptingObjectPtr self, const Vector3f* value) { Agent(self).SetNextPosition(*value); }
void Agent_get_steeringTarget(ScriptingObjectPtr self, Vector3f* out) { *out = Agent(self).GetSteeringTarget(); }
void Agent_get_desiredVelocity(ScriptingObjectPtr self, Vector3f* out) { *out = Agent(self).GetDesiredVelocity(); }
float Agent_get_remainingDistance(ScriptingObjectPtr self) { return Agent(self).GetRemainingDistance(); }
bool Agent_get_isOnOffMeshLink(ScriptingObjectPtr self) { return Agent(self).IsOnOffMeshLink(); }
void Agent_ActivateCurrentOffMeshLink(ScriptingObjectPtr self, bool activated) { Agent(self).ActivateCurrentOffMeshLink(activated); }
// The native return value is discarded, so script can judge the outcome only by what the component
// leaves in the caller's structure. The next-link variant below follows the same rule.
void Agent_GetCurrentOffMeshLinkDataInternal(ScriptingObjectPtr self, OffMeshLinkData* out) { (void)Agent(self).GetCurrentOffMeshLinkData(out); }
void Agent_GetNextOffMeshLinkDataInternal(ScriptingObjectPtr self, OffMeshLinkData* out) { (void)Agent(self).GetNextOffMeshLinkData(out); }
void Agent_CompleteOffMeshLink(ScriptingObjectPtr self) { Agent(self).CompleteOffMeshLink(); }
bool Agent_get_hasPath(ScriptingObjectPtr self) { return Agent(self).HasPath(); }
bool Agent_get_pathPending(ScriptingObjectPtr self) { return Agent(self).PathPending(); }
bool Agent_get_isPathStale(ScriptingObjectPtr self) { return Agent(self).IsPathStale(); }
// The status crosses to script as a bare 32-bit integer, so the native numbering and the script
// enumeration have to agree.
int32_t Agent_get_pathStatus(ScriptingObjectPtr self) { return Agent(self).GetPathStatus(); }
void Agent_get_pathEndPosition(ScriptingObjectPtr self, Vector3f* out) { *out = Agent(self).GetPathEndPosition(); }
bool Agent_Warp(ScriptingObjectPtr self, const Vector3f* position) { return Agent(self).Warp(*position); }
void Agent_Move(ScriptingObjectPtr self, const Vector3f* offset) { Agent(self).Move(*offset); }
void Agent_StopInternal(ScriptingObjectPtr self) { Agent(self).Stop(); }
void Agent_Resume(ScriptingObjectPtr self) { Agent(self).Resume(); }
bool Agent_get_isStopped(ScriptingObjectPtr self) { return Agent(self).GetIsStopped(); }
void Agent_set_isStopped(ScriptingObjectPtr self, bool stopped) { Agent(self).SetIsStopped(stopped); }
void Agent_ResetPath(ScriptingObjectPtr self) { Agent(self).ResetPath(); }
bool Agent_SetPath(ScriptingObjectPtr self, ScriptingObjectPtr path)
{
    // The agent is resolved in its own statement, ahead of the path. When both are missing, the
    // exception is therefore the agent's and not the "(null)" one from NavMeshPathArgument. Inside
    // a single call expression, C++ before C++17 would leave that order open.
    NavMeshAgent& agent = Agent(self);
    return agent.SetPath(NavMeshPathArgument(path));
}
void Agent_CopyPathTo(ScriptingObjectPtr self, ScriptingObjectPtr path)
{
    // Same order as in SetPath: agent first, then path. Here the path is the destination, so it
    // must already have a native path behind it; this call does not create one.
    NavMeshAgent& agent = Agent(self);
    agent.CopyPathTo(NavMeshPathArgument(path));
}
// The hit is written straight into the caller's structure, so NavMeshQueryHit must keep the same
// field layout as its script counterpart.
bool Agent_FindClosestEdge(ScriptingObjectPtr self, NavMeshQueryHit* hit) { return Agent(self).FindClosestEdge(hit); }
bool Agent_Raycast(ScriptingObjectPtr self, const Vector3f* target, NavMeshQueryHit* hit) { return Agent(self).Raycast(*target, hit); }
bool Agent_CalculatePathInternal(ScriptingObjectPtr self, const Vector3f* target, ScriptingObjectPtr path)
{
    // Resolving the agent first keeps its exception ahead of the path's. The computed path goes
    // into the native path the script object already holds, and only the success flag is returned.
    NavMeshAgent& agent = Agent(self);
    return agent.CalculatePath(*target, NavMeshPathArgument(path));
}
bool Agent_SamplePathPosition(ScriptingObjectPtr self, int32_t areaMask, float maxDistance, NavMeshQueryHit* hit)
{
    return Agent(self).SamplePathPosition(areaMask, maxDistance, hit);
}
// One function serves two script names, SetAreaCost and SetLayerCost, so both always act on the
// same cost. GetAreaCost is shared with GetLayerCost in the same way.
void Agent_SetAreaCost(ScriptingObjectPtr self, int32_t area, float cost) { Agent(self).SetAreaCost(uint32_t(area), cost); }
float Agent_GetAreaCost(ScriptingObjectPtr self, int32_t area) { return Agent(self).GetAreaCost(uint32_t(area)); }
ScriptingObjectPtr Agent_GetOwnerInternal(ScriptingObjectPtr self)
{
    // An owner ID of zero means no owner and becomes a null script reference without a lookup.
    const InstanceID owner = Agent(self).GetOwnerInstanceID();
    return owner != 0 ? InstanceIDToScriptingObject(owner) : nullptr;
}
bool Agent_get_isOnNavMesh(ScriptingObjectPtr self) { return Agent(self).IsOnNavMesh(); }
// The mask is a set of bits, and script sees it as a signed integer. A mask with all 32 bits set,
// 0xFFFFFFFF, reads as -1 in script.
int32_t Agent_get_areaMask(ScriptingObjectPtr self) { return int32_t(Agent(self).GetAreaMask()); }
// The cast back to unsigned keeps the bit pattern, so -1 from script becomes 0xFFFFFFFF again. The
// walkableMask property is bound to this same pair of functions.
void Agent_set_areaMask(ScriptingObjectPtr self, int32_t mask) { Agent(self).SetAreaMask(uint32_t(mask)); }

// Generates a getter and a setter for a property that travels by value. For example, the speed row
// yields Agent_get_speed, which calls GetSpeed, and Agent_set_speed, which calls SetSpeed. Vectors
// cannot use it, because they travel by address.
#define AGENT_PROPERTY(type, name, Getter, Setter)                                      \
    type Agent_get_##name(ScriptingObjectPtr self) { return Agent(self).Getter(); }     \
    void Agent_set_##name(ScriptingObjectPtr self, type value) { Agent(self).Setter(value); }
// The middle argument becomes part of the function names, and AGENT_PAIR builds both the script
// name and the function name from it. A property added here is callable from script only once the
// table below has a matching AGENT_PAIR row.
AGENT_PROPERTY(float, stoppingDistance, GetStoppingDistance, SetStoppingDistance)
AGENT_PROPERTY(float, baseOffset, GetBaseOffset, SetBaseOffset)
AGENT_PROPERTY(bool, autoTraverseOffMeshLink, GetAutoTraverseOffMeshLink, SetAutoTraverseOffMeshLink)
AGENT_PROPERTY(bool, autoBraking, GetAutoBraking, SetAutoBraking)
AGENT_PROPERTY(bool, autoRepath, GetAutoRepath, SetAutoRepath)
AGENT_PROPERTY(int32_t, agentTypeID, GetAgentTypeID, SetAgentTypeID)
AGENT_PROPERTY(float, speed, GetSpeed, SetSpeed)
AGENT_PROPERTY(float, angularSpeed, GetAngularSpeed, SetAngularSpeed)
AGENT_PROPERTY(float, acceleration, GetAcceleration, SetAcceleration)
AGENT_PROPERTY(bool, updatePosition, GetUpdatePosition, SetUpdatePosition)
AGENT_PROPERTY(bool, updateRotation, GetUpdateRotation, SetUpdateRotation)
AGENT_PROPERTY(bool, updateUpAxis, GetUpdateUpAxis, SetUpdateUpAxis)
AGENT_PROPERTY(float, radius, GetRadius, SetRadius)
AGENT_PROPERTY(float, height, GetHeight, SetHeight)
AGENT_PROPERTY(int32_t, obstacleAvoidanceType, GetObstacleAvoidanceType, SetObstacleAvoidanceType)
AGENT_PROPERTY(int32_t, avoidancePriority, GetAvoidancePriority, SetAvoidancePriority)
#undef AGENT_PROPERTY

#define AGENT_CALL(name, function) {"TovanEngine.AI.NavMeshAgent::" name, reinterpret_cast<const void*>(function)}
#define AGENT_PAIR(name) AGENT_CALL("get_" #name, Agent_get_##name), AGENT_CALL("set_" #name, Agent_set_##name)
const InternalCallEntry kNavMeshAgentCalls[] = {
    AGENT_CALL("INTERNAL_CALL_SetDestination", Agent_SetDestination),
    AGENT_CALL("INTERNAL_get_destination", Agent_get_destination),
    AGENT_CALL("INTERNAL_set_destination", Agent_set_destination),
    AGENT_PAIR(stoppingDistance),
    AGENT_CALL("INTERNAL_get_velocity", Agent_get_velocity),
    AGENT_CALL("INTERNAL_set_velocity", Agent_set_velocity),
    AGENT_CALL("INTERNAL_get_nextPosition", Agent_get_nextPosition),
    AGENT_CALL("INTERNAL_set_nextPosition", Agent_set_nextPosition),
    AGENT_CALL("INTERNAL_get_steeringTarget", Agent_get_steeringTarget),
    AGENT_CALL("INTERNAL_get_desiredVelocity", Agent_get_desiredVelocity),
    AGENT_CALL("get_remainingDistance", Agent_get_remainingDistance),
    AGENT_PAIR(baseOffset),
    AGENT_CALL("get_isOnOffMeshLink", Agent_get_isOnOffMeshLink),
    AGENT_CALL("ActivateCurrentOffMeshLink", Agent_ActivateCurrentOffMeshLink),
    AGENT_CALL("GetCurrentOffMeshLinkDataInternal", Agent_GetCurrentOffMeshLinkDataInternal),
    AGENT_CALL("GetNextOffMeshLinkDataInternal", Agent_GetNextOffMeshLinkDataInternal),
    AGENT_CALL("CompleteOffMeshLink", Agent_CompleteOffMeshLink),
    AGENT_PAIR(autoTraverseOffMeshLink),
    AGENT_PAIR(autoBraking),
    AGENT_PAIR(autoRepath),
    AGENT_CALL("get_hasPath", Agent_get_hasPath),
    AGENT_CALL("get_pathPending", Agent_get_pathPending),
    AGENT_CALL("get_isPathStale", Agent_get_isPathStale),
    AGENT_CALL("get_pathStatus", Agent_get_pathStatus),
    AGENT_CALL("INTERNAL_get_pathEndPosition", Agent_get_pathEndPosition),
    AGENT_CALL("INTERNAL_CALL_Warp", Agent_Warp),
    AGENT_CALL("INTERNAL_CALL_Move", Agent_Move),
    AGENT_CALL("StopInternal", Agent_StopInternal),
    AGENT_CALL("Resume", Agent_Resume),
    AGENT_CALL("get_isStopped", Agent_get_isStopped),
    AGENT_CALL("set_isStopped", Agent_set_isStopped),
    AGENT_CALL("ResetPath", Agent_ResetPath),
    AGENT_CALL("SetPath", Agent_SetPath),
    AGENT_CALL("CopyPathTo", Agent_CopyPathTo),
    AGENT_CALL("FindClosestEdge", Agent_FindClosestEdge),
    AGENT_CALL("INTERNAL_CALL_Raycast", Agent_Raycast),
    AGENT_CALL("INTERNAL_CALL_CalculatePathInternal", Agent_CalculatePathInternal),
    AGENT_CALL("SamplePathPosition", Agent_SamplePathPosition),
    AGENT_CALL("SetLayerCost", Agent_SetAreaCost),
    AGENT_CALL("GetLayerCost", Agent_GetAreaCost),
    AGENT_CALL("SetAreaCost", Agent_SetAreaCost),
    AGENT_CALL("GetAreaCost", Agent_GetAreaCost),
    AGENT_PAIR(agentTypeID),
    AGENT_CALL("GetOwnerInternal", Agent_GetOwnerInternal),
    AGENT_CALL("get_walkableMask", Agent_get_areaMask),
    AGENT_CALL("set_walkableMask", Agent_set_areaMask),
    AGENT_CALL("get_areaMask", Agent_get_areaMask),
    AGENT_CALL("set_areaMask", Agent_set_areaMask),
    AGENT_PAIR(speed),
    AGENT_PAIR(angularSpeed),
    AGENT_PAIR(acceleration),
    AGENT_PAIR(updatePosition),
    AGENT_PAIR(updateRotation),
    AGENT_PAIR(updateUpAxis),
    AGENT_PAIR(radius),
    AGENT_PAIR(height),
    AGENT_PAIR(obstacleAvoidanceType),
    AGENT_PAIR(avoidancePriority),
    AGENT_CALL("get_isOnNavMesh", Agent_get_isOnNavMesh),
    {nullptr, nullptr},
};
#undef AGENT_PAIR
#undef AGENT_CALL

// ---- NavMeshObstacle ----

#define OBSTACLE_PROPERTY(type, name, Getter, Setter)                                     \
    type Obstacle_get_##name(ScriptingObjectPtr self) { return Obstacle(self).Getter(); } \
    void Obstacle_set_##name(ScriptingObjectPtr self, type value) { Obstacle(self).Setter(value); }
// The by-address counterpart of OBSTACLE_PROPERTY: the getter fills storage owned by the caller,
// and the setter reads through a const pointer.
#define OBSTACLE_VECTOR(name, Getter, Setter)                                                            \
    void Obstacle_get_##name(ScriptingObjectPtr self, Vector3f* out) { *out = Obstacle(self).Getter(); } \
    void Obstacle_set_##name(ScriptingObjectPtr self, const Vector3f* value) { Obstacle(self).Setter(*value); }
// The choice of macro decides the signature, and the table prefix must follow it: rows made with
// OBSTACLE_VECTOR are bound under "INTERNAL_" names, the by-value rows under plain ones.
OBSTACLE_PROPERTY(float, height, GetHeight, SetHeight)
OBSTACLE_PROPERTY(float, radius, GetRadius, SetRadius)
OBSTACLE_VECTOR(velocity, GetVelocity, SetVelocity)
OBSTACLE_PROPERTY(bool, carving, GetCarving, SetCarving)
OBSTACLE_PROPERTY(bool, carveOnlyStationary, GetCarveOnlyStationary, SetCarveOnlyStationary)
OBSTACLE_PROPERTY(float, carvingMoveThreshold, GetCarvingMoveThreshold, SetCarvingMoveThreshold)
OBSTACLE_PROPERTY(float, carvingTimeToStationary, GetCarvingTimeToStationary, SetCarvingTimeToStationary)
OBSTACLE_PROPERTY(int32_t, shape, GetShape, SetShape)
OBSTACLE_VECTOR(center, GetCenter, SetCenter)
OBSTACLE_VECTOR(size, GetSize, SetSize)
#undef OBSTACLE_VECTOR
#undef OBSTACLE_PROPERTY
void Obstacle_FitExtents(ScriptingObjectPtr self) { Obstacle(self).FitExtents(); }

// The name must be a string literal, since it is joined to the class prefix by literal
// concatenation. The cast to a plain pointer discards the signature, so the compiler cannot notice
// when a wrapper's parameters no longer match the script declaration.
#define OBSTACLE_CALL(name, function) {"TovanEngine.AI.NavMeshObstacle::" name, reinterpret_cast<const void*>(function)}
// Expands to two rows, getter then setter. With an empty prefix, height gives
// "TovanEngine.AI.NavMeshObstacle::get_height"; with "INTERNAL_", velocity gives
// "TovanEngine.AI.NavMeshObstacle::INTERNAL_get_velocity".
#define OBSTACLE_PAIR(prefix, name) OBSTACLE_CALL(prefix "get_" #name, Obstacle_get_##name), OBSTACLE_CALL(prefix "set_" #name, Obstacle_set_##name)
// The closing null row has to stay last: the table is handed out as a bare pointer without a
// count, and rows placed after it would not be reached.
const InternalCallEntry kNavMeshObstacleCalls[] = {
    OBSTACLE_PAIR("", height),
    OBSTACLE_PAIR("", radius),
    OBSTACLE_PAIR("INTERNAL_", velocity),
    OBSTACLE_PAIR("", carving),
    OBSTACLE_PAIR("", carveOnlyStationary),
    OBSTACLE_PAIR("", carvingMoveThreshold),
    OBSTACLE_PAIR("", carvingTimeToStationary),
    OBSTACLE_PAIR("", shape),
    OBSTACLE_PAIR("INTERNAL_", center),
    OBSTACLE_PAIR("INTERNAL_", size),
    OBSTACLE_CALL("FitExtents", Obstacle_FitExtents),
    {nullptr, nullptr},
};
#undef OBSTACLE_PAIR
#undef OBSTACLE_CALL

// ---- OffMeshLink ----

ScriptingObjectPtr LinkData_GetOffMeshLinkInternal(int32_t instanceId)
{
    // This call receives an instance ID instead of a script object, so there is no self to check.
    // Zero stands for no link and skips the lookup.
    Object* object = instanceId != 0 ? DereferenceInstanceID(instanceId) : nullptr;
    // An ID can outlive its object or belong to an object of another type. Either case gives
    // script a null link where the wrappers that take a self would raise an exception.
    return object != nullptr && object->Is<OffMeshLink>() ? GetScriptingWrapper(object) : nullptr;
}

// Works like AGENT_PROPERTY, but resolves an OffMeshLink.
#define LINK_PROPERTY(type, name, Getter, Setter)                                 \
    type Link_get_##name(ScriptingObjectPtr self) { return Link(self).Getter(); } \
    void Link_set_##name(ScriptingObjectPtr self, type value) { Link(self).Setter(value); }
// The area row feeds two script properties, area and navMeshLayer, through the same getter and
// setter, so a change to its type affects both.
LINK_PROPERTY(bool, activated, GetActivated, SetActivated)
LINK_PROPERTY(float, costOverride, GetCostOverride, SetCostOverride)
LINK_PROPERTY(bool, biDirectional, GetBiDirectional, SetBiDirectional)
LINK_PROPERTY(uint32_t, area, GetArea, SetArea)
LINK_PROPERTY(bool, autoUpdatePositions, GetAutoUpdatePositions, SetAutoUpdatePositions)
#undef LINK_PROPERTY
bool Link_get_occupied(ScriptingObjectPtr self) { return Link(self).GetOccupied(); }
void Link_UpdatePositions(ScriptingObjectPtr self) { Link(self).UpdatePositions(); }
// The link holds native transforms, so the getters hand script the wrapper object that stands for
// each one.
ScriptingObjectPtr Link_get_startTransform(ScriptingObjectPtr self) { return GetScriptingWrapper(Link(self).GetStartTransform()); }
ScriptingObjectPtr Link_get_endTransform(ScriptingObjectPtr self) { return GetScriptingWrapper(Link(self).GetEndTransform()); }
void Link_set_startTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    // ResolveObjectArgument turns the script reference into a native object, and static_cast then
    // narrows it without a runtime check. The script property must therefore stay declared as
    // Transform.
    Link(self).SetStartTransform(static_cast<Transform*>(ResolveObjectArgument(transform)));
}
void Link_set_endTransform(ScriptingObjectPtr self, ScriptingObjectPtr transform)
{
    Link(self).SetEndTransform(static_cast<Transform*>(ResolveObjectArgument(transform)));
}

#define LINK_CALL(name, function) {"TovanEngine.AI.OffMeshLink::" name, reinterpret_cast<const void*>(function)}
// Requires functions named Link_get_ and Link_set_ plus the property name. The two transform
// properties meet this with handwritten functions, the others with the ones from LINK_PROPERTY.
#define LINK_PAIR(name) LINK_CALL("get_" #name, Link_get_##name), LINK_CALL("set_" #name, Link_set_##name)
// The first row is spelled out because its method belongs to OffMeshLinkData, while LINK_CALL
// would put the OffMeshLink prefix in front.
const InternalCallEntry kOffMeshLinkCalls[] = {
    {"TovanEngine.AI.OffMeshLinkData::GetOffMeshLinkInternal", reinterpret_cast<const void*>(LinkData_GetOffMeshLinkInternal)},
    LINK_PAIR(activated),
    LINK_CALL("get_occupied", Link_get_occupied),
    LINK_PAIR(costOverride),
    LINK_PAIR(biDirectional),
    LINK_CALL("UpdatePositions", Link_UpdatePositions),
    LINK_CALL("get_navMeshLayer", Link_get_area),
    LINK_CALL("set_navMeshLayer", Link_set_area),
    LINK_PAIR(area),
    LINK_PAIR(autoUpdatePositions),
    LINK_PAIR(startTransform),
    LINK_PAIR(endTransform),
    {nullptr, nullptr},
};
#undef LINK_PAIR
#undef LINK_CALL
}

// The tables are constants with static storage, so the returned pointer stays valid for the whole
// run and the caller must not free it.
const InternalCallEntry* GetNavMeshAgentInternalCalls() { return kNavMeshAgentCalls; }
const InternalCallEntry* GetNavMeshObstacleInternalCalls() { return kNavMeshObstacleCalls; }
const InternalCallEntry* GetOffMeshLinkInternalCalls() { return kOffMeshLinkCalls; }
// Registers the same table that the matching Get function exposes, so the two views cannot differ.
void RegisterNavMeshAgentBindings() { RegisterInternalCallBlock(kNavMeshAgentCalls); }
void RegisterNavMeshObstacleBindings() { RegisterInternalCallBlock(kNavMeshObstacleCalls); }
void RegisterOffMeshLinkBindings() { RegisterInternalCallBlock(kOffMeshLinkCalls); }
} // namespace Tovan
