/*
 * Geometry helpers around contact manifolds, plus a ray test against boxes and a closest-point
 * search between segments. The polygon generator runs b2ClipSegmentToLine twice, feeding the
 * result of the first pass into the second, to trim an incident face to the sides of the reference
 * face. Manifold points are kept in body space; b2WorldManifold::Initialize turns them into world
 * points and separations with the transforms it is given, and b2GetPointStates matches two
 * manifolds by contact key. The functions share no state.
 */
#include "External/Physics2DKit/Collision.h"

namespace Physics2DKit
{
// Narrows the range [tmin, tmax] of fractions that lie inside both slabs, one axis at a time. For
// a box with x from 2 to 4 and a ray from x = 0 to x = 10, the x slab gives 0.2 to 0.4 and the
// normal (-1, 0). The output is written only on a hit.
bool b2AABB::RayCast(b2RayCastOutput* output, const b2RayCastInput& input) const
{
    float tmin = -b2_maxFloat;
    float tmax = b2_maxFloat;
    const b2Vec2 p = input.p1;
    const b2Vec2 d = input.p2 - input.p1;
    const b2Vec2 absD = b2Abs(d);
    b2Vec2 normal(0.0f, 0.0f);
    for (int axis = 0; axis < 2; ++axis)
    {
        const float pAxis = axis == 0 ? p.x : p.y;
        const float dAxis = axis == 0 ? d.x : d.y;
        const float lower = axis == 0 ? lowerBound.x : lowerBound.y;
        const float upper = axis == 0 ? upperBound.x : upperBound.y;
        if ((axis == 0 ? absD.x : absD.y) < b2_epsilon)
        {
            // Parallel to this slab: it either always or never holds the ray.
            if (pAxis < lower || upper < pAxis)
                return false;
            continue;
        }
        float t1 = (lower - pAxis) / dAxis;
        float t2 = (upper - pAxis) / dAxis;
        float s = -1.0f;
        // A ray running towards negative coordinates enters through the upper face, so the
        // fractions swap and the normal turns positive.
        if (t1 > t2)
        {
            b2Swap(t1, t2);
            s = 1.0f;
        }
        // The box is entered where the last slab is entered, so only a later entry replaces the
        // normal; on a tie the x face stays.
        if (t1 > tmin)
        {
            normal.SetZero();
            (axis == 0 ? normal.x : normal.y) = s;
            tmin = t1;
        }
        tmax = b2Min(tmax, t2);
        if (tmin > tmax)
            return false;
    }
    // tmin is negative when the ray starts inside the box or beyond it, and still -b2_maxFloat
    // when the ray has no length.
    if (tmin < 0.0f || input.maxFraction < tmin)
        return false;
    output->fraction = tmin;
    output->normal = normal;
    return true;
}

void b2WorldManifold::Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA, const b2Transform& xfB, float radiusB)
{
    // An empty manifold leaves the members as they were, so check pointCount before reading them.
    if (manifold->pointCount == 0)
        return;
    switch (manifold->type)
    {
    case b2Manifold::e_circles:
    {
        // Fallback for coinciding centres, whose difference gives no usable direction.
        normal.Set(1.0f, 0.0f);
        const b2Vec2 pointA = b2Mul(xfA, manifold->localPoint);
        const b2Vec2 pointB = b2Mul(xfB, manifold->points[0].localPoint);
        if (b2DistanceSquared(pointA, pointB) > b2_epsilon * b2_epsilon)
        {
            normal = pointB - pointA;
            normal.Normalize();
        }
        const b2Vec2 cA = pointA + radiusA * normal;
        const b2Vec2 cB = pointB - radiusB * normal;
        points[0] = 0.5f * (cA + cB);
        // Two circles of radius 1 with centres 1.5 apart give -0.5.
        separations[0] = b2Dot(cB - cA, normal);
        break;
    }
    case b2Manifold::e_faceA:
    {
        normal = b2Mul(xfA.q, manifold->localNormal);
        const b2Vec2 planePoint = b2Mul(xfA, manifold->localPoint);
        for (int32_t i = 0; i < manifold->pointCount; ++i)
        {
            const b2Vec2 clipPoint = b2Mul(xfB, manifold->points[i].localPoint);
            // Moves the clip point along the normal to radiusA above A's face. At height 0.005
            // with both radii 0.01, cA ends at 0.01 and cB at -0.005, a separation of -0.015.
            const b2Vec2 cA = clipPoint + (radiusA - b2Dot(clipPoint - planePoint, normal)) * normal;
            const b2Vec2 cB = clipPoint - radiusB * normal;
            points[i] = 0.5f * (cA + cB);
            separations[i] = b2Dot(cB - cA, normal);
        }
        break;
    }
    case b2Manifold::e_faceB:
    {
        // Points out of B throughout the loop, which relies on that direction; hence cA - cB
        // below, and the flip only afterwards.
        normal = b2Mul(xfB.q, manifold->localNormal);
        const b2Vec2 planePoint = b2Mul(xfB, manifold->localPoint);
        for (int32_t i = 0; i < manifold->pointCount; ++i)
        {
            const b2Vec2 clipPoint = b2Mul(xfA, manifold->points[i].localPoint);
            const b2Vec2 cB = clipPoint + (radiusB - b2Dot(clipPoint - planePoint, normal)) * normal;
            const b2Vec2 cA = clipPoint - radiusA * normal;
            points[i] = 0.5f * (cA + cB);
            separations[i] = b2Dot(cA - cB, normal);
        }
        // Always from A to B.
        normal = -normal;
        break;
    }
    }
}

