// DrawRenderers on the recording device: the job count, the filter (queue range, light-mode pass,
// disabled passes, motion vectors), the sort orders with their tie-breaks and NaN distances, the
// state block checks, and draws through submit.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <limits>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ForwardLighting/LightmapBindings.h"
#include "Runtime/Testing/Camera/StagePrograms.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ScriptableRenderLoop/DrawRenderers.h"
#include "Runtime/Camera/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/GfxDeviceShared/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scene/Lightmaps/SharedLightmapData.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Shaders/ShaderRuntimeTestSupport.h"

namespace
{
using shaderruntimetests::PassDesc;
using shaderruntimetests::SubShaderDesc;

// Log of node indices in draw order. The draw callback is a plain function pointer and gets no
// pointer to the fixture, so the log has to be reachable from a free function. It outlives each
// test: SetUp clears it, and a test that draws several cases and checks each one must clear it
// between them.
std::vector<uint32_t>& DrawnNodes()
{
    static std::vector<uint32_t> drawn;
    return drawn;
}

// Stores only the index. Renderer nodes and callback nodes share one index space in the queue, so
// a single list also shows how the two kinds interleave.
void RecordNodeDraw(const RenderNodeQueue&, uint32_t nodeIndex, const RenderNodeDrawArgs&)
{
    DrawnNodes().push_back(nodeIndex);
}

// The program answers are installed in the constructor, so they are in place before SetUp makes
// the first shader.
class ProgramDevice : public RecordingGfxDevice
{
public:
    ProgramDevice() { AnswerGpuPrograms(*this); }
};

// Each test fills the cull results' node queue, then goes one of two ways: Prepare reads the
// records a job produced without drawing them, while PrepareAndDraw or a ScriptableRenderContext
// draws them and the test reads DrawnNodes. The nodes hold raw pointers into the slots vector, so
// the fixture must outlive every draw.
class DrawRenderersTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        shaderruntimetests::EnsureShaderObjectModel();
        (void)shaderruntimetests::InstallErrorShader();
        // Both the shared and the thread's device pointer are set before any shader or material is
        // made; TearDown clears them only after those are destroyed.
        SetGfxDevice(&device);
        SetThreadGfxDevice(&device);
        CreateDefaultPassContext();
        CreateLogMessageOnceSet();
        PassDesc unlit;
        unlit.tags = {{"LightMode", "TestUnlit"}};
        PassDesc other;
        other.tags = {{"LightMode", "TestOther"}};
        // TestOther comes first on purpose: TestUnlit is then pass 1, so a search that just took
        // the first pass would show up as index 0.
        opaque = MakeShader("DrawRenderersTest/Opaque", {SubShaderDesc{{other, unlit}}});
        tagged = MakeShader("DrawRenderersTest/Tagged", {SubShaderDesc{{unlit}, {{"RenderType", "TestTypeA"}}}});
        transparent = MakeShader("DrawRenderersTest/Transparent", {SubShaderDesc{{unlit}, {{"Queue", "Transparent"}}}});
        opaqueMaterial = NewMaterial(opaque);
        taggedMaterial = NewMaterial(tagged);
        transparentMaterial = NewMaterial(transparent);
        passName = ShaderTagNameToID("TestUnlit");
        cull = CreateCullResults();
        cull->sharedData = TOVAN_NEW(CullResultsSharedData, kMemTempJobAlloc)(kMemTempJobAlloc);
        // Nodes keep the address of their first slot, so the vector must never reallocate once a
        // node exists. The reserve allows 4096 slots per test; the largest tests here use 1000. A
        // bigger test has to raise this number.
        slots.reserve(4096);
        DrawnNodes().clear();
    }
    void TearDown() override
    {
        // Teardown runs against the order of set-up: the cull results with their nodes, then the
        // materials, then the shaders the materials were made from, and the pass context and
        // device last.
        DestroyCullResults(cull);
        for (Material* material : materials)
            DestroySingleObject(material);
        for (Shader* shader : shaders)
            DestroySingleObject(shader);
        DestroyDefaultPassContext();
        shaderruntimetests::UninstallErrorShader();
        SetThreadGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }

    // Registers the shader for TearDown, so a test may make more of them without cleaning up.
    Shader* MakeShader(const char* name, const std::vector<SubShaderDesc>& subShaders)
    {
        Shader* shader = shaderruntimetests::MakeLoadedShader(name, subShaders);
        GiveStagePrograms(*shader);
        shaders.push_back(shader);
        return shader;
    }
    // Registers the material for TearDown; a test must not destroy it itself.
    Material* NewMaterial(Shader* shader)
    {
        Material* material = Material::CreateMaterial(shader, 0);
        materials.push_back(material);
        return material;
    }

    // A node at the given view depth with one slot per material; the node holds the references.
    RenderNode& AddNode(std::vector<Material*> nodeMaterials, float z = 1.0f, std::vector<int32_t> queues = {})
    {
        // Taken before the slots are appended, so it is the index of this node's first slot. With
        // no materials nothing is appended and slots[first] would lie past the end, hence the null
        // pointer below.
        const size_t first = slots.size();
        // A slot with no entry in queues gets -1, which leaves the shader's own queue in force.
        // The list may therefore be shorter than the materials: {2000} for two materials overrides
        // the first only.
        for (size_t i = 0; i < nodeMaterials.size(); ++i)
            slots.push_back({nodeMaterials[i]->AcquireSharedMaterialData(), i < queues.size() ? queues[i] : -1});
        RenderNode node;
        // Fields not set below stay zero, so tests rely on layer 0, sorting key 0, canvas order 0
        // and no flags. A new field whose zero has a meaning needs an explicit value here.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.worldBounds.m_Center = Vector3f(0.0f, 0.0f, z);
        node.rendererData.worldMatrix.SetIdentity();
        // Equal current and previous matrices make the node count as not moved; the motion vector
        // test changes one element to make it differ.
        node.rendererData.previousWorldMatrix.SetIdentity();
        // All ones in the upper 20 bits stand for no sorting group. A zero would put the node
        // ahead of every grouped one.
        node.rendererData.sortingGroupWord = 0xFFFFFu << 12;
        node.materialCount = int32_t(nodeMaterials.size());
        node.materials = nodeMaterials.empty() ? nullptr : &slots[first];
        node.drawCallback = &RecordNodeDraw;
        RenderNodeQueue& queue = cull->sharedData->nodeQueue;
        queue.GetNodeArray().push_back(node);
        // Every node so far is counted as a renderer node. All AddNode calls must therefore come
        // before the first AddCallbackNode, or the callback nodes would be counted too.
        queue.SetRendererNodeCount(int32_t(queue.GetNodeCount()));
        // Callers change the node through this reference at once. Adding another node can move the
        // array, so it must not be kept across a second AddNode.
        return queue.GetNodeArray().back();
    }

    // A draw-callback node after the renderer nodes, at the render queue.
    void AddCallbackNode(int32_t renderQueue)
    {
        // The renderer node count is left alone, so this node lies past the renderer nodes. For
        // this kind of node the layer field carries the render queue.
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.nodeKind = kRenderNodeKindDrawCallback;
        node.layer = renderQueue;
        node.drawCallback = &RecordNodeDraw;
        cull->sharedData->nodeQueue.GetNodeArray().push_back(node);
    }

    // Prepares and draws one command, as the submit does.
    void PrepareAndDraw(const DrawRenderersRecord& settings, int32_t workers)
    {
        // The jobs are kicked before the draw, which needs their records. The job is not released
        // here: in these tests a job ends either in DrawPreparedRenderers or in
        // DrawRenderersJob::Release, not in both. The pointer is passed on unchecked, so callers
        // add nodes first.
        JobBatch batch(0, -1);
        DrawRenderersJob* job = PrepareDrawRenderersWithWorkers(settings, batch, workers);
        batch.KickJobs();
        DrawPreparedRenderers(job);
    }

    // The defaults let everything through: the range 0 to 5000 covers every queue the tests use,
    // and the layer mask has all bits set. A test then narrows only the setting it is about.
    DrawRenderersRecord Settings(int32_t queueMin = 0, int32_t queueMax = 5000, int32_t sortFlags = 0) const
    {
        DrawRenderersRecord settings;
        std::memset(static_cast<void*>(&settings), 0, sizeof(settings));
        // With an identity camera matrix and orthographic sorting, the sort distance is simply the
        // z that was given to AddNode, so expected orders can be read from those numbers.
        settings.worldToCamera.SetIdentity();
        settings.sortFlags = sortFlags;
        settings.sortOrthographic = 1;
        settings.shaderPassName = passName;
        settings.renderQueueMin = queueMin;
        settings.renderQueueMax = queueMax;
        settings.layerMask = ~0u;
        settings.cullResults = cull;
        return settings;
    }

    // The (node, slot) pairs of a prepared job, in record order.
    std::vector<std::pair<int32_t, int32_t>> Prepare(const DrawRenderersRecord& settings, int32_t workers = 2)
    {
        // The batch is kicked even when no job comes back. The records are filled by worker jobs,
        // so they are read only after the fence, and copied out before the release ends their
        // life.
        std::vector<std::pair<int32_t, int32_t>> out;
        JobBatch batch(0, -1);
        DrawRenderersJob* job = PrepareDrawRenderersWithWorkers(settings, batch, workers);
        batch.KickJobs();
        if (job == nullptr)
            return out;
        WaitForJobFence(job->fence);
        for (const DrawRecord& record : job->records)
            out.push_back({record.nodeIndex, record.materialSlot});
        DrawRenderersJob::Release(job);
        return out;
    }

    // The global device pointers refer to this member; TearDown resets them before it is
    // destroyed.
    ProgramDevice device;
    std::vector<Shader*> shaders;
    std::vector<Material*> materials;
    // Backing storage for every node's materials pointer; see the reserve in SetUp.
    std::vector<RenderNodeMaterial> slots;
    Shader* opaque = nullptr;
    Shader* tagged = nullptr;
    Shader* transparent = nullptr;
    Material* opaqueMaterial = nullptr;
    Material* taggedMaterial = nullptr;
    Material* transparentMaterial = nullptr;
    int32_t passName = 0;
    CullResults* cull = nullptr;
};

