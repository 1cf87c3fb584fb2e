// The crowd's agent operations, called by the agent components on the main thread.
#include <algorithm>
#include <cmath>
#include <limits>
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Crowd/CrowdSteering.h"
#include "Modules/AI/NavMeshHeightSampler.h"

namespace Tovan
{
namespace
{

// Starts from a copy of the crowd's default filter, so a new agent inherits the area costs set
// through SetDefaultAreaCost; just the mask and the agent type are its own.
QueryFilter FilterFor(const QueryFilter& base, uint32_t areaMask, int32_t agentTypeId)
{
    QueryFilter filter = base;
    filter.areaMask = areaMask;
    filter.agentTypeID = agentTypeId;
    return filter;
}
} // namespace

// Finds the start polygon before a slot is taken, so a failed placement leaves the free list
// untouched. The slot keeps its salt from the last removal, and that salt goes into the returned
// handle.
CrowdHandle CrowdManager::AddAgent(const Vector3f& position, uint32_t areaMask, int32_t agentTypeId, const CrowdAgentParams& params)
{
    if (m_NavMesh == nullptr || m_CrowdQuery == nullptr)
        return 0;
    const QueryFilter filter = FilterFor(m_DefaultFilter, areaMask, agentTypeId);
    const float r = params.radius;
    NavMeshPolyRef polygon = 0;
    Vector3f point = position;
    // The search extents scale with the radius: r = 0.5 gives (10, 7.5, 10). NearestPolygonExtents
    // holds the same factors for agents that already have a slot, so the two have to change
    // together. polygon starts at 0, which is how a miss is told apart below.
    m_CrowdQuery->FindNearestPoly(position, Vector3f(20.0f * r, 15.0f * r, 20.0f * r), &filter, &polygon, &point);
    if (polygon == 0)
        return 0;
    if (m_HeightSampler != nullptr)
        m_HeightSampler->SampleHeight(point);
    // A head that has reached the capacity means the free list is empty. The capacity then
    // doubles: 0 grows to 1, 1 to 2, 4 to 8. This has to happen before the reference to the slot
    // is taken, because resizing can move the agents.
    if (m_FreeAgentHead >= m_AgentCapacity)
    {
        const int grown = std::max(1, 2 * m_AgentCapacity);
        if (grown <= m_AgentCapacity || !GrowAgents(grown))
            return 0;
    }
    const int index = m_FreeAgentHead;
    CrowdAgent& agent = m_Agents[index];
    // While a slot is free, neighbourCount holds the index of the next free slot, so it must be
    // read here, before the field is set to 0 for the live agent.
    m_FreeAgentHead = agent.neighbourCount;
    m_Filters[index] = filter;
    agent.corridor.navMesh = m_NavMesh;
    agent.corridor.Reset(polygon, point);
    agent.boundary.Reset();
    agent.neighbourCount = 0;
    agent.cornerCount = 0;
    agent.displacement = agent.desiredVelocity = agent.velocity = agent.newVelocity = agent.observedVelocity = Vector3f(0, 0, 0);
    agent.position = point;
    agent.topologyTimer = 0.0f;
    agent.desiredSpeed = 0.0f;
    agent.flags = kCrowdAgentActive;
    // A negative distance means "not known"; GetRemainingDistance then measures along the corridor
    // instead of answering the stored value.
    agent.remainingDistance = -1.0f;
    agent.state = kCrowdAgentIdle;
    agent.targetPolygon = 0;
    agent.moveRequestState = kCrowdMoveRequestNone;
    agent.requestedTarget = point;
    agent.params = params;
    return HandleOf(index);
}

// Releases everything that refers to the slot by index or link (occupied link, queue entry,
// running search) before the slot can be used again. The active check is needed because AgentOf
// compares only the handle's kind, index and salt.
void CrowdManager::RemoveAgent(CrowdHandle handle)
{
    CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr || !agent->IsActive())
        return;
    const int index = IndexOf(*agent);
    // Needs linkRef still set. Without it the link would stay listed as occupied, and the next
    // agent in this slot would start out in the middle of a crossing, since AddAgent does not
    // touch the traversal.
    LeaveOffMeshLink(*agent);
    agent->flags &= uint8_t(~kCrowdAgentActive);
    agent->corridor.path.clear();
    agent->neighbourCount = m_FreeAgentHead;
    m_FreeAgentHead = index;
    if (agent->moveRequestState != kCrowdMoveRequestNone)
    {
        // The queue stores slot indices, so an entry left behind would be applied to whichever
        // agent takes the slot next. When the agent's own search is the one running, the request
        // slot is cleared too, so its result cannot arrive for a removed agent.
        const int queued = FindInMoveQueue(index);
        if (queued >= 0 && agent->moveRequestState == kCrowdMoveRequestWaitingForPath)
        {
            m_PathRequests.Clear();
            m_ActivePathRequest = 0;
        }
        RemoveFromMoveQueue(queued);
        agent->moveRequestState = kCrowdMoveRequestNone;
    }
    // From here on, handles given out for the removed agent no longer match the slot in AgentOf.
    agent->salt = NextNavMeshSalt(agent->salt);
}

