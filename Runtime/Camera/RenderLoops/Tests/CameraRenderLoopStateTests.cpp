// A camera's render-loop state made through the camera hooks, and the forward loop driven the way
// the camera's render road drives it: prepared for a cull, run with a drawing stub that waits for
// each list's sort job, the end-of-camera image effects, the release at the end of the frame.
// Also what draw preparation does per object: passes, replacement shaders, lights and receivers.
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoopState.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Player/Settings/QualitySettings.h"
#include "Runtime/Shaders/Runtime/ParsedShader.h"
#include "Runtime/Shaders/Runtime/Shader.h"
#include "Runtime/Shaders/Runtime/SharedMaterialData.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// One runtime sub-shader per stored one, with its tags and as many plain passes.
ParsedShader* BuildRoadTestShader(SerializedShader& serialized, dynamic_array<PPtr<Shader>>&, bool, Shader*)
{
    ParsedShader* parsed = TOVAN_NEW(ParsedShader, kMemShader)();
    for (const SerializedSubShader& stored : serialized.m_SubShaders)
    {
        SubShader* subShader = TOVAN_NEW(SubShader, kMemShader)();
        subShader->m_Tags = stored.m_Tags;
        for (const SerializedPass& storedPass : stored.m_Passes)
        {
            ShaderPass* pass = TOVAN_NEW(ShaderPass, kMemShader)(storedPass.m_Type == kSerializedPassGrab ? kShaderPassGrab : kShaderPassNormal);
            pass->m_Tags = storedPass.m_Tags;
            pass->ParseLightModeAndFlags();
            subShader->AppendPass(pass);
        }
        parsed->AppendSubShader(subShader);
    }
    return parsed;
}

// What the stubs saw: the steps of a render, and per drawn list the node of each record.
struct RoadLog
{
    std::vector<std::string> steps;
    std::vector<int32_t> opaqueNodes, transparentNodes;
    std::vector<uint32_t> opaqueFlags;
    std::vector<const RenderNodeQueue*> eventQueues;
    uint8_t opaqueJobFlags = 0;
};
RoadLog* s_RoadLog = nullptr;

void RecordDrawnList(ForwardPrepareJob& job, const JobFence& sortFence, const ForwardDrawOptions& options)
{
    WaitForJobFence(sortFence);
    s_RoadLog->steps.push_back(options.opaque ? "opaque" : "transparent");
    std::vector<int32_t>& nodes = options.opaque ? s_RoadLog->opaqueNodes : s_RoadLog->transparentNodes;
    for (const ForwardDrawRecord& record : job.GetDrawRecords())
    {
        nodes.push_back(job.GetObjects()[size_t(record.objectIndex)].nodeIndex);
        if (options.opaque)
            s_RoadLog->opaqueFlags.push_back(record.flags);
    }
    if (options.opaque)
        s_RoadLog->opaqueJobFlags = job.GetFlags();
}

bool SkipPassZero(const ForwardRenderObject&, uint32_t, ShaderPass&, int32_t passIndex)
{
    return passIndex != 0;
}
void RecordSkybox(Camera*) { s_RoadLog->steps.push_back("skybox"); }
void RecordMotionVectors(Camera*) { s_RoadLog->steps.push_back("motion vectors"); }
void RecordHalos(CullResults&, Camera*) { s_RoadLog->steps.push_back("halos"); }
void RecordEvent(Camera*, int32_t event, RenderNodeQueue& queue)
{
    s_RoadLog->steps.push_back("event " + std::to_string(event));
    s_RoadLog->eventQueues.push_back(&queue);
}
void RecordOpaqueEffects(Camera*) { s_RoadLog->steps.push_back("opaque effects"); }
void RecordOtherEffects(Camera*) { s_RoadLog->steps.push_back("other effects"); }
void RecordSetup(Camera*) { s_RoadLog->steps.push_back("setup"); }

void RunNoEffect(Component*, RenderTexture*, RenderTexture*) {}

// Lights by node: node k's main light is s_MainLights[k], and light 1 is an additional light of
// every node.
std::vector<int32_t> s_MainLights;
void FillTableLights(ForwardPrepareJob& job, const ForwardLightRequest& request)
{
    ForwardObjectLights& lights = job.GetObjectLights()[request.objectIndex];
    lights.mainLight = s_MainLights[request.nodeIndex];
    lights.firstAdditional = uint32_t(job.GetAdditionalLightIndices().size());
    job.GetAdditionalLightIndices().push_back(1);
    lights.additionalCount = 1;
}

