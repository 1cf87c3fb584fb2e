/*
 * Each update copies the settings into m_Info, appends new particles to m_Particles, then hands
 * both to the animator, the collider and finally the renderer's notification. Emission counts come
 * from a rate, a carried fraction and the array's capacity, and velocities can include the
 * emitter's own movement between two remembered positions. Active emitters form an intrusive
 * doubly linked list that the frame step walks. Collision messages are flushed only after the
 * updates, because their handlers may destroy emitters.
 */
#include "Modules/ParticlesLegacy/ParticleEmitter.h"

#include <cmath>
#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"
#include "Modules/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Text/Format.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// The sentinel of the emitter list; its links point to itself while the list is empty.
struct EmitterListHead
{
    // Both pointers are null when no emitter is linked, and both name the same emitter when there
    // is just one.
    ParticleEmitter* first = nullptr;
    ParticleEmitter* last = nullptr;
};
EmitterListHead s_EmitterList;

// Position 3, velocity 3, size, rotation, angular velocity, energy, start energy and colour 4.
// ReadParticles and WriteParticles must keep the same order.
constexpr int32_t kScriptParticleFloats = 15;
constexpr float kDegreesToRadians = 1.0f / 360.0f * 2.0f * kLegacyPi;

} // namespace

ParticleEmitter::ParticleEmitter(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode), m_Particles(kMemParticles) {}

// Without this the list head or a neighbour would keep a pointer to a destroyed emitter.
ParticleEmitter::~ParticleEmitter()
{
    Unlink();
}

ParticleEmitter* ParticleEmitter::GetFirstInList()
{
    return s_EmitterList.first;
}

ParticleEmitter* ParticleEmitter::GetNextInList() const
{
    return m_ListNext == this ? nullptr : m_ListNext;
}

// A linked emitter's next pointer is never null: the last one points to itself.
void ParticleEmitter::UpdateManagerState(bool active)
{
    // A null next pointer means "not linked", so repeated calls with the same state change
    // nothing. New emitters join at the tail, whose next pointer is moved from itself to the
    // newcomer.
    if (active && m_ListNext == nullptr)
    {
        m_ListPrev = s_EmitterList.last;
        m_ListNext = this;
        if (s_EmitterList.last != nullptr)
            s_EmitterList.last->m_ListNext = this;
        else
            s_EmitterList.first = this;
        s_EmitterList.last = this;
    }
    else if (!active)
        Unlink();
}

void ParticleEmitter::Unlink()
{
    if (m_ListNext == nullptr)
        return;
    ParticleEmitter* next = GetNextInList();
    // When the tail leaves, its predecessor becomes the new tail and must point to itself; a null
    // there would make it look unlinked. Removing B from A, B leaves A pointing to A, with first
    // and last both A.
    if (m_ListPrev != nullptr)
        m_ListPrev->m_ListNext = next != nullptr ? next : m_ListPrev;
    else
        s_EmitterList.first = next;
    if (next != nullptr)
        next->m_ListPrev = m_ListPrev;
    else
        s_EmitterList.last = m_ListPrev;
    m_ListPrev = nullptr;
    m_ListNext = nullptr;
}

template<class TransferFunction>
void ParticleEmitter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER_WITH_FLAGS(m_Enabled, TransferMetaFlags(1));
    TRANSFER_WITH_FLAGS(m_Emit, kAlignBytesFlag);
    transfer.Transfer(m_MinSize, "minSize");
    transfer.Transfer(m_MaxSize, "maxSize");
    transfer.Transfer(m_MinEnergy, "minEnergy");
    transfer.Transfer(m_MaxEnergy, "maxEnergy");
    transfer.Transfer(m_MinEmission, "minEmission");
    transfer.Transfer(m_MaxEmission, "maxEmission");
    transfer.Transfer(m_WorldVelocity, "worldVelocity");
    transfer.Transfer(m_LocalVelocity, "localVelocity");
    transfer.Transfer(m_RndVelocity, "rndVelocity");
    transfer.Transfer(m_EmitterVelocityScale, "emitterVelocityScale");
    // A version 1 value of 2 becomes 0.05.
    if constexpr (kIsSafeReadKind<TransferFunction>)
    {
        // Older data stored the share per 1/40 s.
        if (transfer.IsVersionSmallerOrEqual(1))
            m_EmitterVelocityScale /= 40.0f;
    }
    transfer.Transfer(m_TangentVelocity, "tangentVelocity");
    transfer.Transfer(m_AngularVelocity, "angularVelocity");
    transfer.Transfer(m_RndAngularVelocity, "rndAngularVelocity");
    transfer.Transfer(m_RndRotation, "rndRotation");
    transfer.Transfer(m_UseWorldSpace, "Simulate in Worldspace?");
    transfer.Transfer(m_OneShot, "m_OneShot");
    if constexpr (TransferFunction::kIsReading)
        SanitizeSettings();
}
IMPLEMENT_TRANSFERS(ParticleEmitter)