typedef std::vector<std::pair<int32_t, int32_t>> Pairs;
}

// The cases pin each limit in turn. 1000 / 256 is 3.9 and gives 4 jobs although 8 workers are
// free; 10 nodes still give one job, and so do zero workers. 100000 / 256 is about 390, so the
// worker count decides (8 or 2), until 40 workers meet the ceiling of 16.
TEST(DrawRenderersJobCount, AtLeast256NodesAJobAndNeverZero)
{
    struct Case
    {
        int32_t nodes;
        int32_t workers;
        int32_t jobs;
    };
    const Case cases[] = {
        {1000, 8, 4}, {1000, 0, 1}, {10, 8, 1}, {100000, 8, 8}, {100000, 2, 2}, {100000, 40, 16},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeDrawRenderersJobCount(c.nodes, c.workers), c.jobs) << c.nodes << " nodes, " << c.workers << " workers";
}

// Both ends of the range are inclusive, and a slot's own queue beats its shader's. The effective
// queues are 2000, 2000, 2001, 3000 and 2000, so 2000..2000 keeps nodes 0, 1 and 4, the last one
// despite its transparent shader, and 2001..5000 keeps the other two.
TEST_F(DrawRenderersTest, TheQueueRangeUsesTheSlotsEffectiveQueue)
{
    AddNode({opaqueMaterial});                    // the shader's 2000
    AddNode({opaqueMaterial}, 1.0f, {2000});
    AddNode({opaqueMaterial}, 1.0f, {2001});
    AddNode({transparentMaterial});               // the shader's 3000
    AddNode({transparentMaterial}, 1.0f, {2000});
    EXPECT_EQ(Prepare(Settings(2000, 2000)), (Pairs{{0, 0}, {1, 0}, {4, 0}}));
    EXPECT_EQ(Prepare(Settings(2001, 5000)), (Pairs{{2, 0}, {3, 0}}));
}