std::vector<ForwardLightRequest> s_LightRequests;
void RecordLightRequest(ForwardPrepareJob&, const ForwardLightRequest& request)
{
    s_LightRequests.push_back(request);
}
bool LightmapsWithShadowMask() { return true; }

struct RoadNode
{
    float x;
    int32_t queue;
    Shader* shader;
    uint8_t castShadows = 1;
    bool receivesShadows = false;
    uint16_t lightmapIndex = 0xFFFF;
};

class ForwardCameraRoadTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetMainThreadId();
        CreateJobSystem(2);
        SetParsedShaderBuilder(&BuildRoadTestShader);
        GetForwardRenderLoopHooks() = ForwardRenderLoopHooks();
        s_RoadLog = &log;
        s_MainLights.clear();
        slots.reserve(64);
        onePass = NewShader({{1, 0}});
        twoPasses = NewShader({{2, 0}});
        camera = NewCamera();
        results = CreateCullResults();
        results->needsLighting = true;
        shared = &results->GetOrCreateSharedData();
    }
    void TearDown() override
    {
        ReleaseCameraRenderLoop(*camera);
        DestroyCullResults(results);
        GetForwardRenderLoopHooks() = ForwardRenderLoopHooks();
        for (Shader* shader : shaders)
            DestroySingleObject(shader);
        SetParsedShaderBuilder(nullptr);
        s_RoadLog = nullptr;
        StopJobSystem();
        DestroyJobSystem();
        CameraTest::TearDown();
    }
    // One stored sub-shader per entry: {pass count, "RenderType" value id (0 none)}.
    Shader* NewShader(std::vector<std::pair<int, int32_t>> subShaders)
    {
        Shader* shader = NewObject<Shader>();
        for (const std::pair<int, int32_t>& entry : subShaders)
        {
            SerializedSubShader& stored = shader->GetSerializedForm()->m_SubShaders.emplace_back();
            for (int i = 0; i < entry.first; ++i)
                stored.m_Passes.emplace_back();
            if (entry.second != 0)
                stored.m_Tags.tags[kRenderTypeTag] = entry.second;
        }
        shader->AwakeFromLoadThreaded();
        shader->AwakeFromLoad(kDidLoadFromDisk);
        shaders.push_back(shader);
        return shader;
    }
    SharedMaterialData* NewMaterial(Shader* shader)
    {
        materials.emplace_back(new SharedMaterialData(kMemRenderer));
        materials.back()->m_BuiltForShader = shader;
        materials.back()->m_OwnerInstanceID = InstanceID(int32_t(materials.size()));
        return materials.back().get();
    }
    void AddNode(const RoadNode& desc, SharedMaterialData* material = nullptr)
    {
        slots.push_back({material != nullptr ? material : NewMaterial(desc.shader), desc.queue});
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.worldBounds = AABB(Vector3f(desc.x, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.sortingGroupWord = kNoSortingGroupWord;
        node.rendererData.lightmapIndex = desc.lightmapIndex;
        node.rendererData.realtimeLightmapIndex = 0xFFFF;
        node.rendererData.typeByte = uint8_t(desc.castShadows << kCastShadowsShift);
        node.rendererData.flags = desc.receivesShadows ? kReceiveShadowsBit : 0;
        node.materialCount = 1;
        node.materials = &slots.back();
        shared->nodeQueue.GetNodeArray().push_back(node);
    }
    void InstallRecordingHooks()
    {
        ForwardRenderLoopHooks& hooks = GetForwardRenderLoopHooks();
        hooks.drawList = RecordDrawnList;
        hooks.renderSkybox = RecordSkybox;
        hooks.renderMotionVectors = RecordMotionVectors;
        hooks.renderHalos = RecordHalos;
        hooks.runCameraEvent = RecordEvent;
        hooks.renderOpaqueImageEffects = RecordOpaqueEffects;
        hooks.renderOtherImageEffects = RecordOtherEffects;
        hooks.setupCameraRender = RecordSetup;
    }

    static constexpr int32_t kRenderTypeTag = 9001;
    RoadLog log;
    Shader* onePass = nullptr;
    Shader* twoPasses = nullptr;
    std::vector<Shader*> shaders;
    Camera* camera = nullptr;
    CullResults* results = nullptr;
    CullResultsSharedData* shared = nullptr;
    std::vector<std::unique_ptr<SharedMaterialData>> materials;
    std::vector<RenderNodeMaterial> slots;
};

TEST_F(ForwardCameraRoadTest, TheCameraStateHoldsTheImageEffectsAndTheLoop)
{
    CameraRenderLoopState* state = GetCameraRenderLoopState(*camera);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->GetCamera(), camera);
    AddImageEffect(*camera, ImageEffectEntry{camera, &RunNoEffect, 0, 1});
    EXPECT_EQ(GetImageEffects(*camera), &state->GetImageEffects());
    EXPECT_EQ(state->GetImageEffects().GetOpaque().size(), 1u);
    EXPECT_TRUE(HasImageEffects(*camera));

    ForwardRenderLoop* loop = PrepareCameraRenderLoop(*camera, *results);
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(state->GetLoop(), loop);
    EXPECT_EQ(loop->GetOwner(), state);
    // A second render of the frame replaces the loop; the end of the frame drops it.
    ForwardRenderLoop* second = PrepareCameraRenderLoop(*camera, *results);
    EXPECT_EQ(state->GetLoop(), second);
    ReleaseCameraRenderLoop(*camera);
    EXPECT_EQ(state->GetLoop(), nullptr);
}

