// The scene culling filters over small hand-made scenes, and the culling range jobs and occlusion
// slice jobs over generated ones, with a fake occlusion back end.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>
#include "Runtime/Camera/SceneCullingInputs.h"
#include "Runtime/Camera/SceneCullingJobs.h"
#include "Runtime/Graphics/OcclusionCullingHooks.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Testing/Jobs/JobSystemFixture.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// Gives scene nodes a non-null renderer, since a node without one is filtered out. Its layer stays
// 0 even where a test masks layers, because the filters go by the layer in the node.
struct CullTestRenderer : BaseRenderer
{
    CullTestRenderer() : BaseRenderer(kRendererIntermediate) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

// A camera at the origin looking along +z with a 90 degree field of view, aspect 1, far 100.
CullingParameters MakeForwardCullingParameters()
{
    // The normals have unit length and point inwards, in the order left, right, bottom, top, near,
    // far. A point is inside when normal times point plus distance is not negative: the first
    // plane keeps x + z at 0 or more, the last two keep z from 0.3 to 100.
    const float s = std::sqrt(0.5f);
    const Plane planes[6] = {
        Plane(s, 0, s, 0), Plane(-s, 0, s, 0), Plane(0, s, s, 0), Plane(0, -s, s, 0), Plane(0, 0, 1, -0.3f), Plane(0, 0, -1, 100.0f),
    };
    CullingParameters parameters = CullingParameters();
    LodCameraParameters lod = LodCameraParameters();
    parameters.Init(lod, 0xFFFFFFFFu, planes, 6);
    // Every layer starts at the far plane's distance, so in the planar mode the layer test removes
    // nothing the far plane keeps until a test shortens a layer.
    for (float& distance : parameters.layerFarCullDistances)
        distance = 100.0f;
    parameters.layerCull = kLayerCullPlanar;
    return parameters;
}

// The second vector is the half size: a box at z = 10 reaches from 9.9 to 10.1.
AABB SmallBoxAt(float x, float y, float z)
{
    return AABB(Vector3f(x, y, z), Vector3f(0.1f, 0.1f, 0.1f));
}

CullTestRenderer s_CullTestRenderer;

SceneNode MakeCullTestNode(int32_t layer)
{
    return SceneNode::Make(&s_CullTestRenderer, layer);
}

TEST(SceneCullingFilters, LayerDistancesPlanarAndSpherical)
{
    struct Case
    {
        int32_t mode;
        float distance;
        Vector3f position;
        bool culled;
    };
    // The box at (14, 0, 15) tells the modes apart: its depth of 15 is within 20, but its straight
    // distance is the root of 196 + 225, about 20.5, and too far. A distance of 0 sets no limit,
    // so the box at z = 1000 stays.
    const Case cases[] = {
        {kLayerCullPlanar, 20.0f, Vector3f(0, 0, 25), true},
        {kLayerCullPlanar, 20.0f, Vector3f(14, 0, 15), false},
        {kLayerCullSpherical, 20.0f, Vector3f(0, 0, 25), true},
        {kLayerCullSpherical, 20.0f, Vector3f(14, 0, 15), true},
        {kLayerCullSpherical, 20.0f, Vector3f(0, 0, 19), false},
        {kLayerCullSpherical, 0.0f, Vector3f(0, 0, 1000), false},
        {kLayerCullNone, 20.0f, Vector3f(0, 0, 25), false},
    };
    for (const Case& c : cases)
    {
        CullingParameters culling = MakeForwardCullingParameters();
        culling.layerCull = c.mode;
        culling.layerFarCullDistances[5] = c.distance;
        SceneCullingParameters parameters;
        InitSceneCullingParameters(culling, parameters);
        EXPECT_EQ(IsCulledByLayerDistance(parameters, 5, SmallBoxAt(c.position.x, c.position.y, c.position.z)), c.culled)
            << "mode " << c.mode << " distance " << c.distance << " at " << c.position.x << ", " << c.position.z;
    }
}

TEST(SceneCullingFilters, NodeTestsMasksLODAndShadowsOnly)
{
    SceneCullingParameters parameters;
    CullingParameters culling = MakeForwardCullingParameters();
    culling.cullingMask = ~(1u << 3);
    InitSceneCullingParameters(culling, parameters);
    // Group 2's byte is 1, the mask of the LODs shown now. Node 4's mask 2 shares no bit with it,
    // node 5's mask 1 does. Set 0 is left empty, so a filter that ignored the selector would not
    // find group 2.
    const uint8_t groupBytes[] = {0x00, 0x00, 0x01};
    const LODDataSet sets[2] = {LODDataSet(), LODDataSet{groupBytes, nullptr, 3}};
    parameters.lodDataSets = sets;
    parameters.lodDataSetCount = 2;

    std::vector<SceneNode> nodes(8, MakeCullTestNode(0));
    std::vector<AABB> bounds(8, SmallBoxAt(0, 0, 10));
    nodes[1].layer = 3;                       // masked layer
    nodes[2].sceneCullingMask = 1;            // other scene
    nodes[3].renderer = nullptr;              // no renderer
    nodes[4].lodDataSetSelector = 1;          // group 2, mask 2: the camera shows LOD 0 only
    nodes[4].SetLODGroupIndex(2);
    nodes[4].lodMask = 0x02;
    nodes[5].lodDataSetSelector = 1;          // group 2, LOD 0
    nodes[5].SetLODGroupIndex(2);
    nodes[5].lodMask = 0x01;
    nodes[6].lodMask = 0x00;                  // no group: the mask is ignored
    nodes[7].SetCastShadows(kShadowCastingShadowsOnly);

    // The filters shorten the list in place: kept indices move to the front and only the count
    // tells where they end. That is why the list is written out again before the shadow pass.
    std::vector<int32_t> indices = {0, 1, 2, 3, 4, 5, 6, 7};
    CullingIndexList camera = {indices.data(), 8};
    CullIndicesForCamera(parameters, nodes.data(), bounds.data(), camera);
    EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.begin() + camera.count), (std::vector<int32_t>{0, 5, 6}));

    indices = {0, 1, 2, 3, 4, 5, 6, 7};
    CullingIndexList shadows = {indices.data(), 8};
    CullIndicesForShadows(parameters, nodes.data(), bounds.data(), shadows);
    EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.begin() + shadows.count), (std::vector<int32_t>{0, 5, 6, 7}));

    std::vector<int32_t> output(8), second(8);
    // With the last argument true, a node that passes the tests but has dynamicOccludee at 0 goes
    // to the second list. So 0 and 5 stay in the first and 6 moves over.
    nodes[6].dynamicOccludee = 0;
    CullingIndexList out = {output.data(), 0}, bypass = {second.data(), 0};
    PrefilterSceneNodes(parameters, nodes.data(), 0, 8, out, bypass, true);
    EXPECT_EQ(out.count, 2);
    ASSERT_EQ(bypass.count, 1);
    EXPECT_EQ(second[0], 6);
}

