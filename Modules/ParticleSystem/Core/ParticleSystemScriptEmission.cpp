// Particles that scripts add: a count made by the system's own modules, a count from a given set
// of values, a single record, or a whole replacement of the particle array.
#include <algorithm>
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystem.h"
#include "Modules/ParticleSystem/Core/ParticleSystemTimeSteps.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"

namespace
{
// Records are built this many at a time, so that a script's count never sizes scratch memory.
constexpr size_t kScriptRecordChunk = 256;

bool IsNonZero(const Vector3f& v)
{
    // A component that is not a number counts as non-zero.
    return !(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f);
}

double TimeNow()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

float LargestComponent(const Vector3f& v)
{
    return std::max(v.x, std::max(v.y, v.z));
}

// The emitter in the simulation space: identity for a system simulating in its own space.
Matrix4x4f ScriptEmissionMatrix(const ParticleSystemMainSettings& settings, const ParticleSystemState& state)
{
    if (settings.moveWithTransform != 0)
        return state.simulationMatrix;
    Matrix4x4f identity;
    identity.SetIdentity();
    return identity;
}

// Copies the upper-left three by three part unchanged, so any scale in the matrix stays in the
// result.
Matrix3x3f RotationOf(const Matrix4x4f& m)
{
    Matrix3x3f r;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            r.Get(row, column) = m.Get(row, column);
    return r;
}
} // namespace

// What a script's record asks of the buffer beyond the channels every particle has.
struct ScriptChannelNeeds
{
    bool angularVelocity = false;
    bool rotation3D = false;
    bool size3D = false;
    bool axisOfRotation = false;

    static ScriptChannelNeeds Of(const Particle& record)
    {
        const Vector3f& size = record.startSize;
        ScriptChannelNeeds needs;
        needs.angularVelocity = IsNonZero(record.angularVelocity);
        // A turn about z alone fits the single rotation channel; an angle or angular velocity
        // about x or y needs all three.
        needs.rotation3D = record.rotation.x != 0.0f || record.rotation.y != 0.0f || record.angularVelocity.x != 0.0f || record.angularVelocity.y != 0.0f;
        // Equality is negated so that a NaN component counts as a difference. A size of (2, 2, 2)
        // fits one channel, (1, 1, 2) does not.
        needs.size3D = !(size.x == size.y) || !(size.x == size.z);
        needs.axisOfRotation = IsNonZero(record.axisOfRotation);
        return needs;
    }
};

void ParticleSystem::ApplyScriptChannelChecks(const Particle& record, bool replacingAll)
{
    ApplyScriptChannelNeeds(ScriptChannelNeeds::Of(record), replacingAll);
}

// Switches on the channels a record needs and never switches one off. With replacingAll, only
// rotation and size are considered, and each is skipped once its script flag is set. The answer
// tells SetParticles whether rows written earlier lack a channel.
bool ParticleSystem::ApplyScriptChannelNeeds(const ScriptChannelNeeds& needs, bool replacingAll)
{
    ParticleSystemParticles& particles = *m_Shared.particles;
    // Packs the four switches into one number so that a single comparison finds a change:
    // three-axis rotation and size together give 2 + 4 = 6.
    auto channels = [&particles] {
        return int(particles.UsesAngularVelocity()) | int(particles.UsesRotation3D()) << 1 | int(particles.UsesSize3D()) << 2
            | int(particles.UsesAxisOfRotation()) << 3;
    };
    const int channelsBefore = channels();
    if (!replacingAll && needs.angularVelocity && !particles.UsesAngularVelocity())
        particles.EnableAngularVelocity();
    if (needs.rotation3D && !(replacingAll && m_State.scriptRotation3D))
    {
        if (!particles.UsesRotation3D())
            particles.EnableRotation3D();
        // Raised even when the channel was already on, because it records the script's request and
        // not the buffer's layout.
        m_State.scriptRotation3D = true;
    }
    if (needs.size3D && !(replacingAll && m_State.scriptSize3D))
    {
        if (!particles.UsesSize3D())
            particles.EnableSize3D();
        m_State.scriptSize3D = true;
    }
    if (!replacingAll && needs.axisOfRotation && !particles.UsesAxisOfRotation())
        particles.EnableAxisOfRotation();
    return channels() != channelsBefore;
}

// KeepSimulating puts the system of an active object into play, so after a script emission this
// computes bounds for systems on inactive objects and for those that ran out while culled.
void ParticleSystem::UpdateBoundsUnlessSimulated()
{
    const bool finishedWhileCulled = m_State.culled && HasFinishedWhileCulled(m_State, m_Settings, GetStartLifetimeScalar(), TimeNow());
    if (m_State.playState != kParticlePlaying || finishedWhileCulled)
        UpdateBounds();
}

