// World collision: particles cast against the physics scene in a window that the frame's query
// budget bounds, the surfaces found remembered per voxel cell and direction, and every particle
// outside the window answered from those.
#include <algorithm>
#include <cmath>
#include "Modules/ParticleSystem/Core/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Internal/CollisionPlaneCache.h"
#include "Modules/ParticleSystem/Modules/CollisionModule.h"
// The interface names the hit record in an array: it must be complete first.
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Core/Modules/RaycastInterface.h"

namespace
{
// The pointers are borrowed from the particle buffer, so a view is good only while that buffer
// keeps its storage. Y and Z are reached by adding to the X channel, which needs each vector's
// channels to be consecutive in ParticleChannel.
struct ParticleView
{
    const float* p[3];
    const float* v[3];
    const float* a[3];
    explicit ParticleView(const ParticleSystemParticles& particles)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            p[axis] = particles.Channel(ParticleChannel(kParticlePositionX + axis));
            v[axis] = particles.Channel(ParticleChannel(kParticleVelocityX + axis));
            a[axis] = particles.Channel(ParticleChannel(kParticleAnimatedVelocityX + axis));
        }
    }
    Vector3f Position(size_t i) const { return Vector3f(p[0][i], p[1][i], p[2][i]); }
    // Where the particle was at the start of the step.
    Vector3f Origin(size_t i, float dt) const
    {
        // Takes the position as already moved by this step and steps back by both velocities: x 5
        // with velocity 2, animated velocity 1 and dt 0.5 gives 3.5.
        return Position(i) - Vector3f(v[0][i] + a[0][i], v[1][i] + a[1][i], v[2][i] + a[2][i]) * dt;
    }
};

// World to simulation space. Normals go through the inverse transpose of worldToLocal, which is
// the transpose of localToWorld, so scaled spaces keep them perpendicular to their surfaces.
struct SpaceConversion
{
    bool local;
    const ParticleSystemState& state;
    Vector3f Point(const Vector3f& world) const { return local ? state.worldToLocal.MultiplyPoint3(world) : world; }
    Vector3f Normal(const Vector3f& world) const
    {
        if (!local)
            return world;
        // Summing down a column multiplies by the transpose. With localToWorld doubling x, the
        // world normal (0.707, 0.707, 0) becomes (1.414, 0.707, 0), then (0.894, 0.447, 0) once
        // normalized.
        const Matrix4x4f& m = state.localToWorld;
        const Vector3f n(m.Get(0, 0) * world.x + m.Get(1, 0) * world.y + m.Get(2, 0) * world.z,
            m.Get(0, 1) * world.x + m.Get(1, 1) * world.y + m.Get(2, 1) * world.z,
            m.Get(0, 2) * world.x + m.Get(1, 2) * world.y + m.Get(2, 2) * world.z);
        const float length = std::sqrt(Dot(n, n));
        // A normal that collapses to nothing, as under a zero scale, becomes straight up instead
        // of dividing by zero.
        return length > 1e-30f ? n / length : Vector3f(0.0f, 1.0f, 0.0f);
    }
    Vector3f ToWorld(const Vector3f& p) const { return local ? state.localToWorld.MultiplyPoint3(p) : p; }
};

void Store(float (&out)[3], const Vector3f& v)
{
    out[0] = v.x, out[1] = v.y, out[2] = v.z;
}

CollisionHit MakeHit(int32_t index, const Vector3f& origin, const Vector3f& travel, const Vector3f& normal, const Vector3f& contact, int32_t collider,
    int32_t receiver)
{
    CollisionHit hit;
    hit.index = index;
    Store(hit.origin, origin);
    Store(hit.travel, travel);
    Store(hit.normal, normal);
    Store(hit.contact, contact);
    hit.colliderInstanceId = collider;
    hit.receiverInstanceId = receiver;
    return hit;
}

Vector3f FromRecord(const ParticleVector3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
}

