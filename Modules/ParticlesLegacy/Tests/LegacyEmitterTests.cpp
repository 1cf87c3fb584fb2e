/*
 * Checks how legacy emitters decide the number of births, limit their array, exchange particles
 * with scripts as flat floats and choose birth positions. The ellipsoid cases set rates and
 * energies on an emitter, step it with a chosen frame time and compare counts or generator state.
 * The mesh cases use four vertices on the x axis, so a particle's x tells where on the mesh it was
 * born. Particles written by scripts take 15 floats each, and both directions use that layout.
 */
#include <cmath>
#include <limits>
#include <vector>
#include "Modules/ParticlesLegacy/MeshParticleEmitter.h"
#include "Modules/ParticlesLegacy/Tests/LegacyParticleTestSupport.h"
#include "Runtime/Graphics/Mesh/SharedMeshData.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Builds the 15 floats of one particle at rest: position, zero velocity, size 1, rotation in
// degrees, a zero, energy twice, then the colour. Energy and start energy are equal, so a positive
// energy means a full life and 0 a dead particle.
std::vector<float> ScriptParticle(const Vector3f& p, float energy, float rotationDegrees = 0.0f, float red = 1.0f)
{
    return {p.x, p.y, p.z, 0, 0, 0, 1.0f, rotationDegrees, 0, energy, energy, red, 1, 1, 1};
}

TEST_F(LegacyParticleTest, ContinuousEmissionCarriesTheFractionFromUpdateToUpdate)
{
    EllipsoidParticleEmitter& emitter = MakeEmitter();
    emitter.SetMinEmission(50);
    emitter.SetMaxEmission(50);
    const int expected[] = {0, 1, 1};
    // Each frame adds 50 x 0.016 = 0.8 of a particle. The sums are 0.8, then 1.6 and 1.4; the
    // whole part is born and the rest carries over, giving 0, 1 and 1 births.
    const float fractions[] = {0.8f, 0.6f, 0.4f};
    size_t before = 0;
    for (int frame = 0; frame < 3; ++frame)
    {
        emitter.Update(0.016f);
        EXPECT_EQ(int(emitter.GetParticles().size() - before), expected[frame]) << frame;
        EXPECT_NEAR(emitter.GetEmissionFrac(), fractions[frame], 1e-5f) << frame;
        before = emitter.GetParticles().size();
    }
}

TEST_F(LegacyParticleTest, OneShotEmitsARoundedBurstOnlyWhenEmptyAndDrawsOncePerUpdate)
{
    GameObject& go = Make("EllipsoidParticleEmitter", "ParticleAnimator");
    EllipsoidParticleEmitter& emitter = *go.QueryComponent<EllipsoidParticleEmitter>();
    emitter.SetOneShot(true);
    emitter.SetMinEmission(2.5f);
    emitter.SetMaxEmission(2.5f);
    emitter.Update(0.02f);
    // A burst of 2.5 is rounded to 3, not carried over as a fraction.
    EXPECT_EQ(emitter.GetParticles().size(), 3u);

    // Starts from the emission generator's own seed, 5, so equal state words mean an equal number
    // of draws.
    LegacyRand reference(5);
    reference.Get();
    EXPECT_EQ(GetEmissionRand().w, reference.w);
    emitter.Update(0.02f);
    // Nothing is born while the first burst lives, but the update must still draw once; the next
    // comparison would differ if the draw were skipped.
    EXPECT_EQ(emitter.GetParticles().size(), 3u);
    reference.Get();
    EXPECT_EQ(GetEmissionRand().w, reference.w);
}

TEST_F(LegacyParticleTest, TheReservedLimitFollowsRateTimesLifeAndTheHardCap)
{
    struct Case
    {
        float maxEmission, maxEnergy;
        size_t limit;
    };
    // 100 x 200 would be 20000 and is cut to the cap of 16250; 10 x 0.25 = 2.5 is rounded up to 3.
    for (const Case& c : {Case{100, 200, 16250}, Case{10, 0.25f, 3}})
    {
        EllipsoidParticleEmitter& emitter = MakeEmitter();
        emitter.SetMinEmission(c.maxEmission);
        emitter.SetMaxEmission(c.maxEmission);
        emitter.SetMinEnergy(c.maxEnergy);
        emitter.SetMaxEnergy(c.maxEnergy);
        // A step this long asks for far more births than either limit allows, so the array must
        // end exactly full.
        emitter.Update(1000.0f);
        EXPECT_EQ(emitter.GetParticles().capacity(), c.limit);
        EXPECT_EQ(emitter.GetParticles().size(), c.limit);
    }
}