// The one-pass range cull keeps what the node tests, the planes and the layer distance keep one
// after the other, in the range's order, whatever test removes a node.
TEST(SceneCullingFilters, OnePassRangeKeepsWhatTheSeparateTestsKeep)
{
    // Besides the frustum's six planes: none, one block's worth, and more than two blocks, the
    // extra ones keeping only boxes beyond z = 12 and left of x = 20.
    const Plane extra[4] = {Plane(0, 0, 1, -12.0f), Plane(-1, 0, 0, 20.0f), Plane(0, 0, 1, -11.0f), Plane(-1, 0, 0, 30.0f)};
    const int32_t planeCounts[] = {6, 0, 3, 4, 10};
    const int32_t modes[] = {kLayerCullPlanar, kLayerCullSpherical, kLayerCullNone};
    for (int32_t planeCount : planeCounts)
    for (int32_t mode : modes)
    {
        CullingParameters culling = MakeForwardCullingParameters();
        Plane planes[kMaxCullingPlanes];
        std::copy(culling.cullingPlanes, culling.cullingPlanes + 6, planes);
        std::copy(extra, extra + 4, planes + 6);
        culling.SetPlanes(planes, planeCount);
        culling.cullingMask = ~(1u << 3);
        culling.layerCull = mode;
        culling.layerFarCullDistances[5] = 20.0f;
        SceneCullingParameters parameters;
        InitSceneCullingParameters(culling, parameters);

        std::vector<SceneNode> nodes(10, MakeCullTestNode(0));
        std::vector<AABB> bounds(10, SmallBoxAt(0, 0, 10));
        nodes[1].layer = 3;                                  // masked layer
        nodes[2].SetCastShadows(kShadowCastingShadowsOnly);  // shadows only
        bounds[3] = SmallBoxAt(0, 0, -10);                   // behind the camera
        nodes[4].layer = 5;                                  // beyond its layer's distance
        bounds[4] = SmallBoxAt(0, 0, 25);
        nodes[5].layer = 5;                                  // within it, off the axis
        bounds[5] = SmallBoxAt(14, 0, 15);
        nodes[6].renderer = nullptr;                         // no renderer
        // Of the frustum's planes only the right one removes this box. With no planes it stays in
        // the planar mode, at a depth of 10, and goes in the spherical one, at a distance of 200
        // against 100.
        bounds[8] = SmallBoxAt(200, 0, 10);                  // outside a side plane
        // This box passes the extra planes as well and is within its layer's distance of 100. It
        // keeps the result from being empty, so two empty lists cannot pass as agreement.
        bounds[9] = SmallBoxAt(0, 0, 40);                    // kept by every plane set
        // A comparison with NaN is false, so whether such a box stays depends on how each test is
        // phrased. The expected list comes from the separate filters, which makes the one-pass
        // version settle it the same way.
        bounds[7] = AABB(Vector3f(std::nanf(""), 0, 10), Vector3f(0.1f, 0.1f, 0.1f));

        // Starting at 3 leaves out nodes 0 to 2, but the indices still count from the start of the
        // arrays, not of the range.
        for (int32_t begin : {0, 3})
        {
            std::vector<int32_t> separate(10), second(10), onePass(10);
            CullingIndexList expected = {separate.data(), 0}, bypass = {second.data(), 0};
            PrefilterSceneNodes(parameters, nodes.data(), begin, 10, expected, bypass, false);
            CullIndicesByPlanes(parameters, bounds.data(), expected);
            CullIndicesByLayerDistance(parameters, nodes.data(), bounds.data(), expected);
            CullingIndexList kept = {onePass.data(), 0};
            CullRangeForCamera(parameters, nodes.data(), bounds.data(), begin, 10, kept);
            EXPECT_EQ(std::vector<int32_t>(onePass.begin(), onePass.begin() + kept.count),
                      std::vector<int32_t>(separate.begin(), separate.begin() + expected.count))
                << "mode " << mode << " from " << begin << " with " << planeCount << " planes";
            EXPECT_GT(kept.count, 0) << "mode " << mode << " from " << begin << " with " << planeCount << " planes";
        }
    }
}

