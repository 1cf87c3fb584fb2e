// The batch renderer on a recording device: runs and lone draws as the pass, the nodes' draw
// callbacks and the shader's batching restriction allow, the instancing keywords, and the
// probe-occlusion value that breaks a run only when it changes.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/RenderNodeDrawArgs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceSelection.h"
#include "Runtime/GfxDevice/Interface/RecordingGfxDevice.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
// Draws as text: "A3" a lone draw of node 3 by callback A, "A[1 2]" a run.
std::vector<std::string>& BatchDrawLog()
{
    // Built on the first call and then shared by the whole test program, so the fixture's SetUp
    // has to empty it for each test.
    static std::vector<std::string> log;
    return log;
}

// Nodes 0 and 1 with tag "A" give "A[0 1]". A run of one keeps its brackets, "A[2]", which tells
// it from the lone draw "A2" and so shows which of the two callbacks ran.
void LogRun(const char* tag, const uint32_t* nodes, uint32_t count)
{
    std::string text = std::string(tag) + "[";
    for (uint32_t i = 0; i < count; ++i)
        text += (i == 0 ? "" : " ") + std::to_string(nodes[i]);
    BatchDrawLog().push_back(text + "]");
}

// The A and B pairs differ only in the letter they log. Their addresses differ too, and that is
// what makes two nodes count as having different draw callbacks.
void DrawAloneA(const RenderNodeQueue&, uint32_t node, const RenderNodeDrawArgs&) { BatchDrawLog().push_back("A" + std::to_string(node)); }
void DrawRunA(const RenderNodeQueue&, const uint32_t* nodes, uint32_t count, const RenderNodeDrawArgs&) { LogRun("A", nodes, count); }
void DrawAloneB(const RenderNodeQueue&, uint32_t node, const RenderNodeDrawArgs&) { BatchDrawLog().push_back("B" + std::to_string(node)); }
void DrawRunB(const RenderNodeQueue&, const uint32_t* nodes, uint32_t count, const RenderNodeDrawArgs&) { LogRun("B", nodes, count); }

// The x translation of the device's world matrix when each lone draw ran.
std::vector<float>& LoneDrawMatrixX()
{
    static std::vector<float> log;
    return log;
}

// Reads the matrix back from the device and not from the node, so the log shows what was set
// before the callback ran.
void DrawAloneAtMatrix(const RenderNodeQueue&, uint32_t, const RenderNodeDrawArgs&) { LoneDrawMatrixX().push_back(GetGfxDevice().GetWorldMatrix().Get(0, 3)); }

// Keeps the winding that the odd-negative-scale switch asks for; each lone draw logs it.
class WindingDevice : public RecordingGfxDevice
{
public:
    // Keeps the last request and does not pass it on to the recording base class.
    void SetOddNegativeScale(bool odd) override { oddNegativeScale = odd; }
    bool oddNegativeScale = false;
};

std::vector<bool>& LoneDrawWinding()
{
    static std::vector<bool> log;
    return log;
}

void DrawAloneLoggingWinding(const RenderNodeQueue&, uint32_t, const RenderNodeDrawArgs&)
{
    // The cast holds only while a WindingDevice is the current device, so a test has to install
    // one before it adds nodes with this callback.
    LoneDrawWinding().push_back(static_cast<WindingDevice&>(GetGfxDevice()).oddNegativeScale);
}