// Chooses the window [w0, w1), queries physics for it, then answers [start, w0) and [w1, n) from
// the cache. Hits are appended in that order, so they are not sorted by particle index. Without a
// cache the window is the whole range, whatever the budget.
void CollisionModule::DetectWorldCollisions(RaycastInterface* raycast, int32_t moveWithTransform, ParticleSystemState& state,
    const ParticleSystemParticles& particles, size_t start, float dt, dynamic_array<CollisionHit>& hits, Physics2DModuleInterface* physics2D)
{
    if (raycast == nullptr && physics2D == nullptr)
        return;
    CollisionPlaneCache* cache = ActiveCache();
    const size_t n = particles.GetCount();
    const int64_t budget = std::max<int64_t>(state.stepCollisionBudget, 0);
    const size_t windowCount = size_t(budget);
    // Resumes where the previous window ended and returns to start once that place lies outside
    // the particles. With start 0, 1000 particles and a budget of 256 each time, windows begin at
    // 0, 256, 512 and 768; the next stored value, 1024, is past the end and wraps.
    const size_t windowStart = state.collisionWindowStart > int64_t(start) && state.collisionWindowStart < int64_t(n)
        ? size_t(state.collisionWindowStart) : start;
    const size_t w0 = cache != nullptr ? windowStart : start;
    // With a cache, a zero budget makes the window empty: no query is issued and the cache answers
    // for every particle.
    const size_t w1 = cache != nullptr ? std::min(n, w0 + windowCount) : n;
    state.collisionWindowStart = int64_t(w0 + windowCount);
    // Without a cache more rays can be cast than the budget holds, so the remainder is cut at
    // zero: 1000 rays against 256 leave nothing.
    state.stepCollisionBudget = int64_t(RoundUpParticleCount(size_t(std::max<int64_t>(0, budget - int64_t(w1 - w0))), 4));

    const float size = GetUsableVoxelSize();
    const float rayLength = std::max(4.0f * size, size);
    const ParticleView view(particles);
    const SpaceConversion space{moveWithTransform != 1, state};
    if (w1 > w0)
    {
        dynamic_array<ParticleCollisionChunk> chunks(kMemTempAlloc);
        // Rounds up to whole groups of four: 10 particles take 3 chunks, the last with two filler
        // lanes. The storage starts uninitialized, so the loop must fill the filler lanes too.
        chunks.resize_uninitialized((w1 - w0 + 3) / 4);
        for (size_t c = 0; c < chunks.size(); ++c)
        {
            ParticleCollisionChunk& chunk = chunks[c];
            for (int lane = 0; lane < 4; ++lane)
            {
                const size_t i = w0 + 4 * c + size_t(lane);
                // Lanes past the window repeat lane 0 under the index w1, which the query skips.
                const size_t source = i < w1 ? i : w0 + 4 * c;
                const Vector3f origin = view.Origin(source, dt);
                Vector3f end = view.Position(source);
                if (cache != nullptr)
                {
                    // Longer rays let the cache learn of a surface before particles reach it.
                    const Vector3f travel = end - origin;
                    const float d2 = Dot(travel, travel);
                    // The length test keeps a particle at rest from dividing by zero. A moving one
                    // gets a ray of rayLength, however short its step.
                    end = origin + (d2 > 1e-30f ? travel / std::sqrt(d2) : Vector3f()) * rayLength;
                }
                const Vector3f worldOrigin = space.ToWorld(origin), worldEnd = space.ToWorld(end);
                chunk.particleIndex[lane] = int32_t(i < w1 ? i : w1);
                chunk.startX[lane] = worldOrigin.x, chunk.startY[lane] = worldOrigin.y, chunk.startZ[lane] = worldOrigin.z;
                chunk.endX[lane] = worldEnd.x, chunk.endY[lane] = worldEnd.y, chunk.endZ[lane] = worldEnd.z;
                chunk.radius[lane] = CollisionRadius(particles, source);
            }
        }
        ParticleCollisionSettings filter;
        filter.layerMask = collidesWith.m_Bits;
        filter.maxCollisionShapes = maxCollisionShapes;
        filter.colliderForce = colliderForce;
        // The collidesWithDynamic setting counts only at quality 0 or below; at higher values the
        // filter turns it off.
        filter.collidesWithDynamic = quality <= 0 ? collidesWithDynamic : false;
        filter.multiplyColliderForceByParticleSize = multiplyColliderForceByParticleSize;
        filter.multiplyColliderForceByParticleSpeed = multiplyColliderForceByParticleSpeed;
        filter.multiplyColliderForceByCollisionAngle = multiplyColliderForceByCollisionAngle;
        dynamic_array<ParticleCollisionRecord> records(kMemTempAlloc);
        if (raycast != nullptr)
            raycast->CollideParticles(dt, chunks.data(), chunks.size(), w1, filter, records, state.colliderForces);
        else
            physics2D->CollideParticles(dt, chunks.data(), chunks.size(), w1, filter, records, state.colliderForces);
        for (const ParticleCollisionRecord& r : records)
        {
            // Filler lanes carry w1, so this test also drops any record that names them.
            if (r.particleIndex < int32_t(w0) || r.particleIndex >= int32_t(w1))
                continue;
            const Vector3f origin = FromRecord(r.start), travel = FromRecord(r.direction);
            const Vector3f normal = FromRecord(r.normal), contact = FromRecord(r.contact);
            // The cache keeps world space, so a system that moves later still finds the surface
            // where it is in the world.
            if (cache != nullptr)
                cache->Insert(origin, travel, contact, normal, r.colliderInstanceID, size, r.bodyOrColliderInstanceID);
            // Origin and travel stay in world space while normal and contact go to simulation
            // space. DetectCachedCollisions fills its hits the same way, so both kinds can be read
            // alike.
            hits.push_back(MakeHit(r.particleIndex, origin, travel, space.Normal(normal), space.Point(contact), r.colliderInstanceID,
                r.bodyOrColliderInstanceID));
        }
    }
    if (cache != nullptr)
    {
        // These lookups must follow the inserts above, so that particles outside the window can
        // already find surfaces met in this step.
        if (start != w0)
            DetectCachedCollisions(moveWithTransform, state, particles, start, w0, dt, hits);
        if (w1 != n)
            DetectCachedCollisions(moveWithTransform, state, particles, w1, n, dt, hits);
    }
}

// Appends a hit for each particle in [first, end) whose path this step meets a remembered surface.
// It only reads the cache and issues no physics query, so a particle whose surface is not
// remembered gets no hit here.
void CollisionModule::DetectCachedCollisions(int32_t moveWithTransform, const ParticleSystemState& state, const ParticleSystemParticles& particles,
    size_t first, size_t end, float dt, dynamic_array<CollisionHit>& hits) const
{
    const CollisionPlaneCache* cache = ActiveCache();
    if (cache == nullptr)
        return;
    const float size = GetUsableVoxelSize();
    const ParticleView view(particles);
    const SpaceConversion space{moveWithTransform != 1, state};
    for (size_t i = first; i < end; ++i)
    {
        const Vector3f origin = space.ToWorld(view.Origin(i, dt));
        // Both ends are converted as points before subtracting, so the transform's translation
        // cancels out.
        const Vector3f travel = space.ToWorld(view.Position(i)) - origin;
        Vector3f contact, normal;
        int32_t collider = 0, receiver = 0;
        if (cache->Find(origin, travel, contact, normal, collider, size, receiver))
            hits.push_back(MakeHit(int32_t(i), origin, travel, space.Normal(normal), space.Point(contact), collider, receiver));
    }
}
