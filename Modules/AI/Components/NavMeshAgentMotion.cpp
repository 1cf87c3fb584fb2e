// The agent's movement requests, its read-outs and path queries, and the pose it writes back into
// its transform after each crowd update.
#include <algorithm>
#include <cmath>
#include <limits>
#include "Modules/AI/Components/ComponentSupport.h"
#include "Modules/AI/Components/NavMeshAgent.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Crowd/CrowdManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace Tovan
{
namespace
{
// Turns script calls into requests on the crowd agent behind m_CrowdHandle, and turns that agent's
// state back into answers and a transform pose. Requests that depend on where the agent stands
// call SynchronizeSimulationIfMoved before they read or change the crowd, so that order must be
// kept. Plain read-outs take the crowd record as it is and give a neutral value without one. The
// transform and the crowd position differ by the scaled base offset along the surface up: one
// direction is used when reading the transform, the opposite one when writing it. The job-side
// functions read the hierarchy block and only return results.
constexpr float kInfinity = std::numeric_limits<float>::infinity();


// Returns true when the vector was refused, so callers use it as their early-out. Where it stands
// before RequireAgent in a condition, a bad vector logs this error alone and not the missing agent
// as well.
bool RefuseNonFinitePosition(const Vector3f& v, const char* operation, InstanceID id)
{
    if (IsFiniteVector(v))
        return false;
    ErrorStringObject(FormatString("NavMeshAgent.%s needs a finite position; the call is ignored.", operation).c_str(), id);
    return true;
}

// A transform's world pose read straight from its hierarchy block (no Transform object), so it can
// run in jobs: the world position and rotation (a mirroring ancestor flips the signs of the
// rotations below it, as the transform itself reckons) and the world scale along its own up axis.
struct HierarchyPose
{
    Vector3f position;
    Quaternionf rotation;
    float upScale;
};

HierarchyPose ReadHierarchyPose(const TransformAccess& access)
{
    const TransformHierarchy& h = *access.hierarchy;
    const TransformTRS& own = h.localTransforms[access.index];
    HierarchyPose pose{own.position, h.CalculateWorldRotation(access.index), 0.0f};
    // Carried upwards as a direction: each ancestor scales and rotates it but adds no translation.
    Vector3f up = RotateVectorByQuaternion(own.rotation, Vector3f(0, own.scale.y, 0));
    // Each step brings the pose into the next ancestor's parent space, scale before rotation
    // before translation; a negative parent index ends the walk at the root.
    for (int32_t p = h.parentIndices[access.index]; p >= 0; p = h.parentIndices[p])
    {
        const TransformTRS& trs = h.localTransforms[p];
        pose.position = RotateVectorByQuaternion(trs.rotation, Scale(trs.scale, pose.position)) + trs.position;
        up = RotateVectorByQuaternion(trs.rotation, Scale(trs.scale, up));
    }
    // Measuring in the final rotation's frame keeps the sign and picks the ancestor axis that
    // really stretches up. A child turned 90 degrees about z with y scale 2, under a parent scaled
    // (3, 1, 1), gives (-2, 0, 0), then (-6, 0, 0), then upScale 6.
    pose.upScale = RotateVectorByQuaternion(Conjugate(pose.rotation), up).y;
    return pose;
}

// A zero scale flattens its axis and has no inverse; answering 0 keeps infinities and NaN out of
// the local position written back.
float SafeDivide(float a, float b) { return b != 0.0f ? a / b : 0.0f; }

// A world point in the space of slot (its children's local space), through each ancestor's
// inverse pose from the root down.
Vector3f WorldToSlotSpace(const TransformHierarchy& h, int32_t slot, Vector3f p)
{
    // A negative slot is the world itself: it ends the recursion, and a root object's point comes
    // back unchanged.
    if (slot < 0)
        return p;
    // The ancestors have to be undone first, since this slot's pose is given in its parent's
    // space.
    p = WorldToSlotSpace(h, h.parentIndices[slot], p);
    const TransformTRS& trs = h.localTransforms[slot];
    // Translation, rotation and scale are undone in the reverse of the order ReadHierarchyPose
    // applies them. With a parent at (1, 0, 0) and scale 2, the world point (5, 0, 0) becomes 4
    // and then 2 on x.
    const Vector3f q = RotateVectorByQuaternion(Conjugate(trs.rotation), p - trs.position);
    return Vector3f(SafeDivide(q.x, trs.scale.x), SafeDivide(q.y, trs.scale.y), SafeDivide(q.z, trs.scale.z));
}

Quaternionf NormalizeOrIdentity(const Quaternionf& q)
{
    const float d = Dot(q, q);
    // A NaN length also fails this comparison and yields identity.
    return d > 1e-30f ? q / std::sqrt(d) : Quaternionf::Identity();
}

// The cross product and the dot product plus both lengths are proportional to the sine and cosine
// of half the angle, so the inputs need not be unit vectors. From (0, 0, 1) to (1, 0, 0) gives (0,
// 1, 0, 1), normalised to 90 degrees about y. Exactly opposite vectors give all zeros and
// therefore identity, no turn.
Quaternionf ShortestArc(const Vector3f& from, const Vector3f& to)
{
    const Vector3f axis = Cross(from, to);
    const float w = Dot(from, to) + std::sqrt(SqrMagnitude(from) * SqrMagnitude(to));
    return NormalizeOrIdentity(Quaternionf(axis.x, axis.y, axis.z, w));
}

// Compares without tolerance, so q and -q count as different although they turn alike; the cost is
// one more write.
bool SameRotation(const Quaternionf& a, const Quaternionf& b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }

void SetEmptyHit(NavMeshQueryHit* hit, const Vector3f& position, int32_t mask, int32_t isHit)
{
    hit->position = position;
    hit->normal = Vector3f(0, 0, 0);
    hit->distance = 0.0f;
    hit->mask = mask;
    hit->hit = isHit;
}
}

// ---- Movement ----

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    if (RefuseNonFinitePosition(target, "SetDestination", GetInstanceID()) || !RequireAgent("SetDestination"))
        return false;
    // Comes before the request, so that the target is set on an agent that has already taken over
    // a move of its transform.
    SynchronizeSimulationIfMoved();
    return Crowd()->RequestMoveTarget(m_CrowdHandle, target);
}

