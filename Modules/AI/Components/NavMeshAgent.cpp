/*
 * Holds a navigation agent's settings and keeps one matching agent in the crowd simulation,
 * reached through m_CrowdHandle, where 0 means there is none. A setting is checked and stored on
 * the component first, then the whole parameter set is rebuilt with the transform's scale and
 * pushed to the crowd. The crowd agent is created when the component joins the manager in a
 * playing world, is replaced when the agent type changes, and goes away when the component leaves.
 * Two transform change systems, shared by the class, carry moves and scale changes, so
 * InitializeClass has to run before they report anything.
 */
#include "Modules/AI/Components/NavMeshAgent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include "Modules/AI/Components/ComponentSupport.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/NavMeshProjectSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Graphics/RendererBounds.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformChangeDispatch.h"
#include "Runtime/Transfer/Transfer.h"

namespace Tovan
{
// Agents run after the scripts' default order among the awakened scripts' list.
IMPLEMENT_OBJECT_CLASS(NavMeshAgent, {.persistentTypeID = 195, .awakeQueueList = kAwakeQueueScripts, .executionOrder = -100,
                                         .callbacks = {.initialize = NavMeshAgent::InitializeClass, .cleanup = NavMeshAgent::CleanupClass}})

namespace
{
// Lower bound for radius and height, applied to the stored values and again after scaling, so a
// transform scaled to zero still gives the crowd a positive size.
constexpr float kMinSize = 1e-5f;
// The square of this cap, 1e30, still fits in a float.
constexpr float kMaxSpeed = 1e15f;
int32_t s_PositionSystem = -1;
int32_t s_ScaleSystem = -1;


// Returns true when the value must be refused, so callers leave at once with their field
// untouched. The clamps in CheckConsistency would otherwise silently turn a NaN into a bound.
bool RefuseNonFiniteAgentValue(bool finite, const char* what, InstanceID id)
{
    if (!finite)
        ErrorStringObject(FormatString("NavMeshAgent.%s must be finite; the value is left unchanged.", what).c_str(), id);
    return !finite;
}

// Setting flagChanged also marks the transform as already changed for this system and queues its
// hierarchy, so the current state is picked up without waiting for a real move. It has no effect
// when interest is being withdrawn.
void SetInterest(Transform& transform, int32_t system, bool interested, bool flagChanged)
{
    if (system == -1)
        return;
    transform.SetChangeSystemInterested(system, interested);
    if (interested && flagChanged)
    {
        TransformChangeDispatch::Get().SetChangedBits(transform.GetTransformAccess(), uint64_t(1) << system, true);
        transform.QueueChangedHierarchy();
    }
}
}

NavMeshAgent::NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}

// Position and scale are separate systems because their interest differs: SetUpdatePosition turns
// the first on and off, while the second stays on for as long as the crowd agent exists. Rotation
// counts as a position change.
void NavMeshAgent::InitializeClass()
{
    TransformChangeDispatch& dispatch = TransformChangeDispatch::Get();
    s_PositionSystem = dispatch.RegisterSystem(kTransformPositionChange | kTransformRotationChange);
    s_ScaleSystem = dispatch.RegisterSystem(kTransformScaleChange);
}

void NavMeshAgent::CleanupClass()
{
    // The dispatcher may already be gone at cleanup. The ids return to -1 either way, which
    // SetInterest and the other users of the ids treat as not registered.
    if (TransformChangeDispatch::Exists())
    {
        TransformChangeDispatch::Get().UnregisterSystem(s_PositionSystem);
        TransformChangeDispatch::Get().UnregisterSystem(s_ScaleSystem);
    }
    s_PositionSystem = s_ScaleSystem = -1;
}

int32_t NavMeshAgent::GetPositionSystem() { return s_PositionSystem; }
int32_t NavMeshAgent::GetScaleSystem() { return s_ScaleSystem; }

