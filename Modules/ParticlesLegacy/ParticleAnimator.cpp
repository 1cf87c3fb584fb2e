/*
 * Steps one emitter's particles in place: UpdateAnimator handles the autodestruct state and the
 * reported size, while Simulate ages, colours and moves the particles and drops the expired ones.
 * Results go back through the caller's array and info struct, as fewer particles, a rebuilt box
 * and a largest size. The autodestruct state goes from 1 to 2 once live particles are seen, and an
 * empty array after that makes destruction due.
 */
#include "Modules/ParticlesLegacy/ParticleAnimator.h"

#include <cmath>
#include "Modules/ParticlesLegacy/LegacyParticleClasses.h"
#include "Runtime/Objects/DelayedCallManager.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

ParticleAnimator::ParticleAnimator(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
ParticleAnimator::~ParticleAnimator() = default;

template<class TransferFunction>
void ParticleAnimator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DoesAnimateColor, "Does Animate Color?");
    transfer.Align();
    transfer.Transfer(m_ColorAnimation[0], "colorAnimation[0]");
    transfer.Transfer(m_ColorAnimation[1], "colorAnimation[1]");
    transfer.Transfer(m_ColorAnimation[2], "colorAnimation[2]");
    transfer.Transfer(m_ColorAnimation[3], "colorAnimation[3]");
    transfer.Transfer(m_ColorAnimation[4], "colorAnimation[4]");
    transfer.Transfer(m_WorldRotationAxis, "worldRotationAxis");
    transfer.Transfer(m_LocalRotationAxis, "localRotationAxis");
    transfer.Transfer(m_SizeGrow, "sizeGrow");
    transfer.Transfer(m_RndForce, "rndForce");
    transfer.Transfer(m_Force, "force");
    transfer.Transfer(m_Damping, "damping");
    transfer.Transfer(m_StopSimulation, "stopSimulation");
    // Only on or off is stored. Reading true keeps an armed state of 2 and turns 0 into 1, so a
    // reload does not disarm a running animator.
    bool autodestruct = m_Autodestruct != 0;
    transfer.Transfer(autodestruct, "autodestruct");
    if constexpr (TransferFunction::kIsReading)
        m_Autodestruct = autodestruct ? (m_Autodestruct == 0 ? 1 : m_Autodestruct) : 0;
    // A NaN damping is not inside [0, 1] either.
    m_Damping = m_Damping >= 0.0f ? (m_Damping <= 1.0f ? m_Damping : 1.0f) : 0.0f;
}
IMPLEMENT_TRANSFERS(ParticleAnimator)

void ParticleAnimator::InitializeClass()
{
    RegisterLegacyReseed(&ReseedAnimatorRandom);
}

void ParticleAnimator::CleanupClass()
{
    UnregisterLegacyReseed(&ReseedAnimatorRandom);
}

bool ParticleAnimator::IsAutodestructDue(const EmitterParticleInfo& info) const
{
    // Looks at the state alone, so callers first make sure that no particles are left. State 2 is
    // due even while the emitter still emits; state 1 needs emission to have begun and stopped.
    if (m_Autodestruct == 0 || !IsWorldPlaying())
        return false;
    return m_Autodestruct == 2 || (info.hadEverEmitted && !info.isEmitting);
}

void ParticleAnimator::GetColorAnimation(ColorRGBAf out[5]) const
{
    for (int i = 0; i < 5; ++i)
        out[i] = ColorRGBAf(m_ColorAnimation[i]);
}

void ParticleAnimator::SetColorAnimation(const ColorRGBAf colors[5])
{
    for (int i = 0; i < 5; ++i)
        m_ColorAnimation[i] = ColorRGBA32(colors[i]);
}

void ParticleAnimator::UpdateAnimator(ParticleArray& particles, EmitterParticleInfo& info, float deltaTime)
{
    if (particles.empty())
    {
        if (IsAutodestructDue(info))
            if (GameObject* go = GetGameObjectPtr())
                DestroyObjectDelayed(go, -100.0f);
        return;
    }
    // Arming comes before the stop test, so an animator whose simulation is stopped still arms.
    if (m_Autodestruct == 1)
        m_Autodestruct = 2;
    if (m_StopSimulation)
        return;
    info.aabb = MakeInvalidMinMaxAABB();
    Simulate(particles, info, deltaTime);
    // The size after a full life of growth: maxSize 0.1, growth 1 and maxEnergy 3 give 0.1 * 2^3 =
    // 0.8. With negative growth the size at birth is the largest.
    info.maxParticleSize = m_SizeGrow < 0.0f ? info.maxSize : info.maxSize * std::pow(1.0f + m_SizeGrow, info.maxEnergy);
}