TEST_F(LegacyParticleTest, FramesBelowTheThresholdOrWhileNotPlayingChangeNothing)
{
    EllipsoidParticleEmitter& emitter = MakeEmitter();
    // 16250 particles a second: 1.6 in a frame of 0.0001 s.
    emitter.SetMinEmission(100000);
    emitter.SetMaxEmission(100000);
    // The first call is below the smallest accepted frame time and the second is not playing. The
    // last one, at exactly 0.0001 s, must emit, so the limit itself is accepted.
    UpdateAllParticleEmittersWith(0.00009f, true);
    UpdateAllParticleEmittersWith(0.5f, false);
    EXPECT_TRUE(emitter.GetParticles().empty());
    UpdateAllParticleEmittersWith(0.0001f, true);
    EXPECT_FALSE(emitter.GetParticles().empty());
}

TEST_F(LegacyParticleTest, AReactivatedEmitterJoinsTheEndOfTheList)
{
    EllipsoidParticleEmitter& a = MakeEmitter();
    EllipsoidParticleEmitter& b = MakeEmitter();
    EllipsoidParticleEmitter& c = MakeEmitter();
    // Going inactive takes the emitter out of the list and coming back appends it, so a, b, c
    // becomes b, c, a. Emitters are updated in list order and share generators, so the order
    // affects their random values.
    a.GetGameObject().SetActive(false);
    a.GetGameObject().SetActive(true);
    std::vector<ParticleEmitter*> order;
    for (ParticleEmitter* e = ParticleEmitter::GetFirstInList(); e != nullptr; e = e->GetNextInList())
        order.push_back(e);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0], &b);
    EXPECT_EQ(order[1], &c);
    EXPECT_EQ(order[2], &a);
}

TEST_F(LegacyParticleTest, WrittenParticlesDropTheDeadKeepOrderAndBoxEveryPosition)
{
    EllipsoidParticleEmitter& emitter = MakeEmitter();
    std::vector<float> buffer;
    // The middle particle has energy 0 and is dropped, yet its x of -5 must still widen the
    // bounds. Red is 1.5 to go beyond the colour range.
    for (auto [p, e] : {std::pair{Vector3f(1, 0, 0), 1.0f}, {Vector3f(-5, 0, 0), 0.0f}, {Vector3f(0, 7, 0), 2.0f}})
    {
        const std::vector<float> one = ScriptParticle(p, e, 90.0f, 1.5f);
        buffer.insert(buffer.end(), one.begin(), one.end());
    }
    emitter.WriteParticles(buffer.data(), 3);
    ASSERT_EQ(emitter.GetParticles().size(), 2u);
    EXPECT_EQ(emitter.GetParticles()[0].energy, 1.0f);
    EXPECT_EQ(emitter.GetParticles()[1].energy, 2.0f);
    EXPECT_EQ(emitter.GetInfo().aabb.m_Min.x, -5.0f);
    EXPECT_EQ(emitter.GetInfo().aabb.m_Max.y, 7.0f);
    EXPECT_EQ(emitter.GetParticles()[0].color.r, 255);

    float back[15];
    emitter.ReadParticles(back, 0, 1);
    // Rotation comes back in degrees within a small tolerance. Red was cut to 255 on the way in,
    // so it reads back as exactly 1.
    EXPECT_NEAR(back[7], 90.0f, 1e-4f);
    EXPECT_EQ(back[11], 1.0f);
}

