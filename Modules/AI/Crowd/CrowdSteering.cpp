// How the crowd moves its agents: corners and shortcuts, the desired velocity with stopping,
// braking and separation, avoidance and integration with the acceleration limit, and the
// observed velocity at the end of the update.
#include "Modules/AI/Crowd/CrowdSteering.h"
#include <cmath>
#include <limits>
#include "Modules/AI/Crowd/CrowdManager.h"

namespace Tovan
{
namespace
{
// Squared, so corners within 0.01 units of the corridor position count as reached and no shortcut
// towards them is tried.
constexpr float kCornerProximitySqr = 0.0001f;
constexpr float kVisibilityReach = 1.0f;
constexpr float kSeparationRangeFactor = 2.5f;
constexpr float kSeparationMinimumSqr = 0.00001f;
constexpr float kSeparationWeight = 0.7f;
constexpr float kArrivalSlack = 0.0001f;
constexpr float kSameRotationSqr = 0.00001f * 0.00001f;

// Path cost of walking straight from start to end. A failed raycast gives 0, which stays below
// kVisibilityReach as a direct line and makes the way round the corner look cheaper, so a failure
// works against the shortcut.
float RaycastCost(const NavMeshQuery& query, NavMeshPolyRef from, const Vector3f& start, const Vector3f& end, const QueryFilter& filter)
{
    NavMeshRaycastHit hit;
    int visited = 0;
    if (NavMeshStatusFailed(query.Raycast(from, start, end, &filter, &hit, nullptr, &visited, 0)))
        return 0.0f;
    return hit.pathCost;
}

// Moves velocity towards target by at most maxChange.
Vector3f Approach(const Vector3f& velocity, const Vector3f& target, float maxChange)
{
    Vector3f change = target - velocity;
    const float length = Magnitude(change);
    if (length > maxChange)
        change = change * (maxChange / length);
    return velocity + change;
}

Vector3f UpOf(const Quaternionf& rotation) { return RotateVectorByQuaternion(rotation, Vector3f(0, 1, 0)); }

bool SameRotation(const Quaternionf& a, const Quaternionf& b)
{
    // q and -q describe the same rotation, so the difference is near zero for equal signs and the
    // sum for opposite ones.
    const Quaternionf d = a - b, e = a + b;
    return Dot(d, d) <= kSameRotationSqr || Dot(e, e) <= kSameRotationSqr;
}
} // namespace

float RemainingDistanceAlongCorners(const Vector3f& position, const Vector3f* corners, const uint8_t* cornerFlags, int cornerCount,
    const Vector3f& target)
{
    if (cornerCount == 0)
        return Magnitude(target - position);
    // Infinity also keeps the stopping distance test in Steer from firing while the path end is
    // unknown.
    if ((cornerFlags[cornerCount - 1] & kCrowdCornerEnd) == 0)
        return kCrowdDistanceUnknown;
    float distance = Magnitude(corners[0] - position);
    for (int i = 1; i < cornerCount; ++i)
        distance += Magnitude(corners[i] - corners[i - 1]);
    return distance;
}

// Measures straight to the last corner, not along the corners: for (3, 0, 0) and (3, 0, 4) seen
// from the origin it gives 5, where RemainingDistanceAlongCorners gives 3 + 4 = 7.
float DistanceToPathEnd(const CrowdAgent& agent, float limit)
{
    if (agent.cornerCount == 0)
        return std::min(limit, Magnitude(agent.corridor.target - agent.position));
    if ((agent.cornerFlags[agent.cornerCount - 1] & kCrowdCornerEnd) == 0)
        return limit;
    return std::min(limit, Magnitude(agent.cornerPositions[agent.cornerCount - 1] - agent.position));
}

// ---- Pass C ----

void CrowdManager::UpdateCornersAndShortcuts(CrowdAgent& agent, const NavMeshQuery& query)
{
    PathCorridor& corridor = agent.corridor;
    const QueryFilter& filter = m_Filters[IndexOf(agent)];
    const NavMeshStatus status =
        corridor.FindCorners(agent.cornerPositions, agent.cornerFlags, agent.cornerPolys, &agent.cornerCount, kCrowdMaxCorners, query);
    // Measured before the shortcuts below change the corridor, so Steer works with the corners
    // found here.
    agent.remainingDistance = RemainingDistanceAlongCorners(agent.position, agent.cornerPositions, agent.cornerFlags, agent.cornerCount, corridor.target);
    if (agent.cornerCount == 1)
    {
        if (NavMeshStatusDetail(status, kNavMeshPartialResult))
            corridor.flags &= uint8_t(~kPathCorridorValid);
        else if (SqrMagnitude(corridor.position - agent.cornerPositions[0]) > kCornerProximitySqr)
            corridor.OptimizePathVisibility(agent.cornerPositions[0], query, filter);
    }
    else if (agent.cornerCount >= 2 && SqrMagnitude(corridor.position - agent.cornerPositions[1]) > kCornerProximitySqr)
    {
        // A shortcut towards the second corner pays when walking straight there costs less than
        // going round the first.
        const NavMeshPolyRef first = corridor.FirstPolygon();
        const float direct = RaycastCost(query, first, corridor.position, agent.cornerPositions[1], filter);
        if (direct >= kVisibilityReach)
        {
            const float toFirst = RaycastCost(query, first, corridor.position, agent.cornerPositions[0], filter);
            const float onward = RaycastCost(query, agent.cornerPolys[0], agent.cornerPositions[0], agent.cornerPositions[1], filter);
            // With costs of 5 direct, 3 to the first corner and 4 onward, 5 < 7 and the shortcut
            // is taken. Equal costs leave the corridor alone.
            if (direct < toFirst + onward)
                corridor.OptimizePathVisibility(agent.cornerPositions[1], query, filter);
        }
    }
}

void CrowdManager::Steer(CrowdAgent& agent)
{
    // Cleared ahead of the early return, so that Integrate does not take its braking branch on a
    // flag left from the previous update.
    agent.flags &= uint8_t(~kCrowdAgentBraking);
    if (agent.state != kCrowdAgentWalking)
    {
        agent.desiredSpeed = 0.0f;
        agent.desiredVelocity = Vector3f(0, 0, 0);
        return;
    }
    const CrowdAgentParams& params = agent.params;
    Vector3f direction(0, 0, 0);
    // Without corners the agent heads straight for the corridor target; with an empty path too,
    // the direction stays zero and so does the desired velocity.
    if (agent.cornerCount > 0)
        direction = agent.cornerPositions[0] - agent.position;
    else if (!agent.corridor.path.empty())
        direction = agent.corridor.target - agent.position;
    const float length = Magnitude(direction);
    if (length > 0.0f)
        direction = direction / length;

    float speed = (agent.flags & kCrowdAgentStopped) != 0 ? 0.0f : params.maxSpeed;
    if (params.stoppingDistance > agent.remainingDistance && (agent.cornerCount > 0 || agent.corridor.path.size() > 1))
        speed = 0.0f;
    if (agent.HasUpdateFlag(kCrowdAutoBraking))
    {
        const float brakeRange = 2.0f * params.radius;
        const float toEnd = DistanceToPathEnd(agent, brakeRange);
        const float current = Magnitude(agent.velocity);
        const float travel = m_Dt * current;
        // Arrived means that this step would reach the end. At speed 3.5 and a step of 0.02,
        // travel is 0.07 and arrival starts below 0.0701. When one step is longer than brakeRange
        // the capped toEnd cannot tell, so the distance is measured again with travel as the cap.
        const bool arrived = (toEnd < travel + kArrivalSlack && toEnd < brakeRange) || (travel > brakeRange && DistanceToPathEnd(agent, travel) < travel);
        if (arrived)
        {
            speed = 0.0f;
            // The position is taken from the corridor after the collapse. The velocity has to be
            // zero as well, because Integrate still adds velocity times m_Dt and would carry the
            // agent off its target.
            agent.corridor.CollapseToTarget();
            agent.velocity = Vector3f(0, 0, 0);
            agent.position = agent.corridor.position;
            agent.boundary.Reset();
            agent.flags |= kCrowdAgentBraking;
        }
        else if (toEnd < brakeRange && brakeRange * current > params.maxSpeed * toEnd)
        {
            // The deceleration current * current / (2 * toEnd) would bring the agent to rest at
            // the end. At speed 2, 0.5 away and with a step of 0.02, speed becomes 2 - 4 * 0.02 /
            // 1 = 1.92. Closer agents have already arrived, so toEnd is above travel and less than
            // half of current is taken off.
            speed = current - current * current * m_Dt / (2.0f * toEnd);
            agent.boundary.Reset();
            agent.flags |= kCrowdAgentBraking;
        }
    }
    // Separate and the avoidance sampling use this as their speed limit.
    agent.desiredSpeed = speed;
    agent.desiredVelocity = direction * speed;

}

// Separation from agents closer than 2.5 radii, the less important one yielding more.
void CrowdManager::Separate(CrowdAgent& agent) const
{
    if (agent.state != kCrowdAgentWalking || agent.neighbourCount == 0)
        return;
    const CrowdAgentParams& params = agent.params;
    const float speed = agent.desiredSpeed;
    const float range = kSeparationRangeFactor * params.radius;
    Vector3f push(0, 0, 0);
    float count = 0.0f;
    for (int i = 0; i < agent.neighbourCount; ++i)
    {
        const CrowdHandle id = agent.neighbours[i].handle;
        if (CrowdHandleKindOf(id) != kCrowdHandleAgent)
            continue;
        const CrowdAgent& other = m_Agents[CrowdHandleIndex(id)];
        const Vector3f d = agent.position - other.position;
        const float distanceSqr = SqrMagnitude(d);
        // Agents at almost the same spot give no usable direction and a division by nearly zero.
        if (distanceSqr < kSeparationMinimumSqr || distanceSqr > range * range)
            continue;
        const float distance = std::sqrt(distanceSqr);
        const float w = CrowdPriorityWeight(params.priority, other.params.priority);
        const float falloff = 1.0f - (distance / range) * (distance / range);
        // d / distance is the unit direction away from the neighbour. With radius 0.5 the range is
        // 1.25; at distance 0.625 falloff is 0.75, and between equals the push is 0.7 * 0.75 * 2 *
        // 0.5 = 0.525.
        push += d * (kSeparationWeight * falloff * 2.0f * w / distance);
        // A less important neighbour has weight 0 but still counts, which lowers the average push.
        count += 1.0f;
    }
    if (count > 0.0001f)
    {
        agent.desiredVelocity += push / count;
        const float desiredSqr = SqrMagnitude(agent.desiredVelocity);
        // Separation may turn the agent but not take it above its desired speed; a desired speed
        // of 0 cancels the push altogether.
        if (desiredSqr > speed * speed)
            agent.desiredVelocity = agent.desiredVelocity * (speed * speed / desiredSqr);
    }
}

void CrowdManager::PassSteering(int job, const CrowdJobRun& run)
{
    // The query goes with the job index, so jobs running at once do not share one.
    const NavMeshQuery& query = *m_JobQueries[job];
    for (int k = run.begin; k < run.begin + run.count; ++k)
    {
        CrowdAgent& agent = m_Agents[m_ActiveAgents[k]];
        if (agent.state == kCrowdAgentWalking)
            UpdateCornersAndShortcuts(agent, query);
    }
    // Agents that are not walking go through Steer too, because it clears their braking flag and
    // desired velocity. Walking ones need the corners from the loop above first.
    for (int k = run.begin; k < run.begin + run.count; ++k)
        Steer(m_Agents[m_ActiveAgents[k]]);
}

void CrowdManager::PassSeparation(int, const CrowdJobRun& run)
{
    for (int k = run.begin; k < run.begin + run.count; ++k)
        Separate(m_Agents[m_ActiveAgents[k]]);
}

// ---- Pass D ----

void CrowdManager::FeedAvoidance(const CrowdAgent& agent, ObstacleAvoidanceQuery& avoidance) const
{
    const Quaternionf rotation = TileRotationOf(agent.corridor.FirstPolygon());
    // Must come before anything is added: it drops the previous agent's entries and sets the frame
    // and radius the Add methods use.
    avoidance.Prepare(agent.position, rotation, agent.params.radius, agent.params.height);
    const CrowdHandle self = HandleOf(IndexOf(agent));
    for (int i = 0; i < agent.neighbourCount; ++i)
    {
        const CrowdHandle id = agent.neighbours[i].handle;
        const uint32_t index = CrowdHandleIndex(id);
        if (CrowdHandleKindOf(id) == kCrowdHandleAgent)
        {
            const CrowdAgent& other = m_Agents[index];
            float weight = CrowdPriorityWeight(agent.params.priority, other.params.priority);
            bool seesUs = false;
            for (int j = 0; j < other.neighbourCount && !seesUs; ++j)
                seesUs = other.neighbours[j].handle == self;
            // A neighbour that does not avoid us leaves all the avoiding to us.
            if (!seesUs)
                weight = 1.0f;
            const Quaternionf otherRotation = TileRotationOf(other.corridor.FirstPolygon());
            const Vector3f up = UpOf(otherRotation);
            // With a shared orientation a flat circle is enough once the heights overlap.
            // Otherwise the neighbour stands tilted in our frame and goes in as a capsule centred
            // at half its height.
            if (SameRotation(rotation, otherRotation))
            {
                // Height of the neighbour's base above ours. With both 2 tall, e = 2.5 puts it
                // clear above and it is ignored, while -2 to 2 overlaps.
                const float e = Dot(other.position - agent.position, up);
                if (e >= -other.params.height && e <= agent.params.height)
                    avoidance.AddCircle(other.position, other.velocity, other.params.radius, weight);
            }
            else
                avoidance.AddCapsule(other.position + up * (other.params.height * 0.5f),
                    Vector3f(other.params.radius, other.params.height * 0.5f, other.params.radius), up, other.velocity);
        }
        else if (CrowdHandleKindOf(id) == kCrowdHandleObstacle)
        {
            const CrowdObstacle& obstacle = m_Obstacles[index];
            if (obstacle.shape == kCrowdObstacleCapsule)
                avoidance.AddCapsule(obstacle.position, obstacle.extents, obstacle.axisY, obstacle.velocity);
            else if (obstacle.shape == kCrowdObstacleBox)
                avoidance.AddBox(obstacle.position, obstacle.extents, obstacle.axisX, obstacle.axisY, obstacle.axisZ, obstacle.velocity);
        }
    }
    for (int i = 0; i < agent.boundary.GetSegmentCount(); ++i)
        avoidance.AddWallSegment(agent.boundary.GetSegment(i).p, agent.boundary.GetSegment(i).q);
}

void CrowdManager::PassAvoidance(int job, const CrowdJobRun& run)
{
    ObstacleAvoidanceQuery& avoidance = m_Avoidance[job];
    for (int k = run.begin; k < run.begin + run.count; ++k)
    {
        CrowdAgent& agent = m_Agents[m_ActiveAgents[k]];
        if (agent.state == kCrowdAgentOnOffMeshLink)
            continue;
        if (!agent.HasUpdateFlag(kCrowdObstacleAvoidance))
        {
            // Integrate reads newVelocity, so it has to be set even without avoidance.
            agent.newVelocity = agent.desiredVelocity;
            continue;
        }
        FeedAvoidance(agent, avoidance);
        // Types beyond the last parameter set fall back to the last one, which keeps the index in
        // range.
        const int set = agent.params.avoidanceType < kCrowdAvoidanceParamSets ? agent.params.avoidanceType : kCrowdAvoidanceParamSets - 1;
        avoidance.SampleVelocityAdaptive(&agent.newVelocity, agent.velocity, agent.desiredVelocity, m_AvoidanceParams[set], agent.desiredSpeed,
            m_PredictionTime);
    }
}

void CrowdManager::Integrate(CrowdAgent& agent) const
{
    // Holds the starting position until PassObservedVelocity turns it into a velocity. Stored
    // before the early return, because that pass also covers agents on links.
    agent.observedVelocity = agent.position;
    if (agent.state == kCrowdAgentOnOffMeshLink)
        return;
    // Uses the velocity as it stands before the changes below, so the one chosen in this update
    // moves the agent in the next.
    agent.position += agent.velocity * m_Dt;
    const float maxChange = agent.params.maxAcceleration * m_Dt;
    if ((agent.flags & kCrowdAgentBraking) != 0)
    {
        // While braking, the result of avoidance is overwritten. Speeding up is held to maxChange,
        // but slowing down applies at once, since a limit could carry the agent past its end.
        if (SqrMagnitude(agent.desiredVelocity) > SqrMagnitude(agent.velocity))
        {
            agent.velocity = Approach(agent.velocity, agent.desiredVelocity, maxChange);
            agent.desiredVelocity = agent.newVelocity = agent.velocity;
        }
        else
            agent.velocity = agent.newVelocity = agent.desiredVelocity;
    }
    else
        agent.velocity = Approach(agent.velocity, agent.newVelocity, maxChange);
}

void CrowdManager::PassIntegrate(int, const CrowdJobRun& run)
{
    for (int k = run.begin; k < run.begin + run.count; ++k)
        Integrate(m_Agents[m_ActiveAgents[k]]);
}

// ---- Pass F ----

void CrowdManager::PassObservedVelocity(int, const CrowdJobRun& run)
{
    for (int k = run.begin; k < run.begin + run.count; ++k)
    {
        CrowdAgent& agent = m_Agents[m_ActiveAgents[k]];
        // May run only once after Integrate, as it overwrites the stored start position. A move
        // from 1.0 to 1.07 in 0.02 gives 3.5, whatever caused it.
        agent.observedVelocity = (agent.position - agent.observedVelocity) / m_Dt;
    }
}
} // namespace Tovan
