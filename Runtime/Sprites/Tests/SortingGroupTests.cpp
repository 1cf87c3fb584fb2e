// Sorting groups over real hierarchies of sprite renderers: the positions and indices one update
// gives (nested groups included), disabling the outermost group, the item cap, the layer setter's
// refusal, moving the last group into a removed one's index, and the forward loop drawing a
// group's members next to each other.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderObject.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Sprites/SortingGroup.h"
#include "Runtime/Sprites/SortingGroupRegistry.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Sprites/SpritesWiring.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/SceneBuilding.h"

namespace
{
// The 4096 in the text counts the sorting group along with its 4095 renderers, as the second case
// of the item cap test produces it.
const char kLimitError[] = "Number of renderers and sorting groups handled (4096) is greater than the limit (4095), Sorting Group is disabled.";

// Installs the real sprites wiring, so groups and renderers meet the same registry and hooks as in
// the engine, while the tests decide when an update happens.
class SortingGroupTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        rendertest::EnsureRendererEnvironment();
        InstallSpritesWiring();
    }
    void TearDown() override
    {
        // The objects go while the registry still exists, since the wiring removed below destroys
        // it. Children are not listed in roots, and a test that destroys a root itself has to take
        // it off the list.
        for (size_t i = roots.size(); i-- > 0;)
            DestroyObjectChecked(roots[i], true);
        RemoveSpritesWiring();
        JobSystemFixture::TearDown();
    }
    GameObject& Root(const char* name)
    {
        GameObject& go = MakeTestGameObject(name, Vector3f(0, 0, 0), {});
        roots.push_back(&go);
        return go;
    }
    static GameObject& Child(GameObject& parent, const char* name, const Vector3f& position = Vector3f(0, 0, 0))
    {
        return MakeTestGameObject(name, position, {}, parent.QueryTransform());
    }
    // The setter runs after the component is on its object, so the order arrives as a change to a
    // live group, as it would from a script.
    static SortingGroup& AddGroup(GameObject& go, int16_t order)
    {
        SortingGroup& group = static_cast<SortingGroup&>(GetOrAddTestComponent(go, SortingGroup::GetTypeStatic()));
        group.SetSortingOrder(order);
        return group;
    }
    static SpriteRenderer& AddRenderer(GameObject& go, int16_t order)
    {
        SpriteRenderer& renderer = static_cast<SpriteRenderer&>(GetOrAddTestComponent(go, SpriteRenderer::GetTypeStatic()));
        renderer.SetSortingOrder(order);
        return renderer;
    }
    // Calls the registry directly instead of going through the player loop. Positions in a group
    // are renumbered here, while some changes, such as disabling a group, already show before it.
    static void Update() { GetSortingGroupRegistry()->Update(); }

    std::vector<GameObject*> roots;
};

// G holds R1 (order 5), R2 (order 1) and the nested group G2 (order 3) with R3.
struct NestedScene
{
    SortingGroup* g;
    SortingGroup* g2;
    SpriteRenderer* r1;
    SpriteRenderer* r2;
    SpriteRenderer* r3;
};
}