void ParticleEmitter::SanitizeSettings()
{
    // Only non-finite values are replaced here. Unlike the setters, this lets negative sizes,
    // energies and emissions through, so the code that uses them has to clamp for itself.
    m_MinSize = FiniteOrZero(m_MinSize);
    m_MaxSize = FiniteOrZero(m_MaxSize);
    m_MinEnergy = FiniteOrZero(m_MinEnergy);
    m_MaxEnergy = FiniteOrZero(m_MaxEnergy);
    m_MinEmission = FiniteOrZero(m_MinEmission);
    m_MaxEmission = FiniteOrZero(m_MaxEmission);
    m_EmitterVelocityScale = FiniteOrZero(m_EmitterVelocityScale);
    m_WorldVelocity = FiniteVector(m_WorldVelocity);
    m_LocalVelocity = FiniteVector(m_LocalVelocity);
    m_RndVelocity = FiniteVector(m_RndVelocity);
    m_TangentVelocity = FiniteVector(m_TangentVelocity);
    m_AngularVelocity = FiniteOrZero(m_AngularVelocity);
    m_RndAngularVelocity = FiniteOrZero(m_RndAngularVelocity);
}

Transform* ParticleEmitter::GetTransformPtr() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr ? go->QueryTransform() : nullptr;
}

void ParticleEmitter::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    GameObject* go = GetGameObjectPtr();
    const bool active = go != nullptr && go->IsActive();
    // Starting from the current position keeps a move made while inactive from becoming particle
    // velocity.
    if (active)
        ResetEmitterPos();
    // A one-shot emitter fires only when its array is empty, so clearing lets it fire again.
    if (m_OneShot)
        m_Particles.clear();
    UpdateManagerState(active);
}

void ParticleEmitter::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // After reactivation, an autodestruct state of 1 must see a new emission before it can come
    // due. The particles themselves are kept.
    m_Info.hadEverEmitted = false;
    UpdateManagerState(false);
}

void ParticleEmitter::ResetEmitterPos()
{
    Transform* transform = GetTransformPtr();
    if (m_UseWorldSpace && transform != nullptr)
        m_EmitterPos = transform->GetPosition();
    else
        m_EmitterPos = Vector3f(0.0f, 0.0f, 0.0f);
    // Equal positions mean zero displacement, so the next emission inherits only movement made
    // after this call.
    m_PrevEmitterPos = m_EmitterPos;
}

void ParticleEmitter::SetEmit(bool emit)
{
    if (emit == m_Emit)
        return;
    m_Emit = emit;
    GameObject* go = GetGameObjectPtr();
    UpdateManagerState(go != nullptr && go->IsActive());
    // The positions are not tracked while emission is off; without the reset, the whole distance
    // moved in that time would count as one step's movement.
    if (emit)
        ResetEmitterPos();
}

void ParticleEmitter::ClearParticles()
{
    m_Particles.clear();
    GameObject* go = GetGameObjectPtr();
    UpdateManagerState(go != nullptr && go->IsActive());
}

void ParticleEmitter::Update(float deltaTime)
{
    UpdateWithoutMessages(deltaTime);
    // Handlers may change or destroy this emitter: nothing of it is touched after them.
    FlushLegacyParticleCollisionMessages();
}

