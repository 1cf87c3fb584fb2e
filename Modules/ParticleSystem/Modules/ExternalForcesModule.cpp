/*
 * Turns wind zones into velocity changes, four particles at a time. GatherWindZones copies the
 * zones into a temporary array with each strength already worked out for one moment, Update reads
 * that array for a range of particles, and ReleaseWindZones frees it. The snapshot must therefore
 * outlive every Update that uses it. Update brings each zone into the particles' space and hands
 * it to the directional or the spherical loop.
 */
#include "Modules/ParticleSystem/Modules/ExternalForcesModule.h"
#include <cfloat>
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Modules/CurvePropertyRows.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Modules/ParticleSystem/Modules/WindZoneList.h"
#include "Runtime/Geometry/BoundsOverlap.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
// `force` already holds strength, multiplier and step time per lane. `d` is not normalised, so its
// length scales the push.
void AddDirectional(ParticleSystemParticles& particles, size_t begin, size_t end, const Vector3f& d, __m128 force)
{
    const __m128 dir[3] = {_mm_set1_ps(d.x), _mm_set1_ps(d.y), _mm_set1_ps(d.z)};
    for (int axis = 0; axis < 3; ++axis)
    {
        float* v = particles.Channel(ParticleChannel(kParticleVelocityX + axis));
        const __m128 gain = _mm_mul_ps(dir[axis], force);
        // Aligned loads and stores need `begin` on a multiple of four. The last group may pass
        // `end`: with an end of 10 it also writes lanes 10 and 11, so the channels must have room
        // up to the next multiple of four.
        for (size_t i = begin; i < end; i += 4)
            _mm_store_ps(v + i, _mm_add_ps(_mm_load_ps(v + i), gain));
    }
}

// Pulls along the unit vector to the centre with the weight 1 - (distance / radius)^2. At radius
// 10, a particle 5 away gets 0.75 of the force, and one 10 or more away gets nothing.
void AddSpherical(ParticleSystemParticles& particles, size_t begin, size_t end, const Vector3f& centre, float radius, __m128 force)
{
    const float* p[3] = {particles.Channel(kParticlePositionX), particles.Channel(kParticlePositionY), particles.Channel(kParticlePositionZ)};
    float* v[3] = {particles.Channel(kParticleVelocityX), particles.Channel(kParticleVelocityY), particles.Channel(kParticleVelocityZ)};
    const __m128 c[3] = {_mm_set1_ps(centre.x), _mm_set1_ps(centre.y), _mm_set1_ps(centre.z)};
    const __m128 inverseRadius = _mm_set1_ps(1.0f / radius);
    const __m128 one = _mm_set1_ps(1.0f);
    for (size_t i = begin; i < end; i += 4)
    {
        __m128 diff[3];
        __m128 d2 = _mm_setzero_ps();
        for (int axis = 0; axis < 3; ++axis)
        {
            diff[axis] = _mm_sub_ps(c[axis], _mm_load_ps(p[axis] + i));
            d2 = _mm_add_ps(d2, _mm_mul_ps(diff[axis], diff[axis]));
        }
        // The operand order matters: _mm_max_ps returns its second operand when the first is NaN.
        // With radius 0 the inverse is infinite, and a particle at the centre gives 0 * infinity,
        // which becomes 0 here; the others are capped at 1 and so get no weight.
        const __m128 f = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_sqrt_ps(d2), inverseRadius), _mm_setzero_ps()), one);
        const __m128 w = _mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(f, f)), force);
        // 1/sqrt(d2) from the estimate refined once; the particle at the centre gets nothing.
        const __m128 e = _mm_min_ps(_mm_mul_ps(_mm_rsqrt_ps(d2), _mm_set1_ps(0.9999998f)), _mm_set1_ps(FLT_MAX));
        // One Newton step, 0.5 * e * (3 - d2 * e * e). For d2 = 0 the square of the capped
        // estimate overflows and the product is NaN, which the mask below clears.
        const __m128 rs = _mm_mul_ps(_mm_mul_ps(e, _mm_set1_ps(0.5f)), _mm_sub_ps(_mm_set1_ps(3.0000002f), _mm_mul_ps(d2, _mm_mul_ps(e, e))));
        const __m128 reached = _mm_cmpgt_ps(d2, _mm_set1_ps(1e-30f));
        // A bitwise AND with the comparison mask turns the lanes at the centre into 0, whatever
        // they held.
        const __m128 k = _mm_and_ps(reached, _mm_mul_ps(rs, w));
        for (int axis = 0; axis < 3; ++axis)
            _mm_store_ps(v[axis] + i, _mm_add_ps(_mm_load_ps(v[axis] + i), _mm_mul_ps(diff[axis], k)));
    }
}
} // namespace