// Members are taken in ascending order: R2 (1), G2 (3), R1 (5). Numbering starts at 1 and a nested
// group uses up a position itself before its members follow, so R2 gets 1, G2 gets 2, R3 gets 3
// and R1 gets 4. The -7 of R3 counts only inside G2 and does not bring it ahead of R2.
TEST_F(SortingGroupTest, OneUpdateOrdersNestedGroupsDepthFirstUnderTheOutermostIndex)
{
    GameObject& root = Root("G");
    root.QueryTransform()->SetPosition(Vector3f(3, 4, 5));
    NestedScene s;
    s.g = &AddGroup(root, 0);
    s.r1 = &AddRenderer(Child(root, "R1"), 5);
    s.r2 = &AddRenderer(Child(root, "R2"), 1);
    GameObject& nested = Child(root, "G2");
    s.g2 = &AddGroup(nested, 3);
    s.r3 = &AddRenderer(Child(nested, "R3"), -7);
    Update();

    EXPECT_EQ(s.r2->GetSortingGroupOrder(), 1u);
    EXPECT_EQ(s.g2->GetOrderInGroup(), 2u);
    EXPECT_EQ(s.r3->GetSortingGroupOrder(), 3u);
    EXPECT_EQ(s.r1->GetSortingGroupOrder(), 4u);
    // R3 too carries the index of the outermost group, not that of G2. To the outside the whole
    // hierarchy is one block, and the nesting survives only in the positions.
    for (SpriteRenderer* r : {s.r1, s.r2, s.r3})
        EXPECT_EQ(r->GetSortingGroupIndex(), s.g->GetManagerIndex());
    EXPECT_EQ(s.g2->GetEnclosingIndex(), s.g->GetManagerIndex());
    EXPECT_FALSE(s.g->IsDirty());
    EXPECT_FALSE(s.g2->IsDirty());

    const dynamic_array<SortingGroupRootRecord>& records = GetSortingGroupRegistry()->GetRootRecords();
    // Records are addressed by manager index, so the nested group has an entry as well, although
    // nothing is written to it.
    ASSERT_EQ(records.size(), 2u);
    const SortingGroupRootRecord& outer = records[s.g->GetManagerIndex()];
    EXPECT_EQ(outer.position, Vector3f(3, 4, 5));
    EXPECT_EQ(outer.extents, Vector3f(1, 1, 1));
    EXPECT_EQ(outer.sortingKey, s.g->GetSortingKey());
    const SortingGroupRootRecord& inner = records[s.g2->GetManagerIndex()];
    EXPECT_EQ(inner.sortingKey, 0u) << "a nested group's record is never written";

    // Disabling the outermost group ungroups its own members at once; the nested group becomes
    // outermost (taking the freed index) and rebuilds at the next update.
    s.g->SetEnabled(false);
    EXPECT_EQ(s.r1->GetSortingGroupIndex(), kNoSortingGroup);
    EXPECT_EQ(s.r2->GetSortingGroupIndex(), kNoSortingGroup);
    Update();
    EXPECT_EQ(s.g2->GetEnclosingIndex(), kNoSortingGroup);
    // With G2 now outermost, its own index reaches R3 and the numbering starts again at 1.
    EXPECT_EQ(s.r3->GetSortingGroupIndex(), s.g2->GetManagerIndex());
    EXPECT_EQ(s.r3->GetSortingGroupOrder(), 1u);
    EXPECT_EQ(GetSortingGroupRegistry()->GetRootRecords()[s.g2->GetManagerIndex()].sortingKey, s.g2->GetSortingKey());
}

// The order of 100 matters only while the nested group is enabled. Then Beside (1) comes first, G2
// takes position 2 and pushes Inside to 3; while it is disabled, Inside enters the outer list with
// its own order of 2 and takes position 2 itself.
TEST_F(SortingGroupTest, ADisabledNestedGroupIsTransparentAndReenablingRegroups)
{
    GameObject& root = Root("G");
    SortingGroup& g = AddGroup(root, 0);
    GameObject& nested = Child(root, "G2");
    SortingGroup& g2 = AddGroup(nested, 100);
    SpriteRenderer& inside = AddRenderer(Child(nested, "Inside"), 2);
    SpriteRenderer& beside = AddRenderer(Child(root, "Beside"), 1);
    // Disabled before the first update, so the first numbering already has to look through the
    // group to the renderer below it.
    g2.SetEnabled(false);
    Update();
    // Without its own group the inner renderer sorts by its own key among the outer members.
    EXPECT_EQ(beside.GetSortingGroupOrder(), 1u);
    EXPECT_EQ(inside.GetSortingGroupOrder(), 2u);
    EXPECT_EQ(inside.GetSortingGroupIndex(), g.GetManagerIndex());

    g2.SetEnabled(true);
    Update();
    EXPECT_EQ(beside.GetSortingGroupOrder(), 1u);
    EXPECT_EQ(g2.GetOrderInGroup(), 2u);
    EXPECT_EQ(inside.GetSortingGroupOrder(), 3u);
    EXPECT_EQ(inside.GetSortingGroupIndex(), g.GetManagerIndex());
}

TEST_F(SortingGroupTest, ChangesAfterAnUpdateQueueTheOutermostGroupAgain)
{
    GameObject& root = Root("G");
    SortingGroup& g = AddGroup(root, 0);
    SpriteRenderer& a = AddRenderer(Child(root, "A"), 1);
    SpriteRenderer& b = AddRenderer(Child(root, "B"), 2);
    Update();
    ASSERT_EQ(a.GetSortingGroupOrder(), 1u);

    // B drops from 2 to -1 and so passes A. The change is made on a renderer, yet the group must
    // become dirty, because the positions of all its members depend on it.
    b.SetSortingOrder(-1);
    EXPECT_TRUE(g.IsDirty());
    Update();
    EXPECT_EQ(b.GetSortingGroupOrder(), 1u);
    EXPECT_EQ(a.GetSortingGroupOrder(), 2u);

    // A renderer moved out of the hierarchy is ungrouped by the hierarchy change.
    GameObject& outside = Root("Outside");
    // No update runs between the move and the check: the index has to be cleared by the change of
    // parent itself, or B would go on sorting with a group it has left.
    b.GetGameObject().QueryTransform()->SetParent(outside.QueryTransform());
    EXPECT_EQ(b.GetSortingGroupIndex(), kNoSortingGroup);
}