TEST(SceneCullingFilters, PlanesBoundsAndLightVolumes)
{
    SceneCullingParameters parameters;
    InitSceneCullingParameters(MakeForwardCullingParameters(), parameters);
    // Box 1 is behind the near plane, and box 2 at x = 20, z = 10 is past the right side, where x
    // may not exceed z. Boxes 0 and 3 stay, so index 3 moves up to place 1.
    const AABB bounds[] = {SmallBoxAt(0, 0, 10), SmallBoxAt(0, 0, -10), SmallBoxAt(20, 0, 10), SmallBoxAt(5, 5, 50)};
    std::vector<int32_t> indices = {0, 1, 2, 3};
    CullingIndexList list = {indices.data(), 4};
    CullIndicesByPlanes(parameters, bounds, list);
    ASSERT_EQ(list.count, 2);
    EXPECT_EQ(indices[1], 3);

    Vector3f minimum, maximum;
    ComputeBoundsOfIndices(bounds, list, minimum, maximum);
    EXPECT_FLOAT_EQ(minimum.z, 9.9f);
    EXPECT_FLOAT_EQ(maximum.x, 5.1f);
    // An empty list gives a minimum of plus infinity and a maximum of minus infinity, an inverted
    // box that takes on the first box's bounds when it is grown by one.
    const CullingIndexList empty = {indices.data(), 0};
    ComputeBoundsOfIndices(bounds, empty, minimum, maximum);
    EXPECT_TRUE(std::isinf(minimum.x) && minimum.x > 0);
    EXPECT_TRUE(std::isinf(maximum.y) && maximum.y < 0);

    // The box counts with its size, not by its centre: at 4.95 it spans 4.85 to 5.05 and touches
    // the sphere, at 5.2 its nearest face is at 5.1 and it is out. The plane works alike.
    LightCullingVolume sphere = LightCullingVolume();
    sphere.useSphere = true;
    sphere.center = Vector3f(0, 0, 0);
    sphere.radius = 5.0f;
    sphere.innerRadiusSquared = 1.0f;
    EXPECT_TRUE(IsBoundsInLightVolume(sphere, SmallBoxAt(0, 0, 4.95f)));
    EXPECT_FALSE(IsBoundsInLightVolume(sphere, SmallBoxAt(0, 0, 5.2f)));
    LightCullingVolume plane = LightCullingVolume();
    plane.plane = Plane(0, 1, 0, 0);
    EXPECT_TRUE(IsBoundsInLightVolume(plane, SmallBoxAt(0, -0.05f, 0)));
    EXPECT_FALSE(IsBoundsInLightVolume(plane, SmallBoxAt(0, -1, 0)));
}