// All three slots use the same shader, so only the material's own switch can remove the middle
// one. The surviving records keep their slot numbers, 0 and 2, instead of being renumbered.
TEST_F(DrawRenderersTest, OnlySlotsWithAnEnabledPassOfTheLightModeAreKept)
{
    Material* disabled = NewMaterial(opaque);
    // Switched off before AddNode acquires the material's shared data, so the slot refers to data
    // with the pass already disabled.
    disabled->SetShaderPassEnabled("TestUnlit", false);
    AddNode({opaqueMaterial, disabled, opaqueMaterial});
    DrawRenderersRecord settings = Settings();
    EXPECT_EQ(Prepare(settings), (Pairs{{0, 0}, {0, 2}}));
    settings.shaderPassName = ShaderTagNameToID("TestMissing");
    EXPECT_TRUE(Prepare(settings).empty());
    // Started afresh so that the pass name is valid again and an empty result can come only from
    // the layer mask.
    settings = Settings();
    settings.layerMask = 0;
    EXPECT_TRUE(Prepare(settings).empty()) << "the layer mask filters too";
}

// The opaque shader lists TestOther before TestUnlit, so the match is pass 1. The command carries
// no state map, which leaves the record's state group at -1.
TEST_F(DrawRenderersTest, TheFoundPassIsTheOneWithTheLightMode)
{
    AddNode({opaqueMaterial});
    JobBatch batch(0, -1);
    DrawRenderersJob* job = PrepareDrawRenderersWithWorkers(Settings(), batch, 2);
    batch.KickJobs();
    ASSERT_NE(job, nullptr);
    WaitForJobFence(job->fence);
    ASSERT_EQ(job->records.size(), 1u);
    EXPECT_EQ(job->records[0].passIndex, 1);
    EXPECT_EQ(job->records[0].stateGroup, -1);
    DrawRenderersJob::Release(job);
}

