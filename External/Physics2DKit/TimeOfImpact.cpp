/*
 * Finds the first time two moving convex shapes come within a target distance. The outer loop
 * measures the distance at t1, builds a separating axis from the closest features and lets the
 * push-back find a later time at which that axis reaches the target. That time becomes the new t1,
 * and the loop repeats until the shapes touch, stay apart up to tMax, overlap or run out of
 * passes. The simplex cache carries the closest features from the distance query to the axis, so
 * the query must come first. Profiling totals and maxima are kept across calls.
 */
#include "External/Physics2DKit/TimeOfImpact.h"

#include "External/Physics2DKit/Timer.h"

namespace Physics2DKit
{
int32_t b2_toiCalls = 0, b2_toiIters = 0, b2_toiMaxIters = 0;
int32_t b2_toiRootIters = 0, b2_toiMaxRootIters = 0;
float b2_toiTime = 0.0f, b2_toiMaxTime = 0.0f;

namespace
{
// Limits on the outer passes and on the steps of one root search, so neither loop can run forever
// on numbers that refuse to settle.
constexpr int32_t kMaxToiIterations = 20;
constexpr int32_t kMaxRootIterations = 50;

// The separation of the two proxies along an axis built from the closest features at t1.
struct b2SeparationFunction
{
    // The type decides how m_axis and m_localPoint are read: for points the axis is a fixed world
    // direction, for a face it lives in that body's frame and turns with it.
    enum Type
    {
        e_points = 0,
        e_faceA = 1,
        e_faceB = 2,
    };

    // Expects a cache just filled by b2Distance at the same t1, with at least one point in it.
    void Initialize(const b2SimplexCache* cache, const b2DistanceProxy* proxyA, const b2Sweep& sweepA, const b2DistanceProxy* proxyB,
                    const b2Sweep& sweepB, float t1)
    {
        m_proxyA = proxyA;
        m_proxyB = proxyB;
        m_sweepA = sweepA;
        m_sweepB = sweepB;
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t1);
        m_sweepB.GetTransform(&xfB, t1);
        if (cache->count == 1)
        {
            m_type = e_points;
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(cache->indexA[0]));
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
            // Points from A to B. The caller has already left the loop for a distance of zero or
            // less, so there is a length to normalize.
            m_axis = pointB - pointA;
            m_axis.Normalize();
            m_localPoint.SetZero();
            return;
        }
        // With two cached points, the same index twice on A means that A contributes a single
        // vertex.
        if (cache->indexA[0] == cache->indexA[1])
        {
            // Two points on B and one on A: B's edge is the face.
            m_type = e_faceB;
            const b2Vec2 localPointB1 = proxyB->GetVertex(cache->indexB[0]);
            const b2Vec2 localPointB2 = proxyB->GetVertex(cache->indexB[1]);
            // The cross product turns the edge a quarter clockwise. An edge from (0, 0) to (2, 0)
            // gives (0, -2), normalized to (0, -1).
            m_axis = b2Cross(localPointB2 - localPointB1, 1.0f);
            m_axis.Normalize();
            const b2Vec2 normal = b2Mul(xfB.q, m_axis);
            m_localPoint = 0.5f * (localPointB1 + localPointB2);
            const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
            const b2Vec2 pointA = b2Mul(xfA, proxyA->GetVertex(cache->indexA[0]));
            // Makes the normal point from B towards A. With the edge above, B unrotated at the
            // origin and A's vertex at (1, 3), the offset from the midpoint is (0, 3) and the dot
            // product -3, so the axis flips to (0, 1).
            if (b2Dot(pointA - pointB, normal) < 0.0f)
                m_axis = -m_axis;
            return;
        }
        // Two points on A and one or two on B: A's edge is the face.
        m_type = e_faceA;
        const b2Vec2 localPointA1 = m_proxyA->GetVertex(cache->indexA[0]);
        const b2Vec2 localPointA2 = m_proxyA->GetVertex(cache->indexA[1]);
        m_axis = b2Cross(localPointA2 - localPointA1, 1.0f);
        m_axis.Normalize();
        const b2Vec2 normal = b2Mul(xfA.q, m_axis);
        m_localPoint = 0.5f * (localPointA1 + localPointA2);
        const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
        const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(cache->indexB[0]));
        // The same sign rule with the roles swapped: the normal must point from A towards B, or
        // positive values would stand for overlap.
        if (b2Dot(pointB - pointA, normal) < 0.0f)
            m_axis = -m_axis;
    }

    // The deepest points along the axis at t, their indices (-1 for the face's side) and separation.
    float FindMinSeparation(int32_t* indexA, int32_t* indexB, float t) const
    {
        // Searches for the deepest vertices afresh at this time, because rotation can bring a
        // different vertex to the front.
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        switch (m_type)
        {
        case e_points:
        {
            *indexA = m_proxyA->GetSupport(b2MulT(xfA.q, m_axis));
            *indexB = m_proxyB->GetSupport(b2MulT(xfB.q, -m_axis));
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
            return b2Dot(pointB - pointA, m_axis);
        }
        case e_faceA:
        {
            // The face normal is rotated to its body's pose at t, so the axis follows the face as
            // it turns.
            const b2Vec2 normal = b2Mul(xfA.q, m_axis);
            const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
            *indexA = -1;
            *indexB = m_proxyB->GetSupport(b2MulT(xfB.q, -normal));
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(*indexB));
            return b2Dot(pointB - pointA, normal);
        }
        case e_faceB:
        {
            const b2Vec2 normal = b2Mul(xfB.q, m_axis);
            const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
            *indexB = -1;
            *indexA = m_proxyA->GetSupport(b2MulT(xfA.q, -normal));
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(*indexA));
            return b2Dot(pointA - pointB, normal);
        }
        }
        *indexA = -1;
        *indexB = -1;
        return 0.0f;
    }

    // The separation of the given points along the axis at t. Forced inline: the root finder
    // calls it up to 50 times per axis, and out of line it costs the whole routine a tenth.
    __attribute__((always_inline)) float Evaluate(int32_t indexA, int32_t indexB, float t) const
    {
        // The vertices stay fixed here, which keeps the value continuous in t for the root finder.
        // For a face, the index of the face's own side is -1 and is not read.
        b2Transform xfA, xfB;
        m_sweepA.GetTransform(&xfA, t);
        m_sweepB.GetTransform(&xfB, t);
        switch (m_type)
        {
        case e_points:
        {
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
            return b2Dot(pointB - pointA, m_axis);
        }
        case e_faceA:
        {
            const b2Vec2 normal = b2Mul(xfA.q, m_axis);
            const b2Vec2 pointA = b2Mul(xfA, m_localPoint);
            const b2Vec2 pointB = b2Mul(xfB, m_proxyB->GetVertex(indexB));
            return b2Dot(pointB - pointA, normal);
        }
        case e_faceB:
        {
            const b2Vec2 normal = b2Mul(xfB.q, m_axis);
            const b2Vec2 pointB = b2Mul(xfB, m_localPoint);
            const b2Vec2 pointA = b2Mul(xfA, m_proxyA->GetVertex(indexA));
            return b2Dot(pointA - pointB, normal);
        }
        }
        return 0.0f;
    }

    // Borrowed from the caller's input, so this object must not outlive it. The sweeps are copies.
    const b2DistanceProxy* m_proxyA;
    const b2DistanceProxy* m_proxyB;
    b2Sweep m_sweepA, m_sweepB;
    Type m_type;
    b2Vec2 m_localPoint;
    b2Vec2 m_axis;
};