TEST(SceneCullingFilters, ShadowCasterRange)
{
    ShadowCasterCullingContext context = ShadowCasterCullingContext();
    context.lightCullingMask = 0xFFFFFFFFu;
    // The plane's normal points against the view, so z = 20 lies at -20 from it. The light's
    // radius of 30 reaches both distances, which leaves the layer's shadow distance of 10 as the
    // reason node 1 goes.
    context.viewPlane = Plane(0, 0, -1, 0);
    context.layerShadowCullDistances[0] = 10.0f;
    context.lightCenter = Vector3f(0, 0, 0);
    context.lightRadius = 30.0f;
    std::vector<SceneNode> nodes(3, MakeCullTestNode(0));
    nodes[0].SetCastShadows(1);
    nodes[1].SetCastShadows(1);
    nodes[2].SetCastShadows(kShadowCastingOff);
    const AABB bounds[] = {SmallBoxAt(0, 0, 5), SmallBoxAt(0, 0, 20), SmallBoxAt(0, 0, 5)};
    std::vector<int32_t> indices = {0, 1, 2};
    CullingIndexList list = {indices.data(), 3};
    CullPointShadowCasters(list, nodes.data(), bounds, context);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(indices[0], 0);

    // A shadow distance of 0 sets no limit. The box is also far outside the light's radius, so
    // this check does not look at the light.
    context.layerShadowCullDistances[0] = 0.0f;
    EXPECT_TRUE(IsCasterInShadowRange(context, nodes[1], SmallBoxAt(0, 0, 10000)));
    context.sphericalShadowCull = true;
    context.layerShadowCullDistances[0] = 10.0f;
    EXPECT_FALSE(IsCasterInShadowRange(context, nodes[1], bounds[1]));
}

TEST(SceneCullingFilters, LightmappedCastersAreSkippedForBakedOrRealtimeLightmaps)
{
    struct Case
    {
        uint16_t baked;
        uint16_t realtime;
        bool kept;
    };
    // A caster stays only when both indices are 0xFFFF or 0xFFFE. The values 0, 2, 3 and 5 count
    // as lightmaps, and one of them in either field is enough to drop the caster.
    const Case cases[] = {
        {0xFFFF, 0xFFFF, true}, {0xFFFE, 0xFFFE, true}, {0, 0xFFFF, false}, {0xFFFF, 3, false}, {0xFFFE, 0, false}, {2, 5, false},
    };
    ShadowCasterCullingContext context = ShadowCasterCullingContext();
    context.lightCullingMask = 0xFFFFFFFFu;
    context.skipLightmappedCasters = true;
    for (const Case& c : cases)
    {
        CullTestRenderer renderer;
        renderer.GetRendererDataForWrite().lightmapIndex = c.baked;
        renderer.GetRendererDataForWrite().realtimeLightmapIndex = c.realtime;
        SceneNode node = SceneNode::Make(&renderer, 0);
        node.SetCastShadows(1);
        const AABB bounds = SmallBoxAt(0, 0, 5);
        int32_t index = 0;
        CullingIndexList list = {&index, 1};
        CullDirectionalShadowCasters(list, &node, &bounds, context);
        EXPECT_EQ(list.count == 1, c.kept) << "baked " << c.baked << " realtime " << c.realtime;
    }
}

