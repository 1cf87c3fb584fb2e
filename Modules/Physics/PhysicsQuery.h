#pragma once
// Which colliders a ray, a swept shape or a volume touches in the physics scene, and the point
// queries of one collider. Every operation first brings pending transforms into the scene when
// automatic sync is on; hit buffers and filters live on each call's stack, so with automatic sync
// off any thread may query while no step or sync runs. Allocating forms clear the caller's array
// and fill it; non-allocating forms write at most the caller's capacity and answer the count.
// Hits of the all-hit forms come in the scene's visiting order; nothing sorts them.
// Sizes and distances of box and capsule queries reach the scene unchanged: a negative or
// non-finite one is refused there (and logged) and the query finds nothing.
#include <cstdint>
#include "Modules/Physics/QueryFilter.h"
#include "Modules/Physics/RaycastHit.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Vector3f.h"

class Collider;
class Rigidbody;
struct Ray;

// The largest sphere radius a query passes on: the largest float below 2^63.
const float kMaxQueryRadius = 9.2233715e18f;

class PhysicsQuery
{
public:
    // Rays; the direction must be unit length. Rays that start inside a collider do not hit it.
    bool RaycastTest(const Ray& ray, float distance, uint32_t layerMask, int triggerRule) const;
    // The nearest hit; hit untouched when there is none.
    bool Raycast(const Ray& ray, RaycastHit& hit, float distance, uint32_t layerMask, int triggerRule) const;
    void RaycastAll(const Ray& ray, float distance, uint32_t layerMask, int triggerRule, dynamic_array<RaycastHit>& hits) const;
    int RaycastNonAlloc(const Ray& ray, RaycastHit* hits, int capacity, float distance, uint32_t layerMask, int triggerRule) const;

    // Overlaps: the colliders whose shapes touch the volume.
    void OverlapSphere(const Vector3f& centre, float radius, uint32_t layerMask, int triggerRule, dynamic_array<Collider*>& colliders) const;
    void OverlapBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask, int triggerRule,
                    dynamic_array<Collider*>& colliders) const;
    void OverlapCapsule(const Vector3f& point0, const Vector3f& point1, float radius, uint32_t layerMask, int triggerRule,
                        dynamic_array<Collider*>& colliders) const;
    int OverlapSphereNonAlloc(const Vector3f& centre, float radius, Collider** colliders, int capacity, uint32_t layerMask, int triggerRule) const;
    int OverlapBoxNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, Collider** colliders, int capacity,
                           uint32_t layerMask, int triggerRule) const;
    int OverlapCapsuleNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, Collider** colliders, int capacity,
                               uint32_t layerMask, int triggerRule) const;
    bool CheckSphere(const Vector3f& centre, float radius, uint32_t layerMask, int triggerRule) const;
    bool CheckBox(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask, int triggerRule) const;
    bool CheckCapsule(const Vector3f& point0, const Vector3f& point1, float radius, uint32_t layerMask, int triggerRule) const;
    // Calls the visitor once per overlapping collider that the layer mask and trigger rule accept.
    void OverlapBoxVisit(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, uint32_t layerMask, int triggerRule,
                         ColliderVisitor& visitor) const;

    // Sweeps. The single-hit forms do not report colliders the shape starts in; the others report
    // them at distance 0 with the point zero. A sphere cast is a capsule cast with equal ends.
    bool CapsuleCast(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, RaycastHit& hit, float distance,
                     uint32_t layerMask, int triggerRule) const;
    bool BoxCast(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, const Vector3f& direction, RaycastHit& hit,
                 float distance, uint32_t layerMask, int triggerRule) const;
    void CapsuleCastAll(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, float distance, uint32_t layerMask,
                        int triggerRule, dynamic_array<RaycastHit>& hits) const;
    void BoxCastAll(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, const Vector3f& direction, float distance,
                    uint32_t layerMask, int triggerRule, dynamic_array<RaycastHit>& hits) const;
    int CapsuleCastNonAlloc(const Vector3f& point0, const Vector3f& point1, float radius, const Vector3f& direction, RaycastHit* hits, int capacity,
                            float distance, uint32_t layerMask, int triggerRule) const;
    int BoxCastNonAlloc(const Vector3f& centre, const Vector3f& halfExtents, const Quaternionf& orientation, const Vector3f& direction,
                        RaycastHit* hits, int capacity, float distance, uint32_t layerMask, int triggerRule) const;

    // Every shape of the body swept together; the body's own shapes are never hit.
    bool SweepTest(const Rigidbody* body, const Vector3f& direction, RaycastHit& hit, float distance, uint32_t layerMask, int triggerRule) const;
    void SweepTestAll(const Rigidbody* body, const Vector3f& direction, float distance, uint32_t layerMask, int triggerRule,
                      dynamic_array<RaycastHit>& hits) const;

    // The point of the collider's shape, placed at the given pose, closest to the point; the point
    // itself inside the shape or when the collider has none.
    Vector3f ClosestPoint(const Collider& collider, const Vector3f& position, const Quaternionf& rotation, const Vector3f& point) const;
    // Whether the two posed shapes overlap, with the direction and distance that separate the
    // first. False with nothing written when either collider has no shape.
    bool ComputePenetration(const Collider& colliderA, const Vector3f& positionA, const Quaternionf& rotationA, const Collider& colliderB,
                            const Vector3f& positionB, const Quaternionf& rotationB, Vector3f& direction, float& distance) const;
};

PhysicsQuery& GetPhysicsQuery();

// The kit pose of a capsule query between two points (the kit's capsules lie along x), and its
// half height.
void CapsuleQueryPose(const Vector3f& point0, const Vector3f& point1, Vector3f& centre, Quaternionf& rotation, float& halfHeight);