template<class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_AgentTypeID);
    TRANSFER(m_Radius);
    TRANSFER(m_Speed);
    TRANSFER(m_Acceleration);
    TRANSFER(avoidancePriority);
    TRANSFER(m_AngularSpeed);
    TRANSFER(m_StoppingDistance);
    TRANSFER(m_AutoTraverseOffMeshLink);
    TRANSFER(m_AutoBraking);
    // The align flag sits on the last of three consecutive bools, so the float after them starts
    // on an aligned position. Moving or adding a bool here means moving the flag too.
    TRANSFER_WITH_FLAGS(m_AutoRepath, kAlignBytesFlag);
    TRANSFER(m_Height);
    TRANSFER(m_BaseOffset);
    TRANSFER(m_WalkableMask);
    TRANSFER(m_ObstacleAvoidanceType);
}
IMPLEMENT_TRANSFERS(NavMeshAgent)

void NavMeshAgent::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loaded values are clamped before they can reach the crowd. On a first load there is no crowd
    // agent yet and the update does nothing.
    CheckConsistency();
    UpdateCrowdParameters();
}

void NavMeshAgent::CheckConsistency()
{
    Super::CheckConsistency();
    // MakeCrowdParams relies on this range: it subtracts the priority from 99 and stores the
    // result in a byte.
    avoidancePriority = std::clamp(avoidancePriority, 0, 99);
    // Written so that a NaN read from a file becomes the bound rather than staying NaN.
    m_Speed = m_Speed > 0.0f ? std::min(m_Speed, kMaxSpeed) : 0.0f;
    m_StoppingDistance = m_StoppingDistance > 0.0f ? m_StoppingDistance : 0.0f;
    m_Acceleration = m_Acceleration > 0.0f ? m_Acceleration : 0.0f;
    m_AngularSpeed = m_AngularSpeed > 0.0f ? m_AngularSpeed : 0.0f;
    m_Height = m_Height > kMinSize ? m_Height : kMinSize;
    m_Radius = m_Radius > kMinSize ? m_Radius : kMinSize;
}

void NavMeshAgent::Reset()
{
    Super::Reset();
    m_AgentTypeID = 0;
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    m_AngularSpeed = 120.0f;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    m_LinkOwnerId = 0;
    m_LinkRef = 0;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xFFFFFFFFu;
    avoidancePriority = 50;
    m_AutoTraverseOffMeshLink = m_AutoBraking = m_AutoRepath = true;
    // Only these three bits are switched on; other bits of the flags keep their value.
    m_UpdateFlags |= kAgentUpdatePosition | kAgentUpdateRotation | kAgentUpdateUpAxis;
}

void NavMeshAgent::SmartReset()
{
    Super::SmartReset();
    AABB bounds;
    GameObject* go = GetGameObjectPtr();
    float r = 0.5f, h = 2.0f, b = 0.0f;
    if (go != nullptr && GetRendererLocalAABB(*go, bounds) && IsFiniteVector(bounds.m_Center) && IsFiniteVector(bounds.m_Extent))
    {
        const Vector3f& c = bounds.m_Center;
        const Vector3f& e = bounds.m_Extent;
        // A box centred on the origin with extents 0.5, 1, 0.5 gives radius 0.5, base offset 1 and
        // height 2.
        r = std::max(c.x + e.x, c.z + e.z);
        b = c.y + e.y;
        h = 2.0f * (c.y + e.y);
    }
    SetRadius(r);
    SetHeight(h);
    SetBaseOffset(b);
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    // Taken after the setters above, so the build settings are compared with the new size as
    // scaled by the transform rather than with the raw fields.
    const CrowdAgentParams scaled = MakeCrowdParams();
    int32_t best = 0;
    float bestScore = std::numeric_limits<float>::infinity();
    for (int i = 0; project != nullptr && i < project->GetSettingsCount(); ++i)
    {
        const NavMeshBuildSettings& s = *project->GetSettingsByIndex(i);
        const float dr = s.agentRadius - scaled.radius;
        // The radius difference counts squared and the height difference linearly: 0.5 off in
        // radius and 0.5 off in height score 0.25 + 0.5 = 0.75. On a tie the earlier settings win,
        // and type 0 remains when there are none.
        const float score = dr * dr + std::fabs(s.agentHeight - scaled.height);
        if (score < bestScore)
        {
            bestScore = score;
            best = s.agentTypeID;
        }
    }
    m_AgentTypeID = best;
}

