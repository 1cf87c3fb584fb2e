// A camera's cull over the renderer scene's per-frame renderers: the entries and their recursion
// guard, pre-cull scripts (played by the managed-callback hook), layer cull distances, the
// replacement shader, the gathered inputs, and the camera's callbacks, velocity and image effects.
#include <gtest/gtest.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "Runtime/Testing/Graphics/CameraMessageRecorder.h"
#include "Runtime/Camera/CameraCulling.h"
#include "Runtime/Core/Modules/RealtimeGIInterface.h"
#include "Runtime/Camera/CameraMessages.h"
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCullingInputs.h"
#include "Runtime/Camera/ScriptCull.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/LOD/LODGroupWiring.h"
#include "Runtime/Graphics/PerCameraRendererScenes.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Math/Rotation.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Scene/Lightmaps/LightmapSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/Settings/TimeManager.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/ShaderRuntime/Shader.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Threads/ThreadId.h"

namespace
{
// A per-frame renderer owned by the test: the scene's clearing must not free it.
struct CameraCullTestRenderer : BaseRenderer
{
    CameraCullTestRenderer(int32_t layerValue, const Vector3f& center) : BaseRenderer(kRendererIntermediate), layer(layerValue)
    {
        // A box this small around the centre makes the distance tests come out as they would for
        // the centre point itself.
        m_Data.worldBounds = AABB(center, Vector3f(0.1f, 0.1f, 0.1f));
    }
    void DeleteRenderer() override {}
    int32_t GetLayer() const override { return layer; }
    // Without materials there is nothing to look up; the tests look at the visible indices.
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
    int32_t layer;
};

// What the pre-cull "scripts" do, run from the camera's pre-cull message.
struct PreCullScript
{
    // When this is set, innerResults must be set too, because the script dereferences it without a
    // check.
    Camera* cullAgain = nullptr;
    CullResults* innerResults = nullptr;
    bool disableCamera = false;
    // Counts OnPreCull alone, whereas methods lists every message in the order received.
    int calls = 0;
    std::vector<std::string> methods;
    // Raised by CountingRealtimeGI, which reaches this object through the static pointer.
    int giDraws = 0;
};
// The message observer is a plain function without user data, so it finds the running test's
// script through this pointer. SetUp sets it and TearDown clears it.
PreCullScript* s_PreCullScript = nullptr;

// Logs the name of every message but acts on OnPreCull alone. The call count rises before the
// nested cull, so a nested cull that got as far as its own message would leave it at 2.
void RunPreCullScript(const char* method, Camera& camera)
{
    if (s_PreCullScript != nullptr)
        s_PreCullScript->methods.push_back(method);
    if (s_PreCullScript == nullptr || std::strcmp(method, "OnPreCull") != 0)
        return;
    ++s_PreCullScript->calls;
    if (s_PreCullScript->cullAgain != nullptr)
        CullCamera(*s_PreCullScript->cullAgain, *s_PreCullScript->innerResults, 0);
    if (s_PreCullScript->disableCamera)
        camera.SetEnabled(false);
}

// Sets up one camera, one result object and the job system for each test. Renderers enter the
// scene in the order of the AddRenderer calls, and that order gives the numbers
// VisibleIntermediates returns.
class CameraCullingTest : public cameratest::CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        SetMainThreadId();
        CreateJobSystem(2);
        // Remembers whether the scene was already there, so that TearDown destroys it only if this
        // test made it.
        ownsScene = GetRendererScenePtr() == nullptr;
        if (ownsScene)
            CreateRendererScene();
        InstallCulledRendererDispatch();
        cameratest::SetCameraMessageObserver(&RunPreCullScript);
        s_PreCullScript = &script;
        camera = NewCamera();
        cameratest::AddCameraMessageRecorder(*camera);
        // With a 90 degree field of view and aspect 1 the view is as wide to each side as it is
        // deep: at depth 15 it reaches x = 15, so a renderer at x = 14 is still inside.
        camera->SetFov(90.0f);
        camera->SetAspect(1.0f);
        camera->SetFar(100.0f);
        results = CreateCullResults();
    }
    void TearDown() override
    {
        DestroyCullResults(results);
        // The scene holds plain pointers to the test's renderers. They are dropped here, before
        // the fixture's own vector frees the objects.
        GetRendererScene().Clear();
        if (ownsScene)
            DestroyRendererScene();
        // Tests install modules that live on their own stack, so the global pointers to them must
        // not outlast the test.
        SetTerrainInterface(nullptr);
        SetRealtimeGIInterface(nullptr);
        cameratest::SetCameraMessageObserver(nullptr);
        s_PreCullScript = nullptr;
        StopJobSystem();
        DestroyJobSystem();
        CameraTest::TearDown();
    }
    CameraCullTestRenderer* AddRenderer(int32_t layer, const Vector3f& center)
    {
        // The fixture owns the renderer and the scene gets its address. Growing the vector moves
        // the owning pointers but not the renderers, so addresses already in the scene stay valid.
        renderers.emplace_back(new CameraCullTestRenderer(layer, center));
        GetRendererScene().AppendNode(renderers.back().get(), kDefaultSceneCullingMask);
        return renderers.back().get();
    }
    std::vector<int32_t> VisibleIntermediates() const
    {
        // Entries are positions in the scene's list of per-frame renderers: 0 is the first one
        // added.
        const VisibleIndexList& list = results->sceneCulling.visible[kCullSourceIntermediate];
        return std::vector<int32_t>(list.indices, list.indices + list.size);
    }

    bool ownsScene = false;
    PreCullScript script;
    Camera* camera = nullptr;
    CullResults* results = nullptr;
    std::vector<std::unique_ptr<CameraCullTestRenderer>> renderers;
};

