// The box around a system's particles, measured from the particles or, for a system whose course
// is predictable, worked out from its settings; whether it is predictable; and how many particles
// it can have alive at once, for reserving the buffer up front.
#include <algorithm>
#include <cmath>
#include <limits>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Rendering/ParticleRendererSettings.h"
#include "Modules/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/MinMaxAABB.h"

namespace
{

// The extremes of a curve, in a form scalar code can read by name instead of by SIMD lane.
struct Range
{
    float min, max;
};

// FindMinMax answers in a vector whose lane 0 is the minimum and lane 1 the maximum; the other two
// lanes are dropped.
Range RangeOf(const MinMaxCurve& curve)
{
    // _mm_store_ps faults on an address that is not a multiple of 16, hence the alignment.
    alignas(16) float r[4];
    _mm_store_ps(r, curve.FindMinMax());
    return Range{r[0], r[1]};
}

float MaxOf(const MinMaxCurve& curve)
{
    return RangeOf(curve).max;
}

// Moves each of the six faces outward by `amount`, so every side length grows by twice that.
void Grow(MinMaxAABB& box, float amount)
{
    box.m_Min = box.m_Min - Vector3f(amount, amount, amount);
    box.m_Max = box.m_Max + Vector3f(amount, amount, amount);
}

// Copies the last particle into the slots up to the next multiple of 4, so that four-wide loops
// over the padded count see real values.
void PadToGroup(ParticleSystemParticles& particles)
{
    const size_t n = particles.GetCount();
    // With no particles there is no last one to copy: data[n - 1] would wrap around and read
    // outside the channel.
    if (n == 0)
        return;
    // For 5 particles this gives 8, and slots 5 to 7 receive copies of slot 4. The buffer must
    // have room up to this count, as the slots past the particle count are written. Because the
    // copies repeat a real particle, a minimum or maximum taken over the padded count stays the
    // same.
    const size_t padded = RoundUpParticleCount(n, 4);
    const bool size3D = particles.UsesSize3D();
    const bool rotation3D = particles.UsesRotation3D();
    ParticleChannel channels[kParticleChannelCount];
    int used = 0;
    // Relies on the enum order: each channel from the X position to the Z animated velocity is
    // padded, so a channel inserted between them joins in.
    for (int c = kParticlePositionX; c <= kParticleAnimatedVelocityZ; ++c)
        channels[used++] = ParticleChannel(c);
    channels[used++] = kParticleStartSizeX;
    // Optional channels are touched only when the buffer says it uses them; the same holds for the
    // current sizes and the extra rotation axes below.
    if (size3D)
    {
        channels[used++] = kParticleStartSizeY;
        channels[used++] = kParticleStartSizeZ;
    }
    if (particles.UsesSize())
    {
        channels[used++] = kParticleSizeX;
        if (size3D)
        {
            channels[used++] = kParticleSizeY;
            channels[used++] = kParticleSizeZ;
        }
    }
    channels[used++] = kParticleRotationZ;
    if (rotation3D)
    {
        channels[used++] = kParticleRotationX;
        channels[used++] = kParticleRotationY;
    }
    channels[used++] = kParticleAge;
    for (int k = 0; k < used; ++k)
    {
        float* data = particles.Channel(channels[k]);
        for (size_t i = n; i < padded; ++i)
            data[i] = data[n - 1];
    }
}

// Folds the vector twice: first against itself with its halves swapped, then with neighbours
// swapped. For (4, 1, 3, 2) the first step gives (3, 1, 3, 1) and the second leaves 1 in lane 0.
float HorizontalMin(__m128 v)
{
    v = _mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(_mm_min_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1))));
}

float HorizontalMax(__m128 v)
{
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 0, 3, 2)));
    return _mm_cvtss_f32(_mm_max_ps(v, _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 3, 0, 1))));
}

// The box of the positions of a padded count of particles (a multiple of 4), four at a time.
MinMaxAABB PositionBounds(const float* px, const float* py, const float* pz, size_t padded)
{
    // Starting from an inverted infinite box lets the first group replace every bound without a
    // special case. A count of 0 would return that inverted box.
    const float inf = std::numeric_limits<float>::infinity();
    __m128 minX = _mm_set1_ps(inf), minY = minX, minZ = minX;
    __m128 maxX = _mm_set1_ps(-inf), maxY = maxX, maxZ = maxX;
    for (size_t i = 0; i < padded; i += 4)
    {
        // These are aligned loads, so the channels must start on 16-byte boundaries, and the last
        // group reads the slots that PadToGroup filled.
        const __m128 x = _mm_load_ps(px + i), y = _mm_load_ps(py + i), z = _mm_load_ps(pz + i);
        minX = _mm_min_ps(minX, x);
        minY = _mm_min_ps(minY, y);
        minZ = _mm_min_ps(minZ, z);
        maxX = _mm_max_ps(maxX, x);
        maxY = _mm_max_ps(maxY, y);
        maxZ = _mm_max_ps(maxZ, z);
    }
    return MinMaxAABB(Vector3f(HorizontalMin(minX), HorizontalMin(minY), HorizontalMin(minZ)),
        Vector3f(HorizontalMax(maxX), HorizontalMax(maxY), HorizontalMax(maxZ)));
}