const CrowdAgent* CrowdManager::GetAgent(CrowdHandle handle) const { return AgentOf(handle); }

// The pointer leads into m_Traversals, which AddAgent may resize, so it should not be kept across
// that call.
const OffMeshLinkTraversal* CrowdManager::GetTraversal(CrowdHandle handle) const
{
    const CrowdAgent* agent = AgentOf(handle);
    return agent != nullptr ? &m_Traversals[IndexOf(*agent)] : nullptr;
}

// Writes the reference alone: neither m_OccupiedLinks nor the agent's state follows.
// LeaveOffMeshLink therefore checks that the reference is really listed before it erases.
void CrowdManager::SetTraversalLinkRef(CrowdHandle handle, NavMeshPolyRef ref)
{
    if (const CrowdAgent* agent = AgentOf(handle))
        m_Traversals[IndexOf(*agent)].linkRef = ref;
}

void CrowdManager::SetAgentParams(CrowdHandle handle, const CrowdAgentParams& params)
{
    if (CrowdAgent* agent = AgentOf(handle))
        agent->params = params;
}

// Searches with the filter stored for the agent, so a caller changing the agent type must store it
// first, as SetAgentFilter does. On a miss the corridor is reset to polygon 0 at the agent's
// present position. The corridor is marked not valid either way, and agent.position itself does
// not move.
void CrowdManager::PlaceAgentAgain(CrowdAgent& agent)
{
    NavMeshPolyRef polygon = 0;
    Vector3f point = agent.position;
    if (m_CrowdQuery != nullptr)
        m_CrowdQuery->FindNearestPoly(agent.position, NearestPolygonExtents(agent), &m_Filters[IndexOf(agent)], &polygon, &point);
    agent.corridor.Reset(polygon, polygon != 0 ? point : agent.position);
    agent.corridor.flags &= uint8_t(~kPathCorridorValid);
    agent.state = kCrowdAgentIdle;
    agent.remainingDistance = -1.0f;
}

void CrowdManager::SetAgentFilter(CrowdHandle handle, uint32_t areaMask, int32_t agentTypeId)
{
    CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr)
        return;
    QueryFilter& filter = m_Filters[IndexOf(*agent)];
    if (filter.agentTypeID != agentTypeId)
    {
        // The agent moves to another surface; its mask waits for the next call.
        filter.agentTypeID = agentTypeId;
        PlaceAgentAgain(*agent);
    }
    else if (filter.areaMask != areaMask)
    {
        filter.areaMask = areaMask;
        MakePathStale(*agent);
    }
}

