// A camera's render-loop state made through the camera hooks, and the forward loop driven the way
// the camera's render road drives it: prepared for a cull, run with its lists drawn on the
// recording device (seen through the camera events around each list), the end-of-camera image
// effects, the release at the end of the frame. Also what draw preparation does per object:
// passes, replacement shaders, lights and receivers.
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CameraRender/CameraRenderRoad.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Culling/PerObjectLightLists.h"
#include "Runtime/Camera/Environment/Skybox.h"
#include "Runtime/Camera/Environment/SkyboxMeshes.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoopState.h"
#include "Runtime/Camera/RenderLoops/ForwardPrepareJob.h"
#include "Runtime/Camera/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Testing/Graphics/SkyboxTestSupport.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/ShaderRuntime/ParsedShader.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/ShaderRuntime/Material.h"
#include "Runtime/ShaderRuntime/ShaderPassContext.h"
#include "Runtime/ShaderRuntime/SharedMaterialData.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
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

// What the step stubs, the camera's event buffers and the device saw: the steps of a render.
struct RoadLog
{
    std::vector<std::string> steps;
};
RoadLog* s_RoadLog = nullptr;

// One list as its drawing gets it: the node and flags of each record in drawing order.
struct PreparedList
{
    std::vector<int32_t> nodes;
    std::vector<uint32_t> flags;
    uint8_t jobFlags = 0;
};
void RecordEvent(int32_t event) { s_RoadLog->steps.push_back("event " + std::to_string(event)); }

void RunNoEffect(Component*, RenderTexture*, RenderTexture*) {}

// A directional light that lights only the nodes on one layer.
ActiveLight DirectionalLightOnLayer(int32_t layer, bool castsShadows)
{
    SharedLightData* data = SharedLightData::Create(kMemRenderer);
    data->m_Type = kLightDirectional;
    data->m_LocalToWorld.SetIdentity();
    data->m_WorldToLocal.SetIdentity();
    data->ComputeDerived();
    ActiveLight light;
    std::memset(static_cast<void*>(&light), 0, sizeof(light));
    light.light = data;
    light.lightType = kLightDirectional;
    light.cullingMask = 1u << uint32_t(layer);
    light.castsShadows = castsShadows;
    light.probeOcclusionLightIndex = -1;
    light.fade = 1.0f;
    light.luminance = 1.0f;
    light.listSelector = kActiveLightVisible;
    return light;
}

struct RoadNode
{
    float x;
    int32_t queue;
    Shader* shader;
    uint8_t castShadows = 1;
    bool receivesShadows = false;
    uint16_t lightmapIndex = 0xFFFF;
    int32_t layer = 0;
};

class ForwardCameraRoadTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetMainThreadId();
        CreateJobSystem(2);
        // The camera's set-up between image-effect events enables shader keywords.
        InitShaderKeywords();
        SetParsedShaderBuilder(&BuildRoadTestShader);
        madePassContext = GetDefaultPassContextPtr() == nullptr;
        if (madePassContext)
            CreateDefaultPassContext();
        s_RoadLog = &log;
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
        events.reset();
        device->answers.SetViewport = nullptr;
        ReleaseCameraRenderLoop(*camera);
        DestroyCullResults(results);
        device->answers.DrawBuffers = nullptr;
        ReleaseSkyboxMeshes();
        skyboxtest::DestroySkyboxMaterial(skybox);
        for (Shader* shader : shaders)
            DestroySingleObject(shader);
        SetParsedShaderBuilder(nullptr);
        if (madePassContext)
            DestroyDefaultPassContext();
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
        SharedMaterialData* data = material != nullptr ? material : NewMaterial(desc.shader);
        // The node's reference, which the queue drops at its clean-up.
        data->Retain();
        slots.push_back({data, desc.queue});
        RenderNode node;
        std::memset(static_cast<void*>(&node), 0, sizeof(node));
        node.rendererData.worldBounds = AABB(Vector3f(desc.x, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
        node.rendererData.sortingGroupWord = kNoSortingGroupWord;
        node.rendererData.lightmapIndex = desc.lightmapIndex;
        node.rendererData.realtimeLightmapIndex = 0xFFFF;
        node.rendererData.typeByte = uint8_t(desc.castShadows << kCastShadowsShift);
        node.rendererData.flags = desc.receivesShadows ? kReceiveShadowsBit : 0;
        node.layer = desc.layer;
        node.materialCount = 1;
        node.materials = &slots.back();
        // The lists are drawn for real: the nodes draw nothing of their own.
        node.drawCallback = [](const RenderNodeQueue&, uint32_t, const RenderNodeDrawArgs&) {};
        shared->nodeQueue.GetNodeArray().push_back(node);
        shared->nodeQueue.SetRendererNodeCount(int32_t(shared->nodeQueue.GetNodeCount()));
    }
    void InstallRecordingHooks()
    {
        events = std::make_unique<cameratest::CameraEventRecorder>(*camera, *device, &RecordEvent);
        // Only the camera's set-up sets the viewport during a render.
        device->answers.SetViewport = [](const RectInt&) { s_RoadLog->steps.push_back("setup"); };
        // The camera's Skybox component holds the sky; its draw is seen on the device as the one
        // draw of the skybox sphere (the nodes draw nothing of their own).
        skybox = skyboxtest::NewSkyboxMaterial("ForwardCameraRoadTest/Skybox");
        Skybox* component = NewObject<Skybox>();
        camera->GetGameObject().AppendComponent(component);
        component->SetMaterial(skybox);
        device->answers.DrawBuffers = [](GfxBuffer*, const VertexStreamSource* streams, int streamCount, const DrawBuffersRange*, int,
                                         VertexDeclaration*) {
            if (skyboxtest::IsSkyboxSphereDraw(streams, streamCount))
                s_RoadLog->steps.push_back("skybox");
        };
        camera->SetClearFlags(kCameraClearSkybox);
    }
    // Prepares and sorts one list of the camera's loop as its drawing does, after a render built
    // the lists.
    PreparedList PrepareList(bool opaque)
    {
        ForwardRenderLoop& loop = *GetCameraRenderLoopState(*camera)->GetLoop();
        ForwardPrepareJob* job = TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(loop, opaque ? loop.GetOpaqueObjects() : loop.GetTransparentObjects());
        job->Prepare(*results, false, false);
        dynamic_array<ForwardDrawRecord>& records = job->GetDrawRecords();
        const ForwardSortInput input = {job->GetObjects().data(), &shared->nodeQueue, loop.IsDepthFirst()};
        if (opaque)
            SortForwardOpaque(input, records.data(), uint32_t(records.size()));
        else
            SortForwardTransparent(input, records.data(), uint32_t(records.size()));
        PreparedList list;
        for (const ForwardDrawRecord& record : records)
        {
            list.nodes.push_back(job->GetObjects()[size_t(record.objectIndex)].nodeIndex);
            list.flags.push_back(record.flags);
        }
        list.jobFlags = job->GetFlags();
        ForwardPrepareJob::Release(job);
        return list;
    }

    static constexpr int32_t kRenderTypeTag = 9001;
    RoadLog log;
    bool madePassContext = false;
    std::unique_ptr<cameratest::CameraEventRecorder> events;
    Shader* onePass = nullptr;
    Shader* twoPasses = nullptr;
    std::vector<Shader*> shaders;
    Camera* camera = nullptr;
    Material* skybox = nullptr;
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

    // Each list's drawing runs between the camera's before and after events of that list: 10 and
    // 11 for the opaque list, 16 and 17 for the transparent one; each image-effect stage re-sets
    // the camera between its two events.
    EXPECT_EQ(log.steps, (std::vector<std::string>{"event 10", "event 11", "event 14", "skybox", "event 15", "event 12",
                                                   "setup", "event 13", "event 16", "event 17", "event 18", "setup", "event 19"}));
    // Queue before distance; the nearer of one queue first, the shadows-only node nowhere.
    const PreparedList opaque = PrepareList(true);
    EXPECT_EQ(opaque.nodes, (std::vector<int32_t>{0, 5, 5, 1}));
    EXPECT_EQ(PrepareList(false).nodes, (std::vector<int32_t>{2, 3}));
    ASSERT_EQ(opaque.flags.size(), 4u);
    const uint32_t kept = ~uint32_t(kForwardLightModeMask);
    EXPECT_EQ(opaque.flags[0] & kept, uint32_t(kForwardFirstPass));
    EXPECT_EQ(opaque.flags[1] & kept, uint32_t(kForwardFirstPass | kForwardSeveralPasses));
    EXPECT_EQ(opaque.flags[2] & kept, uint32_t(kForwardSeveralPasses) | 1u);
}

