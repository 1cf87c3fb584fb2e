#pragma once
// The behaviour that walks its game object over the navmesh. It owns at most one agent of the
// crowd (addressed by a handle, 0 when none), hands it its scaled parameters and filter, forwards
// the script's movement requests, and after each crowd update writes the simulated pose back into
// its Transform. Operations that need a crowd agent log "\"<name>\" can only be called on an
// active agent that has been placed on a NavMesh." without one and answer a neutral value.
// Main thread only, except the pose computation of the write-back, which runs in jobs.
#include "Modules/AI/Crowd/CrowdTypes.h"
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Transform/TransformAccess.h"

namespace Tovan
{
enum NavMeshAgentUpdateFlags : uint8_t
{
    kAgentUpdatePosition = 1,
    kAgentUpdateRotation = 2,
    kAgentUpdateUpAxis = 4,
};

// The record scripts read for an off-mesh link; all zero when not valid.
struct OffMeshLinkData
{
    int32_t valid;
    int32_t activated;
    int32_t ownerInstanceId;
    int32_t linkType;
    Vector3f startPos;
    Vector3f endPos;
};
static_assert(sizeof(OffMeshLinkData) == 40, "the script record");

// What one agent's write-back computed: the new local pose and which parts changed.
struct AgentPoseWrite
{
    Vector3f localPosition;
    Quaternionf localRotation;
    uint32_t mask;  // bit 0 position, bit 1 rotation
};

class NavMeshAgent final : public Behaviour
{
    DECLARE_OBJECT_CLASS(NavMeshAgent, Behaviour)
public:
    NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();
    // The transform-change systems of agent positions (position and rotation) and scales.
    static int32_t GetPositionSystem();
    static int32_t GetScaleSystem();

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void SmartReset() override;