// Handles both a path already found and one still being searched. Stamp 0 never counts as current,
// so RequestMoveTarget will not reuse such a corridor. An agent with no corners, at most one
// polygon and no partial path has nothing to find again and keeps its stamp.
void CrowdManager::MakePathStale(CrowdAgent& agent)
{
    const bool hasPath = agent.cornerCount > 0 || agent.corridor.path.size() > 1 || (agent.corridor.flags & kPathCorridorPartial) != 0;
    if (hasPath)
        agent.corridor.stamp = 0;
    if (agent.moveRequestState == kCrowdMoveRequestWaitingForPath && NavMeshStatusInProgress(m_PathRequests.GetStatus(m_ActivePathRequest)))
        m_PathRequests.MakeStale(m_ActivePathRequest);
}

int CrowdManager::FindInMoveQueue(int agentIndex) const
{
    for (int i = 0; i < m_MoveQueueLength; ++i)
        if (m_MoveQueue[i] == agentIndex)
            return i;
    return -1;
}

// Shifts the later entries down instead of moving the last one into the gap, because the order of
// the queue is the order in which requests were made. Accepts the -1 of FindInMoveQueue.
void CrowdManager::RemoveFromMoveQueue(int queueIndex)
{
    if (queueIndex < 0)
        return;
    for (int i = queueIndex; i + 1 < m_MoveQueueLength; ++i)
        m_MoveQueue[i] = m_MoveQueue[i + 1];
    --m_MoveQueueLength;
}

// The agent must not be queued already. The queue has one entry per agent slot and is written
// without a bounds check, so a second entry for one agent could run past its end.
void CrowdManager::QueueMoveRequest(CrowdAgent& agent, NavMeshPolyRef polygon, const Vector3f& point)
{
    m_MoveQueue[m_MoveQueueLength++] = IndexOf(agent);
    agent.flags |= kCrowdAgentMoveRequestPending;
    agent.moveRequestState = kCrowdMoveRequestPending;
    agent.targetPolygon = polygon;
    agent.targetPosition = point;
}

// True means that the target was accepted, not that a path exists: unless the current corridor can
// simply be adjusted, the search is left to the queue. requestedTarget is stored even when no
// polygon lies near the position.
bool CrowdManager::RequestMoveTarget(CrowdHandle handle, const Vector3f& position)
{
    CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr || m_CrowdQuery == nullptr)
        return false;
    agent->flags |= kCrowdAgentHasUserTarget;
    agent->requestedTarget = position;
    NavMeshPolyRef polygon = 0;
    Vector3f point = position;
    m_CrowdQuery->FindNearestPoly(position, NearestPolygonExtents(*agent), &m_Filters[IndexOf(*agent)], &polygon, &point);
    if (polygon == 0)
    {
        agent->targetPolygon = 0;
        return false;
    }
    // An agent crossing a link stays in that state, so a new target does not cut the crossing
    // short.
    if (agent->state != kCrowdAgentOnOffMeshLink)
        agent->state = kCrowdAgentWalking;
    switch (agent->moveRequestState)
    {
        case kCrowdMoveRequestPending:
            agent->targetPolygon = polygon;
            // Still queued: a reset since it was queued cleared the flag that keeps the entry.
            agent->flags |= kCrowdAgentMoveRequestPending;
            return true;
        case kCrowdMoveRequestWaitingForPath:
            if (polygon == agent->targetPolygon)
                return true;
            // The running search is abandoned; the agent, always first in the queue while its
            // search runs, goes to the back.
            m_PathRequests.Clear();
            m_ActivePathRequest = 0;
            RemoveFromMoveQueue(FindInMoveQueue(IndexOf(*agent)));
            break;
        default:
            // A target inside the last polygon of an up-to-date corridor needs no search, only a
            // new end point. The stamp must be nonzero and equal to the current version; otherwise
            // the corridor may no longer fit the navmesh or the filter and a full request is
            // queued.
            if (polygon == agent->corridor.LastPolygon() && agent->corridor.stamp != 0 && agent->corridor.stamp == agent->corridor.CurrentVersion())
            {
                agent->corridor.AdjustTarget(polygon, point);
                agent->remainingDistance = -1.0f;
                return true;
            }
            break;
    }
    QueueMoveRequest(*agent, polygon, point);
    return true;
}

