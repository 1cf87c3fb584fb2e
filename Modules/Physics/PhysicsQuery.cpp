/*
 * Answers ray, overlap, sweep and closest-point questions about the physics scene. A scene query
 * calls PrepareScene, so that pending transforms are in before the scene is read, and then runs
 * one pk call with a filter holding the layer mask and the resolved trigger rule. Single-answer
 * forms filter for blocking hits and read hasBlock back; collecting forms filter for touching hits
 * and hand the scene an appender or a capped writer. Box, sphere and capsule forms share a few
 * helpers by way of QueryShape. ClosestPoint and ComputePenetration compare geometries directly,
 * placed by PoseAt, and do not search the scene.
 */
#include "Modules/Physics/PhysicsQuery.h"

#include "Modules/Physics/MeshCollider.h"

#include <cmath>
#include "External/PhysicsKit/Actor.h"
#include "External/PhysicsKit/GeometryQuery.h"
#include "External/PhysicsKit/SceneQuery.h"
#include "Modules/Physics/Collider.h"
#include "Modules/Physics/KitConversions.h"
#include "Modules/Physics/MeshCollider.h"
#include "Modules/Physics/PhysicsManager.h"
#include "Modules/Physics/PhysicsSetup.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// The largest finite float, so that a cast to infinity reaches the scene with a finite distance.
const float kMaxQueryDistance = 3.4028235e38f;
const uint32_t kRayTestFlags = 0x1F;
// RaycastAll, RaycastNonAlloc and SweepTestAll use this set too, not just the single-hit forms, so
// a change here reaches them as well. Box and capsule casts that collect use kSweepAllFlags
// instead.
const uint32_t kSingleFlags = 0x0F;
const uint32_t kOverlapFlags = 0x07;
// Check pairs this set with a blocking filter, whereas the collecting overlaps pair kOverlapFlags
// with a touching one. Flags and filter kind have to be changed together.
const uint32_t kCheckFlags = 0x37;
const uint32_t kSweepAllFlags = 0x07;
// Both filters: the layer mask and trigger rule apply to the visit, and the post-filter calls
// the visitor.
const uint32_t kVisitFlags = 0x0F;

// Brings pending transform changes into the scene; answers the scene to query, or null.
const pk::Scene* PrepareScene()
{
    // The sync has to come before the scene is handed out, or the query would find colliders where
    // they stood before their latest moves. Without a manager the sync is skipped and the scene is
    // still looked up; callers must test the answer for null.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->AutoSyncTransforms();
    return GetPhysicsScene();
}

// Hit flags for queries that report where they hit. The backface setting is read on each call, so
// a change takes effect with the next query. With it on, the usual 15 grows by 128 to 143; without
// a manager 15 applies.
uint32_t LocatedHitFlags()
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    return manager && manager->GetQueriesHitBackfaces() ? 143u : 15u;
}

// Sets the flags alone and leaves the rest of the filter data as constructed. The layer mask and
// trigger rule travel in the filter object passed beside it.
pk::QueryFilterData FilterData(uint32_t flags)
{
    pk::QueryFilterData data;
    data.flags = flags;
    return data;
}

// Infinity means as far as a float goes; NaN is left for the scene to refuse.
float ClampDistance(float distance) { return distance > kMaxQueryDistance ? kMaxQueryDistance : distance; }
// Only the upper end is cut: 1e30 or infinity becomes kMaxQueryRadius. NaN fails the comparison
// and a negative radius lies below the limit, so both go through unchanged.
float ClampRadius(float radius) { return radius > kMaxQueryRadius ? kMaxQueryRadius : radius; }

// A query volume and its world pose, kept together so that the overlap, check and cast helpers
// below need not know which kind of volume they were given.
struct QueryShape
{
    pk::Geometry geometry;
    pk::Transform pose;
};

// A sphere looks the same however it is turned, so the pose carries a position alone.
QueryShape QuerySphere(const Vector3f& centre, float radius)
{
    return QueryShape{pk::Geometry::sphere(ClampRadius(radius)), pk::Transform(ToKit(centre))};
}

// The extents are half sizes: a box 2 units wide takes 1 on that axis.
QueryShape QueryBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation)
{
    return QueryShape{pk::Geometry::box(ToKit(halfExtents)), pk::Transform(ToKit(centre), ToKit(orientation))};
}