TEST(SceneCullingFilters, SpotLightCone)
{
    std::unique_ptr<SharedLightData> light(new SharedLightData(kMemDefault));
    light->m_Type = kLightSpot;
    light->m_SpotAngle = 30.0f;
    light->m_Range = 10.0f;
    // The identity matrix puts the light at the origin shining along +z. At z = 5 the half angle
    // gives a cone radius of about 1.34, well short of x = 4; z = 20 is beyond the range of 10.
    light->m_WorldToLocal.SetIdentity();
    EXPECT_FALSE(IsOutsideSpotLightCone(*light, SmallBoxAt(0, 0, 5)));
    EXPECT_TRUE(IsOutsideSpotLightCone(*light, SmallBoxAt(0, 0, -5)));
    EXPECT_TRUE(IsOutsideSpotLightCone(*light, SmallBoxAt(0, 0, 20)));
    EXPECT_TRUE(IsOutsideSpotLightCone(*light, SmallBoxAt(4, 0, 5))) << "outside the 15 degree half angle";
}

// ---- Jobs -----------------------------------------------------------------------------------------

std::atomic<int> s_CullRangeCalls{0};
std::atomic<int> s_CullRangesElsewhere{0};
std::thread::id s_CullingThread;
// Runs once for each culled range, on whichever thread culls it, hence the atomic counters.
// Besides counting, it checks that a range's visible indices rise strictly, which also rules out
// duplicates, and notes calls made away from the test's own thread.
void CountCullRanges(void*, const SceneCullingJobContext&, int32_t, CullingIndexList& visible)
{
    s_CullRangeCalls.fetch_add(1);
    if (std::this_thread::get_id() != s_CullingThread)
        s_CullRangesElsewhere.fetch_add(1);
    for (int32_t i = 1; i < visible.count; ++i)
        EXPECT_LT(visible.indices[i - 1], visible.indices[i]);
}

// An occlusion back end that answers from fixed data and counts its calls. The counters are atomic
// because slices run in jobs. Every query context is the same address, so contexts can be counted
// but not told apart.
class FakeOcclusion final : public OcclusionCullingInterface
{
public:
    void* CreateQueryContext(void*) override
    {
        s_Contexts.fetch_add(1);
        return &s_Query;
    }
    void ReleaseQuery(void*) override { s_Released.fetch_add(1); }
    uint8_t RunQuerySlice(void*, const SceneCullingJobContext&, int32_t, int32_t) override
    {
        s_Slices.fetch_add(1);
        return s_Fail ? 1 : 0;
    }
    // Static nodes 2 and 7, and one index the list does not have.
    int32_t GetVisibleStaticNodes(void*, int32_t* out, int32_t capacity) override
    {
        // Index 999 is beyond the ten nodes the tests put in the static list, so the caller has to
        // drop it before looking up a node.
        const int32_t result[] = {2, 7, 999};
        for (int32_t i = 0; i < 3 && i < capacity; ++i)
            out[i] = result[i];
        return 3;
    }

    static std::atomic<int> s_Slices;
    static std::atomic<int> s_Contexts;
    static std::atomic<int> s_Released;
    static bool s_Fail;
    static int s_Query;
};
std::atomic<int> FakeOcclusion::s_Slices{0};
std::atomic<int> FakeOcclusion::s_Contexts{0};
std::atomic<int> FakeOcclusion::s_Released{0};
bool FakeOcclusion::s_Fail = false;
int FakeOcclusion::s_Query = 0;

