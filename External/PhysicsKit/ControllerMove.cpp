// Collide-and-slide for character controllers. A move runs three passes: up (the upward part of
// the displacement plus the step offset when moving sideways), side (sliding along what is met),
// down (the downward part plus the step taken back). A path that lands higher than it started on
// a surface steeper than the slope limit is thrown away and the move runs again without the step,
// so slopes are never climbed a step at a time. All sweeps use the capsule grown by the contact
// offset, which therefore stays between the capsule and what it rests on.
#include "External/PhysicsKit/Controller.h"

#include <algorithm>
#include <cmath>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/GeometryQuery.h"
#include "External/PhysicsKit/Internal/KitAlloc.h"
#include "External/PhysicsKit/Scene.h"

namespace pk
{
namespace
{
// Sweeps stop this far short of contact, so the next sweep does not start touching.
const float kSweepGap = 1e-3f;
const int kMaxSlideIterations = 10;
const int kMaxRecoveryIterations = 4;
const uint32_t kMaxRecoveryShapes = 16;
const uint32_t kMaxHitsPerMove = 32;

Vec3 Add(const Vec3& a, const Vec3& b) { return Vec3(a.x + b.x, a.y + b.y, a.z + b.z); }
Vec3 Sub(const Vec3& a, const Vec3& b) { return Vec3(a.x - b.x, a.y - b.y, a.z - b.z); }
Vec3 Scale(const Vec3& a, float s) { return Vec3(a.x * s, a.y * s, a.z * s); }
float Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float Length(const Vec3& a) { return std::sqrt(Dot(a, a)); }

const Quat kMoverUpright(0.0f, 0.0f, 0.70710678f, 0.70710678f);

struct MoveHit
{
    Shape* shape = nullptr;
    RigidActor* actor = nullptr;
    Vec3 position;
    Vec3 normal;
};

// Passes the caller's filter, after dropping the own capsule, triggers and controllers that the
// controller filter keeps apart.
class MoveFilter : public QueryFilterCallback
{
public:
    MoveFilter(Controller& self, const ControllerFilters& filters) : m_Self(self), m_Filters(filters) {}
    uint32_t preFilter(const FilterData& queryData, const Shape& shape, const RigidActor& actor, uint32_t& hitFlags) override
    {
        if (&shape == m_Self.getShape() || (shape.getFlags() & kTriggerShape))
            return kQueryHitNone;
        if (Controller* other = m_Self.getManager().controllerOfActor(actor))
            if (m_Filters.cctFilterCallback && !m_Filters.cctFilterCallback->filter(m_Self, *other))
                return kQueryHitNone;
        if ((m_Filters.filterFlags & kQueryPrefilter) && m_Filters.filterCallback)
            return m_Filters.filterCallback->preFilter(queryData, shape, actor, hitFlags) == kQueryHitNone ? kQueryHitNone : kQueryHitBlock;
        return kQueryHitBlock;
    }
    uint32_t postFilter(const FilterData&, const QueryHit&, const LocationHit*) override { return kQueryHitBlock; }

private:
    Controller& m_Self;
    const ControllerFilters& m_Filters;
};

class OverlapCollector : public HitCallback<SceneOverlapHit>
{
public:
    OverlapCollector() : HitCallback<SceneOverlapHit>(m_Storage, kMaxRecoveryShapes) {}
    bool processTouches(const SceneOverlapHit*, uint32_t) override { return false; }
    SceneOverlapHit m_Storage[kMaxRecoveryShapes];
};

// Touch-only filter around the move filter, so that an overlap gathers every candidate.
class TouchFilter : public QueryFilterCallback
{
public:
    explicit TouchFilter(MoveFilter& inner) : m_Inner(inner) {}
    uint32_t preFilter(const FilterData& queryData, const Shape& shape, const RigidActor& actor, uint32_t& hitFlags) override
    {
        return m_Inner.preFilter(queryData, shape, actor, hitFlags) == kQueryHitNone ? kQueryHitNone : kQueryHitTouch;
    }
    uint32_t postFilter(const FilterData&, const QueryHit&, const LocationHit*) override { return kQueryHitTouch; }

private:
    MoveFilter& m_Inner;
};

struct PassResult
{
    Vec3 position;
    uint8_t flags = 0;
    bool refusedLanding = false;
    MoveHit hits[kMaxHitsPerMove];
    uint32_t hitCount = 0;
    void Record(const MoveHit& hit)
    {
        if (hitCount < kMaxHitsPerMove)
            hits[hitCount++] = hit;
    }
};

// One controller's move: the sweeps, the three passes and the overlap recovery.
class Mover
{
public:
    Mover(Scene& scene, const Geometry& capsule, float contactOffset, float stepOffset, float slopeCos, const ControllerFilters& filters,
          MoveFilter& filter)
        : m_Scene(scene), m_Capsule(capsule), m_ContactOffset(contactOffset), m_StepOffset(stepOffset), m_SlopeCos(slopeCos),
          m_Filter(filter)
    {
        m_Inflated = capsule;
        m_Inflated.radius += contactOffset;
        if (filters.filterData)
            m_QueryData.data = *filters.filterData;
        m_QueryData.flags = (filters.filterFlags & (kQueryStatic | kQueryDynamic)) | kQueryPrefilter;
    }