// The depths 5, 1, 3 and the alternating materials would change the order if the job sorted by
// distance or grouped by material when no flag asks for it.
TEST_F(DrawRenderersTest, WithoutSortFlagsNodeAndSlotOrderStays)
{
    AddNode({opaqueMaterial, taggedMaterial}, 5.0f);
    AddNode({opaqueMaterial}, 1.0f);
    AddNode({taggedMaterial, opaqueMaterial}, 3.0f);
    EXPECT_EQ(Prepare(Settings()), (Pairs{{0, 0}, {0, 1}, {1, 0}, {2, 0}, {2, 1}}));
}

// Worked through: node 2 is alone at distance 1. At distance 2, group 1 (node 1) precedes group 3
// (node 0), then the ungrouped nodes follow by canvas order 3, 7 and 0x8001. Read as signed,
// 0x8001 would be -32767 and node 4 would move ahead of node 5. In the canvas-only sort nodes 0, 1
// and 2 tie at zero and keep node order.
TEST_F(DrawRenderersTest, BackToFrontTiesGoBySortingGroupThenCanvasOrder)
{
    AddNode({opaqueMaterial}, 2.0f).rendererData.sortingGroupWord = (3u << 12);
    AddNode({opaqueMaterial}, 2.0f).rendererData.sortingGroupWord = (1u << 12);
    AddNode({opaqueMaterial}, 1.0f);
    AddNode({opaqueMaterial}, 2.0f).variantWord = 7;
    AddNode({opaqueMaterial}, 2.0f).variantWord = int16_t(0x8001);   // unsigned: above 7
    AddNode({opaqueMaterial}, 2.0f).variantWord = 3;
    // Orthographic sort distance is the view z: nearer first; equal distances by group word
    // (no group sorts last, 0xFFFFF), then canvas order ascending, then node order.
    EXPECT_EQ(Prepare(Settings(0, 5000, kSortBackToFront)), (Pairs{{2, 0}, {1, 0}, {0, 0}, {5, 0}, {3, 0}, {4, 0}}));
    // Canvas order alone sorts descending.
    EXPECT_EQ(Prepare(Settings(0, 5000, kSortByCanvasOrder)), (Pairs{{4, 0}, {3, 0}, {5, 0}, {0, 0}, {1, 0}, {2, 0}}));
}

// Each flag is tested alone and ignores the other key. By queue, nodes 1 and 2 tie at 2000 and
// keep node order even though their layer keys 2 and 0 are reversed; by layer, the keys 1, 2, 0
// give nodes 2, 0, 1.
TEST_F(DrawRenderersTest, SortFlagsOrderByQueueAndLayer)
{
    AddNode({transparentMaterial}, 1.0f).rendererData.sortingKey = 1;
    AddNode({opaqueMaterial}, 1.0f).rendererData.sortingKey = 2;
    AddNode({opaqueMaterial}, 1.0f).rendererData.sortingKey = 0;
    EXPECT_EQ(Prepare(Settings(0, 5000, kSortByRenderQueue)), (Pairs{{1, 0}, {2, 0}, {0, 0}}));
    EXPECT_EQ(Prepare(Settings(0, 5000, kSortBySortingLayer)), (Pairs{{2, 0}, {0, 0}, {1, 0}}));
}

// A plain less-than says a NaN is neither before nor after any number, which is not a consistent
// ordering for a sort. The comparison has to place NaNs explicitly.
TEST_F(DrawRenderersTest, NaNDistancesSortAfterEveryNumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Every third node, 14 of the 40, has a NaN depth. The others get falling depths, so a sort
    // that did nothing would fail the ascending check.
    for (int i = 0; i < 40; ++i)
        AddNode({opaqueMaterial}, (i % 3) == 0 ? nan : float(40 - i));
    const Pairs pairs = Prepare(Settings(0, 5000, kSortBackToFront));
    ASSERT_EQ(pairs.size(), 40u);
    bool seenNaN = false;
    // Starts below every number, so the first one passes. NaNs skip the update, since a comparison
    // against a stored NaN would be false for whatever follows.
    float last = -std::numeric_limits<float>::infinity();
    for (const auto& pair : pairs)
    {
        const float z = cull->sharedData->nodeQueue.GetNode(uint32_t(pair.first)).rendererData.worldBounds.m_Center.z;
        if (std::isnan(z))
        {
            seenNaN = true;
            continue;
        }
        EXPECT_FALSE(seenNaN) << "a number after a NaN";
        EXPECT_LE(last, z);
        last = z;
    }
}

