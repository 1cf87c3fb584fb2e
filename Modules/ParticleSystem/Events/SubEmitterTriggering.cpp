/*
 * Turns the births, collisions and deaths of a parent system's particles into spawn requests for
 * its sub-emitters. GatherSubEmitters first lays the sub-emitters out as rows in the update data,
 * and the triggers then find a row by its kind and its index within that kind. TriggerSubEmitter
 * checks the row and flushes a batch of its own, while GatherSubEmitterSpawns relies on the caller
 * for a valid row and a batch with its target set. The emission state handed along carries random
 * words and fractions between requests, so their order affects the result. Deaths arrive through a
 * callback that fires the death rows before the particle is removed.
 */
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include <algorithm>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Core/SubEmitterSpawning.h"
#include "Modules/ParticleSystem/Modules/EmissionCounting.h"
#include "Modules/ParticleSystem/Modules/ParticleCurrentColor.h"
#include "Modules/ParticleSystem/Modules/SubModule.h"

namespace
{
// Scratch arrays of a collection up to this many bytes live on the stack.
constexpr size_t kStackCollectBytes = 2000;
// One entry needs a pointer and a property word; with 8-byte pointers that is 12 bytes, so 166
// entries fit.
constexpr size_t kStackCollectEntries = kStackCollectBytes / (sizeof(ParticleSystem*) + sizeof(uint32_t));

// One collection of a system's sub-emitters, with the storage it needs. `systems` and `properties`
// point either into this object's own stack arrays or at its heap arrays, so a member-wise copy
// would still point into the source object.
struct CollectedSubEmitters
{
    // Left uninitialised: only the entries that the collection has filled may be read.
    ParticleSystem* stackSystems[kStackCollectEntries];
    uint32_t stackProperties[kStackCollectEntries];
    dynamic_array<ParticleSystem*> heapSystems{kMemTempAlloc};
    dynamic_array<uint32_t> heapProperties = dynamic_array<uint32_t>(kMemTempAlloc);
    ParticleSystem** systems = stackSystems;
    uint32_t* properties = stackProperties;
    int births = 0, collisions = 0, deaths = 0, total = 0;

    explicit CollectedSubEmitters(ParticleSystem& owner)
    {
        const SubModule& module = owner.GetModules()->m_SubModule;
        // A negative count is treated as zero before it becomes unsigned; otherwise it would turn
        // into a huge size.
        const size_t n = size_t(std::max(module.GetSubEmittersCount(), 0));
        if (n > kStackCollectEntries)
        {
            heapSystems.resize_uninitialized(n);
            heapProperties.resize_uninitialized(n);
            systems = heapSystems.data();
            properties = heapProperties.data();
        }
        // The call is given no capacity, so the arrays must already have room for the module's
        // full sub-emitter count.
        total = module.CollectSubEmitters(&owner, systems, properties, births, collisions, deaths);
    }
};

// The row of `subIndex` among the rows of `kind`, or -1.
int RowOf(const ParticleSystemUpdateData& data, int kind, int subIndex)
{
    int first = 0, count = data.birthSubEmitterCount;
    if (kind == kSubEmitterCollision)
    {
        first = data.birthSubEmitterCount;
        count = data.collisionSubEmitterCount;
    }
    else if (kind == kSubEmitterDeath)
    {
        first = data.birthSubEmitterCount + data.collisionSubEmitterCount;
        count = data.deathSubEmitterCount;
    }
    else if (kind != kSubEmitterBirth)
        return -1;
    // With 2 birth, 1 collision and 3 death rows, death index 1 gives row 2 + 1 + 1 = 4, and death
    // index 3 gives -1.
    return subIndex >= 0 && subIndex < count ? first + subIndex : -1;
}

} // namespace

void PrepareSubEmitterSystem(ParticleSystem& system)
{
    system.EnsureParticleChannels();
    ParticleSystemState& state = system.GetState();
    state.stopEmitting = true;
    state.proceduralInvalidated = true;
    state.isSubEmitter = true;
}