TEST_F(LegacyParticleTest, ReadsOutsideTheArrayAreRefusedAndEmptyCountsDoNothing)
{
    EllipsoidParticleEmitter& emitter = MakeEmitter();
    const std::vector<float> one = ScriptParticle(Vector3f(0, 0, 0), 1.0f);
    emitter.WriteParticles(one.data(), 1);
    float back[30] = {};
    LogCapture log;
    // Counts of zero or less return without a message, before the range is checked.
    emitter.ReadParticles(back, 0, 0);
    emitter.ReadParticles(back, 0, -4);
    EXPECT_TRUE(log.Entries().empty());
    emitter.ReadParticles(back, -1, 1);
    emitter.ReadParticles(back, 1, 1);
    // The sum of start and count does not fit in int32_t; wrapped it would be -2 and look like a
    // range inside the array. This must be refused like the other two.
    emitter.ReadParticles(back, 0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(log.Count("Reading out of bounds particles"), 3u);
}

TEST_F(LegacyParticleTest, AssigningTooManyParticlesLogsOnceAndKeepsTheCap)
{
    EllipsoidParticleEmitter& emitter = MakeEmitter();
    std::vector<float> buffer;
    for (int i = 0; i < 20000; ++i)
    {
        const std::vector<float> one = ScriptParticle(Vector3f(float(i), 0, 0), 1.0f);
        buffer.insert(buffer.end(), one.begin(), one.end());
    }
    LogCapture log;
    emitter.WriteParticles(buffer.data(), 20000);
    // The message appears once for the whole write and not once for each of the 3750 particles
    // left out.
    EXPECT_EQ(log.Count("You are assigning more than 16250 particles"), 1u);
    EXPECT_EQ(emitter.GetParticles().size(), 16250u);
}

TEST_F(LegacyParticleTest, NegativeExplicitCountsAndNonFiniteSettingsChangeNothing)
{
    EllipsoidParticleEmitter& emitter = MakeEmitter();
    emitter.EmitParticles(10, 0.0f);
    ASSERT_EQ(emitter.GetParticles().size(), 10u);
    emitter.EmitParticles(-5, 0.0f);
    // The lowest int32_t value cannot be negated without overflow, so it is tried apart from an
    // ordinary negative count.
    emitter.EmitParticles(int32_t(0x80000000), 0.0f);
    EXPECT_EQ(emitter.GetParticles().size(), 10u);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    emitter.SetMaxEmission(nan);
    emitter.SetMinEmission(nan);
    emitter.SetMaxEnergy(std::numeric_limits<float>::infinity());
    // NaN and infinity are both stored as 0, so the update below has nothing to emit.
    EXPECT_EQ(emitter.GetMaxEmission(), 0.0f);
    EXPECT_EQ(emitter.GetMaxEnergy(), 0.0f);
    // The ten particles from before are removed first, so the array shows only what the update
    // adds.
    emitter.ClearParticles();
    emitter.Update(0.1f);
    EXPECT_TRUE(emitter.GetParticles().empty());
}

TEST_F(LegacyParticleTest, AFlatEllipsoidBornsOnTheEmitterPathWithoutTangents)
{
    EllipsoidParticleEmitter& emitter = MakeEmitter();
    // With all radii zero, every birth point is the centre and no direction leads outwards from
    // it. A tangent cannot be derived, so the velocity must stay exactly zero although a tangent
    // speed of 3 is set.
    emitter.SetEllipsoid(Vector3f(0, 0, 0));
    emitter.SetTangentVelocity(Vector3f(3, 3, 3));
    emitter.GetGameObject().QueryTransform()->SetPosition(Vector3f(2, 3, 4));
    emitter.EmitParticles(20, 0.0f);
    for (const LegacyParticle& p : emitter.GetParticles())
    {
        EXPECT_NEAR(p.position.x, 2.0f, 1e-5f);
        EXPECT_NEAR(p.position.y, 3.0f, 1e-5f);
        EXPECT_NEAR(p.position.z, 4.0f, 1e-5f);
        EXPECT_EQ(SqrMagnitude(p.velocity), 0.0f);
    }
}

class LegacyMeshEmitterTest : public LegacyParticleTest
{
protected:
    void SetUp() override
    {
        LegacyParticleTest::SetUp();
        meshes = std::make_unique<meshtest::MeshTest>();
        mesh = meshtest::NewMesh();
        // Each vertex has its own index as x, so a birth position names the vertex it came from.
        const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(2, 0, 0), Vector3f(3, 0, 0)};
        mesh->SetVertices(positions, 4);
    }
    void TearDown() override
    {
        // Takes things down in the reverse order of SetUp: the base fixture first, then the mesh
        // the emitters were given, and the mesh environment last.
        LegacyParticleTest::TearDown();
        meshtest::DestroyMesh(mesh);
        meshes.reset();
    }
    MeshParticleEmitter& MakeMeshEmitter()
    {
        MeshParticleEmitter& emitter = *Make("MeshParticleEmitter").QueryComponent<MeshParticleEmitter>();
        emitter.SetMesh(mesh);
        return emitter;
    }
    std::unique_ptr<meshtest::MeshTest> meshes;
    Mesh* mesh = nullptr;
};