void ParticleAnimator::Simulate(ParticleArray& particles, EmitterParticleInfo& info, float dt)
{
    const Vector3f force = m_Force * dt;
    const Vector3f rndForce = m_RndForce * dt;
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryTransform() : nullptr;
    // Both axes are brought into the space the particles live in, world or local, before they are
    // added.
    Vector3f axis;
    if (info.useWorldSpace)
        axis = (m_WorldRotationAxis + (transform != nullptr ? transform->TransformDirection(m_LocalRotationAxis) : m_LocalRotationAxis)) * dt;
    else
        axis = ((transform != nullptr ? transform->InverseTransformDirection(m_WorldRotationAxis) : m_WorldRotationAxis) + m_LocalRotationAxis) * dt;
    // Damping is the share of velocity kept per second, so the power makes it independent of the
    // step: 0.5 over two steps of 0.5 s is 0.707 * 0.707 = 0.5.
    const float damping = std::pow(m_Damping, dt);
    const float growth = std::pow(1.0f + m_SizeGrow, dt);
    // The keys are reversed because energy counts down: a new particle has u near 4 and must show
    // m_ColorAnimation[0].
    const uint32_t keys[5] = {m_ColorAnimation[4].GetUInt32(), m_ColorAnimation[3].GetUInt32(), m_ColorAnimation[2].GetUInt32(),
                              m_ColorAnimation[1].GetUInt32(), m_ColorAnimation[0].GetUInt32()};
    const float keyTop = 4.0f - 1e-5f;
    LegacyRand& rand = GetAnimatorRand();

    size_t count = particles.size();
    for (size_t i = 0; i < count;)
    {
        LegacyParticle& p = particles[i];
        p.energy -= dt;
        // A non-finite energy expires too, so it never reaches the colour keys.
        if (!(p.energy > 0.0f) || !std::isfinite(p.energy))
        {
            // The last particle fills the gap and i stays, so the moved one is still aged in this
            // step. Particle order is not kept.
            p = particles[count - 1];
            --count;
            particles.resize_uninitialized(count);
            continue;
        }
        if (m_DoesAnimateColor)
        {
            // With startEnergy 2 and energy 1.25, u is 2.5, so keys 2 and 3 blend with weight 128.
            // A startEnergy of 0 gives infinity, which the negated test turns into keyTop.
            float u = p.energy * 4.0f / p.startEnergy;
            if (!(u < keyTop))
                u = keyTop;
            int32_t j = u >= 0.0f ? int32_t(u) : 0;
            if (j > 3)
                j = 3;
            const float frac = u - float(j);
            const uint32_t w = frac > 0.0f ? uint32_t(frac * 255.0f + 0.5f) : 0u;
            p.color = ColorRGBA32::FromUInt32(BlendPackedColors(keys[j], keys[j + 1], w > 255u ? 255u : w));
        }
        // Each draw x scales the random force by 1 - 2x, so 0.25 adds half of it and 0.75
        // subtracts half. The first draw goes to z; reordering the draws changes the results.
        const float x1 = rand.GetFloat(), x2 = rand.GetFloat(), x3 = rand.GetFloat();
        p.velocity.z = p.velocity.z * damping + force.z + (rndForce.z * (1.0f - x1) - rndForce.z * x1);
        p.velocity.y = p.velocity.y * damping + force.y + (rndForce.y * (1.0f - x2) - rndForce.y * x2);
        p.velocity.x = p.velocity.x * damping + force.x + (rndForce.x * (1.0f - x3) - rndForce.x * x3);
        p.velocity = p.velocity + Cross(axis, p.velocity);
        p.position = p.position + p.velocity * dt;
        p.size *= growth;
        info.aabb.Encapsulate(p.position);
        p.rotation += p.angularVelocity * dt;
        ++i;
    }
}
