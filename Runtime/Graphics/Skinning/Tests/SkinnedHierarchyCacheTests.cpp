// The skinned renderers' hierarchy caches: the job path against the renderer's own main-thread
// update on a random skeleton, the watched subtree roots, and dropping a cache when the layout
// changes.
#include <gtest/gtest.h>
#include <cmath>
#include <functional>
#include <random>
#include <vector>
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Graphics/Skinning/SkinnedHierarchyCache.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/Skinning/SkinnedMeshRendererManager.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Graphics/MeshTestSupport.h"

namespace hierarchycachetest
{
namespace
{
constexpr int kBones = 60;

GameObject* NewNode(const char* name, Transform* parent)
{
    GameObject* go = NewObject<GameObject>();
    go->SetName(name);
    // The transform has to be attached before the parent is set, since the parent is set through
    // it. A null parent leaves the node at the top level.
    go->AppendComponent(NewObject<Transform>());
    if (parent != nullptr)
        go->QueryTransform()->SetParent(parent);
    return go;
}

// axis must have unit length.
Quaternionf AxisAngle(const Vector3f& axis, float angle)
{
    // A quaternion holds half the angle: a quarter turn about y gives about (0, 0.707, 0, 0.707).
    const float s = std::sin(angle * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f));
}

// The tolerance is absolute up to magnitude 1 and relative above it: 1e-5 near zero, 1e-3 around
// 100. A NaN on either side makes the comparison false, so it fails the test.
bool Near(float a, float b)
{
    return std::fabs(a - b) <= 1e-5f * std::fmax(1.0f, std::fmax(std::fabs(a), std::fabs(b)));
}

void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what)
{
    EXPECT_TRUE(Near(a.x, b.x) && Near(a.y, b.y) && Near(a.z, b.z))
        << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") against (" << b.x << ", " << b.y << ", " << b.z << ")";
}

// The helpers record what they create in three lists, and TearDown empties the scene from them.
// Objects made without the helpers are not cleaned up.
class SkinnedHierarchyCacheTest : public JobSystemFixture, public meshtest::MeshTest
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        // The manager is created by the first test that needs it and stays for the later ones, so
        // each test has to take its own renderers out again.
        if (SkinnedMeshRendererManager::Get() == nullptr)
            SkinnedMeshRendererManager::Initialize();
        manager = SkinnedMeshRendererManager::Get();
    }
    void TearDown() override
    {
        // Renderers leave the manager before they are destroyed, so that it holds no pointer to a
        // dead one. A test may have removed its renderers already, so this also reaches renderers
        // that are no longer registered.
        for (SkinnedMeshRenderer* renderer : renderers)
            manager->RemoveRenderer(*renderer);
        for (SkinnedMeshRenderer* renderer : renderers)
            rendertest::DestroyRendererObject(renderer);
        // A parent is created before its children, so going backwards destroys children first.
        // Testing before the decrement keeps the unsigned index from wrapping and copes with an
        // empty list.
        for (size_t i = nodes.size(); i-- > 0;)
            DestroyObjectChecked(nodes[i], true);
        // Meshes go after the renderers that use them; one mesh may serve several renderers but is
        // listed once.
        for (Mesh* mesh : meshes)
            meshtest::DestroyMesh(mesh);
        JobSystemFixture::TearDown();
    }

    // Registers the renderer with the skinned manager only. A test that also wants the general
    // update has to add it to the update manager and remove it again itself.
    SkinnedMeshRenderer* NewRenderer(Transform* parent)
    {
        SkinnedMeshRenderer* renderer = NewObject<SkinnedMeshRenderer>();
        renderer->Reset();
        GameObject* go = rendertest::NewGameObjectWith("Skinned", renderer);
        go->QueryTransform()->SetParent(parent);
        manager->AddRenderer(*renderer);
        renderers.push_back(renderer);
        return renderer;
    }

    // One vertex per bone, each weighted fully to its bone, identity bind poses.
    Mesh* NewSkeletonMesh(int boneCount)
    {
        Mesh* mesh = meshtest::NewMesh("Skeleton");
        meshes.push_back(mesh);
        std::vector<Vector3f> positions(static_cast<size_t>(boneCount));
        std::vector<BoneWeights4> weights(static_cast<size_t>(boneCount));
        std::vector<Matrix4x4f> poses(static_cast<size_t>(boneCount));
        for (int b = 0; b < boneCount; ++b)
        {
            // With an identity bind pose these are coordinates in the bone's own space: bone 3
            // carries the point (0.3, 0.5, -0.25). Being off the bone's origin, the points react
            // to its rotation and scale as well as to its position.
            positions[size_t(b)] = Vector3f(0.1f * float(b), 0.5f, -0.25f);
            weights[size_t(b)] = BoneWeights4{{1, 0, 0, 0}, {b, 0, 0, 0}};
            poses[size_t(b)].SetIdentity();
        }
        mesh->SetVertices(positions.data(), uint32_t(boneCount));
        EXPECT_TRUE(mesh->SetBoneWeights(weights.data(), uint32_t(boneCount)));
        mesh->SetBindposes(poses.data(), uint32_t(boneCount));
        return mesh;
    }

    // Use this instead of NewNode in tests: it lists the node for TearDown, whose backward order
    // relies on parents being listed before children.
    Transform* Node(const char* name, Transform* parent)
    {
        nodes.push_back(NewNode(name, parent));
        return nodes.back()->QueryTransform();
    }

    // A renderer below top whose one bone is a sibling of it; the stored box makes it ready for a
    // cache at once.
    SkinnedMeshRenderer* NewOneBoneRenderer(Transform* top, Transform* bone, Mesh* mesh)
    {
        const InstanceID ids[1] = {bone->GetInstanceID()};
        SkinnedMeshRenderer* renderer = NewRenderer(top);
        renderer->SetMesh(mesh);
        renderer->SetBones(ids, 1);
        renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        return renderer;
    }

    SkinnedMeshRendererManager* manager = nullptr;
    std::vector<SkinnedMeshRenderer*> renderers;
    std::vector<GameObject*> nodes;
    std::vector<Mesh*> meshes;
};

