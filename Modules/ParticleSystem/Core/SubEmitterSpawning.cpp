// Spawning into a sub-emitter: new particles at a parent particle's position, oriented along its
// direction of travel, carrying the inherited values, and advanced to the end of the parent's step.
// The requests of a group of parents share one set-up, one reservation and one catch-up.
#include "Modules/ParticleSystem/Core/SubEmitterSpawning.h"
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemTimeSteps.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Core/SubEmitterSpawnLanes.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Rotation.h"

namespace
{
// Relies on the x, y and z channels of a vector being consecutive in ParticleChannel, so passing
// the x channel is enough. Reordering that enum would silently read the wrong data. Callers first
// check that the particle buffer uses the three-component form.
Vector3f ReadVector(const ParticleSystemParticles& p, ParticleChannel x, size_t i)
{
    return Vector3f(p.Channel(x)[i], p.Channel(ParticleChannel(x + 1))[i], p.Channel(ParticleChannel(x + 2))[i]);
}

Vector3f ReadSize(const ParticleSystemParticles& p, size_t i)
{
    // The current size is preferred where the buffer keeps one, with the start size as fallback.
    // Both are read the same way below.
    const ParticleChannel x = p.UsesSize() ? kParticleSizeX : kParticleStartSizeX;
    if (p.UsesSize3D())
        return ReadVector(p, x, i);
    // Without separate axes the x channel alone holds the size, so it is repeated for y and z.
    const float s = p.Channel(x)[i];
    return Vector3f(s, s, s);
}

// Rotation and scale of `r` with `position` as translation.
Matrix4x4f PlacedMatrix(const Matrix3x3f& r, const Vector3f& position)
{
    Matrix4x4f m;
    // The loop and the translation below write the upper three rows; the bottom row keeps its
    // identity values.
    m.SetIdentity();
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            m.Get(row, column) = r.Get(row, column);
    m.Get(0, 3) = position.x;
    m.Get(1, 3) = position.y;
    m.Get(2, 3) = position.z;
    return m;
}
} // namespace

void FillInheritedProperties(SubEmitterSpawnInfo& info, const ParticleSystemParticles& parent, size_t index, uint32_t mask)
{
    // Each inherited field is written whether or not its bit is set, so a record reused for
    // another parent keeps no value from the previous one.
    info.color = (mask & kInheritColor) ? parent.Colors()[index] : ColorRGBA32(255, 255, 255, 255);
    info.size = (mask & kInheritSize) ? ReadSize(parent, index) : Vector3f(1.0f, 1.0f, 1.0f);
    info.rotation = Vector3f(0.0f, 0.0f, 0.0f);
    info.axisOfRotation = Vector3f(0.0f, 0.0f, 0.0f);
    if (mask & kInheritRotation)
    {
        // A parent without 3D rotation has its z angle copied to all three components.
        const float z = parent.Channel(kParticleRotationZ)[index];
        info.rotation = parent.UsesRotation3D() ? ReadVector(parent, kParticleRotationX, index) : Vector3f(z, z, z);
        if (parent.UsesAxisOfRotation())
            info.axisOfRotation = ReadVector(parent, kParticleAxisOfRotationX, index);
    }
    info.lifetimeFactor = 1.0f;
    // Age is a percentage, so this is the lifetime the parent has left. At age 25 with an inverse
    // start lifetime of 0.5 (2 seconds), it gives (1 - 0.25) / 0.5 = 1.5.
    if (mask & kInheritLifetime)
        info.lifetimeFactor = (1.0f - parent.Channel(kParticleAge)[index] / 100.0f) / parent.Channel(kParticleInverseStartLifetime)[index];
}

Matrix3x3f SpawnOrientation(const Vector3f& velocity)
{
    const float length = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y + velocity.z * velocity.z);
    // Below the threshold the direction becomes zero rather than being divided by a tiny length.
    const Vector3f direction = length > 0.00001f ? velocity * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
    const float d = std::fabs(direction.z);
    // Blends the up vector by how far the direction points along z: (0, 0, 1) for level travel,
    // (0, 1, 0) for travel straight along z, where world z would be parallel to the direction. For
    // d = 0.25 it is (0, 0.25, 0.75), not normalised here.
    const Vector3f up = Vector3f(0.0f, 0.0f, 1.0f) * (1.0f - d) + Vector3f(0.0f, 1.0f, 0.0f) * d;
    Matrix3x3f r;
    if (!LookRotationToMatrix(direction, up, r))
        r.SetIdentity();
    return r;
}

