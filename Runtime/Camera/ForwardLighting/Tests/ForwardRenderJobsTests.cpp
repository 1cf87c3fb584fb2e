// Forward drawing of a prepared list: the pass filter, the cut into jobs with their projector
// starts, projectors drawn by the last job of an empty list, the additive lights of an object,
// and the light step that fills each object's block and light indices.
#include <gtest/gtest.h>
#include <cstring>
#include <iterator>
#include <vector>
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ForwardLighting/ForwardLightData.h"
#include "Runtime/Camera/ForwardLighting/ForwardRenderJobs.h"
#include "Runtime/Camera/ForwardLighting/Projector.h"
#include "Runtime/Camera/ForwardLighting/LightShaderData.h"
#include "Runtime/Testing/Camera/ForwardLightingTestSupport.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ShadowCache.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowBuiltins.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Graphics/Texture/TempRenderTexturePool.h"
#include "Runtime/GfxDevice/Interface/BuiltinShaderParamValues.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Testing/Shaders/MaterialTestSupport.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
using fwdtest::LightDesc;

// The table fixes which passes each path accepts. The always pass is taken with and without vertex
// lighting; the forward base pass only without it; the forward add pass only when additive is
// asked for. The two lightmapped vertex passes divide the objects by encoding: the plain one wants
// a lightmap without RGBM, the RGBM one wants both flags, so RGBM set without a lightmap selects
// neither.
TEST(ForwardPassUsable, ByPathLightmapAndMaterial)
{
    struct Case
    {
        int32_t type;
        bool lightmapped, rgbm, vertexLit, additive;
        bool usable;
    } cases[] = {
        {kPassTypeAlways, false, false, true, false, true},
        {kPassTypeVertex, false, false, true, false, true},
        {kPassTypeVertex, true, false, true, false, false},
        {kPassTypeVertexLM, true, false, true, false, true},
        {kPassTypeVertexLM, true, true, true, false, false},
        {kPassTypeVertexLMRGBM, false, true, true, false, false},
        {kPassTypeVertexLMRGBM, true, false, true, false, false},
        {kPassTypeVertexLMRGBM, true, true, true, false, true},
        {kPassTypeForwardBase, false, false, true, false, false},
        {kPassTypeForwardBase, false, false, false, false, true},
        {kPassTypeAlways, false, false, false, false, true},
        {kPassTypeForwardAdd, false, false, false, false, false},
        {kPassTypeForwardAdd, false, false, false, true, true},
        {kPassTypeVertex, false, false, false, true, false},
        {kPassTypeShadowCaster, false, false, false, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsForwardPassUsable(c.type, c.lightmapped, c.rgbm, c.vertexLit, c.additive, nullptr), c.usable)
            << "type " << c.type << " lightmapped " << c.lightmapped << " rgbm " << c.rgbm << " vertex-lit " << c.vertexLit;
}

// The expected ends follow a step of entries / jobs + 1, with the last job cut at the list's end.
// For 1000 entries in 4 jobs the step is 251, giving 251, 502, 753 and then 1000, so the last job
// holds 247. For 300 in 2 the step is 151, leaving 149. 100 entries stay in one job however many
// are asked for.
TEST(ForwardRenderJobSplit, AtLeastOneJobOfAtLeast128Entries)
{
    struct Case
    {
        uint32_t entries;
        int32_t jobs;
        std::vector<uint32_t> ends;
    } cases[] = {{0, 1, {0}}, {0, 4, {0}}, {100, 4, {100}}, {300, 1, {300}}, {300, 2, {151, 300}}, {1000, 4, {251, 502, 753, 1000}}};
    for (const Case& c : cases)
    {
        dynamic_array<ForwardRenderJobRange> jobs(kMemTempAlloc);
        SplitForwardRenderJobs(c.entries, c.jobs, jobs);
        // An assertion, not an expectation, because the loop below indexes the expected ends by
        // the actual number of jobs.
        ASSERT_EQ(jobs.size(), c.ends.size()) << c.entries << " in " << c.jobs;
        for (size_t i = 0; i < jobs.size(); ++i)
        {
            EXPECT_EQ(jobs[i].endEntry, c.ends[i]);
            // Ranges must adjoin: each job starts where the one before it ended, so no entry is
            // skipped or drawn twice.
            EXPECT_EQ(jobs[i].firstEntry, i == 0 ? 0u : c.ends[i - 1]);
            // Exactly one job carries the last flag, even for an empty list, which still yields a
            // single range from 0 to 0. Without that job nothing would draw the projectors of an
            // empty list.
            EXPECT_EQ(jobs[i].lastJob, i + 1 == jobs.size());
        }
    }
}

// Builds by hand the state that the draw jobs read. The order of calls matters: share the lights,
// add renderer nodes, bind their slots, add projector nodes, add objects, make the job, then fill
// light data and push draw records. Objects, light entries and draw records refer to each other by
// plain index, so an object's index is its place in the order of the AddObject calls.
class ForwardRenderJobTest : public materialtests::MaterialFixture
{
protected:
    void SetUp() override
    {
        MaterialFixture::SetUp();
        shared = TOVAN_NEW(CullResultsSharedData, kMemRenderer)(kMemRenderer);
        loop = CreateForwardRenderLoop(nullptr, *shared);
        using shaderruntimetests::PassDesc;
        using shaderruntimetests::SubShaderDesc;
        // The tests fetch these passes by position: pass 0 is the forward base pass and pass 1 the
        // forward add pass. Changing their order changes what the draw records point at.
        litShader = MakeShader("Lit", {}, {SubShaderDesc({PassDesc{{{"LightMode", "ForwardBase"}}, ""}, PassDesc{{{"LightMode", "ForwardAdd"}}, ""}})});
        material = MakeMaterial(litShader);
    }
    // Undoes SetUp from the top down: the light blocks and the job go before the loop the job was
    // made with, then the shared cull data, and the base fixture last because the shader and
    // material came from it.
    void TearDown() override
    {
        ReleaseForwardLightBlocks();
        ForwardPrepareJob::Release(job);
        ForwardRenderLoop::Release(loop);
        shared->lights.Release();
        CullResultsSharedData::Release(shared);
        MaterialFixture::TearDown();
    }
    // The lights as the cull results hold them: referenced, placed where their transforms put them.
    // The shared lights' grouping, for their per-object lists.
    const ActiveLights* counts = nullptr;
    void ShareLights(fwdtest::LightList& lights)
    {
        for (ActiveLight& light : lights.lights.lights)
        {
            // The caller's light list is a local that ends before TearDown, while the shared list
            // keeps the same light pointer until then, so each copied entry takes its own
            // reference.
            light.light->AddRef();
            // Column 3 of the local-to-world matrix is its translation.
            light.worldPosition = Vector3f(light.light->m_LocalToWorld.Get(0, 3), light.light->m_LocalToWorld.Get(1, 3), light.light->m_LocalToWorld.Get(2, 3));
            // Equal luminance for every light, so that the order of an object's additional lights
            // is decided by distance and not by brightness.
            light.luminance = 1.0f;
            shared->lights.lights.push_back(light);
        }
        // Only a pointer into the caller's list is kept, and MakeJob reads it, so that list must
        // still be alive when the job is made.
        counts = &lights.lights;
    }
    // Node i and slot i are pushed together, and BindSlots depends on their indices matching.
    void AddNode(const Vector3f& centre)
    {
        RenderNode node = fwdtest::MakeNode(centre);
        node.materialCount = 1;
        slots.push_back(RenderNodeMaterial{material->AcquireSharedMaterialData(), -1});
        node.materials = nullptr;
        shared->nodeQueue.GetNodeArray().push_back(node);
        // Counts every node so far as a renderer. A renderer node added after a projector node
        // would therefore pull the projector into the renderer range and break the match between
        // nodes and slots.
        shared->nodeQueue.SetRendererNodeCount(int32_t(shared->nodeQueue.GetNodeCount()));
    }
    // Points the nodes at their slots once all are added (the slot array may have moved).
    void BindSlots()
    {
        for (uint32_t i = 0; i < uint32_t(shared->nodeQueue.GetRendererNodeCount()); ++i)
            shared->nodeQueue.GetNode(i).materials = &slots[i];
    }
    // Appends without raising the renderer count, which is what keeps projector nodes behind the
    // renderers. The layer field carries the queue key here. The node stores the address of the
    // data, so the caller's ProjectorRenderData has to outlive the drawing.
    void AddProjectorNode(int32_t queueKey, ProjectorRenderData& data)
    {
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.layer = queueKey;
        node.customData = &data;
        shared->nodeQueue.GetNodeArray().push_back(node);
    }
    // Objects are zeroed first, so the fields not set here are 0. The list has to be complete
    // before MakeJob hands it to the job.
    void AddObject(uint32_t nodeIndex, int16_t queue)
    {
        ForwardRenderObject object;
        std::memset(static_cast<void*>(&object), 0, sizeof(object));
        object.shader = litShader;
        object.nodeIndex = int32_t(nodeIndex);
        object.renderQueue = queue;
        objects.push_back(object);
    }
    ForwardPrepareJob& MakeJob()
    {
        // Per-object light lists are built only when a test shared lights. They depend on the
        // nodes as well, so both must be in place by now.
        if (counts != nullptr)
            fwdtest::BuildLightLists(*shared, *counts);
        job = TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(*loop, objects);
        return *job;
    }
    // The job over one geometry-queue object per node, lit by the shared lights, each drawn with
    // the base pass.
    void MakeBaseDrawsOfEveryNode()
    {
        const uint32_t count = uint32_t(shared->nodeQueue.GetRendererNodeCount());
        for (uint32_t i = 0; i < count; ++i)
            AddObject(i, 2000);
        MakeJob();
        // The fifth field of the request is 0 here, which leaves a reaching point light as a
        // vertex light; the light step test passes 4 and gets two pixel lights. The light data is
        // filled before any draw is recorded, since a draw finds its lights through the object's
        // index.
        for (uint32_t i = 0; i < count; ++i)
            FillForwardLightData(*job, ForwardLightRequest{i, i, false, false, 0, 1.0f});
        ShaderPass* base = litShader->GetParsedForm()->GetSubShader(0).GetPass(0);
        // The pass's light mode is packed into the flags above kForwardLightModeShift and has to
        // agree with the pass the record points at.
        for (uint32_t i = 0; i < count; ++i)
            job->GetDrawRecords().push_back(ForwardDrawRecord{base, int32_t(i), uint32_t(kForwardFirstPass) | (uint32_t(kPassTypeForwardBase) << kForwardLightModeShift)});
    }
    // Queue ranges are half open: opaque covers 0 up to but not including 2501, transparent 2501
    // up to but not including 5000. A key of 2501 thus belongs to the transparent range alone.
    ForwardRenderSetup MakeSetup(bool opaque)
    {
        ForwardRenderSetup setup;
        setup.job = job;
        setup.blocks = &GetForwardLightBlocks();
        setup.queue = &shared->nodeQueue;
        setup.firstQueue = opaque ? 0 : 2501;
        setup.endQueue = opaque ? 2501 : 5000;
        return setup;
    }
    // The receiver index is held by pointer, so the caller's variable must live until the
    // projector has been drawn.
    ProjectorRenderData ProjectorDrawing(const int32_t* receiver)
    {
        ProjectorRenderData data;
        std::memset(static_cast<void*>(&data), 0, sizeof(data));
        data.sharedMaterialData = material->GetSharedMaterialData();
        data.material = material;
        data.passCount = 1;
        data.receiverCount = 1;
        data.receivers = receiver;
        return data;
    }

    CullResultsSharedData* shared = nullptr;
    ForwardRenderLoop* loop = nullptr;
    ForwardPrepareJob* job = nullptr;
    Shader* litShader = nullptr;
    Material* material = nullptr;
    dynamic_array<ForwardRenderObject> objects{kMemTempAlloc};
    std::vector<RenderNodeMaterial> slots;
};

// No object is added, so the projectors are all there is to draw. The keys sit on the edges of the
// ranges: 2000 falls in the opaque range, 2501 is the first transparent key, and 5000 is just past
// the end and is drawn by neither run.
TEST_F(ForwardRenderJobTest, AnEmptyListStillDrawsTheProjectorsOfItsQueueRange)
{
    AddNode(Vector3f(0, 0, 5));
    BindSlots();
    const int32_t receiver = 0;
    ProjectorRenderData below = ProjectorDrawing(&receiver), atStart = ProjectorDrawing(&receiver), beyond = ProjectorDrawing(&receiver);
    AddProjectorNode(2000, below);
    AddProjectorNode(2501, atStart);
    AddProjectorNode(5000, beyond);
    MakeJob();
    struct Case
    {
        bool opaque;
        size_t projectorsDrawn;
    } cases[] = {{true, 1}, {false, 1}};
    for (const Case& c : cases)
    {
        device.ClearCalls();
        RunForwardRenderJobs(MakeSetup(c.opaque), 1, GetDefaultPassContext());
        // Each projector draw saves and restores the view.
        EXPECT_EQ(device.Count("SetViewMatrix"), c.projectorsDrawn) << (c.opaque ? "opaque" : "transparent");
    }
}

// Node 0 is the renderer, so the projectors with keys 2000, 2100, 2450 and 2501 are nodes 1 to 4.
// The expected starts below are node indices, not positions among the projectors.
TEST_F(ForwardRenderJobTest, ProjectorStartsOfSeveralJobs)
{
    AddNode(Vector3f(0, 0, 5));
    BindSlots();
    const int32_t receiver = 0;
    ProjectorRenderData data = ProjectorDrawing(&receiver);
    for (int32_t key : {2000, 2100, 2450, 2501})
        AddProjectorNode(key, data);
    // Entries 0 to 149 are in queue 2000 and 150 to 299 in queue 2450. The split ends job 0 at
    // 151, so its last entry, 150, is the first of queue 2450 and the change of queue falls inside
    // job 0.
    for (int32_t i = 0; i < 300; ++i)
        AddObject(0, int16_t(i < 150 ? 2000 : 2450));
    MakeJob();
    // The records have no pass because they are never drawn here; assigning the starts needs only
    // the queue of each record's object.
    for (uint32_t i = 0; i < 300; ++i)
        job->GetDrawRecords().push_back(ForwardDrawRecord{nullptr, int32_t(i), 0});
    dynamic_array<ForwardRenderJobRange> jobs(kMemTempAlloc);
    SplitForwardRenderJobs(300, 2, jobs);
    AssignProjectorNodeStarts(MakeSetup(true), jobs);
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].firstProjectorNode, 1u);
    EXPECT_EQ(jobs[0].startQueue, 0);
    // By entry 151 the walk passed the projectors up to queue 2450.
    EXPECT_EQ(jobs[1].firstProjectorNode, 4u);
    EXPECT_EQ(jobs[1].startQueue, 2450);
}