    // Settings; each setter runs the consistency check and refreshes the crowd agent. Values
    // that are not finite are refused with one error and the old value kept.
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float value) { SetSetting(m_Speed, value, "speed"); }
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float value) { SetSetting(m_AngularSpeed, value, "angularSpeed"); }
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float value) { SetSetting(m_Acceleration, value, "acceleration"); }
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float value) { SetSetting(m_StoppingDistance, value, "stoppingDistance"); }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float value) { SetSetting(m_Radius, value, "radius"); }
    float GetHeight() const { return m_Height; }
    void SetHeight(float value) { SetSetting(m_Height, value, "height"); }
    float GetBaseOffset() const { return m_BaseOffset; }
    void SetBaseOffset(float value);
    int32_t GetAvoidancePriority() const { return avoidancePriority; }
    void SetAvoidancePriority(int32_t value);
    int32_t GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int32_t value);
    uint32_t GetAreaMask() const { return m_WalkableMask; }
    void SetAreaMask(uint32_t value);
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool value);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool value);
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool value);
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    void SetAgentTypeID(int32_t value);
    bool GetUpdatePosition() const { return (m_UpdateFlags & kAgentUpdatePosition) != 0; }
    void SetUpdatePosition(bool value);
    bool GetUpdateRotation() const { return (m_UpdateFlags & kAgentUpdateRotation) != 0; }
    void SetUpdateRotation(bool value) { SetUpdateFlag(kAgentUpdateRotation, value); }
    bool GetUpdateUpAxis() const { return (m_UpdateFlags & kAgentUpdateUpAxis) != 0; }
    void SetUpdateUpAxis(bool value) { SetUpdateFlag(kAgentUpdateUpAxis, value); }

    // Movement.
    bool SetDestination(const Vector3f& target);
    Vector3f GetDestination() const;
    bool Warp(const Vector3f& position);
    void Move(const Vector3f& offset);
    Vector3f GetNextPosition();
    void SetNextPosition(const Vector3f& position);
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetDesiredVelocity() const;
    Vector3f GetSteeringTarget() const;
    float GetRemainingDistance();
    Vector3f GetPathEndPosition();
    bool HasPath() const;
    bool PathPending() const;
    bool IsPathStale() const;
    int32_t GetPathStatus() const;
    bool IsOnOffMeshLink() const;
    bool IsOnNavMesh() const { return m_CrowdHandle != 0; }
    void Stop();
    void Resume();
    void SetIsStopped(bool stopped) { stopped ? Stop() : Resume(); }
    bool GetIsStopped() const;
    void ResetPath();
    bool SetPath(const NavMeshPath& path);
    void CopyPathTo(NavMeshPath& path) const;
    bool CalculatePath(const Vector3f& target, NavMeshPath& path);
    bool Raycast(const Vector3f& target, NavMeshQueryHit* hit);
    bool FindClosestEdge(NavMeshQueryHit* hit);
    bool SamplePathPosition(int32_t areaMask, float maxDistance, NavMeshQueryHit* hit);
    void CompleteOffMeshLink();
    void ActivateCurrentOffMeshLink(bool activated);
    bool GetCurrentOffMeshLinkData(OffMeshLinkData* data) const;
    bool GetNextOffMeshLinkData(OffMeshLinkData* data) const;
    void SetAreaCost(uint32_t area, float cost);
    float GetAreaCost(uint32_t area) const;
    InstanceID GetOwnerInstanceID() const;

    // For the navmesh manager.
    void CreateCrowdAgentIfMissing();
    void RemoveCrowdAgent();
    void UpdateCrowdParameters();
    void SynchronizeSimulationIfMoved();
    CrowdHandle GetCrowdHandle() const { return m_CrowdHandle; }
    // The link polygon the crowd agent is crossing, 0 when none.
    NavMeshPolyRef GetCurrentOffMeshConnection() const;
    void SetCurrentOffMeshConnection(NavMeshPolyRef ref);
    // The crowd position the transform stands for: its world position minus up times the scaled
    // base offset. Reads only; safe in jobs while nothing changes transforms or the crowd.
    Vector3f ComputeSynchronizedPosition(const TransformAccess& access) const;
    // Computes the transform's new local pose from the crowd agent; reads only (jobs).
    AgentPoseWrite ComputeTransformWrite(const TransformAccess& access, float dt) const;
    CrowdAgentParams MakeCrowdParams() const;
    int32_t& ManagerIndex() { return m_ManagerIndex; }
    int32_t GetManagerIndex() const { return m_ManagerIndex; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void SetSetting(float& field, float value, const char* name);
    void SetUpdateFlag(uint8_t flag, bool value);
    void CreateCrowdAgent();
    bool RequireAgent(const char* operation) const;
    void PlaceTransformOnSimulation();
    CrowdManager* Crowd() const;
    const CrowdAgent* CrowdAgentRecord() const;
    NavMeshPolyRef CurrentPolygon() const;
    float BaseOffsetScale() const;

    int32_t m_AgentTypeID = 0;
    float m_Radius = 0.5f;
    float m_Height = 2.0f;
    float m_BaseOffset = 0.0f;
    float m_Speed = 3.5f;
    float m_AngularSpeed = 120.0f;
    float m_Acceleration = 8.0f;
    float m_StoppingDistance = 0.0f;
    CrowdHandle m_CrowdHandle = 0;
    // The operations refused (and logged) since the agent last joined a crowd, one bit each.
    mutable uint32_t m_ReportedRefusals = 0;
    InstanceID m_LinkOwnerId = 0;
    NavMeshPolyRef m_LinkRef = 0;
    int32_t m_ManagerIndex = -1;
    int32_t m_ObstacleAvoidanceType = 4;
    uint32_t m_WalkableMask = 0xFFFFFFFFu;
    int32_t avoidancePriority = 50;
    bool m_AutoTraverseOffMeshLink = true;
    bool m_AutoBraking = true;
    bool m_AutoRepath = true;
    uint8_t m_UpdateFlags = kAgentUpdatePosition | kAgentUpdateRotation | kAgentUpdateUpAxis;
};
} // namespace Tovan