// Gives each test a fresh device, queue and draw log. AddNode appends, so a node's index, which
// Add takes and the log prints, is the order in which the test added it.
class BatchRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The caps are made before the device and destroyed after it, so they exist for the
        // device's whole life.
        CreateGraphicsCapsInstance();
        // TearDown leaves the name registry in place, so only the first test to need it creates
        // it.
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        device = TOVAN_NEW(RecordingGfxDevice, kMemGfxDevice)();
        SetGfxDevice(device);
        // Drops the calls recorded so far, so that a test's counts cover its own work.
        device->ClearCalls();
        queue.reset(new RenderNodeQueue(kMemTempJobAlloc));
        BatchDrawLog().clear();
    }
    void TearDown() override
    {
        queue.reset();
        // The global device pointer is cleared before the device is deleted, so it never points at
        // freed memory.
        SetGfxDevice(nullptr);
        TOVAN_DELETE(device, kMemGfxDevice);
        DestroyGraphicsCapsInstance();
    }
    void AddNode(bool callbacksB = false, float lodFade = 0.0f)
    {
        RenderNode node;
        // With every byte zero, the fields a test does not set are equal in all nodes and cannot
        // break a run by chance: no property sheet, zero hashes, transform type 0.
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.drawCallback = callbacksB ? DrawAloneB : DrawAloneA;
        node.batchedDrawCallback = callbacksB ? DrawRunB : DrawRunA;
        node.drawFlags = 1;
        node.lodFade = lodFade;
        queue->GetNodeArray().push_back(node);
    }
    // A non-instanced pass that allows joining runs (result bit 0 set).
    static void UseJoinablePass(BatchRenderer& batch, int32_t restriction = kBatchingAllowed)
    {
        // One null pointer per instancing stage: a pass without instancing has no parameters to
        // give.
        const GpuProgramParameters* none[kInstancingStageCount] = {};
        batch.UseAppliedPass(1, false, 0, false, restriction, false, none);
    }

    RecordingGfxDevice* device = nullptr;
    std::unique_ptr<RenderNodeQueue> queue;
};

// Two ways to have no valid pass: node 0 is added before any pass is applied, node 1 after one
// whose result is -1. The log is read after Flush, so entries merely held back would show up too.
TEST_F(BatchRendererTest, EntriesWithoutAValidPassDrawNothing)
{
    AddNode();
    AddNode();
    BatchRenderer batch(*device, *queue, true, false, false);
    batch.Add({0, 0});
    const GpuProgramParameters* none[kInstancingStageCount] = {};
    batch.UseAppliedPass(-1, false, 0, false, kBatchingAllowed, false, none);
    batch.Add({1, 0});
    batch.Flush(kBatchFlushStateChange);
    EXPECT_TRUE(BatchDrawLog().empty());
}

// Node 2 changes the callbacks and sends out 0 and 1, node 4 changes them back and sends out 2 and
// 3. Node 4 is then alone at the Flush and goes through the single callback, giving "A4" and not
// "A[4]".
TEST_F(BatchRendererTest, RunsBreakAtCallbackChangesAndLoneEntriesUseTheSingleCallback)
{
    AddNode();
    AddNode();
    AddNode(true);
    AddNode(true);
    AddNode();
    BatchRenderer batch(*device, *queue, true, false, false);
    UseJoinablePass(batch);
    for (uint32_t i = 0; i < 5; ++i)
        batch.Add({i, 0});
    batch.Flush(kBatchFlushStateChange);
    EXPECT_EQ(BatchDrawLog(), (std::vector<std::string>{"A[0 1]", "B[2 3]", "A4"}));
}

// The two offsets differ from each other and from 0, so a matrix left over from the other node or
// never set would show in the log.
TEST_F(BatchRendererTest, ANodeDrawnAloneDrawsAtItsOwnWorldMatrix)
{
    const float offsets[] = {3.0f, -2.0f};
    for (float x : offsets)
    {
        AddNode();
        RenderNode& node = queue->GetNodeArray().back();
        node.drawCallback = DrawAloneAtMatrix;
        node.rendererData.worldMatrix.SetTranslate(Vector3f(x, 0.0f, 0.0f));
    }
    // SetUp empties only the draw log, so this static log has to be cleared here.
    LoneDrawMatrixX().clear();
    BatchRenderer batch(*device, *queue, true, false, false);
    // The first node alone through a pass that never joins, the second as a run of one.
    UseJoinablePass(batch, kBatchingNever);
    batch.Add({0, 0});
    UseJoinablePass(batch);
    batch.Add({1, 0});
    batch.Flush(kBatchFlushStateChange);
    EXPECT_EQ(LoneDrawMatrixX(), (std::vector<float>{3.0f, -2.0f}));
}