void ParticleEmitter::UpdateWithoutMessages(float deltaTime)
{
    GameObject* go = GetGameObjectPtr();
    if (go == nullptr || !go->IsActive() || !m_Enabled)
        return;

    // The info is filled before any other step because TimedEmit reads maxEnergy and the animator
    // reads the sizes and flags. The animator may then replace maxParticleSize.
    m_Info.maxSize = m_MaxSize;
    m_Info.maxParticleSize = m_MaxSize;
    m_Info.maxEnergy = m_MaxEnergy < 0.0f ? 0.0f : (m_MaxEnergy > kLegacyParticleEnergyLimit ? kLegacyParticleEnergyLimit : m_MaxEnergy);
    m_Info.useWorldSpace = m_UseWorldSpace;
    if (m_Emit)
        m_Info.hadEverEmitted = true;
    m_Info.isEmitting = m_Emit;

    ParticleAnimator* animator = go->QueryComponent<ParticleAnimator>();
    if (m_Emit)
    {
        // Since m_Emit is set here, this can be true only for an armed animator. A new burst would
        // refill the array, and the animator would not find it empty and destroy the game object.
        const bool autodestructPending = animator != nullptr && m_OneShot && m_Particles.empty() && animator->IsAutodestructDue(m_Info);
        if (!autodestructPending)
            TimedEmit(deltaTime);
    }
    // The animator runs after emission, so new particles are aged by this same delta time at once;
    // InitParticleEnergy can make up for that. The collider then works on the moved positions.
    if (animator != nullptr)
        animator->UpdateAnimator(m_Particles, m_Info, deltaTime);
    if (WorldParticleCollider* collider = go->QueryComponent<WorldParticleCollider>())
        collider->UpdateParticleCollider(m_Particles, m_Info, deltaTime);
    if (ParticleRenderer* renderer = go->QueryComponent<ParticleRenderer>())
        renderer->NotifyUpdateManager();
}

void ParticleEmitter::TimedEmit(float deltaTime)
{
    // The limit is the number of particles expected alive at once: 50 per second living 3 s make
    // 150. Adding almost 1 before truncation rounds fractions up, so 2.5 gives 3. A one-shot
    // emitter needs room for one burst only, rounded to nearest.
    const float maxEmission = FiniteOrZero(m_MaxEmission);
    int64_t limit;
    if (m_OneShot)
        limit = TruncateClamped((maxEmission < float(kMaxLegacyParticles) ? maxEmission : float(kMaxLegacyParticles)) + 0.5f, 0.0f, float(kMaxLegacyParticles));
    else
    {
        const float expected = maxEmission * m_Info.maxEnergy;
        limit = TruncateClamped((expected < float(kMaxLegacyParticles) ? expected : float(kMaxLegacyParticles)) + 0.99999994f, 0.0f,
                                float(kMaxLegacyParticles));
    }
    // Capacity serves as the real ceiling below. It only grows here, so it can stay above the
    // limit after the settings are lowered.
    if (size_t(limit) > m_Particles.capacity())
        m_Particles.reserve(size_t(limit));

    // r weighs the minimum: a range of 10 to 50 with r = 0.25 gives 2.5 + 37.5 = 40. The cap
    // matters for lives under a second: 50 per second living 0.5 s is cut to about 25.
    const float r = GetEmissionRand().GetFloat();
    float rate = FiniteOrZero(m_MinEmission) * r + maxEmission * (1.0f - r);
    if (rate > float(limit))
        rate = float(limit);

    int64_t count = 0;
    if (m_OneShot)
        count = m_Particles.empty() ? TruncateClamped(rate + 0.5f, 0.0f, float(kMaxLegacyParticles)) : 0;
    else
    {
        // The fraction carries over so that low rates still emit: 50 per second over 0.016 s is
        // 0.8, and with 0.5 carried that makes 1.3, so one particle now and 0.3 kept. Particles
        // later refused for lack of room are not owed.
        const float v = rate * deltaTime + m_EmissionFrac;
        count = TruncateClamped(v, 0.0f, float(kMaxLegacyParticles));
        m_EmissionFrac = std::isfinite(v) ? v - float(count) : 0.0f;
    }
    const int64_t room = int64_t(m_Particles.capacity()) - int64_t(m_Particles.size());
    if (count > room)
        count = room;

    // The positions advance even when nothing is emitted. Otherwise the next emission would divide
    // several steps of movement by a single delta time and throw its particles too fast.
    Transform* transform = GetTransformPtr();
    if (m_UseWorldSpace && transform != nullptr)
    {
        m_PrevEmitterPos = m_EmitterPos;
        m_EmitterPos = transform->GetPosition();
    }
    else
    {
        m_PrevEmitterPos = Vector3f(0.0f, 0.0f, 0.0f);
        m_EmitterPos = Vector3f(0.0f, 0.0f, 0.0f);
    }
    if (count > 0)
        EmitParticles(int32_t(count), deltaTime > 0.00001f ? 1.0f / deltaTime : 1.0f);
}

