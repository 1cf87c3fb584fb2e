/*
 * Picks a velocity for one crowd agent that avoids nearby obstacles and walls yet stays close to
 * the desired one. Prepare empties the object and sets a flat frame with the agent at the origin;
 * the Add methods then turn world shapes into circles, segments and walls in that frame.
 * SampleVelocityAdaptive tries candidates in ever finer patterns, scores them with Penalty by time
 * to impact and by difference from the current and desired velocity, and returns the best in world
 * space. The entries are shared state, so one object serves one agent at a time.
 */
#include "Modules/AI/Crowd/ObstacleAvoidance.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Modules/AI/Geometry/ObstacleShape.h"

namespace Tovan
{
namespace
{
constexpr float kTouchingDistanceSqr = 0.0025000002f;  // a wall or edge closer than 0.05
// Doubles the time to a wall in Penalty, so a wall 1 second ahead weighs like an agent 2 seconds
// ahead.
constexpr float kWallTimeDivisor = 0.5f;

float Cross2D(const Vector2f& u, const Vector2f& v) { return u.x * v.y - u.y * v.x; }
float Length2D(const Vector2f& v) { return std::sqrt(Dot(v, v)); }

// Squared distance from the origin to segment p-q.
float OriginSegmentDistanceSqr(const Vector2f& p, const Vector2f& q)
{
    const Vector2f d = q - p;
    const float lengthSqr = Dot(d, d);
    // A segment of zero length counts as the point p. For p (1, -1) and q (1, 3), t is 4 / 16 =
    // 0.25, the nearest point (1, 0) and the result 1.
    float t = lengthSqr > 0.0f ? -Dot(p, d) / lengthSqr : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const Vector2f nearest = p + d * t;
    return Dot(nearest, nearest);
}

// The ray from the origin along w against the circle; entry and exit parameters.
bool SweepCircle(const Vector2f& centre, float radius, const Vector2f& w, float* t0, float* t1)
{
    // Solves a * t * t - 2 * b * t + c = 0. For centre (5, 0), radius 1 and w (2, 0), a = 4, b =
    // 10, c = 24 and root = 2, so entry is at 2 and exit at 3. A negative c means the origin is
    // inside, with entry below 0 and exit above.
    const float a = Dot(w, w);
    if (a < 0.0001f)
        return false;
    const float b = Dot(w, centre);
    const float c = Dot(centre, centre) - radius * radius;
    const float discriminant = b * b - a * c;
    if (discriminant < 0.0f)
        return false;
    const float root = std::sqrt(discriminant);
    *t0 = (b - root) / a;
    *t1 = (b + root) / a;
    return true;
}

// Already overlapping, the time grows with how deep the origin sits inside.
float HitTime(float start, float end) { return (start < 0.0f && end > 0.0f) ? -2.0f * start / end : start; }

// Clips the ray from the origin against the two slabs of the rectangle and keeps the overlap of
// their time spans. For centre (4, 0), direction (1, 0), halfLength 1, radius 0.5 and w (2, 1) the
// spans are 1.5 to 2.5 and -0.5 to 0.5; they do not meet, so it is a miss.
bool SweepRectangle(const Vector2f& centre, const Vector2f& direction, float halfLength, float radius, const Vector2f& w, float* start, float* end)
{
    const Vector2f across(-direction.y, direction.x);
    const Vector2f axes[2] = {direction, across};
    const float halves[2] = {halfLength, radius};
    *start = -FLT_MAX;
    *end = FLT_MAX;
    bool used = false;
    for (int k = 0; k < 2; ++k)
    {
        const float speed = Dot(w, axes[k]);
        if (std::fabs(speed) <= 0.000001f)
            continue;
        used = true;
        const float offset = Dot(centre, axes[k]);
        float a = (offset - halves[k]) / speed, b = (offset + halves[k]) / speed;
        if (a > b)
            std::swap(a, b);
        *start = std::max(*start, a);
        *end = std::min(*end, b);
    }
    return used && *start <= *end;
}
} // namespace

void ObstacleAvoidanceQuery::Reset()
{
    m_CircleCount = m_WallCount = m_CapsuleCount = 0;
    m_Radius = m_Height = 0.0f;
    m_WorldToFrame.SetIdentity();
}

void ObstacleAvoidanceQuery::Prepare(const Vector3f& position, const Quaternionf& tileRotation, float radius, float height)
{
    m_CircleCount = m_WallCount = m_CapsuleCount = 0;
    m_Radius = radius;
    m_Height = height;
    m_WorldToFrame.SetTRInverse(position, tileRotation);
}

Vector2f ObstacleAvoidanceQuery::ToFrame(const Vector3f& p) const
{
    const Vector3f local = m_WorldToFrame.MultiplyPoint3(p);
    return Vector2f(local.x, local.z);
}

Vector2f ObstacleAvoidanceQuery::ToFrameDirection(const Vector3f& d) const
{
    const Vector3f local = m_WorldToFrame.MultiplyVector3(d);
    return Vector2f(local.x, local.z);
}

void ObstacleAvoidanceQuery::AddFrameCircle(const Vector2f& position, const Vector2f& velocity, float radius, float weight)
{
    // When full, later entries are dropped, so the order of adding decides what is kept.
    if (m_CircleCount >= kMaxEntries)
        return;
    m_Circles[m_CircleCount++] = Circle{position, velocity, radius, weight};
}

void ObstacleAvoidanceQuery::AddCircle(const Vector3f& position, const Vector3f& velocity, float radius, float weight)
{
    // Adding our own radius shrinks the agent to a point, which lets Penalty cast rays from the
    // origin.
    AddFrameCircle(ToFrame(position), ToFrameDirection(velocity), radius + m_Radius, weight);
}

void ObstacleAvoidanceQuery::AddCapsuleSegment(const Vector2f& p, const Vector2f& q, const Vector2f& velocity, float radius, float weight)
{
    if (m_CapsuleCount >= kMaxEntries)
        return;
    // Centre, direction and half length stay empty until SampleVelocityAdaptive derives them from
    // p and q.
    m_Capsules[m_CapsuleCount++] = CapsuleSegment{p, q, velocity, Vector2f(), Vector2f(), 0.0f, radius, weight};
}

void ObstacleAvoidanceQuery::AddWallSegment(const Vector3f& worldP, const Vector3f& worldQ)
{
    if (m_WallCount >= kMaxEntries)
        return;
    // The order of the end points tells the sides apart: p (-1, 1) to q (1, 1) faces the agent,
    // while the reverse is dropped unless it is touching.
    Vector2f p = ToFrame(worldP), q = ToFrame(worldQ);
    if (OriginSegmentDistanceSqr(p, q) < kTouchingDistanceSqr)
    {
        // Touching: move the wall out to 0.025 so that it still bounds the samples.
        const Vector2f d = q - p;
        const float len = Length2D(d);
        const Vector2f u = len > 0.00001f ? d * (1.0f / len) : Vector2f(0, 0);
        // The bracket is the wall's signed distance along its normal (-u.y, u.x). For p (-1, 0.01)
        // and q (1, 0.01) it is 0.01, so h = 0.015 moves the wall to 0.025.
        const float h = std::max(0.0f, 0.025f - (-u.y * q.x + u.x * q.y));
        const Vector2f shift = Vector2f(-u.y, u.x) * h;
        p = p + shift;
        q = q + shift;
    }
    else if (Cross2D(p * -1.0f, q - p) < 0.0f)
    {
        return;  // the agent is behind it
    }
    m_Walls[m_WallCount++] = Wall{p, q, kWallTimeDivisor};
}

void ObstacleAvoidanceQuery::AddCapsule(const Vector3f& centre, const Vector3f& extents, const Vector3f& upAxis, const Vector3f& velocity)
{
    const Vector3f localCentre = m_WorldToFrame.MultiplyPoint3(centre);
    const Vector3f localUp = m_WorldToFrame.MultiplyVector3(upAxis);
    const Vector2f v = ToFrameDirection(velocity);
    Vector2f points[2];
    float r = 0.0f;
    const CapsuleFootprint kind = GetCapsuleFootprint(points, &r, localCentre, extents, localUp, 0.0f, m_Height);
    // The kind doubles as the number of points to add. Weight 1 leaves all the avoiding to the
    // agent, as an obstacle does not yield.
    for (int i = 0; i < int(kind); ++i)
        AddFrameCircle(points[i], v, m_Radius + r, 1.0f);
    if (kind == kCapsuleFootprintSegment)
        AddCapsuleSegment(points[0], points[1], v, m_Radius + r, 1.0f);
}

void ObstacleAvoidanceQuery::AddBox(const Vector3f& centre, const Vector3f& extents, const Vector3f& axisX, const Vector3f& axisY,
    const Vector3f& axisZ, const Vector3f& velocity)
{
    Vector3f corners[8];
    GetBoxCorners(corners, m_WorldToFrame.MultiplyPoint3(centre), extents, m_WorldToFrame.MultiplyVector3(axisX),
        m_WorldToFrame.MultiplyVector3(axisY), m_WorldToFrame.MultiplyVector3(axisZ));
    Segment2D pushed[kMaxBoxOutlinePoints];
    Vector2f hull[kMaxBoxOutlinePoints];
    const int n = GetBoxOutlineSegments(pushed, hull, corners, 0.0f, m_Height, m_Radius);
    if (n == 0)
        return;
    const Vector2f v = ToFrameDirection(velocity);
    // Edge k runs from hull point k - 1 to hull point k; its pushed-out copy is pushed[k - 1].
    auto faces = [&](int k) {
        const int prev = (k + n - 1) % n, at = k % n;
        if (OriginSegmentDistanceSqr(pushed[prev].start, pushed[prev].end) < kTouchingDistanceSqr)
            return true;
        return Cross2D(hull[at] - hull[prev], hull[prev] * -1.0f) >= 0.0f;
    };
    for (int k = 0; k < n; ++k)
    {
        const bool facing = faces(k);
        if (facing)
            AddCapsuleSegment(hull[(k + n - 1) % n], hull[k], v, m_Radius, 1.0f);
        // A circle rounds off the corner where either of its two edges faces the agent; corners
        // between two averted edges take up no entry.
        if (facing || faces(k + 1))
            AddFrameCircle(hull[k], v, m_Radius, 1.0f);
    }
}

float ObstacleAvoidanceQuery::Penalty(const Vector2f& v, const Vector2f& current, const Vector2f& desired) const
{
    float tmin = m_Horizon;
    for (int i = 0; i < m_CircleCount; ++i)
    {
        const Circle& c = m_Circles[i];
        // Velocity relative to a blend of ours and the neighbour's. With current (1, 0), the
        // neighbour at (-1, 0) and v (1, 0), w is (2, 0) at weight 1, where the neighbour is taken
        // to hold its course, but (1, 0) at 0.5, where it is expected to do half.
        const Vector2f w = v - (current * (1.0f - c.weight) + c.velocity * c.weight);
        float t0, t1;
        if (!SweepCircle(c.position, c.radius, w, &t0, &t1))
            continue;
        // An overlap from -1 to 3 gives 2 / 3, one from -3 to 1 gives 6, so velocities that leave
        // sooner score better. A circle wholly behind gives a negative time and is ignored below.
        const float t = HitTime(t0, t1);
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }
    for (int i = 0; i < m_CapsuleCount; ++i)
    {
        const CapsuleSegment& s = m_Capsules[i];
        const Vector2f w = v - (current * (1.0f - s.weight) + s.velocity * s.weight);
        float t;
        if (s.halfLength < 0.000001f)
        {
            float t0, t1;
            if (!SweepCircle(s.centre, s.radius, w, &t0, &t1))
                continue;
            t = HitTime(t0, t1);
        }
        else
        {
            float start, end;
            if (!SweepRectangle(s.centre, s.direction, s.halfLength, s.radius, w, &start, &end))
                continue;
            t = HitTime(start, end);
            // Hits near the middle of the segment count half.
            const Vector2f d = s.q - s.p;
            const float lengthSqr = Dot(d, d);
            const float h = lengthSqr > 0.0f ? std::clamp(Dot(w * t - s.p, d) / lengthSqr, 0.0f, 1.0f) : 0.0f;
            const float centred = 1.0f - 2.0f * h;
            // The factor is 1 at either end, 0.625 a quarter of the way along and 0.5 in the
            // middle, which favours passing round an end.
            t *= 0.5f + 0.5f * centred * centred;
        }
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }
    for (int i = 0; i < m_WallCount; ++i)
    {
        const Wall& wall = m_Walls[i];
        const Vector2f e = wall.q - wall.p;
        // Solves v * rayT = p + e * segmentT. Walls stand still, so v is used as it is; a path
        // nearly parallel to the wall is not counted.
        const float denominator = Cross2D(v, e);
        if (std::fabs(denominator) < 0.000001f)
            continue;
        const float rayT = Cross2D(wall.p, e) / denominator;
        const float segmentT = Cross2D(wall.p, v) / denominator;
        if (rayT < 0.0f || segmentT < 0.0f || segmentT > 1.0f)
            continue;
        tmin = std::min(tmin, rayT / wall.timeDivisor);
    }
    // With tmin at the horizon the first term is its weight / 1.1, at immediate contact weight /
    // 0.1; the 0.1 also prevents a division by zero.
    return m_Params.timeOfImpactWeight / (tmin * m_InvHorizon + 0.1f) + m_Params.currentVelocityWeight * Length2D(v - current) * m_InvMaxSpeed +
        m_Params.desiredVelocityWeight * Length2D(v - desired) * m_InvMaxSpeed;
}

int ObstacleAvoidanceQuery::SampleVelocityAdaptive(Vector3f* newVelocity, const Vector3f& velocity, const Vector3f& desiredVelocity,
    const ObstacleAvoidanceParams& params, float desiredSpeed, float horizon)
{
    if (horizon < 0.00001f || (m_CircleCount == 0 && m_WallCount == 0))
    {
        *newVelocity = desiredVelocity;
        return 0;
    }
    *newVelocity = Vector3f(0, 0, 0);
    // The result is already zero, and the division for m_InvMaxSpeed below needs a positive speed.
    if (desiredSpeed < 0.00001f)
        return 0;
    for (int i = 0; i < m_CapsuleCount; ++i)
    {
        CapsuleSegment& s = m_Capsules[i];
        const Vector2f d = s.q - s.p;
        const float len = Length2D(d);
        s.centre = (s.p + s.q) * 0.5f;
        s.direction = len < 0.000001f ? Vector2f(0, 0) : d * (1.0f / len);
        s.halfLength = len < 0.000001f ? 0.0f : len * 0.5f;
    }
    m_Params = params;
    m_Horizon = horizon;
    m_InvHorizon = 1.0f / horizon;
    m_InvMaxSpeed = 1.0f / desiredSpeed;
    const Vector2f current = ToFrameDirection(velocity), desired = ToFrameDirection(desiredVelocity);

    constexpr int kMaxPattern = 1 + 3 * 7;
    Vector2f pattern[kMaxPattern];
    // Clamping keeps count within kMaxPattern, 1 + 3 * 7 = 22.
    const int divisions = std::clamp(int(params.divisions), 1, 7), rings = std::clamp(int(params.rings), 1, 3);
    const float step = 2.0f * float(M_PI) / float(divisions);
    const float start = std::atan2(desired.y, desired.x);
    int count = 0;
    pattern[count++] = Vector2f(0, 0);
    for (int j = 0; j < rings; ++j)
    {
        const float radius = float(rings - j) / float(rings);
        // Rings start on the desired direction, every second one turned by half a step to fill the
        // gaps. With 3 rings the radii are 1, 2/3 and 1/3.
        float angle = start + ((j & 1) ? step * 0.5f : 0.0f);
        for (int i = 0; i < divisions; ++i, angle += step)
            pattern[count++] = Vector2f(std::cos(angle) * radius, std::sin(angle) * radius);
    }

    // The sideways nudge makes two agents meeting head-on pass on different sides.
    Vector2f centre = desired * params.velocityBias + Vector2f(desired.y, -desired.x) * 0.04f;
    // With desired speed 3 and a bias of 0.4 the pattern is centred 1.2 along the desired velocity
    // and has radius 1.8, so it just reaches full speed.
    float sampleRadius = desiredSpeed * (1.0f - params.velocityBias);
    const float limitSqr = (desiredSpeed + 0.001f) * (desiredSpeed + 0.001f);
    int evaluated = 0;
    for (int iteration = 0; iteration < params.depth; ++iteration)
    {
        Vector2f best(0, 0);
        float bestPenalty = FLT_MAX;
        for (int i = 0; i < count; ++i)
        {
            // The first pass swaps the centre sample for the exact desired velocity, so that it
            // can win unchanged. Later passes sample the previous best again as their centre, so
            // refining does not lose it.
            const Vector2f candidate = (iteration == 0 && i == 0) ? desired : centre + pattern[i] * sampleRadius;
            if (Dot(candidate, candidate) > limitSqr)
                continue;
            const float penalty = Penalty(candidate, current, desired);
            ++evaluated;
            if (penalty < bestPenalty)
            {
                bestPenalty = penalty;
                best = candidate;
            }
        }
        centre = best;
        // The next pass searches around the best candidate at half the reach, such as 1.8, 0.9,
        // 0.45.
        sampleRadius *= 0.5f;
    }
    // Back to world space along the frame's x and z axes (the rows of its rotation part).
    const Vector3f xAxis(m_WorldToFrame.Get(0, 0), m_WorldToFrame.Get(0, 1), m_WorldToFrame.Get(0, 2));
    const Vector3f zAxis(m_WorldToFrame.Get(2, 0), m_WorldToFrame.Get(2, 1), m_WorldToFrame.Get(2, 2));
    *newVelocity = xAxis * centre.x + zAxis * centre.y;
    return evaluated;
}
} // namespace Tovan