enum class PushBackResult
{
    kFinished,    // output is final
    kAdvanced,    // t1 moved to the time the axis reaches the target
    kExhausted,   // the push-back passes ran out; t1 unchanged
};

// Walks t2 back from tMax until the separation along the function's axis reaches the target.
PushBackResult PushBack(b2TOIOutput* output, const b2SeparationFunction& fcn, float* t1, float tMax, float target, float tolerance)
{
    // Each pass takes the deepest vertices at t2 and moves t2 back to where that pair meets the
    // target. Another pair may then be deeper, so the check repeats, up to b2_maxPolygonVertices
    // times.
    float t2 = tMax;
    for (int32_t pushBackIter = 0; pushBackIter < b2_maxPolygonVertices; ++pushBackIter)
    {
        int32_t indexA, indexB;
        float s2 = fcn.FindMinSeparation(&indexA, &indexB, t2);
        // Even the deepest points are beyond the target at the end of the interval, so this axis
        // separates the shapes there. This is decided while t2 is still tMax.
        if (s2 > target + tolerance)
        {
            output->state = b2TOIOutput::e_separated;
            output->t = tMax;
            return PushBackResult::kFinished;
        }
        if (s2 > target - tolerance)
        {
            *t1 = t2;
            return PushBackResult::kAdvanced;
        }
        // The same pair of points is measured at t1, so that s1 and s2 are two values of one
        // function.
        float s1 = fcn.Evaluate(indexA, indexB, *t1);
        if (s1 < target - tolerance)
        {
            // The root finder needs a bracket; without one the motion is beyond it.
            output->state = b2TOIOutput::e_failed;
            output->t = *t1;
            return PushBackResult::kFinished;
        }
        if (s1 <= target + tolerance)
        {
            output->state = b2TOIOutput::e_touching;
            output->t = *t1;
            return PushBackResult::kFinished;
        }
        // Mixed secant and bisection on [a1, a2].
        int32_t rootIterCount = 0;
        // From here on s1 is above the target and s2 below it, so a crossing lies between a1 and
        // a2.
        float a1 = *t1, a2 = t2;
        while (rootIterCount < kMaxRootIterations)
        {
            // Even steps bisect, odd steps use the secant. With a target of 0.01 on [0, 1], s1 =
            // 0.3 and s2 = -0.1, the first try is 0.5. If that yields 0.1, a1 moves to 0.5 and the
            // secant gives 0.5 + (-0.09 * 0.5) / -0.2 = 0.725.
            const float t = (rootIterCount & 1) ? a1 + (target - s1) * (a2 - a1) / (s2 - s1) : 0.5f * (a1 + a2);
            ++rootIterCount;
            ++b2_toiRootIters;
            const float s = fcn.Evaluate(indexA, indexB, t);
            if (b2Abs(s - target) < tolerance)
            {
                t2 = t;
                break;
            }
            // Replacing the end on the same side of the target keeps the crossing bracketed and s2
            // - s1 away from zero.
            if (s > target)
            {
                a1 = t;
                s1 = s;
            }
            else
            {
                a2 = t;
                s2 = s;
            }
        }
        // The maximum is per root search, not per call of b2TimeOfImpact.
        b2_toiMaxRootIters = b2Max(b2_toiMaxRootIters, rootIterCount);
    }
    return PushBackResult::kExhausted;
}
}

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input)
{
    const b2Timer timer;
    ++b2_toiCalls;
    output->state = b2TOIOutput::e_unknown;
    // Starting value only: the exits of the loop below overwrite both state and time.
    output->t = input->tMax;

    const b2DistanceProxy* proxyA = &input->proxyA;
    const b2DistanceProxy* proxyB = &input->proxyB;
    // Working copies, because Normalize changes the angles and the input is const.
    b2Sweep sweepA = input->sweepA;
    b2Sweep sweepB = input->sweepB;
    // Large angles lose precision in the interpolation.
    sweepA.Normalize();
    sweepB.Normalize();
    const float tMax = input->tMax;
    const float totalRadius = proxyA->radius + proxyB->radius;
    // Counted in slops, a total radius of 10 gives a target of 7, while a total radius of 2 would
    // give -1 and is raised to 1. The target is therefore never below one slop.
    const float target = b2Max(b2_linearSlop, totalRadius - 3.0f * b2_linearSlop);
    const float tolerance = 0.25f * b2_linearSlop;

    float t1 = 0.0f;
    int32_t iter = 0;
    b2SimplexCache cache;
    // An empty cache makes the first distance query start from scratch; later passes start from
    // the previous closest features.
    cache.count = 0;
    b2DistanceInput distanceInput;
    distanceInput.proxyA = input->proxyA;
    distanceInput.proxyB = input->proxyB;
    // Distances are measured between the cores, because the radii are already part of the target.
    distanceInput.useRadii = false;
    for (;;)
    {
        b2Transform xfA, xfB;
        sweepA.GetTransform(&xfA, t1);
        sweepB.GetTransform(&xfB, t1);
        distanceInput.transformA = xfA;
        distanceInput.transformB = xfB;
        b2DistanceOutput distanceOutput;
        b2Distance(&distanceOutput, &cache, &distanceInput);
        // Already overlapping cores: continuous collision cannot help.
        if (distanceOutput.distance <= 0.0f)
        {
            output->state = b2TOIOutput::e_overlapped;
            output->t = 0.0f;
            break;
        }
        // The same band as in the push-back: a t1 it accepted counts as touching here if the true
        // distance agrees, otherwise a new axis is built.
        if (distanceOutput.distance < target + tolerance)
        {
            output->state = b2TOIOutput::e_touching;
            output->t = t1;
            break;
        }
        b2SeparationFunction fcn;
        fcn.Initialize(&cache, proxyA, sweepA, proxyB, sweepB, t1);
        const PushBackResult pushBack = PushBack(output, fcn, &t1, tMax, target, tolerance);
        ++iter;
        ++b2_toiIters;
        if (pushBack == PushBackResult::kFinished)
            break;
        // Reports the furthest t1 reached. This also ends the case where the push-back keeps
        // running out without moving t1.
        if (iter == kMaxToiIterations)
        {
            output->state = b2TOIOutput::e_failed;
            output->t = t1;
            break;
        }
    }
    b2_toiMaxIters = b2Max(b2_toiMaxIters, iter);
    const float time = timer.GetMilliseconds();
    b2_toiMaxTime = b2Max(b2_toiMaxTime, time);
    b2_toiTime += time;
}
}
