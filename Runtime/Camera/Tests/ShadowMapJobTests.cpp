// A light's shadow map record: sizes, layouts and cascades taken from the light, the settings
// and the device; the casters' render nodes and their renderer types' callbacks; no record (and,
// where it is known early, no callback either) for every reason that gives none; the record's
// references; and the script's shadow support query.
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Camera/CulledRendererDispatch.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodePrepare.h"
#include "Runtime/Camera/ShadowMapJob.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Geometry/MinMaxAABB.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Testing/Graphics/CameraTestSupport.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

namespace
{
// The renderer type decides which registered callbacks see it, so it has to match the type the
// fixture registers for. It has no materials, as the tests look only at which renderers arrive.
struct ShadowJobTestRenderer : BaseRenderer
{
    ShadowJobTestRenderer() : BaseRenderer(kRendererIntermediate) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

// Every caster gets a bare node.
void ShadowJobTestFill(RenderNodePrepareContext& context)
{
    // One node is written per call and both cursors move on by one. The renderer has to be read
    // before currentIndex advances, or the node would name the next caster.
    RenderNode& node = context.nodes[context.outputNodeIndex++];
    std::memset(static_cast<void*>(&node), 0, sizeof(node));
    node.renderer = context.GetRenderer(context.currentIndex);
    ++context.currentIndex;
}

struct ShadowJobCalls
{
    int cullingOutputs = 0;
    std::vector<BaseRenderer*> typeRenderers;
    Matrix4x4f typeMatrix;
};
// The callbacks are plain functions with no pointer to the fixture, so what they see goes into
// this global. SetDefaults clears it, which keeps one case's calls out of the next.
ShadowJobCalls s_ShadowJobCalls;

void CountShadowCullingOutput(const CullingContext&, CullResults&)
{
    ++s_ShadowJobCalls.cullingOutputs;
}

// Renderers add up over several calls, while the matrix is that of the last call.
void RecordShadowCasterTypes(VisibleRendererList* renderers, uint32_t count, const CullingContext& context, const CullingParameters&)
{
    for (uint32_t i = 0; i < count; ++i)
        s_ShadowJobCalls.typeRenderers.push_back(renderers[i].renderer);
    s_ShadowJobCalls.typeMatrix = context.cullingMatrix;
}

class ShadowMapJobTest : public JobSystemFixture
{
public:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        // Callbacks left over from elsewhere would mix with the test's own, so the table is
        // emptied before registering and again in TearDown.
        ClearRenderNodeCallbacks();
        RegisterRenderNodeCallbacks(kRendererIntermediate, &ShadowJobTestFill, &ShadowJobTestFill, nullptr, nullptr);
        GetGlobalCallbacks().didCullScene.Register(&CountShadowCullingOutput);
        GetGlobalCallbacks().visibleRenderersOfType[kRendererIntermediate].Register(&RecordShadowCasterTypes);

        std::memset(static_cast<void*>(&input), 0, sizeof(input));
        input.pixelWidth = 1920.0f;
        input.pixelHeight = 1080.0f;
        input.cameraNear = 0.3f;
        input.shadowDistance = 150.0f;
        input.implicitProjection.SetPerspective(60.0f, 1.5f, 0.3f, 1000.0f);
        cull = CreateCullResults();
        // The results only point to the fixture's input, so a test can change input after this and
        // the next Prepare sees it.
        cull->shadowCullingInput = &input;

        for (int32_t i = 0; i < 3; ++i)
        {
            nodes.push_back(SceneNode::Make(&renderers[i], 0));
            bounds.push_back(AABB(Vector3f(float(i), 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f)));
        }
        // The range holds raw pointers into the two vectors, so it is set after the last
        // push_back, which could still move their storage.
        cull->sources.ranges[kCullSourceDynamic] = CullingSceneView{nodes.data(), bounds.data(), 3};
        cull->shadowCasters.resize_initialized(1);
        VisibleIndexList& casters = cull->shadowCasters[0].casters.visible[kCullSourceDynamic];
        // There is room for all three nodes, but only 0 and 2 are listed. The gap shows whether
        // the list's indices are followed rather than the first nodes taken. SetDefaults sets the
        // list's size to 2.
        casters.Init(3);
        casters.indices[0] = 0;
        casters.indices[1] = 2;