// Seen from the object at z 5, light 1 is 2 units away, light 2 is 45 away with a range of 5, and
// light 3 is 1 away. Light 0 becomes the main light, light 2 drops out, and the others are listed
// as 3, then 1.
TEST_F(ForwardRenderJobTest, TheLightStepFillsBlocksAndLightIndices)
{
    shared->lights.hasMainLight = true;
    fwdtest::LightList lights;
    for (const LightDesc& desc : {LightDesc{.type = kLightDirectional, .direction = Vector3f(0, -1, 0)}, LightDesc{.position = Vector3f(0, 0, 7), .range = 5.0f},
                                  LightDesc{.position = Vector3f(0, 0, 50), .range = 5.0f}, LightDesc{.position = Vector3f(0, 1, 5), .range = 5.0f}})
        lights.Add(desc);
    ShareLights(lights);
    AddNode(Vector3f(0, 0, 5));
    BindSlots();
    AddObject(0, 2000);
    MakeJob();
    FillForwardLightData(*job, ForwardLightRequest{0, 0, false, false, 4, 1.0f});

    const ForwardObjectLights& recorded = job->GetObjectLights()[0];
    EXPECT_EQ(recorded.mainLight, 0);
    ASSERT_EQ(recorded.additionalCount, 2u) << "the far light cannot reach the object";
    EXPECT_EQ(job->GetAdditionalLightIndices()[recorded.firstAdditional], 3) << "the nearer light is the more important";
    EXPECT_EQ(job->GetAdditionalLightIndices()[recorded.firstAdditional + 1], 1);
    const ForwardLightsBlock* block = GetForwardLightBlocks().Find(*job, 0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->pixelLightCount, 2);
    // The block points into the shared light array rather than holding a copy, so that array must
    // not grow once light data has been filled.
    EXPECT_EQ(block->mainLight, &shared->lights.lights[0]);

    // Each pixel light of the object is drawn on its own, inside its screen rectangle.
    job->GetDrawRecords().push_back(ForwardDrawRecord{litShader->GetParsedForm()->GetSubShader(0).GetPass(1), 0,
                                                      1u | (uint32_t(kPassTypeForwardAdd) << kForwardLightModeShift)});
    // Guards the record above: its flags claim the forward add mode, which is true only if pass 1
    // was parsed as such.
    ASSERT_EQ(litShader->GetParsedForm()->GetSubShader(0).GetPass(1)->GetLightMode(), kPassTypeForwardAdd);
    device.ClearCalls();
    RunForwardRenderJobs(MakeSetup(true), 1, GetDefaultPassContext());
    // One record gives two draws, one for each of the object's two pixel lights, and each sets its
    // own rectangle.
    EXPECT_EQ(device.Count("SetScissorRect"), 2u);
}
}

