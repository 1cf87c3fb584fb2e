// The render-object jobs: the job split, the jobs' life on the device, the introspective sort
// against the standard sort, the item orders and key bits, which materials enter the depth pass,
// and a depth pass drawing every item through its jobs.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderJobs.h"
#include "Runtime/Camera/RenderLoops/RenderObjectJobs.h"
#include "Runtime/Camera/RenderLoops/RenderObjectSort.h"
#include "Runtime/Testing/Camera/StagePrograms.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeFill.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/GpuProgram.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/ShaderProgram.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
// Item counts, sort inputs and small node scenes are run through the render-job code, and what
// comes out is compared with hand-worked or standard-library results. The split and sort tests
// call the functions directly. The depth pass tests fill a node queue, let the job data collect
// items from it and execute them on a recording device, where a draw callback notes node indices
// in a shared list. That list and the one in the counting job data have no lock, so the job bodies
// must run one after another.
struct SplitCase
{
    uint32_t items;
    int deviceJobs;
    std::vector<RenderJobRange> expected;
};

// Extra jobs are opened as the items pass 256: 255 items stay in one job and 257 use two. No
// items, or a device offering 0 jobs, still gives one job. Ranges join without gaps, and an uneven
// split rounds the boundary down: 257 / 2 = 128, so the second job gets 129.
TEST(RenderJobSplit, ItemsGoToAtMostTheDevicesJobsWithAtLeast256PerExtraJob)
{
    const SplitCase cases[] = {
        {300, 4, {{0, 150}, {150, 150}}},
        {1000, 4, {{0, 250}, {250, 250}, {500, 250}, {750, 250}}},
        {1000, 1, {{0, 1000}}},
        {255, 4, {{0, 255}}},
        {257, 4, {{0, 128}, {128, 129}}},
        {0, 4, {{0, 0}}},
        {5000, 0, {{0, 5000}}},
    };
    for (const SplitCase& c : cases)
    {
        const uint32_t jobs = CalculateRenderJobCount(c.items, c.deviceJobs);
        // The loop below indexes expected by job number, so a wrong count has to end the test
        // here.
        ASSERT_EQ(jobs, c.expected.size()) << c.items << " items, " << c.deviceJobs << " device jobs";
        for (uint32_t j = 0; j < jobs; ++j)
        {
            const RenderJobRange range = GetRenderJobRange(c.items, jobs, j);
            EXPECT_EQ(range.first, c.expected[j].first) << c.items << " job " << j;
            EXPECT_EQ(range.count, c.expected[j].count) << c.items << " job " << j;
        }
    }
}

// The values are copied while the body runs, because the job's device pointer is null again once
// the run is over.
struct SeenJob
{
    uint32_t first;
    uint32_t count;
    bool hadDevice;
    bool contextCopied;
};

class CountingJobData : public RenderJobData
{
public:
    CountingJobData() : RenderJobData(kMemTempJobAlloc) {}
    std::vector<SeenJob> seen;
    std::vector<PassRenderJob*> jobs;
};

// The cast holds because the test passes a CountingJobData. Retaining the job keeps it alive after
// the run, so the test can look at its state and must release it.
void RecordJob(PassRenderJob& job, RenderJobData& data)
{
    CountingJobData& counting = static_cast<CountingJobData&>(data);
    counting.seen.push_back({job.firstItem, job.itemCount, job.device != nullptr, job.passContext.keywords.IsEnabled(3)});
    job.Retain();
    counting.jobs.push_back(&job);
}