// Culls hand-made lists and reads back the visible indices. Call MakeList first, then change
// single nodes, then cull: MakeList resets the nodes, and the jobs read them through pointers into
// the fixture's vectors.
class SceneCullingJobTest : public JobSystemFixture
{
protected:
    void SetUp() override
    {
        JobSystemFixture::SetUp();
        InitSceneCullingParameters(MakeForwardCullingParameters(), context.parameters);
        context.customCull = &CountCullRanges;
        s_CullRangeCalls = 0;
        s_CullRangesElsewhere = 0;
        s_CullingThread = std::this_thread::get_id();
        savedOcclusion = GetOcclusionCullingInterface();
        FakeOcclusion::s_Slices = FakeOcclusion::s_Contexts = FakeOcclusion::s_Released = 0;
        FakeOcclusion::s_Fail = false;
    }
    void TearDown() override
    {
        // MakeList allocated these with Init, and they are freed here by hand. The occlusion
        // interface is put back because the fake is a member and dies with the fixture.
        for (VisibleIndexList& list : results.visible)
            list.Free();
        SetOcclusionCullingInterface(savedOcclusion);
        JobSystemFixture::TearDown();
    }
    void InstallFakeOcclusion()
    {
        SetOcclusionCullingInterface(&fakeOcclusion);
    }
    // `count` nodes in list `kind`, visible at the given indices, all others behind the camera.
    void MakeList(int32_t kind, int32_t count, const std::vector<int32_t>& visible)
    {
        nodes[kind].assign(size_t(count), MakeCullTestNode(0));
        bounds[kind].assign(size_t(count), SmallBoxAt(0, 0, -10));
        for (int32_t index : visible)
            bounds[kind][size_t(index)] = SmallBoxAt(0, 0, 10);
        context.lists[kind] = SceneCullingList{nodes[kind].data(), bounds[kind].data(), uint32_t(count)};
        results.visible[kind].Init(count);
    }
    // Through the scheduled jobs, or with the waiting thread culling alongside the workers.
    std::vector<int32_t> Cull(bool waitHere = false, int32_t kind = kCullSourceDynamic)
    {
        if (waitHere)
        {
            CullSceneListsAndWait(context, results);
        }
        else
        {
            JobFenceList fences;
            JobFence fence = ScheduleSceneCullingJobs(fences, JobFence(), context, results);
            SyncJobFence(fence);
        }
        return Visible(kind);
    }
    std::vector<int32_t> Visible(int32_t kind) const
    {
        return std::vector<int32_t>(results.visible[kind].indices, results.visible[kind].indices + results.visible[kind].size);
    }

    SceneCullingJobContext context;
    SceneCullingBlock results;
    std::vector<SceneNode> nodes[kCullSourceRangeCount];
    std::vector<AABB> bounds[kCullSourceRangeCount];
    OcclusionCullingInterface* savedOcclusion = nullptr;
    FakeOcclusion fakeOcclusion;
};

TEST_F(SceneCullingJobTest, SmallListIsOneJobAndEmptyListsAreNotScheduled)
{
    MakeList(kCullSourceDynamic, 100, {4, 50, 99});
    EXPECT_EQ(CountNonEmptyCullingLists(context), 1);
    for (bool waitHere : {false, true})
    {
        s_CullRangeCalls = 0;
        EXPECT_EQ(Cull(waitHere), (std::vector<int32_t>{4, 50, 99}));
        EXPECT_EQ(s_CullRangeCalls.load(), 1);
    }
}

TEST_F(SceneCullingJobTest, RangesCloseUpInOrder)
{
    // The nodes are named out of order yet come back in index order. The second range's hits are
    // moved up behind the first's: with a split at 256, 300 and 400 close up behind 5, 10 and 200.
    MakeList(kCullSourceDynamic, 512, {200, 5, 10, 400, 300});
    for (bool waitHere : {false, true})
    {
        s_CullRangeCalls = 0;
        s_CullRangesElsewhere = 0;
        EXPECT_EQ(Cull(waitHere), (std::vector<int32_t>{5, 10, 200, 300, 400}));
        EXPECT_EQ(s_CullRangeCalls.load(), 2);
        if (waitHere)
        {
            EXPECT_EQ(s_CullRangesElsewhere.load(), 0) << "too few nodes to wake a worker for";
        }
    }
}