namespace
{
TEST_F(ForwardRenderJobTest, QueueRangesAndTheNoShadowmaskFlag)
{
    AddNode(Vector3f(0, 0, 5));
    BindSlots();
    MakeJob();
    TextureBindingInfo bindings[2];
    const ForwardRenderSetup transparent = MakeForwardRenderSetup(*job, false, bindings);
    EXPECT_EQ(transparent.firstQueue, 2501);
    EXPECT_EQ(transparent.endQueue, 5000);
    EXPECT_TRUE(transparent.noShadowmask) << "no quality levels";

    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    SetManagerInContext(kQualitySettingsSlot, quality);
    struct Case
    {
        int32_t mode;
        bool noShadowmask;
    } cases[] = {{0, true}, {1, false}};
    for (const Case& c : cases)
    {
        // The mode is read from the current quality level when a setup is made, so a new setup is
        // built after each change. Mode 0 sets the flag, as having no quality settings does, and
        // mode 1 clears it.
        quality->GetLevelsForEditing()[size_t(quality->GetQualityLevel())].shadowmaskMode = c.mode;
        const ForwardRenderSetup opaque = MakeForwardRenderSetup(*job, true, bindings);
        EXPECT_EQ(opaque.firstQueue, 0);
        EXPECT_EQ(opaque.endQueue, 2501);
        EXPECT_EQ(opaque.noShadowmask, c.noShadowmask) << "mode " << c.mode;
    }
    // The slot is emptied before the object is destroyed, so the context never holds a pointer to
    // a destroyed manager.
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
}

// The lamp at z 30 with range 5 is 1 unit from the node at z 29 and about 25 from the other two,
// so only the third object's lights differ.
TEST_F(ForwardRenderJobTest, BaseDrawsBatchUntilTheirLightsDiffer)
{
    shared->lights.hasMainLight = true;
    fwdtest::LightList lights;
    lights.Add(LightDesc{.type = kLightDirectional, .direction = Vector3f(0, -1, 0)});
    lights.Add(LightDesc{.position = Vector3f(0, 0, 30), .range = 5.0f});
    ShareLights(lights);
    // Nodes 0 and 1 see only the sun; node 2 also the lamp, as a vertex light.
    AddNode(Vector3f(0, 0, 5));
    AddNode(Vector3f(1, 0, 5));
    AddNode(Vector3f(0, 0, 29));
    BindSlots();
    MakeBaseDrawsOfEveryNode();

    device.ClearCalls();
    ShaderPassContext& context = GetDefaultPassContext();
    RunForwardRenderJobs(MakeSetup(true), 1, context);
    // Each pass set-up is counted once, so this count is the number of batches.
    EXPECT_EQ(device.Count("AddSetPassStat"), 2u) << "the second object joins the first; the third has other lights";
    // The last set-up is the third object's: the sun as main light and the lamp per vertex.
    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    // A directional light is passed as the direction towards it, the negated light direction, with
    // w 0 to tell it from a position.
    EXPECT_EQ(fwdtest::BuiltinVector(builtins, kBuiltinVecWorldSpaceLightPos0), Vector4f(0, 1, 0, 0));
    EXPECT_EQ(fwdtest::BuiltinVector(builtins, kBuiltinVec4LightPosZ0).x, 30.0f);
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordVertexLightOn)) << "each job sets keywords in its own copy of the context";
}

