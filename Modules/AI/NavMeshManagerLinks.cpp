// The navmesh manager's links (added by scripts, and the off-mesh connections of link
// components) and its lists of agent, obstacle and link components.
#include <cmath>
#include "Modules/AI/Carving/NavMeshCarving.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/NavMeshManager.h"
#include "Modules/AI/NavMeshProjectSettings.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/GameObject.h"

namespace Tovan
{
namespace
{
// AddLink turns this area down without logging, before the range check.
constexpr int32_t kNotWalkableArea = 1;
constexpr uint32_t kMaxLinkVersion = 0xFFFF;

void LogError(const char* message) { LogMessage(message, 0, "", 0, kLogError); }

// 1 << area is defined only for the 32 areas a mask holds.
bool IsMaskableArea(int64_t area)
{
    // The 64-bit parameter takes signed and unsigned 32-bit areas unchanged, so a negative area
    // fails here instead of turning into a large shift count. Area 31 passes; 32 is logged and
    // refused.
    if (area >= 0 && area < kNavMeshMaxAreas)
        return true;
    LogError(FormatString("NavMesh link area %lld is out of range 0 to %d.", static_cast<long long>(area), kNavMeshMaxAreas - 1).c_str());
    return false;
}

void WarnAgentWithObstacle(const GameObject& go)
{
    LogMessage("NavMeshAgent and NavMeshObstacle components are active at the same time. This can lead to errorneous behavior.", 0, "", 0,
        kLogScriptingWarning, go.GetInstanceID());
}

// Removal by moving the last element into the gap; the moved element's index is kept current.
template<class T, class IndexOf>
void SwapRemove(dynamic_array<T>& list, int32_t* index, IndexOf indexOf)
{
    // The index is copied before it is reset, so the removed element ends at -1 even when the
    // range check fails. In a list of 5, removing index 1 moves element 4 to place 1 and sets its
    // index to 1. The list's order is not kept, and code looping over the list must not remove
    // from it midway.
    const int32_t i = *index;
    *index = -1;
    if (i < 0 || size_t(i) >= list.size())
        return;
    if (size_t(i) + 1 != list.size())
    {
        list[i] = list.back();
        indexOf(list[i]) = i;
    }
    list.pop_back();
}
}

// ---- Links added by scripts ----

NavMeshLinkSlot* NavMeshManager::FindLinkSlot(uint32_t handle)
{
    return const_cast<NavMeshLinkSlot*>(static_cast<const NavMeshManager*>(this)->FindLinkSlot(handle));
}

// A handle carries the slot index in its low 16 bits and the slot's version in the high 16. Slot 3
// at version 2 is 0x20003. Removal changes the version, so a handle kept after its link was
// removed finds nothing. A slot in use has nextFree 0.
const NavMeshLinkSlot* NavMeshManager::FindLinkSlot(uint32_t handle) const
{
    const uint32_t index = handle & 0xFFFF;
    if (index >= m_LinkSlots.size() || (handle >> 16) != m_LinkSlots[index].version || m_LinkSlots[index].nextFree != 0)
        return nullptr;
    return &m_LinkSlots[index];
}

bool NavMeshManager::IsValidLinkHandle(uint32_t handle) const { return FindLinkSlot(handle) != nullptr; }

uint32_t NavMeshManager::AddLink(const NavMeshLinkDescription& link, const Vector3f& position, const Quaternionf& rotation)
{
    if (m_NavMesh == nullptr)
        CreateNavMesh();
    if (link.area == kNotWalkableArea || !IsMaskableArea(link.area))
        return 0;
    // With no free slot the array grows from 0 to 4 and then doubles. Going from 4 to 8 chains
    // slots 4 to 7 together, ends the chain at 7 and makes 4 the head. Versions start at 1, so no
    // handle equals 0, the value returned on failure.
    if (m_LinkFreeHead == kLinkSlotListEnd)
    {
        const size_t old = m_LinkSlots.size();
        const size_t grown = old == 0 ? 4 : old * 2;
        m_LinkSlots.resize_uninitialized(grown);
        for (size_t i = old; i < grown; ++i)
            m_LinkSlots[i] = {1, i + 1 < grown ? uint32_t(i + 1) : kLinkSlotListEnd, 0};
        m_LinkFreeHead = uint32_t(old);
    }
    const uint32_t index = m_LinkFreeHead;
    NavMeshLinkSlot& slot = m_LinkSlots[index];
    // The slot is still on the free list at this point, so returning leaves the list intact.
    // Further calls fail the same way until a removal puts a lower slot at the head.
    if (index > kMaxLinkSlotIndex)
    {
        LogError(FormatString("Failed to allocate NavMeshLink. Exceeding maximum count of %d", int(kMaxLinkSlotIndex)).c_str());
        return 0;
    }
    m_LinkFreeHead = slot.nextFree;
    // Marks the slot as in use; FindLinkSlot rejects a slot with any other value here. The old
    // value must already have been copied to the list head.
    slot.nextFree = 0;
    if (m_NavMesh != nullptr)
    {
        OffMeshConnectionParams params;
        // Start and end are given in the link's local space: they are rotated first, then moved by
        // the position. The up vector is only rotated, as it is a direction.
        params.startPos = RotateVectorByQuaternion(rotation, link.start) + position;
        params.endPos = RotateVectorByQuaternion(rotation, link.end) + position;
        params.up = RotateVectorByQuaternion(rotation, Vector3f(0, 1, 0));
        params.width = link.width;
        params.costModifier = link.costModifier;
        params.flags = link.bidirectional != 0 ? kOffMeshConnectionBothDirections : 0;
        params.areaMask = 1u << link.area;
        params.area = uint8_t(link.area);
        params.linkType = 0;
        // A script's link starts without an owner; SetLinkOwner can store one on the connection
        // later.
        params.userID = 0;
        params.agentTypeID = link.agentTypeID;
        // The x part is the agent type's radius and the y part its climb, as GetAgentTypeSettings
        // also reads them.
        const Vector3f extents = GetLinkQueryExtents(link.agentTypeID);
        slot.connectionRef = m_NavMesh->AddOffMeshConnection(params, extents.x, extents.y);
    }
    return index | (slot.version << 16);
}

// Drops the connection, then retires the handle and returns the slot to the free list. A second
// call with the same handle finds no slot and does nothing.
void NavMeshManager::RemoveLink(uint32_t handle)
{
    NavMeshLinkSlot* slot = FindLinkSlot(handle);
    if (slot == nullptr || m_NavMesh == nullptr)
        return;
    if (slot->connectionRef != 0)
        (void)m_NavMesh->RemoveOffMeshConnection(slot->connectionRef);
    // The version stays within 16 bits, or after 65,535 removals no handle of the slot would
    // validate again.
    slot->version = slot->version >= kMaxLinkVersion ? 1 : slot->version + 1;
    slot->connectionRef = 0;
    // The slot becomes the head of the list, so the next AddLink reuses it first, under its new
    // version.
    slot->nextFree = m_LinkFreeHead;
    m_LinkFreeHead = handle & 0xFFFF;
    // Stays last, since the navmesh itself may go once nothing needs it.
    DestroyNavMeshIfEmpty();
}

InstanceID NavMeshManager::GetLinkOwner(uint32_t handle) const
{
    const NavMeshLinkSlot* slot = FindLinkSlot(handle);
    int32_t owner = 0;
    // The owner is kept on the connection and not in the slot. A failed lookup is reset to 0, so
    // callers see "no owner" for a stale handle, no navmesh or a lost connection alike.
    if (slot != nullptr && m_NavMesh != nullptr && NavMeshStatusFailed(m_NavMesh->GetOffMeshConnectionUserID(slot->connectionRef, &owner)))
        owner = 0;
    return owner;
}

// True says that the handle was valid and a navmesh existed; the status of the store itself is not
// passed on.
bool NavMeshManager::SetLinkOwner(uint32_t handle, InstanceID owner)
{
    const NavMeshLinkSlot* slot = FindLinkSlot(handle);
    if (slot == nullptr || m_NavMesh == nullptr)
        return false;
    (void)m_NavMesh->SetOffMeshConnectionUserID(slot->connectionRef, owner);
    return true;
}

// Removes what scripts added and left behind when play mode ends: navmesh data that no scene entry
// accounts for, and the connections of links still held in slots. One warning is logged for each
// kind, with its count.
void NavMeshManager::CleanupLeakedData()
{
    dynamic_array<int32_t> leaked(kMemTempAlloc);
    for (const NavMeshDataInstance& instance : m_Instances)
    {
        bool fromScene = false;
        for (const SceneNavMeshDataEntry& entry : m_SceneRegistry)
            fromScene |= entry.surfaceId == instance.surfaceId;
        if (!fromScene)
            leaked.push_back(instance.surfaceId);
    }
    // The IDs were collected first so that removing data does not disturb the loop over
    // m_Instances.
    for (int32_t surfaceId : leaked)
        RemoveNavMeshData(surfaceId);
    const int data = int(leaked.size());
    if (data > 0)
        LogMessage(FormatString("Removed %d instance%s of leaked navmesh data while exiting play-mode.\nUse NavMesh.RemoveNavMeshData to remove "
                                "navmesh data that has been added with NavMesh.AddNavMeshData.",
                       data, data != 1 ? "s" : "")
                       .c_str(),
            0, "", 0, kLogScriptingWarning);
    int links = 0;
    for (const NavMeshLinkSlot& slot : m_LinkSlots)
    {
        // Free slots have connection 0, as do slots whose link never got a connection; neither is
        // counted.
        if (slot.connectionRef == 0)
            continue;
        if (m_NavMesh != nullptr)
            (void)m_NavMesh->RemoveOffMeshConnection(slot.connectionRef);
        ++links;
    }
    // Slots and list head are reset together: a head still pointing into the released array would
    // make the next AddLink read past its end.
    m_LinkSlots.clear_dealloc();
    m_LinkFreeHead = kLinkSlotListEnd;
    if (links > 0)
        LogMessage(FormatString("Removed %d instance%s of leaked navmesh links while exiting play-mode.\nUse NavMesh.RemoveLink to remove navmesh "
                                "link that has been added with NavMesh.AddLink.",
                       links, links != 1 ? "s" : "")
                       .c_str(),
            0, "", 0, kLogScriptingWarning);
    DestroyNavMeshIfEmpty();
}

// ---- Off-mesh connections of link components ----

NavMeshPolyRef NavMeshManager::AddOffMeshLink(const Vector3f& start, const Vector3f& end, InstanceID owner, bool bidirectional, uint32_t area,
    int32_t agentTypeID)
{
    // Only the low byte of the area counts, the same part that is stored and shifted below. Unlike
    // AddLink, this creates no navmesh; the component's registration does that.
    if (m_NavMesh == nullptr || !IsMaskableArea(area & 0xFF))
        return 0;
    OffMeshConnectionParams params;
    params.startPos = start;
    params.endPos = end;
    params.up = Vector3f(0, 1, 0);
    params.width = 0.0f;
    params.costModifier = -1.0f;
    params.flags = bidirectional ? kOffMeshConnectionBothDirections : 0;
    params.areaMask = 1u << (area & 0xFF);
    params.area = uint8_t(area);
    params.linkType = 0;
    // The component's ID travels with the connection. It lets GetPolygonOwner name the component,
    // and UpdateAgents carry a crossing agent over to the component's new connection.
    params.userID = owner;
    params.agentTypeID = agentTypeID;
    const Vector3f extents = GetLinkQueryExtents(agentTypeID);
    return m_NavMesh->AddOffMeshConnection(params, extents.x, extents.y);
}

void NavMeshManager::RemoveOffMeshLink(NavMeshPolyRef handle)
{
    if (m_NavMesh != nullptr)
        (void)m_NavMesh->RemoveOffMeshConnection(handle);
}

void NavMeshManager::SetOffMeshLinkCostOverride(NavMeshPolyRef handle, float cost)
{
    if (m_NavMesh != nullptr)
        (void)m_NavMesh->SetOffMeshConnectionCostModifier(handle, cost);
}

void NavMeshManager::SetOffMeshLinkActivated(NavMeshPolyRef handle, bool activated)
{
    if (m_NavMesh == nullptr)
        return;
    uint32_t flags = 0;
    uint8_t area = 0;
    m_NavMesh->GetPolyFlagsAndArea(handle, &flags, &area);
    // Flags of 0 mean the link is switched off. Switching on rebuilds the mask from the stored
    // area, so area 3 gives flags 8; an area past the last one is left alone, as its shift would
    // be undefined. A link already in the wanted state is not touched.
    if (activated && flags == 0 && area < kNavMeshMaxAreas)
        (void)m_NavMesh->SetOffMeshConnectionFlags(handle, 1u << area);
    else if (!activated && flags != 0)
        (void)m_NavMesh->SetOffMeshConnectionFlags(handle, 0);
}

bool NavMeshManager::GetOffMeshLinkEndPoints(NavMeshPolyRef handle, Vector3f* start, Vector3f* end) const
{
    const OffMeshConnection* connection = m_NavMesh != nullptr ? m_NavMesh->GetOffMeshConnection(handle) : nullptr;
    if (connection == nullptr)
        return false;
    *start = connection->endPoints[0].pos;
    *end = connection->endPoints[1].pos;
    return true;
}

bool NavMeshManager::IsOffMeshLinkOccupied(NavMeshPolyRef handle) const { return m_Crowd != nullptr && m_Crowd->IsLinkOccupied(handle); }

InstanceID NavMeshManager::GetPolygonOwner(NavMeshPolyRef ref) const
{
    if (m_NavMesh == nullptr || ref == 0)
        return 0;
    // A reference is either a connection, which stores its owner itself, or a polygon of a tile,
    // whose owner is found through the surface the tile came from. 0 stands for no owner in both
    // cases.
    if (IsOffMeshConnectionRef(ref))
    {
        int32_t owner = 0;
        return NavMeshStatusFailed(m_NavMesh->GetOffMeshConnectionUserID(ref, &owner)) ? 0 : owner;
    }
    const NavMeshTile* tile = m_NavMesh->GetTileByRef(ref);
    const NavMeshDataInstance* instance = tile != nullptr ? FindInstance(tile->surfaceId) : nullptr;
    return instance != nullptr ? instance->ownerInstanceId : 0;
}

void NavMeshManager::GetAgentTypeSettings(int32_t agentTypeID, float* radius, float* climb) const
{
    const Vector3f extents = GetLinkQueryExtents(agentTypeID);
    *radius = extents.x;
    *climb = extents.y;
}

// ---- Component lists ----

void NavMeshManager::RegisterAgent(NavMeshAgent* agent, int32_t* index)
{
    *index = int32_t(m_Agents.size());
    m_Agents.push_back(agent);
    // RegisterObstacle makes the mirrored check, so whichever component registers second gives the
    // warning, once for the pair. An index of -1 marks a component that is present but not
    // registered.
    GameObject* go = agent->GetGameObjectPtr();
    NavMeshObstacle* obstacle = go != nullptr ? go->QueryComponent<NavMeshObstacle>() : nullptr;
    if (obstacle != nullptr && obstacle->GetManagerHandle() != -1)
        WarnAgentWithObstacle(*go);
}

void NavMeshManager::UnregisterAgent(int32_t* index)
{
    SwapRemove(m_Agents, index, [](NavMeshAgent* agent) -> int32_t& { return agent->ManagerIndex(); });
}

void NavMeshManager::RegisterObstacle(NavMeshObstacle* obstacle, int32_t* index)
{
    // Obstacles and link components bring the navmesh into being, and their removal may let it go
    // again; agents do neither.
    if (m_NavMesh == nullptr)
        CreateNavMesh();
    *index = int32_t(m_Obstacles.size());
    // The entry starts with no carve handle (-1) and no crowd handle (0); UpdateObstacles fills in
    // the one that applies.
    m_Obstacles.push_back({obstacle, -1, 0});
    GameObject* go = obstacle->GetGameObjectPtr();
    NavMeshAgent* agent = go != nullptr ? go->QueryComponent<NavMeshAgent>() : nullptr;
    if (agent != nullptr && agent->GetManagerIndex() != -1)
        WarnAgentWithObstacle(*go);
}

void NavMeshManager::UnregisterObstacle(int32_t* index)
{
    const int32_t i = *index;
    if (i < 0 || size_t(i) >= m_Obstacles.size())
    {
        *index = -1;
        return;
    }
    // Both handles are given back while the entry is still in place, because SwapRemove overwrites
    // or drops it and the handles would be lost. The reference must not be used after that call.
    NavMeshObstacleEntry& entry = m_Obstacles[i];
    if (entry.carveHandle != -1 && m_Carving != nullptr)
        m_Carving->RemoveObstacle(&entry.carveHandle);
    if (entry.crowdHandle != 0 && m_Crowd != nullptr)
        m_Crowd->RemoveObstacle(entry.crowdHandle);
    entry.crowdHandle = 0;
    SwapRemove(m_Obstacles, index, [](NavMeshObstacleEntry& moved) -> int32_t& { return moved.obstacle->ManagerHandle(); });
    DestroyNavMeshIfEmpty();
}

void NavMeshManager::RegisterOffMeshLinkComponent(OffMeshLink* link, int32_t* index)
{
    if (m_NavMesh == nullptr)
        CreateNavMesh();
    *index = int32_t(m_OffMeshLinks.size());
    m_OffMeshLinks.push_back(link);
}

void NavMeshManager::UnregisterOffMeshLinkComponent(int32_t* index)
{
    SwapRemove(m_OffMeshLinks, index, [](OffMeshLink* link) -> int32_t& { return link->ManagerIndex(); });
    DestroyNavMeshIfEmpty();
}
} // namespace Tovan
