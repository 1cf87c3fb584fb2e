// After integration: agents pushed out of each other and of obstacles, moved back onto the
// navmesh surface with their heights sampled, and the off-mesh links entered and crossed.
#include <algorithm>
#include <cmath>
#include <limits>
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Modules/AI/Crowd/CrowdSteering.h"
#include "Modules/AI/Geometry/ObstacleShape.h"
#include "Modules/AI/NavMeshHeightSampler.h"

namespace Tovan
{
namespace
{
// Each round only takes out part of an overlap and averages over the contacts, so a packed group
// needs several rounds to spread.
constexpr int kCollisionIterations = 4;
constexpr float kCollisionWeight = 0.7f;
// Below this distance an offset has no usable direction and dividing by it would give a huge push,
// so a fixed direction takes its place, for agents and obstacles alike.
constexpr float kCoincidenceDistance = 0.0001f;
constexpr float kCoincidencePush = 0.01f;
// Multiplies the agent's radius: a radius of 0.5 reaches 1.125 units. It decides when a link is
// entered and also caps the approach leg of the crossing.
constexpr float kLinkTriggerFactor = 2.25f;
constexpr float kLinkApproachFraction = 0.15f;
constexpr float kLinkSpeedFactor = 2.0f;
} // namespace

// Averages the pushes of the neighbours in contact instead of adding them up, so that a crowded
// agent is not thrown far in one round. It reads the list built by PassNeighbours; an agent
// without obstacle avoidance has an empty list there and is never pushed, though it can still push
// others.
Vector3f CrowdManager::CollisionDisplacement(const CrowdAgent& agent) const
{
    if (agent.neighbourCount == 0)
        return Vector3f(0, 0, 0);
    const int self = IndexOf(agent);
    // Obstacles are tested in the frame of the agent's tile, with the agent at the origin and its
    // body spanning 0 to its height. The push is turned back into world space at the end; pushes
    // between agents stay in world space throughout.
    const Quaternionf rotation = TileRotationOf(agent.corridor.FirstPolygon());
    const Quaternionf inverse = Conjugate(rotation);
    Vector3f sum(0, 0, 0);
    float count = 0.0f;
    for (int i = 0; i < agent.neighbourCount; ++i)
    {
        const CrowdHandle id = agent.neighbours[i].handle;
        const uint32_t index = CrowdHandleIndex(id);
        if (CrowdHandleKindOf(id) == kCrowdHandleAgent)
        {
            const CrowdAgent& other = m_Agents[index];
            const Vector3f d = agent.position - other.position;
            const float reach = agent.params.radius + other.params.radius;
            const float distanceSqr = SqrMagnitude(d);
            if (distanceSqr > reach * reach)
                continue;
            // The push is the overlap along the line between the two, scaled by the weights;
            // dividing by the distance normalises d. With a reach of 1.0 and a distance of 0.8 the
            // overlap is 0.2, which gives 0.14 before the priority weight.
            const float distance = std::sqrt(distanceSqr);
            if (distance < kCoincidenceDistance)
            {
                // On top of each other: sideways to the desired velocity, the slot order picking
                // the side so that the two go opposite ways.
                const Vector3f& dv = agent.desiredVelocity;
                // If both want to go along (1, 0, 0), slot 3 facing slot 5 moves by (0, 0, -0.01)
                // and slot 5 facing slot 3 by (0, 0, 0.01).
                sum += int(index) < self ? Vector3f(-dv.z, 0, dv.x) * kCoincidencePush : Vector3f(dv.z, 0, -dv.x) * kCoincidencePush;
            }
            else
                sum += d * ((reach - distance) * CrowdPriorityWeight(agent.params.priority, other.params.priority) * kCollisionWeight / distance);
            count += 1.0f;
            continue;
        }
        if (CrowdHandleKindOf(id) != kCrowdHandleObstacle)
            continue;
        const CrowdObstacle& obstacle = m_Obstacles[index];
        const Vector3f centre = RotateVectorByQuaternion(inverse, obstacle.position - agent.position);
        const Vector3f axisX = RotateVectorByQuaternion(inverse, obstacle.axisX);
        const Vector3f axisY = RotateVectorByQuaternion(inverse, obstacle.axisY);
        const Vector3f axisZ = RotateVectorByQuaternion(inverse, obstacle.axisZ);
        const Vector3f origin(0, 0, 0);
        // Starts at zero so that an obstacle of neither shape gives no push.
        float depth = 0.0f;
        if (obstacle.shape == kCrowdObstacleCapsule)
            CapsuleFootprintPenetration(&depth, centre, obstacle.extents, axisY, origin, agent.params.radius, 0.0f, agent.params.height);
        else if (obstacle.shape == kCrowdObstacleBox)
        {
            Vector3f corners[8];
            GetBoxCorners(corners, centre, obstacle.extents, axisX, axisY, axisZ);
            BoxFootprintPenetration(&depth, corners, origin, agent.params.radius, 0.0f, agent.params.height);
        }
        // Written as a negated comparison so that a NaN depth is skipped too.
        if (!(depth > 0.0f))
            continue;
        // The push goes straight away from the obstacle's centre, not along the shortest way out
        // of its footprint. Dropping y keeps it level in the tile's frame.
        Vector3f away(-centre.x, 0, -centre.z);
        const float length = Magnitude(away);
        // With the centre directly above or below the agent there is no level direction left, so
        // the tile's x axis is taken.
        away = length < kCoincidenceDistance ? Vector3f(1, 0, 0) : away / length;
        sum += RotateVectorByQuaternion(rotation, away * (kCollisionWeight * depth));
        count += 1.0f;
    }
    return count > 0.0001f ? sum / count : Vector3f(0, 0, 0);
}

// Every round works on the neighbour lists collected earlier but on the current positions, so what
// one round leaves over is measured afresh by the next.
void CrowdManager::ResolveCollisions()
{
    for (int iteration = 0; iteration < kCollisionIterations; ++iteration)
    {
        // All displacements are computed before any agent moves. Moving agents in this loop would
        // let later ones see positions already changed, and the outcome would depend on the order
        // of the active list.
        for (int i = 0; i < m_ActiveAgentCount; ++i)
        {
            CrowdAgent& agent = m_Agents[m_ActiveAgents[i]];
            if (agent.state != kCrowdAgentOnOffMeshLink)
                agent.displacement = CollisionDisplacement(agent);
        }
        for (int i = 0; i < m_ActiveAgentCount; ++i)
        {
            CrowdAgent& agent = m_Agents[m_ActiveAgents[i]];
            if (agent.state != kCrowdAgentOnOffMeshLink)
                agent.position += agent.displacement;
        }
    }
}

// Handles one run of the active list with the query that belongs to the job. Integration and
// collisions may have carried an agent off the surface, so the corridor follows the position first
// and the agent then takes the corridor's position back.
void CrowdManager::PassSurface(int job, const CrowdJobRun& run)
{
    const NavMeshQuery& query = *m_JobQueries[job];
    for (int k = run.begin; k < run.begin + run.count; ++k)
    {
        const int index = m_ActiveAgents[k];
        CrowdAgent& agent = m_Agents[index];
        if (agent.state == kCrowdAgentOnOffMeshLink)
        {
            agent.remainingDistance = kCrowdDistanceUnknown;
            continue;
        }
        agent.corridor.MovePosition(agent.position, query, m_Filters[index]);
        agent.position = agent.corridor.position;
        // An idle agent has nowhere to go, so its corridor is cut back to the polygon it stands on
        // and does not trail behind when others push it.
        if (agent.state == kCrowdAgentIdle)
            agent.corridor.Reset(agent.corridor.FirstPolygon(), agent.position);
        // The corners have to be found after the move: the remaining distance is measured along
        // them, and TriggerOffMeshLinks looks at the last one.
        FindAgentCorners(agent, query);
        agent.remainingDistance =
            RemainingDistanceAlongCorners(agent.position, agent.cornerPositions, agent.cornerFlags, agent.cornerCount, agent.corridor.target);
    }
    if (m_HeightSampler == nullptr || !m_HeightSampler->HasHeightData())
        return;
    // Heights come in a second loop, after the corridor and the corners have worked with the
    // surface position. Agents on a link are left out because TraverseOffMeshLinks sets their
    // position.
    for (int k = run.begin; k < run.begin + run.count; ++k)
    {
        CrowdAgent& agent = m_Agents[m_ActiveAgents[k]];
        if (agent.state != kCrowdAgentOnOffMeshLink)
            m_HeightSampler->SampleHeight(agent.position);
    }
}

// Moves agents from walking to waiting to crossing, based on the corners from PassSurface. Agents
// are taken in active order, so the first one to reach a free link gets it.
void CrowdManager::TriggerOffMeshLinks(float dt)
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int index = m_ActiveAgents[i];
        CrowdAgent& agent = m_Agents[index];
        if (agent.state == kCrowdAgentOnOffMeshLink)
            continue;
        const int last = agent.cornerCount - 1;
        const float trigger = kLinkTriggerFactor * agent.params.radius;
        bool atLink = false;
        if (last >= 0 && (agent.cornerFlags[last] & kCrowdCornerOffMeshLink) != 0)
        {
            const float distanceSqr = SqrMagnitude(agent.cornerPositions[last] - agent.position);
            // The second test catches a fast agent that would pass the link within this step. With
            // a radius of 0.4 the trigger is 0.9; at a distance of 0.95 and a speed of 10, a dt of
            // 0.1 covers 1.0 and the link still triggers.
            atLink = distanceSqr < trigger * trigger || distanceSqr < dt * dt * SqrMagnitude(agent.velocity);
        }
        if (!atLink)
        {
            // The link is no longer within reach, for instance after a push or a new path, so the
            // wait ends.
            if (agent.state == kCrowdAgentWaitingAtOffMeshLink)
                agent.state = kCrowdAgentWalking;
            continue;
        }
        agent.state = kCrowdAgentWaitingAtOffMeshLink;
        const NavMeshPolyRef link = agent.cornerPolys[last];
        // A link carries one agent at a time. The others keep waiting and try again on the next
        // call.
        if (IsLinkOccupied(link))
            continue;
        Vector3f start, end;
        if (!agent.corridor.MoveOverOffMeshConnection(link, agent.position, &start, &end, *m_CrowdQuery))
        {
            // With the corridor marked invalid, PassCheckPaths asks for a new path if the agent
            // has a user target and repaths by itself.
            agent.corridor.flags &= uint8_t(~kPathCorridorValid);
            continue;
        }
        OffMeshLinkTraversal& traversal = m_Traversals[index];
        traversal.linkStart = agent.cornerPositions[last];
        traversal.linkEnd = end;
        traversal.entryPosition = agent.position;
        traversal.linkRef = link;
        traversal.travelled = 0.0f;
        traversal.linkLength = Magnitude(end - traversal.linkStart);
        // Inserting at the lower bound keeps the list sorted, which the next binary search relies
        // on.
        m_OccupiedLinks.insert(std::lower_bound(m_OccupiedLinks.begin(), m_OccupiedLinks.end(), link), link);
        agent.state = kCrowdAgentOnOffMeshLink;
        // Corners and neighbours belong to the walk before the link and must not steer or push the
        // agent while it crosses.
        agent.cornerCount = 0;
        agent.neighbourCount = 0;
    }
}

