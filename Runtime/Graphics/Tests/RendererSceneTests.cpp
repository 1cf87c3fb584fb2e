// Registration, locked changes, visibility notifications, per-frame renderers, occlusion ordering
// and per-camera scenes of the renderer scene.
#include <gtest/gtest.h>
#include <algorithm>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Graphics/OcclusionCullingHooks.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Core/Hooks/HookTables.h"

using namespace rendertest;

namespace
{
// The tests share the one global scene, so each must begin and end with it empty; that is also why
// they can predict handles from 0 upwards. Renderers made through Add are destroyed in TearDown,
// and a test that destroys one earlier must first take it out of m_Renderers.
class RendererSceneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EnsureRendererEnvironment();
        ReceivedVisibilityMessages().clear();
        // A fatal failure here makes the test framework skip the body, whose handle values would
        // be wrong with foreign nodes present.
        ASSERT_EQ(GetRendererScene().GetNodeCount(), 0u);
    }
    void TearDown() override
    {
        for (Renderer* r : m_Renderers)
            DestroyRendererObject(r);
        // Changes queued while the scene was locked may still be waiting, and they have to run
        // before the node count means anything.
        GetRendererScene().ApplyPendingChanges();
        EXPECT_EQ(GetRendererScene().GetNodeCount(), 0u);
    }
    // The renderer is recorded for cleanup before activation. Passing false leaves it out of the
    // scene, so a test can change its state before it would register.
    Renderer* Add(const char* name, bool activate = true)
    {
        Renderer* r = NewRendererObject<TestStripRenderer>(name);
        m_Renderers.push_back(r);
        if (activate)
            r->GetGameObject().Activate();
        return r;
    }
    // Plays the part of culling by reporting node indices through the dynamic list, with the
    // static list empty. The vector keeps the indices alive for the duration of the call.
    static void See(std::initializer_list<int32_t> dynamicIndices)
    {
        std::vector<int32_t> list(dynamicIndices);
        GetRendererScene().NotifyBecameVisible(SceneVisibleIndices{nullptr, 0, list.data(), uint32_t(list.size())});
    }
    std::vector<Renderer*> m_Renderers;
};

// A per-frame renderer that counts its deletions.
struct CountingFrameRenderer : BaseRenderer
{
    explicit CountingFrameRenderer(int* deletions, int32_t layer = 3) : BaseRenderer(kRendererIntermediate), deletions(deletions), layer(layer) {}
    void DeleteRenderer() override
    {
        ++*deletions;
        TOVAN_DELETE(this, kMemRenderer);
    }
    int32_t GetLayer() const override { return layer; }
    int32_t GetMaterialCount() const override { return 1; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
    int* deletions;
    int32_t layer;
};

// Allocates with the same memory label that DeleteRenderer frees with. AppendNode hands the object
// to a scene, which deletes it when the list shrinks or is cleared.
CountingFrameRenderer* NewFrameRenderer(int* deletions)
{
    return TOVAN_NEW(CountingFrameRenderer, kMemRenderer)(deletions);
}
}

TEST_F(RendererSceneTest, RemovalMovesTheLastNodeIntoTheHole)
{
    Renderer* a = Add("A");
    Renderer* b = Add("B");
    Renderer* c = Add("C");
    EXPECT_EQ(a->GetSceneHandle(), 0);
    EXPECT_EQ(b->GetSceneHandle(), 1);
    EXPECT_EQ(c->GetSceneHandle(), 2);

    // C, the last of three nodes, fills slot 0 and its handle changes from 2 to 0. Scene order is
    // therefore not registration order once something has been removed.
    a->SetEnabled(false);
    EXPECT_EQ(a->GetSceneHandle(), -1);
    EXPECT_EQ(c->GetSceneHandle(), 0);
    EXPECT_EQ(SceneRenderers(), (std::vector<Renderer*>{c, b}));

    // Removing the last node only shrinks the arrays.
    b->SetEnabled(false);
    EXPECT_EQ(SceneRenderers(), (std::vector<Renderer*>{c}));
    EXPECT_EQ(c->GetSceneHandle(), 0);
}

