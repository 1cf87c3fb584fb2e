// The trigger module: stored form and load clamp, defaults, the chunks handed to the physics
// queries, and the inside, outside, enter and exit actions against a fake box trigger.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/ParticleSystem/Modules/ParticleSystemModules.h"
#include "Runtime/Testing/Particles/ParticleKernelFixtures.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Modules/ParticleSystem/Tests/StoredFieldNames.h"
#include "Runtime/Testing/Transfer/RecordTransferHelpers.h"
#include "Runtime/Core/Modules/Physics2DModuleInterface.h"
#include "Runtime/Math/Matrix4x4f.h"
// The interface names the hit record in an array: it must be complete first.
#include "Runtime/Geometry/RaycastHit.h"
#include "Runtime/Core/Modules/RaycastInterface.h"

namespace
{
// The box [-1, 1] on every axis; a lane touches it when its swept sphere's bounds do.
bool TouchesUnitBox(const ParticleTriggerChunk& k, int lane)
{
    const float r = k.radius[lane];
    const float lo[3] = {std::min(k.startX[lane], k.endX[lane]) - r, std::min(k.startY[lane], k.endY[lane]) - r,
        std::min(k.startZ[lane], k.endZ[lane]) - r};
    const float hi[3] = {std::max(k.startX[lane], k.endX[lane]) + r, std::max(k.startY[lane], k.endY[lane]) + r,
        std::max(k.startZ[lane], k.endZ[lane]) + r};
    // One axis on which the bounds and the box are apart is enough to rule out contact. The
    // comparisons are strict, so bounds that end exactly at -1 still touch.
    for (int a = 0; a < 3; ++a)
        if (hi[a] < -1.0f || lo[a] > 1.0f)
            return false;
    return true;
}

class FakeTriggerQuery : public RaycastInterface
{
public:
    std::vector<std::vector<ParticleTriggerChunk>> calls;
    size_t colliderCount = 0;

    void TestParticleTriggers(ParticleTriggerChunk* chunks, size_t chunkCount, Collider* const*, size_t count) override
    {
        colliderCount = count;
        // Writes 0 as well as 1, so whatever a lane held before this query is lost.
        for (size_t c = 0; c < chunkCount; ++c)
            for (int lane = 0; lane < 4; ++lane)
                chunks[c].result[lane] = TouchesUnitBox(chunks[c], lane) ? 1 : 0;
        // Copied after the results are in, because the chunks belong to the caller. One entry per
        // call lets tests count the queries.
        calls.emplace_back(chunks, chunks + chunkCount);
    }
    void CollideParticles(float, const ParticleCollisionChunk*, size_t, size_t, const ParticleCollisionSettings&, dynamic_array<ParticleCollisionRecord>&,
        dynamic_array<ParticleForceRecord>&) override {}
    void ApplyParticleForces(const dynamic_array<ParticleForceRecord>&) override {}
    bool Raycast(const Ray&, uint32_t, int, RaycastHit&, float) override { return false; }
    void RaycastAll(const Ray&, uint32_t, int, dynamic_array<RaycastHit>&, float) override {}
    GameObject* GetHitGameObject(const RaycastHit&) override { return nullptr; }
};

// Marks every lane whose end point lies over x >= 4, whatever its z.
class FakeTrigger2D : public Physics2DModuleInterface
{
public:
    int calls = 0;
    void TestParticleSegments(ParticleTriggerChunk* chunks, size_t chunkCount, Collider2D* const*, size_t) override
    {
        ++calls;
        // Sets 1 and leaves the other lanes as they are, so a hit already found by the 3D query
        // survives.
        for (size_t c = 0; c < chunkCount; ++c)
            for (int lane = 0; lane < 4; ++lane)
                if (chunks[c].endX[lane] >= 4.0f)
                    chunks[c].result[lane] = 1;
    }
};

struct TriggerBench
{
    TriggerModule module;
    ParticleSystemParticles particles;
    FakeTriggerQuery query;
    TriggerColliders colliders;
    Matrix4x4f localToWorld;
    // Holds the address of this bench's own matrix. A later SetTranslate is seen without
    // rebuilding the space, but a copied bench would still point at the matrix of the one it came
    // from.
    TriggerTestSpace space{1, &localToWorld};