TEST_F(LegacyMeshEmitterTest, SystematicEmissionWalksTheVerticesAcrossUpdates)
{
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(mesh->SetIndices16(indices, 3, 0, kMeshTopologyTriangles));
    MeshParticleEmitter& emitter = MakeMeshEmitter();
    emitter.SetSystematic(true);
    emitter.EmitParticles(6, 0.0f);
    // Six births over four vertices wrap after the last one, and the next index is 2. Vertex 3
    // gives birth although no triangle uses it, so the walk goes over the vertices and not the
    // indices.
    const float expected[] = {0, 1, 2, 3, 0, 1};
    ASSERT_EQ(emitter.GetParticles().size(), 6u);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(emitter.GetParticles()[size_t(i)].position.x, expected[i], 1e-5f) << i;
    EXPECT_EQ(emitter.GetVertexIndex(), 2);
}

TEST_F(LegacyMeshEmitterTest, BrokenTriangleDataGivesBirthAtTheEmitter)
{
    struct Case
    {
        int32_t topology;
        std::vector<uint16_t> indices;
    };
    const Case cases[] = {
        {kMeshTopologyTriangleStrip, {0, 0, 1, 1, 2, 2}},  // every triangle repeats a corner
        {kMeshTopologyTriangleStrip, {0, 1}},  // no triangle at all (the mesh refuses a 2-index list)
    };
    for (const Case& c : cases)
    {
        ASSERT_TRUE(mesh->SetIndices16(c.indices.data(), uint32_t(c.indices.size()), 0, c.topology)) << c.indices.size();
        MeshParticleEmitter& emitter = MakeMeshEmitter();
        emitter.SetInterpolateTriangles(true);
        // Moved to x = 5 so that the fallback position differs from the mesh's own origin.
        emitter.GetGameObject().QueryTransform()->SetPosition(Vector3f(5, 0, 0));
        emitter.EmitParticles(8, 0.0f);
        ASSERT_EQ(emitter.GetParticles().size(), 8u);
        for (const LegacyParticle& p : emitter.GetParticles())
            EXPECT_NEAR(p.position.x, 5.0f, 1e-5f);
    }
}

TEST_F(LegacyMeshEmitterTest, AStripWithOneGoodTriangleAlwaysFindsIt)
{
    // The strip holds six triangles: 000, 000, 001, 012, 122 and 222. Only the fourth has three
    // different corners. The test is on indices and not on area, since all the vertices lie on one
    // line.
    const uint16_t indices[8] = {0, 0, 0, 0, 1, 2, 2, 2};
    ASSERT_TRUE(mesh->SetIndices16(indices, 8, 0, kMeshTopologyTriangleStrip));
    MeshParticleEmitter& emitter = MakeMeshEmitter();
    emitter.SetInterpolateTriangles(true);
    // With this many births, random picks should also land on the triangles that repeat a corner,
    // and each must still end between vertices 0 and 2.
    emitter.EmitParticles(200, 0.0f);
    for (const LegacyParticle& p : emitter.GetParticles())
    {
        EXPECT_GE(p.position.x, -1e-5f);
        EXPECT_LE(p.position.x, 2.0f + 1e-5f);
    }
}
} // namespace
