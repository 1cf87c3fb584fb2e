// The cloth's frame: the random and world-velocity accelerations of the late update, the fade,
// the first skinned frame, paused frames, the scene's release and re-creation, the separation
// constraints of seam particles, and a cloth destroyed while its job runs.
#include <algorithm>
#include <cmath>
#include <vector>
#include "External/ClothKit/ClothKit.h"
#include "Modules/Cloth/Tests/ClothWorld.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererManager.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendering.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Threads/ThreadId.h"

namespace clothtests
{
namespace
{
// Fixture for the tests that run frames. Its helpers copy state out of the simulation actor or the
// mesh into plain vectors, so a snapshot taken before a frame can be compared with one taken
// after. Particles and MeshPositions match index for index only on a grid without a seam, where
// each vertex has its own particle; with a seam, go through GetVertexToParticle.
class ClothFrame : public ClothWorld
{
protected:
    // With previous set, it reads the positions of the step before; the two sets being equal means
    // a particle has no velocity. The actor must exist, since it is dereferenced unchecked.
    static std::vector<Vector3f> Particles(const Cloth& cloth, bool previous = false)
    {
        ck::ClothParticleData data;
        EXPECT_TRUE(cloth.GetSimulatedCloth()->lockParticleData(data));
        std::vector<Vector3f> out;
        const ck::ClothParticle* source = previous ? data.previousParticles : data.particles;
        for (uint32_t p = 0; p < cloth.GetSimulatedCloth()->getNbParticles(); ++p)
            out.push_back(Vector3f(source[p].x, source[p].y, source[p].z));
        return out;
    }
    static Vector3f Acceleration(const Cloth& cloth)
    {
        const ck::Vec3 a = cloth.GetSimulatedCloth()->getExternalAcceleration();
        return Vector3f(a.x, a.y, a.z);
    }
    static std::vector<Vector3f> MeshPositions(Cloth& cloth)
    {
        Mesh& mesh = *RendererOf(cloth).GetMesh();
        std::vector<Vector3f> out(mesh.GetVertexCount());
        mesh.GetVertices(out.data());
        return out;
    }
};

// The first z term of a fresh seed-1 generator with a range of 4, worked out by hand from the
// generator's words (1, 0x6C078966, 0x714ACB3F, 0xDBFFE6DC).
float FirstRandomTerm(float range)
{
    // One xorshift step: t = 1 ^ 0x800 = 0x801, and w becomes 0xDBFFF5AA. Its low 23 bits,
    // 0x7FF5AA, give u of about 0.999685, so a range of 4 yields 4 * (1 - 2u), about -3.99748.
    // Only the first and last words enter a step, so y and z are not needed here.
    uint32_t x = 1u, w = 0xDBFFE6DCu;
    const uint32_t t = x ^ (x << 11);
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    const float u = float(w & 0x7FFFFFu) * 1.1920930e-07f;
    return range * (1.0f - u) - range * u;
}
} // namespace

// The exact value holds because SetUp resets the module's generator and the z term takes its first
// draw. A further draw made before it, in set-up or for an axis of range 0, would break the
// equality.
TEST_F(ClothFrame, RandomAccelerationVariesOnlyTheAxesItNames)
{
    Cloth& cloth = MakeCloth(GridMesh({}));
    cloth.SetRandomAcceleration(Vector3f(0, 0, 4));
    time->Update();
    cloth.LateUpdate();
    EXPECT_EQ(Acceleration(cloth), Vector3f(0, 0, FirstRandomTerm(4.0f)));
    EXPECT_NEAR(Acceleration(cloth).z, -3.9974775f, 1e-6f);
    // Later draws are checked by range only: u lies between 0 and 1, so the term stays between -4
    // and 4, while a range of 0 gives exactly 0.
    for (int frame = 0; frame < 20; ++frame)
    {
        cloth.LateUpdate();
        const Vector3f a = Acceleration(cloth);
        EXPECT_EQ(a.x, 0.0f);
        EXPECT_EQ(a.y, 0.0f);
        EXPECT_GE(a.z, -4.0f);
        EXPECT_LE(a.z, 4.0f);
    }
}

TEST_F(ClothFrame, APinnedClothFeelsTheRootsMotionAsDragAndAFreeOneDoesNot)
{
    for (bool pinned : {true, false})
    {
        Cloth& cloth = MakeCloth(GridMesh({}), Vector3f(), pinned ? "Pinned" : "Free");
        if (pinned)
            PinAbove(cloth, -0.5f);
        ASSERT_NE(cloth.GetSimulatedCloth(), nullptr);
        Transform& root = RendererOf(cloth).GetActualRootBone();
        // A frame with the root at rest comes first, so the next late update sees the 0.25 step
        // and nothing else.
        time->Update();
        cloth.LateUpdate();
        // 2 units/s along x at 0.125 s a frame, world velocity scale 0.5.
        root.SetPosition(root.GetPosition() + Vector3f(0.25f, 0, 0));
        time->Update();
        cloth.LateUpdate();
        EXPECT_EQ(Acceleration(cloth), pinned ? Vector3f(-2, 0, 0) : Vector3f(0, 0, 0)) << pinned;
        // After a teleport the jump adds nothing.
        root.SetPosition(root.GetPosition() + Vector3f(50, 0, 0));
        // This must come between the jump and the late update; without it the 50 units would count
        // as one frame's motion.
        cloth.ClearTransformMotion();
        cloth.LateUpdate();
        EXPECT_EQ(Acceleration(cloth), Vector3f(0, 0, 0)) << pinned;
    }
}

TEST_F(ClothFrame, FadingOutReachesTheSkinnedMeshWhileTheClothSimulates)
{
    Cloth& cloth = MakeCloth(GridMesh({}));
    PinAbove(cloth, -0.5f);
    Frame();
    Frame();
    ASSERT_EQ(cloth.GetFadeWeight(), 1.0f);
    EXPECT_NE(OutputPositions(cloth), MeshPositions(cloth)) << "the free rows fell";
    cloth.SetEnabledFading(false, 0.5f);
    // A fade of 0.5 s at 0.125 s a frame lowers the weight by 0.125 / 0.5 = 0.25 each time, so the
    // fourth frame lands exactly on 0.
    for (float expected : {0.75f, 0.5f, 0.25f, 0.0f})
    {
        Frame();
        EXPECT_EQ(cloth.GetFadeWeight(), expected);
    }
    EXPECT_EQ(OutputPositions(cloth), MeshPositions(cloth));
    EXPECT_NE(Particles(cloth), std::vector<Vector3f>(cloth.GetParticleCount(), Vector3f())) << "still simulating";
    // Fading out is not the same as disabling: the flag stays set at weight 0.
    EXPECT_TRUE(cloth.GetEnabled());
}

// Disabling and enabling makes the next skinned frame a first one again. The test calls collection
// and skinning itself instead of Frame, so no simulation step can move the particles between the
// skinning and the comparison.
TEST_F(ClothFrame, TheFirstSkinnedFramePutsTheParticlesOnTheSkinnedVerticesAtRest)
{
    Cloth& cloth = MakeCloth(GridMesh({}), Vector3f(0, 5, 0));
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    ASSERT_NE(Particles(cloth), MeshPositions(cloth)) << "gravity moved them";
    cloth.SetEnabled(false);
    cloth.SetEnabled(true);
    dynamic_array<SkinnedMeshRenderer*> collected(kMemTempAlloc);
    CollectClothRenderers(collected);
    ASSERT_EQ(collected.size(), 1u);
    EXPECT_EQ(SkinClothRenderers(nullptr), 1u);
    EXPECT_EQ(Particles(cloth), MeshPositions(cloth));
    // Previous positions equal to the current ones leave the solver no motion to carry on, so the
    // fall before the disable is forgotten.
    EXPECT_EQ(Particles(cloth, true), MeshPositions(cloth)) << "no velocity";
}

TEST_F(ClothFrame, APausedFrameStepsNothingButStillReadsBack)
{
    Cloth& cloth = MakeCloth(GridMesh({}));
    Frame();
    Frame();
    const std::vector<Vector3f> before = Particles(cloth);
    // The particles must have left the skinned pose; otherwise the last loop could not tell the
    // read-back from plain skinning output.
    ASSERT_NE(before, MeshPositions(cloth));
    Frame(0.0f);
    EXPECT_EQ(Particles(cloth), before);
    // Skinning wrote the skinned mesh; the read-back put the simulation back over it.
    std::vector<Vector3f> output = OutputPositions(cloth);
    for (uint32_t v = 0; v < cloth.GetMeshVertexCount(); ++v)
        EXPECT_EQ(output[v], before[cloth.GetVertexToParticle()[v]]) << v;
}

// Release is decided among the collected renderers, so a disabled cloth that is out of sight does
// not trigger it. The actor outlives the scene: enabling the cloth makes a scene at once, without
// waiting for a frame, and puts the same actor into it.
TEST_F(ClothFrame, TheSceneGoesWhenEveryCollectedClothIsDisabledAndComesBackWithTheNextEnable)
{
    Cloth& cloth = MakeCloth(GridMesh({}));
    Frame();
    ck::ClothScene* first = FindClothScene();
    ASSERT_NE(first, nullptr);
    ck::Cloth* actor = cloth.GetSimulatedCloth();
    cloth.SetEnabled(false);
    // Out of sight, the renderer is not collected: the scene stays.
    SkinnedMeshRendererManager::Get()->SetVisible(RendererOf(cloth), false);
    Frame();
    EXPECT_EQ(FindClothScene(), first);
    SkinnedMeshRendererManager::Get()->SetVisible(RendererOf(cloth), true);
    Frame();
    EXPECT_EQ(FindClothScene(), nullptr);
    cloth.SetEnabled(true);
    ASSERT_NE(FindClothScene(), nullptr);
    EXPECT_EQ(cloth.GetSimulatedCloth(), actor) << "the kept actor";
    EXPECT_EQ(actor->getScene(), FindClothScene());
}

// The seam's two vertices share one particle, so a loop over vertices meets that particle twice.
// The centre must still be offset once: a second offset would put it near -2 * (0.1 + r) instead
// of -(0.1 + r).
TEST_F(ClothFrame, ASeamParticlesSeparationCentreMovesOnce)
{
    Cloth& cloth = MakeCloth(GridMesh({.side = 4, .seam = true}));
    dynamic_array<ClothConstrainCoefficients> values(cloth.GetCoefficients());
    for (ClothConstrainCoefficients& c : values)
        c = ClothConstrainCoefficients{1.0f, 0.1f};
    cloth.SetCoefficients(values.data());
    // A paused frame brings the constraints up to date without stepping, so the particles stay at
    // z = 0.
    Frame(0.0f);
    const ck::Cloth& actor = *cloth.GetSimulatedCloth();
    ASSERT_EQ(actor.getNbSeparationConstraints(), cloth.GetParticleCount());
    std::vector<ck::ClothSeparationConstraint> separation(cloth.GetParticleCount());
    ASSERT_TRUE(actor.getSeparationConstraints(separation.data()));
    const Mesh& mesh = *RendererOf(cloth).GetMesh();
    // The sphere's radius is the length of the mesh's half extent, capped at 2. Centred 0.1 + r
    // behind the vertex, its near surface lies at z = -0.1, the distance set in the coefficients.
    const float r = std::min(Magnitude(mesh.GetBounds().m_Extent), 2.0f);
    // Vertices 2 and 3 are the two copies of the seam's top vertex.
    ASSERT_EQ(cloth.GetVertexToParticle()[2], cloth.GetVertexToParticle()[3]);
    const ck::ClothSeparationConstraint& seam = separation[cloth.GetVertexToParticle()[2]];
    EXPECT_NEAR(seam.pos.z, -(0.1f + r), 1e-5f);
    EXPECT_NEAR(seam.radius, r, 1e-5f);
}

TEST_F(ClothFrame, ALevelSheetPinnedAlongOneEdgeHangsBelowItWithoutStretching)
{
    // 32 x 32 at 0.05 spacing, turned level (its rows run along -z), the row at y = 0 pinned; ten
    // seconds let it come to rest.
    const float spacing = 0.05f;
    Cloth& cloth = MakeCloth(GridMesh({.side = 32, .spacing = spacing}), Vector3f(0, 2, 0));
    Transform& root = RendererOf(cloth).GetActualRootBone();
    root.SetRotation(Quaternionf(0.70710677f, 0.0f, 0.0f, 0.70710677f));
    // Pinning compares positions in cloth space, so turning the root does not matter: the
    // threshold of -0.025 lies between row 0 at y = 0 and row 1 at -0.05.
    PinAbove(cloth, -0.5f * spacing);
    ASSERT_NE(cloth.GetSimulatedCloth(), nullptr);
    cloth.SetStretchingStiffness(1.0f);
    cloth.SetDamping(0.2f);
    for (int frame = 0; frame < 600; ++frame)
        Frame(1.0f / 60.0f);
    const std::vector<Vector3f> particles = Particles(cloth);
    // Particles are in cloth space, where the turned sheet's down is not -y; heights have to be
    // compared in world space.
    const Matrix4x4f toWorld = root.GetLocalToWorldMatrix();
    float longest = 0.0f;
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c)
        {
            const size_t p = size_t(r * 32 + c);
            // Row 0 is pinned at exactly y = 2 and would fail the strict comparison.
            if (r > 0)
            {
                EXPECT_LT(toWorld.MultiplyPoint3(particles[p]).y, 2.0f) << r << "," << c;
            }
            if (c + 1 < 32)
                longest = std::max(longest, Magnitude(particles[p + 1] - particles[p]));
            if (r + 1 < 32)
                longest = std::max(longest, Magnitude(particles[p + 32] - particles[p]));
        }
    // Neighbours along rows and columns may be at most 0.0525 apart. The sheet is 31 * 0.05 = 1.55
    // long, so hanging straight its last row would be near y = 0.45; the check below asks for less
    // than 0.8.
    EXPECT_LE(longest, spacing * 1.05f);
    EXPECT_LT(toWorld.MultiplyPoint3(particles[31 * 32 + 16]).y, 2.0f - 1.2f) << "the far edge has swung down";
}

