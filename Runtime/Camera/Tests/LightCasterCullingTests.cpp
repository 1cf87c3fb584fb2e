// One light's caster culling jobs: ranges of at least 4096 nodes closed up in node order with
// the same result for one and two workers, merged caster bounds, no jobs for empty lists, and a
// point light's sphere. Over a cull: caster entries for the lights that cast shadows, the
// directional lights' planes and the local lights' shapes, and the lightmapped-caster rule.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>
#include "Runtime/Camera/LightCasterCulling.h"
#include "Runtime/Camera/ShadowCullingInput.h"
#include "Runtime/Camera/Component/RenderingHelpers.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Checks which nodes are kept as shadow casters, first for one light and then for a whole cull.
// Scheduling only starts the work: the fences have to be synced before a list or its bounds are
// read. For a whole cull the order is to reserve room, create the entries, schedule them and then
// sync. Casters sit on the z axis, so the expected indices can be read off their z values. The
// last tests check the selection rules by table, without scheduling jobs.
struct CasterTestRenderer : BaseRenderer
{
    CasterTestRenderer() : BaseRenderer(kRendererIntermediate) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

// Nodes store this renderer's address, so it is static and outlives every fixture that uses it.
CasterTestRenderer s_CasterTestRenderer;

class LightCasterCullingTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        // The job system has to be running before anything is scheduled, and it goes down last in
        // TearDown.
        JobSystemFixture::SetUp();
        // Everything with z > 0 is inside.
        const Plane planes[1] = {Plane(0, 0, 1, 0)};
        CullingParameters culling = CullingParameters();
        LodCameraParameters lod = LodCameraParameters();
        culling.Init(lod, 0xFFFFFFFFu, planes, 1);
        InitSceneCullingParameters(culling, context.parameters);
        context.casters = ShadowCasterCullingContext();
        // All layer bits are set, so the mask rejects nothing and only the plane and the light's
        // shape decide.
        context.casters.lightCullingMask = 0xFFFFFFFFu;
        const float infinity = std::numeric_limits<float>::infinity();
        // An inside-out box is the empty value for merging: minimum +infinity and maximum
        // -infinity, so the first caster's box replaces both.
        record.minBounds = Vector3f(infinity, infinity, infinity);
        record.maxBounds = -record.minBounds;
    }
    void TearDown() override
    {
        // The lists own their index memory, so each source's list is freed, including those a test
        // never filled.
        for (VisibleIndexList& list : record.casters.visible)
            list.Free();
        JobSystemFixture::TearDown();
    }
    // Node i at z = positions[i].
    void MakeList(const std::vector<float>& positions)
    {
        SceneNode node = SceneNode::Make(&s_CasterTestRenderer, 0);
        // A node has to be marked as a caster to be a candidate for the shadow lists.
        node.SetCastShadows(1);
        nodes.assign(positions.size(), node);
        bounds.clear();
        for (float z : positions)
            bounds.push_back(AABB(Vector3f(0, 0, z), Vector3f(0.1f, 0.1f, 0.1f)));
        // The list points into the two vectors, which must not be resized after this. Changing
        // elements in place is fine, as the spot light test does.
        context.lists[kCullSourceDynamic] = SceneCullingList{nodes.data(), bounds.data(), uint32_t(positions.size())};
        // Freeing first lets a test call MakeList again without leaking the earlier indices. The
        // new list has room for every node, the most that can be kept.
        record.casters.visible[kCullSourceDynamic].Free();
        record.casters.visible[kCullSourceDynamic].Init(int32_t(positions.size()));
    }
    std::vector<int32_t> Cull(int32_t* jobs = nullptr)
    {
        // The call returns how many jobs it started. The result is not ready at this point.
        const int32_t scheduled = ScheduleLightCasterCulling(context, record);
        if (jobs != nullptr)
            *jobs = scheduled;
        // The list's size and contents are final only once the fence has been synced.
        SyncJobFence(record.fence);
        const VisibleIndexList& list = record.casters.visible[kCullSourceDynamic];
        // Copies just the first `size` indices, because the list is allocated for all nodes and is
        // usually not full.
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
        // Every third node lies in front of the plane, from z = 1 up to 10.999, and the rest lie
        // behind it. The gaps run through all ranges, so each range has to close up its own part
        // before the parts are joined.
        positions.push_back(i % 3 == 0 ? 1.0f + float(i) * 0.001f : -5.0f);
        if (i % 3 == 0)
            expected.push_back(i);
    }
    MakeList(positions);
    context.wantBounds = true;
    for (int32_t workers : {1, 2})
    {
        SCOPED_TRACE(workers);
        // The fixture's job system is taken down and started again with the wanted number of
        // workers. The last one started is left for the fixture to shut down.
        StopJobSystem();
        DestroyJobSystem();
        StartJobSystem(workers);
        int32_t jobs = 0;
        EXPECT_EQ(Cull(&jobs), expected);
        // With ranges of at least 4096 nodes, 10000 nodes allow at most two, so together the two
        // limits ask for exactly two jobs.
        EXPECT_GE(jobs, 2);
        EXPECT_LE(jobs, 10000 / kLightCasterNodesPerJob);
        // The nearest caster is at z = 1 and the furthest, node 9999, at 10.999. With half extents
        // of 0.1 the merged box runs from 0.9 to 11.099, which needs the bounds of both jobs.
        EXPECT_NEAR(record.minBounds.z, 0.9f, 1e-4f);
        EXPECT_NEAR(record.maxBounds.z, 1.0f + 9999.0f * 0.001f + 0.1f, 1e-3f);
    }
}

