// What each agent sees around it: the proximity grid of all agents and obstacles, refilled every
// update, the eight neighbours that could be met soonest, and the walls near the agent.
#include <algorithm>
#include <cmath>
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Geometry/FloatOrder.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace Tovan
{
namespace
{
// Caps the handles taken from the grid. Each handle adds at most one candidate, so the candidate
// array of the same size cannot overflow.
constexpr int kMaxNeighbourCandidates = 64;
// A squared speed: a desired velocity of 0.1 or slower counts as standing, and such an agent looks
// in all directions.
constexpr float kMinMovingDirectionSqr = 0.01f;
constexpr float kBoundaryRefreshFraction = 0.25f;

// Enters a box that covers the item now and after moving straight on for t. At x = 5 with velocity
// -2, t = 2.5 and a half width of 0.5 the box spans -0.5 to 5.5; min and max make it work for
// either direction.
void AddSwept(ProximityGrid& grid, CrowdHandle id, const Vector3f& position, const Vector3f& velocity, float halfX, float halfZ, float t)
{
    const float endX = position.x + velocity.x * t, endZ = position.z + velocity.z * t;
    grid.AddItem(id, std::min(position.x, endX) - halfX, std::min(position.z, endZ) - halfZ, std::max(position.x, endX) + halfX,
        std::max(position.z, endZ) + halfZ);
}
} // namespace

// Sizes the cells by the average swept width of the items. One agent of radius 0.5 moving at 3
// along x with t = 2 counts 7, a standing one counts 1, and the cells become 4 wide. This has to
// run before PassNeighbours queries the grid.
void CrowdManager::UpdateProximityGrid()
{
    const float t = m_PredictionTime;
    float sumX = 0.0f, sumZ = 0.0f;
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const CrowdAgent& agent = m_Agents[m_ActiveAgents[i]];
        sumX += 2.0f * agent.params.radius + std::fabs(agent.velocity.x) * t;
        sumZ += 2.0f * agent.params.radius + std::fabs(agent.velocity.z) * t;
    }
    for (int i = 0; i < m_ActiveObstacleCount; ++i)
    {
        const CrowdObstacle& obstacle = m_Obstacles[m_ActiveObstacles[i]];
        sumX += 2.0f * obstacle.worldHalfExtents.x + std::fabs(obstacle.velocity.x) * t;
        sumZ += 2.0f * obstacle.worldHalfExtents.z + std::fabs(obstacle.velocity.z) * t;
    }
    // One unit is the smallest cell, and also the size when there are no items and an average
    // would divide by zero.
    float cellX = 1.0f, cellZ = 1.0f;
    const int count = m_ActiveAgentCount + m_ActiveObstacleCount;
    if (count > 0)
    {
        cellX = std::max(sumX / float(count), 1.0f);
        cellZ = std::max(sumZ / float(count), 1.0f);
    }
    m_Grid->Clear(cellX, cellZ);
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const CrowdAgent& agent = m_Agents[m_ActiveAgents[i]];
        AddSwept(*m_Grid, HandleOf(m_ActiveAgents[i]), agent.position, agent.velocity, agent.params.radius, agent.params.radius, t);
    }
    for (int i = 0; i < m_ActiveObstacleCount; ++i)
    {
        const int index = m_ActiveObstacles[i];
        const CrowdObstacle& obstacle = m_Obstacles[index];
        AddSwept(*m_Grid, MakeCrowdHandle(kCrowdHandleObstacle, uint32_t(index), obstacle.salt), obstacle.position, obstacle.velocity,
            obstacle.worldHalfExtents.x, obstacle.worldHalfExtents.z, t);
    }
}