TEST_F(SceneCullingJobTest, ManyNodesWithFourWorkersCoverEveryNodeOnce)
{
    // The fixture's job system is replaced by one with more workers, so that the nodes are spread
    // over more threads. TearDown then stops this one.
    StopJobSystem();
    DestroyJobSystem();
    StartJobSystem(4);
    std::vector<int32_t> all(10000);
    for (int32_t i = 0; i < 10000; ++i)
        all[size_t(i)] = i;
    MakeList(kCullSourceDynamic, 10000, all);
    for (bool waitHere : {false, true})
    {
        s_CullRangeCalls = 0;
        EXPECT_EQ(Cull(waitHere), all);
        EXPECT_LE(s_CullRangeCalls.load(), 10);
    }
}

// Several lists at once, one of them without room for its nodes: that one is logged and left
// empty, the others are culled, the same way whether the jobs are scheduled or culled while waiting.
TEST_F(SceneCullingJobTest, EveryListIsCulledAndOneWithoutRoomIsLoggedAndEmpty)
{
    StopJobSystem();
    DestroyJobSystem();
    StartJobSystem(3);
    std::vector<int32_t> everyThird;
    for (int32_t i = 0; i < 3000; i += 3)
        everyThird.push_back(i);
    MakeList(kCullSourceDynamic, 3000, everyThird);
    MakeList(kCullSourceIntermediate, 700, {0, 699, 300});
    MakeList(kCullSourceCameraIntermediate, 40, {1, 2});
    results.visible[kCullSourceCameraIntermediate].Free();
    results.visible[kCullSourceCameraIntermediate].Init(10);
    for (bool waitHere : {false, true})
    {
        SCOPED_TRACE(waitHere ? "culled while waiting" : "scheduled");
        s_CullRangeCalls = 0;
        // A leftover size of 5 shows that the cull itself sets the refused list to 0; without it
        // the list would be empty from the start.
        results.visible[kCullSourceCameraIntermediate].size = 5;
        LogCapture log;
        EXPECT_EQ(Cull(waitHere), everyThird);
        EXPECT_EQ(Visible(kCullSourceIntermediate), (std::vector<int32_t>{0, 300, 699}));
        EXPECT_EQ(results.visible[kCullSourceCameraIntermediate].size, 0);
        EXPECT_EQ(log.Count("Culling output list 3 has room for 10 of 40 nodes; the list is not culled."), 1u);
        EXPECT_EQ(results.visible[kCullSourceStatic].size, 0);
        EXPECT_GE(s_CullRangeCalls.load(), 3);
    }
}

TEST_F(SceneCullingJobTest, OcclusionRunsAsOneJobWithTwoWorkersAndBuildsTheStaticList)
{
    InstallFakeOcclusion();
    MakeList(kCullSourceStatic, 10, {2, 3, 7});
    // The mask must also apply to what the back end reports: node 7 is named as visible but its
    // layer is masked. Node 3 is in front of the camera yet not reported, so only node 2 is left.
    nodes[kCullSourceStatic][7].layer = 31;
    context.parameters.culling.cullingMask = ~(1u << 31);
    results.useOcclusionCulling = true;
    context.useOcclusion = true;
    // The occlusion fence goes into the culling jobs as their dependency, because they need the
    // back end's answer, and the flag a failure clears, before they build the static list.
    JobFence occlusion = ScheduleOcclusionCullingJobs(context, results);
    JobFenceList fences;
    JobFence fence = ScheduleSceneCullingJobs(fences, occlusion, context, results);
    SyncJobFence(fence);
    EXPECT_EQ(FakeOcclusion::s_Slices.load(), 1);
    EXPECT_EQ(FakeOcclusion::s_Contexts.load(), 1) << "the cull's own query only";
    EXPECT_TRUE(results.useOcclusionCulling);
    ASSERT_EQ(results.visible[kCullSourceStatic].size, 1) << "node 7's layer is masked, 999 is not in the list";
    EXPECT_EQ(results.visible[kCullSourceStatic].indices[0], 2);
}

