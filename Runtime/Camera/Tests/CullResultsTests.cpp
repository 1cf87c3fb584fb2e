// Cull results storage: construction and destruction, the shared per-cull data built once and
// kept alive by its holders, and the reflection probes' visibility in a cull.
#include <gtest/gtest.h>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullResultsHooks.h"
#include "Runtime/Camera/ScriptCull.h"
#include "Runtime/Graphics/OcclusionCullingHooks.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// Checks how a cull's storage lives and dies, how its reference-counted shared data can outlive
// it, and where its visible lists get their capacity. SetUp copies the global hook table before
// each test and TearDown writes the copy back, so hooks changed by one test do not reach the next.
// The tests pair creation with destruction themselves, since the fixture owns no cull.
class CullResultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved = GetCullResultsHooks();
        // The shared data sizes its light lists by the device's render targets.
        CreateGraphicsCapsInstance();
    }
    void TearDown() override { GetCullResultsHooks() = saved; }
    CullResultsHooks saved;
};
}

TEST_F(CullResultsTest, SharedDataIsBuiltOnce)
{
    CullResults* cull = CreateCullResults();
    CullResultsSharedData& first = cull->GetOrCreateSharedData();
    CullResultsSharedData& second = cull->GetOrCreateSharedData();
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(first.nodeQueue.GetNodeCount(), 0u) << "an empty cull prepares an empty queue";
    // The one reference is the cull's own; neither of the two calls above added another.
    EXPECT_EQ(first.refCount.load(), 1);
    DestroyCullResults(cull);
}

TEST_F(CullResultsTest, SharedDataOutlivesItsCullWhileAJobHoldsIt)
{
    CullResults* cull = CreateCullResults();
    CullResultsSharedData* held = &cull->GetOrCreateSharedData();
    // Plays the job: the count goes from 1 to 2, so destroying the cull brings it back to 1 and
    // the data stays readable.
    held->AddRef();
    DestroyCullResults(cull);
    EXPECT_EQ(held->refCount.load(), 1) << "the cull dropped its reference only";
    EXPECT_EQ(held->nodeQueue.GetNodeCount(), 0u);
    CullResultsSharedData::Release(held);
    EXPECT_EQ(held, nullptr);
}

TEST_F(CullResultsTest, DestroyingNullIsIgnored)
{
    DestroyCullResults(nullptr);
}

TEST_F(CullResultsTest, VisibleListsAreSizedFromTheSceneOrTheOcclusionData)
{
    RendererCullingSources sources;
    // The counts become 10, 20, 30, 40 and 50, so a capacity tells which range it came from.
    for (int32_t i = 0; i < kCullSourceRangeCount; ++i)
        sources.ranges[i].count = uint32_t(10 * (i + 1));
    int occlusionHandle = 0;
    struct Queries final : OcclusionCullingInterface
    {
        void* CreateCullVisibility(void* data, VisibleIndexList& list) override
        {
            EXPECT_EQ(list.capacity, 7);
            // Handing the data pointer back lets the test recognise it later as the cull's
            // occlusion visibility.
            return data;
        }
        void ReleaseQuery(void*) override { ++released; }
        int released = 0;
    } queries;
    SetOcclusionCullingInterface(&queries);
    for (bool occlusion : {false, true})
    {
        CullResults* cull = CreateCullResults();
        cull->PrepareOcclusion(occlusion ? &occlusionHandle : nullptr, 7);
        cull->AllocateVisibleLists(sources);
        EXPECT_EQ(cull->sceneCulling.visible[kCullSourceStatic].capacity, occlusion ? 7 : 10);
        EXPECT_EQ(cull->sceneCulling.visible[kCullSourceCustom].capacity, 50);
        EXPECT_EQ(cull->sceneCulling.visible[kCullSourceDynamic].size, 0);
        EXPECT_EQ(cull->sceneCulling.occlusionVisibility, occlusion ? &occlusionHandle : nullptr);
        DestroyCullResults(cull);
    }
    // Only the pass with occlusion data had a query to give back.
    EXPECT_EQ(queries.released, 1);
    // The interface is a local object, so the global pointer to it must be cleared before the test
    // returns.
    SetOcclusionCullingInterface(nullptr);
}
