// The forward loop's object lists and sort orders, over render nodes made directly: the queue
// split, shadows-only nodes, distance and sorting-key orders, static batches, sorting groups, the
// opaque sort modes, the order of a render's steps, the ambient vectors every render writes, and
// sorting records whose positions are NaN.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Environment/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/SortingGroups.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Camera/Component/Camera.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"

namespace
{
// Group g sits at (100 g, 0, 0) with sorting key 7.
class GroupsOnTheXAxis final : public SortingGroupLookup
{
public:
    // Accepts every index and ignores the cull data, so once installed the group number alone
    // fixes the centre: group 1 sits at x = 100.
    bool LookUp(const CullResultsSharedData&, uint32_t group, Vector3f& centre, uint32_t& key) const override
    {
        centre = Vector3f(100.0f * float(group), 0.0f, 0.0f);
        key = 7;
        return true;
    }
};

// Tests fill this by position, so the field order matters: {1.0f, 2000, 0, 0, false, 3} sets
// castShadows to 3 and leaves the group at its default.
struct NodeDesc
{
    float x;
    int32_t queue;
    uint32_t sortingKey = 0;
    // Index into the fixture's three materials, so 0 to 2.
    int32_t material = 0;
    bool staticBatch = false;
    // 3 makes a node shadows-only, which keeps it out of both lists.
    uint8_t castShadows = 1;
    // Shifted up by 12 bits in AddNode, so only the low 20 bits survive.
    uint32_t group = kNoSortingGroup;
};

// Tests add nodes, call Build to make the loop and its lists, then read the lists directly or
// through SortedNodes. A node's index is the number of AddNode calls before it, which is what the
// expected orders refer to.
class ForwardRenderLoopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
        for (int32_t i = 0; i < 3; ++i)
        {
            materials.emplace_back(new SharedMaterialData(kMemRenderer));
            // The instance ID forms the upper part of an object's material key, so IDs 1 to 3 make
            // material 0 sort before material 1 when nothing earlier decides.
            materials.back()->m_OwnerInstanceID = InstanceID(i + 1);
        }
        // Nodes keep raw pointers into this vector, so it must not reallocate. The largest test
        // adds 2000 slots; one that needs more than 2048 must raise this.
        slots.reserve(2048);
    }
    // The shared data goes while the materials still exist, because its queue drops the references
    // that AddNode took on them.
    void TearDown() override
    {
        ForwardRenderLoop::Release(loop);
        CullResultsSharedData::Release(shared);
        // The installed lookup is global and may be a local of the finished test, so it must not
        // stay in place for the next one.
        SetSortingGroupLookup(nullptr);
    }
    void AddNode(const NodeDesc& desc)
    {
        // The node's reference, which the queue drops at its clean-up.
        materials[desc.material]->Retain();
        slots.push_back({materials[desc.material].get(), desc.queue});
        RenderNode node;
        // Fields not set below stay zero. The lightmap indices are set explicitly because their
        // "none" value is 0xFFFF, not zero.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.worldBounds.m_Center = Vector3f(desc.x, 0.0f, 0.0f);
        node.rendererData.sortingKey = desc.sortingKey;
        // The group takes the upper 20 bits of the word: group 1 gives 0x1000.
        node.rendererData.sortingGroupWord = desc.group << 12;
        node.rendererData.lightmapIndex = 0xFFFF;
        node.rendererData.realtimeLightmapIndex = 0xFFFF;
        node.rendererData.typeByte = uint8_t(desc.castShadows << kCastShadowsShift);
        // A non-zero sub-mesh count is what marks a node as statically batched.
        node.rendererData.staticBatchInfo.subMeshCount = desc.staticBatch ? 1 : 0;
        node.materialCount = 1;
        node.materials = &slots.back();
        shared->nodeQueue.GetNodeArray().push_back(node);
    }
    // Lists built for a camera at the origin looking down +z.
    void Build(int32_t opaqueSortMode = kOpaqueSortDefault)
    {
        // Drops the loop of an earlier Build, so a test can build the same nodes again with
        // another sort mode or lookup.
        ForwardRenderLoop::Release(loop);
        loop = CreateForwardRenderLoop(nullptr, *shared);
        ForwardLoopCamera camera;
        // Nodes lie on the x axis with z = 0, so they all have the same view depth and only their
        // distance from the origin separates them.
        camera.worldToCamera.SetIdentity();
        camera.opaqueSortMode = opaqueSortMode;
        // The camera has to be set first, since the lists store distance keys computed against it.
        loop->SetupCamera(camera);
        loop->BuildObjectLists();
    }
    // Node indices in drawing order, one first-pass record per object.
    std::vector<int32_t> SortedNodes(bool opaque)
    {
        // Makes the draw records by hand instead of running a prepare job, so no shader or pass is
        // needed. The sort moves only the records; each objectIndex still leads back to its object
        // in the unsorted list.
        dynamic_array<ForwardRenderObject>& objects = opaque ? loop->GetOpaqueObjects() : loop->GetTransparentObjects();
        std::vector<ForwardDrawRecord> records;
        for (size_t i = 0; i < objects.size(); ++i)
            records.push_back({nullptr, int32_t(i), kForwardFirstPass});
        const ForwardSortInput input = {objects.data(), &shared->nodeQueue, loop->IsDepthFirst()};
        if (opaque)
            SortForwardOpaque(input, records.data(), uint32_t(records.size()));
        else
            SortForwardTransparent(input, records.data(), uint32_t(records.size()));
        std::vector<int32_t> nodes;
        for (const ForwardDrawRecord& record : records)
            nodes.push_back(objects[record.objectIndex].nodeIndex);
        return nodes;
    }

    CullResultsSharedData* shared = nullptr;
    ForwardRenderLoop* loop = nullptr;
    std::vector<std::unique_ptr<SharedMaterialData>> materials;
    // Each node points at its first slot here, and the slots of one node must be contiguous.
    std::vector<RenderNodeMaterial> slots;
};