void CrowdManager::SetVelocity(CrowdHandle handle, const Vector3f& velocity)
{
    if (CrowdAgent* agent = AgentOf(handle))
        agent->velocity = velocity;
}

void CrowdManager::MoveAgentPosition(CrowdHandle handle, const Vector3f& position, int jobQuery)
{
    CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr || jobQuery < 0 || jobQuery >= kCrowdMaxJobs || m_JobQueries[jobQuery] == nullptr)
        return;
    const int index = IndexOf(*agent);
    agent->remainingDistance = -1.0f;
    // During a crossing the agent is off the surface, so its position is taken as given and the
    // corridor is left alone.
    if (m_Traversals[index].linkRef != 0)
    {
        agent->position = position;
        return;
    }
    agent->corridor.MovePosition(position, *m_JobQueries[jobQuery], m_Filters[index]);
    // The agent takes the position the corridor arrived at, which may differ from the requested
    // one. The height sample then changes the agent's copy alone, not the corridor's.
    agent->position = agent->corridor.position;
    if (m_HeightSampler != nullptr)
        m_HeightSampler->SampleHeight(agent->position);
    // An idle agent has nowhere to go, so its corridor shrinks to the polygon it stands on with
    // the target at its feet. Otherwise being pushed around would leave a path behind it.
    if (agent->state == kCrowdAgentIdle)
    {
        agent->corridor.Reset(agent->corridor.FirstPolygon(), agent->position);
        agent->cornerCount = 0;
    }
}

// Takes over a ready-made path, which must be joined to where the agent stands. If that fails, the
// corridor falls back to the agent's own polygon, the agent turns idle and false is returned; the
// previous path is not restored.
bool CrowdManager::SetPath(CrowdHandle handle, const Vector3f& startPosition, const Vector3f& endPosition, const NavMeshPolyRef* polygons, int count,
    bool partial)
{
    CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr || m_CrowdQuery == nullptr)
        return false;
    const int index = IndexOf(*agent);
    const QueryFilter& filter = m_Filters[index];
    if (m_Traversals[index].linkRef != 0)
    {
        LeaveOffMeshLink(*agent);
        PlaceAgentAgain(*agent);
    }
    agent->cornerCount = 0;
    // Saved now because the Reset calls below overwrite the corridor's start, and both values are
    // needed to judge the path and to fall back.
    const NavMeshPolyRef first = agent->corridor.FirstPolygon();
    const Vector3f position = agent->position;
    bool accepted = false;
    if (count > 0 && polygons != nullptr)
    {
        // Looks for the agent's polygon in the path and drops what lies before it: an agent on B
        // given A, B, C uses B, C, a count of 2. Without a polygon of its own it takes the whole
        // path.
        const NavMeshPolyRef* found = first == 0 ? polygons : std::find(polygons, polygons + count, first);
        if (found != polygons + count)
        {
            accepted = std::all_of(found, polygons + count, [&](NavMeshPolyRef p) { return m_CrowdQuery->PassesFilter(p, &filter); });
            if (accepted)
                agent->corridor.SetCorridor(endPosition, *m_CrowdQuery, found, int(polygons + count - found), partial);
        }
        else
        {
            // The agent's polygon is not in the path, so the corridor is laid from the given start
            // and then moved to the agent's position. The path is accepted only if that ends on
            // the polygon the agent was on.
            agent->corridor.Reset(polygons[0], startPosition);
            agent->corridor.SetCorridor(endPosition, *m_CrowdQuery, polygons, count, partial);
            agent->corridor.MovePosition(position, *m_CrowdQuery, filter);
            accepted = agent->corridor.FirstPolygon() == first;
        }
    }
    agent->remainingDistance = -1.0f;
    if (!accepted)
    {
        agent->corridor.Reset(first, position);
        agent->corridor.flags &= uint8_t(~kPathCorridorValid);
        agent->state = kCrowdAgentIdle;
        return false;
    }
    FindAgentCorners(*agent, *m_CrowdQuery);
    agent->state = kCrowdAgentWalking;
    agent->requestedTarget = agent->targetPosition = endPosition;
    return true;
}

