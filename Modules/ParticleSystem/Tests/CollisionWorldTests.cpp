// World collision against a fake physics query: the query window and budget, padded chunks, the
// query filter, the surface cache and its answers, and systems that move after a surface was cached.
#include <cmath>
#include <gtest/gtest.h>
#include <vector>
#include "Modules/ParticleSystem/Core/ParticleSystemState.h"
#include "Modules/ParticleSystem/Internal/CollisionPlaneCache.h"
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Testing/Particles/ParticleKernelFixtures.h"
// The interface names the hit record in an array: it must be complete first.
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Core/Modules/RaycastInterface.h"

namespace
{
// Records every call; hits the plane y = 0 (facing up) for every lane whose path crosses it.
class FakeRaycast : public RaycastInterface
{
public:
    struct Call
    {
        std::vector<ParticleCollisionChunk> chunks;
        size_t particleCount;
        ParticleCollisionSettings settings;
    };
    std::vector<Call> calls;
    bool hitFloor = true;

    void CollideParticles(float, const ParticleCollisionChunk* chunks, size_t chunkCount, size_t particleCount, const ParticleCollisionSettings& settings,
        dynamic_array<ParticleCollisionRecord>& collisions, dynamic_array<ParticleForceRecord>&) override
    {
        calls.push_back(Call{std::vector<ParticleCollisionChunk>(chunks, chunks + chunkCount), particleCount, settings});
        if (!hitFloor)
            return;
        for (size_t c = 0; c < chunkCount; ++c)
            for (int lane = 0; lane < 4; ++lane)
            {
                const ParticleCollisionChunk& k = chunks[c];
                if (size_t(k.particleIndex[lane]) >= particleCount || !(k.startY[lane] > 0.0f && k.endY[lane] <= 0.0f))
                    continue;
                const float t = k.startY[lane] / (k.startY[lane] - k.endY[lane]);
                ParticleCollisionRecord r;
                r.particleIndex = k.particleIndex[lane];
                r.start = {k.startX[lane], k.startY[lane], k.startZ[lane]};
                const float dx = k.endX[lane] - k.startX[lane], dy = k.endY[lane] - k.startY[lane], dz = k.endZ[lane] - k.startZ[lane];
                const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
                r.direction = {dx / length, dy / length, dz / length};
                r.normal = {0.0f, 1.0f, 0.0f};
                r.contact = {k.startX[lane] + dx * t, k.radius[lane], k.startZ[lane] + dz * t};
                r.colliderInstanceID = 77;
                r.bodyOrColliderInstanceID = 78;
                collisions.push_back(r);
            }
    }
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) override {}
    void TestParticleTriggers(ParticleTriggerChunk*, size_t, Collider* const*, size_t) override {}
    bool Raycast(const Ray&, uint32_t, int, RaycastHit&, float) override { return false; }
    void RaycastAll(const Ray&, uint32_t, int, dynamic_array<RaycastHit>&, float) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};

struct World
{
    CollisionModule module;
    ParticleSystemParticles particles;
    ParticleSystemState state;
    FakeRaycast raycast;
    dynamic_array<CollisionHit> hits;
    explicit World(size_t count, int quality)
    {
        module.type = kCollisionTypeWorld;
        module.quality = quality;
        CollisionPlane unused[kCollisionPlaneSlots];
        module.PreparePlanes(unused);
        kernelfixtures::Fill(particles, count);
        for (size_t i = 0; i < RoundUpParticleCount(count, 4); ++i)
        {
            particles.Channel(kParticleStartSizeX)[i] = 0.2f;
            particles.Channel(kParticlePositionX)[i] = float(i);
            particles.Channel(kParticlePositionY)[i] = 1.0f;
            particles.Channel(kParticleVelocityY)[i] = -1.0f;
        }
    }
    void Detect(int moveWithTransform = 1, float dt = 0.1f)
    {
        hits.resize_uninitialized(0);
        module.DetectWorldCollisions(&raycast, moveWithTransform, state, particles, 0, dt, hits);
    }
};
} // namespace

TEST(CollisionWorld, HighQualityCastsEveryParticleInPaddedChunks)
{
    World w(10, kCollisionQualityHigh);
    w.Detect();
    EXPECT_EQ(w.module.GetCache(), nullptr);
    ASSERT_EQ(w.raycast.calls.size(), 1u);
    const FakeRaycast::Call& call = w.raycast.calls[0];
    ASSERT_EQ(call.chunks.size(), 3u);
    EXPECT_EQ(call.particleCount, 10u);
    const ParticleCollisionChunk& last = call.chunks[2];
    EXPECT_EQ(last.particleIndex[0], 8);
    EXPECT_EQ(last.particleIndex[1], 9);
    EXPECT_EQ(last.particleIndex[2], 10);
    EXPECT_EQ(last.particleIndex[3], 10);
    EXPECT_EQ(last.startX[3], last.startX[0]);
    EXPECT_EQ(last.radius[2], last.radius[0]);
    // Without a cache a ray ends where the particle is now; it starts where the step began.
    EXPECT_FLOAT_EQ(call.chunks[0].startY[1], 1.1f);
    EXPECT_FLOAT_EQ(call.chunks[0].endY[1], 1.0f);
    EXPECT_TRUE(call.settings.collidesWithDynamic);
}