    explicit TriggerBench(size_t count)
    {
        module.SetEnabled(true);
        kernelfixtures::Fill(particles, count, 10.0f);
        localToWorld.SetIdentity();
        WithBox();
    }
    void WithBox()
    {
        colliders = TriggerColliders();
        // A made-up address that is not null. The fake query ignores the collider array and tests
        // its own box, so nothing may read through this pointer.
        colliders.colliders3D[0] = reinterpret_cast<Collider*>(uintptr_t(0x100));
        colliders.count3D = 1;
    }
    // x is where the step ends. The module finds the start by going back along the velocity, so
    // with vx = 2 and a step of 1 s, x = -1 means a sweep from -3 to -1.
    void At(size_t i, float x, float vx = 0.0f)
    {
        particles.Channel(kParticlePositionX)[i] = x;
        particles.Channel(kParticleVelocityX)[i] = vx;
    }
    void Test(float dt = 1.0f, Physics2DModuleInterface* physics2D = nullptr)
    {
        module.Update(colliders, space, &query, physics2D, particles, 0, dt);
    }
    bool Dead(size_t i) const { return particles.Channel(kParticleAge)[i] == TriggerModule::kKilledAge; }
    std::vector<uint32_t> List(int list) { return std::vector<uint32_t>(particles.TriggerList(list).begin(), particles.TriggerList(list).end()); }
};
} // namespace

TEST(TriggerModuleStored, FieldsDefaultsAndLoadClamp)
{
    ParticleSystemModules modules;
    const TriggerModule& fresh = modules.m_TriggerModule;
    EXPECT_FALSE(fresh.GetEnabled());
    EXPECT_EQ(fresh.inside, kTriggerActionKill);
    EXPECT_EQ(fresh.outside, kTriggerActionIgnore);
    EXPECT_EQ(fresh.radiusScale, 1.0f);
    for (const PPtr<Component>& slot : fresh.collisionShapes)
        EXPECT_TRUE(slot.IsNull());

    TriggerModule module;
    TypeTree tree;
    // The array of shapes is stored as six fields with their own names. The order counts too,
    // since the two lists are compared element by element.
    const std::vector<std::string> expected = {"enabled", "collisionShape0", "collisionShape1", "collisionShape2", "collisionShape3",
        "collisionShape4", "collisionShape5", "inside", "outside", "enter", "exit", "radiusScale"};
    EXPECT_EQ(StoredFieldNames(module, tree), expected);

    for (float stored : {0.0f, -3.0f, 0.5f})
    {
        module.radiusScale = stored;
        module.exit = 5;
        TriggerModule back;
        back.Reset();
        ASSERT_TRUE(ReadBinary(WriteBinary(module), back));
        // The floor is expected after this check: 0 and -3 become 0.01, while 0.5 passes
        // unchanged.
        back.CheckConsistency();
        EXPECT_EQ(back.radiusScale, stored > 0.01f ? stored : 0.01f) << stored;
        EXPECT_EQ(back.exit, 5) << "actions are kept as stored";
        EXPECT_EQ(back.collisionShapes[3].GetInstanceID(), kInstanceIDNone);
    }
}

TEST(TriggerModuleRows, RadiusScaleIsWrittenWithoutTheFloor)
{
    ParticleSystemModules modules;
    ParticlePropertyTarget target = kernelfixtures::RowTarget::Of(modules);
    ParticleModulePropertyHandler& rows = g_TriggerModulePropertyHandler;
    dynamic_array<ParticlePropertyEntry> table;
    rows.BuildPropertyTable(table);
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].nameHash, PropertyNameHash("TriggerModule.radiusScale"));
    rows.SetPropertyValue(target, 1, 0.0f);
    EXPECT_EQ(modules.m_TriggerModule.radiusScale, 0.0f);
    rows.SetPropertyValue(target, 0, 1.0f);
    EXPECT_TRUE(modules.m_TriggerModule.GetEnabled());
    EXPECT_EQ(kernelfixtures::RowTarget::Syncs(), 2);
}