// The emission matrix of one request in the sub-emitter's simulation space and the parent's
// velocity in that space.
void ParticleSystem::SpawnPlacement(const SubEmitterSpawnInfo& spawn, Matrix4x4f& emission, Vector3f& velocity) const
{
    Matrix3x3f rotation = SpawnOrientation(spawn.velocity);
    rotation *= m_State.emitterRotation;
    emission = PlacedMatrix(rotation, spawn.position);
    velocity = spawn.velocity;
    // With a value of 1 the world space placement is used as it is; otherwise matrix and velocity
    // both go through worldToLocal, so that they stay in the same space.
    if (m_Settings.moveWithTransform != 1)
    {
        Matrix4x4f toSimulation;
        MultiplyMatrices3x4(m_State.worldToLocal, emission, toSimulation);
        emission = toSimulation;
        velocity = m_State.worldToLocal.MultiplyVector3(velocity);
    }
    // Scaling comes last and multiplies whole columns, so it acts along the emitter's own axes.
    // Column 3, the position, is left alone.
    const float scale[3] = {m_State.emitterScale.x, m_State.emitterScale.y, m_State.emitterScale.z};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            emission.Get(row, column) *= scale[column];
}

void ParticleSystem::EmitFromParentParticle(const SubEmitterSpawnInfo& spawn)
{
    if (spawn.emission == nullptr)
        return;
    // This local batch has no target, so Flush would emit nothing for it. One request cannot fill
    // it, and it is passed on directly below.
    SubEmitterSpawnBatch batch;
    batch.Add(spawn, *spawn.emission, spawn.count, spawn.rateCount);
    if (batch.count != 0)
        EmitFromParentParticles(batch);
}