        lightData = SharedLightData::Create(kMemDefault);
        SetDefaults();
    }
    // What the cases change, back to a directional light with two visible casters.
    void SetDefaults()
    {
        // The input and the light's m_Shadows are not reset here. A test that changes those has to
        // set them for each of its cases.
        s_ShadowJobCalls = ShadowJobCalls();
        cull->shadowCasters[0].casters.visible[kCullSourceDynamic].size = 2;
        lightData->m_Type = kLightDirectional;
        lightData->m_LocalToWorld.SetIdentity();
        // The z offset of 5 is a mark by which a test can recognise this matrix when it reaches
        // the renderer type's callback.
        lightData->m_WorldToLocal.SetTranslate(Vector3f(0.0f, 0.0f, 5.0f));
        light = ActiveLight();
        light.light = lightData;
        light.shadowCasterIndex = 0;
        light.screenRect[0] = Rectf(0.0f, 0.0f, 1.0f, 1.0f);

        receivers = MinMaxAABB(Vector3f(-1.0f, -1.0f, -1.0f), Vector3f(1.0f, 1.0f, 1.0f));
        settings = ShadowMapSettings();
        settings.device.videoMemoryMB = 1024.0f;
        // A point light's map needs this format; without it no record is made for one.
        settings.device.renderable[kShadowMapFormatRGHalf] = true;
        settings.tierUsesCascades = true;
        settings.qualityShadowCascades = 4;
        settings.qualityShadowResolution = 3;
        settings.qualityCascade4Split = Vector3f(0.067f, 0.2f, 0.467f);
    }
    void TearDown() override
    {
        // The input is a member of the fixture and not owned by the results, so the pointer is
        // taken away before they are destroyed.
        cull->shadowCullingInput = nullptr;
        DestroyCullResults(cull);
        lightData->Release();
        // The global callbacks outlive the fixture, so anything left registered would also run in
        // later tests.
        GetGlobalCallbacks().didCullScene.Unregister(&CountShadowCullingOutput);
        GetGlobalCallbacks().visibleRenderersOfType[kRendererIntermediate].Unregister(&RecordShadowCasterTypes);
        ClearRenderNodeCallbacks();
        JobSystemFixture::TearDown();
    }
    // The caller owns one reference to the returned record and has to release it; null means that
    // there is no shadow map. The record keeps the pointer to receivers, not a copy, so the bounds
    // must outlive it.
    ShadowMapJob* Prepare() { return PrepareShadowMapJob(*cull, light, &receivers, settings); }