// Filters what the grid returns, estimates when each item could be met and keeps the soonest. It
// reads other agents but writes only to the one passed in.
void CrowdManager::CollectNeighbourObstacles(CrowdAgent& agent) const
{
    const float t = m_PredictionTime;
    // Covers only the agent's own movement; that of the others is already in their swept boxes, so
    // two that approach each other still overlap in the grid.
    const float reach = agent.params.maxSpeed * t + agent.params.radius;
    CrowdHandle ids[kMaxNeighbourCandidates];
    const int idCount = m_Grid->QueryItems(agent.position.x - reach, agent.position.z - reach, agent.position.x + reach, agent.position.z + reach, ids,
        kMaxNeighbourCandidates);
    const bool moving = SqrMagnitude(agent.desiredVelocity) > kMinMovingDirectionSqr;
    const Vector3f direction = moving ? Normalize(agent.desiredVelocity) : Vector3f(0, 0, 0);
    const CrowdHandle self = HandleOf(IndexOf(agent));
    CrowdNeighbour candidates[kMaxNeighbourCandidates];
    int candidateCount = 0;
    for (int k = 0; k < idCount; ++k)
    {
        const CrowdHandle id = ids[k];
        const uint32_t index = CrowdHandleIndex(id);
        Vector3f position, velocity;
        float radius;
        if (CrowdHandleKindOf(id) == kCrowdHandleAgent)
        {
            if (id == self || index >= uint32_t(m_AgentCapacity))
                continue;
            const CrowdAgent& other = m_Agents[index];
            // A less important agent is not avoided: it makes way.
            if (other.params.priority < agent.params.priority)
                continue;
            // Agents of equal priority get here and so see each other. CollisionDisplacement uses
            // the same list, so a more important agent is not pushed by a lesser one either.
            position = other.position;
            velocity = other.velocity;
            radius = other.params.radius;
        }
        else if (CrowdHandleKindOf(id) == kCrowdHandleObstacle && index < uint32_t(m_ObstacleCapacity))
        {
            const CrowdObstacle& obstacle = m_Obstacles[index];
            position = obstacle.position;
            velocity = obstacle.velocity;
            // The circle around the level footprint, whichever way the obstacle faces: half
            // extents of 3 and 4 give a radius of 5.
            radius = std::sqrt(obstacle.worldHalfExtents.x * obstacle.worldHalfExtents.x + obstacle.worldHalfExtents.z * obstacle.worldHalfExtents.z);
        }
        else
        {
            ErrorStringFormat("CollectNeighbourObstacles. Unknown neighbour type %i (index %u)", int(CrowdHandleKindOf(id)), index);
            continue;
        }
        const Vector3f offset = position - agent.position;
        // The sum of the radii leaves a margin, so something beside or touching the agent is kept.
        // With two radii of 0.5 it must lie more than 1 unit back to be dropped.
        if (moving && Dot(offset, direction) < -(agent.params.radius + radius))
            continue;  // behind the agent
        // The earliest possible contact, as if both headed straight for each other with the agent
        // at full speed. A distance of 6, two radii of 0.5 and speeds of 3.5 and 1.5 give 5 / 5 =
        // 1 second. Overlapping pairs come out negative and sort first.
        const float contact =
            (Magnitude(offset) - radius - agent.params.radius) / (agent.params.maxSpeed + Magnitude(velocity));
        if (contact > t)
            continue;
        candidates[candidateCount++] = CrowdNeighbour{id, contact};
    }
    const int kept = std::min(candidateCount, kCrowdMaxNeighbours);
    // Only the kept entries need to be in order, soonest first; the rest are dropped.
    std::partial_sort(candidates, candidates + kept, candidates + candidateCount,
        [](const CrowdNeighbour& a, const CrowdNeighbour& b) { return FloatTotalLess(a.timeToContact, b.timeToContact); });
    std::copy(candidates, candidates + kept, agent.neighbours);
    agent.neighbourCount = kept;
}

void CrowdManager::UpdateBoundary(CrowdAgent& agent, const NavMeshQuery& query)
{
    // Half the distance covered at full speed in the prediction time, plus the radius: 2 seconds
    // at speed 4 with a radius of 0.5 give 4.5.
    const float range = m_PredictionTime * agent.params.maxSpeed * 0.5f + agent.params.radius;
    // Near the end of the path or a link, walls would only hold the agent back.
    const bool hasCorners = agent.cornerCount > 0;
    const Vector3f& end = hasCorners ? agent.cornerPositions[0] : agent.corridor.target;
    // Without corners the corridor's target stands in for the end of the path.
    const bool endOrLink = !hasCorners || (agent.cornerFlags[0] & (kCrowdCornerEnd | kCrowdCornerOffMeshLink)) != 0;
    if (endOrLink && SqrMagnitude(end - agent.position) < range * range)
    {
        agent.boundary.Reset();
        return;
    }
    const NavMeshPolyRef first = agent.corridor.FirstPolygon();
    const float refresh = kBoundaryRefreshFraction * range;
    // Walls are collected again only on a new polygon or after a move of a quarter of the range,
    // 1.125 units for a range of 4.5. Until then the old set still covers most of the
    // surroundings.
    if (agent.boundary.GetPolygon() != first || SqrMagnitude(agent.boundary.GetCentre() - agent.position) > refresh * refresh)
        agent.boundary.Update(first, agent.position, query, m_Filters[IndexOf(agent)], range);
}

// Needs the grid filled for this update. Each agent reads the positions and velocities of others
// but changes only its own data, so the runs do not depend on one another.
void CrowdManager::PassNeighbours(int job, const CrowdJobRun& run)
{
    const NavMeshQuery& query = *m_JobQueries[job];
    for (int k = run.begin; k < run.begin + run.count; ++k)
    {
        CrowdAgent& agent = m_Agents[m_ActiveAgents[k]];
        // Clearing the list also takes the agent out of the collision pushes, which go through the
        // same neighbours.
        if (agent.state == kCrowdAgentOnOffMeshLink || !agent.HasUpdateFlag(kCrowdObstacleAvoidance))
            agent.neighbourCount = 0;
        else
            CollectNeighbourObstacles(agent);
    }
    // The boundary of an agent skipped here keeps its earlier contents.
    for (int k = run.begin; k < run.begin + run.count; ++k)
    {
        CrowdAgent& agent = m_Agents[m_ActiveAgents[k]];
        if (agent.state != kCrowdAgentOnOffMeshLink && agent.HasUpdateFlag(kCrowdObstacleAvoidance))
            UpdateBoundary(agent, query);
    }
}
} // namespace Tovan