void GatherSubEmitters(ParticleSystemUpdateData& data, ParticleSystem& system)
{
    // Cleared before the enabled test, so a module that is off leaves no rows from an earlier
    // update for RowOf to find.
    data.birthSubEmitterCount = data.collisionSubEmitterCount = data.deathSubEmitterCount = 0;
    if (!system.GetModules()->m_SubModule.GetEnabled())
        return;
    const CollectedSubEmitters collected(system);
    const int births = collected.births, collisions = collected.collisions, deaths = collected.deaths;
    const size_t rows = size_t(births + collisions + deaths);
    // Rows beyond the usual capacity go to the spill arrays. The row pointers are redirected
    // before anything is written, so the loop below need not know which storage it fills.
    if (rows > size_t(kMaxCollectedSubEmitters))
    {
        data.spilledSubEmitters.resize_uninitialized(rows);
        data.spilledSubEmitterProperties.resize_uninitialized(rows);
        data.subEmitters = data.spilledSubEmitters.data();
        data.subEmitterProperties = data.spilledSubEmitterProperties.data();
    }
    int row = 0;
    // `row` runs on across the three calls, which packs the kinds one after another in the order
    // RowOf expects.
    auto take = [&](int from, int count) {
        for (int i = from; i < from + count; ++i)
        {
            PrepareSubEmitterSystem(*collected.systems[i]);
            data.subEmitters[row] = collected.systems[i];
            data.subEmitterProperties[row++] = collected.properties[i];
        }
    };
    take(0, births);
    take(collected.births, collisions);
    take(collected.births + collected.collisions, deaths);
    // The counts are published only after the rows are filled.
    data.birthSubEmitterCount = births;
    data.collisionSubEmitterCount = collisions;
    data.deathSubEmitterCount = deaths;
}

void GetParentParticleWorldState(Vector3f& position, Vector3f& velocity, const ParticleSystemUpdateData& data,
    const ParticleSystemParticles& particles, size_t index)
{
    auto at = [&](ParticleChannel c) { return particles.Channel(c)[index]; };
    position = Vector3f(at(kParticlePositionX), at(kParticlePositionY), at(kParticlePositionZ));
    velocity = Vector3f(at(kParticleVelocityX) + at(kParticleAnimatedVelocityX), at(kParticleVelocityY) + at(kParticleAnimatedVelocityY),
        at(kParticleVelocityZ) + at(kParticleAnimatedVelocityZ));
    // With the value 1 the particle's values are taken as world space already; otherwise they go
    // through the system's matrix.
    if (data.settings->moveWithTransform != 1)
    {
        position = data.state->localToWorld.MultiplyPoint3(position);
        // Velocity is transformed as a direction, so the matrix's translation does not enter into
        // it.
        velocity = data.state->localToWorld.MultiplyVector3(velocity);
    }
}

void SeedSubEmitterEmission(EmissionState& emission, const ParticleSystemUpdateData& data, uint32_t particleSeed)
{
    emission.interval = 0.0f;
    emission.accumulator = 0.0f;
    InitState(emission.random, particleSeed + data.state->emission.random.x);
}

void TriggerSubEmitter(EmissionState& emission, ParticleSystemUpdateData& data, const ParticleSystemParticles& particles, int kind, int subIndex,
    float time, float countTime, float dt, float length, size_t index)
{
    const int row = RowOf(data, kind, subIndex);
    // Covers both an index outside its kind and a row without a system.
    if (row < 0 || data.subEmitters[row] == nullptr)
        return;
    SubEmitterSpawnBatch batch;
    batch.target = data.subEmitters[row];
    GatherSubEmitterSpawns(batch, emission, data, particles, kind, row, time, countTime, dt, length, index);
    // The batch emits on its own only when full, so what remains must be flushed before it goes
    // out of scope.
    batch.Flush();
}