// The three cosines add up to between -3 and 3, and 0.333 brings that to about -1 to 1. At time 0
// the pulse is 3, so main 2 with pulse magnitude 0.5 gives 2 * (1 + 0.4995) = 2.999. The fastest
// cosine repeats every 2 / frequency seconds.
float WindZoneMagnitude(const WindZoneSample& zone, float windTime)
{
    const float a = 3.1415927f * windTime * zone.m_WindPulseFrequency;
    const float pulse = std::cos(a) + std::cos(0.375f * a) + std::cos(0.05f * a);
    return zone.m_WindMain * (1.0f + zone.m_WindPulseMagnitude * 0.333f * pulse);
}

void ExternalForcesModule::Reset()
{
    m_Enabled = false;
    multiplier = 1.0f;
}

void ExternalForcesModule::GatherWindZones(WindZoneSnapshots& snapshots)
{
    // Without a time manager the wind is taken at time 0.
    const TimeManager* time = GetTimeManagerPtr();
    // The time and its offset are summed as doubles and only then narrowed.
    const double gameTime = time != nullptr ? time->GetTimeSinceLevelLoad() : 0.0;
    GatherWindZonesAt(snapshots, float(gameTime));
}

void ExternalForcesModule::GatherWindZonesAt(WindZoneSnapshots& snapshots, float windTime)
{
    // Frees the array of an earlier gather, so the same struct can be used again. It must be
    // initialised, because a non-null pointer is freed. An empty list then leaves no array and a
    // count of 0.
    ReleaseWindZones(snapshots);
    snapshots.windTime = windTime;
    const WindZoneList& list = GetWindZoneList();
    const size_t count = list.GetCount();
    if (count == 0)
        return;
    // Raw memory: the loop below assigns every element before anything reads it.
    snapshots.zones = static_cast<WindZoneSnapshot*>(TOVAN_MALLOC_ALIGNED(kMemTempJobAlloc, count * sizeof(WindZoneSnapshot), 16));
    snapshots.count = uint32_t(count);
    for (size_t i = 0; i < count; ++i)
    {
        WindZoneSample zone;
        list.GetZone(i, zone);
        const Matrix4x4f& m = zone.localToWorld;
        // Column 3 of the matrix is the position and column 2 the direction.
        snapshots.zones[i] = WindZoneSnapshot{Vector3f(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3)), Vector3f(m.Get(0, 2), m.Get(1, 2), m.Get(2, 2)),
            zone.m_Mode, zone.m_Radius, WindZoneMagnitude(zone, windTime)};
    }
}

// Clearing the pointer and the count makes a second call harmless and makes Update return at once.
void ExternalForcesModule::ReleaseWindZones(WindZoneSnapshots& snapshots)
{
    if (snapshots.zones != nullptr)
        TOVAN_FREE(kMemTempJobAlloc, snapshots.zones);
    snapshots.zones = nullptr;
    snapshots.count = 0;
}

void ExternalForcesModule::Update(const ParticleSystemMainSettings& settings, const ParticleSystemState& state, const WindZoneSnapshots& snapshots,
    ParticleSystemParticles& particles, size_t begin, size_t end, __m128 dt) const
{
    if (snapshots.count == 0)
        return;
    // World-space wind acts in the particles' space.
    Matrix4x4f m;
    if (settings.moveWithTransform == 1)
        m.SetIdentity();
    else
        m = state.worldToLocal;
    // Centre and half size: a minimum of 0 and a maximum of 4 give 2 and 2.
    const AABB bounds((state.boundsMin + state.boundsMax) * 0.5f, (state.boundsMax - state.boundsMin) * 0.5f);
    for (uint32_t k = 0; k < snapshots.count; ++k)
    {
        const WindZoneSnapshot& zone = snapshots.zones[k];
        // `dt` holds one step time per lane, so particles in a group may move by different times.
        const __m128 force = _mm_mul_ps(_mm_set1_ps(zone.magnitude * multiplier), dt);
        if (zone.mode == kWindZoneDirectional)
            AddDirectional(particles, begin, end, m.MultiplyVector3(zone.direction), force);
        else if (zone.mode == kWindZoneSpherical)
        {
            // The radius is used as stored, also when the matrix scales.
            const Vector3f centre = m.MultiplyPoint3(zone.position);
            // Skips the zone as a whole, so the state's bounds must enclose the particles: one
            // outside them gets no pull even within the radius.
            if (IntersectAABBSphere(bounds, Sphere(centre, zone.radius)))
                AddSpherical(particles, begin, end, centre, zone.radius, force);
        }
    }
}

namespace
{
const ParticlePropertyRow<ExternalForcesModule> kExternalForcesRows[] = {
    EnabledPropertyRow<ExternalForcesModule>("ExternalForcesModule.enabled"),
    FloatFieldRow<ExternalForcesModule, &ExternalForcesModule::multiplier>("ExternalForcesModule.multiplier"),
};

// Null when the target has no modules.
ExternalForcesModule* ExternalForcesModuleOf(ParticlePropertyTarget& target)
{
    return target.modules ? &target.modules->m_ExternalForcesModule : nullptr;
}
} // namespace

ParticleModuleRowsHandler<ExternalForcesModule> g_ExternalForcesModulePropertyHandler(kExternalForcesRows, &ExternalForcesModuleOf);