TEST(RenderJobSplit, TheDeviceRunsOneBodyPerJobAndEachJobIsDoneAfterIt)
{
    RecordingGfxDevice device;
    device.answers.GetRenderJobCount = [](int) { return 4; };
    CountingJobData* data = TOVAN_NEW(CountingJobData, kMemTempJobAlloc)();
    ShaderPassContext context;
    // Keyword 3 is a marker: each body looks for it in its job's own context.
    context.keywords.Enable(3);
    JobFence fence;
    ExecutePassRenderJobs(device, *data, 1000, context, &RecordJob, fence);
    ASSERT_EQ(data->seen.size(), 4u);
    for (uint32_t j = 0; j < 4; ++j)
    {
        EXPECT_EQ(data->seen[j].first, 250u * j);
        EXPECT_EQ(data->seen[j].count, 250u);
        EXPECT_TRUE(data->seen[j].hadDevice);
        EXPECT_TRUE(data->seen[j].contextCopied);
        // The body's extra reference is the only one left: the run released its own.
        EXPECT_EQ(data->jobs[j]->device, nullptr);
        EXPECT_EQ(data->jobs[j]->GetRefCount(), 1);
        // Drops the reference taken in RecordJob, the last one.
        data->jobs[j]->Release();
    }
    data->Release();
}

// ---- sorting ---------------------------------------------------------------------------------------

struct KeyedItem
{
    uint64_t key;
    uint32_t tag;
};

// The tag takes no part, so items with equal keys may end in any order.
bool KeyLess(const KeyedItem& a, const KeyedItem& b)
{
    return a.key < b.key;
}

enum class Pattern
{
    kRandom,
    kFewKeys,
    kSorted,
    kReversed,
    kOrganPipe,
    kAllEqual,
};

std::vector<KeyedItem> MakeItems(Pattern pattern, uint32_t count)
{
    // Each pair of pattern and count has its own repeatable seed; the factor 7 exceeds the largest
    // pattern value, so seeds of different counts cannot meet.
    std::mt19937_64 random(count * 7 + uint32_t(pattern));
    std::vector<KeyedItem> items(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        uint64_t key = 0;
        switch (pattern)
        {
        case Pattern::kRandom: key = random(); break;
        case Pattern::kFewKeys: key = random() % 3; break;
        case Pattern::kSorted: key = i; break;
        case Pattern::kReversed: key = count - i; break;
        // Keys climb and then fall: a count of 5 gives 0, 1, 3, 2, 1.
        case Pattern::kOrganPipe: key = i < count / 2 ? i : count - i; break;
        case Pattern::kAllEqual: key = 5; break;
        }
        items[i] = KeyedItem{key, i};
    }
    return items;
}

TEST(RenderItemSort, AgreesWithTheStandardSortOnEveryShapeOfInput)
{
    const Pattern patterns[] = {Pattern::kRandom, Pattern::kFewKeys, Pattern::kSorted, Pattern::kReversed, Pattern::kOrganPipe, Pattern::kAllEqual};
    // Besides the empty and single-item inputs, the sizes step over 32 and 66 one by one, and
    // 20000 gives a long run.
    const uint32_t sizes[] = {0, 1, 2, 31, 32, 33, 65, 66, 67, 500, 20000};
    for (Pattern pattern : patterns)
        for (uint32_t size : sizes)
        {
            std::vector<KeyedItem> ours = MakeItems(pattern, size);
            std::vector<KeyedItem> reference = ours;
            IntroSortRenderItems(ours.data(), ours.size(), &KeyLess);
            std::stable_sort(reference.begin(), reference.end(), &KeyLess);
            ASSERT_TRUE(std::is_sorted(ours.begin(), ours.end(), &KeyLess)) << int(pattern) << " size " << size;
            // A permutation of the input: the same multiset of tags per key.
            std::vector<uint32_t> tagsOurs, tagsReference;
            for (size_t i = 0; i < ours.size(); ++i)
            {
                // Keys must match position by position. Tags cannot, since the order among equal
                // keys is free, so they are sorted before they are compared.
                ASSERT_EQ(ours[i].key, reference[i].key);
                tagsOurs.push_back(ours[i].tag);
                tagsReference.push_back(reference[i].tag);
            }
            std::sort(tagsOurs.begin(), tagsOurs.end());
            std::sort(tagsReference.begin(), tagsReference.end());
            ASSERT_EQ(tagsOurs, tagsReference) << int(pattern) << " size " << size;
        }
}