// Node 0 is the only one with no reason to be kept. Each of the others has exactly one: a motion
// mode of 2, a previous matrix that differs from the current one, or the bit for its own motion.
TEST_F(DrawRenderersTest, MotionVectorsSkipNodesThatDidNotMove)
{
    const uint8_t kPerObjectMode = 2 << kMotionVectorsShift;
    AddNode({opaqueMaterial});                                                  // static
    AddNode({opaqueMaterial}).rendererData.flags = kPerObjectMode;              // static, mode 2
    AddNode({opaqueMaterial}).rendererData.previousWorldMatrix.m_Data[12] = 1;  // moved
    AddNode({opaqueMaterial}).rendererData.flags = kOwnMotionBit;               // its own motion
    DrawRenderersRecord settings = Settings();
    settings.rendererConfiguration = kPerObjectMotionVectors;
    EXPECT_EQ(Prepare(settings), (Pairs{{1, 0}, {2, 0}, {3, 0}}));
}

// An empty queue and missing cull results both give a null job, but the missing results must also
// log an error. The log capture starts after the first call, so the message can come only from the
// second.
TEST_F(DrawRenderersTest, WithoutCullResultsOrNodesNothingIsPrepared)
{
    DrawRenderersRecord settings = Settings();
    JobBatch batch(0, -1);
    EXPECT_EQ(PrepareDrawRenderersWithWorkers(settings, batch, 2), nullptr) << "no nodes";
    settings.cullResults = nullptr;
    LogCapture log;
    EXPECT_EQ(PrepareDrawRenderersWithWorkers(settings, batch, 2), nullptr);
    EXPECT_TRUE(log.Contains("A valid CullResults must be assigned to DrawRenderers"));
}

// 1000 nodes over 4 ranges is 250 each, so the last range starts at 750. Matching both the total
// and the index at each place proves that no node is lost, repeated or moved where two ranges
// meet.
TEST_F(DrawRenderersTest, ThousandNodesSplitIntoFourRangesAndEachIsDrawnOnce)
{
    for (int i = 0; i < 1000; ++i)
        AddNode({opaqueMaterial}, float(i));
    JobBatch batch(0, -1);
    DrawRenderersJob* job = PrepareDrawRenderersWithWorkers(Settings(), batch, 8);
    batch.KickJobs();
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->jobCount, 4);
    // The ranges are checked only once the fence has passed, because the jobs may still be writing
    // before that.
    WaitForJobFence(job->fence);
    ASSERT_EQ(job->rangeCount, 4);
    EXPECT_EQ(job->ranges[3].start, 750);
    EXPECT_EQ(job->ranges[3].count, 250);
    DrawPreparedRenderers(job);
    ASSERT_EQ(DrawnNodes().size(), 1000u);
    for (uint32_t i = 0; i < 1000; ++i)
        ASSERT_EQ(DrawnNodes()[i], i);
}

// The depths 3, 1, 2 give the order 1, 2, 0. Unlike PrepareAndDraw, this goes the whole way
// through the context: record the command, then submit.
TEST_F(DrawRenderersTest, SubmitDrawsTheRecordedRenderersInSortedOrder)
{
    AddNode({opaqueMaterial}, 3.0f);
    AddNode({opaqueMaterial}, 1.0f);
    AddNode({opaqueMaterial}, 2.0f);
    ScriptableRenderContext context;
    context.DrawRenderers(Settings(0, 5000, kSortBackToFront));
    context.Submit();
    EXPECT_EQ(DrawnNodes(), (std::vector<uint32_t>{1, 2, 0}));
}

// The device hands out one depth object per compare function, so the applied one shows which
// entry a draw used.
std::string DepthObjectFor(uint8_t compare)
{
    // Must use the same address formula as the CreateDepthState answer in the state override test,
    // because the two are compared as text. Compare function 8 gives 0x1000 + 128, so 0x1080.
    char text[32];
    std::snprintf(text, sizeof(text), "%p", reinterpret_cast<void*>(uintptr_t(0x1000 + compare * 16)));
    return text;
}

// Two draws prepared on two job workers while the submit goes on; each draws every node once, in
// the order its own sort gives.
TEST_F(DrawRenderersTest, DrawsPreparedOnWorkersAreDrawnInTheirOwnOrders)
{
    // An existing job system is used as it is and left running; only one made here is stopped and
    // destroyed at the end.
    const bool madeJobs = !JobSystemExists();
    if (madeJobs)
        CreateJobSystem(2);
    // 37 and 600 share no factor, so the depths are 0 to 599, each exactly once, in scrambled
    // order. The sorted draw thus has no ties and its order differs from node order.
    for (int i = 0; i < 600; ++i)
        AddNode({opaqueMaterial}, float((i * 37) % 600));
    {
        // The scope ends the context before the job system its draws were prepared on is stopped.
        ScriptableRenderContext context;
        context.DrawRenderers(Settings(0, 5000, kSortBackToFront));
        context.DrawRenderers(Settings());
        context.Submit();
    }
    if (madeJobs)
    {
        StopJobSystem();
        DestroyJobSystem();
    }
    ASSERT_EQ(DrawnNodes().size(), 1200u);
    // The first 600 entries belong to the sorted draw and must rise in depth; the second 600
    // belong to the unsorted one. A draw mixed into the other would break one of the two checks.
    for (uint32_t i = 1; i < 600; ++i)
    {
        const float previous = cull->sharedData->nodeQueue.GetNode(DrawnNodes()[i - 1]).rendererData.worldBounds.m_Center.z;
        const float current = cull->sharedData->nodeQueue.GetNode(DrawnNodes()[i]).rendererData.worldBounds.m_Center.z;
        ASSERT_LE(previous, current) << i;
    }
    for (uint32_t i = 0; i < 600; ++i)
        ASSERT_EQ(DrawnNodes()[600 + i], i) << "the unsorted draw keeps node order";
}

