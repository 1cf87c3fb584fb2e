// The script cull call: its validation, the order of its stages, the light and probe exports, the
// shadow caster bounds, and the handles scripts hold to its results.
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullResultsHooks.h"
#include "Runtime/Camera/Probes/ReflectionProbes.h"
#include "Runtime/Camera/ScriptCull.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/ModuleInterfaces.h"
#include "Runtime/Core/Modules/TerrainModuleInterface.h"
#include "Runtime/Camera/Light/SharedLightData.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

namespace
{
// The tests find log entries by these texts, so a change to the cull's wording has to be mirrored
// here.
const char* const kNoPlanes = "Culling parameters has no valid culling planes";
const char* const kNoCamera = "A valid camera must be specified to provided for per-camera intermediate renderers & LOD fade";

// Stage names in the order the stages ran. A stage that runs twice appears twice, so comparing the
// whole vector checks order and call count together.
struct StageLog
{
    std::vector<std::string> stages;
    std::vector<SharedLightData*> lights;
};
// Points at the running fixture's log, set in SetUp and cleared in TearDown. StageLoggingTerrain
// writes through it without a check, so the stub may be installed only while this is set.
StageLog* s_Stages = nullptr;

// A terrain module that logs that the cull asked it.
class StageLoggingTerrain final : public TerrainModuleInterface
{
public:
    void CullTerrains(CullResults&, const ScriptableCullingParameters&) override { s_Stages->stages.push_back("terrain"); }
};

// Appends straight to the active light list, bypassing the light stage, so a test decides exactly
// which list and which shadow entry a light has. A casterIndex of -1 means the light has no entry
// in shadowCasters.
void AddLight(CullResults& cull, int32_t type, uint8_t selector, int32_t owner, int32_t casterIndex)
{
    SharedLightData* light = SharedLightData::Create(kMemDefault);
    light->m_Type = type;
    light->m_OwnerInstanceID = owner;
    light->m_Range = 7.0f;
    ActiveLight active;
    // Fields not assigned below must read as zero. The cast to void* keeps compilers from warning
    // about clearing a non-trivial type.
    std::memset(static_cast<void*>(&active), 0, sizeof(active));
    active.light = light;
    active.listSelector = selector;
    active.shadowCasterIndex = casterIndex;
    active.intersectsFar = true;
    cull.activeLights.lights.push_back(active);
}

// Three lights as the light stage would leave them: a visible spot with casters, an off-screen
// point light without an entry, a visible point light whose entry has no casters.
void AddCulledLights(CullResults& cull)
{
    // Call order fixes the light indices 0, 1 and 2 that the bounds tests pass, provided the list
    // was empty before. The owner IDs 11, 12 and 13 are what the exports are checked for.
    AddLight(cull, kLightSpot, kActiveLightVisible, 11, 0);
    AddLight(cull, kLightPoint, kActiveLightNearMiss, 12, -1);
    AddLight(cull, kLightPoint, kActiveLightVisible, 13, 1);
    // Light 0 has casters, light 2 has an entry without any.
    cull.shadowCasters.resize_initialized(2);
    // Room for four casters, of which two count as visible. The elements themselves are not
    // written here, so a test should rely on the count alone.
    cull.shadowCasters[0].casters.visible[kCullSourceDynamic].Init(4);
    cull.shadowCasters[0].casters.visible[kCullSourceDynamic].size = 2;
    cull.shadowCasters[0].minBounds = Vector3f(-1, 0, 2);
    cull.shadowCasters[0].maxBounds = Vector3f(3, 4, 6);
}

// Sets up parameters that pass validation, so a test needs to change only what it is about. The
// terrain interface, the hooks and the probe records live outside the fixture, which is why
// TearDown puts them back or empties them.
class ScriptCullTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        s_Stages = &log;
        // Copied by value; TearDown assigns the copy back through the reference the getter
        // returns.
        savedResults = GetCullResultsHooks();
        SetTerrainInterface(&terrain);
        // The shared cull data sizes its light lists by the device's render targets.
        CreateGraphicsCapsInstance();
        // The cull copies the probe records of the probes manager.
        ReflectionProbes::Create();
        // The probes manager is shared between tests, so records could be left over. This has to
        // follow Create, because ClearProbeRecords goes through the manager's pointer.
        ClearProbeRecords();

