#pragma once
// Questions about the 2D world that do not step it: ray and line casts, the 3D ray against the 2D
// colliders, shape casts, overlaps and the distance between colliders. Every query answers
// nothing on an empty world, pushes moved Transforms into the world first (except the 3D ray,
// which worker threads may ask while the world is still), and filters with a private copy of its
// filter made consistent. "All" forms append to the caller's list and answer its count; the
// limited forms write at most `capacity` of the best-ordered records.
// Threads: the calling thread, no locks; the world must not be stepping.
#include <cstdint>
#include "Modules/Physics2D/Queries/QueryFilter2D.h"
#include "Runtime/Geometry/RaycastHit2D.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2f.h"

struct Ray;
class Rigidbody2D;

// The closest points of two colliders: the normal runs from point B to point A, and the distance
// is negative while they overlap. valid is 0 when nothing was measured.
struct DistanceResult2D
{
    Vector2f pointA;
    Vector2f pointB;
    Vector2f normal;
    float distance = 0.0f;
    int32_t valid = 0;
};

typedef dynamic_array<RaycastHit2D> RaycastHitList2D;
typedef dynamic_array<Collider2D*> ColliderList2D;

namespace Physics2DQueries
{
// Rays: origin, direction (normalised here) and a distance that may be +infinity; with an infinite
// distance every fraction is the distance travelled.
int32_t RaycastAll(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore, bool startInside, RaycastHitList2D& out,
                   float distance);
int32_t Raycast(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* ignore, bool startInside, RaycastHit2D* out,
                float distance, int32_t capacity);
int32_t LinecastAll(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, const Collider2D* ignore, bool startInside, RaycastHitList2D& out);
int32_t Linecast(const Vector2f& start, const Vector2f& end, const QueryFilter2D& filter, const Collider2D* ignore, bool startInside, RaycastHit2D* out,
                 int32_t capacity);
// A 3D ray against the colliders' depth planes, nearest depth first along the ray; the list is
// emptied first. Reads only: it neither syncs Transforms nor changes the world.
int32_t GetRayIntersectionAll(const Ray& ray, int32_t layerMask, const Collider2D* ignore, RaycastHitList2D& out, float distance);
int32_t GetRayIntersection(const Ray& ray, int32_t layerMask, const Collider2D* ignore, RaycastHit2D* out, int32_t capacity, float distance);

// Overlaps list each collider once, lowest depth first; the single forms answer the first.
int32_t OverlapPointAll(const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignore, ColliderList2D& out);
Collider2D* OverlapPoint(const Vector2f& point, const QueryFilter2D& filter, const Collider2D* ignore);
int32_t OverlapCircleAll(const Vector2f& centre, const QueryFilter2D& filter, const Collider2D* ignore, ColliderList2D& out, float radius);
Collider2D* OverlapCircle(const Vector2f& centre, const QueryFilter2D& filter, const Collider2D* ignore, float radius);
int32_t OverlapBoxAll(const Vector2f& centre, const Vector2f& size, const QueryFilter2D& filter, const Collider2D* ignore, ColliderList2D& out, float angleDegrees);
Collider2D* OverlapBox(const Vector2f& centre, const Vector2f& size, const QueryFilter2D& filter, const Collider2D* ignore, float angleDegrees);
// Capsule direction 0 is vertical, 1 horizontal.
int32_t OverlapCapsuleAll(const Vector2f& centre, const Vector2f& size, int32_t capsuleDirection, const QueryFilter2D& filter, const Collider2D* ignore,
                          ColliderList2D& out, float angleDegrees);
Collider2D* OverlapCapsule(const Vector2f& centre, const Vector2f& size, int32_t capsuleDirection, const QueryFilter2D& filter, const Collider2D* ignore,
                           float angleDegrees);
// Never lists the query collider; the body's fixtures are skipped when a body is given.
int32_t OverlapCollider(const Collider2D& collider, const Rigidbody2D* ignoreBody, const QueryFilter2D& filter, ColliderList2D& out);

// Shape casts sweep a shape without turning it; each collider is reported once, at its first
// touch, nearest first. With ignoreSiblings the caster's body is skipped.
int32_t CircleCastAll(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* caster, bool ignoreSiblings,
                      RaycastHitList2D& out, float radius, float distance);
int32_t CircleCast(const Vector2f& origin, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* caster, bool ignoreSiblings, RaycastHit2D* out,
                   float radius, float distance, int32_t capacity);
int32_t BoxCastAll(const Vector2f& origin, const Vector2f& size, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* caster, bool ignoreSiblings,
                   float angleDegrees, float distance, RaycastHitList2D& out);
int32_t BoxCast(const Vector2f& origin, const Vector2f& size, const Vector2f& direction, const QueryFilter2D& filter, const Collider2D* caster, bool ignoreSiblings,
                float angleDegrees, float distance, RaycastHit2D* out, int32_t capacity);
int32_t CapsuleCastAll(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, const Vector2f& direction, const QueryFilter2D& filter,
                       const Collider2D* caster, float angleDegrees, float distance, bool ignoreSiblings, RaycastHitList2D& out);
int32_t CapsuleCast(const Vector2f& origin, const Vector2f& size, int32_t capsuleDirection, const Vector2f& direction, const QueryFilter2D& filter,
                    const Collider2D* caster, float angleDegrees, float distance, bool ignoreSiblings, RaycastHit2D* out, int32_t capacity);
// The collider's own shapes swept from where it stands; appends and answers the number appended.
int32_t CastColliderAll(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSiblings, RaycastHitList2D& out, float distance);
int32_t CastCollider(const Collider2D& collider, const Vector2f& direction, const QueryFilter2D& filter, bool ignoreSiblings, RaycastHit2D* out, int32_t capacity,
                     float distance);

DistanceResult2D Distance(const Collider2D& a, const Collider2D& b);
} // namespace Physics2DQueries