Vector3f NavMeshAgent::GetDestination() const
{
    CrowdManager* crowd = m_CrowdHandle != 0 ? Crowd() : nullptr;
    // Infinity cannot be mistaken for a destination set through SetDestination, which refuses
    // values that are not finite.
    return crowd != nullptr ? crowd->GetDestination(m_CrowdHandle) : Vector3f(kInfinity, kInfinity, kInfinity);
}

bool NavMeshAgent::Warp(const Vector3f& position)
{
    // A refused warp changes nothing, so the answer is simply whether the agent is placed now.
    if (RefuseNonFinitePosition(position, "Warp", GetInstanceID()))
        return m_CrowdHandle != 0;
    // The old agent goes before the transform moves and a new one is made afterwards, from the new
    // position. Nothing here carries the old path or velocity over.
    RemoveCrowdAgent();
    if (Transform* transform = TransformOfComponent(*this))
        transform->SetPosition(position);
    // Outside play mode, or while not added to the manager, only the transform moves and the
    // result is false.
    if (IsWorldPlaying() && IsAddedToManager())
        CreateCrowdAgent();
    return m_CrowdHandle != 0;
}

void NavMeshAgent::Move(const Vector3f& offset)
{
    if (RefuseNonFinitePosition(offset, "Move", GetInstanceID()) || !RequireAgent("Move"))
        return;
    SynchronizeSimulationIfMoved();
    CrowdManager& crowd = *Crowd();
    // The offset is added to the position read after the synchronisation; reading it earlier would
    // lose a move made through the transform.
    crowd.MoveAgentPosition(m_CrowdHandle, crowd.GetAgent(m_CrowdHandle)->position + offset);
    // With position updates off the transform stays behind, and scripts can fetch the simulated
    // place through GetNextPosition.
    if (GetUpdatePosition())
        PlaceTransformOnSimulation();
}