TEST(TriggerModuleTest, ChunksCarryPaddedLanesRadiiAndWorldPositions)
{
    TriggerBench b(6);
    b.particles.Channel(kParticleStartSizeX)[0] = 2.0f;
    b.particles.EnableSize3D();
    // Sizes 1, 4 and 2 differ so that the radius shows which one counts: 4 / 2 = 2.
    b.particles.Channel(kParticleStartSizeX)[4] = 1.0f;
    b.particles.Channel(kParticleStartSizeY)[4] = 4.0f;
    b.particles.Channel(kParticleStartSizeZ)[4] = 2.0f;
    b.At(4, 3.0f, 1.0f);
    b.module.outside = kTriggerActionCallback;
    // With 0 the positions go through the matrix set on the next line: particle 4 ends at 3 + 10 =
    // 13 and starts at 13 - 1 * 0.5 = 12.5.
    b.space = TriggerTestSpace{0, &b.localToWorld};
    b.localToWorld.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    b.Test(0.5f);
    ASSERT_EQ(b.query.calls.size(), 1u);
    const std::vector<ParticleTriggerChunk>& chunks = b.query.calls[0];
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[1].user[0], 4);
    EXPECT_EQ(chunks[1].user[1], 5);
    EXPECT_EQ(chunks[1].user[2], 6) << "spare lanes carry the particle count";
    EXPECT_EQ(chunks[1].user[3], 6);
    // Spare lanes repeat lane 0, so the queries work on usable numbers there and may well report a
    // hit. The index 6 in their user field marks such a result as belonging to no particle.
    EXPECT_EQ(chunks[1].endX[3], chunks[1].endX[0]);
    EXPECT_EQ(chunks[1].radius[3], chunks[1].radius[0]);
    // The largest of three sizes, halved; the radius is not scaled by the emitter.
    EXPECT_EQ(chunks[1].radius[0], 2.0f);
    EXPECT_EQ(chunks[0].radius[1], 0.5f);
    // Local space: world positions, the start half a step back.
    EXPECT_EQ(chunks[1].endX[0], 13.0f);
    EXPECT_EQ(chunks[1].startX[0], 12.5f);
    // Every particle is outside the box at x >= 10; each is listed once, below the count.
    std::vector<uint32_t> outside = b.List(kTriggerListOutside);
    // The two spare lanes lie outside the box as well but must add nothing: index 6 would point
    // past the last particle.
    EXPECT_EQ(outside, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
}

TEST(TriggerModuleTest, EmptySlotsKillNothing)
{
    TriggerBench b(4);
    b.colliders = TriggerColliders();
    // With no collider to touch, all four particles would count as outside and be killed. The
    // module must therefore skip the actions here, not treat a missing collider as a miss.
    b.module.inside = kTriggerActionKill;
    b.module.outside = kTriggerActionKill;
    b.Test();
    EXPECT_TRUE(b.query.calls.empty());
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FALSE(b.Dead(i));
    for (int list = 0; list < kParticleTriggerLists; ++list)
        EXPECT_TRUE(b.particles.TriggerList(list).empty());
}

TEST(TriggerModuleTest, EnterAndExitAreReportedOnceEach)
{
    TriggerBench b(1);
    // The default for inside is kill, which would end the particle on its first contact, before an
    // exit could be reported.
    b.module.inside = kTriggerActionIgnore;
    b.module.enter = kTriggerActionCallback;
    b.module.exit = kTriggerActionCallback;
    // Moving 2 per step along x through the box.
    struct Step
    {
        float x;
        bool enter, exit;
    };
    // The radius is 0.5. The sweep to -3 reaches -2.5 and misses; the one from -3 to -1 enters.
    // The sweep to 3 starts at 1 and still touches, so the exit comes at 5, where the bounds begin
    // at 3 - 0.5 = 2.5.
    const Step steps[] = {{-5.0f, false, false}, {-3.0f, false, false}, {-1.0f, true, false}, {1.0f, false, false}, {3.0f, false, false},
        {5.0f, false, true}, {7.0f, false, false}};
    for (const Step& s : steps)
    {
        b.At(0, s.x, 2.0f);
        b.particles.TriggerList(kTriggerListEnter).resize_uninitialized(0);
        b.particles.TriggerList(kTriggerListExit).resize_uninitialized(0);
        b.Test();
        EXPECT_EQ(b.List(kTriggerListEnter).size(), s.enter ? 1u : 0u) << s.x;
        EXPECT_EQ(b.List(kTriggerListExit).size(), s.exit ? 1u : 0u) << s.x;
    }
}