// Instancing materials on a base pass: a draw is set up with the node's instancing word, less
// "may be instanced" (bit 1) for a lightmapped pass entry, and where the pass has an instancing
// variant a change of that word starts a new batch. Objects that otherwise share everything:
// words 2, 0 (lightmapped), 2, 0 give four set-ups; a pass without the variant keeps one batch.
TEST_F(ForwardRenderJobTest, BaseDrawsTakeTheNodesInstancingWordLessLightmappedEntries)
{
    // The capabilities are global and shared with other tests, so they are saved here and put back
    // at the end.
    const GraphicsCaps savedCaps = GetGraphicsCaps();
    GetGraphicsCaps().shaderCaps |= 0x800u;  // the device can instance
    shared->lights.hasMainLight = true;
    fwdtest::LightList lights;
    lights.Add(LightDesc{.type = kLightDirectional, .direction = Vector3f(0, -1, 0)});
    ShareLights(lights);
    struct Object
    {
        uint32_t word;
        bool lightmappedEntry;
    };
    // Draws 1 and 3 both end up with word 0 but do not share a set-up, because draw 2 lies between
    // them: a draw can only join the batch directly before it.
    const Object drawn[] = {{kBatchPassInstanced, false}, {kBatchPassInstanced, true}, {kBatchPassInstanced, false}, {0, false}};
    for (size_t i = 0; i < std::size(drawn); ++i)
        AddNode(Vector3f(float(i), 0, 5));
    BindSlots();
    MakeBaseDrawsOfEveryNode();
    for (uint32_t i = 0; i < uint32_t(std::size(drawn)); ++i)
    {
        // The word is set after the job was made and still takes effect, so drawing reads it from
        // the node and not from a copy in the job.
        shared->nodeQueue.GetNode(i).drawFlags = drawn[i].word;
        slots[i].sharedMaterialData->SetFlag(kMaterialDataInstancing, true);
        if (drawn[i].lightmappedEntry)
            job->GetDrawRecords()[i].flags |= kForwardLightmapped;
    }
    ShaderPass* base = litShader->GetParsedForm()->GetSubShader(0).GetPass(0);
    for (const auto& [hasVariant, setUps] : {std::pair{true, 4u}, std::pair{false, 1u}})
    {
        SCOPED_TRACE(hasVariant ? "instancing variant" : "no instancing variant");
        base->m_HasInstancingVariant = hasVariant;
        device.ClearCalls();
        RunForwardRenderJobs(MakeSetup(true), 1, GetDefaultPassContext());
        EXPECT_EQ(device.Count("AddSetPassStat"), size_t(setUps));
    }
    base->m_HasInstancingVariant = false;
    GetGraphicsCaps() = savedCaps;
}
}