// Frame is written out here so that objects can be destroyed, made and changed between
// ClothSimulationUpdate, which starts the job, and ClothEndOfFrame. Six rounds give the job
// several chances to overlap with those calls.
TEST_F(ClothFrame, AClothDestroyedOrMadeBetweenTheTwoSlotsWaitsForTheJob)
{
    SetMainThreadId();
    CreateJobSystem(2);
    Cloth& kept = MakeCloth(GridMesh({}), Vector3f(0, 0, 0), "Kept");
    for (int frame = 0; frame < 6; ++frame)
    {
        Cloth& doomed = MakeCloth(GridMesh({}), Vector3f(3, 0, 0), "Doomed");
        time->Update();
        GetLateUpdateBehaviourManager()->Update();
        ClothSimulationUpdate();
        // While the job owns the scene: a cloth goes, one is made and set, then the frame ends.
        GameObject* go = &doomed.GetGameObject();
        // TearDown destroys whatever is still in this list, so an object destroyed by hand must
        // leave it first or it would be destroyed twice.
        created.erase(std::find(created.begin(), created.end(), go));
        DestroyObjectChecked(go);
        Cloth& fresh = MakeCloth(GridMesh({}), Vector3f(6, 0, 0), "Fresh");
        fresh.SetFriction(0.3f);
        kept.ClearTransformMotion();
        ClothEndOfFrame();
        GameObject* freshObject = &fresh.GetGameObject();
        created.erase(std::find(created.begin(), created.end(), freshObject));
        DestroyObjectChecked(freshObject);
    }
    EXPECT_NE(kept.GetSimulatedCloth(), nullptr);
    // The job has to be finished while the workers still exist; TearDown's own sync comes after
    // the job system is gone.
    SyncClothJob();
    StopJobSystem();
    DestroyJobSystem();
}
} // namespace clothtests