// Gives the base offset in world units, not a bare factor: an offset of 0.5 under a y scale of 2
// yields 1.
float NavMeshAgent::BaseOffsetScale() const
{
    Transform* transform = TransformOfComponent(*this);
    return m_BaseOffset * (transform != nullptr ? transform->GetLossyScale().y : 1.0f);
}

Vector3f NavMeshAgent::GetNextPosition()
{
    Transform* transform = TransformOfComponent(*this);
    if (m_CrowdHandle == 0 || Crowd() == nullptr)
        return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    SynchronizeSimulationIfMoved();
    const CrowdManager& crowd = *Crowd();
    // The crowd position lies on the surface; the offset lifts it to where the transform's origin
    // belongs.
    return crowd.GetAgent(m_CrowdHandle)->position + crowd.GetSurfaceUp(m_CrowdHandle) * BaseOffsetScale();
}

void NavMeshAgent::SetNextPosition(const Vector3f& position)
{
    // The finite test comes last, so without an agent even a bad value is ignored silently.
    if (m_CrowdHandle == 0 || Crowd() == nullptr || RefuseNonFinitePosition(position, "nextPosition", GetInstanceID()))
        return;
    SynchronizeSimulationIfMoved();
    CrowdManager& crowd = *Crowd();
    // Inverse of GetNextPosition, using the surface up at the place the agent leaves.
    crowd.MoveAgentPosition(m_CrowdHandle, position - crowd.GetSurfaceUp(m_CrowdHandle) * BaseOffsetScale());
    if (GetUpdatePosition())
        PlaceTransformOnSimulation();
}

void NavMeshAgent::PlaceTransformOnSimulation()
{
    Transform* transform = TransformOfComponent(*this);
    const CrowdAgent* agent = CrowdAgentRecord();
    // The foot point is given in local space, so the offset is left unscaled here, unlike in
    // BaseOffsetScale.
    if (transform != nullptr && agent != nullptr)
        transform->MoveLocalPointTo(agent->position, Vector3f(0, -m_BaseOffset, 0));
}

Vector3f NavMeshAgent::GetVelocity() const
{
    const CrowdAgent* agent = CrowdAgentRecord();
    // This is the observed velocity; the write-back turns the transform by the separate velocity
    // field, and GetDesiredVelocity reads newVelocity.
    return agent != nullptr ? agent->observedVelocity : Vector3f(0, 0, 0);
}

void NavMeshAgent::SetVelocity(const Vector3f& velocity)
{
    if (m_CrowdHandle == 0 || Crowd() == nullptr || RefuseNonFinitePosition(velocity, "velocity", GetInstanceID()))
        return;
    Crowd()->SetVelocity(m_CrowdHandle, velocity);
}

Vector3f NavMeshAgent::GetDesiredVelocity() const
{
    const CrowdAgent* agent = CrowdAgentRecord();
    return agent != nullptr ? agent->newVelocity : Vector3f(0, 0, 0);
}

Vector3f NavMeshAgent::GetSteeringTarget() const
{
    if (m_CrowdHandle == 0 || Crowd() == nullptr)
    {
        Transform* transform = TransformOfComponent(*this);
        return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    }
    return Crowd()->GetSteeringTarget(m_CrowdHandle);
}

float NavMeshAgent::GetRemainingDistance()
{
    if (!RequireAgent("GetRemainingDistance"))
        return kInfinity;
    SynchronizeSimulationIfMoved();
    return Crowd()->GetRemainingDistance(m_CrowdHandle);
}

Vector3f NavMeshAgent::GetPathEndPosition()
{
    const CrowdAgent* agent = CrowdAgentRecord();
    // Without an agent GetNextPosition falls back to the transform's position, or to zero without
    // a transform.
    return agent != nullptr ? agent->corridor.target : GetNextPosition();
}

