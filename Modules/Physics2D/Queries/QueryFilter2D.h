#pragma once
// The filter every 2D query takes, and the tests it applies to the fixtures the world reports.
// Queries never change the caller's filter: each makes a private copy consistent first.
#include <cstddef>
#include <cstdint>

namespace Physics2DKit
{
class b2Fixture;
class b2Body;
struct b2Vec2;
}
class Collider2D;

// The upper bound of normal angles (degrees), also the period angles are reduced by.
constexpr float kNormalAngleUpperLimit = 359.9999f;
// The length an infinite query distance is cast over.
constexpr float kInfiniteQueryDistance = 100000.0f;

struct QueryFilter2D
{
    bool useTriggers = false;
    bool useLayerMask = false;
    bool useDepth = false;
    bool useOutsideDepth = false;
    bool useNormalAngle = false;
    bool useOutsideNormalAngle = false;
    uint8_t padding[2] = {0, 0};
    int32_t layerMask = -1;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    float minNormalAngle = 0.0f;
    float maxNormalAngle = 0.0f;

    // Infinite depths become the float range, angles are clamped to [0, 359.9999], and reversed
    // ranges are put in order.
    void MakeConsistent();
};
static_assert(sizeof(QueryFilter2D) == 28, "the script side shares this layout");

// The z of the collider's game object's world position.
float GetColliderDepth(const Collider2D& collider);
// Lowest depth first; each depth is read once (a world position costs a walk up the hierarchy).
void SortCollidersByDepth(Collider2D** colliders, size_t count);
// The collider a fixture belongs to (its user data).
Collider2D* ColliderOf(const Physics2DKit::b2Fixture& fixture);

// The tests in their order; each answers true when the fixture passes.
bool PassesTriggerTest(const QueryFilter2D& filter, const Physics2DKit::b2Fixture& fixture);
bool PassesLayerAndDepthTests(const QueryFilter2D& filter, const Collider2D& collider);
bool PassesNormalAngleTest(const QueryFilter2D& filter, float normalX, float normalY);
// Trigger, collider to ignore, body to ignore (when given), layer and depth: the tests of every
// query before any geometry.
bool PassesFixtureTests(const QueryFilter2D& filter, const Physics2DKit::b2Fixture& fixture, const Collider2D* ignoreCollider, const Physics2DKit::b2Body* ignoreBody);