TEST_F(RendererSceneTest, HandlesOutsideTheNodesAreRefused)
{
    Add("A");
    Add("B");
    // -1 is the handle of an unregistered renderer, and 2 is one past the last of the two nodes.
    for (SceneHandle bad : {-1, 2})
    {
        // A new capture for each handle keeps the message of the first round from satisfying the
        // second.
        LogCapture log;
        EXPECT_EQ(GetRendererScene().RemoveRenderer(bad), nullptr);
        EXPECT_TRUE(log.Contains("Invalid SceneHandle"));
        EXPECT_EQ(GetRendererScene().GetNodeCount(), 2u);
    }
}

TEST_F(RendererSceneTest, ChangesWhileLockedWaitForThePendingChanges)
{
    Renderer* a = Add("A");
    Renderer* b = Add("B");
    Renderer* c = Add("C");
    RendererScene& scene = GetRendererScene();
    scene.SetPreventAddRemove(true);
    // A is switched off and on again under the lock, while B and C are only switched off. A thus
    // has to survive with a single node, neither lost nor registered twice.
    a->SetEnabled(false);
    a->SetEnabled(true);
    b->SetEnabled(false);
    c->SetEnabled(false);
    EXPECT_EQ(SceneRenderers(), (std::vector<Renderer*>{a, b, c})) << "nothing moves while locked";
    EXPECT_TRUE(scene.GetNodes()[0].GetFlag(kSceneNodePendingRemovalBit));
    // The handle is dropped at once although the node stays in place, so a renderer without a
    // handle may still be named by a node marked for removal.
    EXPECT_EQ(a->GetSceneHandle(), -1);
    scene.SetPreventAddRemove(false);

    scene.ApplyPendingChanges();
    // Three nodes become one: B and C go, and A ends at handle 0 with the pending bit clear and
    // both queues empty.
    EXPECT_EQ(SceneRenderers(), (std::vector<Renderer*>{a})) << "registered exactly once";
    EXPECT_EQ(a->GetSceneHandle(), 0);
    EXPECT_FALSE(scene.GetNodes()[0].GetFlag(kSceneNodePendingRemovalBit));
    EXPECT_EQ(scene.GetPendingAdditionCount(), 0u);
    EXPECT_EQ(scene.GetPendingRemovalCount(), 0u);
}

// Removing B and D of A B C D lowest first would move D into B's slot and then find no node 3.
TEST_F(RendererSceneTest, QueuedRemovalsRunFromTheHighestHandleDown)
{
    Renderer* a = Add("A");
    Renderer* b = Add("B");
    Renderer* c = Add("C");
    Renderer* d = Add("D");
    RendererScene& scene = GetRendererScene();
    scene.SetPreventAddRemove(true);
    b->SetEnabled(false);
    d->SetEnabled(false);
    scene.SetPreventAddRemove(false);
    LogCapture log;
    scene.ApplyPendingChanges();
    EXPECT_FALSE(log.Contains("Invalid SceneHandle"));
    // D at handle 3 is last, so removing it only shortens the array. Removing B at 1 then moves C
    // from 2 into the hole, which gives A, C.
    EXPECT_EQ(SceneRenderers(), (std::vector<Renderer*>{a, c}));
    EXPECT_EQ(c->GetSceneHandle(), 1);
}

// Removed while locked and destroyed before the pending changes ran: the node still names the
// renderer, but no notification may reach it.
TEST_F(RendererSceneTest, ARendererRemovedWhileLockedGetsNoMoreCalls)
{
    Renderer* a = Add("A");
    Add("B");
    RendererScene& scene = GetRendererScene();
    // Starts a frame, reports both nodes, then starts the next, so that A and B count as visible
    // when the lock is set. The became-visible messages are discarded to leave only what follows.
    scene.EndFrameVisibility();
    See({0, 1});
    scene.EndFrameVisibility();
    ReceivedVisibilityMessages().clear();
    scene.SetPreventAddRemove(true);
    // The test destroys A itself, so A leaves the list first; TearDown would otherwise destroy it
    // a second time.
    m_Renderers.erase(m_Renderers.begin());
    DestroyRendererObject(a);
    // A visible renderer is told at the moment it is removed, even under the lock; the message
    // does not wait for the queued removal.
    EXPECT_EQ(ReceivedVisibilityMessages(), (std::vector<std::string>{"A:OnBecameInvisible"}));
    scene.SetPreventAddRemove(false);
    // Neither culling nor the frame start reaches the dead node (both frames without sightings).
    scene.EndFrameVisibility();
    // B gets its own message because it was not seen again, while A's is not repeated. The count
    // of 1 shows that A's node is gone by now.
    EXPECT_EQ(ReceivedVisibilityMessages(), (std::vector<std::string>{"A:OnBecameInvisible", "B:OnBecameInvisible"}));
    EXPECT_EQ(scene.GetNodeCount(), 1u);
}

