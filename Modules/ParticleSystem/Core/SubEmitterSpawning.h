#pragma once
// A spawn request from a parent particle into a sub-emitter system, and the inherited values it
// carries. The parent's update builds requests (birth, collision, death) and hands them to the
// sub-emitter: one at a time (ParticleSystem::EmitFromParentParticle), or gathered for a run of
// parents (SubEmitterSpawnBatch, ParticleSystem::EmitFromParentParticles) so that the
// sub-emitter's set-up, room, start values and catch-up are paid once per run rather than once
// per parent.
#include <cstddef>
#include <cstdint>
#include <immintrin.h>
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/Matrix3x3f.h"
#include "Runtime/Math/Vector3f.h"
#include "Modules/ParticleSystem/Modules/EmissionCounting.h"

class ParticleSystem;
class ParticleSystemParticles;

// Bits of a sub-emitter entry's inherited-properties mask.
enum SubEmitterInherit : uint32_t
{
    kInheritColor = 1,
    kInheritSize = 2,
    kInheritRotation = 4,
    kInheritLifetime = 8,
};

struct SubEmitterSpawnInfo
{
    // Spread over the step and random words of the new particles.
    const EmissionState* emission = nullptr;
    Vector3f position;  // world space
    Vector3f velocity;  // world space
    ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255);
    Vector3f size = Vector3f(1.0f, 1.0f, 1.0f);
    Vector3f rotation = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f axisOfRotation = Vector3f(0.0f, 0.0f, 0.0f);
    float lifetimeFactor = 1.0f;
    uint64_t count = 0;
    int64_t rateCount = 0;
    int32_t subEmitterIndex = 0;
    float emittingTime = 0.0001f;
    float timeFactor = 1.0f;
    float timeLeft = 0.0f;  // the parent's time still to simulate in this step
};

// Sets the inherited values of `info` from particle `index` of the parent's buffer as `mask`
// selects; the others keep the neutral values.
void FillInheritedProperties(SubEmitterSpawnInfo& info, const ParticleSystemParticles& parent, size_t index, uint32_t mask);

// The orientation of particles spawned by a parent moving with `velocity`: looking along it, with
// up the world z axis unless it moves along z; identity for a parent at rest.
Matrix3x3f SpawnOrientation(const Vector3f& velocity);

// Four requests, a lane each, as the parents of one group of four make them together.
struct SubEmitterRequestLanes
{
    uint32_t particles[4];  // 0: the lane makes no request
    uint32_t rateCount[4];
    __m128 position[3];  // world space
    __m128 velocity[3];  // world space
    __m128 size[3];
    __m128 rotation[3];
    __m128 axisOfRotation[3];
    __m128 lifetimeFactor;
    __m128 interval;
    __m128 accumulator;
    __m128 emittingTime;
    __m128 timeFactor;
    ColorRGBA32 color[4];
};

// The requests of a run of parent particles into one sub-emitter: up to two per parent (by
// distance, then by time), each with the spread of the emission record it was counted with (its
// interval and carried fraction as they were then, since counting the next request moves the
// parent's record on). A field per array, so that the sub-emitter places and starts the
// particles of four requests with one operation (SubEmitterSpawnLanes).
struct SubEmitterSpawnBatch
{
    static constexpr int kCapacity = 128;

    // Adds a request for `count` particles of `spawn`, `rateCount` of them from a rate, spread by
    // `emission` as it is now; nothing for a count of 0. Flushes first when full.
    void Add(const SubEmitterSpawnInfo& spawn, const EmissionState& emission, uint64_t count, int64_t rateCount);
    // Adds the lanes of `lanes` that request particles, in lane order, all with `timeLeft`.
    // Flushes first when fewer than four requests fit.
    // Always inline: the four-lane birth count hands its lanes over in registers.
    [[gnu::always_inline]] void AddLanes(const SubEmitterRequestLanes& lanes, float timeLeft);
    // Emits every gathered request into `target` and empties the batch.
    void Flush();
    // Request `r` as a spawn record whose spread is `emission`.
    SubEmitterSpawnInfo Request(int r, EmissionState& emission) const;

    ParticleSystem* target = nullptr;
    int count = 0;
    // Some request passes on a colour other than opaque white.
    bool tinted = false;
    uint64_t particles[kCapacity];
    // As the spread over the step compares it: a float, never below 0.
    float rateCount[kCapacity];
    float position[3][kCapacity];  // world space
    float velocity[3][kCapacity];  // world space
    float size[3][kCapacity];
    float rotation[3][kCapacity];
    float axisOfRotation[3][kCapacity];
    float lifetimeFactor[kCapacity];
    float interval[kCapacity];
    float accumulator[kCapacity];
    float emittingTime[kCapacity];
    float timeFactor[kCapacity];
    float timeLeft[kCapacity];
    ColorRGBA32 color[kCapacity];
};

inline void SubEmitterSpawnBatch::AddLanes(const SubEmitterRequestLanes& lanes, float left)
{
    if (count + 4 > kCapacity)
        Flush();
    // Every lane is written at the next free slot, which only a lane with a request takes:
    // the others are overwritten by the next one or lie past the count.
    int slot[4];
    int next = count;
    for (int lane = 0; lane < 4; ++lane)
    {
        slot[lane] = next;
        next += lanes.particles[lane] != 0 ? 1 : 0;
    }
    const bool everyLane = next == count + 4;
    auto scatter = [&slot, everyLane](float* field, __m128 values) {
        if (everyLane)
        {
            _mm_storeu_ps(field + slot[0], values);
            return;
        }
        alignas(16) float v[4];
        _mm_store_ps(v, values);
        for (int lane = 0; lane < 4; ++lane)
            field[slot[lane]] = v[lane];
    };
    for (int a = 0; a < 3; ++a)
    {
        scatter(position[a], lanes.position[a]);
        scatter(velocity[a], lanes.velocity[a]);
        scatter(size[a], lanes.size[a]);
        scatter(rotation[a], lanes.rotation[a]);
        scatter(axisOfRotation[a], lanes.axisOfRotation[a]);
    }
    scatter(lifetimeFactor, lanes.lifetimeFactor);
    scatter(interval, lanes.interval);
    scatter(accumulator, lanes.accumulator);
    scatter(emittingTime, lanes.emittingTime);
    scatter(timeFactor, lanes.timeFactor);
    for (int lane = 0; lane < 4; ++lane)
    {
        const int r = slot[lane];
        particles[r] = lanes.particles[lane];
        rateCount[r] = float(lanes.rateCount[lane]);
        tinted = tinted || (lanes.particles[lane] != 0 && lanes.color[lane] != ColorRGBA32(255, 255, 255, 255));
        color[r] = lanes.color[lane];
        timeLeft[r] = left;
    }
    count = next;
}