// Item 3 leads with word 1 and key 2. Items 2 and 1 tie on word 1 and key 7, and canvas order 3
// beats 0. Item 0 comes last because its word is 2; were the 9 in item 1's high word counted, item
// 1 would be last instead.
TEST(RenderItemSort, ReplacementItemsOrderBySortingWordThenKeyThenLargerCanvasOrderFirst)
{
    ReplacementDrawItem items[4];
    std::memset(static_cast<void*>(items), 0, sizeof(items));
    items[0].sortingData = 2;
    items[0].sortKey = 1;
    items[1].sortingData = 1 | (uint64_t(9) << 32);   // the high word does not take part
    items[1].sortKey = 7;
    items[2].sortingData = 1;
    items[2].sortKey = 7;
    items[2].canvasOrder = 3;
    items[3].sortingData = 1;
    items[3].sortKey = 2;
    // The node index remembers the starting position, so the result can be read as a permutation.
    for (uint32_t i = 0; i < 4; ++i)
        items[i].nodeIndex = i;
    SortReplacementDrawItems(items, 4);
    EXPECT_EQ(items[0].nodeIndex, 3u);
    EXPECT_EQ(items[1].nodeIndex, 2u);
    EXPECT_EQ(items[2].nodeIndex, 1u);
    EXPECT_EQ(items[3].nodeIndex, 0u);

    DepthDrawItem depth[2];
    std::memset(static_cast<void*>(depth), 0, sizeof(depth));
    depth[0].materialIndex = 1;
    // The index is compared as a signed number: as unsigned, -1 would be the largest value and
    // sort last.
    depth[1].materialIndex = -1;
    SortDepthDrawItems(depth, 2);
    EXPECT_EQ(depth[0].materialIndex, -1);
}

// Zero bytes mean null pointers and a static batch sub-mesh count of 0, which the key test uses as
// a node outside any batch.
RenderNode MakeBlankNode()
{
    RenderNode node;
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    return node;
}

TEST(RenderItemSort, KeyBitsGroupSubShadersStaticBatchesAndDepths)
{
    RenderNode batched = MakeBlankNode();
    batched.meshIndex = 0x12345;
    batched.rendererData.staticBatchInfo.firstSubMesh = 0x1AB;
    batched.rendererData.staticBatchInfo.subMeshCount = 3;
    RenderNode single = MakeBlankNode();
    single.meshIndex = 0x12345;

    const uint64_t key = MakeRenderObjectSortKey(0x102, batched, 0x1FE, -2.0f);
    // The fields are cut to their width. Of 0x102 the low byte 0x02 stays on top; mesh index
    // 0x12345 keeps its low 14 bits, 0x2345, from bit 42.
    EXPECT_EQ(key >> 56, 0x02u);
    EXPECT_EQ((key >> 42) & 0x3FFF, 0x2345u);
    // Depth enters as the top 10 bits of its float pattern: -2.0 is 0xC0000000, which gives 0x300.
    EXPECT_EQ((key >> 32) & 0x3FF, 0xC0000000u >> 22);
    EXPECT_EQ((key >> 24) & 0xFF, 0xFFu);
    EXPECT_EQ((key >> 16) & 0xFF, 0xABu);
    EXPECT_EQ(key & 0xFFFF, 0x2345u);
    // A node without a static batch gets all ones in the 14-bit batch field, so under the same top
    // byte it does not sort ahead of batched nodes.
    EXPECT_EQ((MakeRenderObjectSortKey(0, single, 0, 1.0f) >> 42) & 0x3FFF, 0x3FFFu);

    // The sub-mesh of a slot stays inside the static batch.
    EXPECT_EQ(GetRenderObjectSubMesh(batched, 1), 0x1ACu);
    // Slot 7 is beyond the batch's three sub-meshes and is held at the last one, 0x1AB + 2 =
    // 0x1AD. Without a batch the slot number is used as it is.
    EXPECT_EQ(GetRenderObjectSubMesh(batched, 7), 0x1ADu);
    EXPECT_EQ(GetRenderObjectSubMesh(single, 7), 7u);
}