TEST_F(RendererSceneTest, AddedAndDeactivatedWhileLockedRegistersNothing)
{
    RendererScene& scene = GetRendererScene();
    scene.SetPreventAddRemove(true);
    Renderer* a = Add("A");
    // The activation queued an addition. Deactivating before the queue runs has to cancel it, or
    // the scene would gain a node for an inactive renderer.
    a->GetGameObject().SetActive(false);
    scene.SetPreventAddRemove(false);
    scene.ApplyPendingChanges();
    EXPECT_EQ(scene.GetNodeCount(), 0u);
    EXPECT_EQ(a->GetSceneHandle(), -1);
}

TEST_F(RendererSceneTest, BecameVisibleAndInvisibleFollowTheFrames)
{
    Renderer* a = Add("A");
    Renderer* disabled = Add("Disabled", false);
    // Disabled before its game object is activated, so activation alone must not register it.
    disabled->SetEnabled(false);
    disabled->GetGameObject().Activate();
    EXPECT_EQ(disabled->GetSceneHandle(), -1);
    RendererScene& scene = GetRendererScene();

    // Frame N: culling lists A.
    scene.EndFrameVisibility();
    See({a->GetSceneHandle()});
    EXPECT_EQ(ReceivedVisibilityMessages(), (std::vector<std::string>{"A:OnBecameVisible"}));
    EXPECT_TRUE(a->IsVisibleInScene());
    See({a->GetSceneHandle()});
    EXPECT_EQ(ReceivedVisibilityMessages().size(), 1u) << "a second camera in the same frame sends nothing";

    // Frame N+1: not seen; nothing yet.
    scene.EndFrameVisibility();
    // A camera that lists nothing does not end A's visibility, because a later camera in the same
    // frame could still see it. Only the next frame start can tell that the whole frame passed
    // without a sighting.
    See({});
    EXPECT_EQ(ReceivedVisibilityMessages().size(), 1u);

    // Frame N+2 starts: became invisible.
    scene.EndFrameVisibility();
    EXPECT_EQ(ReceivedVisibilityMessages(), (std::vector<std::string>{"A:OnBecameVisible", "A:OnBecameInvisible"}));
    EXPECT_FALSE(a->IsVisibleInScene());
}

// Among many nodes, only those first seen this frame are told, in node order, and each once;
// indices beyond the scene are ignored.
TEST_F(RendererSceneTest, OnlyNewlySeenNodesAmongManyBecomeVisibleInNodeOrder)
{
    const char* const names[] = {"R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11",
                                 "R12", "R13", "R14", "R15", "R16", "R17", "R18", "R19"};
    for (const char* name : names)
        Add(name);
    RendererScene& scene = GetRendererScene();
    ASSERT_EQ(scene.GetNodeCount(), 20u);
    scene.EndFrameVisibility();
    // Index 40 lies beyond the 20 nodes and must be dropped without a message or an out-of-range
    // access.
    See({3, 7, 15, 40});
    EXPECT_EQ(ReceivedVisibilityMessages(), (std::vector<std::string>{"R3:OnBecameVisible", "R7:OnBecameVisible", "R15:OnBecameVisible"}));
    ReceivedVisibilityMessages().clear();

    scene.EndFrameVisibility();
    // 3 and 15 were already visible in the previous frame, so only 0 and 19 are new.
    See({0, 3, 15, 19});
    // 19 was told by the report just before, which leaves only 8. Its message follows R19's: node
    // order holds within one report, not across reports.
    See({19, 8});
    EXPECT_EQ(ReceivedVisibilityMessages(), (std::vector<std::string>{"R0:OnBecameVisible", "R19:OnBecameVisible", "R8:OnBecameVisible"}));
    ReceivedVisibilityMessages().clear();
    scene.EndFrameVisibility();
    // Of the previous frame's 3, 7 and 15, only 7 was missing from both reports of this frame. 0,
    // 8 and 19 were seen in it and stay visible.
    EXPECT_EQ(ReceivedVisibilityMessages(), (std::vector<std::string>{"R7:OnBecameInvisible"}));
}