bool NavMeshAgent::HasPath() const { return m_CrowdHandle != 0 && Crowd() != nullptr && Crowd()->HasPath(m_CrowdHandle); }

bool NavMeshAgent::PathPending() const
{
    const CrowdAgent* agent = CrowdAgentRecord();
    return agent != nullptr && (agent->flags & kCrowdAgentMoveRequestPending) != 0;
}

bool NavMeshAgent::IsPathStale() const
{
    const CrowdAgent* agent = CrowdAgentRecord();
    return agent != nullptr && agent->corridor.IsPathStale();
}

int32_t NavMeshAgent::GetPathStatus() const
{
    const CrowdAgent* agent = CrowdAgentRecord();
    // The partial flag counts only on a valid corridor, hence this test first.
    if (agent == nullptr || (agent->corridor.flags & kPathCorridorValid) == 0)
        return kPathInvalid;
    return (agent->corridor.flags & kPathCorridorPartial) != 0 ? kPathPartial : kPathComplete;
}

bool NavMeshAgent::IsOnOffMeshLink() const
{
    const CrowdAgent* agent = CrowdAgentRecord();
    return agent != nullptr && agent->state == kCrowdAgentOnOffMeshLink;
}

void NavMeshAgent::Stop()
{
    if (RequireAgent("Stop"))
        Crowd()->SetStopped(m_CrowdHandle, true);
}

void NavMeshAgent::Resume()
{
    if (RequireAgent("Resume"))
        Crowd()->SetStopped(m_CrowdHandle, false);
}

// Even this read logs a refusal without an agent, and then answers false.
bool NavMeshAgent::GetIsStopped() const { return RequireAgent("IsStopped") && Crowd()->IsStopped(m_CrowdHandle); }

void NavMeshAgent::ResetPath()
{
    if (!RequireAgent("ResetPath"))
        return;
    SynchronizeSimulationIfMoved();
    Crowd()->ResetPath(m_CrowdHandle);
}

bool NavMeshAgent::SetPath(const NavMeshPath& path)
{
    if (!RequireAgent("SetPath"))
        return false;
    SynchronizeSimulationIfMoved();
    CrowdManager& crowd = *Crowd();
    // A path that cannot be followed clears the current one instead of leaving the agent on it.
    if (path.polygons.empty() || path.status == kPathInvalid)
    {
        SynchronizeSimulationIfMoved();
        crowd.ResetPath(m_CrowdHandle);
        return false;
    }
    crowd.SetPath(m_CrowdHandle, path.startPoint, path.endPoint, path.polygons.data(), int(path.polygons.size()), path.status == kPathPartial);
    const CrowdAgent* agent = crowd.GetAgent(m_CrowdHandle);
    // Success means the corridor ends in the requested last polygon; one that ends elsewhere
    // reports false even though SetPath was called on the crowd.
    return agent != nullptr && !agent->corridor.path.empty() && agent->corridor.LastPolygon() == path.polygons.back();
}

void NavMeshAgent::CopyPathTo(NavMeshPath& path) const
{
    const CrowdAgent* agent = CrowdAgentRecord();
    if (agent == nullptr)
    {
        // Only the polygons and the status are reset here; the caller's start and end points keep
        // their old values.
        path.polygons.clear();
        path.status = kPathInvalid;
        return;
    }
    path.polygons.assign(agent->corridor.path.begin(), agent->corridor.path.end());
    path.startPoint = agent->corridor.position;
    path.endPoint = agent->corridor.target;
    path.status = GetPathStatus();
}