// Holds copies, so the result of the main-thread path survives the reset of the renderer's data
// and the second update.
struct UpdateResult
{
    Matrix4x4f render;
    uint32_t type;
    AABB world;
    AABB local;
};

UpdateResult ResultOf(const SkinnedMeshRenderer& renderer)
{
    const RendererData& data = renderer.GetRendererData();
    return UpdateResult{data.worldMatrix, data.transformType, data.worldBounds, data.localBounds};
}
}

// A random skeleton of 60 bones below a non-uniformly scaled parent, one branch under a negative
// scale: the job path from the cache and the main-thread path agree, with bounds from the bones
// and from the stored box, and so do the skin matrices.
TEST_F(SkinnedHierarchyCacheTest, JobPathAgreesWithTheMainThreadPath)
{
    // Each pass builds new objects and the earlier ones stay until TearDown, so in the second pass
    // the manager holds both renderers.
    for (const bool fromBones : {true, false})
    {
        SCOPED_TRACE(fromBones ? "bounds from bones" : "stored bounds");
        Transform* top = Node("Top", nullptr);
        top->SetLocalScale(Vector3f(1.5f, 0.75f, 2.0f));
        top->SetPosition(Vector3f(3, -1, 2));
        SkinnedMeshRenderer* renderer = NewRenderer(top);
        // A quarter turn keeps the render matrix's axes on the world axes, so that its box moved
        // back to world space is the world box itself.
        renderer->GetGameObject().QueryTransform()->SetLocalRotation(AxisAngle(Vector3f(0, 1, 0), float(M_PI) / 2));

        // The generator is seeded anew in each pass, so both ways of computing bounds see the same
        // skeleton, and a failure can be repeated.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> offset(-1.0f, 1.0f);
        std::vector<Transform*> bones;
        std::vector<InstanceID> ids;
        for (int b = 0; b < kBones; ++b)
        {
            // The parent is drawn from the bones made so far, so there can be no cycle. Bone 0
            // hangs below top, and bone 1 can only fall below bone 0.
            Transform* parent = b == 0 ? top : bones[size_t(std::uniform_int_distribution<int>(0, b - 1)(random))];
            Transform* bone = Node("Bone", parent);
            bone->SetLocalPosition(Vector3f(offset(random), offset(random), offset(random)));
            bone->SetLocalRotation(AxisAngle(Vector3f(0, 0, 1), offset(random)));
            // A negative x scale mirrors this bone and whatever is drawn below it.
            if (b == 7)
                bone->SetLocalScale(Vector3f(-1.0f, 1.0f, 1.0f));
            bones.push_back(bone);
            ids.push_back(bone->GetInstanceID());
        }
        renderer->SetMesh(NewSkeletonMesh(kBones));
        renderer->SetBones(ids.data(), uint32_t(ids.size()));
        renderer->SetUpdateWhenOffscreen(fromBones);
        // The box is off centre with three different extents, so swapped axes or a lost offset
        // change the result.
        renderer->SetLocalAABB(AABB(Vector3f(0.5f, 0, 0), Vector3f(1, 2, 0.5f)));

        // Taken once and used for both calculations, so any difference between them comes from the
        // bones' matrices.
        const Matrix4x4f root = renderer->GetActualRootBone().GetWorldToLocalMatrixNoScale();
        std::vector<Matrix4x4f> skinFromObjects(kBones), skinFromCache(kBones);
        // This has to run before the caches are built, as the same call is repeated once a cache
        // exists and the two results are compared.
        ASSERT_TRUE(renderer->CalculateSkinMatrices(root, skinFromObjects.data(), kBones));
        renderer->UpdateTransformInfo();
        const UpdateResult mainThread = ResultOf(*renderer);
        // Clears what the main-thread path wrote. Without this, a job path that wrote nothing
        // would still pass the comparison.
        renderer->GetRendererDataForWrite() = RendererData();

        manager->RebuildInvalidCaches();
        const int32_t slot = renderer->GetManagerIndex();
        // Without a cache the renderer would fall back to the main-thread path, and the test would
        // compare that path with itself.
        ASSERT_NE(manager->GetCache(slot), nullptr);
        EXPECT_EQ(manager->GetCache(slot)->boundsFromBones, fromBones);
        // Visible, so that it is due without offscreen updates too.
        manager->SetVisible(*renderer, true);
        // Flagging picks the renderers that are due and the update then works on them, so the
        // order matters: without the flags the cleared data would stay as it is.
        manager->FlagPerFrameRenderers();
        manager->UpdateDueRenderers(0, nullptr);
        const UpdateResult jobs = ResultOf(*renderer);
        ASSERT_TRUE(renderer->CalculateSkinMatrices(root, skinFromCache.data(), kBones));
        for (int b = 0; b < kBones; ++b)
            for (int i = 0; i < 16; ++i)
                EXPECT_TRUE(Near(skinFromCache[size_t(b)].m_Data[i], skinFromObjects[size_t(b)].m_Data[i])) << "skin matrix " << b << " element " << i;

        for (int i = 0; i < 16; ++i)
            EXPECT_TRUE(Near(jobs.render.m_Data[i], mainThread.render.m_Data[i])) << "render matrix element " << i;
        EXPECT_EQ(jobs.type, mainThread.type);
        ExpectNear(jobs.world.m_Center, mainThread.world.m_Center, "world center");
        ExpectNear(jobs.world.m_Extent, mainThread.world.m_Extent, "world extent");
        ExpectNear(jobs.local.m_Center, mainThread.local.m_Center, "local center");
        ExpectNear(jobs.local.m_Extent, mainThread.local.m_Extent, "local extent");
        const AABB back = TransformAABB(jobs.local, jobs.render);
        ExpectNear(back.m_Center, jobs.world.m_Center, "render x local center");
        ExpectNear(back.m_Extent, jobs.world.m_Extent, "render x local extent");
    }
}