TEST_F(LightCasterCullingTest, EmptyListsScheduleNothing)
{
    // Starts at -1, so a 0 afterwards must have come from the call. No list is made here, and
    // syncing the fence still has to work.
    int32_t jobs = -1;
    EXPECT_TRUE(Cull(&jobs).empty());
    EXPECT_EQ(jobs, 0);
}

TEST_F(LightCasterCullingTest, PointLightKeepsCastersInsideItsRange)
{
    // Both casters are in front of the plane, so only the sphere can separate them. With radius
    // 10, the first box ends at 9.1 and is kept, while the second starts at 10.9 and is dropped.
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
        // The world matrix and local bounds describe the same box as the node's entry in `bounds`,
        // so the caster has one position whichever of the two is read.
        data.worldMatrix.SetTranslate(bounds[size_t(i)].m_Center);
        data.localBounds = AABB(Vector3f(), Vector3f(0.1f, 0.1f, 0.1f));
        // The element is replaced in place, so the pointers the context took in MakeList stay
        // valid.
        nodes[size_t(i)].renderer = renderers[i];
    }
    Matrix4x4f worldToLocal;
    worldToLocal.SetIdentity();
    // The identity matrix puts the light at the origin. Of the two casters on the axis, the one at
    // 11 lies past the reach of 10.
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
    // The inverse has to exist, because the light's planes are built from this input. If it
    // doesn't, the test stops here.
    ASSERT_TRUE(worldToClip.InvertGeneral(input.clipToWorld));
    input.cullingMatrix = worldToClip;
    input.cullingMask = 0x0000FFFFu;
    input.projectionFar = 100.0f;
    input.shadowDistance = 50.0f;
    input.fieldOfView = 60.0f;
    input.lodPixelHeight = 720.5f;
    // Left at its defaults, so the mask and pixel height checked below can only have come from
    // `input`.
    CullingParameters camera = CullingParameters();
    CullingParameters light;
    // The light direction equals the camera's view direction, -z. That is the special case in
    // which five planes are expected.
    SetupLightShadowCullingParameters(camera, input, 1, Vector3f(0.0f, 0.0f, -1.0f), light);
    EXPECT_EQ(light.cullingPlaneCount, 5);
    EXPECT_EQ(light.cullingMask, 0x0000FFFFu);
    EXPECT_EQ(light.sceneMask, uint64_t(1) << 63);
    EXPECT_EQ(light.layerCull, kLayerCullNone);
    // The input's 720.5 becomes a whole number of pixels.
    EXPECT_EQ(light.lodParameters.cameraPixelHeight, 720);
    // The far edges move in to the shadow distance: the prism behind them is narrower than the
    // camera's frustum at this depth.
    const Vector3f beyond(60.0f, 0.0f, -80.0f);
    bool inside = true;
    // A point is inside only if no plane gives a negative distance, so a single plane is enough to
    // reject it.
    for (int32_t p = 0; p < light.cullingPlaneCount; ++p)
        inside = inside && light.cullingPlanes[p].GetDistanceToPoint(beyond) >= 0.0f;
    EXPECT_FALSE(inside);
}