TEST(CollisionWorld, MediumQualityCastsTheBudgetedWindowAndAnswersTheRestFromTheCache)
{
    World w(20, kCollisionQualityMedium);
    ASSERT_NE(w.module.GetCache(), nullptr);
    w.state.stepCollisionBudget = 8;
    w.state.collisionWindowStart = 16;
    // Surfaces already known for two particles outside the window.
    CollisionPlaneCache& cache = *w.module.GetCache();
    for (size_t i : {3u, 5u})
        cache.Insert(Vector3f(float(i), 1.1f, 0.0f), Vector3f(0, -0.1f, 0), Vector3f(float(i), 1.05f, 0), Vector3f(0, 1, 0), 40, 0.5f, 41);
    w.Detect();
    ASSERT_EQ(w.raycast.calls.size(), 1u);
    const FakeRaycast::Call& call = w.raycast.calls[0];
    ASSERT_EQ(call.chunks.size(), 1u);
    EXPECT_EQ(call.chunks[0].particleIndex[0], 16);
    EXPECT_EQ(call.chunks[0].particleIndex[3], 19);
    EXPECT_FALSE(call.settings.collidesWithDynamic);
    // Rays at Medium reach 4 voxels ahead.
    EXPECT_FLOAT_EQ(call.chunks[0].endY[0], 1.1f - 2.0f);
    EXPECT_EQ(w.state.collisionWindowStart, 24);
    EXPECT_EQ(w.state.stepCollisionBudget, 4);
    // Four hits from the query and two from the cache.
    ASSERT_EQ(w.hits.size(), 6u);
    EXPECT_EQ(w.hits[4].index, 3);
    EXPECT_EQ(w.hits[4].colliderInstanceId, 40);
    EXPECT_EQ(w.hits[4].receiverInstanceId, 41);
    EXPECT_EQ(cache.GetEntryCount(), 6u);

    // The next call starts over at the start index: 24 is past the particles.
    w.Detect();
    EXPECT_EQ(w.raycast.calls[1].chunks[0].particleIndex[0], 0);
}

TEST(CollisionWorld, ModesWithoutAQueryInterfaceDetectNothing)
{
    World w(8, kCollisionQualityMedium);
    w.module.collisionMode = 2;
    w.module.GetCache()->Insert(Vector3f(0, 1.1f, 0), Vector3f(0, -0.1f, 0), Vector3f(0, 1.05f, 0), Vector3f(0, 1, 0), 40, 0.5f, 41);
    w.hits.resize_uninitialized(0);
    w.module.DetectWorldCollisions(nullptr, 1, w.state, w.particles, 0, 0.1f, w.hits);
    EXPECT_TRUE(w.hits.empty());
}

TEST(CollisionWorld, CachedSurfaceIsOnlyHitWhenThePathCrossesIt)
{
    for (const bool crossing : {false, true})
    {
        SCOPED_TRACE(crossing ? "crossing" : "moving away");
        World w(1, kCollisionQualityMedium);
        w.raycast.hitFloor = false;
        w.state.stepCollisionBudget = 0;
        // The surface y = 0.5 cached for particles leaving this cell downwards.
        w.module.GetCache()->Insert(Vector3f(0, 1.1f, 0), Vector3f(0, -1, 0), Vector3f(0, 0.5f, 0), Vector3f(0, 1, 0), 40, 0.5f, 41);
        const float y = crossing ? 0.4f : 1.0f;
        w.particles.Channel(kParticlePositionY)[0] = y;
        w.particles.Channel(kParticleVelocityY)[0] = crossing ? -7.0f : -1.0f;
        w.Detect();
        ASSERT_EQ(w.hits.size(), 1u);
        w.module.ResolveCollisions(w.hits, CollisionResponseContext{&w.particles, 1, &w.state, nullptr, true}, 0.1f);
        const float after = w.particles.Channel(kParticlePositionY)[0];
        if (crossing)
            EXPECT_NEAR(after, 0.6f, 1e-5f);
        else
            EXPECT_EQ(after, y);
    }
}

TEST(CollisionWorld, ALocalSystemThatMovedFindsCachedSurfacesWhereTheyAreInTheWorld)
{
    World w(1, kCollisionQualityMedium);
    // The floor y = 0 found while the system sat at the origin.
    w.particles.Channel(kParticlePositionY)[0] = -0.5f;
    w.particles.Channel(kParticleVelocityY)[0] = -10.0f;
    w.state.stepCollisionBudget = 4;
    w.Detect(0, 0.1f);
    ASSERT_EQ(w.hits.size(), 1u);
    EXPECT_NEAR(w.hits[0].contact[1], 0.1f, 1e-5f);

    // The system moved up by 5; the same world cell now holds local y = −5.
    w.state.localToWorld.SetTranslate(Vector3f(0, 5, 0));
    w.state.worldToLocal.SetTranslate(Vector3f(0, -5, 0));
    w.raycast.hitFloor = false;
    w.state.stepCollisionBudget = 0;
    w.particles.Channel(kParticlePositionY)[0] = -5.5f;
    w.Detect(0, 0.1f);
    ASSERT_EQ(w.hits.size(), 1u);
    // Where the floor is in the world, not where it was relative to the system.
    EXPECT_NEAR(w.hits[0].contact[1], -4.9f, 1e-5f);
    EXPECT_NEAR(w.hits[0].normal[1], 1.0f, 1e-6f);
    w.module.ResolveCollisions(w.hits, CollisionResponseContext{&w.particles, 0, &w.state, nullptr, true}, 0.1f);
    EXPECT_NEAR(w.particles.Channel(kParticlePositionY)[0], -4.5f + 0.2f, 1e-4f);
}