// A mirrored node drawn alone turns the winding round for its own draw only.
TEST_F(BatchRendererTest, ANodeDrawnAloneDrawsWithItsOwnWinding)
{
    // Type 4 is the mirrored case and 0 the plain one. The plain node sits between two mirrored
    // ones, so a winding left on after node 0 would make the second value true.
    const uint32_t transformTypes[] = {4, 0, 4};
    for (uint32_t type : transformTypes)
    {
        AddNode();
        RenderNode& node = queue->GetNodeArray().back();
        node.drawCallback = DrawAloneLoggingWinding;
        node.rendererData.transformType = type;
    }
    WindingDevice* winding = TOVAN_NEW(WindingDevice, kMemGfxDevice)();
    SetGfxDevice(winding);
    LoneDrawWinding().clear();
    {
        // The inner scope ends the batch renderer before the device it was given is deleted.
        BatchRenderer batch(*winding, *queue, true, false, false);
        UseJoinablePass(batch, kBatchingNever);
        for (uint32_t i = 0; i < 3; ++i)
            batch.Add({i, 0});
        batch.Flush(kBatchFlushStateChange);
    }
    // The fixture's device becomes current again before the other is deleted, and TearDown finds
    // the state it expects.
    SetGfxDevice(device);
    TOVAN_DELETE(winding, kMemGfxDevice);
    EXPECT_EQ(LoneDrawWinding(), (std::vector<bool>{true, false, true}));
}