// ---- Settings ----

void NavMeshAgent::SetSetting(float& field, float value, const char* name)
{
    if (RefuseNonFiniteAgentValue(std::isfinite(value), name, GetInstanceID()))
        return;
    // The raw value is stored first and then clamped in place, since field refers to one of the
    // members CheckConsistency covers. A speed of -3 therefore ends up as 0 before the crowd sees
    // it.
    field = value;
    CheckConsistency();
    UpdateCrowdParameters();
}

void NavMeshAgent::SetBaseOffset(float value)
{
    if (RefuseNonFiniteAgentValue(std::isfinite(value), "baseOffset", GetInstanceID()))
        return;
    m_BaseOffset = value;
    // The offset is not among the crowd parameters, so nothing is pushed; the transform is placed
    // anew instead. A pending move of the transform is handed to the simulation first, or the
    // placement would work from the position before that move.
    if (m_CrowdHandle != 0 && GetUpdatePosition())
    {
        SynchronizeSimulationIfMoved();
        PlaceTransformOnSimulation();
    }
}

void NavMeshAgent::SetAvoidancePriority(int32_t value)
{
    avoidancePriority = value;
    CheckConsistency();
    UpdateCrowdParameters();
}

void NavMeshAgent::SetObstacleAvoidanceType(int32_t value)
{
    m_ObstacleAvoidanceType = value;
    CheckConsistency();
    UpdateCrowdParameters();
}

void NavMeshAgent::SetAreaMask(uint32_t value)
{
    m_WalkableMask = value;
    CheckConsistency();
    UpdateCrowdParameters();
}

void NavMeshAgent::SetAutoTraverseOffMeshLink(bool value)
{
    m_AutoTraverseOffMeshLink = value;
    UpdateCrowdParameters();
}

void NavMeshAgent::SetAutoBraking(bool value)
{
    m_AutoBraking = value;
    UpdateCrowdParameters();
}

void NavMeshAgent::SetAutoRepath(bool value)
{
    m_AutoRepath = value;
    UpdateCrowdParameters();
}

void NavMeshAgent::SetAgentTypeID(int32_t value)
{
    if (value == m_AgentTypeID)
        return;
    m_AgentTypeID = value;
    // The old agent must go first, because CreateCrowdAgent overwrites the handle. The replacement
    // starts with the project's area costs, so costs set on the old agent do not carry over.
    RemoveCrowdAgent();
    if (IsWorldPlaying() && IsAddedToManager())
        CreateCrowdAgent();
}

void NavMeshAgent::SetUpdateFlag(uint8_t flag, bool value)
{
    m_UpdateFlags = value ? uint8_t(m_UpdateFlags | flag) : uint8_t(m_UpdateFlags & ~flag);
}

void NavMeshAgent::SetUpdatePosition(bool value)
{
    if (value == GetUpdatePosition())
        return;
    if (m_CrowdHandle != 0)
    {
        // A move made while the position was still coupled is delivered before interest is
        // withdrawn; afterwards its change bit would no longer be a reliable sign.
        if (!value)
            SynchronizeSimulationIfMoved();
        // Turning the coupling on does not mark the transform as changed, unlike creation, so only
        // moves made from now on are reported.
        if (Transform* transform = TransformOfComponent(*this))
            SetInterest(*transform, s_PositionSystem, value, false);
    }
    SetUpdateFlag(kAgentUpdatePosition, value);
}

CrowdAgentParams NavMeshAgent::MakeCrowdParams() const
{
    Transform* transform = TransformOfComponent(*this);
    const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    CrowdAgentParams params;
    // The larger horizontal scale decides and its sign is dropped: radius 0.5 under a scale of (2,
    // 1, -3) becomes 1.5. Height follows the y scale alone.
    params.radius = std::max(m_Radius * std::max(std::fabs(s.x), std::fabs(s.z)), kMinSize);
    params.height = std::max(m_Height * std::fabs(s.y), kMinSize);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    params.stoppingDistance = m_StoppingDistance;
    // The order is reversed for the crowd: a component priority of 0 becomes 99, and 50 becomes
    // 49.
    params.priority = uint8_t(99 - avoidancePriority);
    params.updateFlags = uint8_t((m_ObstacleAvoidanceType != 0 ? kCrowdObstacleAvoidance : 0) |
                                 (m_AutoTraverseOffMeshLink ? kCrowdAutoTraverseOffMeshLink : 0) | (m_AutoBraking ? kCrowdAutoBraking : 0) |
                                 (m_AutoRepath ? kCrowdAutoRepath : 0));
    params.avoidanceType = uint8_t(m_ObstacleAvoidanceType);
    return params;
}

