// Filling render nodes from a renderer: the block copy, probe lighting, the room of the material
// list and the queue's clean-up. Material ids here name nothing (and there is no default
// material), so every entry is empty; real materials are in the node-materials tests.
#include <gtest/gtest.h>
#include <memory>
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Memory/PageAllocator.h"

namespace
{
// A renderer without a component behind it: a fixed layer and a settable list of material ids are
// all the fill asks of it here.
struct FillTestRenderer : BaseRenderer
{
    FillTestRenderer() : BaseRenderer(kRendererIntermediate) {}
    int32_t GetLayer() const override { return 9; }
    int32_t GetMaterialCount() const override { return int32_t(materialIDs.size()); }
    int32_t GetMaterialID(int32_t index) const override { return materialIDs[size_t(index)]; }
    std::vector<int32_t> materialIDs;
};

class RenderNodeFillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets a new allocator. It has to be initialised before the block, which draws
        // its pages from it.
        pages.reset(new PageAllocator());
        pages->Init(kMemTempJobAlloc, "RenderNodeFillTest");
        block.Init(pages.get());
        node = RenderNode();
    }
    void TearDown() override
    {
        // Material lists filled into the node live in these pages, so its materials pointer must
        // not be used after this.
        pages->FreeAllPages();
    }

    std::unique_ptr<PageAllocator> pages;
    PageBlock block;
    FillTestRenderer renderer;
    RenderNode node;
};
}

TEST_F(RenderNodeFillTest, CopyResetsDerivedFieldsAndCopiesTheBlock)
{
    // The 64-bit value splits in half: the low word 0x00008001 becomes the sorting key and the
    // high word 0x12345678 the sorting group word.
    renderer.SetSortingData(0x1234567800008001ull);
    // Leftover values from an earlier use of the node, so the checks below show that the copy
    // resets them.
    node.meshIndex = 7;
    node.drawFlags = 3;
    node.proxyVolumeIndex = 4;
    CopyRendererData(renderer, node, 0.25f);
    EXPECT_EQ(node.meshIndex, 0u);
    EXPECT_EQ(node.drawFlags, 0u);
    // The volume and probe slot indices reset to -1, unlike the mesh index, which resets to 0.
    EXPECT_EQ(node.proxyVolumeIndex, -1);
    EXPECT_EQ(node.ownReflectionProbeSlot, -1);
    EXPECT_EQ(node.rendererData.sortingKey, 0x8001u);
    EXPECT_EQ(node.rendererData.sortingGroupWord, 0x12345678u);
    EXPECT_EQ(node.layer, 9);
    EXPECT_FLOAT_EQ(node.lodFade, 0.25f);
    EXPECT_EQ(node.rendererInstanceID, 0) << "per-frame renderers have no component id";
    EXPECT_EQ(node.renderer, &renderer);
    EXPECT_EQ(node.customPropertiesHash[0], 0u);
}

TEST_F(RenderNodeFillTest, ProbeUsageOfTheNode)
{
    struct Case
    {
        const char* name;
        uint8_t usage;
        bool fixedProbe;
        uint8_t nodeUsage;
        int32_t nodeIndex;
    };
    // Without a probe set the search answers -1; a fixed index is kept as is.
    const Case cases[] = {
        {"proxy volume without a volume falls back to probes", 2, false, 1, -1},
        {"fixed probe index", 1, true, 1, 42},
        {"no probes", 0, false, 0, 777},
        {"custom evaluation", 3, false, 3, 777},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RendererData& data = renderer.GetRendererDataForWrite();
        data.probeFlags = uint8_t((data.probeFlags & ~kLightProbeUsageMask) | c.usage);
        data.flags = uint8_t(c.fixedProbe ? (data.flags | kFixedLightProbeBit) : (data.flags & ~kFixedLightProbeBit));
        data.lightProbeIndex = c.fixedProbe ? 42 : 5;
        // A marker: 777 is still there afterwards only if the fill left the index alone, as for
        // usages 0 and 3.
        node.lightProbeCoordinates.tetrahedronIndex = 777;
        node.lightProbeCoordinates.weights = Vector4f(1, 1, 1, 1);
        CopyRendererData(renderer, node, 0.0f);
        // A default context has no probe set, which is why the searching case ends at -1.
        LightProbeContext context;
        FillNodeLightingThreaded(renderer, context, node);
        EXPECT_EQ(node.GetLightProbeUsage(), c.nodeUsage);
        // The fallback is written to the node alone, so a later frame can still use a volume if
        // the renderer has one by then.
        EXPECT_EQ(renderer.GetLightProbeUsage(), c.usage) << "the renderer keeps its own usage";
        EXPECT_EQ(node.lightProbeCoordinates.tetrahedronIndex, c.nodeIndex);
        EXPECT_EQ(node.proxyVolumeIndex, -1);
        if (c.fixedProbe)
        {
            // The weights started at 1, so zeros prove that the fixed index path writes them.
            EXPECT_EQ(node.lightProbeCoordinates.weights, Vector4f(0, 0, 0, 0));
            EXPECT_EQ(renderer.GetRendererData().lightProbeIndex, 42);
        }
    }
}

TEST_F(RenderNodeFillTest, NoMaterialsTakeNoPageBytes)
{
    // The block may already have bytes in use, so the test compares with the earlier count and
    // does not expect zero.
    const uint32_t used = block.used;
    EXPECT_TRUE(FillNodeMaterials(renderer, block, node));
    EXPECT_EQ(node.materialCount, 0);
    EXPECT_EQ(node.materials, nullptr);
    EXPECT_EQ(block.used, used);
}

TEST_F(RenderNodeFillTest, LargeMaterialListsGetAPageOfTheirOwn)
{
    renderer.materialIDs.assign(3000, 1);
    EXPECT_TRUE(FillNodeMaterials(renderer, block, node));
    // The capacity is exactly the size of 3000 entries, so the list got a page made to its
    // measure.
    EXPECT_EQ(block.capacity, 3000u * sizeof(RenderNodeMaterial));
    ASSERT_EQ(node.materialCount, 3000);
    // The last entry shows that the list is filled to its end; an entry without a material has
    // queue -1.
    EXPECT_EQ(node.materials[2999].customRenderQueue, -1);
}

TEST_F(RenderNodeFillTest, QueueCleanupRunsEveryNodesCallback)
{
    static int s_Cleaned;
    // A static outlives the test body, so the count is reset in case the test is repeated in one
    // process.
    s_Cleaned = 0;
    {
        // The inner scope ends the queue's life before the count is read, as its destruction is
        // what runs the callbacks.
        RenderNodeQueue queue(kMemTempJobAlloc);
        PageBlock queueBlock;
        queueBlock.Init(&queue.GetPageAllocator());
        renderer.materialIDs = {1, 0, 2};
        // The nodes must exist before the fill, which writes to the index named in the request and
        // returns that same index.
        queue.GetNodeArray().resize_initialized(2);
        for (uint32_t i = 0; i < 2; ++i)
        {
            NodeFillRequest request = {&renderer, 0.0f, i, &queueBlock};
            EXPECT_EQ(FillRenderNodeForRenderer(queue.GetNodes(), request), int32_t(i));
            queue.GetNode(i).cleanupCallback = [](RenderNodeQueue&, uint32_t) { ++s_Cleaned; };
        }
    }
    EXPECT_EQ(s_Cleaned, 2);
}