TEST_F(ForwardCameraRoadTest, TheRoadDrawsBothListsInOrderAroundTheOpaqueSteps)
{
    InstallRecordingHooks();
    AddNode({10.0f, 2000, onePass});  // 0: opaque, far
    AddNode({5.0f, 2500, onePass});   // 1: opaque (the last opaque queue), near
    AddNode({10.0f, 2501, onePass});  // 2: transparent (the first transparent queue), far
    AddNode({5.0f, 3000, onePass});   // 3: transparent, near
    AddNode({1.0f, 2000, onePass, 3}); // 4: shadows only
    AddNode({20.0f, 2000, twoPasses}); // 5: two passes

    ASSERT_NE(PrepareCameraRenderLoop(*camera, *results), nullptr);
    RunCameraRenderLoop(*camera, kRenderingPathForward, *results, 0);
    RenderCameraImageEffects(*GetCameraRenderLoopState(*camera), false);

    EXPECT_EQ(log.steps, (std::vector<std::string>{"opaque", "skybox", "motion vectors", "halos", "event 12", "opaque effects", "setup", "event 13",
                                                   "transparent", "event 18", "other effects", "setup", "event 19"}));
    // Command buffers add nodes to the queue they get: never the one the sort jobs read.
    for (const RenderNodeQueue* queue : log.eventQueues)
        EXPECT_NE(queue, &shared->nodeQueue);
    // Queue before distance; the nearer of one queue first, the shadows-only node nowhere.
    EXPECT_EQ(log.opaqueNodes, (std::vector<int32_t>{0, 5, 5, 1}));
    EXPECT_EQ(log.transparentNodes, (std::vector<int32_t>{2, 3}));
    ASSERT_EQ(log.opaqueFlags.size(), 4u);
    const uint32_t kept = ~uint32_t(kForwardLightModeMask);
    EXPECT_EQ(log.opaqueFlags[0] & kept, uint32_t(kForwardFirstPass));
    EXPECT_EQ(log.opaqueFlags[1] & kept, uint32_t(kForwardFirstPass | kForwardSeveralPasses));
    EXPECT_EQ(log.opaqueFlags[2] & kept, uint32_t(kForwardSeveralPasses) | 1u);
}