// ---- Crowd agent ----

CrowdManager* NavMeshAgent::Crowd() const
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}

// Null without a handle or without a crowd, and nothing is logged, so it suits queries that have a
// sensible answer for an unplaced agent.
const CrowdAgent* NavMeshAgent::CrowdAgentRecord() const
{
    CrowdManager* crowd = m_CrowdHandle != 0 ? Crowd() : nullptr;
    return crowd != nullptr ? crowd->GetAgent(m_CrowdHandle) : nullptr;
}

namespace
{
// The operations that need a crowd agent. An agent off the navmesh reports each refusal once until
// it joins a crowd again: a script that asks every frame would otherwise log the same line every
// frame for as long as the navmesh is missing.
const char* const kCrowdOperations[] = {"CalculatePolygonPath", "CompleteOffMeshLink", "DistanceToEdge", "GetAreaCost",
    "GetRemainingDistance", "IsStopped", "Move", "Raycast", "ResetPath", "Resume", "SamplePathPosition", "SetAreaCost",
    "SetDestination", "SetPath", "Stop", "SynchronizeSimulationIfMoved"};
static_assert(sizeof(kCrowdOperations) / sizeof(kCrowdOperations[0]) <= 32, "one bit of the refusal mask each");

// The operation's bit, 0 for a name outside the list (always logged).
uint32_t CrowdOperationBit(const char* operation)
{
    // A name's position in the list is its bit, so "Move" at index 6 gives 64.
    for (size_t i = 0; i < sizeof(kCrowdOperations) / sizeof(kCrowdOperations[0]); ++i)
        if (std::strcmp(kCrowdOperations[i], operation) == 0)
            return 1u << i;
    return 0;
}
} // namespace

bool NavMeshAgent::RequireAgent(const char* operation) const
{
    // The manager's crowd is checked as well as the handle, since the handle alone does not show
    // that a crowd is still there to use it.
    if (m_CrowdHandle != 0 && Crowd() != nullptr)
        return true;
    const uint32_t bit = CrowdOperationBit(operation);
    if ((m_ReportedRefusals & bit) != 0)
        return false;
    // A bit of 0 leaves the mask unchanged, which is why an unlisted name passes the test above on
    // every call.
    m_ReportedRefusals |= bit;
    LogMessage(FormatString("\"%s\" can only be called on an active agent that has been placed on a NavMesh.", operation).c_str(), 0, "", 0,
        kLogError);
    return false;
}

// Expects no current crowd agent, as the handle is overwritten. On failure the handle stays or
// becomes 0, and CreateCrowdAgentIfMissing can try again later.
void NavMeshAgent::CreateCrowdAgent()
{
    NavMeshManager* manager = GetNavMeshManager();
    Transform* transform = TransformOfComponent(*this);
    if (manager == nullptr || manager->GetNavMesh() == nullptr || manager->GetCrowd() == nullptr || transform == nullptr)
    {
        LogMessage("Failed to create agent because there is no valid NavMesh", 0, "", 0, kLogScriptingWarning);
        return;
    }
    // The base offset is undone in the transform's own space, so scale and rotation apply to it:
    // an offset of 0.5 under a y scale of 2 starts the search one unit below the pivot, along the
    // transform's up axis.
    const Vector3f start = transform->TransformPoint(Vector3f(0, -m_BaseOffset, 0));
    CrowdManager& crowd = *manager->GetCrowd();
    m_CrowdHandle = crowd.AddAgent(start, m_WalkableMask, m_AgentTypeID, MakeCrowdParams());
    if (m_CrowdHandle != 0)
        m_ReportedRefusals = 0;
    if (m_CrowdHandle == 0)
    {
        LogMessage("Failed to create agent because it is not close enough to the NavMesh", 0, "", 0, kLogScriptingWarning, GetInstanceID());
        return;
    }
    float costs[kNavMeshMaxAreas];
    const NavMeshProjectSettings* project = GetNavMeshProjectSettings();
    for (int area = 0; area < kNavMeshMaxAreas; ++area)
        costs[area] = project != nullptr ? project->GetAreaCost(unsigned(area)) : 1.0f;
    // Every area is filled in, with a cost of 1 when there are no project settings.
    crowd.SetAreaCosts(m_CrowdHandle, costs, kNavMeshMaxAreas);
    // The first frame after creation takes both the position and the scaled parameters.
    if (GetUpdatePosition())
        SetInterest(*transform, s_PositionSystem, true, true);
    // Scale is watched even when the position is not coupled, because the radius and height sent
    // to the crowd depend on it.
    SetInterest(*transform, s_ScaleSystem, true, true);
}