Vector3f ParticleEmitter::GetEmissionVelocity(float invDeltaTime)
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return m_LocalVelocity + m_WorldVelocity;
    // World-space particles get the local velocity rotated into the world plus a share of the
    // emitter's speed: 0.5 units in 0.02 s is 25 per second, and a scale of 0.05 adds 1.25.
    // Local-space particles inherit no movement; the world velocity is turned into local space
    // instead.
    if (m_UseWorldSpace)
    {
        Matrix3x3f rotation;
        QuaternionToMatrix3x3(transform->GetRotation(), rotation);
        return RotateVector(rotation, m_LocalVelocity) + m_WorldVelocity +
               (m_EmitterPos - m_PrevEmitterPos) * (invDeltaTime * m_EmitterVelocityScale);
    }
    return m_LocalVelocity + transform->InverseTransformDirection(m_WorldVelocity);
}

void ParticleEmitter::EmitParticles(int32_t count, float invDeltaTime)
{
    // A count of 0 or below adds nothing: a negative one from a script neither removes particles
    // nor fills the array.
    if (count <= 0)
        return;
    Transform* transform = GetTransformPtr();
    // Before the first emission the stored positions may still be the zero defaults, and the
    // distance from the origin would count as movement.
    if (m_FirstEmission)
    {
        m_EmitterPos = m_UseWorldSpace && transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        m_PrevEmitterPos = m_EmitterPos;
        m_FirstEmission = false;
    }
    // The sum is made in 64 bits, so a huge count from a script is cut to the maximum rather than
    // overflowing.
    const int64_t first = int64_t(m_Particles.size());
    int64_t newSize = first + int64_t(count);
    if (newSize > kMaxLegacyParticles)
        newSize = kMaxLegacyParticles;
    if (newSize <= first)
        return;
    m_Particles.resize_initialized(size_t(newSize), LegacyParticle{});

    // For local-space particles the rotation passed on stays the identity.
    Matrix3x3f rotation;
    rotation.SetIdentity();
    Vector3f velocity;
    if (m_UseWorldSpace && transform != nullptr)
    {
        // Read again because scripts can emit between updates, after the transform has moved.
        m_EmitterPos = transform->GetPosition();
        QuaternionToMatrix3x3(transform->GetRotation(), rotation);
        velocity = RotateVector(rotation, m_LocalVelocity) + m_WorldVelocity +
                   (m_EmitterPos - m_PrevEmitterPos) * (invDeltaTime * m_EmitterVelocityScale);
    }
    else
        velocity = m_LocalVelocity + (transform != nullptr ? transform->InverseTransformDirection(m_WorldVelocity) : m_WorldVelocity);
    SetupParticles(m_Particles, velocity, rotation, int32_t(first));
}

void ParticleEmitter::InitParticleEnergy(LegacyRand& rand, LegacyParticle& particle, float deltaTime) const
{
    const float r = rand.GetFloat();
    float e = m_MinEnergy * r + m_MaxEnergy * (1.0f - r);
    // The negated test also turns NaN into 0.
    if (!(e >= 0.0f))
        e = 0.0f;
    if (e > kLegacyParticleEnergyLimit)
        e = kLegacyParticleEnergyLimit;
    particle.startEnergy = e;
    // If deltaTime is the current step's, the animator takes it off again in the same update,
    // leaving 0.001 above startEnergy. A particle with a life of 0 thus survives its first step
    // instead of vanishing before it is drawn.
    particle.energy = e + deltaTime + 0.001f;
}

void ParticleEmitter::EmitParticle(const Vector3f& position, const Vector3f& velocity, float size, float energy, ColorRGBA32 color,
                                   float rotationDegrees, float angularVelocityDegrees)
{
    // Only the overall maximum applies here, not the limit worked out from the emission settings.
    if (int32_t(m_Particles.size()) >= kMaxLegacyParticles)
        return;
    LegacyParticle p;
    p.position = position;
    p.velocity = velocity;
    p.size = size;
    p.rotation = rotationDegrees * kDegreesToRadians;
    p.angularVelocity = angularVelocityDegrees * kDegreesToRadians;
    p.energy = energy;
    p.startEnergy = energy;
    p.color = color;
    m_Particles.push_back(p);
    m_Info.aabb.Encapsulate(position);
    GameObject* go = GetGameObjectPtr();
    UpdateManagerState(go != nullptr && go->IsActive());
}

