// Preparing a queue from visible lists: parallel fill jobs with a fake renderer type, the combine
// step, main-thread deferrals, the default fills and running out of pages. Projector nodes are
// shown with real projectors beside the projector's own tests.
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/Camera/LightProbes/CurrentLightProbes.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/Testing/Camera/LightProbeFixture.h"
#include "Runtime/Testing/Graphics/GraphicsTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Slot 12 is free of real renderers; slot 11 (intermediate renderers) keeps the default fills.
const RendererType kPrepareFakeType = RendererType(12);

// A renderer that is nothing but a type, an id and a material count. GetLayer hands out the id, so
// the default fills leave it in the node's layer just as the fake fill does, and a test can tell
// from a node alone which renderer it came from.
struct PrepareTestRenderer : BaseRenderer
{
    PrepareTestRenderer(RendererType type, int32_t idValue, int32_t materials) : BaseRenderer(type), id(idValue), materialCount(materials) {}
    int32_t GetLayer() const override { return id; }
    int32_t GetMaterialCount() const override { return materialCount; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
    int32_t id;
    int32_t materialCount;
};

// The fake type's fills: every 10th renderer is skipped, every 7th deferred by the job fill; the
// node records the renderer's id in its layer.
void WritePrepareTestNode(RenderNodePrepareContext& context, PrepareTestRenderer& renderer)
{
    // The slot is taken only when a node is written, which keeps a job's output dense: a skipped
    // or deferred renderer leaves no gap between two nodes.
    RenderNode& node = context.nodes[context.outputNodeIndex++];
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.layer = renderer.id;
    node.renderer = &renderer;
}

bool SkipEveryTenth(int32_t id)
{
    return id % 10 == 0;
}
bool DeferEverySeventh(int32_t id)
{
    return id % 7 == 0;
}
// The registered fills receive only the context, so tests vary them through these two pointers.
// Jobs read them without synchronisation, so set them before Begin and leave them until the
// preparation has ended.
bool (*s_PrepareSkips)(int32_t id) = &SkipEveryTenth;
bool (*s_PrepareDefers)(int32_t id) = &DeferEverySeventh;

// One body for both registered fills. Only the job version defers; the main-thread version writes
// the renderers that were put off. Skipping is tested first: id 70, a multiple of both 10 and 7,
// is skipped and not deferred.
template<bool kOnJob>
void PrepareTestFill(RenderNodePrepareContext& context)
{
    do
    {
        PrepareTestRenderer& renderer = *static_cast<PrepareTestRenderer*>(context.GetRenderer(context.currentIndex));
        const bool skipped = s_PrepareSkips(renderer.id);
        if (!skipped && kOnJob && s_PrepareDefers(renderer.id))
            context.DeferToMainThread();
        else if (!skipped)
            WritePrepareTestNode(context, renderer);
        // The index must move past skipped and deferred renderers too, or the loop would not end.
        // The run stops on the first renderer in another slot, and the end is tested first so that
        // no slot is read past the range.
        ++context.currentIndex;
    } while (uint32_t(context.currentIndex) < context.endIndex && context.GetRendererSlot(context.currentIndex) == kPrepareFakeType);
}

// The begin callback returns this counter's address and the end callback expects it back, so a
// result lost on the way shows. Plain ints do not allow either callback to run on several threads
// at once.
int s_PrepareBeginCount = 0;
int s_PrepareEndCount = 0;
void* PrepareTestBegin()
{
    ++s_PrepareBeginCount;
    return &s_PrepareBeginCount;
}
void PrepareTestEnd(void* result)
{
    EXPECT_EQ(result, &s_PrepareBeginCount);
    ++s_PrepareEndCount;
}

// Renderers spread over visible lists 1 and 2 (every scene node visible).
struct PrepareTestScene
{
    std::vector<std::unique_ptr<PrepareTestRenderer>> renderers;
    std::vector<SceneNode> nodes[kRenderNodeVisibleListCount];
    std::vector<int32_t> indices[kRenderNodeVisibleListCount];