        std::memset(static_cast<void*>(&parameters), 0, sizeof(parameters));
        // A box from -100 to 100 on every axis.
        const Plane box[6] = {Plane(1, 0, 0, 100), Plane(-1, 0, 0, 100), Plane(0, 1, 0, 100), Plane(0, -1, 0, 100), Plane(0, 0, 1, 100), Plane(0, 0, -1, 100)};
        // A point is inside a plane when normal · p + distance is not negative: (1, 0, 0, 100)
        // keeps x >= -100 and (-1, 0, 0, 100) keeps x <= 100. The mask has all 32 layer bits set.
        parameters.cullingParameters.Init(LodCameraParameters(), 0xFFFFFFFFu, box, 6);
        parameters.cullingFlags = kCullFlagNeedsLighting;
        // Zero is the one camera ID the tests expect to be refused; a negative ID is accepted.
        parameters.cameraProperties.coreCameraValues.instanceID = -42;
        parameters.cameraProperties.cameraToWorld.SetIdentity();
        parameters.cameraProperties.projectionFar = 100.0f;
        parameters.shadowDistance = 50.0f;
    }
    void TearDown() override
    {
        // Results are destroyed while the hooks and the terrain stub they were culled with are
        // still in place.
        owner.DestroyAll();
        SetTerrainInterface(nullptr);
        GetCullResultsHooks() = savedResults;
        ClearProbeRecords();
        // Cleared only after the stub is uninstalled, so the stub cannot be reached with a null
        // log.
        s_Stages = nullptr;
    }
    static void ClearProbeRecords()
    {
        // data and bounds are parallel arrays: entry i of one belongs to entry i of the other.
        // They must be cleared together here and pushed together in AddProbe.
        ReflectionProbesContext& probes = GetReflectionProbesPtr()->GetContext();
        probes.data.clear();
        probes.bounds.clear();
    }
    // extent is half the box's edge, so an extent of 1 at x = 10 covers 9 to 11. Insertion order
    // matters too, since it is the order expected for unsorted exports and for ties.
    void AddProbe(const Vector3f& centre, float extent, int32_t importance, int32_t id, uint64_t sceneMask = kDefaultSceneCullingMask)
    {
        ReflectionProbeData data;
        std::memset(static_cast<void*>(&data), 0, sizeof(data));
        data.localToWorld.SetIdentity();
        data.importance = importance;
        data.probeInstanceID = id;
        data.sceneCullingMask = sceneMask;
        ReflectionProbesContext& probes = GetReflectionProbesPtr()->GetContext();
        probes.data.push_back(data);
        probes.bounds.push_back(AABB(centre, Vector3f(extent, extent, extent)));
    }
    // The cull behind the result's handle.
    CullResults& Culled()
    {
        // Call this only after a cull that succeeded, as the resolved pointer is dereferenced. The
        // reference is good until owner destroys its results.
        CullResultsHandleStatus status;
        CullResults* cull = ResolveCullResultsHandle(result.handle, status);
        EXPECT_NE(cull, nullptr);
        return *cull;
    }
    // Runs a fresh cull for each call, so each sort starts from the probes' insertion order and
    // not from an earlier sorted list. Each call also adds another result to owner.
    std::vector<int32_t> ExportedProbeIDs(int32_t sortMode)
    {
        parameters.reflectionProbeSortMode = sortMode;
        ScriptCull(parameters, owner, nullptr, nullptr, result);
        std::vector<int32_t> ids;
        for (const VisibleReflectionProbe& p : result.visibleReflectionProbes)
            ids.push_back(p.instanceID);
        return ids;
    }

    StageLog log;
    StageLoggingTerrain terrain;
    CullResultsHooks savedResults;
    ScriptableCullingParameters parameters;
    // Collects the results of successive culls until DestroyAll, so one test can hold several at
    // once.
    CullResultsOwnerList owner;
    // Reused from cull to cull; a refused cull has to empty whatever the previous one left in it.
    ScriptCullResults result;
};
}