void CrowdManager::ResetPath(CrowdHandle handle)
{
    CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr)
        return;
    // Comes before the state is set, because leaving a link puts the agent in the walking state,
    // and the reset has to end in idle.
    LeaveOffMeshLink(*agent);
    agent->cornerCount = 0;
    agent->corridor.Reset(agent->corridor.FirstPolygon(), agent->position);
    // Clears the pending flag but leaves moveRequestState and the queue entry alone;
    // RequestMoveTarget relies on that when a new target arrives before the entry is gone.
    agent->flags &= uint8_t(~(kCrowdAgentMoveRequestPending | kCrowdAgentStopped | kCrowdAgentHasUserTarget | kCrowdAgentReplanRequested));
    agent->state = kCrowdAgentIdle;
    agent->remainingDistance = -1.0f;
    agent->desiredVelocity = Vector3f(0, 0, 0);
    agent->requestedTarget = agent->position;
    agent->targetPolygon = 0;
}

void CrowdManager::SetStopped(CrowdHandle handle, bool stopped)
{
    if (CrowdAgent* agent = AgentOf(handle))
        agent->flags = stopped ? uint8_t(agent->flags | kCrowdAgentStopped) : uint8_t(agent->flags & ~kCrowdAgentStopped);
}

bool CrowdManager::IsStopped(CrowdHandle handle) const
{
    const CrowdAgent* agent = AgentOf(handle);
    return agent != nullptr && (agent->flags & kCrowdAgentStopped) != 0;
}

void CrowdManager::LeaveOffMeshLink(CrowdAgent& agent)
{
    OffMeshLinkTraversal& traversal = m_Traversals[IndexOf(agent)];
    if (traversal.linkRef == 0)
        return;
    // The list is ascending, so a binary search finds the entry, and erasing keeps the order that
    // IsLinkOccupied depends on.
    auto it = std::lower_bound(m_OccupiedLinks.begin(), m_OccupiedLinks.end(), traversal.linkRef);
    if (it != m_OccupiedLinks.end() && *it == traversal.linkRef)
        m_OccupiedLinks.erase(it);
    traversal.linkRef = 0;
    agent.state = kCrowdAgentWalking;
    agent.remainingDistance = -1.0f;
}

void CrowdManager::CompleteOffMeshLink(CrowdHandle handle)
{
    CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr)
        return;
    const OffMeshLinkTraversal& traversal = m_Traversals[IndexOf(*agent)];
    if (traversal.linkRef == 0)
        return;
    LeaveOffMeshLink(*agent);
    // linkEnd is still good here, since LeaveOffMeshLink clears only linkRef in the traversal.
    agent->position = traversal.linkEnd;
}

// An agent crossing a link counts as having a path even when its corridor is down to one polygon.
bool CrowdManager::HasPath(CrowdHandle handle) const
{
    const CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr)
        return false;
    if (agent->cornerCount > 0 || agent->corridor.path.size() > 1)
        return true;
    return m_Traversals[IndexOf(*agent)].linkRef != 0;
}

// Answers the stored distance if there is one; otherwise it finds the corners afresh and adds them
// up, without storing the sum. The distance is unknown during a crossing, without a query, or when
// the corner search fails or is partial.
float CrowdManager::GetRemainingDistance(CrowdHandle handle) const
{
    const CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr)
        return 0.0f;
    if (agent->remainingDistance >= 0.0f)
        return agent->remainingDistance;
    if (m_Traversals[IndexOf(*agent)].linkRef != 0 || m_CrowdQuery == nullptr)
        return kCrowdDistanceUnknown;
    Vector3f positions[kCrowdMaxCorners];
    uint8_t flags[kCrowdMaxCorners];
    NavMeshPolyRef polys[kCrowdMaxCorners];
    int count = 0;
    const NavMeshStatus status = agent->corridor.FindCorners(positions, flags, polys, &count, kCrowdMaxCorners, *m_CrowdQuery);
    if (NavMeshStatusFailed(status) || NavMeshStatusDetail(status, kNavMeshPartialResult))
        return kCrowdDistanceUnknown;
    return RemainingDistanceAlongCorners(agent->position, positions, flags, count, agent->corridor.target);
}