TEST_F(RendererSceneTest, RemovingAVisibleRendererSendsBecameInvisible)
{
    Renderer* a = Add("A");
    GetRendererScene().EndFrameVisibility();
    See({0});
    // No frame start follows: leaving the scene while visible sends the message directly.
    a->SetEnabled(false);
    EXPECT_EQ(ReceivedVisibilityMessages(), (std::vector<std::string>{"A:OnBecameVisible", "A:OnBecameInvisible"}));
}

TEST_F(RendererSceneTest, HierarchyChangeInterestLastsWhileTheGameObjectHasRenderers)
{
    // The hook is a lambda without captures, so it can only count in static storage. The reset
    // below keeps a repeated run from starting with the old total.
    static int s_Refreshes;
    s_Refreshes = 0;
    GetRendererHooks().refreshSortingGroup = [](Renderer&) { ++s_Refreshes; };

    Renderer* first = NewObject<TestStripRenderer>();
    GameObject* go = NewGameObjectWith("Two", first);
    Renderer* second = NewObject<TestBoxRenderer>();
    // Two renderers share one transform here, which Add cannot set up because it creates a game
    // object for each renderer.
    go->AppendComponent(second);
    m_Renderers.push_back(first);
    go->Activate();
    Renderer* parent = Add("Parent");
    Transform& transform = *go->QueryTransform();

    first->SetEnabled(false);
    // The first renderer is disabled, but the second is still registered and keeps the interest in
    // the transform alive. The change then refreshes both, hence 2.
    ASSERT_TRUE(transform.SetParent(parent->GetGameObject().QueryTransform()));
    EXPECT_EQ(s_Refreshes, 2) << "both renderers of the reparented game object are refreshed";

    // With the second one disabled too, the next parent change must leave the count at 2.
    second->SetEnabled(false);
    ASSERT_TRUE(transform.SetParent(nullptr));
    EXPECT_EQ(s_Refreshes, 2) << "no registered renderer is left to watch the transform";
    // The hook table is global, so the counter must not stay installed for later tests.
    ClearHook(GetRendererHooks().refreshSortingGroup);
}

TEST_F(RendererSceneTest, PerFrameRenderersAreDeletedWhenTheListShrinks)
{
    // A separate scene, so the node and deletion counts belong to this test alone.
    RendererScene scene;
    int deletions = 0;
    for (int i = 0; i < 4; ++i)
    {
        CountingFrameRenderer* r = NewFrameRenderer(&deletions);
        r->GetRendererDataForWrite().worldBounds = AABB(Vector3f(float(i), 0, 0), Vector3f(1, 1, 1));
        // The type byte holds the renderer type together with the shadow mode, here 3 shifted into
        // its place. The node's GetCastShadows reads the 3 back below.
        r->GetRendererDataForWrite().typeByte = uint8_t(kRendererIntermediate | (3u << kCastShadowsShift));
        // The returned pointer refers to the bounds stored for the new node, already filled from
        // the renderer's world bounds.
        AABB* bounds = scene.AppendNode(r, 0x10);
        EXPECT_EQ(bounds->m_Center.x, float(i));
    }
    EXPECT_EQ(scene.GetIntermediateNodeCount(), 4u);
    // The node takes its layer from GetLayer and its culling mask from the AppendNode argument.
    // The occlusion index of -1 marks it as not belonging to any static object.
    const SceneNode& node = scene.GetIntermediateNodes()[2];
    EXPECT_EQ(node.layer, 3);
    EXPECT_EQ(node.sceneCullingMask, 0x10u);
    EXPECT_EQ(node.GetCastShadows(), 3u);
    EXPECT_EQ(node.staticOcclusionIndex, -1);

    // Going from four nodes to one deletes three renderers; the scene owns what was appended to
    // it.
    scene.ResizeNodes(1);
    EXPECT_EQ(deletions, 3);
    EXPECT_EQ(scene.GetIntermediateNodeCount(), 1u);
    {
        LogCapture log;
        // Growing is refused with a logged error, since a resize has no renderers to put into the
        // additional nodes.
        scene.ResizeNodes(5);
        EXPECT_TRUE(log.Contains("Intermediate renderers are added only through AppendNode"));
        EXPECT_EQ(scene.GetIntermediateNodeCount(), 1u) << "never grown";
    }
    scene.Clear();
    EXPECT_EQ(deletions, 4);
    // Clearing an empty list must not delete anything again, so the count stays at 4.
    scene.Clear();
    EXPECT_EQ(deletions, 4);
}

