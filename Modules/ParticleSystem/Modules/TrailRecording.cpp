// The trail module's per-step recording into the particle buffer's rings.
#include <algorithm>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Curves/ParticleRandom.h"
#include "Modules/ParticleSystem/Modules/TrailModule.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace
{
// Each head starts on the last slot because an append steps the head before writing: with 8 slots
// it goes 7, then (7 + 1) % 8 = 0, which is where start points. The ring length must not be 0
// here, or the subtraction wraps.
void EmptyEveryRing(ParticleSystemParticles& particles)
{
    const uint64_t head = particles.GetTrailRingLength() - 1;
    for (size_t s = 0; s < particles.GetTrailRows(); ++s)
    {
        particles.TrailHeads()[s] = head;
        particles.TrailStarts()[s] = 0;
        particles.TrailCounts()[s] = 0;
    }
}

float ParticleSizeForLifetime(const ParticleSystemParticles& particles, size_t i)
{
    const ParticleChannel x = particles.UsesSize() ? kParticleSizeX : kParticleStartSizeX;
    float size = particles.Channel(x)[i];
    if (particles.UsesSize3D())
    {
        // The offsets 1 and 2 rely on the Y and Z channels following X in ParticleChannel, for
        // both the current and the start sizes.
        size = std::max(size, particles.Channel(ParticleChannel(x + 1))[i]);
        size = std::max(size, particles.Channel(ParticleChannel(x + 2))[i]);
    }
    return size;
}

// Drops the points of slot i that have outlived `life` seconds at clock reading `now`.
void ExpirePoints(ParticleSystemParticles& particles, size_t i, float now, float life)
{
    const uint64_t ringLength = particles.GetTrailRingLength();
    const ParticleTrailRecord* row = particles.TrailRow(i);
    uint64_t& start = particles.TrailStarts()[i];
    uint64_t& count = particles.TrailCounts()[i];
    // Points lie in time order from start, so the loop can stop at the first one still alive. With
    // now 5 and life 2, a point from 2.9 goes and one from 3.0 stays.
    while (count > 0 && now > row[start].time + life)
    {
        // The head stays put, so an emptied ring has start one past the head and the next append
        // lands on start.
        start = (start + 1) % ringLength;
        --count;
    }
}
}

void TrailModule::Update(const TrailRecordingSpace& space, ParticleSystemParticles& particles, size_t first, float dt)
{
    if (particles.GetTrailRingLength() == 0 || particles.GetTrailRows() < particles.GetCount())
        particles.EnableTrails();
    // This follows EnableTrails because the heads are derived from the ring length.
    if (trailsNeedReset)
    {
        EmptyEveryRing(particles);
        trailsNeedReset = false;
    }
    const float minDistanceSquared = minVertexDistance * minVertexDistance;
    // The clock advances once per call whatever `first` is, so a second call in the same step
    // would age every point twice.
    trailTime += dt;
    const bool transformPoints = worldSpace && !space.simulatesInWorld;
    const Matrix4x4f localToWorld = space.localToWorld;
    const float* age = particles.Channel(kParticleAge);
    const float* inverseLifetime = particles.Channel(kParticleInverseStartLifetime);
    const uint32_t* seeds = particles.RandomSeeds();
    const size_t count = particles.GetCount();
    for (size_t i = first; i < count; ++i)
    {
        const float t = age[i] * 0.01f;
        float life = lifetime.Evaluate(t, ParticleRandom01(seeds[i], kTrailLifetimeRandomOffset));
        if (sizeAffectsLifetime)
            life *= ParticleSizeForLifetime(particles, i);
        // Dividing by the inverse start lifetime gives seconds: a curve value of 0.5 with an
        // inverse of 0.2 (a 5 second particle) keeps points for 2.5 seconds.
        life /= inverseLifetime[i];
        ExpirePoints(particles, i, trailTime, life);

        // Expiry has already run, so particles that record nothing still lose their old points.
        // Zero is tested apart because a random value of 0 would pass the comparison.
        if (ratio == 0.0f || ParticleRandom01(seeds[i], kTrailRatioRandomOffset) > ratio)
            continue;
        if (age[i] >= 100.0f)
            continue;
        Vector3f p(particles.Channel(kParticlePositionX)[i], particles.Channel(kParticlePositionY)[i], particles.Channel(kParticlePositionZ)[i]);
        if (transformPoints)
            p = localToWorld.MultiplyPoint3(p);

        uint64_t ringLength = particles.GetTrailRingLength();
        uint64_t& head = particles.TrailHeads()[i];
        const uint64_t points = particles.TrailCounts()[i];
        if (points > 0)
        {
            const ParticleTrailRecord& newest = particles.TrailRow(i)[head];
            const float dx = p.x - newest.x, dy = p.y - newest.y, dz = p.z - newest.z;
            // Equality also skips, so with a minimum distance of 0 a particle at rest adds no
            // points.
            if (dx * dx + dy * dy + dz * dz <= minDistanceSquared)
                continue;
        }
        if (points == ringLength)
        {
            if (ringLength < kMaxTrailRingPoints)
            {
                // Every ring doubles, so all slots keep one capacity.
                particles.LayOutTrails(std::max(particles.GetCapacity(), particles.GetTrailRows()), ringLength * 2);
                ringLength = particles.GetTrailRingLength();
            }
            else
            {
                if (!m_RingCapLogged)
                {
                    WarningStringFormat("Particle trail reached %llu points; its oldest points are dropped instead of growing the trail storage.",
                                        (unsigned long long)kMaxTrailRingPoints);
                    m_RingCapLogged = true;
                }
                // Dropping the oldest point frees the slot the append below writes. In a full ring
                // with start 0, start becomes 1, the head wraps to 0 and the count returns to the
                // ring length.
                uint64_t& start = particles.TrailStarts()[i];
                start = (start + 1) % ringLength;
                --particles.TrailCounts()[i];
            }
        }
        // Fetched again, as LayOutTrails may have changed the layout since `head` was taken.
        uint64_t& ringHead = particles.TrailHeads()[i];
        ringHead = (ringHead + 1) % ringLength;
        particles.TrailRow(i)[ringHead] = ParticleTrailRecord{p.x, p.y, p.z, trailTime};
        ++particles.TrailCounts()[i];
    }
}