    Vec3 Recover(Vec3 position);
    void Run(const Vec3& start, float upAmount, const Vec3& side, float stepOffset, float minDistance, PassResult& out);

private:
    bool Sweep(const Vec3& position, const Vec3& direction, float distance, MoveHit& hit, float& travel);
    bool Walkable(const Vec3& normal) const { return m_SlopeCos <= 0.0f || Dot(normal, kUp) >= m_SlopeCos; }
    Vec3 SurfaceNormal(const MoveHit& hit) const;
    // The lowest point of the grown capsule centred at the position.
    float Bottom(const Vec3& position) const { return position.y - m_Capsule.halfHeight - m_Inflated.radius; }

    static constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};
    Scene& m_Scene;
    Geometry m_Capsule;
    Geometry m_Inflated;
    float m_ContactOffset;
    [[maybe_unused]] float m_StepOffset;
    float m_SlopeCos;
    MoveFilter& m_Filter;
    QueryFilterData m_QueryData;
};

bool Mover::Sweep(const Vec3& position, const Vec3& direction, float distance, MoveHit& hit, float& travel)
{
    HitBuffer<SceneSweepHit> buffer;
    const Transform pose(position, kMoverUpright);
    if (!sweep(m_Scene, m_Inflated, pose, direction, distance + kSweepGap, buffer, kHitPosition | kHitNormal | kHitDistance, m_QueryData, &m_Filter) ||
        !buffer.hasBlock)
    {
        travel = distance;
        return false;
    }
    hit.shape = buffer.block.shape;
    hit.actor = buffer.block.actor;
    hit.position = buffer.block.position;
    hit.normal = buffer.block.normal;
    travel = std::clamp(buffer.block.distance - kSweepGap, 0.0f, distance);
    return true;
}

// The normal of the face under the contact rather than the contact normal: a capsule resting on
// a box's edge meets it with a tilted normal although it stands on the flat top.
Vec3 Mover::SurfaceNormal(const MoveHit& hit) const
{
    const float kInward = 0.01f, kAbove = 0.05f;
    Vec3 horizontal(hit.normal.x, 0.0f, hit.normal.z);
    const float length = Length(horizontal);
    if (length > 1e-6f)
        horizontal = Scale(horizontal, kInward / length);
    const Vec3 origin = Add(Sub(hit.position, horizontal), Scale(kUp, kAbove));
    RaycastHit ray;
    if (hit.shape && raycast(origin, Vec3(0.0f, -1.0f, 0.0f), hit.shape->getGeometry(), getShapeGlobalPose(*hit.shape), 2.0f * kAbove, ray) &&
        ray.distance > 0.0f)
        return ray.normal;
    return hit.normal;
}

Vec3 Mover::Recover(Vec3 position)
{
    for (int iteration = 0; iteration < kMaxRecoveryIterations; ++iteration)
    {
        const Transform pose(position, kMoverUpright);
        OverlapCollector hits;
        TouchFilter touches(m_Filter);
        overlap(m_Scene, m_Capsule, pose, hits, m_QueryData, &touches);
        bool moved = false;
        for (uint32_t i = 0; i < hits.nbTouches; ++i)
        {
            const Shape* shape = hits.touches[i].shape;
            Vec3 direction;
            float depth = 0.0f;
            const Transform current(position, kMoverUpright);
            if (shape && computePenetration(direction, depth, m_Capsule, current, shape->getGeometry(), getShapeGlobalPose(*shape)) &&
                depth > 0.0f)
            {
                // Out by the depth and the contact offset: the grown capsule is clear as well.
                position = Add(position, Scale(direction, depth + m_ContactOffset + kSweepGap));
                moved = true;
            }
        }
        if (!moved)
            break;
    }
    return position;
}

void Mover::Run(const Vec3& start, float upAmount, const Vec3& side, float stepOffset, float minDistance, PassResult& out)
{
    Vec3 position = start;
    const float startBottom = Bottom(start);
    MoveHit hit;
    float travel = 0.0f;

    // Up: the rise of the displacement and the step.
    const float rise = std::max(upAmount, 0.0f) + stepOffset;
    float lifted = 0.0f;
    if (rise > 0.0f)
    {
        if (Sweep(position, kUp, rise, hit, travel))
        {
            if (upAmount > 0.0f)
                out.flags |= kControllerCollisionUp;
            out.Record(hit);
        }
        position = Add(position, Scale(kUp, travel));
        lifted = upAmount > 0.0f ? 0.0f : travel;
    }

    // Side: slide along what is met. Walls, surfaces too steep to walk and anything above the
    // step count as vertical, so sliding never gains height.
    Vec3 remaining = side;
    for (int iteration = 0; iteration < kMaxSlideIterations; ++iteration)
    {
        const float length = Length(remaining);
        if (!(length > minDistance) || length < 1e-6f)
            break;
        const Vec3 direction = Scale(remaining, 1.0f / length);
        if (!Sweep(position, direction, length, hit, travel))
        {
            position = Add(position, remaining);
            break;
        }
        position = Add(position, Scale(direction, travel));
        out.flags |= kControllerCollisionSides;
        out.Record(hit);
        Vec3 normal = hit.normal;
        const bool aboveStep = hit.position.y - startBottom > stepOffset;
        if (!Walkable(normal) || aboveStep || stepOffset == 0.0f)
        {
            normal.y = 0.0f;
            const float flat = Length(normal);
            if (flat < 1e-6f)
                break;
            normal = Scale(normal, 1.0f / flat);
        }
        remaining = Scale(direction, length - travel);
        const float into = Dot(remaining, normal);
        if (into < 0.0f)
            remaining = Sub(remaining, Scale(normal, into));
    }

    // Down: the fall of the displacement and the step taken back.
    const float fall = std::max(-upAmount, 0.0f) + lifted;
    if (fall > 0.0f)
    {
        if (Sweep(position, Vec3(0.0f, -1.0f, 0.0f), fall, hit, travel))
        {
            out.flags |= kControllerCollisionDown;
            out.Record(hit);
            // Landing on a surface too steep to stand on, or on an edge higher than the step (met
            // by the round bottom, the contact normal tilted against the face): the step did not
            // carry the capsule onto it. On a face the contact height is only the curvature's.
            const Vec3 surface = SurfaceNormal(hit);
            const bool onEdge = Dot(surface, hit.normal) < 0.99f;
            out.refusedLanding = !Walkable(surface) || (onEdge && hit.position.y - startBottom > stepOffset);
        }
        position = Add(position, Scale(kUp, -travel));
    }
    out.position = position;
}

Vec3 ToVec3(const ExtendedVec3& v) { return Vec3(float(v.x), float(v.y), float(v.z)); }
} // namespace

