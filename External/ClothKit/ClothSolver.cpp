// One step of a cloth actor: ceil(frequency x dt) position-based iterations. Each moves the frame
// a part of the way to the target pose (the particles keeping the inertia scales' share of that
// motion), integrates free particles with Verlet under gravity and the external acceleration,
// then projects the stretch and bending phases, the tethers, the motion and separation
// constraints and the collision shapes, in that order.
#include <algorithm>
#include <cmath>
#include "External/ClothKit/ClothKit.h"
#include "External/ClothKit/Internal/ClothMath.h"

namespace ck
{
using namespace math;

namespace
{
// Stiffness and damping are fractions per tenth of a second, whatever the solver frequency.
const float kStiffnessFrequency = 10.0f;
// Particles slower than the sleep velocity for this long fall asleep.
const float kSleepAfterSeconds = 0.4f;

float PerIteration(float fraction, float iterationDt)
{
    if (fraction >= 1.0f)
        return 1.0f;
    if (fraction <= 0.0f)
        return 0.0f;
    return 1.0f - std::pow(1.0f - fraction, iterationDt * kStiffnessFrequency);
}

inline Vec3 PositionOf(const ClothParticle& p) { return Vec3(p.x, p.y, p.z); }
inline void Store(ClothParticle& p, const Vec3& v)
{
    p.x = v.x;
    p.y = v.y;
    p.z = v.z;
}

// The push that takes a point out of a sphere, or false when it is outside.
bool PushOut(const Vec3& point, const Vec3& centre, float radius, Vec3& push)
{
    const Vec3 d = point - centre;
    const float lengthSquared = Dot(d, d);
    // Written so that a NaN centre or radius pushes nothing.
    if (!(lengthSquared < radius * radius) || lengthSquared == 0.0f)
        return false;
    const float length = std::sqrt(lengthSquared);
    push = d * ((radius - length) / length);
    return true;
}

// The closest sphere along a capsule's axis to the point, radius blended between its ends.
void CapsuleSphere(const ClothCollisionSphere& a, const ClothCollisionSphere& b, const Vec3& point, Vec3& centre, float& radius)
{
    const Vec3 axis = b.pos - a.pos;
    const float lengthSquared = Dot(axis, axis);
    float t = lengthSquared > 0.0f ? Dot(point - a.pos, axis) / lengthSquared : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    centre = a.pos + axis * t;
    radius = a.radius + (b.radius - a.radius) * t;
}

ClothCollisionSphere Blend(const ClothCollisionSphere& a, const ClothCollisionSphere& b, float t)
{
    ClothCollisionSphere s;
    s.pos = a.pos + (b.pos - a.pos) * t;
    s.radius = a.radius + (b.radius - a.radius) * t;
    return s;
}
} // namespace

void Cloth::step(float dt, const Vec3& gravity)
{
    if (m_Sleeping || !(dt > 0.0f) || !std::isfinite(dt))
    {
        m_Pose = m_TargetPose;
        return;
    }
    const uint32_t iterations = clothIterationCount(m_SolverFrequency, dt);
    const float iterationDt = dt / float(iterations);
    const Vec3 acceleration = (m_GravityDisabled ? Vec3() : gravity) + m_ExternalAcceleration;
    const Transform start = m_Pose;
    Transform from = start;
    for (uint32_t k = 0; k < iterations; ++k)
    {
        const float fraction = float(k + 1) / float(iterations);
        const Transform to = k + 1 == iterations ? m_TargetPose : Lerp(start, m_TargetPose, fraction);
        iterate(iterationDt, fraction, from, to, acceleration);
        from = to;
    }
    m_Pose = m_TargetPose;
    // The next step starts where this one ended.
    if (m_MotionMoving)
    {
        m_MotionStart = m_MotionTarget;
        m_MotionMoving = false;
    }
    m_SpheresStart = m_Spheres;
    updateSleep(dt);
}

void Cloth::iterate(float iterationDt, float fraction, const Transform& from, const Transform& to, const Vec3& worldAcceleration)
{
    applyFrameMotion(from, to);
    const Vec3 a = RotateInverse(to.q, worldAcceleration) * (iterationDt * iterationDt);
    const Vec3 keep(1.0f - PerIteration(m_Damping.x, iterationDt), 1.0f - PerIteration(m_Damping.y, iterationDt),
                    1.0f - PerIteration(m_Damping.z, iterationDt));
    ClothParticle* current = m_Current.data();
    ClothParticle* previous = m_Previous.data();
    const size_t n = m_Current.size();
    for (size_t i = 0; i < n; ++i)
    {
        ClothParticle& p = current[i];
        ClothParticle& q = previous[i];
        if (p.invWeight == 0.0f)
        {
            q = p;
            continue;
        }
        const float vx = (p.x - q.x) * keep.x, vy = (p.y - q.y) * keep.y, vz = (p.z - q.z) * keep.z;
        q.x = p.x;
        q.y = p.y;
        q.z = p.z;
        p.x += vx + a.x;
        p.y += vy + a.y;
        p.z += vz + a.z;
    }
    solvePhases(iterationDt);
    solveTethers(iterationDt);
    solveMotion(fraction);
    solveSeparation();
    solveCollisions(fraction);
}

void Cloth::applyFrameMotion(const Transform& from, const Transform& to)
{
    if (SamePose(from, to))
        return;
    // The frame moved from 'from' to 'to': a particle that kept its world place sits at
    // to^-1(from(p)) in the new frame; the inertia scales say how much of that it keeps.
    const Vec3 shift = RotateInverse(to.q, from.p - to.p);
    const Quat turn = Multiply(Conjugate(to.q), from.q);
    const bool turns = !(turn.x == 0.0f && turn.y == 0.0f && turn.z == 0.0f);
    const Vec3 linear = Scale(shift, m_LinearInertia);
    auto move = [&](ClothParticle& particle) {
        const Vec3 p = PositionOf(particle);
        Vec3 moved = p + linear;
        if (turns)
            moved = moved + Scale(Rotate(turn, p) - p, m_AngularInertia);
        Store(particle, moved);
    };
    for (size_t i = 0; i < m_Current.size(); ++i)
        if (m_Current[i].invWeight != 0.0f)
        {
            move(m_Current[i]);
            move(m_Previous[i]);
        }
}

void Cloth::solvePhases(float iterationDt)
{
    ClothParticle* particles = m_Current.data();
    const uint32_t* indices = m_Fabric->m_Indices.data();
    const float* rest = m_Fabric->m_RestLengths.data();
    for (const ClothFabricPhase& phase : m_Fabric->m_Phases)
    {
        const float k = PerIteration(m_StretchConfigs[uint32_t(phase.type)].stiffness, iterationDt);
        if (k <= 0.0f)
            continue;
        const uint32_t end = phase.first + phase.count;
        for (uint32_t c = phase.first; c < end; ++c)
        {
            ClothParticle& a = particles[indices[2 * c]];
            ClothParticle& b = particles[indices[2 * c + 1]];
            const float weights = a.invWeight + b.invWeight;
            const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
            const float lengthSquared = dx * dx + dy * dy + dz * dz;
            if (weights == 0.0f || lengthSquared == 0.0f)
                continue;
            const float length = std::sqrt(lengthSquared);
            const float s = k * (length - rest[c]) / (length * weights);
            const float sa = s * a.invWeight, sb = s * b.invWeight;
            a.x += dx * sa;
            a.y += dy * sa;
            a.z += dz * sa;
            b.x -= dx * sb;
            b.y -= dy * sb;
            b.z -= dz * sb;
        }
    }
}

void Cloth::solveTethers(float iterationDt)
{
    const float k = PerIteration(m_TetherConfig.stiffness, iterationDt);
    if (k <= 0.0f)
        return;
    const std::vector<uint32_t>& particles = m_Fabric->m_TetherParticles;
    const std::vector<uint32_t>& anchors = m_Fabric->m_TetherAnchors;
    const std::vector<float>& lengths = m_Fabric->m_TetherLengths;
    for (size_t t = 0; t < particles.size(); ++t)
    {
        ClothParticle& p = m_Current[particles[t]];
        const ClothParticle& anchor = m_Current[anchors[t]];
        const float limit = lengths[t] * m_TetherConfig.stretchLimit;
        const float dx = p.x - anchor.x, dy = p.y - anchor.y, dz = p.z - anchor.z;
        const float lengthSquared = dx * dx + dy * dy + dz * dz;
        if (lengthSquared <= limit * limit)
            continue;
        const float length = std::sqrt(lengthSquared);
        const float s = k * (length - limit) / length;
        p.x -= dx * s;
        p.y -= dy * s;
        p.z -= dz * s;
    }
}

void Cloth::solveMotion(float fraction)
{
    if (!m_HasMotion)
        return;
    // Only the particles some constraint holds: most of a pinned cloth is free.
    for (uint32_t i : m_MotionHeld)
    {
        const ClothMotionConstraint& a = m_MotionStart[i];
        const ClothMotionConstraint& b = m_MotionTarget[i];
        const Vec3 centre = a.pos + (b.pos - a.pos) * fraction;
        // Unconstrained radii stay unconstrained: a blend towards the largest float is not finite.
        const float radius = (a.radius == b.radius) ? b.radius : a.radius + (b.radius - a.radius) * fraction;
        ClothParticle& p = m_Current[i];
        if (radius <= 0.0f)
        {
            Store(p, centre);
            continue;
        }
        const Vec3 d = PositionOf(p) - centre;
        const float lengthSquared = Dot(d, d);
        if (!(radius * radius < lengthSquared))
            continue;
        Store(p, centre + d * (radius / std::sqrt(lengthSquared)));
    }
}

void Cloth::solveSeparation()
{
    if (!m_HasSeparation)
        return;
    for (size_t i = 0; i < m_Current.size(); ++i)
    {
        ClothParticle& p = m_Current[i];
        Vec3 push;
        if (p.invWeight != 0.0f && PushOut(PositionOf(p), m_Separation[i].pos, m_Separation[i].radius, push))
            Store(p, PositionOf(p) + push);
    }
}

void Cloth::solveCollisions(float fraction)
{
    if (m_Spheres.empty())
        return;
    std::vector<ClothCollisionSphere>& spheres = m_SpheresNow;
    spheres.resize(m_Spheres.size());
    for (size_t s = 0; s < spheres.size(); ++s)
        spheres[s] = Blend(m_SpheresStart[s], m_Spheres[s], fraction);
    // The deepest push of any sphere or capsule for a point, or false.
    auto contact = [&](const Vec3& point, Vec3& push) {
        bool touched = false;
        Vec3 p = point;
        for (const ClothCollisionSphere& sphere : spheres)
        {
            Vec3 out;
            if (PushOut(p, sphere.pos, sphere.radius, out))
            {
                p = p + out;
                touched = true;
            }
        }
        for (size_t c = 0; c + 1 < m_Capsules.size(); c += 2)
        {
            Vec3 centre, out;
            float radius;
            CapsuleSphere(spheres[m_Capsules[c]], spheres[m_Capsules[c + 1]], p, centre, radius);
            if (PushOut(p, centre, radius, out))
            {
                p = p + out;
                touched = true;
            }
        }
        push = p - point;
        return touched;
    };
    // Every sphere and capsule lies inside the box around the spheres: points outside it touch nothing.
    Vec3 low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
    for (const ClothCollisionSphere& sphere : spheres)
    {
        low = Vec3(std::min(low.x, sphere.pos.x - sphere.radius), std::min(low.y, sphere.pos.y - sphere.radius), std::min(low.z, sphere.pos.z - sphere.radius));
        high = Vec3(std::max(high.x, sphere.pos.x + sphere.radius), std::max(high.y, sphere.pos.y + sphere.radius), std::max(high.z, sphere.pos.z + sphere.radius));
    }
    auto outside = [&](const ClothParticle& p) {
        return p.x < low.x || p.x > high.x || p.y < low.y || p.y > high.y || p.z < low.z || p.z > high.z;
    };
    for (size_t i = 0; i < m_Current.size(); ++i)
    {
        ClothParticle& particle = m_Current[i];
        Vec3 push;
        if (particle.invWeight == 0.0f || outside(particle) || !contact(PositionOf(particle), push))
            continue;
        // Friction takes back part of the step's motion along the surface.
        const Vec3 normal = Normalised(push);
        const Vec3 motion = PositionOf(particle) + push - PositionOf(m_Previous[i]);
        const Vec3 tangent = motion - normal * Dot(motion, normal);
        Store(particle, PositionOf(particle) + push - tangent * m_Friction);
    }
    // A virtual particle's push is shared by its three particles by weight and inverse weight.
    for (size_t v = 0; v + 3 < m_VirtualIndices.size(); v += 4)
    {
        ClothParticle* corner[3] = {&m_Current[m_VirtualIndices[v]], &m_Current[m_VirtualIndices[v + 1]], &m_Current[m_VirtualIndices[v + 2]]};
        const Vec3 w = m_VirtualWeights[m_VirtualIndices[v + 3]];
        const float weights[3] = {w.x, w.y, w.z};
        Vec3 point;
        float norm = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            point = point + PositionOf(*corner[k]) * weights[k];
            norm += weights[k] * weights[k] * corner[k]->invWeight;
        }
        Vec3 push;
        if (norm <= 0.0f || !contact(point, push))
            continue;
        for (int k = 0; k < 3; ++k)
            Store(*corner[k], PositionOf(*corner[k]) + push * (weights[k] * corner[k]->invWeight / norm));
    }
}

void Cloth::updateSleep(float dt)
{
    // No velocity is below 0: such a cloth never sleeps by itself.
    if (m_SleepVelocity <= 0.0f)
    {
        m_StillTime = 0.0f;
        return;
    }
    float fastestSquared = 0.0f;
    for (size_t i = 0; i < m_Current.size(); ++i)
    {
        if (m_Current[i].invWeight == 0.0f)
            continue;
        const Vec3 d = PositionOf(m_Current[i]) - PositionOf(m_Previous[i]);
        fastestSquared = std::max(fastestSquared, Dot(d, d));
    }
    const uint32_t iterations = clothIterationCount(m_SolverFrequency, dt);
    const float iterationDt = dt / float(iterations);
    const float limit = m_SleepVelocity * iterationDt;
    if (fastestSquared < limit * limit)
    {
        m_StillTime += dt;
        if (m_StillTime >= kSleepAfterSeconds)
            m_Sleeping = true;
    }
    else
        m_StillTime = 0.0f;
}
} // namespace ck