TEST_F(ScriptCullTest, InvalidParametersLogAndLeaveEmptyResults)
{
    struct Case
    {
        int32_t planeCount;
        int32_t cameraID;
        const char* message;
    };
    // Plane counts 0, 11 and -1 fall outside the accepted range, whose upper end of 10 is used in
    // the next test. The last row has a good count, so only the camera ID can refuse it.
    const Case cases[] = {{0, -42, kNoPlanes}, {11, -42, kNoPlanes}, {-1, -42, kNoPlanes}, {6, 0, kNoCamera}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        parameters.cullingParameters.cullingPlaneCount = c.planeCount;
        parameters.cameraProperties.coreCameraValues.instanceID = c.cameraID;
        // Stale entries planted on purpose: the lists would otherwise be empty already and the
        // checks below would prove nothing.
        result.visibleLights.resize_initialized(3);
        LogCapture capture;
        ScriptCull(parameters, owner, nullptr, nullptr, result);
        EXPECT_EQ(capture.Count(c.message), 1u);
        EXPECT_TRUE(result.visibleLights.empty());
        EXPECT_TRUE(result.visibleOffscreenVertexLights.empty());
        EXPECT_TRUE(result.visibleReflectionProbes.empty());
        EXPECT_EQ(result.handle, kNullCullResultsHandle);
        // A refused cull must not leave a result behind with the owner.
        EXPECT_EQ(owner.count, 0);
        EXPECT_TRUE(log.stages.empty());
    }
    // A null handle is the script's null exception; nothing is touched.
    AABB bounds;
    // Starts true so that the check for false shows the call wrote it.
    bool found = true;
    EXPECT_EQ(ScriptGetShadowCasterBounds(result.handle, 0, bounds, found), kCullResultsHandleNull);
    EXPECT_FALSE(found);
}

// The renderer and light stages are the cull's own (an empty scene culls to nothing); those of the
// subsystems above it run in their fixed order around them.
TEST_F(ScriptCullTest, StagesRunInOrderAndTheCullingMaskGatesTheTerrain)
{
    // Ten is the largest count expected to pass. The source is the parameters' own array, so the
    // first six planes are the box and the other four are what SetUp left there.
    parameters.cullingParameters.SetPlanes(parameters.cullingParameters.cullingPlanes, 10);
    ScriptCull(parameters, owner, nullptr, nullptr, result);
    EXPECT_NE(result.handle, kNullCullResultsHandle);
    EXPECT_EQ(log.stages, (std::vector<std::string>{"terrain"}));
    EXPECT_NE(Culled().shadowCullingInput, nullptr) << "a lit cull culls its shadows from the camera's view";

    log.stages.clear();
    // An empty mask skips the terrain stage but does not refuse the cull; the owner count at the
    // end includes this one.
    parameters.cullingParameters.cullingMask = 0;
    ScriptCull(parameters, owner, nullptr, nullptr, result);
    EXPECT_TRUE(log.stages.empty());

    log.stages.clear();
    // The mask is still 0 from the cull before. What this step adds is the missing lighting flag,
    // after which no shadow culling input is expected.
    parameters.cullingFlags = 0;
    parameters.cameraProperties.coreCameraValues.intermediateOnly = 1;
    ScriptCull(parameters, owner, nullptr, nullptr, result);
    EXPECT_TRUE(log.stages.empty());
    EXPECT_EQ(Culled().shadowCullingInput, nullptr);
    // One result for each of the three culls: a new cull does not replace the earlier one.
    EXPECT_EQ(owner.count, 3);
}