    // The heap allocation keeps a renderer's address fixed when the vector grows, which the raw
    // pointer in the scene node relies on. The index is the node's position, taken before the node
    // is added.
    void Add(int32_t list, RendererType type, int32_t id, int32_t materials = 0)
    {
        renderers.emplace_back(new PrepareTestRenderer(type, id, materials));
        indices[list].push_back(int32_t(nodes[list].size()));
        nodes[list].push_back(SceneNode::Make(renderers.back().get(), id));
    }
    // Hands over raw pointers into the vectors, so every Add must come before this call and the
    // scene must stay unchanged until the preparation has ended.
    RenderNodePrepareData* Begin(RenderNodeQueue& queue, int32_t flags, JobBatch* batch = nullptr)
    {
        const SceneNode* views[kRenderNodeVisibleListCount];
        RenderNodeVisibleList lists[kRenderNodeVisibleListCount];
        for (int32_t i = 0; i < kRenderNodeVisibleListCount; ++i)
        {
            views[i] = nodes[i].data();
            lists[i].indices = indices[i].data();
            lists[i].count = uint32_t(indices[i].size());
        }
        return BeginPrepareRenderNodes(queue, views, lists, RenderNodeLODData(), flags, batch);
    }
};

// Gives each test a running job system, an empty callback table, the standard skip and defer rules
// and a render manager. Table and rules are shared by the whole process, so they are reset before
// each test.
class RenderNodePrepareTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        ClearRenderNodeCallbacks();
        s_PrepareBeginCount = s_PrepareEndCount = 0;
        s_PrepareSkips = &SkipEveryTenth;
        s_PrepareDefers = &DeferEverySeventh;
        ownsManager = GetRenderManagerPtr() == nullptr;
        if (ownsManager)
            RenderManager::Create();
    }
    void TearDown() override
    {
        if (ownsManager)
            RenderManager::Destroy();
        ClearRenderNodeCallbacks();
        JobSystemFixture::TearDown();
    }
    bool ownsManager = false;
    RenderNodeQueue queue{kMemTempJobAlloc};
    PrepareTestScene scene;
};

// The ids are split over lists 1 and 2, so the preparation has to cross from one into the other.
// Of the 142 multiples of 7, 14 are multiples of 70 and already skipped, which leaves 128 deferred
// and 772 filled by jobs.
TEST_F(RenderNodePrepareTest, FillsInJobsThenDeferralsInOrder)
{
    RegisterRenderNodeCallbacks(kPrepareFakeType, &PrepareTestFill<false>, &PrepareTestFill<true>, &PrepareTestBegin, &PrepareTestEnd);
    for (int32_t id = 1; id <= 1000; ++id)
        scene.Add(id <= 600 ? 1 : 2, kPrepareFakeType, id);

    RenderNodePrepareData* data = scene.Begin(queue, 0);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->jobCount, 6) << "min(2 x 2 workers + 2, 16, ceil(1000 / 128))";
    EXPECT_TRUE(EndPrepareRenderNodes(data));
    EXPECT_EQ(s_PrepareBeginCount, 1);
    EXPECT_EQ(s_PrepareEndCount, 1);

    // 100 skipped, 128 deferred (multiples of 7 that are not multiples of 10).
    ASSERT_EQ(queue.GetRendererNodeCount(), 900);
    ASSERT_EQ(queue.GetNodeCount(), 900u);
    std::vector<bool> seen(1001, false);
    for (int32_t i = 0; i < 772; ++i)
    {
        const int32_t id = queue.GetNode(uint32_t(i)).layer;
        ASSERT_TRUE(id % 7 != 0 && id % 10 != 0) << "combined node " << i << " holds " << id;
        EXPECT_FALSE(seen[size_t(id)]) << id;
        seen[size_t(id)] = true;
    }
    int32_t previous = 0;
    for (int32_t i = 772; i < 900; ++i)
    {
        const int32_t id = queue.GetNode(uint32_t(i)).layer;
        EXPECT_EQ(id % 7, 0);
        EXPECT_GT(id, previous) << "deferred nodes follow in job order, each job's in deferral order";
        previous = id;
    }
}