void ParticleEmitter::ReadParticles(float* buffer, int32_t first, int32_t count) const
{
    if (count <= 0)
        return;
    // An out-of-range request is refused whole, leaving the buffer untouched. The 64-bit sum keeps
    // a large first plus count from wrapping into range. The buffer must hold 15 floats for each
    // particle.
    if (first < 0 || int64_t(first) + int64_t(count) > int64_t(m_Particles.size()))
    {
        ErrorString("Reading out of bounds particles");
        return;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const LegacyParticle& p = m_Particles[size_t(first + i)];
        float* out = buffer + size_t(i) * kScriptParticleFloats;
        out[0] = p.position.x;
        out[1] = p.position.y;
        out[2] = p.position.z;
        out[3] = p.velocity.x;
        out[4] = p.velocity.y;
        out[5] = p.velocity.z;
        out[6] = p.size;
        out[7] = p.rotation * 0.5f / kLegacyPi * 360.0f;
        out[8] = p.angularVelocity * 0.5f / kLegacyPi * 360.0f;
        out[9] = p.energy;
        out[10] = p.startEnergy;
        out[11] = float(p.color.r) / 255.0f;
        out[12] = float(p.color.g) / 255.0f;
        out[13] = float(p.color.b) / 255.0f;
        out[14] = float(p.color.a) / 255.0f;
    }
}

void ParticleEmitter::WriteParticles(const float* buffer, int32_t count)
{
    if (count > kMaxLegacyParticles)
    {
        ErrorString(FormatString("You are assigning more than %d particles", kMaxLegacyParticles).c_str());
        count = kMaxLegacyParticles;
    }
    // A negative count or a null buffer removes all particles.
    if (count < 0 || buffer == nullptr)
        count = 0;
    m_Info.aabb = MakeInvalidMinMaxAABB();
    m_Particles.resize_initialized(size_t(count), LegacyParticle{});
    size_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const float* in = buffer + size_t(i) * kScriptParticleFloats;
        // Live particles are packed to the front: kept moves on only after a live one, so the next
        // entry overwrites a dead one. As kept never passes i, the slot is in range.
        LegacyParticle& p = m_Particles[kept];
        p.position = Vector3f(in[0], in[1], in[2]);
        p.velocity = Vector3f(in[3], in[4], in[5]);
        p.size = in[6];
        p.rotation = in[7] * kDegreesToRadians;
        p.angularVelocity = in[8] * kDegreesToRadians;
        p.energy = in[9];
        // A start energy below the energy is raised to it, so the remaining share of life never
        // begins above 1.
        p.startEnergy = in[10] > in[9] ? in[10] : in[9];
        p.color = ColorRGBA32(ColorRGBAf(in[11], in[12], in[13], in[14]));
        m_Info.aabb.Encapsulate(p.position);
        // Zero, negative and NaN energies all fail this test and are dropped.
        if (p.energy > 0.0f)
            ++kept;
    }
    m_Particles.resize_initialized(kept, LegacyParticle{});
}

void UpdateAllParticleEmittersWith(float deltaTime, bool worldPlaying)
{
    // Written as a negation so that a NaN delta time is turned away too.
    if (!worldPlaying || !(deltaTime >= kLegacyParticleMinDeltaTime))
        return;
    ParticleEmitter* emitter = ParticleEmitter::GetFirstInList();
    while (emitter != nullptr)
    {
        // The current emitter may leave the list during its own update.
        ParticleEmitter* next = emitter->GetNextInList();
        emitter->UpdateWithoutMessages(deltaTime);
        emitter = next;
    }
    // Flushed once after the walk: a handler that destroyed an emitter during it could leave the
    // saved next pointer dangling.
    FlushLegacyParticleCollisionMessages();
}

void UpdateAllParticleEmitters()
{
    UpdateAllParticleEmittersWith(GetTimeManager().GetDeltaTime(), IsWorldPlaying());
}
