/*
 * Bounces particles off the physics world and tells the game objects involved. The update pass
 * casts a ray along each particle's last step, works in world space, and writes the result back in
 * the emitter's own space. Collisions are noted in a list shared by all colliders, and the flush
 * function later turns them into messages, so no handler runs while a particle array is being
 * walked.
 */
#include "Modules/ParticlesLegacy/WorldParticleCollider.h"

#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Transfer/Transfer.h"

namespace
{
// Holds ids rather than pointers, because either object may be destroyed between the collision and
// the flush.
struct PendingCollision
{
    InstanceID colliderObject;
    InstanceID hitObject;
};
dynamic_array<PendingCollision> s_Pending(kMemParticles);

GameObject* LiveGameObject(InstanceID id)
{
    Object* object = FindObjectInIdMap(id);
    return object != nullptr && object->Is<GameObject>() ? static_cast<GameObject*>(object) : nullptr;
}

void Send(InstanceID target, InstanceID argument)
{
    GameObject* go = LiveGameObject(target);
    if (go == nullptr)
        return;
    // A missing target drops the message, but a missing argument does not: the receiver then gets
    // a null game object.
    MessageData data(GameObject::GetTypeStatic(), static_cast<void*>(LiveGameObject(argument)));
    go->SendMessageAny(kOnParticleCollision, data);
}
} // namespace

void FlushLegacyParticleCollisionMessages()
{
    if (s_Pending.empty())
        return;
    // Handlers may collide particles again (a script's Simulate): they queue behind these.
    dynamic_array<PendingCollision> batch(kMemParticles);
    // The swap leaves the shared list empty, so handlers can append to it without moving the
    // elements being iterated. What they add waits for the next flush.
    batch.swap(s_Pending);
    for (const PendingCollision& pending : batch)
    {
        Send(pending.colliderObject, pending.hitObject);
        Send(pending.hitObject, pending.colliderObject);
    }
}

WorldParticleCollider::WorldParticleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Super(label, mode) {}
WorldParticleCollider::~WorldParticleCollider() = default;

void WorldParticleCollider::Reset()
{
    Super::Reset();
    m_MinKillVelocity = 0.0f;
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
}

// The order of these lines is the stored layout and differs from the member order. The bool is
// padded so that the float after it starts on an aligned offset.
template<class TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_BounceFactor);
    TRANSFER(m_CollisionEnergyLoss);
    TRANSFER(m_CollidesWith);
    TRANSFER_WITH_FLAGS(m_SendCollisionMessage, kAlignBytesFlag);
    TRANSFER(m_MinKillVelocity);
}
IMPLEMENT_TRANSFERS(WorldParticleCollider)

void WorldParticleCollider::UpdateParticleCollider(ParticleArray& particles, EmitterParticleInfo& info, float deltaTime)
{
    RaycastInterface* raycasts = GetRaycastInterface();
    GameObject* go = GetGameObjectPtr();
    if (raycasts == nullptr || go == nullptr)
        return;
    const float killSpeedSquared = m_MinKillVelocity * m_MinKillVelocity;

    Matrix4x4f toWorld;
    toWorld.SetIdentity();
    const bool local = !info.useWorldSpace;
    // Without a transform the matrix stays the identity, and local particles are treated as if
    // they were in world space.
    if (local)
        if (Transform* transform = go->QueryTransform())
            toWorld = transform->GetLocalToWorldMatrixNoScale();
    const Vector3f t(toWorld.Get(0, 3), toWorld.Get(1, 3), toWorld.Get(2, 3));
    // Multiplies by the transposed rotation, which is its inverse only because the matrix carries
    // no scale.
    auto toLocalVector = [&](const Vector3f& v) {
        return Vector3f(toWorld.Get(0, 0) * v.x + toWorld.Get(1, 0) * v.y + toWorld.Get(2, 0) * v.z,
                        toWorld.Get(0, 1) * v.x + toWorld.Get(1, 1) * v.y + toWorld.Get(2, 1) * v.z,
                        toWorld.Get(0, 2) * v.x + toWorld.Get(1, 2) * v.y + toWorld.Get(2, 2) * v.z);
    };

    size_t count = particles.size();
    for (size_t i = 0; i < count;)
    {
        LegacyParticle& p = particles[i];
        const Vector3f position = local ? toWorld.MultiplyPoint3(p.position) : p.position;
        const Vector3f velocity = local ? toWorld.MultiplyVector3(p.velocity) : p.velocity;
        const Vector3f d = velocity * deltaTime;
        const float length = Magnitude(d);
        // Written as a negation so that a NaN length is skipped too. A tiny step would also make
        // the division by length below meaningless.
        if (!(length >= 1e-5f))
        {
            ++i;
            continue;
        }
        RaycastHit hit;
        // The particle has already moved, so the ray starts one step back and reaches half a
        // particle size past its present position. A step of 1 with size 1 gives a ray of 1.5.
        const Ray ray(position - d, d / length);
        if (!raycasts->Raycast(ray, m_CollidesWith.m_Bits, 0, hit, length + 0.5f * p.size))
        {
            ++i;
            continue;
        }
        const Vector3f n = hit.normal;
        // Mirrors the velocity about the surface. With velocity (3, -4, 0), normal (0, 1, 0) and
        // factor 0.5, the mirrored (3, 4, 0) becomes (1.5, 2, 0).
        const Vector3f bounced = (velocity - n * (2.0f * Dot(velocity, n))) * m_BounceFactor;
        // Slightly more than half the size, so the particle ends up just clear of the surface.
        const Vector3f placed = hit.point + n * (0.51f * p.size);
        p.velocity = local ? toLocalVector(bounced) : bounced;
        p.position = local ? toLocalVector(placed - t) : placed;
        if (m_SendCollisionMessage)
        {
            GameObject* other = raycasts->GetHitGameObject(hit);
            s_Pending.push_back(PendingCollision{go->GetInstanceID(), other != nullptr ? other->GetInstanceID() : kInstanceIDNone});
        }
        p.energy -= m_CollisionEnergyLoss;
        if (!(p.energy > 0.0f) || killSpeedSquared > SqrMagnitude(bounced))
        {
            // The last particle fills the gap, so the array order changes. The index stays put,
            // because the particle moved here has not been tested yet.
            p = particles[count - 1];
            --count;
            particles.resize_uninitialized(count);
            continue;
        }
        info.aabb.Encapsulate(p.position);
        ++i;
    }
}