namespace
{
// Occlusion data with objects 0..n-1 whose user indices name entries of a static renderer table.
class FakeOcclusion : public OcclusionCullingInterface
{
public:
    PVSDatabase* LoadPVSDatabase(const void*, size_t) override { return nullptr; }
    void UnloadPVSDatabase(PVSDatabase*) override {}
    uint32_t GetPVSDatabaseSize(const PVSDatabase*) override { return 0; }
    int32_t GetStaticObjectCount(const PVSDatabase*) override { return int32_t(userIndices.size()); }
    // First half of a two-step lookup: an object number gives a user index, and that index selects
    // an entry of ids, which holds the renderer's instance ID.
    uint32_t GetStaticObjectUserID(const PVSDatabase*, int32_t object) override { return uint32_t(userIndices[size_t(object)]); }
    ShadowCullingState* CreateShadowCullingState() override { return nullptr; }
    void DestroyShadowCullingState(ShadowCullingState*) override {}
    OcclusionBuffer* GetOcclusionBuffer(OcclusionQueryResult*) override { return nullptr; }
    OcclusionQueryResult* CreateQueryResult(const PVSDatabase*, int32_t*, MemLabelIdentifier) override { return nullptr; }
    void DestroyQueryResult(OcclusionQueryResult*, bool, MemLabelIdentifier) override {}
    // Records an open portal as its number and a closed one as -portal - 1, so that closing portal
    // 0 gives -1 and stays distinct from opening it.
    void SetPortalState(const PVSDatabase*, PortalStateBits*, int32_t portal, bool open) override { portalCalls.push_back(open ? portal : -portal - 1); }
    PortalStateBits* CreatePortalStates(const PVSDatabase*) override { return static_cast<PortalStateBits*>(TOVAN_MALLOC(kMemCulling, 16)); }
    void CullLights(const OcclusionLightCullingJobData&, OcclusionJobRange&) override {}
    int32_t CullShadowCasters(const OcclusionShadowCasterJobData&, const OcclusionJobRange&, int32_t) override { return 0; }
    void CombineQueryResults(OcclusionCullingOutput&, const PVSDatabase*, OcclusionQueryResult* const*, int32_t) override {}
    bool QueryPortalVisibility(OcclusionQueryResult*, const OcclusionQueryParameters&, uint32_t, int32_t, int32_t) override { return true; }
    int32_t PrepareShadowCullingState(ShadowCullingState*, const OcclusionQueryResult*, const OcclusionQueryParameters&, const float*, const float*, int32_t) override
    {
        return 0;
    }
    void CullBoundsIndices(const AABB*, const OcclusionBuffer*, int32_t*, int32_t&) override {}
    void CullSpheres(const float*, const OcclusionBuffer*, int32_t, int32_t, uint8_t*, uint8_t, bool) override {}
    // The fake's own address serves as a non-null token for the database. The methods here ignore
    // that argument, so it is never used as a real one. Setting available to false simulates
    // missing data.
    PVSDatabase* GetCurrentOcclusionData() override { return available ? reinterpret_cast<PVSDatabase*>(this) : nullptr; }
    void CollectStaticRendererIDs(PVSDatabase*, dynamic_array<int32_t>& out) override { out.assign(ids.data(), ids.data() + ids.size()); }
    void UnbindAllPortals() override { ++portalUnbinds; }

