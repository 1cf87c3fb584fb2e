// One light's caster culling jobs: ranges of at least 4096 nodes closed up in node order with
// the same result for one and two workers, merged caster bounds, no jobs for empty lists, and a
// point light's sphere.
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/Camera/LightCasterCulling.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Graphics/Camera/RenderingHelpers.h"
#include "Runtime/Jobs/Tests/JobSystemFixture.h"

namespace
{
struct CasterTestRenderer : BaseRenderer
{
    CasterTestRenderer() : BaseRenderer(kRendererIntermediate) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

CasterTestRenderer s_CasterTestRenderer;

class LightCasterCullingTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        // Everything with z > 0 is inside.
        const Plane planes[1] = {Plane(0, 0, 1, 0)};
        CullingParameters culling = CullingParameters();
        LodCameraParameters lod = LodCameraParameters();
        culling.Init(lod, 0xFFFFFFFFu, planes, 1);
        InitSceneCullingParameters(culling, context.parameters);
        context.casters = ShadowCasterCullingContext();
        context.casters.lightCullingMask = 0xFFFFFFFFu;
        const float infinity = std::numeric_limits<float>::infinity();
        record.minBounds = Vector3f(infinity, infinity, infinity);
        record.maxBounds = -record.minBounds;
    }
    void TearDown() override
    {
        for (VisibleIndexList& list : record.casters.visible)
            list.Free();
        JobSystemFixture::TearDown();
    }
    // Node i at z = positions[i].
    void MakeList(const std::vector<float>& positions)
    {
        SceneNode node = SceneNode::Make(&s_CasterTestRenderer, 0);
        node.SetCastShadows(1);
        nodes.assign(positions.size(), node);
        bounds.clear();
        for (float z : positions)
            bounds.push_back(AABB(Vector3f(0, 0, z), Vector3f(0.1f, 0.1f, 0.1f)));
        context.lists[kCullSourceDynamic] = SceneCullingList{nodes.data(), bounds.data(), uint32_t(positions.size())};
        record.casters.visible[kCullSourceDynamic].Free();
        record.casters.visible[kCullSourceDynamic].Init(int32_t(positions.size()));
    }
    std::vector<int32_t> Cull(int32_t* jobs = nullptr)
    {
        const int32_t scheduled = ScheduleLightCasterCulling(context, record);
        if (jobs != nullptr)
            *jobs = scheduled;
        SyncJobFence(record.fence);
        const VisibleIndexList& list = record.casters.visible[kCullSourceDynamic];
        return std::vector<int32_t>(list.indices, list.indices + list.size);
    }

    LightCasterCullingContext context;
    LightShadowCasters record = LightShadowCasters();
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
};

TEST_F(LightCasterCullingTest, ManyNodesRunInLargeRangesAndKeepNodeOrder)
{
    std::vector<float> positions;
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 10000; ++i)
    {
        positions.push_back(i % 3 == 0 ? 1.0f + float(i) * 0.001f : -5.0f);
        if (i % 3 == 0)
            expected.push_back(i);
    }
    MakeList(positions);
    context.wantBounds = true;
    for (int32_t workers : {1, 2})
    {
        SCOPED_TRACE(workers);
        StopJobSystem();
        DestroyJobSystem();
        StartJobSystem(workers);
        int32_t jobs = 0;
        EXPECT_EQ(Cull(&jobs), expected);
        EXPECT_GE(jobs, 2);
        EXPECT_LE(jobs, 10000 / kLightCasterNodesPerJob);
        EXPECT_NEAR(record.minBounds.z, 0.9f, 1e-4f);
        EXPECT_NEAR(record.maxBounds.z, 1.0f + 9999.0f * 0.001f + 0.1f, 1e-3f);
    }
}

TEST_F(LightCasterCullingTest, EmptyListsScheduleNothing)
{
    int32_t jobs = -1;
    EXPECT_TRUE(Cull(&jobs).empty());
    EXPECT_EQ(jobs, 0);
}

TEST_F(LightCasterCullingTest, PointLightKeepsCastersInsideItsRange)
{
    MakeList({9.0f, 11.0f});
    context.shape = kLightCasterShapeSphere;
    context.casters.lightCenter = Vector3f();
    context.casters.lightRadius = 10.0f;
    EXPECT_EQ(Cull(), (std::vector<int32_t>{0}));
}

TEST_F(LightCasterCullingTest, SpotLightKeepsCastersInsideItsCone)
{
    // Two casters on the light's axis (+z), 9 and 11 ahead, each with its own renderer.
    CasterTestRenderer near, far;
    MakeList({9.0f, 11.0f});
    CasterTestRenderer* renderers[2] = {&near, &far};
    for (int32_t i = 0; i < 2; ++i)
    {
        RendererData& data = renderers[i]->GetRendererDataForWrite();
        data.worldMatrix.SetTranslate(bounds[size_t(i)].m_Center);
        data.localBounds = AABB(Vector3f(), Vector3f(0.1f, 0.1f, 0.1f));
        nodes[size_t(i)].renderer = renderers[i];
    }
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    SetupSpotCasterCone(context.casters, 1.0f, 10.0f, worldToLocal);
    context.shape = kLightCasterShapeCone;
    EXPECT_EQ(Cull(), (std::vector<int32_t>{0}));
}

TEST(LightShadowCullingParameters, DirectionalLightAlongTheViewGetsTheFarPrism)
{
    ShadowCullingInput input = ShadowCullingInput();
    Matrix4x4f worldToClip;
    worldToClip.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
    ExtractProjectionPlanes(worldToClip, input.shadowCullPlanes);
    ASSERT_TRUE(worldToClip.InvertGeneral(input.clipToWorld));
    input.cullingMatrix = worldToClip;
    input.cullingMask = 0x0000FFFFu;
    input.projectionFar = 100.0f;
    input.shadowDistance = 50.0f;
    input.fieldOfView = 60.0f;
    input.lodPixelHeight = 720.5f;
    CullingParameters camera = CullingParameters();
    CullingParameters light;
    SetupLightShadowCullingParameters(camera, input, 1, Vector3f(0.0f, 0.0f, -1.0f), light);
    EXPECT_EQ(light.cullingPlaneCount, 5);
    EXPECT_EQ(light.cullingMask, 0x0000FFFFu);
    EXPECT_EQ(light.sceneMask, uint64_t(1) << 63);
    EXPECT_EQ(light.layerCull, kLayerCullNone);
    EXPECT_EQ(light.lodParameters.cameraPixelHeight, 720);
    // The far edges move in to the shadow distance: the prism behind them is narrower than the
    // camera's frustum at this depth.
    const Vector3f beyond(60.0f, 0.0f, -80.0f);
    bool inside = true;
    for (int32_t p = 0; p < light.cullingPlaneCount; ++p)
        inside = inside && light.cullingPlanes[p].GetDistanceToPoint(beyond) >= 0.0f;
    EXPECT_FALSE(inside);
}
}