TEST_F(SkinnedHierarchyCacheTest, SharedRootStaysWatchedUntilBothRenderersAreRemoved)
{
    Transform* top = Node("Top", nullptr);
    Transform* bone = Node("Bone", top);
    Mesh* mesh = NewSkeletonMesh(1);
    SkinnedMeshRenderer* first = NewOneBoneRenderer(top, bone, mesh);
    SkinnedMeshRenderer* second = NewOneBoneRenderer(top, bone, mesh);
    manager->RebuildInvalidCaches();
    ASSERT_NE(manager->GetCache(first->GetManagerIndex()), nullptr);
    ASSERT_NE(manager->GetCache(second->GetManagerIndex()), nullptr);
    // The bone and both renderers sit directly below top, so top is the lowest node that contains
    // them all. The cache records the instance ID of its game object, not of its transform.
    EXPECT_EQ(manager->GetCache(first->GetManagerIndex())->rootInstanceID, top->GetGameObject().GetInstanceID());

    // Two separate interests are registered: one on the root of a cached subtree, one on the
    // renderer's own transform.
    const int32_t rootSystem = manager->GetCacheRootSystem();
    const int32_t ownSystem = manager->GetRendererTransformSystem();
    // Fetches the transform's hierarchy and index at each call, so the answer does not rest on a
    // position read earlier.
    auto watched = [](Transform* t, int32_t system) {
        return t->GetTransformAccess().hierarchy->IsHierarchySystemInterested(t->GetTransformAccess().index, system);
    };
    EXPECT_TRUE(watched(top, rootSystem));
    EXPECT_TRUE(watched(first->GetGameObject().QueryTransform(), ownSystem));

    manager->RemoveRenderer(*first);
    // The second renderer's cache still depends on this root. Dropping the interest with the first
    // removal would let changes to the skeleton go unnoticed.
    EXPECT_TRUE(watched(top, rootSystem));
    EXPECT_FALSE(watched(first->GetGameObject().QueryTransform(), ownSystem));
    manager->RemoveRenderer(*second);
    EXPECT_FALSE(watched(top, rootSystem));
}

