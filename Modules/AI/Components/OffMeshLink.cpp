/*
 * Keeps a link between two transforms registered with the navmesh manager and rebuilds it when an
 * end moves or a setting requires it. m_LinkHandle is the link itself, with 0 for none, while
 * m_ManagerIndex is the separate registration of the component, with -1 for none. AddToManager
 * only requests a link through m_UpdatePending; UpdateLink then builds it by way of ReRegister.
 * EndpointMoved compares the transforms with the end points stored by RegisterLink.
 */
#include "Modules/AI/Components/OffMeshLink.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>
#include "Modules/AI/NavMeshManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/Transfer.h"

namespace Tovan
{
IMPLEMENT_OBJECT_CLASS(OffMeshLink, {.persistentTypeID = 191})

namespace
{
constexpr uint32_t kNotWalkableArea = 1;
// An infinite distance exceeds any finite threshold, so both ends count as moved until
// RegisterLink has stored real positions.
constexpr float kUnregistered = std::numeric_limits<float>::infinity();
}

OffMeshLink::OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode)
    : Super(label, mode), m_RegisteredEnd(kUnregistered, kUnregistered, kUnregistered), m_RegisteredStart(kUnregistered, kUnregistered, kUnregistered)
{
}

template<class TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        // Version 2 data holds the area under another name; the value is taken over unchanged.
        if (transfer.IsOldVersion(2))
            transfer.Transfer(m_AreaIndex, "m_NavMeshLayer");
        else
            TRANSFER(m_AreaIndex);
    }
    else
        TRANSFER(m_AreaIndex);
    TRANSFER(m_AgentTypeID);
    TRANSFER(m_Start);
    TRANSFER(m_End);
    TRANSFER_WITH_FLAGS(m_CostOverride, kAlignBytesFlag);
    TRANSFER(m_BiDirectional);
    TRANSFER(m_Activated);
    TRANSFER(m_AutoUpdatePositions);
}
IMPLEMENT_TRANSFERS(OffMeshLink)

bool OffMeshLink::IsActiveAndEnabled() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive() && GetEnabled();
}

void OffMeshLink::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (IsActiveAndEnabled())
        ReRegister();
}

void OffMeshLink::ReRegister()
{
    // The old link goes first, because RegisterLink overwrites m_LinkHandle and the old one could
    // then no longer be removed.
    UnregisterLink();
    RegisterLink();
    m_UpdatePending = false;
}

void OffMeshLink::RegisterLink()
{
    Transform* end = m_End.Get();
    Transform* start = m_Start.Get();
    NavMeshManager* manager = GetNavMeshManager();
    // A link needs both ends, a manager and a walkable area; otherwise the handle stays 0.
    if (end == nullptr || start == nullptr || m_AreaIndex == kNotWalkableArea || manager == nullptr)
        return;
    const Vector3f startPosition = start->GetPosition();
    const Vector3f endPosition = end->GetPosition();
    m_LinkHandle = manager->AddOffMeshLink(startPosition, endPosition, GetInstanceID(), m_BiDirectional, m_AreaIndex, m_AgentTypeID);
    // The positions are stored even when no link was added, so EndpointMoved does not ask for
    // another try until an end moves. RegisterIfMissing can still retry.
    if (m_LinkHandle == 0)
    {
        m_RegisteredStart = startPosition;
        m_RegisteredEnd = endPosition;
        return;
    }
    // AddOffMeshLink does not take these two settings, so each new link has to be given them
    // again.
    manager->SetOffMeshLinkCostOverride(m_LinkHandle, m_CostOverride);
    manager->SetOffMeshLinkActivated(m_LinkHandle, m_Activated);
    // The end points reported by the manager are the reference for later movement; the transform
    // positions serve as fallback.
    if (!manager->GetOffMeshLinkEndPoints(m_LinkHandle, &m_RegisteredStart, &m_RegisteredEnd))
    {
        m_RegisteredStart = startPosition;
        m_RegisteredEnd = endPosition;
    }
    float radius = 0.0f, climb = 0.0f;
    manager->GetAgentTypeSettings(m_AgentTypeID, &radius, &climb);
    // The smaller value sets the tolerance: radius 0.5 and climb 0.4 let an end move up to 0.4
    // before the link is rebuilt.
    m_MoveThreshold = std::min(climb, radius);
}