    bool available = true;
    std::vector<int32_t> ids;
    std::vector<int32_t> userIndices;
    std::vector<int32_t> portalCalls;
    int portalUnbinds = 0;
};
}

TEST_F(RendererSceneTest, StaticRenderersComeFirstInTheOcclusionDataOrder)
{
    // The dynamic renderer is registered first and holds node 0, so binding has to push it out of
    // the static range.
    Renderer* dynamicA = Add("DynamicA");
    Renderer* staticB = Add("StaticB");
    Renderer* staticC = Add("StaticC");
    FakeOcclusion occlusion;
    // Object 0 names C, object 1 a renderer that is not loaded, object 2 B, object 3 a user
    // index outside the table, object 4 C again.
    occlusion.ids = {staticB->GetInstanceID(), staticC->GetInstanceID(), 987654};
    occlusion.userIndices = {1, 2, 0, 7, 1};
    SetOcclusionCullingInterface(&occlusion);
    RendererScene& scene = GetRendererScene();
    scene.BindOcclusionData();

    // Each of the five objects gets a node, whether or not a renderer was found for it. The single
    // dynamic node follows at index 5, for a total of 6.
    EXPECT_EQ(scene.GetStaticNodeCount(), 5u);
    EXPECT_EQ(scene.GetNodeCount(), 6u);
    EXPECT_EQ(SceneRenderers(), (std::vector<Renderer*>{staticC, nullptr, staticB, nullptr, nullptr, dynamicA}));
    // The empty nodes carry their object index too, which keeps node index and object index equal
    // across the static range.
    for (uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(scene.GetNodes()[i].staticOcclusionIndex, int32_t(i));
    EXPECT_EQ(staticB->GetSceneHandle(), 2);
    EXPECT_EQ(dynamicA->GetSceneHandle(), 5);
    EXPECT_EQ(scene.GetDynamicNodeCount(), 1u);
    EXPECT_EQ(scene.GetDynamicNodes()->renderer, static_cast<BaseRenderer*>(dynamicA));
    scene.SetPortalOpen(3, true);
    EXPECT_EQ(occlusion.portalCalls, (std::vector<int32_t>{3}));

    // A removed static renderer leaves its slot empty; the dynamic one still moves.
    staticB->SetEnabled(false);
    // Filling the hole with the last node, as for dynamic renderers, would break the match between
    // node and object index, so the count stays at 6.
    EXPECT_EQ(scene.GetNodeCount(), 6u);
    EXPECT_EQ(scene.GetNodes()[2].renderer, nullptr);

    // Dropping the data ends that match, and the array can be packed: of six nodes only C and the
    // dynamic renderer remain, at 0 and 1.
    scene.FlagOcclusionDataChanged();
    EXPECT_FALSE(scene.HasOcclusionData());
    EXPECT_EQ(SceneRenderers(), (std::vector<Renderer*>{staticC, dynamicA})) << "placeholders and empty slots are gone";
    EXPECT_EQ(dynamicA->GetSceneHandle(), 1);
    // Binding again while B is still disabled puts C back at object 0.
    scene.ApplyPendingChangesAndRebind();
    EXPECT_TRUE(scene.HasOcclusionData());
    EXPECT_EQ(scene.GetNodes()[0].renderer, static_cast<BaseRenderer*>(staticC));

    occlusion.available = false;
    scene.BindOcclusionData();
    EXPECT_FALSE(scene.HasOcclusionData());
    EXPECT_EQ(scene.GetStaticNodeCount(), 0u);
    // Only a lower bound is checked, so additional unbinding during a bind does not fail the test.
    EXPECT_GE(occlusion.portalUnbinds, 2);
    SetOcclusionCullingInterface(nullptr);
}

// Many static renderers among dynamic ones, named by the data in a scrambled order: every node
// ends where walking the indices and swapping each static node to its object index puts it, with
// its bounds beside it, and every renderer's handle is its node's index.
TEST_F(RendererSceneTest, StaticNodesAndDisplacedDynamicNodesEndWhereTheSwapWalkPutsThem)
{
    const int kRenderers = 300;
    std::vector<Renderer*> renderers;
    for (int i = 0; i < kRenderers; ++i)
        renderers.push_back(Add("R"));
    RendererScene& scene = GetRendererScene();
    // Each node's bounds tell which renderer they belong to.
    for (int i = 0; i < kRenderers; ++i)
        scene.GetBounds()[renderers[size_t(i)]->GetSceneHandle()] = AABB(Vector3f(float(i), 0, 0), Vector3f(1, 1, 1));
    // Every third renderer is dynamic; the static ones are named in a scrambled order.
    FakeOcclusion occlusion;
    for (int i = 0; i < kRenderers; ++i)
    {
        // Leaves out each index divisible by 3, which makes 200 of the 300 renderers static and
        // 100 dynamic.
        if (i % 3 != 0)
            occlusion.ids.push_back(renderers[size_t(i)]->GetInstanceID());
    }
    const int32_t statics = int32_t(occlusion.ids.size());
    // 37 shares no factor with 200, so the formula is a permutation and names each static renderer
    // exactly once: j = 0 gives 11, j = 1 gives 48, j = 6 gives 233 - 200 = 33.
    for (int32_t j = 0; j < statics; ++j)
        occlusion.userIndices.push_back((j * 37 + 11) % statics);
    std::vector<Renderer*> expected = SceneRenderers();
    // target[k] is the node index that the renderer now at k must reach, with -1 for a dynamic
    // one. It has to be built before binding, because it relies on the current handles.
    std::vector<int32_t> target(expected.size(), -1);
    for (int32_t j = 0; j < statics; ++j)
    {
        Renderer* named = static_cast<Renderer*>(FindObjectInIdMap(occlusion.ids[size_t(occlusion.userIndices[size_t(j)])]));
        target[size_t(named->GetSceneHandle())] = j;
    }
    for (size_t k = 0; k < expected.size(); ++k)
    {
        // Each swap puts one static node in its final place, so the loop ends. It stops at k once
        // the right static node or a dynamic one is there. With targets {-1, 0}, k = 0 stops at
        // once and k = 1 swaps, moving the dynamic node to 1.
        while (target[k] != -1 && size_t(target[k]) != k)
        {
            // The destination is saved first because the swap overwrites target[k], and the second
            // swap still needs it.
            const size_t to = size_t(target[k]);
            std::swap(target[k], target[to]);
            std::swap(expected[k], expected[to]);
        }
    }
    SetOcclusionCullingInterface(&occlusion);
    scene.BindOcclusionData();

    EXPECT_EQ(scene.GetStaticNodeCount(), uint32_t(statics));
    EXPECT_EQ(SceneRenderers(), expected);
    for (uint32_t k = 0; k < scene.GetNodeCount(); ++k)
    {
        Renderer* r = static_cast<Renderer*>(scene.GetNodes()[k].renderer);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->GetSceneHandle(), SceneHandle(k));
        // The position in creation order is the x value stored in the bounds earlier, so a
        // mismatch means that a node moved without its bounds.
        const size_t index = size_t(std::find(renderers.begin(), renderers.end(), r) - renderers.begin());
        EXPECT_EQ(scene.GetBounds()[k].m_Center.x, float(index)) << "node " << k;
    }
    // Unbinds while the local fake is still alive and installed; afterwards the global pointer to
    // it can be cleared.
    scene.UnbindOcclusionData();
    SetOcclusionCullingInterface(nullptr);
}