    ShadowCullingInput input;
    CullResults* cull = nullptr;
    ShadowJobTestRenderer renderers[3];
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    SharedLightData* lightData = nullptr;
    ActiveLight light;
    MinMaxAABB receivers;
    ShadowMapSettings settings;
};

TEST_F(ShadowMapJobTest, DirectionalLightGetsARecordOfItsCasters)
{
    settings.qualityShadowProjection = 1;
    settings.tierPrefers32BitShadowMaps = true;
    settings.deviceReversedDepth = true;
    ShadowMapJob* job = Prepare();
    ASSERT_NE(job, nullptr);
    // The caster collection runs on the record's fence.
    ASSERT_FALSE(job->collectionFence.IsEmpty());
    // Only the collection writes the caster bounds, so they are read once it is done.
    SyncJobFence(job->collectionFence);
    EXPECT_EQ(s_ShadowJobCalls.cullingOutputs, 1);
    // The visible casters (nodes 0 and 2) reach their type's callback with the light's matrix.
    EXPECT_EQ(s_ShadowJobCalls.typeRenderers, (std::vector<BaseRenderer*>{&renderers[0], &renderers[2]}));
    // Row 2, column 3 is the z translation that SetDefaults put into the light's world-to-local
    // matrix.
    EXPECT_FLOAT_EQ(s_ShadowJobCalls.typeMatrix.Get(2, 3), 5.0f);
    // Queue nodes are numbered by caster, not by scene node: the second of the two is scene node
    // 2.
    ASSERT_EQ(job->nodeQueue.GetNodeCount(), 2u);
    EXPECT_EQ(job->nodeQueue.GetNode(1).renderer, &renderers[2]);

    EXPECT_EQ(job->receiverBounds, &receivers);
    EXPECT_EQ(job->splits.count, 4);
    // The second split is a fifth of the way from the near plane to the shadow distance: 0.3 + 0.2
    // x (150 - 0.3) = 30.24.
    EXPECT_NEAR(job->splits.distances[2], 30.24f, 1e-4f);
    // Four cascades share a square map, where two would make it twice as wide as high.
    EXPECT_EQ(job->width, job->height);
    EXPECT_EQ(job->format, kShadowMapFormatShadowMap);
    EXPECT_EQ(job->depthBitsSelector, 2);
    EXPECT_EQ(job->reversedDepth, 1);
    EXPECT_EQ(job->stableFitProjection.Get(0, 0), input.implicitProjection.Get(0, 0));
    EXPECT_EQ(job->splitSpheres[3].w, -std::numeric_limits<float>::infinity());
    // No caster lies in this light's view, so the collected bounds stay empty.
    EXPECT_EQ(job->casterMin.x, std::numeric_limits<float>::infinity());
    EXPECT_EQ(job->casterMax.x, -std::numeric_limits<float>::infinity());

    // The fixture holds one reference to the light data and the record the other. The record gives
    // its own back only when its last reference goes, so the count stays at 2 after the first
    // Release and drops to 1 after the second.
    EXPECT_EQ(lightData->GetRefCount(), 2);
    job->AddRef();
    ShadowMapJob* second = job;
    ShadowMapJob::Release(second);
    // Release also clears the pointer it is given, so a released record cannot be reached through
    // it.
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(lightData->GetRefCount(), 2);
    ShadowMapJob::Release(job);
    EXPECT_EQ(lightData->GetRefCount(), 1);
}

TEST_F(ShadowMapJobTest, SizesLayoutsAndCascadesFollowTheLightSettingsAndDevice)
{
    // A lightResolution of -1 leaves the level to the quality setting, while 0 or more overrides
    // it. The orthographic case asks for 3 against a quality of 0 and gets 4096, and the tiny spot
    // asks for 0 against 3 and gets 16.
    struct Case
    {
        const char* name;
        int32_t type;
        int32_t custom;
        int32_t lightResolution;
        int32_t qualityResolution;
        int32_t cascades;
        bool orthographic;
        float memory;
        float rect;
        int32_t width;
        int32_t height;
        int32_t cascadeCount;
        int32_t format;
    };
    // The tiny spot covers 0.005 x 1920 = 9.6 pixels, and its small map is raised to the minimum
    // of 16. The point light covers 192 pixels, which rounds up to 256. The next power of two
    // above the largest int32_t does not fit the type, so that case depends on the cap of 8192.
    const Case cases[] = {
        {"custom resolution rounds up, two cascades side by side", kLightDirectional, 3000, -1, 3, 2, false, 1024.0f, 1.0f, 4096, 2048, 2,
         kShadowMapFormatShadowMap},
        {"quality high on little video memory", kLightDirectional, 0, -1, 2, 4, false, 256.0f, 1.0f, 2048, 2048, 4, kShadowMapFormatShadowMap},
        {"overlong custom resolution is capped", kLightDirectional, std::numeric_limits<int32_t>::max(), -1, 3, 1, false, 1024.0f, 1.0f, 8192,
         8192, 1, kShadowMapFormatShadowMap},
        {"orthographic camera has one cascade", kLightDirectional, 0, 3, 0, 4, true, 1024.0f, 1.0f, 4096, 4096, 1, kShadowMapFormatShadowMap},
        {"tiny spot at low gets the minimum", kLightSpot, 0, 0, 3, 4, false, 1024.0f, 0.005f, 16, 16, 1, kShadowMapFormatShadowMap},
        {"point light renders a cube", kLightPoint, 0, -1, 3, 4, false, 1024.0f, 0.1f, 256, 256, 1, kShadowMapFormatRGHalf},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case sets every value that the table varies, so nothing carries over from the case
        // before and SetDefaults is not needed.
        lightData->m_Type = c.type;
        lightData->m_Shadows.m_CustomResolution = c.custom;
        lightData->m_Shadows.m_Resolution = c.lightResolution;
        settings.qualityShadowResolution = c.qualityResolution;
        settings.qualityShadowCascades = c.cascades;
        settings.device.videoMemoryMB = c.memory;
        input.orthographic = c.orthographic ? 1 : 0;
        light.screenRect[0] = Rectf(0.0f, 0.0f, c.rect, c.rect);
        ShadowMapJob* job = Prepare();
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->width, c.width);
        EXPECT_EQ(job->height, c.height);
        EXPECT_EQ(job->splits.count, c.cascadeCount);
        EXPECT_EQ(job->format, c.format);
        // Of these lights only the point light gets a cube. The others get a flat map, even with a
        // single cascade.
        EXPECT_EQ(job->isCube, c.type == kLightPoint);
        ShadowMapJob::Release(job);
    }
}

TEST_F(ShadowMapJobTest, StereoLightsAreSizedByTheLargerEye)
{
    lightData->m_Type = kLightSpot;
    lightData->m_Shadows.m_Resolution = 3;
    light.isStereo = true;
    light.screenRect[0] = Rectf(0.0f, 0.0f, 0.05f, 0.01f);
    // The two eyes peak in different directions: 96 pixels wide in the first, 216 high in the
    // second. The first eye alone would give 2 x 96 = 192 and a map of 256, so 512 shows that the
    // second eye counts.
    light.screenRect[1] = Rectf(0.0f, 0.0f, 0.01f, 0.2f);
    ShadowMapJob* job = Prepare();
    ASSERT_NE(job, nullptr);
    // Twice the larger footprint: 2 x max(0.05 x 1920, 0.2 x 1080) = 432, rounded up.
    EXPECT_EQ(job->width, 512);
    ShadowMapJob::Release(job);
}