TEST_F(SceneCullingJobTest, FailedSliceTurnsOcclusionOffForThisCull)
{
    StopJobSystem();
    DestroyJobSystem();
    StartJobSystem(4);
    InstallFakeOcclusion();
    FakeOcclusion::s_Fail = true;
    MakeList(kCullSourceStatic, 10, {2, 3});
    results.useOcclusionCulling = true;
    context.useOcclusion = true;
    JobFence occlusion = ScheduleOcclusionCullingJobs(context, results);
    JobFenceList fences;
    JobFence fence = ScheduleSceneCullingJobs(fences, occlusion, context, results);
    SyncJobFence(fence);
    // Every slice runs even though each one fails. One slice uses the cull's own query and the
    // others get contexts of their own, which is why one fewer is released.
    EXPECT_EQ(FakeOcclusion::s_Slices.load(), kOcclusionSliceJobs);
    EXPECT_EQ(FakeOcclusion::s_Released.load(), kOcclusionSliceJobs - 1);
    EXPECT_FALSE(results.useOcclusionCulling);
    // The range job saw occlusion switched off and culled the list by the frustum.
    ASSERT_EQ(results.visible[kCullSourceStatic].size, 2);
    // Index 3 proves the fallback: the back end would have named 2 and 7, the frustum keeps 2 and
    // 3.
    EXPECT_EQ(results.visible[kCullSourceStatic].indices[1], 3);
}

// Only the address matters: the callback counts a call only when it is handed this pointer, so a
// count of 1 also proves that the user data arrived.
int s_ContextCallbackData = 0;
std::atomic<int> s_ContextCallbackCalls{0};
// Drops node 1 of every range it is given.
void DropSecondNode(void* userData, const SceneCullingJobContext&, int32_t, CullingIndexList& visible)
{
    if (userData == &s_ContextCallbackData)
        s_ContextCallbackCalls.fetch_add(1);
    // Closes up in place; kept does not run ahead of i, so no index is overwritten before it is
    // read. The list 0, 1, 2 becomes 0, 2 with a count of 2.
    int32_t kept = 0;
    for (int32_t i = 0; i < visible.count; ++i)
        if (visible.indices[i] != 1)
            visible.indices[kept++] = visible.indices[i];
    visible.count = kept;
}

class CullCallbackTest : public JobSystemFixture
{
};

// A cull made for a render context carries the context's callback: the scene cull's range jobs
// call it with its data, and a node it drops is not visible.
TEST_F(CullCallbackTest, TheRenderContextsCallbackFiltersTheSceneCull)
{
    std::vector<SceneNode> nodes(3, MakeCullTestNode(0));
    std::vector<AABB> bounds = {SmallBoxAt(0, 0, 5), SmallBoxAt(0, 0, 6), SmallBoxAt(0, 0, 7)};
    CullResults* cull = CreateCullResults();
    cull->cullingParameters = MakeForwardCullingParameters();
    cull->sources.ranges[kCullSourceDynamic] = CullingSceneView{nodes.data(), bounds.data(), 3};
    // The sources are set first because the visible lists are sized from them.
    cull->AllocateVisibleLists(cull->sources);
    // The cast drops the function's type, so the compiler no longer checks it: DropSecondNode has
    // to keep the exact signature the cull calls it with.
    cull->cullCallback = reinterpret_cast<void*>(&DropSecondNode);
    cull->cullCallbackData = &s_ContextCallbackData;
    s_ContextCallbackCalls = 0;
    CullSceneRenderers(*cull);
    EXPECT_EQ(s_ContextCallbackCalls.load(), 1);
    const VisibleIndexList& visible = cull->sceneCulling.visible[kCullSourceDynamic];
    ASSERT_EQ(visible.size, 2);
    EXPECT_EQ(visible.indices[0], 0);
    EXPECT_EQ(visible.indices[1], 2);
    DestroyCullResults(cull);
}
}