bool NavMeshAgent::CalculatePath(const Vector3f& target, NavMeshPath& path)
{
    if (!RequireAgent("CalculatePolygonPath"))
        return false;
    SynchronizeSimulationIfMoved();
    // Returns without logging, unlike SetDestination, and leaves the caller's path untouched.
    if (!IsFiniteVector(target))
        return false;
    const CrowdAgent* agent = CrowdAgentRecord();
    // The agent's own filter is used, so costs set through SetAreaCost apply to this query too.
    const QueryFilter* filter = Crowd()->GetFilter(m_CrowdHandle);
    return agent != nullptr && filter != nullptr && GetNavMeshManager()->CalculatePolygonPath(&path, agent->corridor.position, target, *filter) > 0;
}

bool NavMeshAgent::Raycast(const Vector3f& target, NavMeshQueryHit* hit)
{
    if (!RequireAgent("Raycast"))
        return false;
    SynchronizeSimulationIfMoved();
    const CrowdAgent* agent = CrowdAgentRecord();
    const QueryFilter* filter = Crowd()->GetFilter(m_CrowdHandle);
    return agent != nullptr && filter != nullptr && GetNavMeshManager()->Raycast(hit, agent->corridor.position, target, *filter);
}

bool NavMeshAgent::FindClosestEdge(NavMeshQueryHit* hit)
{
    if (!RequireAgent("DistanceToEdge"))
        return false;
    SynchronizeSimulationIfMoved();
    const CrowdAgent* agent = CrowdAgentRecord();
    const QueryFilter* filter = Crowd()->GetFilter(m_CrowdHandle);
    return agent != nullptr && filter != nullptr && GetNavMeshManager()->FindClosestEdge(hit, agent->corridor.position, *filter);
}

NavMeshPolyRef NavMeshAgent::CurrentPolygon() const
{
    const CrowdAgent* agent = CrowdAgentRecord();
    if (agent == nullptr)
        return 0;
    // While crossing a link the agent stands on the link polygon, so the corridor's first polygon
    // is not used.
    if (agent->state == kCrowdAgentOnOffMeshLink)
        return GetCurrentOffMeshConnection();
    return agent->corridor.FirstPolygon();
}

bool NavMeshAgent::SamplePathPosition(int32_t areaMask, float maxDistance, NavMeshQueryHit* hit)
{
    if (!RequireAgent("SamplePathPosition"))
        return false;
    SynchronizeSimulationIfMoved();
    const CrowdAgent& agent = *CrowdAgentRecord();
    const NavMesh* navMesh = GetNavMeshManager()->GetNavMesh();
    // Without a navmesh the mask is 0, which matches no filter and ends in the blocked case below.
    const int32_t mask = navMesh != nullptr ? int32_t(navMesh->GetPolyFlags(CurrentPolygon())) : 0;
    // Written as a negated comparison so that a NaN distance is caught together with zero and
    // negative ones.
    if (agent.cornerCount == 0 || !(maxDistance > 0.0f))
    {
        SetEmptyHit(hit, agent.position, mask, 0);
        return false;
    }
    // A copy, so narrowing the mask for this query leaves the agent's filter alone.
    QueryFilter filter = *Crowd()->GetFilter(m_CrowdHandle);
    filter.areaMask &= uint32_t(areaMask);
    // The agent already stands on an excluded area: a hit at distance 0, before any leg is cast.
    if ((uint32_t(mask) & filter.areaMask) == 0)
    {
        SetEmptyHit(hit, agent.corridor.position, mask, 1);
        return true;
    }
    Vector3f start = agent.corridor.position;
    float travelled = 0.0f;
    for (int i = 0; i < agent.cornerCount; ++i)
    {
        const Vector3f corner = agent.cornerPositions[i];
        const float length = Magnitude(corner - start);
        // Distance left for this leg. With maxDistance 5 and corners 3 and 7 along a straight
        // path, the first leg uses 3, and the second, 4 long with 2 left, is cut at 2 / 4 of its
        // length.
        const float left = maxDistance - travelled;
        const bool limit = length >= left;
        const Vector3f end = limit ? start + (corner - start) * (length > 0.0f ? left / length : 0.0f) : corner;
        if (GetNavMeshManager()->Raycast(hit, start, end, filter))
        {
            // The raycast measures from the start of its leg; adding the earlier legs makes it a
            // distance along the path.
            hit->distance += travelled;
            return true;
        }
        if (limit)
        {
            hit->distance = maxDistance;
            return false;
        }
        start = corner;
        travelled += length;
    }
    return false;
}