TEST_F(ShadowMapJobTest, ReasonsForNoRecord)
{
    struct Case
    {
        const char* name;
        // Lambdas without captures convert to this plain function pointer, so the fixture is
        // passed in as an argument.
        void (*change)(ShadowMapJobTest& test);
        // Whether it is known before the caster callbacks run.
        bool early;
    };
    // Each case breaks one thing in a set-up that otherwise gives a record. An empty caster list
    // is the one reason not marked early, so nothing is claimed about callbacks there.
    const Case cases[] = {
        {"receivers exactly empty",
         [](ShadowMapJobTest& t) {
             const float inf = std::numeric_limits<float>::infinity();
             t.receivers = MinMaxAABB(Vector3f(inf, inf, inf), Vector3f(-inf, -inf, -inf));
         },
         true},
        {"receivers with NaN", [](ShadowMapJobTest& t) { t.receivers.m_Max.y = std::numeric_limits<float>::quiet_NaN(); }, true},
        {"no caster entry", [](ShadowMapJobTest& t) { t.light.shadowCasterIndex = -1; }, true},
        {"point light without cube render targets",
         [](ShadowMapJobTest& t) {
             t.lightData->m_Type = kLightPoint;
             t.settings.device.renderToCubemap = false;
         },
         true},
        {"point light without a distance format",
         [](ShadowMapJobTest& t) {
             t.lightData->m_Type = kLightPoint;
             t.settings.device.renderable[kShadowMapFormatRGHalf] = false;
         },
         true},
        {"no visible casters", [](ShadowMapJobTest& t) { t.cull->shadowCasters[0].casters.visible[kCullSourceDynamic].size = 0; }, false},
    };
    // Taken before the loop, so that a reference kept by any failed attempt shows up as a higher
    // count.
    const int32_t startReferences = lightData->GetRefCount();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // This undoes the previous case and zeroes the recorded calls. The settings are built
        // anew, so device flags that a case switched off are back on.
        SetDefaults();
        c.change(*this);
        EXPECT_EQ(Prepare(), nullptr);
        if (c.early)
        {
            // Neither count can be negative, so a sum of zero means that neither kind of callback
            // ran.
            EXPECT_EQ(s_ShadowJobCalls.cullingOutputs + int(s_ShadowJobCalls.typeRenderers.size()), 0);
        }
        EXPECT_EQ(lightData->GetRefCount(), startReferences);
    }
}

TEST_F(ShadowMapJobTest, WaitsForTheLightsCasterCulling)
{
    // A caster job that empties the list: the set-up must see its result.
    struct Emptier
    {
        static void Run(void* list) { static_cast<VisibleIndexList*>(list)->size = 0; }
    };
    LightShadowCasters& entry = cull->shadowCasters[0];
    // The job is tied to the entry's fence, and Prepare has to wait for that fence before it reads
    // the list. Reading too early could find the two casters from SetDefaults and return a record.
    ScheduleJob(entry.fence, &Emptier::Run, &entry.casters.visible[kCullSourceDynamic]);
    EXPECT_EQ(Prepare(), nullptr);
    EXPECT_TRUE(s_ShadowJobCalls.typeRenderers.empty());
}

class ShadowSupportQueryTest : public cameratest::CameraTest
{
};

TEST_F(ShadowSupportQueryTest, ScriptSupportFollowsTheBuildsShadows)
{
    // Everything the device must offer is switched on first, so in the loop only the build's flag
    // can change the answer.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.hasRenderToCubemap = true;
    caps.renderTextureFormatSupport[kShadowMapFormatDepth] = true;
    caps.renderTextureFormatSupport[kShadowMapFormatShadowMap] = true;
    caps.npotSupport = 2;
    BuildSettings* build = NewObject<BuildSettings>();
    SetManagerInContext(kBuildSettingsSlot, build);
    for (bool hasShadows : {true, false})
    {
        // The same settings object is flipped in place, so the query has to read the flag on each
        // call and not remember an earlier answer.
        build->hasShadows = hasShadows;
        EXPECT_EQ(SystemSupportsShadows(), hasShadows);
    }
    build->hasShadows = true;
    // Depth textures alone are not the device's shadow-map support.
    caps.renderTextureFormatSupport[kShadowMapFormatShadowMap] = false;
    EXPECT_FALSE(SystemSupportsShadows());
    // Support is put back before the next capability is taken away, so each refusal has a single
    // cause.
    caps.renderTextureFormatSupport[kShadowMapFormatShadowMap] = true;
    caps.npotSupport = 0;
    EXPECT_FALSE(SystemSupportsShadows());
    // The slot is emptied before the object is destroyed, so the context never points to a dead
    // manager.
    SetManagerInContext(kBuildSettingsSlot, nullptr);
    DestroySingleObject(build);
}
}