void OffMeshLink::UnregisterLink()
{
    if (m_LinkHandle == 0)
        return;
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->RemoveOffMeshLink(m_LinkHandle);
    // Cleared even without a manager, so a stale handle is not used later.
    m_LinkHandle = 0;
}

void OffMeshLink::RegisterIfMissing()
{
    // Needs no UnregisterLink, as a handle of 0 means there is no old link.
    if (m_LinkHandle == 0 && IsActiveAndEnabled())
    {
        RegisterLink();
        m_UpdatePending = false;
    }
}

bool OffMeshLink::EndpointMoved() const
{
    Transform* start = m_Start.Get();
    Transform* end = m_End.Get();
    if (start == nullptr || end == nullptr)
        return false;
    // With a threshold of 0.4, a move of 0.3 stays within it (0.09 against 0.16), and one of 0.5
    // does not (0.25).
    const float t2 = m_MoveThreshold * m_MoveThreshold;
    // Written so that a NaN distance counts as moved.
    if (!(SqrMagnitude(start->GetPosition() - m_RegisteredStart) <= t2))
        return true;
    return !(SqrMagnitude(end->GetPosition() - m_RegisteredEnd) <= t2);
}

void OffMeshLink::UpdateLink()
{
    // A pending request is honoured even with automatic updates off. On an inactive object it
    // stays pending until the object is active again.
    if ((m_UpdatePending || (m_AutoUpdatePositions && EndpointMoved())) && IsActiveAndEnabled())
        ReRegister();
}

void OffMeshLink::SetActivated(bool activated)
{
    if (activated == m_Activated)
        return;
    // Stored even without a link, because RegisterLink applies it to the next one. An existing
    // link is updated in place.
    m_Activated = activated;
    if (NavMeshManager* manager = GetNavMeshManager(); manager != nullptr && m_LinkHandle != 0)
        manager->SetOffMeshLinkActivated(m_LinkHandle, activated);
}

void OffMeshLink::SetCostOverride(float cost)
{
    if (cost == m_CostOverride)
        return;
    m_CostOverride = cost;
    if (NavMeshManager* manager = GetNavMeshManager(); manager != nullptr && m_LinkHandle != 0)
        manager->SetOffMeshLinkCostOverride(m_LinkHandle, cost);
}

void OffMeshLink::SetArea(uint32_t area)
{
    if (area == m_AreaIndex)
        return;
    m_AreaIndex = area;
    // The area is fixed when the link is added, so a change means a rebuild. Switching to
    // kNotWalkableArea removes the link without adding a new one.
    if (IsActiveAndEnabled())
        ReRegister();
}

Transform* OffMeshLink::GetStartTransform() const { return m_Start.Get(); }
Transform* OffMeshLink::GetEndTransform() const { return m_End.Get(); }

void OffMeshLink::SetStartTransform(Transform* transform)
{
    if (transform == m_Start.Get())
        return;
    m_Start = PPtr<Transform>(transform);
    // With automatic updates on, the link is rebuilt even if the new transform lies within the
    // move threshold. With them off, it keeps its old end until something else re-registers it,
    // such as UpdatePositions.
    m_UpdatePending = m_AutoUpdatePositions;
}

void OffMeshLink::SetEndTransform(Transform* transform)
{
    if (transform == m_End.Get())
        return;
    m_End = PPtr<Transform>(transform);
    m_UpdatePending = m_AutoUpdatePositions;
}

bool OffMeshLink::GetOccupied() const
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr && m_LinkHandle != 0 && manager->IsOffMeshLinkOccupied(m_LinkHandle);
}

void OffMeshLink::UpdatePositions()
{
    // Rebuilds at once, regardless of the threshold and the automatic update setting.
    if (IsActiveAndEnabled())
        ReRegister();
}

void OffMeshLink::AddToManager()
{
    NavMeshManager* manager = GetNavMeshManager();
    // An index other than -1 means the component is already registered; a second registration
    // would overwrite it.
    if (manager == nullptr || m_ManagerIndex != -1)
        return;
    manager->RegisterOffMeshLinkComponent(this, &m_ManagerIndex);
    m_UpdatePending = true;
}

void OffMeshLink::RemoveFromManager()
{
    // Done regardless of m_ManagerIndex, because AwakeFromLoad can create a link without
    // registering the component.
    UnregisterLink();
    if (NavMeshManager* manager = GetNavMeshManager(); manager != nullptr && m_ManagerIndex != -1)
        manager->UnregisterOffMeshLinkComponent(&m_ManagerIndex);
}
} // namespace Tovan