// Node 2 alone has a LOD fade, 0.5. Under the fading restriction it draws by itself after the run
// of 0 and 1, and node 3 is left with no neighbour to join, hence "A3".
TEST_F(BatchRendererTest, RestrictionsDecideWhichNodesDrawAlone)
{
    struct Case
    {
        int32_t restriction;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {kBatchingAllowed, {"A[0 1 2 3]"}},
        {kBatchingNever, {"A0", "A1", "A2", "A3"}},
        {kBatchingNotWhileLODFading, {"A[0 1]", "A2", "A3"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.restriction);
        // Emptying the queue makes the node indices start at 0 again for each case.
        queue->GetNodeArray().clear();
        AddNode();
        AddNode();
        AddNode(false, 0.5f);
        AddNode();
        BatchDrawLog().clear();
        BatchRenderer batch(*device, *queue, true, false, false);
        UseJoinablePass(batch, c.restriction);
        for (uint32_t i = 0; i < 4; ++i)
            batch.Add({i, 0});
        batch.Flush(kBatchFlushStateChange);
        EXPECT_EQ(BatchDrawLog(), c.expected);
    }
}

// Result 2 has bit 0 clear, so the pass does not join runs, although both nodes share their
// callbacks and the shader's restriction allows batching.
TEST_F(BatchRendererTest, APassThatDoesNotJoinRunsDrawsEachEntryAlone)
{
    AddNode();
    AddNode();
    BatchRenderer batch(*device, *queue, true, false, false);
    const GpuProgramParameters* none[kInstancingStageCount] = {};
    batch.UseAppliedPass(2, false, 0, false, kBatchingAllowed, false, none);
    batch.Add({0, 0});
    batch.Add({1, 0});
    batch.Flush(kBatchFlushStateChange);
    EXPECT_EQ(BatchDrawLog(), (std::vector<std::string>{"A0", "A1"}));
}

// Other per-instance values join an instanced run; a sheet the instancing layout cannot take (a
// texture) breaks it, and the run it starts takes no instanceable sheet after it.
TEST_F(BatchRendererTest, InstancedRunsAskWhetherEachNewCustomSheetFitsTheLayout)
{
    ShaderPropertySheet colour(kMemTempAlloc), otherColour(kMemTempAlloc), textured(kMemTempAlloc);
    colour.SetFloat(FastPropertyName::FromName("_Glow"), 1.0f, 0);
    otherColour.SetFloat(FastPropertyName::FromName("_Glow"), 2.0f, 0);
    textured.SetTextureId(FastPropertyName::FromName("_MainTex"), 5, 2, 0);
    // The hashes are set by hand, not computed from the sheets. The two colour sheets differ in
    // values (1 and 2) but share layout 10; the textured sheet has layout 20, and a node without a
    // sheet has 0 for both.
    struct Node
    {
        ShaderPropertySheet* sheet;
        uint32_t valuesHash;
        uint32_t layoutHash;
    } nodes[] = {
        {&colour, 1, 10}, {&otherColour, 2, 10}, {&textured, 3, 20}, {&colour, 1, 10}, {&otherColour, 2, 10}, {nullptr, 0, 0},
    };
    for (const Node& n : nodes)
    {
        AddNode();
        RenderNode& node = queue->GetNodeArray().back();
        node.rendererData.customProperties = n.sheet;
        node.customPropertiesHash[0] = n.valuesHash;
        node.customPropertiesHash[1] = n.layoutHash;
    }
    BatchRenderer batch(*device, *queue, true, true, false);
    const GpuProgramParameters* none[kInstancingStageCount] = {};
    batch.UseAppliedPass(1, true, kBatchPassInstanced, false, kBatchingAllowed, false, none);
    for (uint32_t i = 0; i < 6; ++i)
        batch.Add({i, 0});
    batch.Flush(kBatchFlushStateChange);
    // Node 1 joins node 0 because only its values differ. The texture makes node 2 start a run
    // that node 3 cannot join, and node 5, without a sheet, still fits the last run. In an
    // instanced pass even the run of one goes through the run callback.
    EXPECT_EQ(BatchDrawLog(), (std::vector<std::string>{"A[0 1]", "A[2]", "A[3 4 5]"}));
    // The sheets live on the stack: the queue must not release them.
    for (RenderNode& node : queue->GetNodeArray())
        node.rendererData.customProperties = nullptr;
}

// Plain instancing needs both the instanced argument and the pass flag, while procedural
// instancing follows the flag alone. Both keywords start enabled, so the cases that expect false
// prove that the call also switches keywords off.
TEST_F(BatchRendererTest, InstancingKeywordsFollowThePassFlags)
{
    struct Case
    {
        bool instanced;
        uint32_t passFlags;
        bool instancingOn;
        bool proceduralOn;
    };
    const Case cases[] = {
        {true, kBatchPassInstanced, true, false},
        {false, kBatchPassInstanced, false, false},
        {false, kBatchPassProceduralInstancing, false, true},
        {true, kBatchPassProceduralInstancing, false, true},
        {true, 0, false, false},
    };
    for (const Case& c : cases)
    {
        ShaderPassContext context;
        context.keywords.Enable(kKeywordInstancingOn);
        context.keywords.Enable(kKeywordProceduralInstancingOn);
        SetInstancingKeywords(context, c.instanced, c.passFlags);
        EXPECT_EQ(context.keywords.IsEnabled(kKeywordInstancingOn), c.instancingOn) << c.instanced << " " << c.passFlags;
        EXPECT_EQ(context.keywords.IsEnabled(kKeywordProceduralInstancingOn), c.proceduralOn) << c.instanced << " " << c.passFlags;
    }
}

TEST_F(BatchRendererTest, ProbeOcclusionBreaksARunOnlyWhenItChanges)
{
    AddNode();
    AddNode();
    AddNode();
    BatchRenderer batch(*device, *queue, true, false, false);
    UseJoinablePass(batch);
    ProbeOcclusionSetter occlusion;
    occlusion.Init(batch);
    batch.Add({0, 0});
    // Zero equals the value in force after Init, so nothing is flushed: node 1 joins node 0 and
    // both are still pending.
    occlusion.Set(Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    batch.Add({1, 0});
    EXPECT_TRUE(BatchDrawLog().empty());
    EXPECT_EQ(batch.GetPendingCount(), 2u);

    // A different value first draws the pending run, whose entries were added under the old one,
    // and then reaches the device's builtin vectors.
    occlusion.Set(Vector4f(1.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(BatchDrawLog(), (std::vector<std::string>{"A[0 1]"}));
    EXPECT_TRUE(batch.HasPerDrawValues());
    EXPECT_FLOAT_EQ(device->GetBuiltinParamValues().vectors[kBuiltinVecProbesOcclusion][0], 1.0f);
    // The next entry takes up the waiting per-draw value: the flag goes back to false, and the
    // device has recorded at least one copied property set.
    batch.Add({2, 0});
    EXPECT_FALSE(batch.HasPerDrawValues());
    EXPECT_GE(device->Count("SetShaderPropertiesCopied"), 1u);
}
}