// A camera at the origin looking along -z (near 0.3, far 100, shadows to 50) and casters on its
// axis at z = -10, -20, -80 and +10.
class CullCasterEntriesTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        std::memset(static_cast<void*>(&input), 0, sizeof(input));
        Matrix4x4f worldToClip, shadowRange;
        worldToClip.SetPerspective(60.0f, 1.5f, 0.3f, 100.0f);
        // The shadow planes end at the shadow distance.
        shadowRange.SetPerspective(60.0f, 1.5f, 0.3f, 50.0f);
        ExtractProjectionPlanes(shadowRange, input.shadowCullPlanes);
        ASSERT_TRUE(worldToClip.InvertGeneral(input.clipToWorld));
        // The culling matrix and its inverse keep the full far of 100. Only the shadow planes are
        // shortened to 50.
        input.cullingMatrix = worldToClip;
        input.cullingMask = 0xFFFFFFFFu;
        input.viewDir = Vector3f(0.0f, 0.0f, -1.0f);
        input.projectionFar = 100.0f;
        input.shadowDistance = 50.0f;
        cull = CreateCullResults();
        // The cull only borrows the fixture's input, which must stay in place while jobs may read
        // it.
        cull->shadowCullingInput = &input;
        for (float z : {-10.0f, -20.0f, -80.0f, 10.0f})
        {
            SceneNode node = SceneNode::Make(&s_CasterTestRenderer, 0);
            node.SetCastShadows(1);
            nodes.push_back(node);
            bounds.push_back(AABB(Vector3f(0.0f, 0.0f, z), Vector3f(0.1f, 0.1f, 0.1f)));
        }
        // Set after the loop, because push_back may move the vectors' storage and leave earlier
        // pointers behind.
        cull->sources.ranges[kCullSourceDynamic] = CullingSceneView{nodes.data(), bounds.data(), uint32_t(nodes.size())};
    }
    void TearDown() override
    {
        // The input belongs to the fixture, so it is detached before the results are destroyed.
        cull->shadowCullingInput = nullptr;
        // Releases the records' light references.
        DestroyCullResults(cull);
        JobSystemFixture::TearDown();
    }
    // A light record; shadowType 0 gives a light without shadows.
    ActiveLight& AddLight(int32_t type, int32_t shadowType, bool castsShadows, const Vector4f& sphere)
    {
        SharedLightData* data = SharedLightData::Create(kMemDefault);
        data->m_Type = type;
        data->m_Shadows.m_Type = shadowType;
        // Shining along -z, the camera's view.
        data->m_LocalToWorld.SetPositionAndBasis(Vector3f(sphere.x, sphere.y, sphere.z), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1));
        ActiveLight record = ActiveLight();
        // The reference made by Create goes to the record, and destroying the cull results
        // releases it.
        record.light = data;
        record.lightType = type;
        // -1 means that the light has no caster entry. Lights passed over by
        // CreateShadowCasterEntries keep this value.
        record.shadowCasterIndex = -1;
        record.castsShadows = castsShadows;
        record.boundingSphere = sphere;
        cull->activeLights.lights.push_back(record);
        // The reference holds only until the next AddLight, since growing the array may move the
        // records.
        return cull->activeLights.lights.back();
    }
    // Valid only after the cull's fences are synced and for an entry that exists.
    std::vector<int32_t> Casters(int32_t entry)
    {
        const VisibleIndexList& list = cull->shadowCasters[size_t(entry)].casters.visible[kCullSourceDynamic];
        return std::vector<int32_t>(list.indices, list.indices + list.size);
    }

    ShadowCullingInput input;
    CullResults* cull = nullptr;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
};

TEST_F(CullCasterEntriesTest, ShadowedLightsGetEntriesCulledByPlanesOrShape)
{
    // The first two lights qualify. The spot light has a shadow type but isn't marked as casting,
    // and the last point light is marked but has shadow type 0, so an entry needs both.
    AddLight(kLightDirectional, 1, true, Vector4f());
    AddLight(kLightPoint, 2, true, Vector4f(0.0f, 0.0f, -20.0f, 5.0f));
    AddLight(kLightSpot, 1, false, Vector4f(0.0f, 0.0f, -5.0f, 10.0f));
    AddLight(kLightPoint, 0, true, Vector4f(0.0f, 0.0f, -5.0f, 10.0f));
    ReserveShadowCasterEntries(*cull, 4);
    // The return value is the index where the new entries begin: 0 for the directional light, then
    // 1 for the local ones. Creating the two groups in this order keeps each together in the
    // array.
    EXPECT_EQ(CreateShadowCasterEntries(*cull, 0, 1), 0);
    ScheduleShadowCasterCulling(1, true, *cull);
    EXPECT_EQ(CreateShadowCasterEntries(*cull, 1, 4), 1);
    // Local entries start at 1, after the directional one, and run to the end of the array. Only
    // one of the three local lights made an entry, so the end comes from the array's size and not
    // from the number of lights.
    ScheduleLocalLightShadowCasterCulling(1, int32_t(cull->shadowCasters.size()), *cull);
    // Both groups' lists and bounds are complete only after this.
    cull->SyncFences();

    ASSERT_EQ(cull->shadowCasters.size(), 2u);
    const int32_t expectedIndices[] = {0, 1, -1, -1};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(cull->activeLights.lights[size_t(i)].shadowCasterIndex, expectedIndices[i]) << i;
    EXPECT_EQ(cull->shadowCasters[1].lightIndex, 1);
    // The directional light: every caster on the near side of the shadow distance, the one
    // behind the camera included.
    EXPECT_EQ(Casters(0), (std::vector<int32_t>{0, 1, 3}));
    // The kept casters run from z = -20 to z = 10, each with half extents of 0.1. The one at -80
    // lies beyond the shadow distance and must not stretch the box.
    EXPECT_NEAR(cull->shadowCasters[0].minBounds.z, -20.1f, 1e-4f);
    EXPECT_NEAR(cull->shadowCasters[0].maxBounds.z, 10.1f, 1e-4f);
    // The point light: only the caster inside its sphere.
    EXPECT_EQ(Casters(1), (std::vector<int32_t>{1}));
}