TEST_F(ScriptCullTest, LightsAreExportedByList)
{
    // The empty scene gives a valid handle with no lights, so the hand-made ones get indices from
    // 0.
    ScriptCull(parameters, owner, nullptr, nullptr, result);
    CullResults& cull = Culled();
    AddCulledLights(cull);
    dynamic_array<VisibleLight> visible(kMemTempAlloc);
    dynamic_array<VisibleLight> offscreen(kMemTempAlloc);
    ExportVisibleLights(cull, kActiveLightVisible, visible);
    ExportVisibleLights(cull, kActiveLightNearMiss, offscreen);
    // Lights 11 and 13 keep their relative order although 12 sits between them in the active list.
    ASSERT_EQ(visible.size(), 2u);
    EXPECT_EQ(visible[0].instanceID, 11);
    EXPECT_EQ(visible[1].instanceID, 13);
    // The value 2 is a single bit, and intersectsFar is the one boolean AddLight raises on the
    // zeroed entry.
    EXPECT_EQ(visible[1].flags, 2);
    EXPECT_FLOAT_EQ(visible[1].range, 7.0f);
    ASSERT_EQ(offscreen.size(), 1u);
    EXPECT_EQ(offscreen[0].instanceID, 12);

    // Written through the reference and read back through the handle, so both must lead to the
    // same results object. The order differs from 0, 1, 2 so that an identity map would fail.
    const int32_t order[] = {0, 2, 1};
    cull.lightIndexMap.assign(order, order + 3);
    dynamic_array<int32_t> map;
    EXPECT_EQ(ScriptGetLightIndexMap(result.handle, map), kCullResultsHandleValid);
    EXPECT_EQ(std::vector<int32_t>(map.begin(), map.end()), (std::vector<int32_t>{0, 2, 1}));
}

TEST_F(ScriptCullTest, ShadowCasterBounds)
{
    ScriptCull(parameters, owner, nullptr, nullptr, result);
    AddCulledLights(Culled());
    AABB bounds;
    bool found = false;
    {
        LogCapture capture;
        // The status speaks for the handle alone: a bad light index still returns Valid, and the
        // failure shows in found and in the log.
        EXPECT_EQ(ScriptGetShadowCasterBounds(result.handle, -1, bounds, found), kCullResultsHandleValid);
        EXPECT_FALSE(found);
        EXPECT_EQ(capture.Count("Out of range light index"), 1u);
        EXPECT_EQ(bounds.m_Extent, Vector3f(0, 0, 0));
        CullResultsHandleStatus status;
        CullResults* cull = ResolveCullResultsHandle(result.handle, status);
        ASSERT_NE(cull, nullptr);
        // Three lights make 2 the last index, so 3 is the first one past the end. The same capture
        // is still open, which is why the count goes to 2.
        EXPECT_FALSE(GetShadowCasterBounds(*cull, 3, bounds));
        EXPECT_EQ(capture.Count("Out of range light index"), 2u);
    }
    {
        // A fresh capture, because having no casters is an ordinary answer and must log nothing,
        // unlike a bad index.
        LogCapture capture;
        ScriptGetShadowCasterBounds(result.handle, 2, bounds, found);
        EXPECT_FALSE(found) << "an entry without casters";
        ScriptGetShadowCasterBounds(result.handle, 1, bounds, found);
        EXPECT_FALSE(found) << "a light without an entry";
        EXPECT_TRUE(capture.Entries().empty());
    }
    ScriptGetShadowCasterBounds(result.handle, 0, bounds, found);
    EXPECT_TRUE(found);
    // From the corners (-1, 0, 2) and (3, 4, 6): the centre is their mean, (1, 2, 4), and the
    // extent is half their difference, (4, 4, 4) / 2. These values are exact in float, so equality
    // is fine.
    EXPECT_EQ(bounds.m_Center, Vector3f(1, 2, 4));
    EXPECT_EQ(bounds.m_Extent, Vector3f(2, 2, 2));
}