// Job fills take snapshots of built materials, which is only safe while no material can change.
std::atomic<int32_t> s_FillsOutsideMaterialPreparation{0};
// Looks at the preparation state from inside the job fill itself. The counter is atomic because
// several workers can get here at once.
void PreparationCheckingFill(RenderNodePrepareContext& context)
{
    if (!IsMaterialRenderPreparationActive())
        s_FillsOutsideMaterialPreparation.fetch_add(1);
    PrepareTestFill<true>(context);
}

TEST_F(RenderNodePrepareTest, JobFillsRunInsideMaterialRenderPreparation)
{
    RegisterRenderNodeCallbacks(kPrepareFakeType, &PrepareTestFill<false>, &PreparationCheckingFill, nullptr, nullptr);
    for (int32_t id = 1; id <= 1000; ++id)
        scene.Add(1, kPrepareFakeType, id);
    // Begin's result goes in unchecked because End answers a null with false, which fails the
    // expectation. The count is read only after End has returned, when the job fills are over.
    EXPECT_TRUE(EndPrepareRenderNodes(scene.Begin(queue, 0)));
    EXPECT_EQ(s_FillsOutsideMaterialPreparation.load(), 0);
    EXPECT_FALSE(IsMaterialRenderPreparationActive()) << "the main thread's deferred fills may build materials";
}

// Three jobs of 100: job 0 leaves 10 holes, job 2 has only 5 nodes to give, job 1 the rest.
bool SkipForHoleFilling(int32_t id)
{
    // Job 0 covers ids 1 to 100 and writes 90 nodes, job 1 covers 101 to 200 and writes 100, job 2
    // covers 201 to 300 and writes 5.
    return (id % 10 == 0 && id <= 100) || id > 205;
}
bool DeferNothing(int32_t)
{
    return false;
}

TEST_F(RenderNodePrepareTest, HolesTakeTheLastNodesOfTheLastJobsFirst)
{
    s_PrepareSkips = &SkipForHoleFilling;
    s_PrepareDefers = &DeferNothing;
    RegisterRenderNodeCallbacks(kPrepareFakeType, &PrepareTestFill<false>, &PrepareTestFill<true>, nullptr, nullptr);
    for (int32_t id = 1; id <= 300; ++id)
        scene.Add(0, kPrepareFakeType, id);
    RenderNodePrepareData* data = scene.Begin(queue, 0);
    ASSERT_EQ(data->jobCount, 3);
    EXPECT_TRUE(EndPrepareRenderNodes(data));
    ASSERT_EQ(queue.GetRendererNodeCount(), 195);
    // The holes are places 90 to 99, behind job 0's nodes. They take job 2's nodes from its last,
    // 205 down to 201, then job 1's last five, 200 down to 196. The rest of job 1, ids 101 to 195,
    // stays at places 100 to 194.
    const int32_t expected[] = {205, 204, 203, 202, 201, 200, 199, 198, 197, 196};
    for (int32_t i = 0; i < 10; ++i)
        EXPECT_EQ(queue.GetNode(uint32_t(90 + i)).layer, expected[i]) << "hole " << i;
    EXPECT_EQ(queue.GetNode(194).layer, 195);
}

TEST_F(RenderNodePrepareTest, JobsScheduledThroughABatchRunWhenItIsKicked)
{
    RegisterRenderNodeCallbacks(kPrepareFakeType, &PrepareTestFill<false>, &PrepareTestFill<true>, nullptr, nullptr);
    for (int32_t id = 1; id <= 300; ++id)
        scene.Add(3, kPrepareFakeType, id);
    JobBatch batch(0, -1);   // holds its jobs until kicked
    RenderNodePrepareData* data = scene.Begin(queue, 0, &batch);
    ASSERT_NE(data, nullptr);
    // Pending jobs prove that Begin put its jobs in the batch instead of starting them. The kick
    // has to come before End, which waits for those jobs.
    EXPECT_GT(batch.GetPendingJobCount(), 0);
    batch.KickJobs();
    EXPECT_TRUE(EndPrepareRenderNodes(data));
    EXPECT_EQ(queue.GetRendererNodeCount(), 270);
}