// Node 1's list has the same lights as node 0's at another place in the entries: its range is not
// set again, so the value keeps node 0's start. Node 2's list differs and is set.
TEST_F(DrawRenderersTest, AnUnchangedLightListIsNotSetAgain)
{
    int index = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("tovan_LightIndicesOffsetAndCount", index));
    for (int i = 0; i < 3; ++i)
        AddNode({opaqueMaterial});
    // Node i's lights are the entries from offset i up to offset i + 1, so three nodes need four
    // offsets. Nodes 0 and 1 both list lights 4 and 7, at 0 and at 2; node 2 lists light 5 at 4.
    CullResultsSharedData& shared = *cull->sharedData;
    const int32_t lights[] = {4, 7, 4, 7, 5};
    for (int32_t light : lights)
        shared.perObjectLightEntries.push_back(PerObjectLightEntry{light, 0});
    for (uint32_t offset : {0u, 2u, 4u, 5u})
        shared.perObjectLightOffsets.push_back(offset);
    DrawRenderersRecord settings = Settings();
    settings.rendererConfiguration = kProvideLightIndices;
    struct Case
    {
        int nodeCount;
        Vector4f expected;
    };
    const Case cases[] = {{2, Vector4f(0, 2, 0, 0)}, {3, Vector4f(4, 1, 0, 0)}};
    for (const Case& c : cases)
    {
        // Only the value left after the last draw can be read, so the node count is cut to stop at
        // the node of interest. After two nodes it is still (0, 2), where setting it again would
        // give (2, 2); after three it is (4, 1).
        shared.nodeQueue.SetRendererNodeCount(c.nodeCount);
        ScriptableRenderContext context;
        context.DrawRenderers(settings);
        context.Submit();
        const float* value = device.GetBuiltinParamValues().GetVector(index);
        EXPECT_EQ(Vector4f(value[0], value[1], value[2], value[3]), c.expected) << c.nodeCount << " nodes";
    }
}

TEST_F(DrawRenderersTest, StateOverridesAreChosenByRenderType)
{
    // One distinct address per compare function, by the formula DepthObjectFor repeats; change
    // both together.
    device.answers.CreateDepthState = [](const GfxDepthStateDesc& desc) {
        return reinterpret_cast<DeviceDepthState*>(uintptr_t(0x1000 + desc.compareFunction * 16));
    };
    AddNode({taggedMaterial});
    AddNode({opaqueMaterial});
    const uint8_t kTypeACompare = 8;
    const uint8_t kDefaultCompare = 3;
    struct Case
    {
        bool withDefault;
        std::string untaggedDepth;
    };
    // Without a default entry the shader's own depth state stays (the test shader's is zeroed).
    const Case cases[] = {{true, DepthObjectFor(kDefaultCompare)}, {false, DepthObjectFor(0)}};
    for (const Case& c : cases)
    {
        RenderStateMapping mappings[3];
        // The zeroing matters for the third entry: its renderType stays 0, which makes it the
        // default entry. A mapping count of 2 leaves it out.
        std::memset(mappings, 0, sizeof(mappings));
        mappings[0].renderType = ShaderTagNameToID("TestTypeA");
        mappings[0].stateBlock.mask = kRenderStateDepth;
        mappings[0].stateBlock.depth.compareFunction = kTypeACompare;
        mappings[1] = mappings[0];
        mappings[1].stateBlock.depth.compareFunction = 7;   // a second entry of the type loses
        mappings[2].stateBlock.mask = kRenderStateDepth;
        mappings[2].stateBlock.depth.compareFunction = kDefaultCompare;
        ScriptableRenderContext context;
        context.DrawRenderersWithStateMap(Settings(), mappings, c.withDefault ? 3 : 2);
        // Cleared after recording and just before the submit, so the two SetDepthState calls
        // counted below come from the submit alone, one per node in node order.
        device.ClearCalls();
        DrawnNodes().clear();
        context.Submit();
        const std::vector<RecordedCall> applied = device.CallsNamed("SetDepthState");
        ASSERT_EQ(applied.size(), 2u);
        EXPECT_EQ(applied[0].arguments, DepthObjectFor(kTypeACompare)) << "the tagged shader takes its type's first entry";
        EXPECT_EQ(applied[1].arguments, c.untaggedDepth) << (c.withDefault ? "the default entry" : "the shader's own state");
        EXPECT_EQ(DrawnNodes(), (std::vector<uint32_t>{0, 1}));
    }
}