TEST_F(SkinnedHierarchyCacheTest, CacheDropsWhenTheSkeletonOrTheRendererChanges)
{
    Transform* top = Node("Top", nullptr);
    Transform* bone = Node("Bone", top);
    Transform* elsewhere = Node("Elsewhere", nullptr);
    const InstanceID ids[1] = {bone->GetInstanceID()};
    SkinnedMeshRenderer* renderer = NewOneBoneRenderer(top, bone, NewSkeletonMesh(1));
    // Read once for the whole test, since the renderer stays registered throughout.
    const int32_t slot = renderer->GetManagerIndex();

    struct Change
    {
        const char* name;
        std::function<void()> apply;
    };
    // The order matters: the last change moves the renderer away from its bones, after which no
    // cache can be built, so it must stay last. Setting the very same bones counts as a change
    // too.
    const Change changes[] = {
        {"a child added below the root", [&] { Node("Extra", top); }},
        {"the bones set again", [&] { renderer->SetBones(ids, 1); }},
        {"offscreen updates switched", [&] { renderer->SetUpdateWhenOffscreen(true); }},
        {"the renderer moved to another tree", [&] { renderer->GetGameObject().QueryTransform()->SetParent(elsewhere); }},
    };
    for (const Change& change : changes)
    {
        // Rebuilding before each change also shows that the previous drop was not final.
        manager->RebuildInvalidCaches();
        ASSERT_NE(manager->GetCache(slot), nullptr) << change.name;
        change.apply();
        // Checked with no rebuild or update in between, so the change itself has to make the cache
        // unavailable.
        EXPECT_EQ(manager->GetCache(slot), nullptr) << change.name;
    }
    // In another tree than its bones the renderer has no cache and keeps the main-thread path.
    manager->RebuildInvalidCaches();
    EXPECT_EQ(manager->GetCache(slot), nullptr);
}

// The renderer's own transform moves every frame and it is visible, so the transform-change job
// and the per-frame pass both reach it: the previous render matrix still advances once a frame.
TEST_F(SkinnedHierarchyCacheTest, MovedAndDueRendererAdvancesOncePerFrameThroughTheUpdate)
{
    // NewOneBoneRenderer gives the renderer its stored box, so the first frame can already build
    // the cache.
    Transform* top = Node("Top", nullptr);
    Transform* bone = Node("Bone", top);
    SkinnedMeshRenderer* renderer = NewOneBoneRenderer(top, bone, NewSkeletonMesh(1));
    manager->SetVisible(*renderer, true);
    RendererUpdateManager& updates = GetRendererUpdateManager();
    updates.AddRenderer(*renderer);
    Transform* own = renderer->GetGameObject().QueryTransform();
    for (int frame = 0; frame < 4; ++frame)
    {
        // The position equals the frame number, so the matrices show directly which frame they
        // come from.
        own->SetLocalPosition(Vector3f(float(frame), 0, 0));
        updates.IncrementFrameCounter();
        // The test never calls RebuildInvalidCaches itself, so the cache checked below has to come
        // out of this update sequence.
        updates.RunPreUpdateCallbacks(GetRendererScene());
        updates.UpdateAll(GetRendererScene());
        EXPECT_NE(manager->GetCache(renderer->GetManagerIndex()), nullptr) << "frame " << frame;
        const RendererData& data = renderer->GetRendererData();
        // Row 0, column 3 is the x translation.
        EXPECT_EQ(data.worldMatrix.Get(0, 3), float(frame)) << "frame " << frame;
        // Expected pairs of current and previous are 0 and 0, 1 and 0, 2 and 1, 3 and 2. A second
        // advance within a frame would copy the new matrix over the previous one and give 3 and 3
        // at the end.
        EXPECT_EQ(data.previousWorldMatrix.Get(0, 3), float(frame == 0 ? 0 : frame - 1)) << "frame " << frame;
    }
    // TearDown removes the renderer from the skinned manager only. The loop uses EXPECT rather
    // than ASSERT, so this line is reached even after a failed check.
    updates.RemoveRenderer(*renderer);
}