TEST_F(CullCasterEntriesTest, NothingIsCulledWithoutShadowsOrNodes)
{
    AddLight(kLightDirectional, 1, true, Vector4f());
    ReserveShadowCasterEntries(*cull, 1);
    CreateShadowCasterEntries(*cull, 0, 1);
    // The second argument is false, so the entry exists but gets no job, and its caster count
    // reads 0 without a sync.
    ScheduleShadowCasterCulling(1, false, *cull);
    EXPECT_TRUE(cull->shadowCasters[0].fence.IsEmpty());
    EXPECT_EQ(cull->shadowCasters[0].GetCasterCount(), 0u);

    // The second argument is true again below, so the empty node range alone has to stop the
    // scheduling.
    cull->sources.ranges[kCullSourceDynamic].count = 0;
    ScheduleShadowCasterCulling(1, true, *cull);
    EXPECT_TRUE(cull->shadowCasters[0].fence.IsEmpty());
}

TEST_F(CullCasterEntriesTest, EntriesNeverGrowPastTheReservedRoom)
{
    AddLight(kLightDirectional, 1, true, Vector4f());
    AddLight(kLightDirectional, 1, true, Vector4f());
    // Room for one entry and two lights that want one: the second must be turned away with an
    // error, its index left at -1.
    ReserveShadowCasterEntries(*cull, 1);
    LogCapture log;
    CreateShadowCasterEntries(*cull, 0, 2);
    EXPECT_EQ(cull->shadowCasters.size(), 1u);
    EXPECT_EQ(cull->activeLights.lights[1].shadowCasterIndex, -1);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u);
}

TEST(LightCasterCullingRules, LightmappedCastersAreLeftOutOfBakedShadows)
{
    // For directional lights, only baked without mixed leaves lightmapped casters out, and mixed
    // wins when both bits are set. The point and area rows are excluded without the baked flag, so
    // there the light type decides.
    const struct
    {
        int32_t type;
        uint32_t bakeFlags;
        bool excluded;
    } cases[] = {
        {kLightDirectional, 0, false},
        {kLightDirectional, kLightmappingMixed, false},
        {kLightDirectional, kLightmappingMixed | kLightmappingBaked, false},
        {kLightDirectional, kLightmappingBaked, true},
        {kLightPoint, kLightmappingRealtime, true},
        {kLightArea, 0, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExcludesLightmappedCasters(c.type, c.bakeFlags), c.excluded) << c.type << " " << c.bakeFlags;
}

TEST(LightCasterCullingRules, OnlyLocalLightsUseTheirShape)
{
    CullResults* cull = CreateCullResults();
    ShadowCullingInput input = ShadowCullingInput();
    cull->shadowCullingInput = &input;
    SharedLightData* data = SharedLightData::Create(kMemDefault);
    data->m_LocalToWorld.SetIdentity();
    data->m_WorldToLocal.SetIdentity();
    ActiveLight light = ActiveLight();
    // The record borrows the data without taking a reference, so the single Release at the end
    // balances Create.
    light.light = data;
    // One context serves all rows, so the setup has to write the shape each time. The last row
    // would otherwise still hold the cone from the row before it.
    LightCasterCullingContext context;
    const struct
    {
        int32_t type;
        bool useShape;
        int32_t shape;
    } cases[] = {
        {kLightDirectional, true, kLightCasterShapeNone},
        {kLightPoint, true, kLightCasterShapeSphere},
        {kLightSpot, true, kLightCasterShapeCone},
        {kLightPoint, false, kLightCasterShapeNone},
    };
    for (const auto& c : cases)
    {
        data->m_Type = c.type;
        SetupLightCasterCullingContext(*cull, light, c.useShape, context);
        EXPECT_EQ(context.shape, c.shape) << c.type;
    }
    data->Release();
    // The input is a local variable, so the results must let go of it before they are destroyed.
    cull->shadowCullingInput = nullptr;
    DestroyCullResults(cull);
}
}