void GatherSubEmitterSpawns(SubEmitterSpawnBatch& batch, EmissionState& emission, const ParticleSystemUpdateData& data,
    const ParticleSystemParticles& particles, int kind, int row, float time, float countTime, float dt, float length, size_t index)
{
    const EmissionModule& subEmission = batch.target->GetModules()->m_EmissionModule;
    // Collisions and deaths count by the first burst alone. This return also guards the read of
    // m_Bursts[0] below.
    if (kind != kSubEmitterBirth && subEmission.GetBurstsInUse() == 0)
        return;

    SubEmitterSpawnInfo spawn;
    GetParentParticleWorldState(spawn.position, spawn.velocity, data, particles, index);
    FillInheritedProperties(spawn, particles, index, data.subEmitterProperties[row]);
    // Colour is filled in separately because it is computed from the parent's modules, which
    // FillInheritedProperties is not given.
    if (data.subEmitterProperties[row] & kInheritColor)
        spawn.color = GetCurrentParticleColorAt(*data.modules, particles, index);
    spawn.subEmitterIndex = row;
    spawn.timeLeft = data.subEmitterTimeLeft;

    if (kind != kSubEmitterBirth)
    {
        spawn.emittingTime = 0.0001f;
        spawn.timeFactor = countTime;
        const uint64_t count = EvaluateBurstCount(emission.random, subEmission.m_Bursts[0].countCurve, countTime);
        // The last argument is the part of the count that comes from a rate; burst particles pass
        // 0.
        batch.Add(spawn, emission, count, 0);
        return;
    }

    // Births cover the part of the step the parent lived, measured on its age.
    const float start = std::max(0.0f, time - dt);
    spawn.emittingTime = dt;
    spawn.timeFactor = CycleFraction(time, length);
    // Distance is counted before time. Both calls work on the same emission state, so swapping
    // them could change the random draws and the carried fraction each one sees.
    const uint64_t byDistance = EmitOverDistance(emission, subEmission, spawn.velocity, start, time, dt, length);
    batch.Add(spawn, emission, byDistance, int64_t(byDistance));
    uint64_t rateCount = 0;
    // For a parent aged 0.01 s at the end of a 0.02 s step, `start` is 0, so only the 0.01 s it
    // lived is counted. `rateCount` receives the rate's share of the total, the rest being bursts,
    // and must be filled before the batch reads it.
    const uint64_t byTime = EmitOverTime(emission, rateCount, subEmission, start, time, length);
    batch.Add(spawn, emission, byTime, int64_t(rateCount));
}

void TriggerDeathSubEmitters(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t index, uint64_t& aliveCount)
{
    for (int i = 0; i < data.deathSubEmitterCount; ++i)
    {
        EmissionState emission;
        // Seeded afresh for each row, so one row's draws do not shift the next row's; each starts
        // from the same words for this particle.
        SeedSubEmitterEmission(emission, data, particles.RandomSeeds()[index]);
        // Only `countTime` matters for a death: at 1 the burst's count curve is read at its end.
        // The zero times and the length of 1 go unused on that path.
        TriggerSubEmitter(emission, data, particles, kSubEmitterDeath, i, 0.0f, 1.0f, 0.0f, 1.0f, index);
    }
    // Must come last: removal moves the last particle into this slot, and the triggers above still
    // read the dying one by `index`.
    KillParticle(particles, index, aliveCount);
}

ParticleDeathContext DeathSubEmitterContext(ParticleSystemUpdateData& data)
{
    ParticleDeathContext context;
    if (data.deathSubEmitterCount > 0)
    {
        // The lambda captures nothing; the update data reaches it through `user`.
        context.onDeath = [](void* user, ParticleSystemParticles& particles, size_t index, uint64_t& count) {
            TriggerDeathSubEmitters(*static_cast<ParticleSystemUpdateData*>(user), particles, index, count);
        };
        // A plain pointer is stored, so `data` must outlive the returned context.
        context.user = &data;
    }
    return context;
}

size_t CollectLiveSubEmitterSystems(ParticleSystem& system, ParticleSystem** out, size_t capacity)
{
    const CollectedSubEmitters collected(system);
    // Systems beyond `capacity` are dropped without notice, from the end of the collected order.
    // The result is the number written, not the number found.
    const size_t n = std::min(size_t(collected.total), capacity);
    std::copy(collected.systems, collected.systems + n, out);
    return n;
}