uint8_t Controller::move(const Vec3& displacement, float minDistance, float elapsedTime, const ControllerFilters& filters, const void*)
{
    (void)elapsedTime;
    PK_CHECK_PARAM_RETURN(displacement.isFinite() && std::isfinite(minDistance), "Controller::move", 0);
    MoveFilter filter(*this, filters);
    const Geometry capsule = Geometry::capsule(m_Radius, 0.5f * m_Height);
    Mover mover(m_Manager.getScene(), capsule, m_ContactOffset, m_StepOffset, m_SlopeLimit, filters, filter);

    Vec3 start = ToVec3(m_Position);
    if (m_Manager.isOverlapRecoveryEnabled())
        start = mover.Recover(start);

    const float upAmount = displacement.y;
    const Vec3 side(displacement.x, 0.0f, displacement.z);
    const bool sideways = Length(side) > 0.0f;
    // A jump takes no step: the step is for walking onto things.
    const float step = sideways && upAmount <= 0.0f ? m_StepOffset : 0.0f;

    PassResult* result = kitNew<PassResult>();
    if (!result)
        return 0;
    mover.Run(start, upAmount, side, step, minDistance, *result);
    if (step > 0.0f && result->refusedLanding && result->position.y > start.y + kSweepGap)
    {
        *result = PassResult();
        mover.Run(start, upAmount, side, 0.0f, minDistance, *result);
    }
    const uint8_t flags = result->flags;
    m_Position = ExtendedVec3(result->position.x, result->position.y, result->position.z);
    placeActor();

    if (m_Report)
    {
        const float length = Length(displacement);
        const Vec3 direction = length > 0.0f ? Scale(displacement, 1.0f / length) : Vec3();
        for (uint32_t i = 0; i < result->hitCount; ++i)
        {
            const MoveHit& hit = result->hits[i];
            const ExtendedVec3 at(hit.position.x, hit.position.y, hit.position.z);
            if (Controller* other = hit.actor ? m_Manager.controllerOfActor(*hit.actor) : nullptr)
                m_Report->onControllerHit(ControllersHit{this, other, at, hit.normal, direction, length});
            else
                m_Report->onShapeHit(ControllerShapeHit{this, hit.shape, hit.actor, at, hit.normal, direction, length});
        }
    }
    kitDelete(result);
    return flags;
}
} // namespace pk