// The velocity and force modules move particles by up to their displacement boxes (each around
// 0): added corner to corner, so the running box grows by each.
void AddModuleDisplacements(MinMaxAABB& box, const ParticleSystemModules& m, const Matrix4x4f& worldToLocal, float lifetime)
{
    MinMaxAABB moved;
    if (m.m_VelocityModule.GetEnabled())
    {
        m.m_VelocityModule.CalculateBounds(moved, worldToLocal, lifetime);
        // Encapsulating the shifted box, rather than assigning it, keeps the unshifted one inside
        // as well. A box from 0 to 10 on an axis with a displacement of -2 to 3 becomes -2 to 13.
        box.Encapsulate(MinMaxAABB(box.m_Min + moved.m_Min, box.m_Max + moved.m_Max));
    }
    if (m.m_ForceModule.GetEnabled())
    {
        m.m_ForceModule.CalculateBounds(moved, worldToLocal, lifetime);
        box.Encapsulate(MinMaxAABB(box.m_Min + moved.m_Min, box.m_Max + moved.m_Max));
    }
}

// Largest start size a particle can have.
float StartSizeMargin(const InitialModule& initial, bool size3D)
{
    float m = MaxOf(initial.startSize);
    if (size3D)
        m = std::max({m, MaxOf(initial.startSizeY), MaxOf(initial.startSizeZ)});
    return m;
}
} // namespace

