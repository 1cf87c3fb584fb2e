// Filling render nodes from a renderer: the block copy, probe lighting and the material list in
// its main-thread and job-safe forms, with materials supplied by counting fake hooks.
#include <gtest/gtest.h>
#include <memory>
#include "Runtime/Camera/LightProbeContext.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Memory/PageAllocator.h"

namespace
{
struct FillTestRenderer : BaseRenderer
{
    FillTestRenderer() : BaseRenderer(kRendererIntermediate) {}
    int32_t GetLayer() const override { return 9; }
    int32_t GetMaterialCount() const override { return int32_t(materialIDs.size()); }
    int32_t GetMaterialID(int32_t index) const override { return materialIDs[size_t(index)]; }
    std::vector<int32_t> materialIDs;
};

// Material ids 1..99 are loaded and built, 100..199 exist but are not built (threaded fills fail
// on them), anything else does not exist. Shared data pointers are fake addresses per id.
struct FakeMaterials
{
    static int s_Acquired;
    static int s_Released;
    static SharedMaterialData* DataFor(int32_t id) { return reinterpret_cast<SharedMaterialData*>(uintptr_t(0x1000 + id * 16)); }
    static SharedMaterialData* Default()
    {
        ++s_Acquired;
        return DataFor(0);
    }
    static MaterialAcquireResult Acquire(int32_t id, RenderNodeMaterial& out)
    {
        if (id <= 0 || id >= 200)
            return kMaterialMissing;
        ++s_Acquired;
        out.sharedMaterialData = DataFor(id);
        out.customRenderQueue = id == 45 ? 2450 : -1;
        return kMaterialAcquired;
    }
    static MaterialAcquireResult TryAcquire(int32_t id, RenderNodeMaterial& out)
    {
        if (id >= 100 && id < 200)
            return kMaterialNotReady;
        return Acquire(id, out);
    }
    static void Release(SharedMaterialData*) { ++s_Released; }
};
int FakeMaterials::s_Acquired = 0;
int FakeMaterials::s_Released = 0;

int32_t NoProxyVolume(const BaseRenderer&)
{
    return -1;
}

class RenderNodeFillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RenderNodeFillHooks& hooks = GetRenderNodeFillHooks();
        saved = hooks;
        hooks.acquireDefaultMaterialData = &FakeMaterials::Default;
        hooks.acquireMaterialData = &FakeMaterials::Acquire;
        hooks.tryAcquireMaterialDataThreaded = &FakeMaterials::TryAcquire;
        hooks.releaseMaterialData = &FakeMaterials::Release;
        hooks.getProxyVolumeIndex = &NoProxyVolume;
        FakeMaterials::s_Acquired = FakeMaterials::s_Released = 0;
        pages.reset(new PageAllocator());
        pages->Init(kMemTempJobAlloc, "RenderNodeFillTest");
        block.Init(pages.get());
        node = RenderNode();
    }
    void TearDown() override
    {
        pages->FreeAllPages();
        GetRenderNodeFillHooks() = saved;
    }

    RenderNodeFillHooks saved;
    std::unique_ptr<PageAllocator> pages;
    PageBlock block;
    FillTestRenderer renderer;
    RenderNode node;
};
}

TEST_F(RenderNodeFillTest, CopyResetsDerivedFieldsAndCopiesTheBlock)
{
    renderer.SetSortingData(0x1234567800008001ull);
    node.meshIndex = 7;
    node.drawFlags = 3;
    node.proxyVolumeIndex = 4;
    CopyRendererData(renderer, node, 0.25f);
    EXPECT_EQ(node.meshIndex, 0u);
    EXPECT_EQ(node.drawFlags, 0u);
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
        node.lightProbeCoordinates.tetrahedronIndex = 777;
        node.lightProbeCoordinates.weights = Vector4f(1, 1, 1, 1);
        CopyRendererData(renderer, node, 0.0f);
        LightProbeContext context;
        FillNodeLightingThreaded(renderer, context, node);
        EXPECT_EQ(node.GetLightProbeUsage(), c.nodeUsage);
        EXPECT_EQ(renderer.GetLightProbeUsage(), c.usage) << "the renderer keeps its own usage";
        EXPECT_EQ(node.lightProbeCoordinates.tetrahedronIndex, c.nodeIndex);
        EXPECT_EQ(node.proxyVolumeIndex, -1);
        if (c.fixedProbe)
        {
            EXPECT_EQ(node.lightProbeCoordinates.weights, Vector4f(0, 0, 0, 0));
            EXPECT_EQ(renderer.GetRendererData().lightProbeIndex, 42);
        }
    }
}

TEST_F(RenderNodeFillTest, MissingAndUnsetMaterialsBecomeTheDefault)
{
    renderer.materialIDs = {0, 500, 45, 7};
    EXPECT_TRUE(FillNodeMaterials(renderer, block, node));
    ASSERT_EQ(node.materialCount, 4);
    EXPECT_EQ(node.materials[0].sharedMaterialData, FakeMaterials::DataFor(0));
    EXPECT_EQ(node.materials[0].customRenderQueue, -1);
    EXPECT_EQ(node.materials[1].sharedMaterialData, FakeMaterials::DataFor(0));
    EXPECT_EQ(node.materials[1].customRenderQueue, -1);
    EXPECT_EQ(node.materials[2].sharedMaterialData, FakeMaterials::DataFor(45));
    EXPECT_EQ(node.materials[2].customRenderQueue, 2450);
    EXPECT_EQ(node.materials[3].customRenderQueue, -1);
    EXPECT_EQ(FakeMaterials::s_Acquired, 4);
}

TEST_F(RenderNodeFillTest, ThreadedFillGivesUpOnAMaterialNotReady)
{
    renderer.materialIDs = {1, 2, 150, 3};
    EXPECT_FALSE(TryFillNodeMaterialsThreaded(renderer, block, node));
    EXPECT_EQ(FakeMaterials::s_Acquired, 2);
    EXPECT_EQ(FakeMaterials::s_Released, 2);
    EXPECT_EQ(node.materialCount, 0) << "the node holds nothing a clean-up could release twice";

    renderer.materialIDs = {0, 1};
    EXPECT_TRUE(TryFillNodeMaterialsThreaded(renderer, block, node));
    EXPECT_EQ(node.materials[0].sharedMaterialData, FakeMaterials::DataFor(0));
}

TEST_F(RenderNodeFillTest, NoMaterialsTakeNoPageBytes)
{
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
    EXPECT_EQ(block.capacity, 3000u * sizeof(RenderNodeMaterial));
    EXPECT_EQ(node.materials[2999].sharedMaterialData, FakeMaterials::DataFor(1));
}

TEST_F(RenderNodeFillTest, QueueCleanupReleasesEveryReferenceAndRunsCallbacks)
{
    static int s_Cleaned;
    s_Cleaned = 0;
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        PageBlock queueBlock;
        queueBlock.Init(&queue.GetPageAllocator());
        renderer.materialIDs = {1, 0, 2};
        queue.GetNodeArray().resize_initialized(2);
        for (uint32_t i = 0; i < 2; ++i)
        {
            NodeFillRequest request = {&renderer, 0.0f, i, &queueBlock};
            EXPECT_EQ(FillRenderNodeForRenderer(queue.GetNodes(), request), int32_t(i));
            queue.GetNode(i).cleanupCallback = [](RenderNodeQueue&, uint32_t) { ++s_Cleaned; };
        }
        EXPECT_EQ(FakeMaterials::s_Acquired, 6);
    }
    EXPECT_EQ(FakeMaterials::s_Released, 6);
    EXPECT_EQ(s_Cleaned, 2);
}