// The two points are the centres of the end caps, not the tips, so the whole capsule is longer
// than their distance by the radius at each end. CapsuleQueryPose writes all three locals on each
// of its paths, which is why they can start out unset.
QueryShape QueryCapsule(const Vector3f& point0, const Vector3f& point1, float radius)
{
    Vector3f centre;
    Quaternionf rotation;
    float halfHeight;
    CapsuleQueryPose(point0, point1, centre, rotation, halfHeight);
    return QueryShape{pk::Geometry::capsule(radius, halfHeight), pk::Transform(ToKit(centre), ToKit(rotation))};
}

void OverlapInto(const QueryShape& shape, uint32_t layerMask, int triggerRule, dynamic_array<Collider*>& colliders)
{
    // Cleared before the scene is looked up, so that without a scene the caller gets an empty
    // array and not the results of an earlier query.
    colliders.clear();
    const pk::Scene* scene = PrepareScene();
    if (!scene)
        return;
    // The batch lives on the stack and the appender is given both it and the caller's array. The
    // batch must outlive the overlap call, so it is declared in the same scope.
    pk::SceneOverlapHit touches[kQueryTouchBatch];
    ColliderAppender appender(touches, colliders);
    QueryFilter filter(pk::kQueryHitTouch, layerMask, ResolveHitTriggers(triggerRule));
    pk::overlap(*scene, shape.geometry, shape.pose, appender, FilterData(kOverlapFlags), &filter);
}

// The counterpart of OverlapInto for a caller's fixed array. Entries from the returned count
// onwards must not be read, since nothing here clears them.
int OverlapWrite(const QueryShape& shape, Collider** colliders, int capacity, uint32_t layerMask, int triggerRule)
{
    const pk::Scene* scene = PrepareScene();
    if (!scene)
        return 0;
    pk::SceneOverlapHit touches[kQueryTouchBatch];
    ColliderArrayWriter writer(touches, colliders, capacity);
    QueryFilter filter(pk::kQueryHitTouch, layerMask, ResolveHitTriggers(triggerRule));
    pk::overlap(*scene, shape.geometry, shape.pose, writer, FilterData(kOverlapFlags), &filter);
    return writer.Written();
}

// Needs no collider list: the filter marks an accepted shape as a blocking hit, and hasBlock alone
// is the answer. Without a scene nothing overlaps.
bool Check(const QueryShape& shape, uint32_t layerMask, int triggerRule)
{
    const pk::Scene* scene = PrepareScene();
    if (!scene)
        return false;
    pk::HitBuffer<pk::SceneOverlapHit> buffer;
    QueryFilter filter(pk::kQueryHitBlock, layerMask, ResolveHitTriggers(triggerRule));
    pk::overlap(*scene, shape.geometry, shape.pose, buffer, FilterData(kCheckFlags), &filter);
    return buffer.hasBlock;
}

// Shared by the capsule and box casts that report one hit. The caller's hit is assigned only after
// a block is confirmed, so a miss leaves its old contents. The distance is passed on as given,
// without the ClampDistance step that rays and body sweeps take.
bool CastOne(const QueryShape& shape, const Vector3f& direction, RaycastHit& hit, float distance, uint32_t layerMask, int triggerRule)
{
    const pk::Scene* scene = PrepareScene();
    if (!scene)
        return false;
    pk::HitBuffer<pk::SceneSweepHit> buffer;
    QueryFilter filter(pk::kQueryHitBlock, layerMask, ResolveHitTriggers(triggerRule));
    pk::sweep(*scene, shape.geometry, shape.pose, ToKit(direction), distance, buffer, LocatedHitFlags(), FilterData(kSingleFlags), &filter);
    if (!buffer.hasBlock)
        return false;
    hit = ToRaycastHit(buffer.block);
    return true;
}

// Collects each accepted hit along the sweep, using a touching filter where CastOne uses a
// blocking one. As in OverlapInto, the array is emptied first, so a missing scene gives no hits.
void CastAll(const QueryShape& shape, const Vector3f& direction, float distance, uint32_t layerMask, int triggerRule, dynamic_array<RaycastHit>& hits)
{
    hits.clear();
    const pk::Scene* scene = PrepareScene();
    if (!scene)
        return;
    pk::SceneSweepHit touches[kQueryTouchBatch];
    SweepHitAppender appender(touches, hits);
    QueryFilter filter(pk::kQueryHitTouch, layerMask, ResolveHitTriggers(triggerRule));
    pk::sweep(*scene, shape.geometry, shape.pose, ToKit(direction), distance, appender, LocatedHitFlags(), FilterData(kSweepAllFlags), &filter);
}