// Indices stay without gaps: when the group at 0 leaves, the one at 1 takes its place. Renderers
// store the index of their group, so B would still point at 1, and the moved group has to be dirty
// for the next update to hand out the new number.
TEST_F(SortingGroupTest, RemovingAGroupMovesTheLastIntoItsIndexAndRebuildsIt)
{
    GameObject& first = Root("First");
    SortingGroup& g0 = AddGroup(first, 0);
    AddRenderer(Child(first, "A"), 0);
    GameObject& second = Root("Second");
    SortingGroup& g1 = AddGroup(second, 0);
    SpriteRenderer& b = AddRenderer(Child(second, "B"), 0);
    Update();
    // These two assertions fix the starting point. If the groups had been numbered the other way
    // round, disabling the first would move nothing and the test would prove nothing.
    ASSERT_EQ(g1.GetManagerIndex(), 1u);
    ASSERT_EQ(b.GetSortingGroupIndex(), 1u);

    g0.SetEnabled(false);
    EXPECT_EQ(g1.GetManagerIndex(), 0u);
    EXPECT_TRUE(g1.IsDirty());
    Update();
    EXPECT_EQ(b.GetSortingGroupIndex(), 0u);
}

// The group counts as an item beside its renderers: 4094 + 1 = 4095 just fits, 4095 + 1 = 4096 is
// one too many.
TEST_F(SortingGroupTest, TheItemCapAllowsExactlyTheLimit)
{
    const struct
    {
        int32_t renderers;
        bool overflows;
    } kCases[] = {{4094, false}, {4095, true}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.renderers);
        GameObject& root = Root("G");
        SortingGroup& g = AddGroup(root, 0);
        std::vector<SpriteRenderer*> members;
        // Orders repeat from 0 to 6, so hundreds of renderers share one; they must still receive
        // separate positions for the highest to reach 4094.
        for (int32_t i = 0; i < c.renderers; ++i)
            members.push_back(&AddRenderer(Child(root, "R"), int16_t(i % 7)));
        // The capture starts once the hierarchy is built, so it holds what the update logs and
        // nothing from the setup.
        LogCapture log;
        Update();
        EXPECT_EQ(log.Contains(kLimitError), c.overflows) << log.All();
        size_t grouped = 0;
        uint32_t highest = 0;
        for (SpriteRenderer* r : members)
        {
            grouped += r->GetSortingGroupIndex() == g.GetManagerIndex() ? 1 : 0;
            highest = std::max(highest, r->GetSortingGroupOrder());
        }
        // Over the cap the whole hierarchy sorts ungrouped rather than by wrapped positions.
        EXPECT_EQ(grouped, c.overflows ? 0u : members.size());
        EXPECT_EQ(highest, c.overflows ? 0u : 4094u);
        // The hierarchy is destroyed inside the loop so that the next case starts without its
        // group. The root was the last one added, so removing the last entry keeps TearDown from
        // destroying it a second time.
        DestroyObjectChecked(&root, true);
        roots.pop_back();
    }
}

// A refused id has to leave the key as it was, not half changed. The key is read before the call
// for that comparison.
TEST_F(SortingGroupTest, AnInvalidLayerIdIsRefusedAndIdZeroIsTheDefaultLayer)
{
    GameObject& root = Root("G");
    SortingGroup& g = AddGroup(root, 4);
    const uint32_t key = g.GetSortingKey();
    LogCapture log;
    g.SetSortingLayerID(999);
    EXPECT_TRUE(log.Contains("Invalid layer id. Please use the unique id of the layer (which is not the same as its index in the list)."));
    EXPECT_EQ(g.GetSortingKey(), key);
    // Emptied so that the error of the refused id does not count against the valid one.
    log.Clear();
    g.SetSortingLayerID(0);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u);
    EXPECT_EQ(g.GetSortingLayer(), 0);
    // The lower half, 0x8004, is the order 4 on top of 0x8000, and the upper half, 0x8000, goes
    // with layer 0. With such an offset negative orders lie below 0x8000, so comparing keys as
    // unsigned numbers puts them first.
    EXPECT_EQ(g.GetSortingKey(), 0x80008004u);
}