// Layer 5 ends at 20. Measured by depth, renderer 0 at 25 goes and renderer 1 at 15 stays;
// measured from the camera, renderer 1 lies at the root of 14² + 15² = 421, about 20.5, and goes
// too.
TEST_F(CameraCullingTest, LayerDistancePlanarAndSpherical)
{
    AddRenderer(5, Vector3f(0, 0, 25));
    AddRenderer(5, Vector3f(14, 0, 15));
    AddRenderer(0, Vector3f(0, 0, 25));
    // A distance of 0 sets no limit of its own for a layer: renderer 2 on layer 0 stays visible at
    // depth 25, up to the far plane at 100.
    float distances[32] = {};
    distances[5] = 20.0f;
    camera->SetLayerCullDistances(distances);

    CullCamera(*camera, *results, 0);
    ASSERT_TRUE(results->isCulled);
    EXPECT_EQ(VisibleIntermediates(), (std::vector<int32_t>{1, 2})) << "planar: only the far one of layer 5 is culled";

    camera->SetLayerCullSpherical(true);
    DestroyCullResults(results);
    results = CreateCullResults();
    CullCamera(*camera, *results, 0);
    EXPECT_EQ(VisibleIntermediates(), (std::vector<int32_t>{2})) << "spherical: (14, 0, 15) lies 20.5 away";
}

TEST_F(CameraCullingTest, RenderersOfALODGroupAreKeptOnlyForTheLevelTheCameraShows)
{
    InstallLODGroupWiring();
    // One group 10 units ahead: with field of view 90 its distance measure is 20, inside level 1
    // (levels end at 10 and 40).
    LODGroupRecord record;
    record.worldReferencePoint = Vector3f(0.0f, 0.0f, 10.0f);
    record.worldSize = 1.0f;
    record.lodCount = 2;
    record.lodDistances[0] = 10.0f;
    record.lodDistances[1] = 40.0f;
    record.cullDistance = 40.0f;
    const uint32_t group = GetLODGroupManager()->AddRecord(record);
    // Bit 0 stands for level 0 and bit 1 for level 1. The camera shows level 1, so the renderer
    // with mask 1 is dropped and the one with mask 2 stays; mask 0 marks a renderer outside any
    // group, which stays as well.
    const uint8_t nodeMasks[] = {1, 2, 0};
    for (uint8_t mask : nodeMasks)
    {
        AddRenderer(0, Vector3f(0, 0, 10));
        // Fetched again after each AddRenderer, because appending can move the node array and
        // leave an older reference dangling.
        SceneNode& node = GetRendererScene().GetIntermediateNodes()[renderers.size() - 1];
        node.SetLODGroupIndex(mask != 0 ? group : 0);
        node.lodMask = mask;
    }

    CullCamera(*camera, *results, 0);
    EXPECT_EQ(VisibleIntermediates(), (std::vector<int32_t>{1, 2}));
    // The next line indexes the masks by group, so a set too short for it has to stop the test
    // here.
    ASSERT_GT(results->lodDataSets[0].count, group);
    EXPECT_EQ(results->lodDataSets[0].masks[group], 2);
    RemoveLODGroupWiring();
}