int CastWrite(const QueryShape& shape, const Vector3f& direction, RaycastHit* hits, int capacity, float distance, uint32_t layerMask, int triggerRule)
{
    // Tested before PrepareScene, so a call with no room for results does not set off a transform
    // sync either.
    if (capacity <= 0)
        return 0;
    const pk::Scene* scene = PrepareScene();
    if (!scene)
        return 0;
    pk::SceneSweepHit touches[kQueryTouchBatch];
    SweepHitArrayWriter writer(touches, hits, capacity);
    QueryFilter filter(pk::kQueryHitTouch, layerMask, ResolveHitTriggers(triggerRule));
    pk::sweep(*scene, shape.geometry, shape.pose, ToKit(direction), distance, writer, LocatedHitFlags(), FilterData(kSweepAllFlags), &filter);
    return writer.Written();
}

// The collider's shape moved to the given pose: its offset from the collider's transform kept.
pk::Transform PoseAt(const Collider& collider, const Vector3f& position, const Quaternionf& rotation)
{
    // The shape's offset is found by comparing its present scene pose with the transform's present
    // pose. Both must describe the same moment: a transform that has moved while its shape has not
    // would be taken for part of the offset. The collider needs a shape and a Transform, as
    // neither pointer is tested here.
    Transform& transform = *collider.GetGameObject().QueryComponent<Transform>();
    Vector3f ownPosition;
    Quaternionf ownRotation;
    transform.GetPositionAndRotation(ownPosition, ownRotation);
    const pk::Transform shapePose = pk::getShapeGlobalPose(*collider.GetShape());
    // For a unit quaternion the conjugate is the inverse, hence the Normalize first. It takes
    // world differences back into the transform's own frame.
    const Quaternionf inverse = Conjugate(Normalize(ownRotation));
    // With the transform at (10, 0, 0) unrotated and the shape at (10, 1, 0), the offset is (0, 1,
    // 0).
    const Vector3f offset = RotateVectorByQuaternion(inverse, FromKit(shapePose.p) - ownPosition);
    const Quaternionf turn = inverse * FromKit(shapePose.q);
    // The offset is turned by the new rotation before the new position is added. The offset (0, 1,
    // 0) above, placed at the origin with a quarter turn about z, puts the shape at (-1, 0, 0).
    return pk::Transform(ToKit(position + RotateVectorByQuaternion(rotation, offset)), ToKit(rotation * turn));
}
} // namespace

// The centre is the midpoint and the half height is half the distance between the points. For (0,
// 0, 0) and (0, 2, 0) that gives centre (0, 1, 0), half height 1 and the rotation (0, 0, 0.7071,
// 0.7071), a quarter turn about z that takes +x to +y.
void CapsuleQueryPose(const Vector3f& point0, const Vector3f& point1, Vector3f& centre, Quaternionf& rotation, float& halfHeight)
{
    const Vector3f d = point1 - point0;
    const float length = Magnitude(d);
    halfHeight = length * 0.5f;
    centre = (point0 + point1) * 0.5f;
    // The shortest arc from +x onto d; d along -x (or no d at all) takes the half turn about z.
    const float w = d.x + length;
    // Near -x the cross product and w both shrink towards zero and leave no axis to turn about: d
    // = (-2, 0, 0) gives w = -2 + 2 = 0. Equal points also give 0; the half height is then 0 and
    // the direction no longer matters. Centre and half height are already written, so returning
    // here leaves no output unset.
    if (w < 1e-4f)
    {
        rotation = Quaternionf(0.0f, 0.0f, 1.0f, 0.0f);
        return;
    }
    // The vector part is the cross product of +x and d, and w is their dot product plus the length
    // of d. Scaled to unit length, that is the half-angle form of the rotation, so no trigonometry
    // is needed. For d = (0, 2, 0) it is (0, 0, 2, 2) before scaling.
    rotation = Quaternionf(0.0f, -d.z, d.y, w);
    const float magnitude = Magnitude(rotation);
    if (magnitude != 0.0f)
        rotation = rotation * (1.0f / magnitude);
}