// A group's two members are drawn next to each other, between ungrouped renderers of a lower and
// a higher order, whatever their own orders and positions say.
TEST_F(SortingGroupTest, TheForwardLoopDrawsAGroupsMembersTogether)
{
    // The group's order of 0 lies between Low (-10) and High (10). By their own orders alone the
    // four would be drawn as B, Low, High, A, with the two members at opposite ends.
    GameObject& scene = Root("Scene");
    SpriteRenderer& low = AddRenderer(Child(scene, "Low", Vector3f(0, 0, 5)), -10);
    SpriteRenderer& high = AddRenderer(Child(scene, "High", Vector3f(0, 0, 5)), 10);
    GameObject& groupObject = Child(scene, "Group", Vector3f(0, 0, 5));
    AddGroup(groupObject, 0);
    // Far apart and with orders beyond both ungrouped ones.
    SpriteRenderer& a = AddRenderer(Child(groupObject, "A", Vector3f(0, 0, 50)), 20);
    SpriteRenderer& b = AddRenderer(Child(groupObject, "B", Vector3f(0, 0, 1)), -20);
    // The update has to come before the nodes are filled, because they copy the group words it
    // writes into the renderers.
    Update();

    CullResultsSharedData* shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
    SharedMaterialData material(kMemRenderer);
    material.m_OwnerInstanceID = InstanceID(1);
    std::vector<RenderNodeMaterial> slots;
    // Nodes keep pointers into this vector. Room for all four entries is reserved first, since a
    // reallocation while it grows would leave the earlier nodes with dangling pointers.
    slots.reserve(4);
    // The list is in neither the expected nor the plain order, so the result must come from the
    // sort. Its positions match the node indices in the queue, which the names are looked up by at
    // the end.
    const std::vector<SpriteRenderer*> nodes = {&a, &high, &b, &low};
    for (SpriteRenderer* renderer : nodes)
    {
        // The material lives on the stack and is shared by four nodes, so a reference is added for
        // each of them.
        material.Retain();
        slots.push_back({&material, 3000});
        RenderNode node;
        // Cleared as a whole because the loop below sets only some of the fields; the rest must
        // not hold stack garbage.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.worldBounds.m_Center = renderer->GetGameObject().QueryTransform()->GetPosition();
        node.rendererData.sortingKey = renderer->GetRendererData().sortingKey;
        // The sorting key holds the renderer's own order, the group word its group and position.
        // Without the second the members would sort as if ungrouped.
        node.rendererData.sortingGroupWord = renderer->GetRendererData().sortingGroupWord;
        node.rendererData.lightmapIndex = 0xFFFF;
        node.rendererData.realtimeLightmapIndex = 0xFFFF;
        node.rendererData.typeByte = uint8_t(1 << kCastShadowsShift);
        node.materialCount = 1;
        node.materials = &slots.back();
        shared->nodeQueue.GetNodeArray().push_back(node);
    }
    // The group word leads to a root record by index, so the records have to be in the cull
    // results before the sort looks up the group's key and position.
    CopySortingGroupRootRecords(*shared);
    ForwardRenderLoop* loop = CreateForwardRenderLoop(nullptr, *shared);
    ForwardLoopCamera camera;
    // With an identity matrix view space equals world space, so the positions given above reach
    // the loop unchanged.
    camera.worldToCamera.SetIdentity();
    loop->SetupCamera(camera);
    loop->BuildObjectLists();
    dynamic_array<ForwardRenderObject>& objects = loop->GetTransparentObjects();
    std::vector<ForwardDrawRecord> records;
    // Records start in the order of the object list, and each remembers its object by index.
    for (size_t i = 0; i < objects.size(); ++i)
        records.push_back({nullptr, int32_t(i), kForwardFirstPass});
    SortForwardTransparent({objects.data(), &shared->nodeQueue, loop->IsDepthFirst()}, records.data(), uint32_t(records.size()));
    std::string order;
    // The sort moves the records and not the objects, so a name is found in two steps: from the
    // record to its object, then from the object's node index to the renderer.
    for (const ForwardDrawRecord& record : records)
        order += std::string(nodes[size_t(objects[record.objectIndex].nodeIndex)]->GetGameObject().GetName()) + " ";
    // Low comes first with -10, then the group with 0, then High with 10. Within the group B (-20)
    // comes before A (20), so member orders still count there.
    EXPECT_EQ(order, "Low B A High ");
    // The loop was created over the shared results and its objects refer to their nodes, so it is
    // released before them.
    ForwardRenderLoop::Release(loop);
    CullResultsSharedData::Release(shared);
}