TEST(TriggerModuleTest, KillActions)
{
    struct Case
    {
        const char* what;
        int32_t inside, outside, enter, exit;
        bool stateFirst;  // one test with the box before the one checked
        bool colliderGone;
        bool killed[2];   // particle 0 in the box, particle 1 far away
    };
    // Here 1 kills and 0 does nothing. In the exit row the first test records particle 0 as
    // touching; then the colliders go, and the second test takes that as leaving, so it dies
    // without having moved. Particle 1 had no contact to end and lives.
    const Case cases[] = {
        {"enter kill ignores what was known", 0, 0, 1, 0, false, false, {true, false}},
        {"inside kill", 1, 0, 0, 0, false, false, {true, false}},
        {"outside kill", 0, 1, 0, 0, false, false, {false, true}},
        {"outside kill without colliders", 0, 1, 0, 0, false, true, {false, false}},
        {"exit kill when the collider went", 0, 0, 0, 1, true, true, {true, false}},
        {"action 5 does nothing", 5, 5, 5, 5, true, false, {false, false}},
    };
    for (const Case& c : cases)
    {
        TriggerBench b(2);
        b.At(0, 0.0f);
        b.At(1, 50.0f);
        b.module.inside = c.inside;
        b.module.outside = c.outside;
        b.module.enter = c.enter;
        b.module.exit = c.exit;
        if (c.stateFirst)
            b.Test();
        // Has to follow the first test: with the box taken away earlier, there would be no contact
        // to end.
        if (c.colliderGone)
            b.colliders = TriggerColliders();
        b.Test();
        EXPECT_EQ(b.Dead(0), c.killed[0]) << c.what;
        EXPECT_EQ(b.Dead(1), c.killed[1]) << c.what;
        // Rows without an earlier test may have no trigger bits to look at. Where they exist, the
        // bit must be cleared when the colliders go, or later steps would take the contact as
        // still open.
        if (c.colliderGone && b.particles.UsesTriggerBits())
        {
            EXPECT_FALSE(b.particles.GetTriggerBit(0)) << c.what;
        }
    }
}

TEST(TriggerModuleTest, TwoDimensionalCollidersAddToTheThreeDimensionalResult)
{
    TriggerBench b(3);
    b.At(0, 0.0f);   // in the box
    b.At(1, 5.0f);   // over the 2D collider only
    b.At(2, -9.0f);  // in neither
    // Also far out along z, which the 2D query must ignore: the fake looks at x alone, and 5 >= 4
    // is a hit.
    b.particles.Channel(kParticlePositionZ)[1] = 100.0f;
    b.colliders.colliders2D[0] = reinterpret_cast<Collider2D*>(uintptr_t(0x200));
    b.colliders.count2D = 1;
    b.module.inside = kTriggerActionCallback;
    FakeTrigger2D physics2D;
    // The 2D query has to run second: the 3D one writes 0 into lane 1 and would wipe out a hit set
    // before it.
    b.Test(1.0f, &physics2D);
    EXPECT_EQ(physics2D.calls, 1);
    EXPECT_EQ(b.List(kTriggerListInside), (std::vector<uint32_t>{0, 1}));
    // Without the 2D module the 2D colliders touch nothing.
    b.Test(1.0f, nullptr);
    EXPECT_EQ(b.List(kTriggerListInside), (std::vector<uint32_t>{0}));
    // Only 2D colliders: the 3D query is not asked.
    b.colliders.count3D = 0;
    b.query.calls.clear();
    b.Test(1.0f, &physics2D);
    EXPECT_TRUE(b.query.calls.empty());
    // The 2D fake sets hits but clears none, so the absence of particle 0 shows that results start
    // at 0 when the 3D query is skipped.
    EXPECT_EQ(b.List(kTriggerListInside), (std::vector<uint32_t>{1}));
}

TEST(TriggerModuleTest, DestroyedOrEmptySlotsResolveToNothing)
{
    // The slots are looked up among loaded objects and the collider classes by name.
    rendertest::EnsureRendererEnvironment();
    playertests::EnsurePlayerObjectModel();
    TriggerModule module;
    module.collisionShapes[2].SetInstanceID(123456);
    TriggerColliders colliders;
    // Starts at 3 although no slot leads to a collider, so the test fails if ResolveColliders adds
    // to the old count instead of setting it anew.
    colliders.count3D = 3;
    module.ResolveColliders(colliders);
    EXPECT_EQ(colliders.count3D, 0);
    EXPECT_EQ(colliders.count2D, 0);
}