// Stores the box in the space the particles live in: world space when moveWithTransform is 1,
// otherwise the emitter's local space, which GetWorldBounds converts on demand. Either path first
// finds a box around the particle centres, with any stretch, and the shared end then widens it by
// particle size and pivot. The matrices and emitter scale in m_State must be current before the
// call.
void ParticleSystem::UpdateBounds()
{
    ParticleSystemParticles& particles = *m_Shared.particles;
    const ParticleSystemModules& m = *m_Shared.modules;
    const InitialModule& initial = m.m_InitialModule;
    const bool world = m_Settings.moveWithTransform == 1;
    const ParticleSystemRenderer* renderer = GetRenderer();
    // Without a renderer the mode is 0. The stretch and mesh branches below use `renderer`
    // unchecked, so they depend on their mode constants being other than 0.
    const uint32_t renderMode = renderer != nullptr ? renderer->GetRenderMode() : 0;
    const size_t n = particles.GetCount();
    PadToGroup(particles);

    // An empty system gets a tiny box at the emitter, read from the translation column in world
    // space or the origin in local space. Going on would fold no positions and store infinite
    // bounds.
    if (n == 0)
    {
        const Vector3f centre = world ? Vector3f(m_State.localToWorld.Get(0, 3), m_State.localToWorld.Get(1, 3), m_State.localToWorld.Get(2, 3))
                                      : Vector3f(0.0f, 0.0f, 0.0f);
        MinMaxAABB box(centre, centre);
        Grow(box, 0.00001f);
        m_State.boundsMin = box.m_Min;
        m_State.boundsMax = box.m_Max;
        return;
    }

    const float inf = std::numeric_limits<float>::infinity();
    MinMaxAABB box(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
    // The predicted box covers a particle's whole possible course, so it does not depend on where
    // the particles are now. Once the prediction is invalidated, the positions are measured
    // instead.
    if (m_State.supportsProcedural && !m_State.proceduralInvalidated)
    {
        const float lifetime = MaxOf(initial.startLifetime);
        const Range speed = RangeOf(initial.startSpeed);
        // Particles are taken to leave the origin along local z. A lifetime of 5 with speeds from
        // 1 to 3 puts the ends at 5 and 15; a negative minimum speed puts the near end behind the
        // emitter.
        float nearDistance = lifetime * speed.min;
        float farDistance = lifetime * speed.max;
        box = MinMaxAABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
        box.Encapsulate(Vector3f(0.0f, 0.0f, nearDistance));
        box.Encapsulate(Vector3f(0.0f, 0.0f, farDistance));
        if (m.m_ShapeModule.GetEnabled())
            m.m_ShapeModule.CalculateBounds(box, m_State.emitterScale, nearDistance, farDistance);
        // The distance fallen from rest over a full life, half of acceleration times time squared:
        // a lifetime of 2, a modifier of 1 and a gravity of -9.81 give -19.62. The scalar is
        // enough because DetermineSupportsProcedural refuses an enabled initial module whose
        // modifier is not constant.
        Vector3f g = initial.GetGravity() * (0.5f * lifetime * lifetime * initial.gravityModifier.GetScalar());
        if (!world)
            g = m_State.worldToLocal.MultiplyVector3(g);
        // Only the side gravity pulls towards is extended. The opposite side stays, since young
        // particles have hardly fallen yet.
        box.m_Max = box.m_Max + Vector3f(std::max(g.x, 0.0f), std::max(g.y, 0.0f), std::max(g.z, 0.0f));
        box.m_Min = box.m_Min + Vector3f(std::min(g.x, 0.0f), std::min(g.y, 0.0f), std::min(g.z, 0.0f));
        AddModuleDisplacements(box, m, m_State.worldToLocal, lifetime);
        if (renderMode == kParticleRenderModeStretch)
        {
            const float size = MaxOf(initial.size3D ? initial.startSizeY : initial.startSize);
            float stretch = speed.max * renderer->GetVelocityScale();
            // A particle that does not move has no direction to stretch along, so the length part
            // counts only above a tiny speed.
            if (speed.max > 0.000001f)
                stretch += std::fabs(renderer->GetLengthScale()) * size;
            Grow(box, stretch);
        }
    }
    else
    {
        const float* px = particles.Channel(kParticlePositionX);
        const float* py = particles.Channel(kParticlePositionY);
        const float* pz = particles.Channel(kParticlePositionZ);
        box = PositionBounds(px, py, pz, RoundUpParticleCount(n, 4));
        if (renderMode == kParticleRenderModeStretch)
        {
            const float lengthScale = renderer->GetLengthScale();
            const float velocityScale = renderer->GetVelocityScale();
            const float* size = particles.Channel(kParticleStartSizeX);
            for (size_t i = 0; i < n; ++i)
            {
                const Vector3f v(particles.Channel(kParticleVelocityX)[i] + particles.Channel(kParticleAnimatedVelocityX)[i],
                    particles.Channel(kParticleVelocityY)[i] + particles.Channel(kParticleAnimatedVelocityY)[i],
                    particles.Channel(kParticleVelocityZ)[i] + particles.Channel(kParticleAnimatedVelocityZ)[i]);
                const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
                // The length part needs a unit direction; a nearly still particle gets 0 here,
                // which avoids dividing by zero and leaves only the velocity part.
                const float inverseLength = squared > 1e-30f ? 1.0f / std::sqrt(squared) : 0.0f;
                // Folds both parts into one factor on v. With a speed of 4, size 0.5, length scale
                // 2 and velocity scale 0.1, k is 0.25 + 0.1 = 0.35, so the tail lies 1.4 behind
                // the particle. The head is already in the box.
                const float k = lengthScale * size[i] * inverseLength + velocityScale;
                box.Encapsulate(Vector3f(px[i], py[i], pz[i]) - v * k);
            }
        }
        // The ring length must not be 0, because the head index below is taken modulo it.
        if (m.m_TrailModule.GetEnabled() && particles.UsesTrails() && particles.GetTrailRingLength() != 0)
        {
            // The trail rows may number fewer than the particles, so the smaller count bounds the
            // walk.
            const size_t rows = std::min(n, particles.GetTrailRows());
            for (size_t i = 0; i < rows; ++i)
            {
                if (particles.TrailCounts()[i] == 0)
                    continue;
                const ParticleTrailRecord& r = particles.TrailRow(i)[particles.TrailHeads()[i] % particles.GetTrailRingLength()];
                box.Encapsulate(Vector3f(r.x, r.y, r.z));
            }
        }
    }

    float margin = 0.71f * StartSizeMargin(initial, particles.UsesSize3D());
    // The start size alone would miss particles that have grown since, so the largest size kept in
    // the state can raise the margin.
    margin = std::max(margin, m_State.maxSize);
    // A mesh extent of 0 is passed over, as multiplying by it would wipe out the margin.
    if (renderMode == kParticleRenderModeMesh && renderer->GetMaxMeshExtent() != 0.0f)
        margin *= renderer->GetMaxMeshExtent();
    // A local box is scaled later, when GetWorldBounds transforms it. A world box is returned as
    // it is, so its margin must take the scale here, by the largest axis.
    if (world)
        margin *= std::max({m_State.emitterScale.x, m_State.emitterScale.y, m_State.emitterScale.z});
    Grow(box, margin);
    if (renderer != nullptr)
    {
        const Vector3f& pivot = renderer->GetPivot();
        Grow(box, std::max({std::fabs(pivot.x), std::fabs(pivot.y), std::fabs(pivot.z)}));
    }
    m_State.boundsMin = box.m_Min;
    m_State.boundsMax = box.m_Max;
}

// Reads what the last UpdateBounds stored. A local box still follows the emitter between updates,
// because the current matrix is applied on each call.
AABB ParticleSystem::GetWorldBounds() const
{
    // Turns the two corners into a centre and half sizes: from 2 to 6 on an axis gives centre 4
    // and extent 2.
    const AABB local((m_State.boundsMin + m_State.boundsMax) * 0.5f, (m_State.boundsMax - m_State.boundsMin) * 0.5f);
    if (m_Settings.moveWithTransform == 1)
        return local;
    return TransformAABB(local, m_State.localToWorld);
}

// Each test rules out something that the closed form in UpdateBounds cannot express. A new module
// or curve mode that makes a particle's course depend on more than its own age needs a test here
// too.
bool ParticleSystem::DetermineSupportsProcedural() const
{
    const ParticleSystemModules& m = *m_Shared.modules;
    // Emission over distance depends on how the emitter travels, which the settings alone cannot
    // tell. Any simulation space other than 0 is refused, not just world space.
    if (m_Settings.moveWithTransform != 0 || m.m_EmissionModule.m_RateOverDistance.GetScalar() != 0.0f)
        return false;
    const bool worldDependent = m.m_ExternalForcesModule.GetEnabled() || m.m_ClampVelocityModule.GetEnabled() || m.m_RotationBySpeedModule.GetEnabled()
        || m.m_CollisionModule.GetEnabled() || m.m_TriggerModule.GetEnabled() || m.m_SubModule.GetEnabled() || m.m_NoiseModule.GetEnabled()
        || m.m_TrailModule.GetEnabled();
    if (worldDependent)
        return false;
    if (m.m_InitialModule.GetEnabled() && m.m_InitialModule.gravityModifier.GetMode() != kCurveModeConstant)
        return false;
    const ShapeModule& shape = m.m_ShapeModule;
    if (shape.GetEnabled() && (shape.radius.mode != kModeRandom || shape.arc.mode != kModeRandom))
        return false;
    if (m.m_VelocityModule.GetEnabled() && !m.m_VelocityModule.SupportsProcedural())
        return false;
    return !m.m_ForceModule.GetEnabled() || m.m_ForceModule.SupportsProcedural();
}

// Adds the steady emission alive within one lifetime to the heaviest cluster of bursts within one
// lifetime. maxNumParticles is not applied here; ReserveParticleCapacity does that.
uint64_t ParticleSystem::EstimateMaxParticles() const
{
    const ParticleSystemModules& m = *m_Shared.modules;
    const float lifetime = MaxOf(m.m_InitialModule.startLifetime);
    const EmissionModule& emission = m.m_EmissionModule;
    const double rate = double(MaxOf(emission.m_RateOverTime)) + double(MaxOf(emission.m_RateOverDistance));
    // NaN, negative or huge products count through the checked conversion and stay bounded.
    const double product = double(lifetime) * rate;
    uint64_t continuous = CountFromFloat(std::nearbyint(product));
    // Rounding to nearest may have gone down, so this makes it a ceiling: 12.3 becomes 12 and then
    // 13, while 12.7 is already 13. The upper check keeps a saturated count from being raised
    // further.
    if (double(continuous) < product && continuous < UINT32_MAX)
        ++continuous;

    uint64_t bursts = 0;
    const int used = emission.GetBurstsInUse();
    for (int i = 0; i < used; ++i)
    {
        uint64_t sum = 0;
        // Slides a window one lifetime long over the bursts, starting at each in turn. It stops at
        // the first burst outside, so the bursts must be sorted by time. With a lifetime of 2 and
        // bursts of 10, 20 and 30 at times 0, 1 and 2.5, the windows hold 30, 50 and 30, and 50 is
        // kept.
        for (int j = i; j < used && emission.m_Bursts[j].time <= emission.m_Bursts[i].time + lifetime; ++j)
            sum += CountFromFloat(MaxOf(emission.m_Bursts[j].countCurve));
        bursts = std::max(bursts, sum);
    }
    return continuous + bursts;
}

bool ParticleSystem::ReserveParticleCapacity()
{
    const int32_t maximum = m_Shared.modules->m_InitialModule.maxNumParticles;
    const uint64_t limit = std::min<uint64_t>(uint64_t(int64_t(maximum)), kMaxReservedParticles);
    // The smallest of the estimate, the system's own maximum and the fixed cap wins: an estimate
    // of 80000 with a maximum of 1000 reserves 1000, and with a maximum of 200000 it reserves
    // 50000.
    const uint64_t count = std::min(EstimateMaxParticles(), limit);
    if (m_Shared.particles->TryReserve(size_t(count)))
        return true;
    ErrorStringFormat("Particle System could not allocate room for %llu particles.", (unsigned long long)count);
    return false;
}