TEST_F(ForwardCameraRoadTest, AReplacementShaderDrawsTheSlotsWhoseTagItHas)
{
    InstallRecordingHooks();
    const int32_t opaqueType = 7, transparentType = 8, otherType = 9;
    Shader* replacement = NewShader({{1, opaqueType}, {2, transparentType}});
    Shader* opaqueTagged = NewShader({{1, opaqueType}});
    Shader* untagged = NewShader({{1, 0}});
    AddNode({1.0f, 2000, opaqueTagged});
    AddNode({2.0f, 2000, untagged});
    SharedMaterialData* overridden = NewMaterial(untagged);
    overridden->SetOverrideTag(kRenderTypeTag, transparentType);
    AddNode({3.0f, 3000, untagged}, overridden);
    SharedMaterialData* unmatched = NewMaterial(opaqueTagged);
    unmatched->SetOverrideTag(kRenderTypeTag, otherType);
    AddNode({4.0f, 2000, opaqueTagged}, unmatched);
    results->camera.replacementShader = replacement;
    results->camera.replacementTag = kRenderTypeTag;

    ASSERT_NE(PrepareCameraRenderLoop(*camera, *results), nullptr);
    RunCameraRenderLoop(*camera, kRenderingPathForward, *results, 0);
    // Node 0 by its shader's tag, node 2 by its material's override with the second sub-shader's
    // two passes; node 1 has no value of the tag and node 3 a value the replacement lacks.
    EXPECT_EQ(log.opaqueNodes, (std::vector<int32_t>{0}));
    EXPECT_EQ(log.transparentNodes, (std::vector<int32_t>{2, 2}));
    const ForwardRenderObject& drawn = GetCameraRenderLoopState(*camera)->GetLoop()->GetTransparentObjects()[0];
    EXPECT_EQ(drawn.shader, replacement);
    EXPECT_EQ(drawn.subShaderIndex, 1);
}

TEST_F(ForwardCameraRoadTest, ShadowedLightsCollectTheBoundsOfTheirReceiversInRange)
{
    GetForwardRenderLoopHooks().fillLightData = FillTableLights;
    for (bool castsShadows : {true, true, false})
    {
        ActiveLight light;
        std::memset(static_cast<void*>(&light), 0, sizeof(light));
        light.castsShadows = castsShadows;
        shared->lights.lights.push_back(light);
    }
    // Main lights: 0, 0, 2 (casts none), 0 (does not receive), 0 (out of range), 1.
    s_MainLights = {0, 0, 2, 0, 0, 1};
    AddNode({1.0f, 2000, onePass, 1, true});
    AddNode({-3.0f, 2000, onePass, 1, true});
    AddNode({2.0f, 2000, onePass, 1, true});
    AddNode({4.0f, 2000, onePass, 1, false});
    AddNode({500.0f, 2000, onePass, 1, true});
    AddNode({6.0f, 2000, twoPasses, 1, true});
    // Receivers within 100 of the origin.
    ShadowCullingInput input;
    std::memset(static_cast<void*>(&input), 0, sizeof(input));
    input.cullingSphereValid = 1;
    input.cullingSphereRadius = 100.0f;
    input.cullingSphereRadiusSquared = 100.0f * 100.0f;
    results->shadowCullingInput = &input;

    ForwardRenderLoop* loop = PrepareCameraRenderLoop(*camera, *results);
    ASSERT_NE(loop, nullptr);
    // The render copies the shadow culling input and builds the lists.
    loop->Render(kRenderingPathForward, *results, nullptr, 0);
    ForwardPrepareJob* job = TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(*loop, loop->GetOpaqueObjects());
    job->Prepare(*results, true, true);
    results->shadowCullingInput = nullptr;

    const ForwardShadowedLight& main = job->GetMainShadowLight();
    EXPECT_EQ(main.lightIndex, 0);
    EXPECT_EQ(main.receiverMin.x, -3.5f);
    EXPECT_EQ(main.receiverMax.x, 1.5f);
    // Light 1 is the main light of node 5 and an additional light of the others; local receivers
    // count only where the sub-shader draws additional lights, which none of these does.
    ASSERT_EQ(job->GetOtherShadowLights().size(), 1u);
    EXPECT_EQ(job->GetOtherShadowLights()[0].lightIndex, 1);
    EXPECT_EQ(job->GetOtherShadowLights()[0].receiverMin.x, 5.5f);
    EXPECT_EQ(job->GetOtherShadowLights()[0].receiverMax.x, 6.5f);
    EXPECT_EQ(job->GetObjectLights()[0].shadowFade, 1.0f);
    ForwardPrepareJob::Release(job);
}