// The render matrix of a skinned renderer carries no scale: the scale goes into its local bounds.
TEST_F(SkinnedHierarchyCacheTest, UniformlyScaledRootScalesTheLocalBoundsOnTheJobPath)
{
    Transform* top = Node("Top", nullptr);
    Transform* bone = Node("Bone", top);
    SkinnedMeshRenderer* renderer = NewOneBoneRenderer(top, bone, NewSkeletonMesh(1));
    // Replaces the unit box from NewOneBoneRenderer with one whose centre and extents all show the
    // scale.
    renderer->SetLocalAABB(AABB(Vector3f(1, 0, 0), Vector3f(1, 2, 3)));
    Transform* own = renderer->GetGameObject().QueryTransform();
    own->SetLocalPosition(Vector3f(4, 0, 0));
    own->SetLocalScale(Vector3f(2, 2, 2));
    manager->SetVisible(*renderer, true);
    manager->RebuildInvalidCaches();
    ASSERT_NE(manager->GetCache(renderer->GetManagerIndex()), nullptr);
    manager->FlagPerFrameRenderers();
    manager->UpdateDueRenderers(0, nullptr);

    const RendererData& data = renderer->GetRendererData();
    Matrix4x4f expected;
    // Translation only: the scale of 2 must not appear in the matrix.
    expected.SetTRS(Vector3f(4, 0, 0), Quaternionf::Identity(), Vector3f(1, 1, 1));
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(data.worldMatrix.m_Data[i], expected.m_Data[i]) << "element " << i;
    // The type describes the render matrix, so it stays 0 although the transform itself is scaled.
    EXPECT_EQ(data.transformType, 0u);
    // The stored centre (1, 0, 0) and extent (1, 2, 3) are doubled. The world centre adds the
    // position afterwards: 4 + 2 = 6; scaling the position too would give 10.
    EXPECT_EQ(data.localBounds.m_Center, Vector3f(2, 0, 0));
    EXPECT_EQ(data.localBounds.m_Extent, Vector3f(2, 4, 6));
    EXPECT_EQ(data.worldBounds.m_Center, Vector3f(6, 0, 0));
}

// Missing bones take entry 0 (no transform) without stopping the build; a bone in another tree
// than the renderer leaves it without a cache, on the main-thread path.
TEST_F(SkinnedHierarchyCacheTest, MissingBonesTakeEntryZeroAndForeignBonesPreventTheCache)
{
    Transform* top = Node("Top", nullptr);
    Transform* bone = Node("Bone", top);
    Transform* foreign = Node("Foreign", nullptr);
    struct Case
    {
        const char* name;
        InstanceID ids[2];
        bool cached;
        bool anyResolved;
    };
    const Case cases[] = {
        {"one bone missing", {bone->GetInstanceID(), kInstanceIDNone}, true, true},
        {"all bones missing", {kInstanceIDNone, kInstanceIDNone}, true, false},
        {"a bone in another tree", {bone->GetInstanceID(), foreign->GetInstanceID()}, false, false},
    };
    // The mesh has two bones to match the two IDs that each case sets.
    SkinnedMeshRenderer* renderer = NewOneBoneRenderer(top, bone, NewSkeletonMesh(2));
    for (const Case& c : cases)
    {
        // Setting the bones drops the cache of the case before, so each case is judged on a new
        // build.
        renderer->SetBones(c.ids, 2);
        manager->RebuildInvalidCaches();
        const SkinnedHierarchyCache* cache = manager->GetCache(renderer->GetManagerIndex());
        ASSERT_EQ(cache != nullptr, c.cached) << c.name;
        // The assertion above has already confirmed that this case expects no cache, so there are
        // no entries to check.
        if (cache == nullptr)
            continue;
        EXPECT_EQ(cache->anyBoneResolved, c.anyResolved) << c.name;
        // The second bone is missing in both cases that get this far. Entry 0 is therefore
        // reserved, and a bone that was found must have another number, as the next check
        // requires.
        EXPECT_EQ(cache->boneEntries[1], 0) << c.name;
        EXPECT_EQ(cache->boneEntries[0] != 0, c.ids[0] != kInstanceIDNone) << c.name;
    }
}
}