TEST_F(ForwardCameraRoadTest, PathTwoDrawsWhatTheLightPrePassHandsBackForward)
{
    InstallRecordingHooks();
    AddNode({10.0f, 2000, onePass});
    AddNode({5.0f, 2000, onePass});
    AddNode({10.0f, 3000, onePass});
    // Without temporary render textures the light pre-pass has no normals buffer: it hands every
    // opaque object back (after binding the camera's target), and the loop draws them between the
    // opaque list's events as the forward path does.
    for (int32_t path : {kRenderingPathForward, kRenderingPathLegacyDeferred})
    {
        SCOPED_TRACE(path);
        log.steps.clear();
        LogCapture messages;
        ASSERT_NE(PrepareCameraRenderLoop(*camera, *results), nullptr);
        RunCameraRenderLoop(*camera, path, *results, 0);
        const std::vector<std::string> opaqueEvents = {"event 10", "event 11"};
        EXPECT_NE(std::search(log.steps.begin(), log.steps.end(), opaqueEvents.begin(), opaqueEvents.end()), log.steps.end());
        EXPECT_EQ(messages.Contains("its objects are drawn forward"), path == kRenderingPathLegacyDeferred);
        EXPECT_EQ(PrepareList(true).nodes, (std::vector<int32_t>{1, 0}));
    }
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
    EXPECT_EQ(PrepareList(true).nodes, (std::vector<int32_t>{0}));
    EXPECT_EQ(PrepareList(false).nodes, (std::vector<int32_t>{2, 2}));
    const ForwardRenderObject& drawn = GetCameraRenderLoopState(*camera)->GetLoop()->GetTransparentObjects()[0];
    EXPECT_EQ(drawn.shader, replacement);
    EXPECT_EQ(drawn.subShaderIndex, 1);
}

TEST_F(ForwardCameraRoadTest, ShadowedLightsCollectTheBoundsOfTheirReceiversInRange)
{
    // Light k is the main light of the nodes on layer k; light 2 casts no shadows.
    for (int32_t layer = 0; layer < 3; ++layer)
        shared->lights.lights.push_back(DirectionalLightOnLayer(layer, layer != 2));
    // Main lights: 0, 0, 2 (casts none), 0 (does not receive), 0 (out of range), 1.
    AddNode({1.0f, 2000, onePass, 1, true});
    AddNode({-3.0f, 2000, onePass, 1, true});
    AddNode({2.0f, 2000, onePass, 1, true, 0xFFFF, 2});
    AddNode({4.0f, 2000, onePass, 1, false});
    AddNode({500.0f, 2000, onePass, 1, true});
    AddNode({6.0f, 2000, twoPasses, 1, true, 0xFFFF, 1});
    // Receivers within 100 of the origin.
    ShadowCullingInput input;
    std::memset(static_cast<void*>(&input), 0, sizeof(input));
    input.cullingSphereValid = 1;
    input.cullingSphereRadius = 100.0f;
    input.cullingSphereRadiusSquared = 100.0f * 100.0f;
    results->shadowCullingInput = &input;

    // The cull's per-object light lists, made again now that the lights and nodes are in.
    shared->lights.numDirLights = 3;
    LightListInput lists;
    lists.nodes = &shared->nodeQueue;
    lists.lights = &shared->lights;
    ScheduleLightListJobs(lists, shared->perObjectLightEntries, shared->perObjectLightOffsets, shared->perObjectLightFence);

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
    // Light 1 is the main light of node 5 only; local receivers count only where the sub-shader
    // draws additional lights, which none of these does.
    ASSERT_EQ(job->GetOtherShadowLights().size(), 1u);
    EXPECT_EQ(job->GetOtherShadowLights()[0].lightIndex, 1);
    EXPECT_EQ(job->GetOtherShadowLights()[0].receiverMin.x, 5.5f);
    EXPECT_EQ(job->GetOtherShadowLights()[0].receiverMax.x, 6.5f);
    EXPECT_EQ(job->GetObjectLights()[0].shadowFade, 1.0f);
    EXPECT_EQ(job->GetObjectLights()[2].mainLight, 2);
    ForwardPrepareJob::Release(job);
}