TEST_F(RenderNodePrepareTest, EmptyCullingLeavesTheQueueUntouched)
{
    // Even with projectors asked for, nothing visible means no preparation data, and End takes the
    // null as nothing to do. Zero capacity shows that no node array was allocated.
    RenderNodePrepareData* data = scene.Begin(queue, kRenderNodePrepareProjectors);
    EXPECT_EQ(data, nullptr);
    EXPECT_FALSE(EndPrepareRenderNodes(data));
    EXPECT_EQ(queue.GetNodeCount(), 0u);
    EXPECT_EQ(queue.GetNodeArray().capacity(), 0u);
    EXPECT_EQ(queue.GetProjectorNodeCount(), 0);
}

TEST_F(RenderNodePrepareTest, TypeWithoutCallbacksIsFilledOnTheMainThread)
{
    for (int32_t id = 1; id <= 300; ++id)
        scene.Add(id % 2, kRendererIntermediate, id);
    // List 0 holds the even ids, so its node 3 belongs to id 8. The nodes are handed over at
    // Begin, so a flag set after Add still counts.
    scene.nodes[0][3].SetFlag(kSceneNodePendingRemovalBit, true);
    EXPECT_TRUE(EndPrepareRenderNodes(scene.Begin(queue, 0)));
    ASSERT_EQ(queue.GetRendererNodeCount(), 299) << "the excluded node gets none";
    // Deferred whole, in list order: list 0's renderers (even ids) first.
    EXPECT_EQ(queue.GetNode(0).layer, 2);
    EXPECT_EQ(queue.GetNode(0).renderer, scene.renderers[1].get());
    EXPECT_EQ(queue.GetNode(298).layer, 299);
}

LightProbes* s_PrepareProbes = nullptr;

TEST_F(RenderNodePrepareTest, LightingFlagDecidesProbeInterpolation)
{
    // The stored probe set is read through the class registry, which this test may be first to need.
    rendertest::EnsureRendererEnvironment();
    s_PrepareProbes = lightprobetest::ReadProbeFixture(lightprobetest::WriteProbeFixture());
    ASSERT_GT(s_PrepareProbes->GetCellCount(), 0);
    lightprobetest::UseAsCurrentLightProbes(s_PrepareProbes);
    scene.Add(1, kRendererIntermediate, 1);
    scene.renderers.back()->GetRendererDataForWrite().probeFlags = 1;   // blend probes
    // A fresh queue for each pass keeps the node count at one. The renderer asks for blended
    // probes both times, so only the lighting flag decides whether it gets a tetrahedron or -1.
    for (int32_t flags : {int32_t(kRenderNodePrepareLighting), 0})
    {
        RenderNodeQueue lit(kMemTempJobAlloc);
        EXPECT_TRUE(EndPrepareRenderNodes(scene.Begin(lit, flags)));
        ASSERT_EQ(lit.GetRendererNodeCount(), 1);
        if (flags != 0)
            EXPECT_GE(lit.GetNode(0).lightProbeCoordinates.tetrahedronIndex, 0) << "a cell of the current set";
        else
            EXPECT_EQ(lit.GetNode(0).lightProbeCoordinates.tetrahedronIndex, -1);
    }
    lightprobetest::UseAsCurrentLightProbes(nullptr);
    DestroySingleObject(s_PrepareProbes);
}

TEST_F(RenderNodePrepareTest, ExhaustedPagesSkipRenderersWithoutCrashing)
{
    for (int32_t id = 1; id <= 200; ++id)
        scene.Add(1, kRendererIntermediate, id, 2);
    scene.Add(1, kRendererIntermediate, 201, 0);
    PageAllocator& pages = queue.GetPageAllocator();
    // Uses up the allocator's pages before the preparation starts, so a node that needs room for
    // its material list finds none.
    while (pages.GetPageCount() < PageAllocator::kMaxPages)
        ASSERT_NE(pages.AllocateBlock(16), nullptr);

    LogCapture log;
    EXPECT_TRUE(EndPrepareRenderNodes(scene.Begin(queue, 0)));
    EXPECT_GE(log.Count("RenderNodeQueue Page Allocator out of memory. Maximum allowed memory: 256.0 MB"), 1u);
    ASSERT_EQ(queue.GetRendererNodeCount(), 1) << "only the renderer without materials needs no page";
    EXPECT_EQ(queue.GetNode(0).layer, 201);
}