TEST_F(ForwardCameraRoadTest, LightRequestsCarryThePixelLightCountAndTheShadowMaskFade)
{
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    quality->SetPixelLightCount(3);
    quality->SetShadowmaskMode(1);
    SetManagerInContext(kQualitySettingsSlot, quality);
    GetForwardRenderLoopHooks().fillLightData = RecordLightRequest;
    GetForwardRenderLoopHooks().lightmapsUseShadowMask = LightmapsWithShadowMask;
    s_LightRequests.clear();
    // Realtime shadows fade out over the last fifth of 100: half way at 90.
    AddNode({90.0f, 2000, onePass, 1, false, 0});
    AddNode({10.0f, 2000, onePass, 1, false, 0});
    AddNode({90.0f, 2000, onePass, 1, false, 0xFFFF});
    ShadowCullingInput input;
    std::memset(static_cast<void*>(&input), 0, sizeof(input));
    input.cullingSphereValid = 1;
    input.cullingSphereRadius = 100.0f;
    input.cullingSphereRadiusSquared = 100.0f * 100.0f;
    input.shadowDistance = 100.0f;
    input.cameraFar = 1000.0f;
    results->shadowCullingInput = &input;

    ASSERT_NE(PrepareCameraRenderLoop(*camera, *results), nullptr);
    RunCameraRenderLoop(*camera, kRenderingPathForward, *results, 0);
    results->needsLighting = false;
    RunCameraRenderLoop(*camera, kRenderingPathForward, *results, 0);
    results->shadowCullingInput = nullptr;
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);

    struct Expected
    {
        bool lightmapped;
        float fade;
    };
    const Expected expected[] = {{true, 0.5f}, {true, 1.0f}, {false, 1.0f}};
    ASSERT_EQ(s_LightRequests.size(), 6u);
    for (uint32_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const ForwardLightRequest& request = s_LightRequests[i];
        EXPECT_EQ(request.nodeIndex, i);
        EXPECT_EQ(request.lightmapped, expected[i].lightmapped);
        EXPECT_NEAR(request.shadowFade, expected[i].fade, 1e-5f);
        EXPECT_EQ(request.pixelLightCount, 3);
        EXPECT_EQ(s_LightRequests[i + 3].pixelLightCount, 0) << "a cull without lights has no pixel lights";
    }
}

TEST_F(ForwardCameraRoadTest, EachPassThatAppliesMakesARecord)
{
    InitShaderTags();
    // Pass 0 plain, pass 1 only with soft vegetation, pass 2 a grab pass.
    Shader* shader = NewObject<Shader>();
    SerializedSubShader& stored = shader->GetSerializedForm()->m_SubShaders.emplace_back();
    stored.m_Passes.resize(3);
    stored.m_Passes[1].m_Tags.tags[g_ShaderTagIDs[kShaderTagRequireOptions]] = ShaderTagNameToID("SoftVegetation");
    stored.m_Passes[2].m_Type = kSerializedPassGrab;
    shader->AwakeFromLoadThreaded();
    shader->AwakeFromLoad(kDidLoadFromDisk);
    shaders.push_back(shader);
    AddNode({1.0f, 2000, shader});
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    SetManagerInContext(kQualitySettingsSlot, quality);
    InstallRecordingHooks();

    struct Case
    {
        bool softVegetation;
        bool skipPassZero;
        std::vector<uint32_t> flags;
    };
    const uint32_t first = kForwardFirstPass, several = kForwardSeveralPasses, grab = kForwardNeedsScreenCopy;
    const Case cases[] = {
        {false, false, {0u | first | several, 2u | several | grab}},
        {true, false, {0u | first | several, 1u | several, 2u | several | grab}},
        {false, true, {2u | first | grab}},
    };
    ASSERT_NE(PrepareCameraRenderLoop(*camera, *results), nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.softVegetation << c.skipPassZero);
        quality->SetSoftVegetation(c.softVegetation);
        GetForwardRenderLoopHooks().passApplies = c.skipPassZero ? SkipPassZero : nullptr;
        log.opaqueFlags.clear();
        RunCameraRenderLoop(*camera, kRenderingPathForward, *results, 0);
        std::vector<uint32_t> flags;
        for (uint32_t f : log.opaqueFlags)
            flags.push_back(f & ~uint32_t(kForwardLightModeMask));
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(log.opaqueJobFlags, kForwardPrepareNeedsScreenCopy);
    }
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
}
}
