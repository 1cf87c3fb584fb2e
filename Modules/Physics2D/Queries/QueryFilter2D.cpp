/*
 * Decides which fixtures a 2D query may report and puts found colliders in depth order. A query
 * first makes its copy of the filter consistent, then runs the fixture tests, which chain the
 * trigger, ignore, layer and depth checks. The normal-angle test stands apart because it needs the
 * normal of an actual hit. Depth comes from the game object's Transform, for the filter and the
 * sort alike.
 */
#include "Modules/Physics2D/Queries/QueryFilter2D.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include "External/Physics2DKit/Fixture.h"
#include "Modules/Physics2D/AngleUnits2D.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"

namespace
{
constexpr float kFilterFloatMax = 3.4028235e38f;

// NaN, either infinity and negative values all become 0, which leaves the range open at the
// bottom.
float ClampedMinAngle(float value)
{
    if (!std::isfinite(value) || value < 0.0f)
        return 0.0f;
    return std::min(value, kNormalAngleUpperLimit);
}

// Unlike the lower limit, a non-finite value becomes the upper limit, so the range stays open at
// the top; a finite negative one becomes 0.
float ClampedMaxAngle(float value)
{
    if (!std::isfinite(value))
        return kNormalAngleUpperLimit;
    if (value < 0.0f)
        return 0.0f;
    return std::min(value, kNormalAngleUpperLimit);
}

float ClampedBound(float value) { return value < 0.0f ? 0.0f : std::min(value, kNormalAngleUpperLimit); }
} // namespace

void QueryFilter2D::MakeConsistent()
{
    // The sign is not looked at: an infinite lower depth of either sign means no lower limit.
    if (std::isinf(minDepth))
        minDepth = -kFilterFloatMax;
    if (std::isinf(maxDepth))
        maxDepth = kFilterFloatMax;
    if (minDepth > maxDepth)
        std::swap(minDepth, maxDepth);
    minNormalAngle = ClampedMinAngle(minNormalAngle);
    maxNormalAngle = ClampedMaxAngle(maxNormalAngle);
    // Swapping must follow the clamping: limits of 400 and 90 become 359.9999 and 90, then 90 to
    // 359.9999.
    if (minNormalAngle > maxNormalAngle)
        std::swap(minNormalAngle, maxNormalAngle);
}

float GetColliderDepth(const Collider2D& collider)
{
    GameObject* go = collider.GetGameObjectPtr();
    Transform* transform = go ? go->QueryTransform() : nullptr;
    if (!transform)
        return 0.0f;
    // Most colliders sit on a root object, whose local position is its world position: one read
    // of its slot, no walk up the tree.
    const TransformAccess access = transform->GetTransformAccess();
    if (access.hierarchy && !transform->GetParent())
        return access.hierarchy->localTransforms[access.index].position.z;
    return transform->GetPosition().z;
}

void SortCollidersByDepth(Collider2D** colliders, size_t count)
{
    if (count < 2)
        return;
    // Keeping the depth beside the pointer spares the comparison a Transform read each time.
    struct Keyed
    {
        float depth;
        Collider2D* collider;
    };
    // Most overlaps list a handful of colliders: those sort on the stack.
    Keyed local[16];
    dynamic_array<Keyed> spill(kMemTempAlloc);
    Keyed* keyed = local;
    if (count > 16)
    {
        // The slots may start uninitialised because the loop below writes each of them before the
        // sort reads any.
        spill.resize_uninitialized(count);
        keyed = spill.data();
    }
    for (size_t i = 0; i < count; ++i)
        keyed[i] = {GetColliderDepth(*colliders[i]), colliders[i]};
    // Not a stable sort: colliders of equal depth may come out in either order.
    std::sort(keyed, keyed + count, [](const Keyed& a, const Keyed& b) { return a.depth < b.depth; });
    for (size_t i = 0; i < count; ++i)
        colliders[i] = keyed[i].collider;
}

Collider2D* ColliderOf(const Physics2DKit::b2Fixture& fixture) { return static_cast<Collider2D*>(fixture.GetUserData()); }

bool PassesTriggerTest(const QueryFilter2D& filter, const Physics2DKit::b2Fixture& fixture)
{
    // Sensors need both the filter's flag and the global setting; without settings they are
    // rejected.
    if (!fixture.IsSensor())
        return true;
    const Physics2DSettings* settings = GetPhysics2DSettings();
    return filter.useTriggers && settings && settings->GetQueriesHitTriggers();
}

bool PassesLayerAndDepthTests(const QueryFilter2D& filter, const Collider2D& collider)
{
    if (filter.useLayerMask)
    {
        GameObject* go = collider.GetGameObjectPtr();
        const uint32_t layer = go ? go->GetLayer() : 0;
        // Masking with 31 keeps the shift below the width of the type, beyond which it is
        // undefined. Layer 8 tests bit 256.
        if ((uint32_t(filter.layerMask) & (1u << (layer & 31))) == 0)
            return false;
    }
    if (filter.useDepth)
    {
        const float z = GetColliderDepth(collider);
        const float lo = std::min(filter.minDepth, filter.maxDepth);
        const float hi = std::max(filter.minDepth, filter.maxDepth);
        const bool outside = z < lo || z > hi;
        // Both limits count as inside. With a range of 0 to 10, a depth of 10 is inside, while 12
        // passes only when useOutsideDepth is set.
        if (outside != filter.useOutsideDepth)
            return false;
    }
    return true;
}

bool PassesNormalAngleTest(const QueryFilter2D& filter, float normalX, float normalY)
{
    if (!filter.useNormalAngle)
        return true;
    const float angle = std::atan2(normalY, normalX) * kDegreesPerRadian;
    // Brings the -180 to 180 degrees of atan2 into one positive period: a normal of (0, -1) gives
    // -90, the floor is -1, and the result is 269.9999.
    const float reduced = angle - std::floor(angle / kNormalAngleUpperLimit) * kNormalAngleUpperLimit;
    const float a = ClampedBound(filter.minNormalAngle);
    const float b = ClampedBound(filter.maxNormalAngle);
    const bool outside = reduced < std::min(a, b) || reduced > std::max(a, b);
    return outside == filter.useOutsideNormalAngle;
}

bool PassesFixtureTests(const QueryFilter2D& filter, const Physics2DKit::b2Fixture& fixture, const Collider2D* ignoreCollider, const Physics2DKit::b2Body* ignoreBody)
{
    // The cheap tests run first, since reading a depth may walk the hierarchy. The null check must
    // stay ahead of the last test, which dereferences the collider.
    if (!PassesTriggerTest(filter, fixture))
        return false;
    Collider2D* collider = ColliderOf(fixture);
    if (!collider || collider == ignoreCollider)
        return false;
    if (ignoreBody && fixture.GetBody() == ignoreBody)
        return false;
    return PassesLayerAndDepthTests(filter, *collider);
}
