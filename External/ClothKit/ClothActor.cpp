// A cloth actor's state and setters: particles, poses, constraint sets, colliders, virtual
// particles, sleep and bounds. The step itself is in ClothSolver.cpp.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "External/ClothKit/ClothKit.h"
#include "External/ClothKit/Internal/ClothMath.h"

namespace ck
{
using namespace math;

namespace
{
// A motion constraint of this radius (the largest float) holds nothing.
const float kUnconstrainedRadius = 3.4028235e38f;

// Compares raw bytes, so b must hold at least as many records as a. It lets a caller resend an
// unchanged set without waking a sleeping cloth or starting a new blend.
template<class T>
bool SameRecords(const std::vector<T>& a, const T* b)
{
    return std::memcmp(a.data(), b, a.size() * sizeof(T)) == 0;
}
} // namespace

// Takes one reference on the fabric, which release() gives back; the destructor does not. The
// particle array must hold one entry per fabric particle. Previous positions start equal to the
// current ones, so the cloth begins at rest.
Cloth::Cloth(ClothFabric& fabric, const Transform& pose, const ClothParticle* particles, uint32_t flags)
    : m_Fabric(&fabric), m_Pose(pose), m_TargetPose(pose), m_Flags(flags)
{
    ++fabric.m_References;
    m_Current.assign(particles, particles + fabric.getNbParticles());
    m_Previous = m_Current;
}

Cloth::~Cloth() = default;

Cloth* createCloth(const Transform& globalPose, ClothFabric& fabric, const ClothParticle* particles, uint32_t flags)
{
    if (particles == nullptr || fabric.getNbParticles() == 0 || !globalPose.isValid())
        return nullptr;
    return new Cloth(fabric, globalPose, particles, flags);
}

// The scene keeps a plain pointer to the actor, so the actor has to leave it before the memory
// goes.
void Cloth::release()
{
    if (m_Scene != nullptr)
        m_Scene->removeActor(*this);
    m_Fabric->release();
    delete this;
}

void Cloth::setParticles(const ClothParticle* current, const ClothParticle* previous)
{
    if (current == nullptr)
        return;
    std::copy(current, current + m_Current.size(), m_Current.begin());
    // Velocity is the difference between current and previous positions, so using the same source
    // for both stops the particles.
    const ClothParticle* source = previous != nullptr ? previous : current;
    std::copy(source, source + m_Previous.size(), m_Previous.begin());
}

// The pointers lead straight into the actor's arrays, which keep their size after construction.
// Later steps and setParticles change the values behind them.
bool Cloth::lockParticleData(ClothParticleData& out) const
{
    out.particles = m_Current.data();
    out.previousParticles = m_Previous.data();
    return true;
}

void Cloth::setGlobalPose(const Transform& pose)
{
    if (!pose.isValid())
        return;
    // Moving both poses together makes this a teleport: the next step finds no frame travel to
    // pass on to the particles. It does not wake the cloth.
    m_Pose = pose;
    m_TargetPose = pose;
}

void Cloth::setTargetPose(const Transform& pose)
{
    if (!pose.isValid())
        return;
    // Has to compare before the target is overwritten. A sleeping cloth is not solved; its step
    // just jumps to the target pose.
    wakeIfChanged(!SamePose(pose, m_TargetPose));
    m_TargetPose = pose;
}

void Cloth::setSolverFrequency(float frequency)
{
    if (std::isfinite(frequency) && frequency >= 1.0f)
        m_SolverFrequency = frequency;
}

void Cloth::setMotionConstraints(const ClothMotionConstraint* constraints)
{
    if (constraints == nullptr)
    {
        m_HasMotion = false;
        m_MotionMoving = false;
        m_MotionStart.clear();
        m_MotionTarget.clear();
        m_MotionHeld.clear();
        return;
    }
    const size_t n = m_Current.size();
    if (!m_HasMotion)
    {
        m_MotionTarget.assign(constraints, constraints + n);
        // With no earlier set to blend from, start equals target and the constraints hold fully
        // from the first iteration.
        m_MotionStart = m_MotionTarget;
        m_HasMotion = true;
        wakeIfChanged(true);
    }
    else if (!SameRecords(m_MotionTarget, constraints))
    {
        wakeIfChanged(true);
        // The old target becomes the start of the blend without a copy, and the old start's
        // storage is then refilled with the new target.
        m_MotionStart.swap(m_MotionTarget);
        m_MotionTarget.assign(constraints, constraints + n);
        m_MotionMoving = true;
    }
    // The solver visits only the listed particles. One held in either set is listed, because its
    // blended radius can still bind during the coming step.
    m_MotionHeld.clear();
    for (size_t i = 0; i < n; ++i)
        if (m_MotionStart[i].radius < kUnconstrainedRadius || m_MotionTarget[i].radius < kUnconstrainedRadius)
            m_MotionHeld.push_back(uint32_t(i));
}

bool Cloth::getMotionConstraints(ClothMotionConstraint* out) const
{
    if (!m_HasMotion || out == nullptr)
        return false;
    // Gives the target set, even while the solver has yet to blend to it; out needs room for one
    // record per particle.
    std::copy(m_MotionTarget.begin(), m_MotionTarget.end(), out);
    return true;
}

// Unlike motion constraints, a new set applies in full at the next iteration and does not wake the
// cloth.
void Cloth::setSeparationConstraints(const ClothSeparationConstraint* constraints)
{
    m_HasSeparation = constraints != nullptr;
    if (constraints == nullptr)
        m_Separation.clear();
    else
        m_Separation.assign(constraints, constraints + m_Current.size());
}

bool Cloth::getSeparationConstraints(ClothSeparationConstraint* out) const
{
    if (!m_HasSeparation || out == nullptr)
        return false;
    std::copy(m_Separation.begin(), m_Separation.end(), out);
    return true;
}

void Cloth::clearInterpolation()
{
    m_MotionStart = m_MotionTarget;
    m_MotionMoving = false;
    // The start set no longer counts, so particles that only it held drop off the list.
    m_MotionHeld.clear();
    for (size_t i = 0; i < m_MotionTarget.size(); ++i)
        if (m_MotionTarget[i].radius < kUnconstrainedRadius)
            m_MotionHeld.push_back(uint32_t(i));
    m_SpheresStart = m_Spheres;
}

void Cloth::setCollisionSpheres(const ClothCollisionSphere* spheres, uint32_t count)
{
    if (spheres == nullptr)
        count = 0;
    // A set of the same size moves from the old one during the next step; another set starts at once.
    const bool sameSet = count == m_Spheres.size();
    m_Spheres.assign(spheres, spheres + count);
    if (!sameSet)
        m_SpheresStart = m_Spheres;
    else
        m_SpheresStart.resize(count);
    // Capsules refer to spheres by index, so those naming a sphere beyond the new count are
    // dropped. With 2 spheres left, pairs (0,1) and (1,2) shrink to (0,1). Packing in place works
    // because kept never passes i.
    size_t kept = 0;
    for (size_t i = 0; i + 1 < m_Capsules.size(); i += 2)
        if (m_Capsules[i] < count && m_Capsules[i + 1] < count)
        {
            m_Capsules[kept++] = m_Capsules[i];
            m_Capsules[kept++] = m_Capsules[i + 1];
        }
    m_Capsules.resize(kept);
}

bool Cloth::addCollisionCapsule(uint32_t first, uint32_t second)
{
    if (first >= m_Spheres.size() || second >= m_Spheres.size())
        return false;
    m_Capsules.push_back(first);
    m_Capsules.push_back(second);
    return true;
}

void Cloth::setVirtualParticles(uint32_t count, const uint32_t* indices, uint32_t weightCount, const Vec3* weights)
{
    m_VirtualIndices.clear();
    // The table is filled before the entries are checked against its size. Without weights it is
    // empty, so every entry fails the check and is dropped.
    m_VirtualWeights.assign(weights != nullptr ? weights : nullptr, weights != nullptr ? weights + weightCount : nullptr);
    if (indices == nullptr)
        return;
    const uint32_t particles = getNbParticles();
    m_VirtualIndices.reserve(size_t(count) * 4);
    for (uint32_t v = 0; v < count; ++v)
    {
        const uint32_t* entry = indices + size_t(v) * 4;
        if (entry[0] < particles && entry[1] < particles && entry[2] < particles && entry[3] < m_VirtualWeights.size())
            m_VirtualIndices.insert(m_VirtualIndices.end(), entry, entry + 4);
    }
}

void Cloth::putToSleep()
{
    m_Sleeping = true;
    // While this is set, wakeIfChanged leaves the cloth asleep; wakeUp clears it.
    m_SleepForced = true;
}

void Cloth::wakeUp()
{
    m_Sleeping = false;
    m_SleepForced = false;
    m_StillTime = 0.0f;
}

void Cloth::wakeIfChanged(bool changed)
{
    if (changed && m_Sleeping && !m_SleepForced)
    {
        m_Sleeping = false;
        // Without this reset the still time would already be past the sleep threshold, and one
        // slow step would send the cloth back to sleep.
        m_StillTime = 0.0f;
    }
}

ClothBounds Cloth::getWorldBounds(float inflation) const
{
    ClothBounds bounds;
    if (m_Current.empty())
    {
        // With no particles the box shrinks to the pose's origin instead of keeping infinite
        // limits.
        bounds.minimum = bounds.maximum = m_Pose.p;
        return bounds;
    }
    Vec3 low(INFINITY, INFINITY, INFINITY), high(-INFINITY, -INFINITY, -INFINITY);
    for (const ClothParticle& particle : m_Current)
    {
        const Vec3 p = TransformPoint(m_Pose, Vec3(particle.x, particle.y, particle.z));
        low = Vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = Vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
    }
    const Vec3 centre = (low + high) * 0.5f;
    // The half-size is scaled, not the corners. On an axis from 0 to 2 with inflation 1.5, the
    // centre is 1 and the extent 1.5, giving -0.5 to 2.5.
    const Vec3 extent = (high - low) * (0.5f * inflation);
    bounds.minimum = centre - extent;
    bounds.maximum = centre + extent;
    return bounds;
}

uint32_t clothIterationCount(float frequency, float dt)
{
    // Rounding up keeps each iteration no longer than the solver period, until the cap applies: 60
    // per second over 0.02 s is 1.2, so 2 iterations of 0.01 s.
    const float count = std::ceil(frequency * dt);
    // NaN, negative and absurd counts step once: a float beyond the range is no loop bound.
    if (!(count >= 1.0f))
        return 1;
    return count > 100000.0f ? 100000u : uint32_t(count);
}
} // namespace ck