void ParticleSystem::EmitFromParentParticles(SubEmitterSpawnBatch& batch)
{
    InitialModule& initial = m_Shared.modules->m_InitialModule;
    alignas(16) float lifetimeRange[4];
    _mm_store_ps(lifetimeRange, initial.startLifetime.FindMinMax());
    uint64_t wanted = 0;
    float timeLeft = 0.0f;
    for (int r = 0; r < batch.count; ++r)
    {
        // Particles spawned this early in the step would be gone before it ends.
        if (!(batch.timeLeft[r] < lifetimeRange[1]))
            batch.particles[r] = 0;
        if (batch.particles[r] == 0)
            continue;
        wanted += batch.particles[r];
        // The shared catch-up at the end runs for the longest remaining time among the requests
        // that are kept.
        timeLeft = std::max(timeLeft, batch.timeLeft[r]);
    }
    if (wanted == 0)
        return;

    ParticleSystemParticles& particles = *m_Shared.particles;
    // Particles below this index are already live, and the steps below leave them in place.
    const size_t first = particles.GetCount();
    // The requests are packed behind each other from `staged` on and initialised together, or,
    // where the shape or the lights place each emission as a whole, one after another from
    // four-aligned indices; the catch-up then runs once over all of them.
    const size_t staged = RoundUpParticleCount(first, 4);
    // Passed by reference: the reservation lowers it to what the particle maximum allows.
    uint64_t room = wanted;
    if (!ReserveSpawnRoom(initial.maxNumParticles, particles, room, batch.count))
        return;
    // Without room for all, the first requests take what there is.
    for (int r = 0; r < batch.count && room < wanted; ++r)
    {
        // After each pass, `wanted` is the sum of the requests still to come. Counts of 4, 3 and 3
        // with room for 5 become 4, 1 and 0. Once the room covers the rest, the loop ends and
        // later requests keep their counts.
        const uint64_t fits = std::min<uint64_t>(batch.particles[r], room);
        wanted -= batch.particles[r] - fits;
        batch.particles[r] = fits;
        room -= fits;
        wanted -= fits;
    }

    ParticleSystemUpdateData data(*this);
    size_t end = staged;
    // Raises the count to the aligned start. With 5 live particles, staging begins at 8, and slots
    // 5 to 7 are a gap until the last call closes it.
    particles.Resize(staged);
    const ParticleSystemModules& modules = *m_Shared.modules;
    if (modules.m_ShapeModule.GetEnabled() || (modules.m_LightsModule.GetEnabled() && particles.UsesLightBits()))
    {
        for (int r = 0; r < batch.count; ++r)
        {
            // Requests dropped for their lifetime or for lack of room are still in the batch with
            // a count of 0.
            if (batch.particles[r] == 0)
                continue;
            // The spawn record points at this local, so it has to live as long as `spawn` does.
            EmissionState emission;
            const SubEmitterSpawnInfo spawn = batch.Request(r, emission);
            Matrix4x4f matrix;
            Vector3f velocity;
            SpawnPlacement(spawn, matrix, velocity);
            uint64_t count = spawn.count;
            // Each request starts on a group of its own: with `end` at 10 it is written from 12,
            // then moved down to 10 when the gap is closed.
            const size_t written = RoundUpParticleCount(end, 4);
            particles.Resize(written + size_t(count));
            // The inherited values are state of the initial module, so they must be set before the
            // particles of this request are initialised.
            initial.SetInheritedStartValues(spawn.color, spawn.size, spawn.rotation, spawn.axisOfRotation, spawn.lifetimeFactor);
            const Vector3f& axis = spawn.axisOfRotation;
            // Compares the squared length, so an axis shorter than about 0.003 counts as unset.
            const bool axisUnset = axis.x * axis.x + axis.y * axis.y + axis.z * axis.z < 0.00001f;
            data.InitializeNewParticles(emission, true, velocity, matrix, particles, spawn.emittingTime, 0.0f, written, _mm_set1_ps(spawn.timeFactor),
                uint64_t(std::max<int64_t>(spawn.rateCount, 0)), count, axisUnset);
            particles.CloseEmissionGap(written, end, size_t(count));
            end = particles.GetCount();
        }
        // Puts the neutral values back, or the last request's colour, size and rotation would
        // carry over into later emissions of this system.
        initial.SetInheritedStartValues(ColorRGBA32(255, 255, 255, 255), Vector3f(1.0f, 1.0f, 1.0f), Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f), 1.0f);
    }
    else
    {
        SubEmitterSpawnLanes lanes(*this, batch);
        end = lanes.Emit(data, particles, end);
    }

    // Advance the new particles alone to the end of the parent's step.
    uint64_t count = end - staged;
    float subStep = CalculateSubStep(true, m_Settings.useUnscaledTime, 0.0f);
    subStep = LongSpanStep(timeLeft, subStep, ReadDuration(m_Settings));
    // The loop below needs a step that makes progress; with a step of zero the time left would
    // never shrink.
    if (subStep > 0.0001f)
    {
        // Takes whole sub-steps only: 0.05 left with a step of 0.02 gives two steps. It also stops
        // once no new particle is left.
        while (timeLeft >= subStep && particles.GetCount() > staged)
        {
            const float left = timeLeft - subStep;
            // Subtracting a small step from a very large float can round back to the same value,
            // which would loop forever.
            if (!(left < timeLeft))
                break;
            timeLeft = left;
            // Starts at `staged`, so the older particles, already handled by their own update, are
            // not stepped again.
            StepSubRange(data, particles, staged, &count, subStep);
        }
    }
    // Reads the count again because stepping can remove particles; with none left, a size of 0 is
    // passed.
    particles.CloseEmissionGap(staged, first, particles.GetCount() > staged ? particles.GetCount() - staged : 0);
}

