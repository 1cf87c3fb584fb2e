// Building the cloth from the skinned mesh: welding and the vertex map, degenerate triangles,
// the refusals, pinning and tethers, and the collision spheres of sphere and capsule colliders.
#include <algorithm>
#include <vector>
#include "External/ClothKit/ClothKit.h"
#include "Modules/Cloth/Tests/ClothWorld.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"

namespace clothtests
{
namespace
{
// Fixture for the tests that build a cloth and look at the resulting actor, mostly without running
// a frame. Set-up happens when the component is added or when SetupCloth is called, so meshes,
// scales and log captures have to be in place before that point.
class ClothSetup : public ClothWorld
{
protected:
    SphereCollider& Sphere(const Vector3f& position, float radius)
    {
        GameObject& go = Make("Sphere", position, {SphereCollider::GetTypeStatic()});
        SphereCollider& sphere = *go.QueryComponent<SphereCollider>();
        sphere.SetRadius(radius);
        return sphere;
    }
};
} // namespace

// The 4 x 4 grid has 16 positions, and its seam column repeats 4 of them, which gives 20 vertices.
// Welding must bring back 16 particles while the map keeps one entry for each of the 20 vertices.
TEST_F(ClothSetup, ASeamColumnWeldsIntoFewerParticlesWithEveryVertexMapped)
{
    Mesh* mesh = GridMesh({.side = 4, .seam = true});
    Cloth& cloth = MakeCloth(mesh);
    ASSERT_EQ(mesh->GetVertexCount(), 20u);
    EXPECT_EQ(cloth.GetParticleCount(), 16u);
    EXPECT_EQ(cloth.GetMeshVertexCount(), 20u);
    std::vector<Vector3f> positions(mesh->GetVertexCount());
    mesh->GetVertices(positions.data());
    ASSERT_EQ(cloth.GetVertexToParticle().size(), 20u);
    for (uint32_t v = 0; v < 20; ++v)
    {
        const uint16_t p = cloth.GetVertexToParticle()[v];
        // Asserted before p is used as an index into the 16 particle positions.
        ASSERT_LT(p, 16u);
        EXPECT_EQ(cloth.GetParticlePositions()[p], positions[v]) << v;
    }
    EXPECT_EQ(cloth.GetCoefficients().size(), 16u);
    EXPECT_EQ(cloth.GetCoefficients()[15].maxDistance, kClothUnconstrained) << "entries added by the resize are unconstrained";
    EXPECT_EQ(cloth.GetCoefficients()[15].collisionSphereDistance, kClothUnconstrained);
}

// Removal fills the hole with the last triangle instead of shifting the rest, so the order of the
// survivors can change. In the second case {3, 3, 7} goes, {4, 5, 6} takes its place, and {0, 1,
// 2} ends up behind it.
TEST(ClothTriangles, DegenerateTrianglesGiveWayToTheLastOne)
{
    struct Case
    {
        std::vector<uint16_t> in;
        std::vector<uint16_t> out;
    };
    const Case cases[] = {
        {{0, 1, 2, 3, 3, 7, 4, 5, 6}, {0, 1, 2, 4, 5, 6}},
        {{3, 3, 7, 0, 1, 2, 4, 5, 6}, {4, 5, 6, 0, 1, 2}},
        // The triangle moved into a freed place is examined in turn.
        {{1, 1, 2, 0, 1, 2, 5, 6, 5}, {0, 1, 2}},
        {{2, 2, 2}, {}},
        {{}, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint16_t> triangles(kMemTempAlloc);
        triangles.assign(c.in.data(), c.in.data() + c.in.size());
        Cloth::RemoveDegenerateTriangles(triangles);
        EXPECT_EQ(std::vector<uint16_t>(triangles.begin(), triangles.end()), c.out);
    }
}

// Three refusals: no renderer, a scale of zero, and every particle fixed. Each must log its reason
// and leave GetSimulatedCloth null, which callers have to be ready for.
TEST_F(ClothSetup, RefusalsLogAndLeaveNoActor)
{
    {
        // A game object adds the renderer a cloth needs: only a loose cloth has none.
        Cloth* loose = NewObject<Cloth>();
        LogCapture log;
        loose->SetupCloth();
        EXPECT_TRUE(log.Contains("Cannot initialize Cloth: Missing SkinnedMeshRenderer component"));
        EXPECT_EQ(loose->GetSimulatedCloth(), nullptr);
        // The loose cloth was never added to the created list, so TearDown would not destroy it.
        DestroySingleObject(loose);
    }
    {
        GameObject& flat = Make("Flat", Vector3f(), {SkinnedMeshRenderer::GetTypeStatic()});
        flat.QueryComponent<SkinnedMeshRenderer>()->SetMesh(GridMesh({}));
        // The scale has to be zero before the cloth is added, because adding it runs the set-up
        // that refuses.
        TransformOf(flat).SetLocalScale(Vector3f(0, 0, 0));
        LogCapture log;
        Cloth& cloth = static_cast<Cloth&>(GetOrAddTestComponent(flat, Cloth::GetTypeStatic()));
        EXPECT_TRUE(log.Contains("Cannot initialise Cloth: scale is zero!"));
        EXPECT_EQ(cloth.GetSimulatedCloth(), nullptr);
        EXPECT_EQ(flat.QueryComponent<SkinnedMeshRenderer>()->GetCloth(), &cloth) << "the renderer stays linked";
        EXPECT_EQ(cloth.GetParticleCount(), 0u);
    }
    {
        Cloth& cloth = MakeCloth(GridMesh({}));
        LogCapture log;
        // Every particle lies above -100, so all get a maxDistance of 0. PinAbove releases the
        // actor that MakeCloth built, and the rebuild is refused.
        PinAbove(cloth, -100.0f);
        EXPECT_TRUE(log.Contains("All cloth particles are fixed so the Cloth component is not initialized"));
        EXPECT_EQ(cloth.GetSimulatedCloth(), nullptr);
        // The refusal keeps the coefficients, one for each of the 16 particles, so the pinning is
        // not lost.
        EXPECT_EQ(cloth.GetCoefficients().size(), 16u);
    }
}

TEST_F(ClothSetup, AMeshOfMoreDistinctPositionsThanSixteenBitIndicesReachIsRefused)
{
    const uint32_t count = 70000;
    std::vector<Vector3f> positions(count);
    // No two vertices share a position, so welding could not bring the count down: v = 299 gives
    // (299, 0) and v = 300 gives (0, 1).
    for (uint32_t v = 0; v < count; ++v)
        positions[v] = Vector3f(float(v % 300), float(v / 300), 0.0f);
    Mesh* mesh = meshtest::NewMesh("Large");
    // Made without GridMesh, so it has to be listed here for TearDown to destroy it.
    meshes.push_back(mesh);
    LogCapture log;
    mesh->SetVertices(positions.data(), count);
    const uint16_t triangle[3] = {0, 1, 300};
    (void)mesh->SetIndices16(triangle, 3, 0, kMeshTopologyTriangles);
    Cloth& cloth = MakeCloth(mesh);
    // The mesh refuses the positions first; the cloth's own limit stands behind it.
    EXPECT_TRUE(log.Contains("A mesh may not have more than 65000 vertices"));
    EXPECT_EQ(cloth.GetSimulatedCloth(), nullptr);
    EXPECT_EQ(cloth.GetParticleCount(), 0u);
}

// Tethers hold particles to pinned ones, so with nothing pinned the stiffness stays 0 although the
// option is on. The actor is fetched anew in each check because PinAbove rebuilds it;
// SetUseTethers changes the current actor directly.
TEST_F(ClothSetup, TethersPullOnlyWhenSomethingIsPinned)
{
    Cloth& cloth = MakeCloth(GridMesh({}));
    ASSERT_NE(cloth.GetSimulatedCloth(), nullptr);
    EXPECT_TRUE(cloth.GetUseTethers());
    EXPECT_FALSE(cloth.HasPinnedParticles());
    EXPECT_EQ(cloth.GetSimulatedCloth()->getTetherConfig().stiffness, 0.0f);
    PinAbove(cloth, -0.5f);
    ASSERT_NE(cloth.GetSimulatedCloth(), nullptr);
    EXPECT_TRUE(cloth.HasPinnedParticles());
    EXPECT_EQ(cloth.GetSimulatedCloth()->getTetherConfig().stiffness, 1.0f);
    EXPECT_EQ(cloth.GetSimulatedCloth()->getTetherConfig().stretchLimit, 1.0f);
    cloth.SetUseTethers(false);
    EXPECT_EQ(cloth.GetSimulatedCloth()->getTetherConfig().stiffness, 0.0f);
}

// The collider lists are changed step by step, with SetupColliders called after each change. It
// rebuilds the actor's spheres and capsules from the lists, so counts do not add up from call to
// call, and the actor itself stays the same.
TEST_F(ClothSetup, SphereAndCapsuleCollidersBecomeSpheresInClothSpace)
{
    Cloth& cloth = MakeCloth(GridMesh({}), Vector3f(10, 0, 0));
    SphereCollider& a = Sphere(Vector3f(11, 0, 1), 0.5f);
    SphereCollider& b = Sphere(Vector3f(12, 0, 1), 0.25f);
    GameObject& capsuleObject = Make("Capsule", Vector3f(10, -2, 0), {CapsuleCollider::GetTypeStatic()});
    CapsuleCollider& capsule = *capsuleObject.QueryComponent<CapsuleCollider>();
    capsule.SetRadius(0.5f);
    capsule.SetHeight(3.0f);
    capsule.SetDirection(0);
    const ck::Cloth& actor = *cloth.GetSimulatedCloth();

    // (a, a): one sphere, no capsule; (a, null): the same sphere again, still one.
    cloth.GetSphereColliders().push_back(Cloth::SphereColliderPair(&a, &a));
    cloth.GetSphereColliders().push_back(Cloth::SphereColliderPair(&a, nullptr));
    cloth.SetupColliders();
    EXPECT_EQ(actor.getNbCollisionSpheres(), 1u);
    EXPECT_EQ(actor.getNbCollisionCapsules(), 0u);
    EXPECT_EQ(actor.getCollisionSpheres()[0].pos, ck::Vec3(1, 0, 1)) << "relative to the root";
    EXPECT_EQ(actor.getCollisionSpheres()[0].radius, 0.5f);

    // (a, b) joins them; the capsule collider's two ends come after every sphere collider's.
    cloth.GetSphereColliders().push_back(Cloth::SphereColliderPair(&a, &b));
    cloth.GetCapsuleColliders().push_back(PPtr<CapsuleCollider>(&capsule));
    cloth.SetupColliders();
    // Spheres a and b are shared by the three pairs and count once each; the capsule collider adds
    // two ends, 2 + 2 = 4. The capsules are (a, b) and the collider's own.
    ASSERT_EQ(actor.getNbCollisionSpheres(), 4u);
    ASSERT_EQ(actor.getNbCollisionCapsules(), 2u);
    // A flat list with two sphere indices per capsule: (0, 1), then (2, 3).
    const uint32_t* capsules = actor.getCollisionCapsules();
    EXPECT_EQ(capsules[0], 0u);
    EXPECT_EQ(capsules[1], 1u);
    EXPECT_EQ(capsules[2], 2u);
    EXPECT_EQ(capsules[3], 3u);
    const ck::ClothCollisionSphere* spheres = actor.getCollisionSpheres();
    EXPECT_EQ(spheres[1].radius, 0.25f);
    // A 3-high capsule of radius 0.5 along x: its cylinder is 2 long.
    EXPECT_NEAR(spheres[2].pos.x, 1.0f, 1e-5f);
    // Half the height less the radius is 1.5 - 0.5 = 1, so the ends lie at x = 1 and x = -1 around
    // the centre, which is (0, -2, 0) relative to the root.
    EXPECT_NEAR(spheres[3].pos.x, -1.0f, 1e-5f);
    EXPECT_NEAR(spheres[2].pos.y, -2.0f, 1e-5f);
    EXPECT_EQ(spheres[2].radius, 0.5f);

    // A vanished collider is skipped.
    GameObject* gone = &b.GetGameObject();
    created.erase(std::find(created.begin(), created.end(), gone));
    DestroyObjectChecked(gone);
    cloth.SetupColliders();
    // Sphere a and the capsule's two ends remain. The pair (a, b) stays in the list with b gone,
    // and no longer makes a capsule.
    EXPECT_EQ(actor.getNbCollisionSpheres(), 3u);
    EXPECT_EQ(actor.getNbCollisionCapsules(), 1u) << "only the capsule collider's pair is left";
}
} // namespace clothtests