// The outer cull sends OnPreCull, and from inside it the script culls the same camera again. That
// call logs the error and returns before sending a message of its own, so the script ran once, the
// inner result stays unculled and the outer one is complete.
TEST_F(CameraCullingTest, RecursiveCullFromPreCullIsRefusedAndTheOuterCompletes)
{
    AddRenderer(0, Vector3f(0, 0, 10));
    CullResults* inner = CreateCullResults();
    script.cullAgain = camera;
    script.innerResults = inner;
    LogCapture log;
    CullCamera(*camera, *results, 0);
    EXPECT_EQ(log.Count("Recursive culling with the same camera is not possible."), 1u);
    EXPECT_EQ(script.calls, 1);
    EXPECT_FALSE(inner->isCulled);
    EXPECT_TRUE(results->isCulled);
    EXPECT_EQ(VisibleIntermediates(), (std::vector<int32_t>{0}));
    // The guard has to be released once the outer cull ends, or every later cull of this camera
    // would be refused.
    EXPECT_FALSE(camera->IsCulling());
    DestroyCullResults(inner);
}

// The script switches the camera off during the pre-cull message, after the cull has begun. The
// ordinary cull then gives up, while the standalone cull goes on although the same script disables
// the camera again.
TEST_F(CameraCullingTest, CameraDisabledInPreCullIsCulledOnlyWhenForced)
{
    script.disableCamera = true;
    CullCamera(*camera, *results, 0);
    EXPECT_FALSE(results->isCulled);

    camera->SetEnabled(true);
    DestroyCullResults(results);
    results = CreateCullResults();
    StandaloneCullCamera(*camera, nullptr, "ignored", *results);
    EXPECT_TRUE(results->isCulled);
    // The tag name counts only together with a replacement shader; with a null shader the result
    // keeps tag 0.
    EXPECT_EQ(results->camera.replacementTag, 0);
}

TEST_F(CameraCullingTest, CameraReplacementShaderReachesTheResult)
{
    // The tag table has to exist before the name is turned into an ID, both in the cull and in the
    // expectation below.
    InitShaderTags();
    Shader* shader = NewObject<Shader>();
    camera->SetReplacementShader(PPtr<Shader>(shader), core::string("RenderType"));
    CullCamera(*camera, *results, 0);
    EXPECT_EQ(results->camera.replacementShader, shader);
    EXPECT_EQ(results->camera.replacementTag, ShaderTagNameToID("RenderType"));
    EXPECT_TRUE(results->needsLighting);
    EXPECT_NE(results->shadowCullingInput, nullptr);
    DestroySingleObject(shader);
}

namespace
{
// A lightmap's shadow-mask reference resolves when it is 9.
bool ResolveShadowMaskNine(InstanceID texture, uint32_t& gpuId)
{
    // The id is written for any texture; the return value alone says whether the reference
    // resolved.
    gpuId = uint32_t(texture);
    return texture == 9;
}
}