TEST(PerCameraRendererScenes, OneSceneEachForCamerasThatDrewSomething)
{
    EnsureRendererEnvironment();
    PerCameraRendererScenes scenes;
    int deletions = 0;
    scenes.GetOrCreate(12).AppendNode(NewFrameRenderer(&deletions), 1);
    // The second call for camera 12 finds the existing scene, so both renderers end up in one.
    scenes.GetOrCreate(12).AppendNode(NewFrameRenderer(&deletions), 1);
    EXPECT_EQ(scenes.GetSceneCount(), 1u);
    // Resizing for a camera without a scene must neither create one nor delete anything.
    scenes.ResizeScene(14, 0);
    EXPECT_EQ(scenes.GetSceneCount(), 1u);
    EXPECT_EQ(deletions, 0);
    scenes.ResizeScene(12, 1);
    EXPECT_EQ(deletions, 1);

    scenes.ClearAllScenes();
    EXPECT_EQ(deletions, 2);
    // Clearing deletes the renderers but leaves the scene findable, unlike RemoveScene below.
    ASSERT_NE(scenes.Find(12), nullptr);
    EXPECT_EQ(scenes.Find(12)->GetIntermediateNodeCount(), 0u);

    // Removing a camera that was never added has no effect.
    scenes.RemoveScene(14);
    scenes.GetOrCreate(12).AppendNode(NewFrameRenderer(&deletions), 1);
    scenes.RemoveScene(12);
    // Removing a scene also deletes the renderer still in it. Asking for camera 12 again then
    // gives a new, empty scene.
    EXPECT_EQ(deletions, 3);
    EXPECT_EQ(scenes.Find(12), nullptr);
    EXPECT_EQ(scenes.GetOrCreate(12).GetIntermediateNodeCount(), 0u);
}