// Asks for no hit details, passing 0 as the hit flags, since only hasBlock is read. Use it in
// place of Raycast when the place of the hit does not matter.
bool PhysicsQuery::RaycastTest(const Ray& ray, float distance, uint32_t layerMask, int triggerRule) const
{
    const pk::Scene* scene = PrepareScene();
    if (!scene)
        return false;
    pk::HitBuffer<pk::SceneRaycastHit> buffer;
    QueryFilter filter(pk::kQueryHitBlock, layerMask, ResolveHitTriggers(triggerRule));
    pk::raycast(*scene, ToKit(ray.origin), ToKit(ray.direction), ClampDistance(distance), buffer, 0, FilterData(kRayTestFlags), &filter);
    return buffer.hasBlock;
}

bool PhysicsQuery::Raycast(const Ray& ray, RaycastHit& hit, float distance, uint32_t layerMask, int triggerRule) const
{
    const pk::Scene* scene = PrepareScene();
    if (!scene)
        return false;
    pk::HitBuffer<pk::SceneRaycastHit> buffer;
    QueryFilter filter(pk::kQueryHitBlock, layerMask, ResolveHitTriggers(triggerRule));
    pk::raycast(*scene, ToKit(ray.origin), ToKit(ray.direction), ClampDistance(distance), buffer, LocatedHitFlags(), FilterData(kSingleFlags), &filter);
    // A block that names no shape counts as a miss and leaves the caller's hit alone.
    if (!buffer.hasBlock || !buffer.block.shape)
        return false;
    hit = ToRaycastHit(buffer.block);
    return true;
}

// The touching filter lets the ray collect every accepted collider rather than one. The distance
// is clamped as in Raycast, so both reach equally far.
void PhysicsQuery::RaycastAll(const Ray& ray, float distance, uint32_t layerMask, int triggerRule, dynamic_array<RaycastHit>& hits) const
{
    hits.clear();
    const pk::Scene* scene = PrepareScene();
    if (!scene)
        return;
    pk::SceneRaycastHit touches[kQueryTouchBatch];
    RaycastHitAppender appender(touches, hits);
    QueryFilter filter(pk::kQueryHitTouch, layerMask, ResolveHitTriggers(triggerRule));
    pk::raycast(*scene, ToKit(ray.origin), ToKit(ray.direction), ClampDistance(distance), appender, LocatedHitFlags(), FilterData(kSingleFlags), &filter);
}

// A capacity of zero or less answers 0 before any sync or scene lookup, as in CastWrite.
int PhysicsQuery::RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int capacity, float distance, uint32_t layerMask, int triggerRule) const
{
    if (capacity <= 0)
        return 0;
    const pk::Scene* scene = PrepareScene();
    if (!scene)
        return 0;
    pk::SceneRaycastHit touches[kQueryTouchBatch];
    RaycastHitArrayWriter writer(touches, hits, capacity);
    QueryFilter filter(pk::kQueryHitTouch, layerMask, ResolveHitTriggers(triggerRule));
    pk::raycast(*scene, ToKit(ray.origin), ToKit(ray.direction), ClampDistance(distance), writer, LocatedHitFlags(), FilterData(kSingleFlags), &filter);
    return writer.Written();
}

void PhysicsQuery::OverlapSphere(const Vector3f& centre, float radius, uint32_t layerMask, int triggerRule, dynamic_array<Collider*>& colliders) const
{
    OverlapInto(QuerySphere(centre, radius), layerMask, triggerRule, colliders);
}

void PhysicsQuery::OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask, int triggerRule,
                              dynamic_array<Collider*>& colliders) const
{
    OverlapInto(QueryBox(centre, halfExtents, orientation), layerMask, triggerRule, colliders);
}

void PhysicsQuery::OverlapCapsule(const Vector3f& point0, const Vector3f& point1, float radius, uint32_t layerMask, int triggerRule,
                                  dynamic_array<Collider*>& colliders) const
{
    OverlapInto(QueryCapsule(point0, point1, radius), layerMask, triggerRule, colliders);
}

int PhysicsQuery::OverlapSphereNonAlloc(const Vector3f& centre, float radius, Collider** colliders, int capacity, uint32_t layerMask, int triggerRule) const
{
    return OverlapWrite(QuerySphere(centre, radius), colliders, capacity, layerMask, triggerRule);
}