// Shadow-mask lightmaps are in use when the current lightmaps carry a shadow mask and the current
// quality level's shadow-mask mode is 0; the cull records the answer in its result.
TEST_F(CameraCullingTest, TheResultSaysWhetherShadowMaskLightmapsAreInUse)
{
    // The managers and lightmap services are global, so the previous ones are kept and put back at
    // the end for the tests that follow.
    Object* previousQuality = GetManagerFromContext(kQualitySettingsSlot);
    Object* previousLightmaps = GetManagerFromContext(kLightmapSettingsSlot);
    QualitySettings* quality = NewObject<QualitySettings>();
    quality->Reset();
    SetManagerInContext(kQualitySettingsSlot, quality);
    LightmapSettings* lightmaps = NewObject<LightmapSettings>();
    SetManagerInContext(kLightmapSettingsSlot, lightmaps);
    LightmapSettingsServices& services = GetLightmapSettingsServices();
    const LightmapSettingsServices savedServices = services;
    services.resolveTexture = &ResolveShadowMaskNine;

    // Only the second lightmap carries a shadow mask, its third value, so a single one with a mask
    // is enough for the set to count.
    const LightmapData withMask[] = {{1, 0, 0}, {2, 0, 9}};
    const LightmapData withoutMask[] = {{1, 0, 0}};
    struct Case
    {
        bool shadowMask;
        int32_t mode;
        bool inUse;
    };
    const Case cases[] = {{false, 0, false}, {true, 0, true}, {true, 1, false}, {false, 1, false}};
    for (const Case& c : cases)
    {
        if (c.shadowMask)
            lightmaps->SetLightmaps(withMask, 2);
        else
            lightmaps->SetLightmaps(withoutMask, 1);
        quality->SetShadowmaskMode(c.mode);
        // All cases cull into the same result object, so the flag has to be written each time: the
        // third case expects false right after the second has set it to true.
        CullCamera(*camera, *results, 0);
        EXPECT_EQ(results->camera.shadowmaskLightmaps, c.inUse) << "shadow mask " << c.shadowMask << ", mode " << c.mode;
    }

    services = savedServices;
    // The old manager goes back into its slot before the new one is destroyed, so the slot never
    // holds a deleted object.
    SetManagerInContext(kLightmapSettingsSlot, previousLightmaps);
    DestroySingleObject(lightmaps);
    SetManagerInContext(kQualitySettingsSlot, previousQuality);
    DestroySingleObject(quality);
}

// Where RecordingTerrain writes its copy. It has to point at a live record before a cull runs with
// that module installed, because the write is unchecked.
ScriptableCullingParameters* s_TerrainRecord = nullptr;
int s_TerrainStageRuns = 0;

// A terrain module that keeps the record the cull gives it.
class RecordingTerrain final : public TerrainModuleInterface
{
public:
    explicit RecordingTerrain(bool active) : m_Active(active) {}
    // Copies the whole record, so the test can compare it after the cull has returned.
    void CullTerrains(CullResults&, const ScriptableCullingParameters& parameters) override
    {
        *s_TerrainRecord = parameters;
        ++s_TerrainStageRuns;
    }
    bool HasActiveTerrains() const override { return m_Active; }

private:
    bool m_Active;
};