void NavMeshAgent::CreateCrowdAgentIfMissing()
{
    if (m_CrowdHandle == 0 && IsWorldPlaying() && IsAddedToManager())
        CreateCrowdAgent();
}

void NavMeshAgent::RemoveCrowdAgent()
{
    if (m_CrowdHandle == 0)
        return;
    if (Transform* transform = TransformOfComponent(*this))
    {
        // Position interest may already have been withdrawn by SetUpdatePosition, so it is tested
        // first.
        if (s_PositionSystem != -1 && TransformChangeDispatch::Get().IsSystemInterested(transform->GetTransformAccess(), s_PositionSystem))
            transform->SetChangeSystemInterested(s_PositionSystem, false);
        if (s_ScaleSystem != -1)
            transform->SetChangeSystemInterested(s_ScaleSystem, false);
    }
    if (CrowdManager* crowd = Crowd())
        crowd->RemoveAgent(m_CrowdHandle);
    // Cleared even if the crowd has gone, so a stale handle is not used later and a second call
    // returns at once.
    m_CrowdHandle = 0;
}

// Silent without a crowd agent, unlike RequireAgent: settings may be changed at any time, and
// CreateCrowdAgent reads the current ones.
void NavMeshAgent::UpdateCrowdParameters()
{
    CrowdManager* crowd = m_CrowdHandle != 0 ? Crowd() : nullptr;
    if (crowd == nullptr)
        return;
    crowd->SetAgentParams(m_CrowdHandle, MakeCrowdParams());
    crowd->SetAgentFilter(m_CrowdHandle, m_WalkableMask, m_AgentTypeID);
}

void NavMeshAgent::SynchronizeSimulationIfMoved()
{
    if (!RequireAgent("SynchronizeSimulationIfMoved"))
        return;
    Transform* transform = TransformOfComponent(*this);
    if (transform == nullptr || s_PositionSystem == -1)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    // Reads the change bit directly instead of waiting for the dispatcher to report it, so a move
    // made earlier in the same frame is seen by the caller.
    if (access.IsNull() || (access.hierarchy->changedBits[access.index] & (uint64_t(1) << s_PositionSystem)) == 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->SynchronizeAgent(*this);
    // The move has been handled here; left set, the bit would make the same move count again on
    // the next check.
    TransformChangeDispatch::Get().SetChangedBits(access, uint64_t(1) << s_PositionSystem, false);
}

void NavMeshAgent::AddToManager()
{
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RegisterAgent(this, &m_ManagerIndex);
    // Registration happens outside play too, but the crowd agent exists only in a playing world.
    if (IsWorldPlaying())
        CreateCrowdAgent();
}

void NavMeshAgent::RemoveFromManager()
{
    // The crowd agent is removed even when the manager is gone or the component was never
    // registered, so the transform interests are withdrawn in those cases as well.
    RemoveCrowdAgent();
    if (NavMeshManager* manager = GetNavMeshManager(); manager != nullptr && m_ManagerIndex != -1)
        manager->UnregisterAgent(&m_ManagerIndex);
}
} // namespace Tovan
