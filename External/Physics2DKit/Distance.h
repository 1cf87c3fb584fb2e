#pragma once
// Closest points of two convex shapes (a point, a segment or a polygon, each optionally inflated
// by a radius) by the GJK simplex method, warm-started from a cache of the previous result.
#include "External/Physics2DKit/Math.h"

namespace Physics2DKit
{
class b2Shape;

// Process-wide profiling counters: calls, iterations and the largest iteration count.
extern int32_t b2_gjkCalls, b2_gjkIters, b2_gjkMaxIters;

// The vertices and radius of one shape child, as the distance routines see it.
struct b2DistanceProxy
{
    b2DistanceProxy() : vertices(nullptr), count(0), radius(0.0f) {}

    // Any unknown kind leaves the proxy untouched. The shape must outlive the proxy.
    void Set(const b2Shape* shape, int32_t index);
    // The index of the vertex farthest along d (the first on ties). Inline: the distance and
    // time-of-impact loops call it for every new simplex vertex and separation evaluation.
    int32_t GetSupport(const b2Vec2& d) const
    {
        int32_t bestIndex = 0;
        float bestValue = b2Dot(vertices[0], d);
        for (int32_t i = 1; i < count; ++i)
        {
            const float value = b2Dot(vertices[i], d);
            if (value > bestValue)
            {
                bestIndex = i;
                bestValue = value;
            }
        }
        return bestIndex;
    }
    const b2Vec2& GetSupportVertex(const b2Vec2& d) const { return vertices[GetSupport(d)]; }
    int32_t GetVertexCount() const { return count; }
    const b2Vec2& GetVertex(int32_t index) const { return vertices[index]; }

    b2Vec2 buffer[2];  // holds a chain segment's two vertices
    const b2Vec2* vertices;
    int32_t count;
    float radius;
};

// The simplex of the last call, to start the next one on the same pair near its answer. A cache
// with count 0 starts cold.
struct b2SimplexCache
{
    float metric;  // length of a 2-simplex, signed area of a 3-simplex
    uint16_t count;
    uint8_t indexA[3];
    uint8_t indexB[3];
};

struct b2DistanceInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Transform transformA;
    b2Transform transformB;
    bool useRadii;
};

struct b2DistanceOutput
{
    b2Vec2 pointA;  // world closest points
    b2Vec2 pointB;
    float distance;
    int32_t iterations;
};

// Updates the cache. With useRadii the points lie on the inflated surfaces, or both at their
// midpoint with distance 0 when the inflated shapes overlap.
void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input);

// Whether two shape children overlap within ten times epsilon, skins included.
bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB, const b2Transform& xfA, const b2Transform& xfB);
}