TEST(PerCameraRendererScenes, TheTableDoublesAtTheSeventeenthCamera)
{
    EnsureRendererEnvironment();
    PerCameraRendererScenes scenes;
    for (int32_t camera = 1; camera <= 20; ++camera)
    {
        scenes.GetOrCreate(camera * 2);
        // Sixteen entries fit in 32 buckets; inserting the seventeenth raises the count to 64.
        EXPECT_EQ(scenes.GetBucketCount(), camera < 17 ? 32u : 64u) << camera;
    }
    // Looks up each key again, as the entries had to move when the table grew.
    for (int32_t camera = 1; camera <= 20; ++camera)
        EXPECT_NE(scenes.Find(camera * 2), nullptr);
    // Erasing down to fewer than a fifth live shrinks the table at the next insertion.
    for (int32_t camera = 1; camera <= 18; ++camera)
        scenes.RemoveScene(camera * 2);
    // Only 38 and 40 are left of the twenty keys. This insertion triggers the rebuild to 32
    // buckets, and both must survive it.
    scenes.GetOrCreate(1000);
    EXPECT_EQ(scenes.GetBucketCount(), 32u);
    EXPECT_NE(scenes.Find(38), nullptr);
    EXPECT_NE(scenes.Find(40), nullptr);
}

// The culling code's results are opaque here: the installed reader turns them into node indices.
TEST_F(RendererSceneTest, CullingOutputReachesTheGlobalSceneOnly)
{
    Add("A");
    // Static because the reader is a lambda without captures. The single entry 0 is the node of A,
    // the only renderer in the scene.
    static int32_t s_Seen[1] = {0};
    static int s_Reads;
    s_Reads = 0;
    SetGetSceneVisibleIndicesHook(nullptr);
    SetGetSceneVisibleIndicesHook([](const CullingContext&, CullResults&, SceneVisibleIndices& out) {
        ++s_Reads;
        out = SceneVisibleIndices{nullptr, 0, s_Seen, 1};
        return true;
    });
    PerCameraRendererScenes cameras;
    // This camera scene exists so that the read count would exceed 1 if such scenes also listened
    // to the callback.
    cameras.GetOrCreate(3);
    GetRendererScene().EndFrameVisibility();
    // Aligned placeholder storage for both callback arguments; the installed reader never looks
    // into it.
    alignas(16) unsigned char opaque[16] = {};
    GetGlobalCallbacks().didCullScene.Invoke(*reinterpret_cast<const CullingContext*>(opaque), *reinterpret_cast<CullResults*>(opaque));
    EXPECT_EQ(s_Reads, 1) << "camera scenes take no visibility reports";
    EXPECT_EQ(ReceivedVisibilityMessages(), (std::vector<std::string>{"A:OnBecameVisible"}));
    SetGetSceneVisibleIndicesHook(nullptr);
}
