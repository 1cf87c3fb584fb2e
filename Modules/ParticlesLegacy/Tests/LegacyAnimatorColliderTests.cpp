/*
 * Checks the seeds of the module's random generators, the particle animator and the world
 * collider. Most animator and collider cases pass a hand-made particle array straight to the
 * component's update and compare the result with worked numbers; others run a whole emitter
 * update. Collisions use a flat floor at y = 0 that the collider fixture installs as the raycast
 * interface, so no physics scene is needed. Random results repeat only because a scene integration
 * puts the generators back to their seeds.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Modules/ParticlesLegacy/WorldParticleCollider.h"
#include "Modules/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/RaycastInterface.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Objects/EngineMessages.h"
#include "Runtime/Objects/MessageHandler.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"

namespace
{
// Start energy equals energy, so the particle is at the beginning of its life; tests that need an
// older one change startEnergy afterwards.
LegacyParticle MakeParticle(const Vector3f& position, const Vector3f& velocity, float energy, float size = 1.0f)
{
    LegacyParticle p{};
    p.position = position;
    p.velocity = velocity;
    p.size = size;
    p.energy = energy;
    p.startEnergy = energy;
    p.color = ColorRGBA32(255, 255, 255, 255);
    return p;
}

TEST_F(LegacyParticleTest, TheAnimatorGeneratorStartsAtItsSeedAndIsReseededOnEverySceneIntegration)
{
    LegacyRand& rand = GetAnimatorRand();
    EXPECT_EQ(rand.x, 2u);
    EXPECT_EQ(rand.y, 0xD80F12CBu);
    EXPECT_EQ(rand.z, 0x768E0D18u);
    EXPECT_EQ(rand.w, 0x46B50279u);
    // One draw moves each generator off its seed; otherwise the checks after the event would pass
    // even if it reseeded nothing.
    rand.Get();
    GetEmissionRand().Get();
    GetGlobalCallbacks().didIntegrateLoadedScene.Invoke();
    EXPECT_EQ(rand.w, 0x46B50279u);
    EXPECT_EQ(GetEmissionRand().x, 5u);
}

// The four generators of the module, each from its own seed, all started again by a scene
// integration, and the first draw of each after that.
TEST_F(LegacyParticleTest, EveryGeneratorStartsAtItsSeedAndDrawsTheSameFirstValueAfterASceneIntegration)
{
    const struct
    {
        const char* what;
        LegacyRand& rand;
        uint32_t words[4];
        uint32_t firstDraw;
    } rows[] = {
        {"animator, seed 2", GetAnimatorRand(), {2u, 0xD80F12CBu, 0x768E0D18u, 0x46B50279u}, 0x46B51ABDu},
        {"ellipsoid emitters, seed 3", GetEllipsoidRand(), {3u, 0x44169C30u, 0x7BD14EF1u, 0xB16A1E16u}, 0xB16A1020u},
        {"mesh emitters, seed 4", GetMeshRand(), {4u, 0xB01E2595u, 0x811490CAu, 0x1C1F39B3u}, 0x1C1F1A14u},
        {"emission, seed 5", GetEmissionRand(), {5u, 0x1C25AEFAu, 0x8657D2A3u, 0x86D45550u}, 0x86D46DA7u},
    };
    // Every generator is moved off its seed first, so the state words below can match only if the
    // integration really restored them.
    for (const auto& row : rows)
        row.rand.Get();
    GetGlobalCallbacks().didIntegrateLoadedScene.Invoke();
    for (const auto& row : rows)
    {
        EXPECT_EQ(row.rand.x, row.words[0]) << row.what;
        EXPECT_EQ(row.rand.y, row.words[1]) << row.what;
        EXPECT_EQ(row.rand.z, row.words[2]) << row.what;
        EXPECT_EQ(row.rand.w, row.words[3]) << row.what;
        EXPECT_EQ(row.rand.Get(), row.firstDraw) << row.what;
    }
    // The float draw's scale is the float nearest to 1 / 8388607, so both ends are reachable.
    const float scale = 1.0f / 8388607.0f;
    // The bits are copied out to compare the exact float: 0x34000000 is 2^-23, and 1 / 8388607
    // rounds to the next float above it.
    uint32_t bits = 0;
    std::memcpy(&bits, &scale, sizeof(bits));
    EXPECT_EQ(bits, 0x34000001u);
}

// Two scene integrations replay the same random motion: every generator starts again.
TEST_F(LegacyParticleTest, TwoSceneIntegrationsGiveIdenticalParticles)
{
    std::vector<Vector3f> runs[2];
    for (std::vector<Vector3f>& run : runs)
    {
        // Reseeding comes before the objects are made, so each run begins from the same generator
        // state whatever the run before it drew.
        GetGlobalCallbacks().didIntegrateLoadedScene.Invoke();
        GameObject& go = Make("EllipsoidParticleEmitter", "ParticleAnimator");
        go.QueryComponent<ParticleAnimator>()->SetRndForce(Vector3f(3, 3, 3));
        EllipsoidParticleEmitter& emitter = *go.QueryComponent<EllipsoidParticleEmitter>();
        emitter.SetRndVelocity(Vector3f(1, 1, 1));
        for (int frame = 0; frame < 5; ++frame)
            emitter.Update(0.1f);
        for (const LegacyParticle& p : emitter.GetParticles())
            run.push_back(p.position);
        go.SetActive(false);
    }
    // Two empty runs would compare as equal, so the test first requires that particles were born.
    ASSERT_FALSE(runs[0].empty());
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i)
    {
        // Compared without a tolerance: the same seeds and the same five steps must give the same
        // bits.
        EXPECT_EQ(runs[0][i].x, runs[1][i].x);
        EXPECT_EQ(runs[0][i].y, runs[1][i].y);
    }
}

// Has a damping field alone, holding 1.5, so the value reaches the animator through its load path
// and not through a setter. The animator must bring it down to 1.
struct StoredDamping
{
    float damping = 1.5f;
    DECLARE_SERIALIZE_NO_PPTR(StoredDamping)
};
template<class TransferFunction>
void StoredDamping::Transfer(TransferFunction& transfer)
{
    TRANSFER(damping);
}

TEST_F(LegacyParticleTest, StoredDampingIsClampedOnLoad)
{
    ParticleAnimator& animator = *Make("ParticleAnimator").QueryComponent<ParticleAnimator>();
    StoredDamping stored;
    ASSERT_TRUE(SafeReadInto(stored, animator, "ParticleAnimator"));
    EXPECT_EQ(animator.GetDamping(), 1.0f);
}

TEST_F(LegacyParticleTest, ShrinkingAndExpiringParticlesFollowGrowthAndTheLastKey)
{
    GameObject& go = Make("EllipsoidParticleEmitter", "ParticleAnimator");
    ParticleAnimator& animator = *go.QueryComponent<ParticleAnimator>();
    EllipsoidParticleEmitter& emitter = *go.QueryComponent<EllipsoidParticleEmitter>();
    // A growth of -1 takes the first particle from size 1 to 0 within one 0.01 s step. The
    // particle stays in the array, since only its size is used up, and the reported largest size
    // is the 0.1 set in maxSize.
    animator.SetSizeGrow(-1.0f);
    EmitterParticleInfo& info = emitter.GetInfo();
    info.maxSize = 0.1f;
    ParticleArray particles(kMemParticles);
    particles.push_back(MakeParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f));
    // A thousandth of a key step before its end: the blend weight rounds to 0.
    particles.push_back(MakeParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 0.0101f));
    // After the 0.01 step about 0.0001 of 100 is left, so the particle is still alive but its
    // colour must already equal the last key, index 4.
    particles[1].startEnergy = 100.0f;
    animator.UpdateAnimator(particles, info, 0.01f);
    ASSERT_EQ(particles.size(), 2u);
    EXPECT_EQ(particles[0].size, 0.0f);
    EXPECT_EQ(info.maxParticleSize, 0.1f);
    EXPECT_EQ(particles[1].color, animator.GetColorKeys()[4]);
}

TEST_F(LegacyParticleTest, NonFiniteEnergyExpiresTheParticle)
{
    GameObject& go = Make("EllipsoidParticleEmitter", "ParticleAnimator");
    ParticleAnimator& animator = *go.QueryComponent<ParticleAnimator>();
    ParticleArray particles(kMemParticles);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    particles.push_back(MakeParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), nan));
    particles.push_back(MakeParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), std::numeric_limits<float>::infinity()));
    particles.push_back(MakeParticle(Vector3f(0, 0, 0), Vector3f(0, 0, 0), 1.0f));
    // The third particle has a finite energy and NaN only in its start energy. One particle of the
    // three must be left after the step.
    particles[2].startEnergy = nan;
    EmitterParticleInfo info;
    animator.UpdateAnimator(particles, info, 0.01f);
    EXPECT_EQ(particles.size(), 1u);
}

TEST_F(LegacyParticleTest, AutodestructWithoutEmissionDestroysNothing)
{
    GameObject& go = Make("EllipsoidParticleEmitter", "ParticleAnimator");
    go.QueryComponent<ParticleAnimator>()->SetAutodestruct(true);
    EllipsoidParticleEmitter& emitter = *go.QueryComponent<EllipsoidParticleEmitter>();
    emitter.SetEmit(false);
    emitter.Update(0.1f);
    emitter.Update(0.1f);
    // The component is looked up through the object again after both updates, so this line also
    // relies on the object still being there.
    EXPECT_EQ(go.QueryComponent<ParticleAnimator>()->GetAutodestructState(), 1);
    EXPECT_FALSE(ParticleAnimator::GetTypeStatic() == nullptr);
}

// A floor at y = 0 under every ray that crosses it.
class FloorRaycasts : public RaycastInterface
{
public:
    // Handed back for every hit and not owned; it stays null unless a test sets it.
    GameObject* floorObject = nullptr;
    void CollideParticles(float, const ParticleCollisionChunk*, size_t, size_t, const ParticleCollisionSettings&, dynamic_array<ParticleCollisionRecord>&,
                          dynamic_array<ParticleForceRecord>&) override {}
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) override {}
    void TestParticleTriggers(ParticleTriggerChunk*, size_t, Collider* const*, size_t) override {}
    bool Raycast(const Ray& ray, uint32_t mask, int, RaycastHit& hit, float distance) override
    {
        // The negated comparison turns away level and rising rays as well as NaN, so the division
        // below never has a zero divisor.
        if (mask == 0 || !(ray.direction.y < 0.0f))
            return false;
        // Distance along the ray to y = 0: from y = 0.9 straight down with direction y = -1, t is
        // 0.9. An origin already below the floor, such as y = -0.1, gives t = -0.1 and counts as a
        // miss.
        const float t = -ray.origin.y / ray.direction.y;
        if (t < 0.0f || t > distance)
            return false;
        hit.point = ray.GetPoint(t);
        hit.normal = Vector3f(0, 1, 0);
        hit.distance = t;
        return true;
    }
    void RaycastAll(const Ray&, uint32_t, int, RaycastHitArray&, float) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return floorObject; }
};

class LegacyColliderTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        // The interface points at a member of this fixture, so TearDown must take it out before
        // the fixture is destroyed. Tests that expect no raycast interface also depend on that.
        SetRaycastInterface(&floor);
    }
    void TearDown() override
    {
        SetRaycastInterface(nullptr);
        LegacyParticleTest::TearDown();
    }
    FloorRaycasts floor;
};

TEST_F(LegacyColliderTest, BouncesKeepOrStopTheSpeedAndPlaceTheParticleOffTheFloor)
{
    GameObject& go = Make("EllipsoidParticleEmitter", "WorldParticleCollider");
    WorldParticleCollider& collider = *go.QueryComponent<WorldParticleCollider>();
    EmitterParticleInfo info;
    info.useWorldSpace = true;
    collider.SetBounceFactor(1.0f);
    ParticleArray particles(kMemParticles);
    // At 10 units per second downwards a 0.1 s step covers 1 unit, so a particle now at y = -0.1
    // was at 0.9 before the step and has crossed the floor.
    particles.push_back(MakeParticle(Vector3f(0, -0.1f, 0), Vector3f(0, -10, 0), 5.0f, 2.0f));
    collider.UpdateParticleCollider(particles, info, 0.1f);
    ASSERT_EQ(particles.size(), 1u);
    EXPECT_NEAR(particles[0].velocity.y, 10.0f, 1e-5f);
    // The particle is put 0.51 of its size above the hit point: 0.51 x 2 = 1.02.
    EXPECT_NEAR(particles[0].position.y, 0.51f * 2.0f, 1e-5f);

    collider.SetBounceFactor(0.0f);
    particles[0] = MakeParticle(Vector3f(0, -0.1f, 0), Vector3f(0, -10, 0), 5.0f);
    collider.UpdateParticleCollider(particles, info, 0.1f);
    ASSERT_EQ(particles.size(), 1u);
    // With factor 0 nothing of the speed is left, yet the particle stays in the array.
    EXPECT_EQ(SqrMagnitude(particles[0].velocity), 0.0f);

    // The same bounce again leaves speed 0, which is now below the limit of 0.5, so the particle
    // is removed.
    collider.SetMinKillVelocity(0.5f);
    particles[0] = MakeParticle(Vector3f(0, -0.1f, 0), Vector3f(0, -10, 0), 5.0f);
    collider.UpdateParticleCollider(particles, info, 0.1f);
    EXPECT_TRUE(particles.empty());
}

// File-level state, because the message callback is a plain function and cannot capture anything
// from the test.
int s_Collisions = 0;
std::vector<std::pair<GameObject*, GameObject*>> s_Received;
void ClearingHandler(Object* receiver, int32_t, MessageData& data)
{
    GameObject* self = static_cast<Component*>(receiver)->GetGameObjectPtr();
    s_Received.push_back({self, data.GetPointer<GameObject>()});
    // The floor object has no emitter, so the lookup can give null. For the emitter's object, the
    // particles are cleared while messages are still being delivered.
    if (ParticleEmitter* emitter = self->QueryComponent<ParticleEmitter>())
        emitter->ClearParticles();
    ++s_Collisions;
}

TEST_F(LegacyColliderTest, CollisionMessagesArriveInOrderAfterThePassEvenWhenAHandlerClears)
{
    GameObject& go = Make("EllipsoidParticleEmitter", "WorldParticleCollider");
    // The floor also carries a collider component because the callback is registered for that
    // class; without one the floor's object would not receive its half of the messages.
    GameObject& floorGo = Make("WorldParticleCollider");
    floor.floorObject = &floorGo;
    GetMessageHandler().RegisterMessageCallback(WorldParticleCollider::GetTypeStatic(), kOnParticleCollision, &ClearingHandler,
                                                GameObject::GetTypeStatic());
    GetMessageHandler().ResolveCallbacks();
    WorldParticleCollider& collider = *go.QueryComponent<WorldParticleCollider>();
    collider.SetSendCollisionMessage(true);
    EllipsoidParticleEmitter& emitter = *go.QueryComponent<EllipsoidParticleEmitter>();
    emitter.SetEmit(false);
    std::vector<float> buffer;
    for (int i = 0; i < 3; ++i)
    {
        // Fifteen floats per particle: position, velocity, size, two rotation values, energy and
        // start energy, then four colour channels. All three particles are below the floor and
        // falling.
        const float one[15] = {float(i), -0.1f, 0, 0, -10, 0, 1, 0, 0, 5, 5, 1, 1, 1, 1};
        buffer.insert(buffer.end(), one, one + 15);
    }
    emitter.WriteParticles(buffer.data(), 3);
    s_Received.clear();
    emitter.Update(0.1f);
    // Three particles send two messages each, first to the emitter's object and then to the
    // floor's. The first message already clears the particles, so six arrive only if the hits were
    // gathered before any was sent.
    ASSERT_EQ(s_Received.size(), 6u);
    EXPECT_EQ(s_Received[0].first, &go);
    EXPECT_EQ(s_Received[0].second, &floorGo);
    EXPECT_EQ(s_Received[1].first, &floorGo);
    EXPECT_EQ(s_Received[1].second, &go);
    EXPECT_TRUE(emitter.GetParticles().empty());
}

TEST_F(LegacyParticleTest, WithoutPhysicsTheColliderChangesNothing)
{
    GameObject& go = Make("EllipsoidParticleEmitter", "WorldParticleCollider");
    // The case is meaningful only while no raycast interface is installed, so that is required
    // first.
    ASSERT_EQ(GetRaycastInterface(), nullptr);
    ParticleArray particles(kMemParticles);
    particles.push_back(MakeParticle(Vector3f(0, -0.1f, 0), Vector3f(0, -10, 0), 5.0f));
    EmitterParticleInfo info;
    go.QueryComponent<WorldParticleCollider>()->UpdateParticleCollider(particles, info, 0.1f);
    EXPECT_EQ(particles[0].velocity.y, -10.0f);
}
} // namespace
