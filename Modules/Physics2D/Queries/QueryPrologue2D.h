#pragma once
// What every 2D query does first, and the helpers the query families share.
#include <algorithm>
#include <cmath>
#include "External/Physics2DKit/Math.h"
#include "Modules/Physics2D/Physics2DManager.h"
#include "Modules/Physics2D/Queries/Physics2DQueries.h"

namespace physics2dqueries
{
constexpr float kLargestQueryFloat = 3.4028235e38f;
constexpr float kQueryDegreesToRadians = 0.017453292f;

// The world to query, or null (answer nothing) when it is empty; moved Transforms are pushed
// into it first when asked.
inline Physics2DKit::b2World* BeginQuery(bool sync)
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!manager || manager->IsWorldEmpty())
        return nullptr;
    if (sync)
        manager->AutoSyncTransforms();
    return manager->GetWorld();
}

inline QueryFilter2D ConsistentCopy(const QueryFilter2D& filter)
{
    QueryFilter2D copy = filter;
    copy.MakeConsistent();
    return copy;
}

// Unit length, or zero for a zero vector.
inline Vector2f NormalizedOrZero(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    return length > 0.0f ? Vector2f(v.x / length, v.y / length) : Vector2f();
}

inline bool IsInfiniteDistance(float distance) { return distance > kLargestQueryFloat; }
inline float CastLength(float distance) { return IsInfiniteDistance(distance) ? kInfiniteQueryDistance : distance; }

inline Physics2DKit::b2Vec2 ToB2(const Vector2f& v) { return Physics2DKit::b2Vec2(v.x, v.y); }
inline Vector2f FromB2(const Physics2DKit::b2Vec2& v) { return Vector2f(v.x, v.y); }

inline void SortByFraction(RaycastHitList2D& hits)
{
    std::sort(hits.begin(), hits.end(), [](const RaycastHit2D& a, const RaycastHit2D& b) { return a.fraction < b.fraction; });
}

inline void ScaleFractions(RaycastHit2D* hits, size_t count, float scale)
{
    for (size_t i = 0; i < count; ++i)
        hits[i].fraction *= scale;
}

// Copies the first min(capacity, count) records, scaling fractions for an infinite distance.
inline int32_t CopyLimited(const RaycastHitList2D& hits, RaycastHit2D* out, int32_t capacity, bool infinite)
{
    const int32_t count = std::min<int32_t>(capacity, int32_t(hits.size()));
    for (int32_t i = 0; i < count; ++i)
    {
        out[i] = hits[i];
        if (infinite)
            out[i].fraction *= kInfiniteQueryDistance;
    }
    return count;
}
} // namespace physics2dqueries
