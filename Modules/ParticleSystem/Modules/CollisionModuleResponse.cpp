// The answer to a step's collisions: reflection with dampen and bounce, lifetime loss, the kill
// speed range and the events for scripts.
#include <algorithm>
#include <cmath>
#include <immintrin.h>
#include "Modules/ParticleSystem/Core/ParticleSystemMainSettings.h"
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Core/ParticleSystemUpdateData.h"
#include "Modules/ParticleSystem/Events/SubEmitterTriggering.h"
#include "Modules/ParticleSystem/Modules/EmissionCounting.h"
#include "Modules/ParticleSystem/Modules/SubModule.h"
#include "Modules/ParticleSystem/Events/ParticleCollisionEvents.h"
#include "Modules/ParticleSystem/Modules/CollisionModule.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
// The interface names the hit record in an array: it must be complete first.
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Core/Modules/RaycastInterface.h"

namespace
{
// Per hit: what bounce keeps of the normal part (1 − bounce), the lifetime fraction taken and
// what dampen keeps of the motion (1 − dampen). Every hit sees the curves at time 0; the random
// generator advances three steps per four hits whatever the curves' modes.
struct HitCurveValues
{
    dynamic_array<float> keep = dynamic_array<float>(kMemTempAlloc);
    dynamic_array<float> loss = dynamic_array<float>(kMemTempAlloc);
    dynamic_array<float> damp = dynamic_array<float>(kMemTempAlloc);

    HitCurveValues(const CollisionModule& module, Random4& random, size_t hitCount)
    {
        // Rounded up so that the loop can write whole groups: 5 hits give 8 slots, two passes and
        // six random steps. The three spare values are filled but belong to no hit.
        const size_t padded = RoundUpParticleCount(hitCount, 4);
        keep.resize_uninitialized(padded);
        loss.resize_uninitialized(padded);
        damp.resize_uninitialized(padded);
        const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
        for (size_t k = 0; k < padded; k += 4)
        {
            // The order of these three draws decides which random number each curve gets, so
            // swapping them changes the outcome for a given seed.
            const __m128 bounce = module.m_Bounce.Evaluate4(zero, random.GetFloat());
            const __m128 energy = module.m_EnergyLossOnCollision.Evaluate4(zero, random.GetFloat());
            const __m128 dampen = module.m_Dampen.Evaluate4(zero, random.GetFloat());
            // Stored as complements because the response subtracts this share of the normal part:
            // bounce 1 gives 0 and takes nothing away, bounce 0 gives 1 and removes the normal
            // part entirely.
            _mm_storeu_ps(keep.data() + k, _mm_sub_ps(one, bounce));
            _mm_storeu_ps(loss.data() + k, energy);
            _mm_storeu_ps(damp.data() + k, _mm_sub_ps(one, dampen));
        }
    }
};

Vector3f FromArray(const float (&v)[3])
{
    return Vector3f(v[0], v[1], v[2]);
}

// The contact where the particle's own path in this step crosses the cached surface; false when
// it moves along or away from the surface or does not reach it in this step.
bool RevalidateContact(const Vector3f& P, const Vector3f& V, const Vector3f& N, float dt, Vector3f& contact)
{
    const Vector3f D = V * dt;
    const float den = Dot(D, N);
    // Motion along the surface would divide by nearly zero below, and a positive value means the
    // particle is leaving. A step of length 0 also ends here.
    if (std::fabs(den) < 1.1920929e-07f || den >= 0.0f)
        return false;
    // P is the position after the move, so stepping back by D gives where the particle started.
    const Vector3f P0 = P - D;
    // The cached contact serves only to place the plane along N. With N = (0, 1, 0), the surface
    // at height 0, P.y = -1 and D.y = -4, the start is at 3 and t = 3 / 4 = 0.75, which puts the
    // new contact at 3 - 4 × 0.75 = 0.
    const float t = -(Dot(P0, N) - Dot(N, contact)) / den;
    // Written as a negated range so that a NaN t is rejected too.
    if (!(t >= 0.0f && t <= 1.0f))
        return false;
    contact = P0 + D * t;
    return true;
}
}