// ---- the depth pass over real shaders ------------------------------------------------------------

class TestProgramDevice : public RecordingGfxDevice
{
public:
    // The answers are installed on construction, so they are in place before SetUp creates
    // materials with this device.
    TestProgramDevice() { AnswerGpuPrograms(*this); }
};

// The draw callback is a plain function without room for test state, so the list is a static one.
// It outlives each test, which is why SetUp clears it.
std::vector<uint32_t>& DrawnNodes()
{
    static std::vector<uint32_t> drawn;
    return drawn;
}

void RecordNodeDraw(const RenderNodeQueue&, uint32_t nodeIndex, const RenderNodeDrawArgs&)
{
    DrawnNodes().push_back(nodeIndex);
}

class DepthPassTest : public ::testing::Test, protected CasterMaterials
{
protected:
    void SetUp() override
    {
        SetUpCasterMaterials(device, "RenderObjectJobsTest");
        GiveStagePrograms(*casting);
        shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
        // Nodes keep pointers to elements of this vector, so it must not reallocate. The reserve
        // allows 4096 AddNode calls per test; the largest test here makes 2000.
        slots.reserve(4096);
        // With an identity view, a node's world z is also its view-space z.
        view.SetIdentity();
        DrawnNodes().clear();
    }
    void TearDown() override
    {
        // The nodes hold references to shared material data, so the queue goes before the
        // materials it was filled from.
        CullResultsSharedData::Release(shared);
        TearDownCasterMaterials();
    }
    // Adds a node with one material slot. Nodes are appended, so the first call makes node 0, and
    // the tests expect node indices to follow the order of calls.
    void AddNode(Material* material, int32_t customQueue, uint8_t castShadows = 1, float z = 1.0f)
    {
        // The node owns the reference, as filled nodes do; the queue drops it at clean-up.
        slots.push_back({material->AcquireSharedMaterialData(), customQueue});
        RenderNode node = MakeBlankNode();
        node.rendererData.worldBounds.m_Center = Vector3f(0.0f, 0.0f, z);
        node.rendererData.typeByte = uint8_t(castShadows << kCastShadowsShift);
        node.materialCount = 1;
        node.materials = &slots.back();
        node.drawCallback = &RecordNodeDraw;
        shared->nodeQueue.GetNodeArray().push_back(node);
    }

    TestProgramDevice device;
    CullResultsSharedData* shared = nullptr;
    std::vector<RenderNodeMaterial> slots;
    Matrix4x4f view;
};

// Queue 2500 is still opaque and 2501 is not, which lets node 2 in and keeps node 1 out. Node 3
// uses a working material and falls out through its shadow mode alone.
TEST_F(DepthPassTest, OnlyOpaqueShadowCastingMaterialsOfDrawnNodesEnter)
{
    AddNode(castingMaterial, -1);      // the shader's geometry queue
    AddNode(castingMaterial, 2501);    // transparent by its material
    AddNode(castingMaterial, 2500);
    AddNode(castingMaterial, -1, 3);   // shadows only
    AddNode(plainMaterial, -1);        // no shadow-caster pass
    DepthPassObjectsJobData* data = TOVAN_NEW(DepthPassObjectsJobData, kMemTempJobAlloc)(kMemTempJobAlloc, *shared);
    data->AddNodes(view, ReplacementChoice(), false);
    std::vector<uint32_t> nodes;
    for (const DepthDrawItem& item : data->items)
        nodes.push_back(item.nodeIndex);
    EXPECT_EQ(nodes, (std::vector<uint32_t>{0, 2}));
    // Execute is not called here, so the test releases the data itself; the tests that do call it
    // leave the release out.
    data->Release();
}