int PhysicsQuery::OverlapBoxNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, Collider** colliders,
                                     int capacity, uint32_t layerMask, int triggerRule) const
{
    return OverlapWrite(QueryBox(centre, halfExtents, orientation), colliders, capacity, layerMask, triggerRule);
}

int PhysicsQuery::OverlapCapsuleNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, Collider** colliders, int capacity,
                                         uint32_t layerMask, int triggerRule) const
{
    return OverlapWrite(QueryCapsule(point0, point1, radius), colliders, capacity, layerMask, triggerRule);
}

bool PhysicsQuery::CheckSphere(const Vector3f& centre, float radius, uint32_t layerMask, int triggerRule) const
{
    return Check(QuerySphere(centre, radius), layerMask, triggerRule);
}

bool PhysicsQuery::CheckBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask, int triggerRule) const
{
    return Check(QueryBox(centre, halfExtents, orientation), layerMask, triggerRule);
}

bool PhysicsQuery::CheckCapsule(const Vector3f& point0, const Vector3f& point1, float radius, uint32_t layerMask, int triggerRule) const
{
    return Check(QueryCapsule(point0, point1, radius), layerMask, triggerRule);
}

void PhysicsQuery::OverlapBoxVisit(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask,
                                   int triggerRule, ColliderVisitor& visitor) const
{
    const pk::Scene* scene = PrepareScene();
    if (!scene)
        return;
    // The filter reports colliders to the visitor while the overlap runs, so the buffer is never
    // read afterwards; its single slot is there because the scene call takes a buffer. The visitor
    // therefore runs in the middle of the query, before this method returns.
    pk::SceneOverlapHit touch;
    pk::HitBuffer<pk::SceneOverlapHit> buffer(&touch, 1);
    VisitingQueryFilter filter(layerMask, ResolveHitTriggers(triggerRule), visitor);
    const QueryShape box = QueryBox(centre, halfExtents, orientation);
    pk::overlap(*scene, box.geometry, box.pose, buffer, FilterData(kVisitFlags), &filter);
}

bool PhysicsQuery::CapsuleCast(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, RaycastHit& hit, float distance,
                               uint32_t layerMask, int triggerRule) const
{
    return CastOne(QueryCapsule(point0, point1, radius), direction, hit, distance, layerMask, triggerRule);
}

bool PhysicsQuery::BoxCast(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, const Vector3f& direction,
                           RaycastHit& hit, float distance, uint32_t layerMask, int triggerRule) const
{
    return CastOne(QueryBox(centre, halfExtents, orientation), direction, hit, distance, layerMask, triggerRule);
}

void PhysicsQuery::CapsuleCastAll(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, float distance,
                                  uint32_t layerMask, int triggerRule, dynamic_array<RaycastHit>& hits) const
{
    CastAll(QueryCapsule(point0, point1, radius), direction, distance, layerMask, triggerRule, hits);
}

void PhysicsQuery::BoxCastAll(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, const Vector3f& direction,
                              float distance, uint32_t layerMask, int triggerRule, dynamic_array<RaycastHit>& hits) const
{
    CastAll(QueryBox(centre, halfExtents, orientation), direction, distance, layerMask, triggerRule, hits);
}

int PhysicsQuery::CapsuleCastNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, RaycastHit* hits,
                                      int capacity, float distance, uint32_t layerMask, int triggerRule) const
{
    return CastWrite(QueryCapsule(point0, point1, radius), direction, hits, capacity, distance, layerMask, triggerRule);
}

int PhysicsQuery::BoxCastNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, const Vector3f& direction,
                                  RaycastHit* hits, int capacity, float distance, uint32_t layerMask, int triggerRule) const
{
    return CastWrite(QueryBox(centre, halfExtents, orientation), direction, hits, capacity, distance, layerMask, triggerRule);
}