TEST_F(ForwardRenderLoopTest, QueuesSplitTheListsAndShadowsOnlyNodesAreInNeither)
{
    // 2500 and 2501 sit on either side of the split between the opaque and the transparent list.
    AddNode({1.0f, 2500});
    AddNode({1.0f, 2501});
    // Queue 2000 would put this node in the opaque list, so a list size of 1 shows that
    // shadows-only nodes are dropped.
    AddNode({1.0f, 2000, 0, 0, false, 3});
    Build();
    ASSERT_EQ(loop->GetOpaqueObjects().size(), 1u);
    ASSERT_EQ(loop->GetTransparentObjects().size(), 1u);
    EXPECT_EQ(loop->GetOpaqueObjects()[0].nodeIndex, 0);
    EXPECT_EQ(loop->GetTransparentObjects()[0].nodeIndex, 1);
}

// Nodes of several slots give one record per slot, in node and slot order, into whichever list
// the slot's queue picks; the lists grow past the room made for one record per node, and each
// record carries its node's keys and its own slot's fields, whatever the one before held.
TEST_F(ForwardRenderLoopTest, EverySlotGivesOneRecordInNodeAndSlotOrder)
{
    // Two slots go to each list, so 24 nodes give 48 records per list, twice the one-per-node
    // room.
    const struct
    {
        int32_t queue;
        int32_t material;
    } kSlots[] = {{2000, 0}, {3000, 1}, {2450, 2}, {3100, 0}};
    const int32_t kSlotCount = int32_t(sizeof(kSlots) / sizeof(kSlots[0]));
    const int32_t kNodes = 24;
    for (int32_t n = 0; n < kNodes; ++n)
    {
        const bool batched = n % 3 == 0;
        AddNode({float(n), kSlots[0].queue, uint32_t(n), kSlots[0].material, batched});
        // Fetched anew for each node, because the next AddNode may reallocate the node array.
        RenderNode& node = shared->nodeQueue.GetNode(uint32_t(n));
        for (int32_t l = 1; l < kSlotCount; ++l)
        {
            // One reference per slot, to match the one the queue drops for each at its clean-up.
            materials[kSlots[l].material]->Retain();
            slots.push_back({materials[kSlots[l].material].get(), kSlots[l].queue});
        }
        // AddNode pushed slot 0 and the loop above pushed the other three right behind it, so the
        // node's pointer now covers all four.
        node.materialCount = kSlotCount;
        node.rendererData.staticBatchInfo.firstSubMesh = uint16_t(n % 4);
        node.rendererData.staticBatchInfo.subMeshCount = batched ? 2 : 0;
        node.rendererData.sortingGroupWord = 0xFFFFF000u | uint32_t(n);
        // Needs more than 16 bits on purpose: only the low half may reach subMeshAndBatch, so
        // batched node 3 gives 3 << 16 there, without the 0x10000.
        node.meshIndex = 0x10000u + uint32_t(n);
        node.customPropertiesHash[0] = 0xABC00u + uint32_t(n);
    }
    Build();
    // One read position per list. Walking nodes and slots in order while advancing these checks
    // the order of the records as well as their contents.
    size_t next[2] = {0, 0};
    for (int32_t n = 0; n < kNodes; ++n)
    {
        const RenderNode& node = shared->nodeQueue.GetNode(uint32_t(n));
        const bool batched = node.rendererData.staticBatchInfo.subMeshCount != 0;
        for (int32_t l = 0; l < kSlotCount; ++l)
        {
            SCOPED_TRACE("node " + std::to_string(n) + ", slot " + std::to_string(l));
            const bool opaque = kSlots[l].queue <= 2500;
            const dynamic_array<ForwardRenderObject>& list = opaque ? loop->GetOpaqueObjects() : loop->GetTransparentObjects();
            ASSERT_LT(next[opaque ? 0 : 1], list.size());
            const ForwardRenderObject& object = list[next[opaque ? 0 : 1]++];
            const uint32_t first = node.rendererData.staticBatchInfo.firstSubMesh;
            // A batched node has two sub-meshes here, so later slots stay on the last one: node 3
            // starts at 3 and gives 3, 4, 4, 4. Unbatched node 1 counts on: 1, 2, 3, 4.
            const uint32_t subMesh = batched ? std::min(first + uint32_t(l), first + 1) : first + uint32_t(l);
            EXPECT_EQ(object.nodeIndex, n);
            EXPECT_EQ(object.materialSlot, l);
            EXPECT_EQ(object.renderQueue, kSlots[l].queue);
            EXPECT_EQ(object.subShaderIndex, -1);
            EXPECT_EQ(object.shader, nullptr);
            EXPECT_EQ(object.subMesh, subMesh);
            EXPECT_EQ(object.subMeshAndBatch, subMesh | (batched ? (node.meshIndex & 0xFFFFu) << 16 : 0u));
            // Instance ID above 20 bits of the property hash: node 5 with material 1 (ID 2) gives
            // 0x2ABC05.
            EXPECT_EQ(object.materialKey, (uint32_t(kSlots[l].material + 1) << 20) | (node.customPropertiesHash[0] & 0xFFFFFu));
            EXPECT_EQ(object.sortingKey, uint32_t(n));
            EXPECT_EQ(object.sortingGroup, node.rendererData.sortingGroupWord);
            int32_t distanceKey = 0, viewDepthKey = 0;
            // The expected keys come from the loop itself, so this checks that each record carries
            // its own node's keys, not how a key is calculated.
            loop->CalculateSortDistance(node.rendererData.worldBounds.m_Center, distanceKey, viewDepthKey, 0.0f);
            EXPECT_EQ(object.distanceKey, distanceKey);
            EXPECT_EQ(object.viewDepthKey, viewDepthKey);
        }
    }
    // Both positions at the end mean that neither list holds extra records.
    EXPECT_EQ(next[0], loop->GetOpaqueObjects().size());
    EXPECT_EQ(next[1], loop->GetTransparentObjects().size());
}