// Each case changes one field of a zeroed block, so that field alone decides the result. The mask
// stays zero too, which shows that values are checked even when the block does not select their
// state. Blend operation 36 is the last accepted and 37 the first refused.
TEST(RenderStateBlockChecks, OutOfRangeValuesAreRefused)
{
    struct Case
    {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*spoil)(RenderStateBlock&);
        bool valid;
    };
    const Case cases[] = {
        {"plain", [](RenderStateBlock&) {}, true},
        {"blend factor", [](RenderStateBlock& b) { b.blend.targets[3].sourceColor = 11; }, false},
        {"blend operation", [](RenderStateBlock& b) { b.blend.targets[0].alphaOperation = 37; }, false},
        {"last blend operation", [](RenderStateBlock& b) { b.blend.targets[0].alphaOperation = 36; }, true},
        {"depth compare", [](RenderStateBlock& b) { b.depth.compareFunction = 9; }, false},
        {"stencil operation", [](RenderStateBlock& b) { b.stencil.desc.back.failOperation = 8; }, false},
        {"stencil compare", [](RenderStateBlock& b) { b.stencil.desc.front.compareFunction = 200; }, false},
        {"cull mode", [](RenderStateBlock& b) { b.raster.cullMode = 3; }, false},
        {"negative cull mode", [](RenderStateBlock& b) { b.raster.cullMode = -1; }, false},
    };
    for (const Case& c : cases)
    {
        RenderStateBlock block;
        std::memset(&block, 0, sizeof(block));
        c.spoil(block);
        // A new capture per case, so the count covers this one check: exactly one error for a
        // refused block, none for a valid one.
        LogCapture log;
        EXPECT_EQ(IsRenderStateBlockValid(block), c.valid) << c.what;
        EXPECT_EQ(log.CountOfType(kLogTypeError), c.valid ? 0u : 1u) << c.what;
    }
}

// Callback nodes run between the records, once, just after the flush before the first record whose
// queue reaches theirs; those beyond the command's queue range never run. Nodes 0-599 draw at
// 2000 and 600-999 at 3000; the callback nodes are 1000 (queue 1000, below every range), 1001
// (2000), 1002 (2500) and 1003 (5000).
TEST_F(DrawRenderersTest, CallbackNodesRunOnceAtTheirQueue)
{
    // The 1000 renderer nodes go in first, so the callback nodes get the indices from 1000 up, and
    // the loop below can tell the kinds apart by index alone.
    for (int i = 0; i < 1000; ++i)
        AddNode({i < 600 ? opaqueMaterial : transparentMaterial}, float(i));
    for (int32_t queue : {1000, 2000, 2500, 5000})
        AddCallbackNode(queue);
    // firstAt pins only the place of the first callback; for the later ones the test checks their
    // order and that each runs once. The bounds are inclusive, so 0..5000 still runs the callback
    // at 5000.
    struct Case
    {
        int32_t queueMin, queueMax, workers;
        std::vector<uint32_t> callbacksAt;   // the callback nodes, in the order drawn
        size_t firstAt;                      // where the first one falls among the draws
    };
    const Case cases[] = {
        {2000, 3000, 1, {1001, 1002}, 600},
        {2000, 3000, 8, {1001, 1002}, 600},   // four ranges: still once, in the same place
        {2000, 2000, 8, {1001}, 600},         // after the last record: the range's end runs it
        {0, 5000, 2, {1000, 1001, 1002, 1003}, 0},   // the first record passes 1000 and 2000
    };
    for (const Case& c : cases)
    {
        DrawnNodes().clear();
        PrepareAndDraw(Settings(c.queueMin, c.queueMax, kSortByRenderQueue), c.workers);
        std::vector<uint32_t> callbacks;
        // Starts at the total, which a case without any callback would keep; the minimum then
        // finds the first one.
        size_t firstAt = DrawnNodes().size();
        for (size_t i = 0; i < DrawnNodes().size(); ++i)
        {
            if (DrawnNodes()[i] < 1000)
                continue;
            firstAt = std::min(firstAt, i);
            callbacks.push_back(DrawnNodes()[i]);
        }
        const std::string what = std::to_string(c.queueMin) + ".." + std::to_string(c.queueMax) + ", " + std::to_string(c.workers) + " workers";
        EXPECT_EQ(callbacks, c.callbacksAt) << what;
        EXPECT_EQ(firstAt, c.firstAt) << what;
        // The range decides the renderer draws, 600 or all 1000, and the callbacks are added on
        // top: 2000..2000 gives 601 and 0..5000 gives 1004. A callback repeated by each of the
        // four ranges would raise the total.
        EXPECT_EQ(DrawnNodes().size(), (c.queueMax >= 3000 ? 1000u : 600u) + c.callbacksAt.size()) << what;
    }
}