TEST_F(RenderNodePrepareTest, ImmediatePreparationAppendsWhatItCanFill)
{
    PrepareTestRenderer fits(kRendererIntermediate, 4, 1);
    PrepareTestRenderer alsoFits(kRendererIntermediate, 5, 0);
    // The null gives no node and no gap: ids 4 and 5 land in places 0 and 1. The end callback runs
    // even though the type has no fills of its own.
    BaseRenderer* renderers[] = {&fits, nullptr, &alsoFits};
    RegisterRenderNodeCallbacks(kRendererIntermediate, nullptr, nullptr, &PrepareTestBegin, &PrepareTestEnd);
    EXPECT_EQ(PrepareRenderNodesImmediate(renderers, 3, queue), 2);
    EXPECT_EQ(queue.GetRendererNodeCount(), 2);
    ASSERT_EQ(queue.GetNodeCount(), 2u);
    EXPECT_EQ(queue.GetNode(1).layer, 5);
    EXPECT_EQ(queue.GetNode(0).materialCount, 1);
    EXPECT_EQ(s_PrepareEndCount, 1);
}

// Answers with the index of the node it wrote, or with -1 for no node. The place refused for id 6
// is used again, so 1007 follows 1005 directly.
int32_t FillWithOwnMarker(BaseRenderer& renderer, RenderNode* nodes, const NodeFillRequest& request)
{
    if (static_cast<PrepareTestRenderer&>(renderer).id == 6)
        return -1;
    nodes[request.nodeIndex].layer = 1000 + static_cast<PrepareTestRenderer&>(renderer).id;
    return int32_t(request.nodeIndex);
}

// A kind registers its single-renderer fill with its other callbacks, in one entry; registering
// the kind again without it takes it out, back to the plain fill.
TEST_F(RenderNodePrepareTest, RendererKindsFillTheirOwnNodesOnTheMainThread)
{
    RegisterRenderNodeCallbacks(kRendererIntermediate, nullptr, nullptr, nullptr, nullptr, &FillWithOwnMarker);
    for (int32_t id = 5; id <= 7; ++id)
        scene.Add(1, kRendererIntermediate, id);
    EXPECT_TRUE(EndPrepareRenderNodes(scene.Begin(queue, 0)));
    ASSERT_EQ(queue.GetRendererNodeCount(), 2);
    EXPECT_EQ(queue.GetNode(0).layer, 1005);
    EXPECT_EQ(queue.GetNode(1).layer, 1007);

    RegisterRenderNodeCallbacks(kRendererIntermediate, nullptr, nullptr, nullptr, nullptr);
    RenderNodeQueue plain(kMemTempJobAlloc);
    EXPECT_TRUE(EndPrepareRenderNodes(scene.Begin(plain, 0)));
    ASSERT_EQ(plain.GetRendererNodeCount(), 3);
    EXPECT_EQ(plain.GetNode(0).layer, 5);
    EXPECT_EQ(plain.GetNode(2).layer, 7);
}

TEST(RenderNodeCallbackTable, RefusesTypesOutsideTheTable)
{
    LogCapture log;
    // The slot count is one past the last valid type, the first value to refuse. Looking it up
    // afterwards gives an entry without fills.
    RegisterRenderNodeCallbacks(kRenderNodeCallbackSlots, &PrepareTestFill<false>, &PrepareTestFill<true>, nullptr, nullptr);
    EXPECT_EQ(log.Count("Renderer type 16 has no render node callback slot."), 1u);
    EXPECT_EQ(GetRenderNodeCallbacks(kRenderNodeCallbackSlots).mainThreadFill, nullptr);
}
}