// Sweeps the body's actor from where it stands in the scene, so no start pose is passed. A null
// body, or one without an actor, answers false before any sync. The actor is fetched again for the
// sweep itself, after PrepareScene has run.
bool PhysicsQuery::SweepTest(const Rigidbody* body, const Vector3f& direction, RaycastHit& hit, float distance, uint32_t layerMask, int triggerRule) const
{
    if (!body || !body->GetActor())
        return false;
    const pk::Scene* scene = PrepareScene();
    if (!scene)
        return false;
    pk::HitBuffer<pk::SceneSweepHit> buffer;
    QueryFilter filter(pk::kQueryHitBlock, layerMask, ResolveHitTriggers(triggerRule));
    // An infinite distance is cut to the largest float here, which CastOne does not do for box and
    // capsule casts.
    pk::sweepActor(*scene, *body->GetActor(), ToKit(direction), ClampDistance(distance), buffer, LocatedHitFlags(), FilterData(kSingleFlags), &filter);
    if (!buffer.hasBlock)
        return false;
    hit = ToRaycastHit(buffer.block);
    return true;
}

void PhysicsQuery::SweepTestAll(const Rigidbody* body, const Vector3f& direction, float distance, uint32_t layerMask, int triggerRule,
                                dynamic_array<RaycastHit>& hits) const
{
    // Cleared ahead of the body test, so that a null body or one without an actor also leaves an
    // empty array.
    hits.clear();
    if (!body || !body->GetActor())
        return;
    const pk::Scene* scene = PrepareScene();
    if (!scene)
        return;
    pk::SceneSweepHit touches[kQueryTouchBatch];
    SweepHitAppender appender(touches, hits);
    QueryFilter filter(pk::kQueryHitTouch, layerMask, ResolveHitTriggers(triggerRule));
    pk::sweepActor(*scene, *body->GetActor(), ToKit(direction), ClampDistance(distance), appender, LocatedHitFlags(), FilterData(kSingleFlags), &filter);
}

Vector3f PhysicsQuery::ClosestPoint(const Collider& collider, const Vector3f& position, const Quaternionf& rotation, const Vector3f& point) const
{
    // Wheels have no shape of their own, and height fields and triangle meshes enclose no
    // volume a closest point could be taken in. The wheel and terrain modules are not this
    // module's to name: their types are found by name.
    const RTTI* wheelType = FindTypeByName("WheelCollider");
    const RTTI* terrainType = FindTypeByName("TerrainCollider");
    // The cast to MeshCollider is sound only because the type test stands before it and && stops
    // at the first false.
    const bool concaveMesh = collider.IsDerivedFrom(MeshCollider::GetTypeStatic()) && !static_cast<const MeshCollider&>(collider).GetConvex();
    // A type name that is not registered gives null and its test is skipped, so the other
    // colliders still work when the wheel or terrain module is absent.
    if ((wheelType && collider.IsDerivedFrom(wheelType)) || (terrainType && collider.IsDerivedFrom(terrainType)) || concaveMesh)
    {
        WarningString("Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider and a convex MeshCollider.");
        return point;
    }
    if (!collider.GetShape())
        return point;
    // Run for the sync alone; the scene it answers is not needed. The shape is tested again
    // afterwards, because the sync ran in between and the lines below dereference it.
    PrepareScene();
    if (!collider.GetShape())
        return point;
    pk::Vec3 closest;
    const float squared = pk::pointDistance(ToKit(point), collider.GetShape()->getGeometry(), PoseAt(collider, position, rotation), &closest);
    // The distance comes back squared, and just its sign matters here. Zero means the point lies
    // in the shape, and then the caller's own point is returned rather than whatever closest
    // holds.
    return squared > 0.0f ? FromKit(closest) : point;
}

// Both shapes are placed by PoseAt, so the colliders need not stand at the poses being tested.
// Once both have shapes, direction and distance are written even if the answer is false; callers
// should go by the return value.
bool PhysicsQuery::ComputePenetration(const Collider& colliderA, const Vector3f& positionA, const Quaternionf& rotationA, const Collider& colliderB,
                                      const Vector3f& positionB, const Quaternionf& rotationB, Vector3f& direction, float& distance) const
{
    if (!colliderA.GetShape() || !colliderB.GetShape())
        return false;
    pk::Vec3 away;
    float depth = 0.0f;
    const bool overlapping = pk::computePenetration(away, depth, colliderA.GetShape()->getGeometry(), PoseAt(colliderA, positionA, rotationA),
                                                    colliderB.GetShape()->getGeometry(), PoseAt(colliderB, positionB, rotationB));
    direction = FromKit(away);
    distance = depth;
    return overlapping;
}

PhysicsQuery& GetPhysicsQuery()
{
    // Holds no state: every query keeps its buffers on its own stack.
    static PhysicsQuery s_Query;
    return s_Query;
}