TEST_F(ScriptCullTest, HandleKeptPastItsRenderIsRefused)
{
    ScriptCull(parameters, owner, nullptr, nullptr, result);
    const CullResultsHandle kept = result.handle;
    owner.DestroyAll();
    ScriptCull(parameters, owner, nullptr, nullptr, result);
    // Light 0 gets casters so that a stale handle wrongly resolved to the new results would report
    // found as true.
    AddCulledLights(Culled());
    EXPECT_NE(result.handle, kept) << "the slot is reused with a new generation";

    AABB bounds;
    bool found = true;
    LogCapture capture;
    // Whether an earlier test's start-up left the once-only set in place must not matter.
    ClearLogMessageOnceSet();
    EXPECT_EQ(ScriptGetShadowCasterBounds(kept, 0, bounds, found), kCullResultsHandleInvalid);
    EXPECT_FALSE(found);
    // A value not handed out by the culls above. The cast comes before the shift, which would
    // otherwise overflow a 32-bit int.
    const CullResultsHandle forged = (CullResultsHandle(77) << 32) | 5000;
    // Cleared again, or the second refusal's message could be folded into the first and the count
    // of two would fail.
    ClearLogMessageOnceSet();
    EXPECT_EQ(ScriptGetShadowCasterBounds(forged, 0, bounds, found), kCullResultsHandleInvalid);
    EXPECT_EQ(capture.CountOfType(kLogTypeError), 2u) << "one error per refused call (the once-only log folds repeats in the player)";
    // The refusals must not disturb the live handle.
    EXPECT_EQ(ScriptGetShadowCasterBounds(result.handle, 0, bounds, found), kCullResultsHandleValid);
    EXPECT_TRUE(found);
}

TEST_F(ScriptCullTest, ReflectionProbeSortModes)
{
    // As (importance, extent), probes 1 to 4 are (2, 1), (1, 5), (2, 3) and (2, 3). Probes 3 and 4
    // tie on both, which exposes a sort that is not stable.
    AddProbe(Vector3f(0, 0, 0), 1.0f, 2, 1);
    AddProbe(Vector3f(10, 0, 0), 5.0f, 1, 2);
    AddProbe(Vector3f(-10, 0, 0), 3.0f, 2, 3);
    AddProbe(Vector3f(20, 0, 0), 3.0f, 2, 4);
    EXPECT_EQ(ExportedProbeIDs(kReflectionProbeSortNone), (std::vector<int32_t>{1, 2, 3, 4}));
    // Lower importance comes first: probe 2 has 1, and the three with 2 stay in insertion order.
    EXPECT_EQ(ExportedProbeIDs(kReflectionProbeSortImportance), (std::vector<int32_t>{2, 1, 3, 4}));
    // Larger comes first: 5, then the two of 3 in insertion order, then 1.
    EXPECT_EQ(ExportedProbeIDs(kReflectionProbeSortSize), (std::vector<int32_t>{2, 3, 4, 1}));
    // Equal importance: the larger first; equal in both: probe order.
    EXPECT_EQ(ExportedProbeIDs(kReflectionProbeSortImportanceThenSize), (std::vector<int32_t>{2, 3, 4, 1}));
    // A mode number without a name in this test still sorts, and gives the same list as the
    // previous mode.
    EXPECT_EQ(ExportedProbeIDs(9), (std::vector<int32_t>{2, 3, 4, 1}));
}

TEST_F(ScriptCullTest, ReflectionProbeVisibilityNeedsTheFrustumAndASharedSceneBit)
{
    AddProbe(Vector3f(0, 0, 0), 1.0f, 0, 1);
    // Differs from probe 1 only in its scene mask, so its absence from the export can come only
    // from that.
    AddProbe(Vector3f(0, 0, 0), 1.0f, 0, 2, 0x1);
    AddProbe(Vector3f(500, 0, 0), 1.0f, 0, 3);
    // Its box spans x from 99.5 to 101.5. The centre is outside the plane at 100 but the box
    // crosses it, and that is enough to be kept; probe 3, from 499 to 501, is wholly outside.
    AddProbe(Vector3f(100.5f, 0, 0), 1.0f, 0, 4);
    EXPECT_EQ(ExportedProbeIDs(kReflectionProbeSortNone), (std::vector<int32_t>{1, 4}));
}