void NavMeshAgent::CompleteOffMeshLink()
{
    if (RequireAgent("CompleteOffMeshLink"))
        Crowd()->CompleteOffMeshLink(m_CrowdHandle);
}

void NavMeshAgent::SetAreaCost(uint32_t area, float cost)
{
    if (!RequireAgent("SetAreaCost"))
        return;
    // The index is unsigned, so a negative number converted to it becomes huge and is refused here
    // as well.
    if (area >= uint32_t(kNavMeshMaxAreas))
    {
        LogMessage("Area index out of bounds", 0, "", 0, kLogError);
        return;
    }
    Crowd()->SetAreaCost(m_CrowdHandle, int(area), cost);
}

float NavMeshAgent::GetAreaCost(uint32_t area) const
{
    if (!RequireAgent("GetAreaCost"))
        return 0.0f;
    if (area >= uint32_t(kNavMeshMaxAreas))
    {
        LogMessage("Area index out of bounds", 0, "", 0, kLogError);
        return 0.0f;
    }
    const QueryFilter* filter = Crowd()->GetFilter(m_CrowdHandle);
    return filter != nullptr ? filter->areaCost[area] : 0.0f;
}

InstanceID NavMeshAgent::GetOwnerInstanceID() const
{
    const NavMeshPolyRef polygon = CurrentPolygon();
    NavMeshManager* manager = GetNavMeshManager();
    return polygon != 0 && manager != nullptr ? manager->GetPolygonOwner(polygon) : 0;
}

// ---- Off-mesh links ----

NavMeshPolyRef NavMeshAgent::GetCurrentOffMeshConnection() const
{
    const CrowdAgent* agent = CrowdAgentRecord();
    if (agent == nullptr || agent->state != kCrowdAgentOnOffMeshLink)
        return 0;
    const OffMeshLinkTraversal* traversal = Crowd()->GetTraversal(m_CrowdHandle);
    return traversal != nullptr ? traversal->linkRef : 0;
}

void NavMeshAgent::SetCurrentOffMeshConnection(NavMeshPolyRef ref)
{
    if (CrowdManager* crowd = m_CrowdHandle != 0 ? Crowd() : nullptr)
        crowd->SetTraversalLinkRef(m_CrowdHandle, ref);
}

void NavMeshAgent::ActivateCurrentOffMeshLink(bool activated)
{
    const NavMeshPolyRef current = GetCurrentOffMeshConnection();
    NavMeshManager* manager = GetNavMeshManager();
    if (current == 0 || manager == nullptr || manager->GetNavMesh() == nullptr)
        return;
    // Deactivating remembers the link and its owner; activating later acts on that remembered pair
    // and not on the link just looked up.
    if (!activated)
    {
        m_LinkRef = current;
        int32_t owner = 0;
        (void)manager->GetNavMesh()->GetOffMeshConnectionUserID(current, &owner);
        m_LinkOwnerId = owner;
    }
    // A link owned by an OffMeshLink component is switched through the component; otherwise the
    // manager switches the polygon itself.
    Object* owner = DereferenceInstanceID(m_LinkOwnerId);
    if (owner != nullptr && owner->Is<OffMeshLink>())
        static_cast<OffMeshLink*>(owner)->SetActivated(activated);
    else
        manager->SetOffMeshLinkActivated(m_LinkRef, activated);
    if (activated)
    {
        // Forgotten once reactivated, so a later call does not act on a stale link.
        m_LinkRef = 0;
        m_LinkOwnerId = 0;
    }
}