// The callback at 2500 runs after the batch of the 2000 records is drawn, and never with the
// range 2000..2000 when its queue is beyond it.
TEST_F(DrawRenderersTest, ACallbackNodeRunsAfterTheFlushOfTheLowerQueue)
{
    AddNode({opaqueMaterial});
    AddNode({opaqueMaterial});
    AddNode({transparentMaterial});
    AddCallbackNode(2500);
    struct Case
    {
        int32_t queueMax;
        std::vector<uint32_t> drawn;
    };
    // The callback is node 3, added after the three renderer nodes, so a 3 ahead of the 2 means it
    // ran between the two queues.
    const Case cases[] = {{3000, {0, 1, 3, 2}}, {2000, {0, 1}}};
    for (const Case& c : cases)
    {
        DrawnNodes().clear();
        PrepareAndDraw(Settings(2000, c.queueMax, kSortByRenderQueue), 2);
        EXPECT_EQ(DrawnNodes(), c.drawn) << "up to " << c.queueMax;
    }
}

namespace
{
// Separate from DrawnNodes and not cleared by SetUp, so its test clears it before each case.
std::vector<int32_t>& LightmapsAtDraw()
{
    static std::vector<int32_t> seen;
    return seen;
}

// Reads the binding while the node is being drawn. After the whole draw only the last node's
// lightmap could still be seen.
void RecordLightmapAtDraw(const RenderNodeQueue&, uint32_t, const RenderNodeDrawArgs&)
{
    LightmapsAtDraw().push_back(GetGfxDevice().GetBuiltinParamValues().textures[kBuiltinTexLightmap].textureID);
}
}

// With per-object lightmaps each node draws with its own lightmap bound; without the request none
// is bound.
TEST_F(DrawRenderersTest, EachLightmappedNodeDrawsWithItsLightmap)
{
    // Has to be set explicitly: AddNode leaves zeros, and index 0 is a real lightmap here, the one
    // with texture 70.
    const uint16_t kNone = 0xFFFF;
    const uint16_t indices[] = {1, 0, kNone, 1};
    for (uint16_t index : indices)
    {
        // The callback is replaced, so these nodes log the bound lightmap and not their index.
        RenderNode& node = AddNode({opaqueMaterial});
        node.rendererData.lightmapIndex = index;
        node.rendererData.realtimeLightmapIndex = kNone;
        node.drawCallback = &RecordLightmapAtDraw;
    }
    struct Case
    {
        uint32_t configuration;
        std::vector<int32_t> seen;
    };
    // Without a lightmap the binding stays (its keyword is off).
    const Case cases[] = {{kPerObjectLightmaps, {71, 70, 70, 71}}, {0, {0, 0, 0, 0}}};
    for (const Case& c : cases)
    {
        // The first case leaves 71 bound in the device. Without the reset the second case, which
        // binds nothing, would read that value.
        device.GetBuiltinParamValues().textures[kBuiltinTexLightmap].textureID = 0;
        LightmapsAtDraw().clear();
        DrawRenderersRecord settings = Settings();
        settings.rendererConfiguration = c.configuration;
        JobBatch batch(0, -1);
        DrawRenderersJob* job = PrepareDrawRenderersWithWorkers(settings, batch, 2);
        batch.KickJobs();
        ASSERT_NE(job, nullptr);
        ASSERT_EQ(job->lightmaps, nullptr) << "no lightmap settings here";
        // The snapshot the lightmap settings would give.
        SharedLightmapData* lightmaps = TOVAN_NEW(SharedLightmapData, kMemTempJobAlloc)(kMemTempJobAlloc);
        const LightmapTextureIDs ids[] = {{70, 80, 0}, {71, 81, 0}};
        lightmaps->SetLightmapTextureIDs(ids, 2);
        // Has to be in the job before the draw, and the null check above means no earlier snapshot
        // is overwritten. The test does not release the snapshot itself afterwards.
        job->lightmaps = lightmaps;
        DrawPreparedRenderers(job);
        EXPECT_EQ(LightmapsAtDraw(), c.seen) << "configuration " << c.configuration;
    }
}
