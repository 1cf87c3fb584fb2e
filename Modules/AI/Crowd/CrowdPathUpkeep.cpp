// The crowd's path upkeep: every frame each corridor is checked against the navmesh and repaired
// locally, queued destination requests get their one full search at a time within the frame's
// iteration budget, and one agent gets a short search for a better start of its path.
#include <algorithm>
#include "Modules/AI/Crowd/CrowdManager.h"

namespace Tovan
{
namespace
{
// Only the polygons just ahead are tested each time; those further along get their turn as the
// agent advances.
constexpr int kValidityLookAhead = 8;
constexpr int kRepairWindow = 20;
// The whole allowance of one repair. A search that has not reached its goal by then is not carried
// over to the next frame.
constexpr int kRepairIterations = 128;
constexpr int kMaxRepairPolygons = 128;
constexpr int kMaxReplanPathLength = 7;
constexpr float kTopologyInterval = 0.5f;
constexpr int kPathBufferStep = 32;
} // namespace

// Returns true if the corridor can still be followed, repaired or not. On false the caller resets
// the corridor to the polygon and point handed out here, where polygon 0 means that nothing
// walkable is near.
bool CrowdManager::CheckPathValidity(CrowdAgent& agent, NavMeshQuery& query, NavMeshPolyRef* outPolygon, Vector3f* outPoint)
{
    const QueryFilter& filter = m_Filters[IndexOf(agent)];
    PathCorridor& corridor = agent.corridor;
    *outPolygon = corridor.FirstPolygon();
    *outPoint = agent.position;
    if (!query.PassesFilter(*outPolygon, &filter))
    {
        NavMeshPolyRef nearest = 0;
        Vector3f point = agent.position;
        query.FindNearestPoly(agent.position, NearestPolygonExtents(agent), &filter, &nearest, &point);
        // The polygon under the agent is gone; nothing can anchor it there any more.
        *outPolygon = nearest;
        if (nearest == 0)
            return false;
        // The agent itself moves onto the nearest polygon, so that its position and the start of a
        // repaired corridor agree.
        agent.position = *outPoint = point;
    }
    // An idle agent has no path worth repairing; one polygon is enough.
    if (agent.state == kCrowdAgentIdle)
    {
        corridor.Reset(*outPolygon, *outPoint);
        return true;
    }
    const int length = int(corridor.path.size());
    int invalid = -1;
    for (int i = 0; i < std::min(length, kValidityLookAhead) && invalid < 0; ++i)
        if (!query.PassesFilter(corridor.path[i], &filter))
            invalid = i;
    if (invalid < 0)
        return true;

    // Looks for the first usable polygon after the break. With the break at 3 in a corridor of 40,
    // the window ends at 24 and the twenty polygons from 4 to 23 are tested.
    const int windowEnd = std::min(invalid + kRepairWindow + 1, length);
    int rejoin = -1;
    for (int j = invalid + 1; j < windowEnd && rejoin < 0; ++j)
        if (query.PassesFilter(corridor.path[j], &filter))
            rejoin = j;
    NavMeshPolyRef endPolygon = 0;
    Vector3f endPoint = corridor.target;
    // There are three cases: join the old path where it becomes usable again; give up when the
    // window closes before the corridor's end; or, when everything to the end is blocked, look for
    // a new end near the target. Giving up still counts as valid if at least two good polygons lie
    // before the break.
    if (rejoin >= 0)
        endPolygon = corridor.path[rejoin];
    else if (windowEnd < length)
        return invalid > 1;  // the corridor keeps its valid start
    else
    {
        query.FindNearestPoly(corridor.target, NearestPolygonExtents(agent), &filter, &endPolygon, &endPoint);
        if (endPolygon == 0)
            return invalid > 1;
        // The new end replaces the last polygon, so no part of the old tail is appended below.
        rejoin = length - 1;
    }

    NavMeshStatus status = query.InitSlicedFindPath(*outPolygon, endPolygon, agent.position, endPoint, &filter);
    int done = 0;
    if (NavMeshStatusInProgress(status))
        status = query.UpdateSlicedFindPath(kRepairIterations, &done);
    int found = 0;
    status = query.FinalizeSlicedFindPath(&found);
    // A partial way round would not connect to the polygon where the old path goes on, so it
    // counts as a failure.
    if (NavMeshStatusFailed(status) || NavMeshStatusDetail(status, kNavMeshPartialResult))
        return false;
    NavMeshPolyRef repaired[kMaxRepairPolygons];
    if (NavMeshStatusFailed(query.GetPathResult(repaired, &found, kMaxRepairPolygons)))
        return false;

    // The detour already ends on the rejoin polygon, so the tail starts one after it. A length of
    // 10, a rejoin at 4 and 6 found polygons give 6 + 5 = 11.
    dynamic_array<NavMeshPolyRef> path(kMemTempAlloc);
    path.reserve(size_t(found) + size_t(length - rejoin - 1));
    path.assign(repaired, repaired + found);
    for (int k = rejoin + 1; k < length; ++k)
        path.push_back(corridor.path[k]);
    // A short path that now ends on another polygon is worth a full search. This has to be tested
    // before SetCorridor, while the corridor still knows its old last polygon.
    if (int(path.size()) <= kMaxReplanPathLength && agent.HasUpdateFlag(kCrowdAutoRepath) && path.back() != corridor.LastPolygon())
        agent.flags |= kCrowdAgentReplanRequested;
    corridor.SetCorridor(endPoint, query, path.data(), int(path.size()), (corridor.flags & kPathCorridorPartial) != 0);
    return true;
}

// Leaves the agent idle on the given polygon, with everything derived from the old path cleared
// and a replan asked for.
void CrowdManager::ResetAfterFailedRepair(CrowdAgent& agent, NavMeshPolyRef polygon, const Vector3f& point)
{
    if (polygon != 0)
        agent.corridor.Reset(polygon, point);
    else
        agent.corridor.ResetInvalid();
    agent.flags |= kCrowdAgentReplanRequested;
    // ProcessMoveRequests finds the flag gone, drops a search that is under way for this agent and
    // takes it off the queue.
    agent.flags &= uint8_t(~kCrowdAgentMoveRequestPending);
    agent.boundary.Reset();
    agent.cornerCount = 0;
    agent.neighbourCount = 0;
    agent.targetPolygon = 0;
    agent.state = kCrowdAgentIdle;
    agent.remainingDistance = -1.0f;
    agent.desiredVelocity = Vector3f(0, 0, 0);
}

// Repairs come first; the second loop then judges the corridors as the repairs left them.
void CrowdManager::PassCheckPaths(int job, const CrowdJobRun& run)
{
    NavMeshQuery& query = *m_JobQueries[job];
    for (int k = run.begin; k < run.begin + run.count; ++k)
    {
        CrowdAgent& agent = m_Agents[m_ActiveAgents[k]];
        if (agent.state == kCrowdAgentOnOffMeshLink)
            continue;
        NavMeshPolyRef polygon = 0;
        Vector3f point;
        if (!CheckPathValidity(agent, query, &polygon, &point))
            ResetAfterFailedRepair(agent, polygon, point);
    }
    for (int k = run.begin; k < run.begin + run.count; ++k)
    {
        CrowdAgent& agent = m_Agents[m_ActiveAgents[k]];
        // A new path is only asked for if the agent has a user target to go to and is allowed to
        // repath by itself.
        if (agent.state == kCrowdAgentOnOffMeshLink || (agent.flags & kCrowdAgentHasUserTarget) == 0 || !agent.HasUpdateFlag(kCrowdAutoRepath))
            continue;
        const PathCorridor& corridor = agent.corridor;
        if ((corridor.flags & kPathCorridorValid) == 0)
        {
            agent.flags |= kCrowdAgentReplanRequested;
            continue;
        }
        // A partial path that went stale is searched again once the agent stands at its end.
        if ((corridor.flags & kPathCorridorPartial) != 0 && corridor.IsPathStale() && agent.cornerCount > 0 &&
            (agent.cornerFlags[0] & kCrowdCornerEnd) != 0 &&
            SqrMagnitude(agent.position - agent.cornerPositions[0]) < agent.params.radius * agent.params.radius)
            agent.flags |= kCrowdAgentReplanRequested;
    }
}

// Takes each request from pending through waiting to none, and removes it from the queue once it
// is none. The first entry is handled whatever the budget, later ones only while iterations are
// left. The index does not advance after a removal, as the next entry has moved into that place.
void CrowdManager::ProcessMoveRequests()
{
    int budget = m_IterationsPerFrame;
    for (int i = 0; i < m_MoveQueueLength && (i == 0 || budget > 0);)
    {
        const int index = m_MoveQueue[i];
        CrowdAgent& agent = m_Agents[index];
        const QueryFilter& filter = m_Filters[index];
        // The request was withdrawn or the agent is gone. A search already running for it is
        // dropped, and the entry falls through to the removal below.
        if (!agent.IsActive() || (agent.flags & kCrowdAgentMoveRequestPending) == 0)
        {
            if (agent.moveRequestState == kCrowdMoveRequestWaitingForPath)
            {
                m_PathRequests.Clear();
                m_ActivePathRequest = 0;
            }
            agent.moveRequestState = kCrowdMoveRequestNone;
        }
        // A request that starts here goes straight on to the waiting branch, so its search gets
        // its first iterations in the same call.
        if (agent.moveRequestState == kCrowdMoveRequestPending)
        {
            NavMeshPolyRef polygon = 0;
            Vector3f point = agent.requestedTarget;
            m_CrowdQuery->FindNearestPoly(agent.requestedTarget, NearestPolygonExtents(agent), &filter, &polygon, &point);
            agent.targetPolygon = polygon;
            const NavMeshPolyRef first = agent.corridor.FirstPolygon();
            // Without a polygon at either end there is nothing to search; the request ends here
            // and the corridor stays as it was.
            m_ActivePathRequest = polygon != 0 && first != 0 ? m_PathRequests.Request(first, polygon, agent.corridor.position, point, filter) : 0;
            if (m_ActivePathRequest == 0)
                agent.moveRequestState = kCrowdMoveRequestNone;
            else
            {
                // The agent holds still while it waits.
                agent.moveRequestState = kCrowdMoveRequestWaitingForPath;
                // Cutting the corridor to its first polygon also makes the search's start its last
                // polygon, which TakePathResult requires before it joins the result on.
                agent.corridor.SetCorridor(agent.corridor.position, *m_CrowdQuery, &first, 1, false);
            }
        }
        if (agent.moveRequestState == kCrowdMoveRequestWaitingForPath)
        {
            int used = 0;
            m_PathRequests.Update(budget, &used);
            // Whatever this search used is gone for the entries behind it: of a budget of 100, a
            // use of 60 leaves 40.
            budget -= used;
            const NavMeshStatus status = m_PathRequests.GetStatus(m_ActivePathRequest);
            if (NavMeshStatusFailed(status))
            {
                // An invalid corridor lets PassCheckPaths ask for another search later.
                agent.corridor.flags &= uint8_t(~kPathCorridorValid);
                agent.moveRequestState = kCrowdMoveRequestNone;
            }
            else if (NavMeshStatusSucceed(status))
            {
                TakePathResult(agent, status);
                agent.moveRequestState = kCrowdMoveRequestNone;
            }
        }
        // Still searching, so the entry keeps its place for the next call.
        if (agent.moveRequestState != kCrowdMoveRequestNone)
        {
            ++i;
            continue;
        }
        agent.flags &= uint8_t(~kCrowdAgentMoveRequestPending);
        // Cleared only now, because TakePathResult had to read the finished path first.
        m_PathRequests.Clear();
        m_ActivePathRequest = 0;
        RemoveFromMoveQueue(i);
    }
}

// Joins the found path onto the corridor. Each early return leaves the polygons as they were and
// changes only the stamp.
void CrowdManager::TakePathResult(CrowdAgent& agent, NavMeshStatus status)
{
    const int size = m_PathRequests.GetResultSize(m_ActivePathRequest);
    // The buffer is shared by all requests and only grows here, in steps of 32: a path of 40
    // polygons makes it 64.
    if (size_t(size) > m_PathBuffer.size())
        m_PathBuffer.resize_initialized(size_t((size + kPathBufferStep - 1) / kPathBufferStep * kPathBufferStep));
    int count = 0;
    Vector3f endPoint;
    uint32_t stamp = 0;
    if (NavMeshStatusFailed(
            m_PathRequests.GetResult(m_ActivePathRequest, m_PathBuffer.data(), &count, &endPoint, &stamp, int(m_PathBuffer.size()))))
        count = 0;
    PathCorridor& corridor = agent.corridor;
    corridor.stamp = count > 0 ? stamp : 0;
    // The result only fits if it begins on the polygon where the corridor now ends.
    if (count == 0 || m_PathBuffer[0] != corridor.LastPolygon())
        return;
    // The corridor's polygons up to its last one lead into the result.
    const int kept = int(corridor.path.size()) - 1;
    // That shared polygon is taken from the result. A corridor A, B, C and a result C, D, E keep
    // two and become A, B, C, D, E.
    if (kept > 0)
    {
        // When both parts do not fit the buffer, the end of the result is cut off. The path then
        // stops short of the target polygon, and the check further down moves the end point.
        const int total = std::min(kept + count, int(m_PathBuffer.size()));
        const int moved = total - kept;
        // The result shifts up within the same buffer, and copying from the back keeps it from
        // overwriting entries not yet moved.
        if (moved > 0)
            std::copy_backward(m_PathBuffer.begin(), m_PathBuffer.begin() + moved, m_PathBuffer.begin() + total);
        std::copy(corridor.path.begin(), corridor.path.begin() + std::min(kept, total), m_PathBuffer.begin());
        count = total;
    }
    const bool partial = NavMeshStatusDetail(status, kNavMeshPartialResult);
    // The end point must lie on the last polygon, so for a path that stops elsewhere it is pulled
    // to the closest point there.
    if (m_PathBuffer[count - 1] != agent.targetPolygon)
    {
        Vector3f closest;
        if (NavMeshStatusFailed(m_CrowdQuery->ClosestPointOnPoly(m_PathBuffer[count - 1], endPoint, &closest)))
            return;
        endPoint = closest;
    }
    corridor.SetCorridor(endPoint, *m_CrowdQuery, m_PathBuffer.data(), count, partial);
}

// Spreads the cost by serving one agent per call, the one that has waited longest. Those passed
// over keep adding to their timers and so move ahead of the one just served.
void CrowdManager::OptimizeTopologyOfOneAgent(float dt)
{
    CrowdAgent* chosen = nullptr;
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        CrowdAgent& agent = m_Agents[m_ActiveAgents[i]];
        // A path of one or two polygons leaves nothing to improve, and its timer stands still
        // meanwhile.
        if (agent.state != kCrowdAgentWalking || agent.corridor.path.size() <= 2)
            continue;
        agent.topologyTimer += dt;
        if (agent.topologyTimer > kTopologyInterval && (chosen == nullptr || agent.topologyTimer > chosen->topologyTimer))
            chosen = &agent;
    }
    if (chosen == nullptr)
        return;
    chosen->corridor.OptimizePathTopology(*m_CrowdQuery, m_Filters[IndexOf(*chosen)]);
    chosen->topologyTimer = 0.0f;
}
} // namespace Tovan