// While a request is pending the corridor still ends at the old target, so the requested one is
// answered instead.
Vector3f CrowdManager::GetDestination(CrowdHandle handle) const
{
    const CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr)
        return Vector3f(0, 0, 0);
    return (agent->flags & kCrowdAgentMoveRequestPending) != 0 ? agent->targetPosition : agent->corridor.target;
}

Vector3f CrowdManager::GetSteeringTarget(CrowdHandle handle) const
{
    const CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr)
        return Vector3f(0, 0, 0);
    const OffMeshLinkTraversal& traversal = m_Traversals[IndexOf(*agent)];
    if (traversal.linkRef != 0)
        return traversal.linkEnd;
    return agent->cornerCount == 0 ? agent->corridor.target : agent->cornerPositions[0];
}

// During a crossing the link's own polygon is asked rather than the corridor's first. A failed
// lookup gives world up, an unknown handle the zero vector.
Vector3f CrowdManager::GetSurfaceUp(CrowdHandle handle) const
{
    const CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr)
        return Vector3f(0, 0, 0);
    const NavMeshPolyRef linkRef = m_Traversals[IndexOf(*agent)].linkRef;
    const NavMeshPolyRef ref = linkRef != 0 ? linkRef : agent->corridor.FirstPolygon();
    Vector3f up(0, 1, 0);
    if (m_CrowdQuery == nullptr || NavMeshStatusFailed(m_CrowdQuery->GetPolyUp(ref, &up)))
        return Vector3f(0, 1, 0);
    return up;
}

const QueryFilter* CrowdManager::GetFilter(CrowdHandle handle) const
{
    const CrowdAgent* agent = AgentOf(handle);
    return agent != nullptr ? &m_Filters[IndexOf(*agent)] : nullptr;
}

void CrowdManager::SetAreaCosts(CrowdHandle handle, const float* costs, int count)
{
    const CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr || costs == nullptr || count <= 0)
        return;
    // A shorter array changes only the first count areas; anything past kNavMeshMaxAreas is
    // ignored.
    std::copy(costs, costs + std::min(count, kNavMeshMaxAreas), m_Filters[IndexOf(*agent)].areaCost);
}

void CrowdManager::SetAreaCost(CrowdHandle handle, int area, float cost)
{
    CrowdAgent* agent = AgentOf(handle);
    if (agent == nullptr || area < 0 || area >= kNavMeshMaxAreas)
        return;
    float& stored = m_Filters[IndexOf(*agent)].areaCost[area];
    // Setting the same cost again must not make the path stale, or repeated calls would cause
    // needless searches.
    if (stored == cost)
        return;
    stored = cost;
    MakePathStale(*agent);
}

void CrowdManager::SetDefaultAreaCost(int area, float cost)
{
    if (area < 0 || area >= kNavMeshMaxAreas)
        return;
    m_DefaultFilter.areaCost[area] = cost;
    for (int i = 0; i < m_AgentCapacity; ++i)
    {
        CrowdAgent& agent = m_Agents[i];
        // Free slots are skipped because AddAgent fills their filter from the default one updated
        // above.
        if (!agent.IsActive() || m_Filters[i].areaCost[area] == cost)
            continue;
        m_Filters[i].areaCost[area] = cost;
        MakePathStale(agent);
    }
}

bool CrowdManager::IsLinkOccupied(NavMeshPolyRef linkRef) const
{
    return std::binary_search(m_OccupiedLinks.begin(), m_OccupiedLinks.end(), linkRef);
}

void CrowdManager::FindAgentCorners(CrowdAgent& agent, const NavMeshQuery& query)
{
    (void)agent.corridor.FindCorners(agent.cornerPositions, agent.cornerFlags, agent.cornerPolys, &agent.cornerCount, kCrowdMaxCorners, query);
}
} // namespace Tovan