// Moves the agent in two legs: from where it stood to the link's start, then along the link. A
// zero linkRef means that no crossing is under way. A stopped agent stays where it is on the link
// and keeps its progress.
void CrowdManager::TraverseOffMeshLinks(float dt)
{
    for (int i = 0; i < m_ActiveAgentCount; ++i)
    {
        const int index = m_ActiveAgents[i];
        CrowdAgent& agent = m_Agents[index];
        OffMeshLinkTraversal& traversal = m_Traversals[index];
        if ((agent.flags & kCrowdAgentStopped) != 0 || traversal.linkRef == 0 || !agent.HasUpdateFlag(kCrowdAutoTraverseOffMeshLink))
            continue;
        traversal.travelled += kLinkSpeedFactor * agent.params.maxSpeed * dt;
        // A link of length 10 and a radius of 0.5 give min(1.5, 1.125) = 1.125. The first leg
        // takes this much travel however far the agent really stood from the start.
        const float approach = std::min(kLinkApproachFraction * traversal.linkLength, kLinkTriggerFactor * agent.params.radius);
        const Vector3f across = traversal.linkEnd - traversal.linkStart;
        const float span = traversal.linkLength - approach;
        // Runs from 0 at the end of the approach to 1 at the link's length. In the example above,
        // a travel of 5.5625 gives 4.4375 / 8.875 = 0.5. A link of zero length has no span and
        // counts as crossed.
        const float t = span != 0.0f ? (traversal.travelled - approach) / span : 1.0f;
        Vector3f direction;
        if (traversal.travelled < approach)
        {
            const float f = approach != 0.0f ? traversal.travelled / approach : 1.0f;
            agent.position = traversal.entryPosition + (traversal.linkStart - traversal.entryPosition) * f;
            direction = traversal.linkStart - traversal.entryPosition;
        }
        else if (traversal.travelled < traversal.linkLength)
        {
            agent.position = traversal.linkStart + across * t;
            direction = across;
        }
        else
        {
            // Off the link: the point the same pace reaches beyond its end, on the surface.
            const Vector3f beyond = traversal.linkStart + across * t;
            // Copied before the agent leaves the link, so the direction below does not depend on
            // what that does to the traversal record, which is only held by reference here.
            const Vector3f linkEnd = traversal.linkEnd;
            LeaveOffMeshLink(agent);
            agent.corridor.MovePosition(beyond, *m_CrowdQuery, m_Filters[index]);
            agent.position = agent.corridor.position;
            direction = agent.position - linkEnd;
        }
        const float length = Magnitude(direction);
        // The velocity is set to the maximum speed, although the crossing itself covers ground at
        // twice that rate. An agent that did not move gets zero instead of a division by zero.
        agent.velocity = agent.newVelocity = length > 0.0f ? direction * (agent.params.maxSpeed / length) : Vector3f(0, 0, 0);
    }
}
} // namespace Tovan
