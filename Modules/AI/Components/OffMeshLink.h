#pragma once
// A hand-placed off-mesh connection between the world positions of two transforms. The component
// registers the connection with the navmesh manager, which inserts it and answers a handle, and
// registers it again whenever its endpoints, area or placement must change. It owns the
// connection: the navmesh records the component's instance id with it, which is how agents
// crossing the link find the component. Main thread only.
#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/PPtr.h"

class Transform;

namespace Tovan
{
class OffMeshLink final : public Behaviour
{
    DECLARE_OBJECT_CLASS(OffMeshLink, Behaviour)
public:
    OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    bool GetActivated() const { return m_Activated; }
    void SetActivated(bool activated);
    float GetCostOverride() const { return m_CostOverride; }
    void SetCostOverride(float cost);
    bool GetBiDirectional() const { return m_BiDirectional; }
    void SetBiDirectional(bool value) { m_BiDirectional = value; }
    uint32_t GetArea() const { return m_AreaIndex; }
    void SetArea(uint32_t area);
    bool GetAutoUpdatePositions() const { return m_AutoUpdatePositions; }
    void SetAutoUpdatePositions(bool value) { m_AutoUpdatePositions = value; }
    int32_t GetAgentTypeID() const { return m_AgentTypeID; }
    void SetAgentTypeID(int32_t value) { m_AgentTypeID = value; }
    Transform* GetStartTransform() const;
    Transform* GetEndTransform() const;
    void SetStartTransform(Transform* transform);
    void SetEndTransform(Transform* transform);
    bool GetOccupied() const;
    void UpdatePositions();

    // For the navmesh manager.
    void RegisterIfMissing();
    void UnregisterLink();
    void UpdateLink();
    NavMeshPolyRef GetLinkHandle() const { return m_LinkHandle; }
    int32_t& ManagerIndex() { return m_ManagerIndex; }
    bool IsUpdatePending() const { return m_UpdatePending; }
    const Vector3f& GetRegisteredStart() const { return m_RegisteredStart; }
    const Vector3f& GetRegisteredEnd() const { return m_RegisteredEnd; }

protected:
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    bool IsActiveAndEnabled() const;
    void RegisterLink();
    void ReRegister();
    bool EndpointMoved() const;

    NavMeshPolyRef m_LinkHandle = 0;
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    Vector3f m_RegisteredEnd;
    Vector3f m_RegisteredStart;
    float m_MoveThreshold = 0.5f;
    float m_CostOverride = -1.0f;
    uint32_t m_AreaIndex = 0;
    int32_t m_AgentTypeID = 0;
    int32_t m_ManagerIndex = -1;
    bool m_AutoUpdatePositions = false;
    bool m_UpdatePending = false;
    bool m_BiDirectional = true;
    bool m_Activated = true;
};
} // namespace Tovan
