#pragma once
// Boxes, ray-cast records, mass data and contact manifolds, with the manifold generators for
// every family of shape pairs.
#include "External/Physics2DKit/Math.h"

namespace Physics2DKit
{
class b2CircleShape;
class b2EdgeShape;
class b2PolygonShape;

struct b2RayCastInput
{
    b2Vec2 p1, p2;  // the ray runs from p1 towards p2
    float maxFraction;  // hits count only at p1 + t (p2 - p1) with 0 <= t <= maxFraction
};

struct b2RayCastOutput
{
    b2Vec2 normal;  // unit length, world space, facing the ray's origin side
    float fraction;
};

struct b2AABB
{
    b2Vec2 lowerBound;
    b2Vec2 upperBound;

    b2Vec2 GetCenter() const { return 0.5f * (lowerBound + upperBound); }
    b2Vec2 GetExtents() const { return 0.5f * (upperBound - lowerBound); }
    float GetPerimeter() const
    {
        const float wx = upperBound.x - lowerBound.x;
        const float wy = upperBound.y - lowerBound.y;
        return 2.0f * (wx + wy);
    }
    void Combine(const b2AABB& aabb)
    {
        lowerBound = b2Min(lowerBound, aabb.lowerBound);
        upperBound = b2Max(upperBound, aabb.upperBound);
    }
    void Combine(const b2AABB& aabb1, const b2AABB& aabb2)
    {
        lowerBound = b2Min(aabb1.lowerBound, aabb2.lowerBound);
        upperBound = b2Max(aabb1.upperBound, aabb2.upperBound);
    }
    // Touching edges count as contained.
    bool Contains(const b2AABB& aabb) const
    {
        return lowerBound.x <= aabb.lowerBound.x && lowerBound.y <= aabb.lowerBound.y && aabb.upperBound.x <= upperBound.x &&
               aabb.upperBound.y <= upperBound.y;
    }
    // Slab test; a ray that starts inside the box misses.
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input) const;
};

// Boxes that only touch overlap.
inline bool b2TestOverlap(const b2AABB& a, const b2AABB& b)
{
    const b2Vec2 d1 = b.lowerBound - a.upperBound;
    const b2Vec2 d2 = a.lowerBound - b.upperBound;
    if (d1.x > 0.0f || d1.y > 0.0f)
        return false;
    if (d2.x > 0.0f || d2.y > 0.0f)
        return false;
    return true;
}

struct b2MassData
{
    float mass;
    b2Vec2 center;  // centre of mass in the shape's body space
    float I;        // rotational inertia about the body origin
    float area;
};

// The features (vertex or face on each shape) that produced a contact point.
struct b2ContactFeature
{
    enum Type : uint8_t
    {
        e_vertex = 0,
        e_face = 1,
    };

    uint8_t indexA;
    uint8_t indexB;
    uint8_t typeA;
    uint8_t typeB;
};

// The four feature bytes read as one key: two points match when their keys are equal.
union b2ContactID
{
    b2ContactFeature cf;
    uint32_t key;
};

struct b2ManifoldPoint
{
    b2Vec2 localPoint;     // meaning depends on the manifold type
    float normalImpulse;   // the solver's, untouched by the generators
    float tangentImpulse;
    b2ContactID id;
};

struct b2Manifold
{
    enum Type
    {
        e_circles = 0,
        e_faceA = 1,
        e_faceB = 2,
    };

    b2ManifoldPoint points[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    Type type;
    int32_t pointCount;
    float radiusA;  // the shapes' m_radius, stored by the contact before each evaluation
    float radiusB;
};

struct b2WorldManifold
{
    // Normal from A to B; points midway between the two surfaces; separations negative when
    // the shapes penetrate.
    void Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA, const b2Transform& xfB, float radiusB);

    b2Vec2 normal;
    b2Vec2 points[b2_maxManifoldPoints];
    float separations[b2_maxManifoldPoints];
};

enum b2PointState
{
    b2_nullState = 0,
    b2_addState = 1,
    b2_persistState = 2,
    b2_removeState = 3,
};

void b2GetPointStates(b2PointState state1[b2_maxManifoldPoints], b2PointState state2[b2_maxManifoldPoints], const b2Manifold* manifold1,
                      const b2Manifold* manifold2);

struct b2ClipVertex
{
    b2Vec2 v;
    b2ContactID id;
};

// Keeps the part of the segment in on the non-positive side of the line dot(normal, x) = offset;
// returns the number of points written (0 to 2).
int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset, int32_t vertexIndexA);

// The generators: each sets the point count to 0 first and leaves it 0 when the shapes are apart.
void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA, const b2CircleShape* circleB,
                      const b2Transform& xfB);
void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2CircleShape* circleB,
                               const b2Transform& xfB);
void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2CircleShape* circleB,
                            const b2Transform& xfB);
void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                             const b2Transform& xfB);
void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                       const b2Transform& xfB);
// Polygons whose skin is larger than the contact offset (capsules and rounded segments passed as
// two-vertex polygons): the clipped face contact, else one point joining the nearest corners.
void b2CollideRoundedPolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                              const b2Transform& xfB);

// The closest points c1 on segment p1-q1 and c2 on segment p2-q2.
void b2ClosestPointsBetweenSegments(b2Vec2* c1, b2Vec2* c2, const b2Vec2& p1, const b2Vec2& q1, const b2Vec2& p2, const b2Vec2& q2);
}