bool NavMeshAgent::GetCurrentOffMeshLinkData(OffMeshLinkData* data) const
{
    *data = OffMeshLinkData{};
    const NavMeshPolyRef ref = GetCurrentOffMeshConnection();
    const NavMesh* navMesh = GetNavMeshManager() != nullptr ? GetNavMeshManager()->GetNavMesh() : nullptr;
    const OffMeshConnection* connection = ref != 0 && navMesh != nullptr ? navMesh->GetOffMeshConnection(ref) : nullptr;
    if (connection == nullptr)
        return false;
    // Not null here: the nonzero ref was read from this same traversal.
    const OffMeshLinkTraversal* traversal = Crowd()->GetTraversal(m_CrowdHandle);
    data->valid = 1;
    // An area mask of 0 is how a connection shows that it is switched off.
    data->activated = connection->areaMask != 0 ? 1 : 0;
    data->ownerInstanceId = connection->userID;
    data->linkType = connection->linkType;
    data->startPos = traversal->linkStart;
    data->endPos = traversal->linkEnd;
    return true;
}

bool NavMeshAgent::GetNextOffMeshLinkData(OffMeshLinkData* data) const
{
    *data = OffMeshLinkData{};
    const CrowdAgent* agent = CrowdAgentRecord();
    const NavMesh* navMesh = GetNavMeshManager() != nullptr ? GetNavMeshManager()->GetNavMesh() : nullptr;
    if (agent == nullptr || navMesh == nullptr || (agent->corridor.flags & kPathCorridorValid) == 0)
        return false;
    const dynamic_array<NavMeshPolyRef>& path = agent->corridor.path;
    // Starts at 1 because the end point lookups need the polygon before the link. The first
    // connection found decides the result.
    for (size_t i = 1; i < path.size(); ++i)
    {
        const OffMeshConnection* connection = navMesh->GetOffMeshConnection(path[i]);
        if (connection == nullptr)
            continue;
        data->valid = 1;
        data->activated = connection->areaMask != 0 ? 1 : 0;
        data->ownerInstanceId = connection->userID;
        data->linkType = connection->linkType;
        // 0 when the link is the last polygon of the path.
        const NavMeshPolyRef next = i + 1 < path.size() ? path[i + 1] : 0;
        NavMeshStatus status;
        if (connection->width > 0.0f)
        {
            // A wide link can be crossed at many places; the first corner flagged as a link picks
            // one, and the agent's position stands in when no corner is flagged.
            Vector3f reference = agent->position;
            for (int c = 0; c < agent->cornerCount; ++c)
                if (agent->cornerFlags[c] & kCrowdCornerOffMeshLink)
                {
                    reference = agent->cornerPositions[c];
                    break;
                }
            status = navMesh->GetOffMeshConnectionCrossingPoints(path[i - 1], path[i], next, reference, &data->startPos, &data->endPos);
        }
        else
            status = navMesh->GetOffMeshConnectionEndPoints(path[i - 1], path[i], &data->startPos, &data->endPos);
        // Clears the fields already filled, so a false result leaves an all-zero record; later
        // links are not tried.
        if (NavMeshStatusFailed(status))
        {
            *data = OffMeshLinkData{};
            return false;
        }
        return true;
    }
    return false;
}

// ---- Synchronisation with the transform ----

Vector3f NavMeshAgent::ComputeSynchronizedPosition(const TransformAccess& access) const
{
    const HierarchyPose pose = ReadHierarchyPose(access);
    const Vector3f up = Crowd() != nullptr ? Crowd()->GetSurfaceUp(m_CrowdHandle) : Vector3f(0, 1, 0);
    // Opposite of the offset added in ComputeTransformWrite; both must use the same up and scale
    // or the agent would drift. Offset 0.5 and upScale 2 on level ground put the crowd position 1
    // below the transform.
    return pose.position - up * (m_BaseOffset * pose.upScale);
}