// The cull computes its record once from the parameters it prepared: a terrain stage with terrains
// gets the camera's whole record, one without still runs but is not given the camera's description,
// and the shadow input is the one the whole record gives in every case.
TEST_F(CameraCullingTest, TerrainStageAndShadowInputSeeTheCamerasWholeRecord)
{
    // A turned and moved camera gives angles and matrices that differ from their defaults. With no
    // rotation, the check below for zero angles would pass even if the description had been
    // computed.
    Transform& transform = *camera->GetGameObject().QueryComponent<Transform>();
    transform.SetPosition(Vector3f(1, 2, -3));
    transform.SetRotation(EulerToQuaternion(Vector3f(0.2f, 0.5f, 0.1f), kOrderZXY));
    ScriptableCullingParameters expected;
    // The record is later compared byte by byte, padding included, so both sides start from zeroed
    // memory.
    std::memset(static_cast<void*>(&expected), 0, sizeof(expected));
    ASSERT_TRUE(GetCullingParameters(*camera, expected));
    ShadowCullingInput expectedInput;
    // The reference for all three cases is filled from the camera's whole record, whichever
    // terrain module the cull runs with.
    ShadowCullingInput::Fill(expected, nullptr, 0, nullptr, 1, false, expectedInput, camera->GetFar());

    RecordingTerrain withTerrains(true);
    RecordingTerrain withoutTerrains(false);
    struct Case
    {
        const char* name;
        TerrainModuleInterface* module;
    };
    const Case cases[] = {
        {"a terrain module with active terrains", &withTerrains},
        {"a terrain module with none", &withoutTerrains},
        {"no terrain module", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ScriptableCullingParameters seen;
        std::memset(static_cast<void*>(&seen), 0, sizeof(seen));
        s_TerrainRecord = &seen;
        s_TerrainStageRuns = 0;
        SetTerrainInterface(c.module);
        // A new result for each case, so that a shadow input left from the case before cannot
        // satisfy the checks.
        DestroyCullResults(results);
        results = CreateCullResults();
        CullCamera(*camera, *results, 0);
        ASSERT_NE(results->shadowCullingInput, nullptr);
        const ShadowCullingInput& input = *results->shadowCullingInput;
        EXPECT_EQ(s_TerrainStageRuns, c.module != nullptr ? 1 : 0) << "the stage runs whenever there is a module";
        if (c.module == &withTerrains)
        {
            EXPECT_EQ(std::memcmp(&seen, &expected, sizeof(seen)), 0);
        }
        if (c.module == &withoutTerrains)
        {
            const CameraProperties& properties = seen.cameraProperties;
            EXPECT_EQ(properties.eulerAngles, Vector3f(0, 0, 0)) << "no description is computed for a stage with nothing to cull";
            // The parts that culling itself needs, the clip matrix and the cull planes, are in the
            // record even when the description is left out.
            EXPECT_EQ(std::memcmp(&properties.cameraWorldToClip, &expected.cameraProperties.cameraWorldToClip, sizeof(Matrix4x4f)), 0);
            EXPECT_EQ(std::memcmp(properties.cameraCullPlanes, expected.cameraProperties.cameraCullPlanes, sizeof(properties.cameraCullPlanes)), 0);
        }
        // Compares four matrices in one go, starting at cameraToWorld, so it relies on them lying
        // next to each other in ShadowCullingInput. The check of two matrices from
        // implicitProjection on relies on the same; a member put between them changes what is
        // compared.
        EXPECT_EQ(std::memcmp(&input.cameraToWorld, &expectedInput.cameraToWorld, 4 * sizeof(Matrix4x4f)), 0)
            << "camera, clip and culling matrices";
        EXPECT_EQ(std::memcmp(&input.implicitProjection, &expectedInput.implicitProjection, 2 * sizeof(Matrix4x4f)), 0);
        EXPECT_EQ(std::memcmp(input.cameraCullPlanes, expectedInput.cameraCullPlanes, sizeof(input.cameraCullPlanes)), 0);
        EXPECT_EQ(std::memcmp(input.shadowCullPlanes, expectedInput.shadowCullPlanes, sizeof(input.shadowCullPlanes)), 0);
        EXPECT_EQ(input.viewDir, expectedInput.viewDir);
        EXPECT_EQ(input.cameraPosition, expectedInput.cameraPosition);
        EXPECT_EQ(input.cullingSphereCenter, expectedInput.cullingSphereCenter);
        EXPECT_EQ(input.cullingSphereRadius, expectedInput.cullingSphereRadius);
        EXPECT_EQ(input.baseFarDistance, expectedInput.baseFarDistance);
        EXPECT_EQ(input.pixelHeight, expectedInput.pixelHeight);
    }
    // The pointer still names a record local to the loop, which no longer exists.
    s_TerrainRecord = nullptr;
}

// The shared scene and the camera's own scene hold one renderer each. The key's last field decides
// whether the shared one is gathered: with true its count is 0, with false it is 1.
TEST_F(CameraCullingTest, CameraOnlyKeyGathersOnlyTheCamerasOwnRenderers)
{
    AddRenderer(0, Vector3f(0, 0, 10));
    RendererScene& own = GetPerCameraRendererScenes()->GetOrCreate(camera->GetInstanceID());
    // This renderer lives on the stack, so the camera's own scene has to be cleared before the
    // test returns.
    CameraCullTestRenderer mine(0, Vector3f(0, 0, 10));
    own.AppendNode(&mine, kDefaultSceneCullingMask);

    const CameraCullingKey key = {0xFFFFFFFFu, camera->GetInstanceID(), true};
    GatherSceneCullingInputs(key, *results);
    EXPECT_EQ(results->sources.ranges[kCullSourceIntermediate].count, 0u);
    EXPECT_EQ(results->sources.ranges[kCullSourceCameraIntermediate].count, 1u);
    // The visible list gets room for exactly the renderers gathered, here one.
    EXPECT_EQ(results->sceneCulling.visible[kCullSourceCameraIntermediate].capacity, 1);

    const CameraCullingKey everything = {0xFFFFFFFFu, camera->GetInstanceID(), false};
    GatherSceneCullingInputs(everything, *results);
    EXPECT_EQ(results->sources.ranges[kCullSourceIntermediate].count, 1u);
    EXPECT_EQ(results->sources.ranges[kCullSourceStatic].count, 0u) << "no occlusion data: no static part";
    own.Clear();
    GetPerCameraRendererScenes()->RemoveScene(camera->GetInstanceID());
}

class CountingRealtimeGI final : public IRealtimeGI
{
public:
    // Counts through the fixture's script pointer without a check, so it works only while a
    // CameraCullingTest is running.
    void DrawDebugVisualisation(Camera&) override { ++s_PreCullScript->giDraws; }
};

// Without a script runtime the managed callbacks do nothing and log nothing, whatever the method;
// the camera's own messages still go.
TEST_F(CameraCullingTest, WithoutAScriptRuntimeTheManagedCallbacksDoNothing)
{
    LogCapture log;
    // The last name belongs to no callback, which covers an unknown method as well as the three
    // known ones.
    for (const char* method : {"FireOnPreCull", "FireOnPreRender", "FireOnPostRender", "FireOnNothing"})
        InvokeManagedCameraCallback(method, *camera);
    // True tells the caller that the cull may go on, and the script's count of 1 shows that the
    // camera's own OnPreCull was sent.
    EXPECT_TRUE(SendPreCullMessages(*camera, CameraCullingParameters()));
    EXPECT_EQ(script.calls, 1);
    EXPECT_TRUE(log.Entries().empty()) << log.All();
}

// The flag holds back OnPostRender but not the debug drawing: the first two calls draw twice and
// send one message. Once the camera is disabled, a call without flags leaves the count at 2, and
// the standalone flag raises it to 3.
TEST_F(CameraCullingTest, PostRenderMessagesHonourTheNoMessagesFlag)
{
    CountingRealtimeGI realtimeGI;
    SetRealtimeGIInterface(&realtimeGI);
    SendPostRenderMessages(*camera, kRenderFlagNoPostRenderMessages);
    EXPECT_TRUE(script.methods.empty());
    EXPECT_EQ(script.giDraws, 1);
    SendPostRenderMessages(*camera, 0);
    EXPECT_EQ(script.methods, (std::vector<std::string>{"OnPostRender"}));
    camera->SetEnabled(false);
    SendPostRenderMessages(*camera, 0);
    EXPECT_EQ(script.giDraws, 2) << "a disabled camera draws it only for standalone renders";
    SendPostRenderMessages(*camera, kRenderFlagStandalone);
    EXPECT_EQ(script.giDraws, 3);
}

// ---- Callbacks, velocity, image effects -----------------------------------------------------------

struct CallbackLog
{
    // The user-data numbers of the callbacks that ran, in the order they ran.
    std::vector<int> calls;
    Camera* camera = nullptr;
};
CallbackLog* s_CallbackLog = nullptr;

void RecordOne(Camera&, void* userData)
{
    // The user data carries a small number in the pointer itself and is never dereferenced.
    s_CallbackLog->calls.push_back(int(reinterpret_cast<intptr_t>(userData)));
}

// Adds and removes entries while the walk runs, which moves the array.
void GrowWhileInvoked(Camera& camera, void* userData)
{
    RecordOne(camera, userData);
    // Adds 30 entries, 10 to 39, under event 7, which is not the event being walked, and then
    // takes away entry 2, which the walk has yet to reach.
    for (intptr_t i = 10; i < 40; ++i)
        AddRenderCallback(camera, &RecordOne, reinterpret_cast<void*>(i), 7);
    RemoveRenderCallback(camera, &RecordOne, reinterpret_cast<void*>(2), 1);
}

// Six adds leave four entries, since the repeated one and the null callback are refused. Event 1
// then runs 1, 5 and 2, the last although callback 5 has just removed it; entry 3 belongs to event
// 0. Afterwards there are 4 + 30 - 1 = 33 entries.
TEST_F(CameraCullingTest, RenderCallbacksAreUniqueAndRunOverASnapshot)
{
    CallbackLog log;
    s_CallbackLog = &log;
    AddRenderCallback(*camera, &RecordOne, reinterpret_cast<void*>(1), 1);
    AddRenderCallback(*camera, &RecordOne, reinterpret_cast<void*>(1), 1);
    AddRenderCallback(*camera, nullptr, nullptr, 1);
    AddRenderCallback(*camera, &GrowWhileInvoked, reinterpret_cast<void*>(5), 1);
    AddRenderCallback(*camera, &RecordOne, reinterpret_cast<void*>(2), 1);
    AddRenderCallback(*camera, &RecordOne, reinterpret_cast<void*>(3), 0);
    EXPECT_EQ(camera->GetRenderCallbacks().size(), 4u);

    InvokeRenderCallbacks(*camera, 1);
    EXPECT_EQ(log.calls, (std::vector<int>{1, 5, 2})) << "the walk sees the entries it started with";
    EXPECT_EQ(camera->GetRenderCallbacks().size(), 33u);
    // Removing an entry that was never added changes nothing.
    RemoveRenderCallback(*camera, &RecordOne, reinterpret_cast<void*>(99), 1);
    EXPECT_EQ(camera->GetRenderCallbacks().size(), 33u);
    s_CallbackLog = nullptr;
}

TEST_F(CameraCullingTest, TwoCamerasMovingOneUnitPerFrameAtFiftyFramesReportFifty)
{
    TimeManager* time = NewObject<TimeManager>();
    SetManagerInContext(kTimeManagerSlot, time);
    // At 50 captured frames per second a frame lasts 0.02 seconds, so a move of one unit in a
    // frame is a speed of 1 / 0.02 = 50.
    time->SetCaptureFramerate(50);
    time->Update();
    time->Update();
    ASSERT_FLOAT_EQ(time->GetInverseDeltaTime(), 50.0f);
    Camera* other = NewCamera();
    // Both cameras move within the same frame, so each needs its own last position; one shared by
    // the two would give the second camera a wrong speed.
    for (Camera* moving : {camera, other})
    {
        Transform& transform = *moving->GetGameObject().QueryComponent<Transform>();
        // The first update records where the camera starts, and the second measures the move made
        // since then.
        UpdateCameraVelocity(*moving);
        transform.SetPosition(transform.GetPosition() + Vector3f(1, 0, 0));
        UpdateCameraVelocity(*moving);
        EXPECT_FLOAT_EQ(Magnitude(moving->GetVelocity()), 50.0f);
    }
    DestroySingleObject(time);
}

struct ImageEffectComponents
{
    // Never run by this test: the list needs a function to store, and only the order of its
    // entries is checked.
    static void Run(Component*, RenderTexture*, RenderTexture*) {}
};

TEST_F(CameraCullingTest, ImageEffectsRunInComponentOrder)
{
    GameObject& go = camera->GetGameObject();
    std::vector<Component*> effects;
    for (int i = 0; i < 3; ++i)
    {
        // Any component type would do here, as the list goes by the component's position on the
        // game object.
        effects.push_back(NewObject<Transform>());
        go.AppendComponent(effects.back());
    }
    // Three effect components after the Transform and the camera, added third, first, second.
    ImageEffectList list;
    for (int added : {2, 0, 1})
        list.Add(ImageEffectEntry{effects[size_t(added)], &ImageEffectComponents::Run, 0, 0});
    // The last value of 1 marks the entry as opaque. The component is already listed, so it
    // changes lists and is not held twice.
    list.Add(ImageEffectEntry{effects[0], &ImageEffectComponents::Run, 0, 1});
    ASSERT_EQ(list.GetOthers().size(), 2u) << "adding again moves the entry to the opaque list";
    EXPECT_EQ(list.GetOthers()[0].component, effects[1]);
    EXPECT_EQ(list.GetOthers()[1].component, effects[2]);
    ASSERT_EQ(list.GetOpaque().size(), 1u);
    // The entry is removed although its opaque value is 0 here and was 1 when added, so removal
    // does not depend on that value.
    list.Remove(ImageEffectEntry{effects[0], &ImageEffectComponents::Run, 0, 0});
    EXPECT_TRUE(list.GetOpaque().empty());
    // Added last but first in the list again: the position on the game object decides, not the
    // time of adding.
    list.Add(ImageEffectEntry{effects[0], &ImageEffectComponents::Run, 0, 0});
    EXPECT_EQ(list.GetOthers()[0].component, effects[0]);
}
}