void CollisionModule::ResolveCollisions(const dynamic_array<CollisionHit>& hits, const CollisionResponseContext& context, float dt)
{
    ParticleSystemParticles& particles = *context.particles;
    // Evaluated for all hits up front, with slot k belonging to hits[k]. Hits skipped in the loop
    // still use up their random numbers.
    const HitCurveValues values(*this, random, hits.size());
    float* position[3] = {particles.Channel(kParticlePositionX), particles.Channel(kParticlePositionY), particles.Channel(kParticlePositionZ)};
    float* velocity[3] = {particles.Channel(kParticleVelocityX), particles.Channel(kParticleVelocityY), particles.Channel(kParticleVelocityZ)};
    const float* animated[3] = {particles.Channel(kParticleAnimatedVelocityX), particles.Channel(kParticleAnimatedVelocityY),
        particles.Channel(kParticleAnimatedVelocityZ)};
    float* age = particles.Channel(kParticleAge);
    const float minKill2 = minKillSpeed * minKillSpeed, maxKill2 = maxKillSpeed * maxKillSpeed;
    const size_t count = particles.GetCount();
    // The index is unsigned, so it is tested before it is decremented; an empty list runs no pass.
    // Going backwards also means events are appended in reverse hit order.
    for (size_t k = hits.size(); k-- > 0;)
    {
        const CollisionHit& hit = hits[k];
        const size_t i = size_t(hit.index);
        if (i >= count)
            continue;
        const Vector3f P(position[0][i], position[1][i], position[2][i]);
        const Vector3f A(animated[0][i], animated[1][i], animated[2][i]);
        const Vector3f V = Vector3f(velocity[0][i], velocity[1][i], velocity[2][i]) + A;
        const Vector3f N = FromArray(hit.normal);
        Vector3f H = FromArray(hit.contact);
        if (context.revalidate && !RevalidateContact(P, V, N, dt, H))
            continue;

        // Age is a percentage of the lifetime, so a loss of 0.25 adds 25 points of the whole
        // lifetime, not a quarter of what remains.
        age[i] += values.loss[k] * 100.0f;
        const float speed2 = Dot(V, V);
        // The speed is the one before the response, animated part included, compared as squares to
        // spare a root. A killed particle is only marked by its age and not removed here, so the
        // indices in the other hits stay valid. It still goes through the response, sub-emitters
        // and events below.
        if (age[i] > 100.0f || speed2 < minKill2 || speed2 > maxKill2)
            age[i] = kKilledAge;

        // How far the particle has gone past the contact; this remainder is mirrored and scaled
        // just like the velocity.
        const Vector3f delta = P - H;
        const Vector3f R = (delta - 2.0f * Dot(delta, N) * N) * values.damp[k];
        const Vector3f W = (V - 2.0f * Dot(V, N) * N) * values.damp[k];
        const Vector3f newPosition = H + R - values.keep[k] * Dot(N, R) * N;
        // With N = (0, 1, 0), V = (3, -4, 0), dampen 0.5 and bounce 0.5, mirroring gives (3, 4,
        // 0), dampen (1.5, 2, 0) and bounce (1.5, 1, 0). The animated velocity was part of V but
        // lives in its own channels, so it is taken off again; otherwise it would count twice when
        // the two are next added.
        const Vector3f newVelocity = W - values.keep[k] * Dot(N, W) * N - A;
        for (int axis = 0; axis < 3; ++axis)
        {
            position[axis][i] = (&newPosition.x)[axis];
            velocity[axis][i] = (&newVelocity.x)[axis];
        }

        if (context.updateData != nullptr && context.updateData->collisionSubEmitterCount > 0)
        {
            // A killed particle's age lies just above 100, so the clamp makes it exactly 1.
            const float normalizedAge = std::min(std::max(age[i] * 0.01f, 0.0f), 1.0f);
            const uint32_t seed = particles.RandomSeeds()[i];
            for (int row = 0; row < context.updateData->collisionSubEmitterCount; ++row)
            {
                // Every row starts from the same freshly seeded sequence.
                EmissionState emission;
                SeedSubEmitterEmission(emission, *context.updateData, seed);
                TriggerSubEmitter(emission, *context.updateData, particles, kSubEmitterCollision, row, 0.0f, normalizedAge, 0.0001f, 0.0f, i);
            }
        }

        // A hit with collider id 0 still moves the particle but records no event.
        if (context.events != nullptr && hit.colliderInstanceId != 0)
        {
            // Events report the incoming velocity, before reflection and dampening, and the
            // contact as corrected by the re-check.
            Vector3f intersection = H, normal = N, eventVelocity = V;
            if (context.moveWithTransform != 1)
            {
                intersection = context.state->localToWorld.MultiplyPoint3(H);
                normal = context.state->localToWorld.MultiplyVector3(N);
                eventVelocity = context.state->localToWorld.MultiplyVector3(V);
            }
            ParticleCollisionEventRecord record;
            MakeCollisionEvent(record, intersection, normal, eventVelocity, hit.colliderInstanceId, hit.receiverInstanceId);
            context.events->push_back(record);
        }
    }
}

void CollisionModule::Process(ParticleSystemUpdateData& data, ParticleSystemParticles& particles, size_t start, float dt)
{
    if (start >= particles.GetCount())
        return;
    // Set before detection so that a changed switch takes effect even in a step without hits, and
    // before the recording state is read below.
    particles.SetCollisionEventsEnabled(collisionMessages);
    dynamic_array<CollisionHit> hits(kMemTempAlloc);
    hits.reserve(std::min<size_t>(particles.GetCount(), 32));
    // Any type other than planes takes this branch, including a stored value outside the enum,
    // which CheckConsistency keeps.
    if (type != kCollisionTypePlanes)
    {
        // 3D collision queries the physics scene, 2D collision the 2D world (null while that
        // module is absent); any other mode queries nothing.
        RaycastInterface* raycast = collisionMode == kCollisionMode3D ? GetRaycastInterface() : nullptr;
        Physics2DModuleInterface* physics2D = collisionMode == kCollisionMode2D ? GetPhysics2DInterface() : nullptr;
        DetectWorldCollisions(raycast, data.settings->moveWithTransform, *data.state, particles, start, dt, hits, physics2D);
    }
    else
        DetectPlaneCollisions(data.collisionPlanes, data.collisionPlaneCount, particles, start, hits);
    // Returning here leaves the random generator where it was, so steps without hits do not shift
    // later draws.
    if (hits.empty())
        return;
    const bool recording = particles.UsesCollisionEvents();
    // Hits are re-checked only while a cache is active, because a cached surface may have been
    // found along another particle's path.
    ResolveCollisions(hits,
        CollisionResponseContext{&particles, data.settings->moveWithTransform, data.state, recording ? &particles.CollisionEvents() : nullptr,
            ActiveCache() != nullptr, &data},
        dt);
    if (recording)
        SortCollisionEvents(particles.CollisionEvents());
}