AgentPoseWrite NavMeshAgent::ComputeTransformWrite(const TransformAccess& access, float dt) const
{
    const TransformTRS& own = access.hierarchy->localTransforms[access.index];
    // Starts from the current local pose with an empty mask, so a missing agent or an unchanged
    // pose asks for no write.
    AgentPoseWrite write{own.position, own.rotation, 0};
    const CrowdAgent* agent = CrowdAgentRecord();
    if (agent == nullptr)
        return write;
    const Vector3f n = Crowd()->GetSurfaceUp(m_CrowdHandle);
    const HierarchyPose pose = ReadHierarchyPose(access);
    Quaternionf world = pose.rotation;
    const int32_t parent = access.hierarchy->parentIndices[access.index];
    // May run twice in one call: the tilt first, then the turn. The later local rotation replaces
    // the earlier one, and the mask bit stays set.
    auto storeRotation = [&](const Quaternionf& newWorld) {
        const Quaternionf local = NormalizeOrIdentity(parent < 0 ? newWorld : access.hierarchy->InverseTransformRotation(parent, newWorld));
        if (!SameRotation(local, write.localRotation))
        {
            write.localRotation = local;
            write.mask |= 2u;
        }
        // Updated even when the local rotation did not change, since the turn below builds on the
        // tilted rotation.
        world = newWorld;
    };
    if (GetUpdateUpAxis())
    {
        const Vector3f u = RotateVectorByQuaternion(world, Vector3f(0, 1, 0));
        // First arc: tilts the object's up onto the surface normal, which may also swing its
        // heading.
        Quaternionf r = ShortestArc(u, n) * world;
        const Vector3f f = RotateVectorByQuaternion(world, Vector3f(0, 0, 1));
        const Vector3f projected = f - n * Dot(n, f);
        // Second arc: both vectors lie in the surface plane, so it turns about the normal and
        // restores the old heading. A forward axis almost along the normal has no heading to
        // restore, and the first arc stands.
        if (Magnitude(projected) > 0.001f)
            r = ShortestArc(RotateVectorByQuaternion(r, Vector3f(0, 0, 1)), projected) * r;
        storeRotation(r);
    }
    if (GetUpdatePosition())
    {
        const Vector3f p = agent->position + n * (m_BaseOffset * pose.upScale);
        // The result is stored as a local position, so the target goes through the parent's space
        // and not the object's own.
        const Vector3f local = WorldToSlotSpace(*access.hierarchy, access.hierarchy->parentIndices[access.index], p);
        if (local.x != write.localPosition.x || local.y != write.localPosition.y || local.z != write.localPosition.z)
        {
            write.localPosition = local;
            write.mask |= 1u;
        }
    }
    if (GetUpdateRotation())
    {
        // In the object's own space the angle to the velocity is measured from forward, and y, the
        // part along its up axis, drops out.
        const Vector3f v = RotateVectorByQuaternion(Conjugate(world), agent->velocity);
        const float planar = v.x * v.x + v.z * v.z;
        // This is a squared speed, so below about 0.03 units per second the heading is kept
        // instead of following a direction that is mostly noise.
        if (planar > 0.001f)
        {
            const float angle = std::atan2(v.x, v.z);
            // The lower of two turn rates: the angular speed in radians, or one that shrinks with
            // the remaining angle so the turn eases out. At 120 degrees per second, speed 3 and dt
            // 0.02, an angle of 1.57 is capped at 2.09 * 0.02 = 0.042; an angle of 0.1 turns by 4
            // * 0.1 * 0.02 = 0.008.
            const float limit = std::min(m_AngularSpeed * 2.0f * 3.14159265f / 360.0f, (std::sqrt(planar) + 1.0f) * std::fabs(angle)) * dt;
            // Clamped to the remaining angle, so a long dt cannot overshoot; copysign restores the
            // direction of the turn.
            const float step = std::copysign(std::min(limit, std::fabs(angle)), angle);
            // Multiplying on the right turns about the object's own up axis, which keeps the tilt
            // stored above.
            storeRotation(world * Quaternionf(0, std::sin(step * 0.5f), 0, std::cos(step * 0.5f)));
        }
    }
    return write;
}
} // namespace Tovan