TEST_F(DepthPassTest, EveryItemIsDrawnOnceAcrossTheJobsInKeyOrder)
{
    device.answers.GetRenderJobCount = [](int) { return 4; };
    // Depths run from 300 down to 1, so the nodes are added farthest first and the sort has to
    // turn them round.
    for (int i = 0; i < 300; ++i)
        AddNode(castingMaterial, -1, 1, float(300 - i));
    ShaderPassContext context;
    DepthPassObjectsJobData* data = TOVAN_NEW(DepthPassObjectsJobData, kMemTempJobAlloc)(kMemTempJobAlloc, *shared);
    data->AddNodes(view, ReplacementChoice(), false);
    data->Execute(device, context);
    ASSERT_EQ(DrawnNodes().size(), 300u);
    std::vector<uint32_t> sorted = DrawnNodes();
    std::sort(sorted.begin(), sorted.end());
    // After sorting, the 300 indices must be exactly 0 to 299, which rules out both a missed node
    // and one drawn twice.
    for (uint32_t i = 0; i < 300; ++i)
        ASSERT_EQ(sorted[i], i);
    // Node i sits at depth 300 - i: coarse depth buckets never go down along the drawing order.
    auto bucket = [](uint32_t node) {
        const float depth = float(300 - node);
        uint32_t bits;
        std::memcpy(&bits, &depth, sizeof(bits));
        // The shift leaves the sign, the exponent and one mantissa bit, hence two buckets per
        // power of two: depths 4 and 5 share 0x102, while 6 falls in 0x103.
        return bits >> 22;
    };
    // Equal buckets are allowed, since the key cannot separate such depths: 256 to 300 all share
    // one.
    for (uint32_t i = 1; i < 300; ++i)
        EXPECT_LE(bucket(DrawnNodes()[i - 1]), bucket(DrawnNodes()[i])) << i;
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordShadowsDepth)) << "the jobs' contexts are copies";
}

// With a job system the sort runs on a worker; the device waits for it before the first body.
TEST_F(DepthPassTest, SortOnAWorkerIsDoneBeforeAnyJobDraws)
{
    CreateJobSystem(2);
    device.answers.GetRenderJobCount = [](int) { return 2; };
    // 7919 has no common factor with 2000, so each depth from 1 to 2000 occurs once, in scattered
    // order; node 1 gets 1920.
    for (int i = 0; i < 2000; ++i)
        AddNode(castingMaterial, -1, 1, float(1 + (i * 7919) % 2000));
    ShaderPassContext context;
    DepthPassObjectsJobData* data = TOVAN_NEW(DepthPassObjectsJobData, kMemTempJobAlloc)(kMemTempJobAlloc, *shared);
    data->AddNodes(view, ReplacementChoice(), false);
    data->Execute(device, context);
    // The job system is stopped and destroyed before the drawn list is read.
    StopJobSystem();
    DestroyJobSystem();
    ASSERT_EQ(DrawnNodes().size(), 2000u);
    // The bits of 0.0 are all zero, so the first node passes the comparison whatever its depth.
    float previous = 0.0f;
    for (uint32_t node : DrawnNodes())
    {
        // The list holds indices alone, so the depth is read back from the queue, which the
        // fixture's shared data keeps alive after Execute.
        const float depth = shared->nodeQueue.GetNode(node).rendererData.worldBounds.m_Center.z;
        uint32_t bits, previousBits;
        std::memcpy(&bits, &depth, sizeof(bits));
        std::memcpy(&previousBits, &previous, sizeof(previousBits));
        ASSERT_LE(previousBits >> 22, bits >> 22);
        previous = depth;
    }
}
}