namespace
{
// A receiver of the shadowed sun is drawn with the sun's shadow record; a neighbour with the same
// lights that does not receive shadows cannot join its batch.
TEST_F(ForwardRenderJobTest, ReceiversSetTheirLightsShadowsAndBreakTheBatch)
{
    // The pool has to exist before the shadow map is requested from it below.
    CreateTempRenderTexturePool();
    shared->lights.hasMainLight = true;
    fwdtest::LightList lights;
    lights.Add(LightDesc{.type = kLightDirectional, .direction = Vector3f(0, -1, 0)});
    // Must be set before ShareLights, which copies the entry; a later change to this list would
    // not reach the shared one. The shadow type and strength sit on the light object that both
    // entries point to.
    lights[0].castsShadows = true;
    lights[0].light->m_Shadows.m_Type = 1;
    lights[0].light->m_Shadows.m_Strength = 0.75f;
    ShareLights(lights);
    for (uint32_t i = 0; i < 3; ++i)
        AddNode(Vector3f(float(i), 0, 5));
    BindSlots();
    MakeBaseDrawsOfEveryNode();
    // Set by hand once the light step has filled the objects' entries. The third object is left as
    // it is, so it differs from its neighbours only in not receiving shadows.
    job->GetObjectLights()[0].receivesShadows = true;
    job->GetObjectLights()[1].receivesShadows = true;

    CachedShadowRecord record;
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    // The map is deliberately not square, so that swapping width and height in the shadow offsets
    // would show.
    record.shadowMap = GetTempRenderTexturePool()->GetTempBuffer(64, 32, kDepthFormat16, 0, kTempBufferDeferCreation, 1, 1, 0);
    ASSERT_NE(record.shadowMap, nullptr);
    // A different scale on each axis lets the check of element (1, 1) below recognise this matrix
    // by its 3.
    record.worldToShadow[0].SetScale(Vector3f(2, 3, 4));
    job->AddReceiver(0, shared->nodeQueue.GetNode(0).rendererData.worldBounds);
    // The job keeps the address of the local record, which therefore has to stay in scope while
    // the jobs run.
    job->GetMainShadowLight().cacheEntry = &record;
    device.ClearCalls();
    ShaderPassContext& context = GetDefaultPassContext();
    RunForwardRenderJobs(MakeSetup(true), 1, context);
    EXPECT_EQ(device.Count("AddSetPassStat"), 2u) << "the second receiver joins the first; the third does not receive";

    const BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    EXPECT_EQ(builtins.GetMatrix(kBuiltinMatWorldToShadow0).Get(1, 1), 3.0f);
    // The strength is 0.75, so 1 - 0.75 = 0.25 of the light remains in full shadow.
    EXPECT_FLOAT_EQ(fwdtest::BuiltinVector(builtins, kBuiltinVecLightShadowData).x, 0.25f) << "a shadowed point keeps 1 - strength";
    // The offsets are half a texel of the 64 by 32 map: 0.5 / 64 = 0.0078125 across and 0.5 / 32 =
    // 0.015625 down. The first and fourth vectors are opposite corners, with both signs reversed.
    EXPECT_EQ(fwdtest::BuiltinVector(builtins, kBuiltinVecShadowOffsets0), Vector4f(-0.5f / 64.0f, -0.5f / 32.0f, 0, 0));
    EXPECT_EQ(fwdtest::BuiltinVector(builtins, kBuiltinVecShadowOffsets0 + 3), Vector4f(0.5f / 64.0f, 0.5f / 32.0f, 0, 0));
    EXPECT_FALSE(context.keywords.IsEnabled(kKeywordShadowsDepth)) << "the job's own context carried the keywords";

    // The shadow map is handed back before the pool that owns it is deleted.
    GetTempRenderTexturePool()->ReleaseAllTempBuffers();
    DeleteTempRenderTexturePool();
}
}