TEST_F(ForwardCameraRoadTest, LightsGetThePixelLightCountAndTheShadowMaskFade)
{
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    quality->SetPixelLightCount(3);
    quality->SetShadowmaskMode(1);
    SetManagerInContext(kQualitySettingsSlot, quality);
    const cameratest::ShadowMaskLightmaps shadowMaskLightmaps;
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

    struct Expected
    {
        bool lightmapped;
        float fade;
    };
    const Expected expected[] = {{true, 0.5f}, {true, 1.0f}, {false, 1.0f}};
    ForwardRenderLoop* loop = PrepareCameraRenderLoop(*camera, *results);
    ASSERT_NE(loop, nullptr);
    loop->Render(kRenderingPathForward, *results, nullptr, 0);
    for (bool needsLighting : {true, false})
    {
        SCOPED_TRACE(needsLighting);
        results->needsLighting = needsLighting;
        ForwardPrepareJob* job = TOVAN_NEW(ForwardPrepareJob, kMemTempJobAlloc)(*loop, loop->GetOpaqueObjects());
        job->Prepare(*results, false, false);
        EXPECT_EQ(job->GetPixelLightCount(), needsLighting ? 3 : 0) << "a cull without lights has no pixel lights";
        ASSERT_EQ(job->GetObjects().size(), 3u);
        for (uint32_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            EXPECT_EQ(job->GetObjects()[i].nodeIndex, int32_t(i));
            EXPECT_NEAR(job->GetObjectLights()[i].shadowFade, expected[i].fade, 1e-5f);
        }
        // Lit, every object draws its forward pass with its lightmap bit.
        if (needsLighting)
        {
            ASSERT_EQ(job->GetDrawRecords().size(), 3u);
            for (const ForwardDrawRecord& record : job->GetDrawRecords())
                EXPECT_EQ((record.flags & kForwardLightmapped) != 0, expected[record.objectIndex].lightmapped) << record.objectIndex;
        }
        ForwardPrepareJob::Release(job);
    }
    results->shadowCullingInput = nullptr;
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
}

TEST_F(ForwardCameraRoadTest, EachPassThatAppliesMakesARecord)
{
    InitShaderTags();
    // Pass 0 adds a pixel light, pass 1 only with soft vegetation, pass 2 a grab pass.
    Shader* shader = NewObject<Shader>();
    SerializedSubShader& stored = shader->GetSerializedForm()->m_SubShaders.emplace_back();
    stored.m_Passes.resize(3);
    stored.m_Passes[0].m_Tags.tags[g_ShaderTagIDs[kShaderTagLightMode]] = ShaderTagNameToID("ForwardAdd");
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
        int32_t pixelLights;
        std::vector<uint32_t> flags;
    };
    const uint32_t first = kForwardFirstPass, several = kForwardSeveralPasses, grab = kForwardNeedsScreenCopy;
    const Case cases[] = {
        {false, 4, {0u | first | several, 2u | several | grab}},
        {true, 4, {0u | first | several, 1u | several, 2u | several | grab}},
        // Without pixel lights the additive pass does not apply.
        {false, 0, {2u | first | grab}},
    };
    ASSERT_NE(PrepareCameraRenderLoop(*camera, *results), nullptr);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.softVegetation << c.pixelLights);
        quality->SetSoftVegetation(c.softVegetation);
        quality->SetPixelLightCount(c.pixelLights);
        RunCameraRenderLoop(*camera, kRenderingPathForward, *results, 0);
        const PreparedList list = PrepareList(true);
        std::vector<uint32_t> flags;
        for (uint32_t f : list.flags)
            flags.push_back(f & ~uint32_t(kForwardLightModeMask));
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(list.jobFlags, kForwardPrepareNeedsScreenCopy);
    }
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroySingleObject(quality);
}
}