// state1 tells which old points persist or vanish, state2 which new ones persist or appear. Slots
// past a manifold's pointCount stay b2_nullState.
void b2GetPointStates(b2PointState state1[b2_maxManifoldPoints], b2PointState state2[b2_maxManifoldPoints], const b2Manifold* manifold1,
                      const b2Manifold* manifold2)
{
    for (int32_t i = 0; i < b2_maxManifoldPoints; ++i)
    {
        state1[i] = b2_nullState;
        state2[i] = b2_nullState;
    }
    for (int32_t i = 0; i < manifold1->pointCount; ++i)
    {
        state1[i] = b2_removeState;
        for (int32_t j = 0; j < manifold2->pointCount; ++j)
        {
            if (manifold2->points[j].id.key == manifold1->points[i].id.key)
            {
                state1[i] = b2_persistState;
                break;
            }
        }
    }
    for (int32_t i = 0; i < manifold2->pointCount; ++i)
    {
        state2[i] = b2_addState;
        for (int32_t j = 0; j < manifold1->pointCount; ++j)
        {
            if (manifold1->points[j].id.key == manifold2->points[i].id.key)
            {
                state2[i] = b2_persistState;
                break;
            }
        }
    }
}

int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset, int32_t vertexIndexA)
{
    int32_t count = 0;
    const float distance0 = b2Dot(normal, vIn[0].v) - offset;
    const float distance1 = b2Dot(normal, vIn[1].v) - offset;
    if (distance0 <= 0.0f)
        vOut[count++] = vIn[0];
    if (distance1 <= 0.0f)
        vOut[count++] = vIn[1];
    // A strictly negative product means exactly one point was kept above, so the crossing fills
    // the second slot and cannot overrun vOut. A point on the line gives zero and is not added
    // twice. Distances of -1 and 3 give interp = 0.25.
    if (distance0 * distance1 < 0.0f)
    {
        // The points lie on both sides: add the crossing, marked as the clipping vertex on A.
        const float interp = distance0 / (distance0 - distance1);
        vOut[count].v = vIn[0].v + interp * (vIn[1].v - vIn[0].v);
        vOut[count].id.cf.indexA = uint8_t(vertexIndexA);
        vOut[count].id.cf.indexB = vIn[0].id.cf.indexB;
        vOut[count].id.cf.typeA = b2ContactFeature::e_vertex;
        vOut[count].id.cf.typeB = b2ContactFeature::e_face;
        ++count;
    }
    return count;
}

void b2ClosestPointsBetweenSegments(b2Vec2* c1, b2Vec2* c2, const b2Vec2& p1, const b2Vec2& q1, const b2Vec2& p2, const b2Vec2& q2)
{
    const float epsSquared = b2_epsilon * b2_epsilon;
    const b2Vec2 d1 = q1 - p1;
    const b2Vec2 d2 = q2 - p2;
    const b2Vec2 r = p1 - p2;
    const float a = b2Dot(d1, d1);
    const float e = b2Dot(d2, d2);
    const float f = b2Dot(d2, r);
    // Handled first because the divisions by a and e below need both segments to have length.
    if (a < epsSquared || e < epsSquared)
    {
        // A point against the other segment.
        const float t = a < epsSquared ? (e < epsSquared ? 0.0f : b2Clamp(f / e, 0.0f, 1.0f)) : 0.0f;
        const float s = a < epsSquared ? 0.0f : b2Clamp(-b2Dot(d1, r) / a, 0.0f, 1.0f);
        *c1 = p1 + s * d1;
        *c2 = p2 + t * d2;
        return;
    }
    const float b = b2Dot(d1, d2);
    const float c = b2Dot(d1, r);
    const float det = a * e - b * b;
    if (b2Abs(det) >= b2_epsilon)
    {
        // Closest parameters on the two infinite lines; they are final only if both fall within 0
        // to 1.
        float s = (b * f - c * e) / det;
        float t = (a * f - b * c) / det;
        if (s < 0.0f || s > 1.0f)
        {
            s = b2Clamp(s, 0.0f, 1.0f);
            // With s moved to an end, t must be solved again for that point.
            t = b2Clamp((b * s + f) / e, 0.0f, 1.0f);
        }
        else if (t < 0.0f || t > 1.0f)
        {
            t = b2Clamp(t, 0.0f, 1.0f);
            s = b2Clamp((b * t - c) / a, 0.0f, 1.0f);
        }
        *c1 = p1 + s * d1;
        *c2 = p2 + t * d2;
        return;
    }
    // Parallel: where the second segment lies along the first.
    const float u0 = b2Dot(p2 - p1, d1) / a;
    const float u1 = b2Dot(q2 - p1, d1) / a;
    // Both ends lie past the same end of the first segment, so u0 alone tells which end is
    // nearest.
    if ((u0 < 0.0f && u1 < 0.0f) || (u0 > 1.0f && u1 > 1.0f))
    {
        *c1 = u0 < 0.0f ? p1 : q1;
        *c2 = b2DistanceSquared(p2, *c1) <= b2DistanceSquared(q2, *c1) ? p2 : q2;
        return;
    }
    // Takes the middle of the shared stretch: u0 = 0.5 and u1 = 2 clamp to 0.5 and 1, giving s =
    // 0.75.
    const float s = 0.5f * (b2Clamp(u0, 0.0f, 1.0f) + b2Clamp(u1, 0.0f, 1.0f));
    *c1 = p1 + s * d1;
    *c2 = p2 + (b2Dot(*c1 - p2, d2) / e) * d2;
}
}