TEST_F(ForwardRenderLoopTest, DistanceOrdersOpaqueNearFirstAndTransparentFarFirst)
{
    AddNode({10.0f, 2000});
    AddNode({5.0f, 2000});
    AddNode({10.0f, 3000});
    AddNode({5.0f, 3000});
    Build();
    EXPECT_EQ(SortedNodes(true), (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(SortedNodes(false), (std::vector<int32_t>{2, 3}));
}

TEST_F(ForwardRenderLoopTest, SortingKeyComesBeforeQueueAndStaticBatchesComeFirst)
{
    // Node 0 comes first by its lower sorting key despite its higher queue. Nodes 1 and 2 tie on
    // key, queue and distance; node 2 wins as a static batch although its material key is larger.
    AddNode({1.0f, 2400, 1});
    AddNode({1.0f, 2000, 2});
    AddNode({1.0f, 2000, 2, 1, true});
    Build();
    EXPECT_EQ(SortedNodes(true), (std::vector<int32_t>{0, 2, 1}));
}

TEST_F(ForwardRenderLoopTest, SortingGroupsSortAtTheGroupCentreWithItsKey)
{
    const GroupsOnTheXAxis groups;
    SetSortingGroupLookup(&groups);
    // Its own key equals the group's key of 7, so the two nodes tie on it and distance has to
    // decide.
    AddNode({50.0f, 3000, 7});
    // Its own position (1) and key (0) would put it last; the group replaces both.
    AddNode({1.0f, 3000, 0, 0, false, 1, 1});
    Build();
    const ForwardRenderObject& grouped = loop->GetTransparentObjects()[1];
    EXPECT_EQ(grouped.sortingKey, 7u);
    // At the group's centre (100) it is farther than node 0 (50) and so drawn first.
    EXPECT_EQ(SortedNodes(false), (std::vector<int32_t>{1, 0}));
    SetSortingGroupLookup(nullptr);
    // Group keys are read while the lists are built, so changing the lookup shows only after a
    // rebuild.
    Build();
    EXPECT_EQ(loop->GetTransparentObjects()[1].sortingKey, 0u) << "the null lookup knows no group";
}

TEST_F(ForwardRenderLoopTest, OpaqueSortModeNoDistanceSkipsDepthBuckets)
{
    // Node 0 is far but uses the material with the smaller key.
    AddNode({100.0f, 2000, 0, 0});
    // Nearer, but with the larger material key, so the two modes must give opposite orders.
    AddNode({1.0f, 2000, 0, 1});
    Build(kOpaqueSortDefault);
    EXPECT_EQ(SortedNodes(true), (std::vector<int32_t>{1, 0}));
    Build(kOpaqueSortNoDistance);
    EXPECT_EQ(SortedNodes(true), (std::vector<int32_t>{0, 1}));
}

TEST_F(ForwardRenderLoopTest, EveryRenderWritesTheAmbientVectorsOfTheRenderSettings)
{
    rendertest::EnsureRendererEnvironment();
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    RenderSettings* settings = NewObject<RenderSettings>();
    settings->Reset();
    SetManagerInContext(kRenderSettingsSlot, settings);
    int index = -1;
    ASSERT_TRUE(FindBuiltinVector("tovan_AmbientSky", &index));
    // Points into the device's live values, so the checks below see what the latest render wrote.
    const float* sky = device.GetBuiltinParamValues().vectors[index];
    loop = CreateForwardRenderLoop(nullptr, *shared);
    CullResults results;
    // A changed colour reaches the shaders with the next render, without any settings apply.
    for (float red : {0.2f, 0.6f})
    {
        settings->SetAmbientSkyColor(ColorRGBAf(red, 0.2f, 0.25f, 1.0f));
        // Overwrites the red value first, so that a render that writes nothing cannot pass on what
        // was left there.
        device.GetBuiltinParamValues().vectors[index][0] = -1.0f;
        loop->Render(kRenderingPathForward, results, nullptr, 0);
        EXPECT_FLOAT_EQ(sky[0], red);
        EXPECT_FLOAT_EQ(sky[2], 0.25f);
    }
    // The settings and the device are unregistered before they are destroyed, so no global pointer
    // to them is left behind.
    SetManagerInContext(kRenderSettingsSlot, nullptr);
    DestroySingleObject(settings);
    SetGfxDevice(nullptr);
}

TEST_F(ForwardRenderLoopTest, NaNPositionsKeepTheSortsWellOrdered)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Of i = 0 to 999, 334 are multiples of 3 and get NaN, which leaves 666 finite positions per
    // list. A comparison with NaN is false both ways, so ordering by the raw floats would break
    // the strict weak ordering a sort relies on.
    for (int32_t i = 0; i < 1000; ++i)
    {
        const float x = i % 3 == 0 ? nan : float(1000 - i);
        AddNode({x, 2000});
        AddNode({x, 3000});
    }
    // All nodes share one queue and material, so even in this mode distance is left to order the
    // opaque list.
    Build(kOpaqueSortNoDistance);
    for (bool opaque : {true, false})
    {
        SCOPED_TRACE(opaque);
        const std::vector<int32_t> order = SortedNodes(opaque);
        std::vector<float> finite;
        for (int32_t node : order)
        {
            const float x = shared->nodeQueue.GetNode(uint32_t(node)).rendererData.worldBounds.m_Center.x;
            // Where the NaN nodes land is not checked, only that none is lost from the finite ones
            // and that these stay in order.
            if (!std::isnan(x))
                finite.push_back(x);
        }
        ASSERT_EQ(finite.size(), 666u);
        // Positions fall from 999 to 2 as nodes are added, so the opaque sort has to reverse them.
        // Reading the transparent list backwards turns far-first into ascending order.
        if (opaque)
            EXPECT_TRUE(std::is_sorted(finite.begin(), finite.end()));
        else
            EXPECT_TRUE(std::is_sorted(finite.rbegin(), finite.rend()));
    }
}
}