bool ParticleSystem::ReserveSpawnRoom(int32_t maxNumParticles, ParticleSystemParticles& particles, uint64_t& count, int requests)
{
    // `count` is both input and result: it is cut to the room under the maximum, and is 0 whenever
    // this returns false. A negative maximum means no limit. With a maximum of 100 and 98 live, a
    // request for 5 becomes 2.
    const size_t n = particles.GetCount();
    // A maximum below the live count leaves no room; it never overwrites live particles.
    if (maxNumParticles >= 0)
        count = std::min<uint64_t>(count, uint64_t(std::max<int64_t>(0, int64_t(maxNumParticles) - int64_t(n))));
    if (count == 0)
        return false;
    // Each request after the first may leave up to three padding slots before its aligned start.
    const size_t last = RoundUpParticleCount(n, 4) + size_t(count) + 3 * size_t(std::max(requests - 1, 0));
    // For 5 live particles and 6 new ones in 3 requests, the bound is 8 + 6 + 6 = 20 slots.
    size_t wanted = RoundUpParticleCount(last, 4);
    if (wanted > particles.GetCapacity())
    {
        // Spawns add a few particles at a time: growing by half again keeps a run of them from
        // copying the buffer every few particles.
        size_t grown = particles.GetCapacity() + particles.GetCapacity() / 2;
        // Growth stops at the rounded maximum, but the padding may need more than that, so the
        // larger of the two is taken afterwards.
        if (maxNumParticles >= 0)
            grown = std::min(grown, RoundUpParticleCount(size_t(maxNumParticles), 4));
        wanted = std::max(wanted, grown);
    }
    if (particles.TryReserve(wanted))
        return true;
    ErrorStringFormat("Particle System could not allocate room for %llu particles; they are not emitted.", (unsigned long long)count);
    count = 0;
    return false;
}

void SubEmitterSpawnBatch::Add(const SubEmitterSpawnInfo& spawn, const EmissionState& emission, uint64_t particleCount, int64_t rates)
{
    if (particleCount == 0)
        return;
    // Flushing empties the batch, so a free slot exists before one is claimed. A batch that can
    // fill up needs its target set beforehand.
    if (count == kCapacity)
        Flush();
    const int r = count++;
    particles[r] = particleCount;
    // Clamped before the unsigned conversion, which would turn a negative count into a huge one.
    rateCount[r] = float(uint64_t(std::max<int64_t>(rates, 0)));
    tinted = tinted || spawn.color != ColorRGBA32(255, 255, 255, 255);
    // The two tables are matched by position, so their entries must stay in the same order.
    const Vector3f* vectors[5] = {&spawn.position, &spawn.velocity, &spawn.size, &spawn.rotation, &spawn.axisOfRotation};
    float (*fields[5])[kCapacity] = {position, velocity, size, rotation, axisOfRotation};
    for (int v = 0; v < 5; ++v)
    {
        fields[v][0][r] = vectors[v]->x;
        fields[v][1][r] = vectors[v]->y;
        fields[v][2][r] = vectors[v]->z;
    }
    lifetimeFactor[r] = spawn.lifetimeFactor;
    interval[r] = emission.interval;
    accumulator[r] = emission.accumulator;
    emittingTime[r] = spawn.emittingTime;
    timeFactor[r] = spawn.timeFactor;
    timeLeft[r] = spawn.timeLeft;
    color[r] = spawn.color;
}

SubEmitterSpawnInfo SubEmitterSpawnBatch::Request(int r, EmissionState& emission) const
{
    // Collects one vector from the three component arrays, the reverse of the loop in Add.
    auto vector = [r](const float (*field)[kCapacity]) { return Vector3f(field[0][r], field[1][r], field[2][r]); };
    emission.interval = interval[r];
    emission.accumulator = accumulator[r];
    SubEmitterSpawnInfo spawn;
    // The record refers to the caller's `emission`, which must outlive it.
    spawn.emission = &emission;
    spawn.position = vector(position);
    spawn.velocity = vector(velocity);
    spawn.color = color[r];
    spawn.size = vector(size);
    spawn.rotation = vector(rotation);
    spawn.axisOfRotation = vector(axisOfRotation);
    spawn.lifetimeFactor = lifetimeFactor[r];
    spawn.count = particles[r];
    spawn.rateCount = int64_t(rateCount[r]);
    spawn.emittingTime = emittingTime[r];
    spawn.timeFactor = timeFactor[r];
    spawn.timeLeft = timeLeft[r];
    return spawn;
}

void SubEmitterSpawnBatch::Flush()
{
    // Emitting changes the particle counts in the batch, so it cannot be emitted twice; it is
    // emptied right after.
    if (count != 0 && target != nullptr)
        target->EmitFromParentParticles(*this);
    // Resetting the count is enough to discard the requests, since Add overwrites every array at
    // the slot it takes. `tinted` accumulates over requests and needs its own reset.
    count = 0;
    tinted = false;
}