namespace
{
// A script's emission holds the shape's mesh data for its own length, unless an update already does.
class ScriptShapeMeshHold
{
public:
    explicit ScriptShapeMeshHold(ParticleSystem& system) : m_System(system), m_Held(AcquireShapeMeshData(system)) {}
    ~ScriptShapeMeshHold()
    {
        // Released only when this object's own acquire succeeded; otherwise the data would be
        // taken from the update that still holds it.
        if (m_Held)
            m_System.GetModules()->m_ShapeModule.ReleaseMeshData();
    }
    // A copy would release the same mesh data a second time.
    ScriptShapeMeshHold(const ScriptShapeMeshHold&) = delete;
    ScriptShapeMeshHold& operator=(const ScriptShapeMeshHold&) = delete;

private:
    ParticleSystem& m_System;
    bool m_Held;
};
} // namespace

// Runs the system's own emission at once, outside an update: the emitter's placement is refreshed
// for the call, the particles are made, and the saved placement is put back.
void ParticleSystem::Emit(int32_t count)
{
    if (count < 1)
        return;
    KeepSimulating();
    // Channels are set up only while the buffer is empty, when no existing row could be missing
    // values in a new one.
    if (m_Shared.particles->GetCount() == 0)
        EnsureParticleChannels();
    // Emission happens where the emitter is now; the next update still measures its velocity
    // from where the last update saw it.
    const Matrix4x4f localToWorld = m_State.localToWorld, worldToLocal = m_State.worldToLocal, simulation = m_State.simulationMatrix;
    const Matrix3x3f emitterRotation = m_State.emitterRotation;
    const Vector3f shapeScale = m_State.shapeScale, emitterScale = m_State.emitterScale;
    GameObject* go = GetGameObjectPtr();
    if (Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        UpdateEmitterTransform(*transform);
    ParticleSystemUpdateData data(*this);
    {
        // The inner scope gives the mesh data back as soon as emission ends.
        const ScriptShapeMeshHold hold(*this);
        data.EmitParticles(*m_Shared.particles, 0, uint64_t(count), m_State.time, 0.0f, 0.0f);
    }
    // Any further placement field that UpdateEmitterTransform changes and the next update compares
    // against needs the same saving and restoring.
    m_State.localToWorld = localToWorld;
    m_State.worldToLocal = worldToLocal;
    m_State.simulationMatrix = simulation;
    m_State.emitterRotation = emitterRotation;
    m_State.shapeScale = shapeScale;
    m_State.emitterScale = emitterScale;
}

// Reserves rows, builds records in chunks from the script's values and the initial module's
// defaults, and writes them. The shape, trails, trigger bits, custom data and start speed are then
// applied to the new rows in place, and closing the gap comes last.
void ParticleSystem::EmitWithParameters(const ParticleEmitParameters& parameters, int32_t requested)
{
    // Particles with a script's own values cannot be recomputed in closed form. The flag makes
    // Simulate step without deferral and keeps Play from leaving a culled system out of the
    // manager.
    m_State.proceduralInvalidated = true;
    KeepSimulating();
    ApplyScriptChannelChecks(parameters.particle, false);
    ParticleSystemParticles& particles = *m_Shared.particles;
    // The room left bounds the count before anything is built for it.
    uint64_t count = uint64_t(std::max(requested, 0));
    size_t first = 0;
    // `count` may come back smaller. `first` is the size to return to when nothing fits, while the
    // new rows begin at `written`, which can lie further on.
    const size_t written = ReserveNewParticles(m_Shared.modules->m_InitialModule.maxNumParticles, particles, count, first);
    if (count == 0)
    {
        particles.Resize(first);
        return;
    }

    const Matrix4x4f emission = ScriptEmissionMatrix(m_Settings, m_State);
    const EmitParams& flags = parameters.flags;
    // A copy, because its particle pointer is set below and the caller's parameters are const.
    EmitParams params = flags;
    dynamic_array<Particle> scratch(kMemTempAlloc);
    // Rounded up to a multiple of four: a count of 10 gets 12 records. A count of 300 gets 256,
    // used once for 256 and again for 44.
    scratch.resize_uninitialized(RoundUpParticleCount(std::min<size_t>(kScriptRecordChunk, size_t(count)), 4));
    Particle* records = scratch.data();
    for (size_t done = 0; done < count;)
    {
        const size_t n = std::min<size_t>(kScriptRecordChunk, size_t(count) - done);
        const Vector3f initialVelocity = m_Settings.moveWithTransform == 1 ? m_State.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
        // The scratch memory starts uninitialized, so the padding records up to the next multiple
        // of four are filled too; for 10 particles, 12 are written.
        for (size_t i = 0; i < RoundUpParticleCount(n, 4) && i < scratch.size(); ++i)
        {
            records[i] = parameters.particle;
            records[i].initialVelocity = initialVelocity;
        }
        params.particle = &parameters.particle;
        m_Shared.modules->m_InitialModule.FillEmitDefaults(particles, emission, params, records, n);
        for (size_t i = 0; i < n; ++i)
        {
            // Must follow the defaults, which may supply either lifetime. A remaining lifetime of
            // 8 with a start lifetime of 5 becomes 5.
            records[i].remainingLifetime = std::min(records[i].remainingLifetime, records[i].startLifetime);
            m_State.maxSize = std::max(m_State.maxSize, LargestComponent(records[i].startSize));
        }
        particles.SetFromParticleRecords(records, n, written + done);
        done += n;
    }

    const size_t end = written + size_t(count);
    // The shape places particles whose position the script left open, or moves given positions
    // when the script asks for that.
    if (!flags.positionSet || parameters.applyShapeToPosition)
    {
        ShapeModule& shape = m_Shared.modules->m_ShapeModule;
        if (shape.GetEnabled())
        {
            const ScriptShapeMeshHold hold(*this);
            // Seeding on each call makes the shape's draws depend on the system's seed and not on
            // earlier emissions.
            shape.random.SetSeed(uint32_t(m_Settings.randomSeed));
            shape.Start(m_State.shapeScale, particles, 0.0f, 0.0f, RotationOf(emission), written, !flags.axisOfRotationSet, uint32_t(count));
        }
    }
    // New rows must not inherit an older particle's trail. The head rests on the last slot of an
    // empty ring, so with a length of 8 it is 7 and one step forward wraps to 0.
    if (particles.UsesTrails() && particles.GetTrailRingLength() != 0)
        for (size_t i = written; i < end && i < particles.GetTrailRows(); ++i)
        {
            particles.TrailHeads()[i] = particles.GetTrailRingLength() - 1;
            particles.TrailStarts()[i] = 0;
            particles.TrailCounts()[i] = 0;
        }
    // A reused row could still carry the bit of the particle that was there before.
    if (m_Shared.modules->m_TriggerModule.GetEnabled())
    {
        particles.SetTriggerBitsEnabled(true);
        for (size_t i = written; i < end; ++i)
            particles.SetTriggerBit(i, false);
    }
    // Each stream in use has four component channels, and only the new rows are zeroed, so
    // existing particles keep their data.
    for (int stream = 0; stream < kParticleCustomDataStreams; ++stream)
        if (particles.UsesCustomData(stream))
            for (int c = 0; c < 4; ++c)
                std::fill(particles.Channel(ParticleChannel(kParticleCustomData0X + 4 * stream + c)) + written,
                    particles.Channel(ParticleChannel(kParticleCustomData0X + 4 * stream + c)) + end, 0.0f);
    const float duration = ReadDuration(m_Settings);
    // Time is passed as a fraction of the duration, 2 seconds of 5 being 0.4. Start speed is
    // applied only when the script gave no velocity.
    ApplyStartSpeedAndInheritVelocity(*m_Shared.modules, particles, written, m_State.emitterVelocity, _mm_set1_ps(m_State.time / duration),
        !flags.velocitySet, m_Settings.moveWithTransform == 1);
    // Stays after every step that addresses rows through `written`, since closing the gap ends
    // that numbering. With `first` at 5 and `written` at 8, rows 5 to 7 are the gap.
    particles.CloseEmissionGap(written, first, size_t(count));
    UpdateBoundsUnlessSimulated();
}

// Adds one record and changes the caller's copy: its remaining lifetime is cut to the start
// lifetime, and its initial velocity is overwritten if there is room under the maximum.
void ParticleSystem::EmitParticle(Particle& particle)
{
    m_State.proceduralInvalidated = true;
    particle.remainingLifetime = std::min(particle.remainingLifetime, particle.startLifetime);
    m_State.maxSize = std::max(m_State.maxSize, LargestComponent(particle.startSize));
    // The negated test also turns away a NaN lifetime, which a plain comparison with zero would
    // let through.
    if (!(particle.remainingLifetime > 0.0f))
        return;
    KeepSimulating();
    ApplyScriptChannelChecks(particle, false);
    ParticleSystemParticles& particles = *m_Shared.particles;
    const size_t n = particles.GetCount();
    const int32_t maximum = m_Shared.modules->m_InitialModule.maxNumParticles;
    // A negative maximum sets no limit here.
    if (maximum >= 0 && n >= size_t(maximum))
        return;
    particle.initialVelocity = m_Settings.moveWithTransform == 1 ? m_State.emitterVelocity : Vector3f(0.0f, 0.0f, 0.0f);
    // Capacity grows in steps of 32, so adding to 40 particles asks for 64 rows. If that fails,
    // the buffer keeps its size.
    if (!particles.TryReserve(RoundUpParticleCount(n + 1, 32)))
        return;
    particles.Resize(n + 1);
    particles.SetFromParticleRecords(&particle, 1, n);
    UpdateBoundsUnlessSimulated();
}

// Replaces the whole buffer with the caller's records, then removes the expired ones. The records
// are not const: a remaining lifetime above the start lifetime is cut in the caller's array.
void ParticleSystem::SetParticles(Particle* records, size_t count)
{
    m_State.proceduralInvalidated = true;
    ParticleSystemParticles& particles = *m_Shared.particles;
    // Switched on before any block is written, because replacing does not look at each record's
    // axis.
    if (!particles.UsesAxisOfRotation())
        particles.EnableAxisOfRotation();
    particles.SetEmissionAccumulatorCount(kMaxParticleEmissionAccumulators);
    const bool room = particles.TryReserve(RoundUpParticleCount(count, 32));
    if (room)
        particles.Resize(count);

    // A block at a time, small enough to stay in the cache from reading its records' needs to
    // writing them, so that the records come from memory once. Replacing every particle, only
    // the per-axis rotation and size count (ApplyScriptChannelNeeds); records are written only
    // where a lifetime is cut, so that the caller's lines stay clean.
    float maxSize = m_State.maxSize;
    auto blockNeeds = [&maxSize](Particle* block, size_t n) {
        bool rotates3D = false, sized3D = false;
        for (size_t i = 0; i < n; ++i)
        {
            Particle& r = block[i];
            if (r.startLifetime < r.remainingLifetime)
                r.remainingLifetime = r.startLifetime;
            maxSize = std::max(maxSize, LargestComponent(r.startSize));
            // Single bars evaluate every comparison, which keeps branches out of a loop that runs
            // over all records.
            rotates3D |= (r.rotation.x != 0.0f) | (r.rotation.y != 0.0f) | (r.angularVelocity.x != 0.0f) | (r.angularVelocity.y != 0.0f);
            sized3D |= !(r.startSize.x == r.startSize.y) | !(r.startSize.x == r.startSize.z);
        }
        ScriptChannelNeeds needs;
        needs.rotation3D = rotates3D;
        needs.size3D = sized3D;
        return needs;
    };
    for (size_t first = 0; first < count; first += kScriptRecordChunk)
    {
        const size_t n = std::min(kScriptRecordChunk, count - first);
        // With 600 records, if the block at 512 is the first to need three-axis size, rows 0 to
        // 511 are written again before rows 512 to 599.
        const bool switchedOn = ApplyScriptChannelNeeds(blockNeeds(records + first, n), true);
        // Without room the loop still goes on, so lifetimes are cut and the largest size is
        // gathered for all records, while the buffer's rows are not written.
        if (!room)
            continue;
        // A channel switched on now was never written for the blocks before: they are written again.
        if (switchedOn && first != 0)
            particles.SetFromParticleRecords(records, first, 0);
        particles.SetFromParticleRecords(records + first, n, first);
    }
    m_State.maxSize = maxSize;
    if (!room)
    {
        ErrorStringFormat("Particle System could not allocate room for %llu particles.", (unsigned long long)count);
        return;
    }

    // Records whose life is over die here, firing their death sub-emitters.
    ParticleSystemUpdateData data(*this);
    // Gathered before the removal, which needs the sub-emitters to fire for each death.
    GatherSubEmitters(data, *this);
    data.subEmitterTimeLeft = 0.0f;
    // Passed by reference and lowered as expired records go; the resize then drops the rows past
    // the survivors.
    uint64_t live = count;
    RemoveExpiredParticles(live, DeathSubEmitterContext(data), particles, 0);
    particles.Resize(size_t(live));
    UpdateBounds();
    GameObject* go = GetGameObjectPtr();
    if (GetRenderer() != nullptr)
        if (Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
            UpdateEmitterTransform(*transform);
    // The renderer's bounds and activity flag join here with its scene registration.
}
