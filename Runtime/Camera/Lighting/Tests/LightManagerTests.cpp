// The light manager: list order, transform tracking, the layer query and the shared falloff tables.
#include <cstring>
#include "Runtime/Testing/Camera/LightingTestSupport.h"
#include "Runtime/Camera/Lighting/LightCullingRecord.h"
#include "Runtime/Camera/Light/LightFalloffTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform.h"

using lightingtest::LightingTest;

namespace
{
// The light manager keeps its enabled lights in a linked list and in an array, and these tests
// change lights and then check that both still agree. This helper walks the links, compares the
// result with the array, and returns the order for the test to judge. Moves and culling records
// are brought up to date in batches, so tests apply transform changes before reading cached
// positions or records. The falloff tests instead follow table pointers, since lights with equal
// curves should end up sharing one object from the manager's cache or the GI runtime's default.
std::vector<Light*> ListedLights(const LightManager& manager)
{
    std::vector<Light*> lights;
    for (Light* light = manager.GetFirstLight(); light != nullptr; light = manager.GetNextLight(*light))
        lights.push_back(light);
    // The manager's array holds the same lights in the same order.
    const std::vector<Light*> array(manager.GetLightArray(), manager.GetLightArray() + manager.GetLightCount());
    EXPECT_EQ(array, lights);
    return lights;
}

// Returns a borrowed pointer without adding a reference, so the reference counts checked below
// stay undisturbed. Tests compare these pointers to tell a shared table from an equal copy.
SharedFalloffTable* TableOf(Light* light)
{
    return light->GetLightData().m_FalloffTable.GetSharedTable();
}
}

TEST_F(LightingTest, ReEnabledLightMovesToTheEndOfTheList)
{
    Light* a = NewLightOfType(kLightPoint);
    Light* b = NewLightOfType(kLightPoint);
    Light* c = NewLightOfType(kLightPoint);
    EXPECT_EQ(ListedLights(Manager()), (std::vector<Light*>{a, b, c}));
    a->SetEnabled(false);
    EXPECT_EQ(ListedLights(Manager()), (std::vector<Light*>{b, c}));
    // Leaving the list also clears the light's own link, so no stale neighbour is left behind on
    // it.
    EXPECT_EQ(a->m_ListNext, nullptr);
    a->SetEnabled(true);
    EXPECT_EQ(ListedLights(Manager()), (std::vector<Light*>{b, c, a}));
    EXPECT_EQ(Manager().GetLightCount(), 3u);

    // The last light out leaves an empty list.
    // Out of the middle, then back at the end.
    c->SetEnabled(false);
    EXPECT_EQ(ListedLights(Manager()), (std::vector<Light*>{b, a}));
    c->SetEnabled(true);
    EXPECT_EQ(ListedLights(Manager()), (std::vector<Light*>{b, a, c}));
    // Deactivating the game object takes its light off the list just as disabling the light does.
    for (Light* light : {a, b, c})
        light->GetGameObject().Deactivate(kNormalDeactivate);
    EXPECT_EQ(ListedLights(Manager()), std::vector<Light*>());
    EXPECT_EQ(Manager().GetFirstLight(), nullptr);
    EXPECT_EQ(Manager().GetLightCount(), 0u);
}

// Records and volumes sit in arrays parallel to the light list, so slot k must describe light k
// after any mix of removals and additions. Eight lights lose 0, 3 and 7, leaving 1, 2, 4, 5, 6;
// light 2 then goes to the end, giving 1, 4, 5, 6, 2.
TEST_F(LightingTest, RecordsAndVolumesFollowTheirLightsWhenOthersLeave)
{
    // Each light told apart by its range and position; some leave from the front, the middle
    // and the end, one is written while others are out, others come and go without a read.
    std::vector<Light*> lights;
    for (int i = 0; i < 8; ++i)
    {
        lights.push_back(NewLightOfType(kLightPoint, Vector3f(float(i), 0, 0)));
        lights.back()->SetRange(float(i + 1));
    }
    for (int i : {0, 3, 7})
        lights[size_t(i)]->SetEnabled(false);
    // Written after the removals, when light 5 no longer sits in slot 5. It ends up in slot 2,
    // where the range of 50 is checked at the end.
    lights[5]->SetRange(50.0f);
    // Repeated leaving and joining with no update in between must not leave leftover slots or
    // change the order beyond light 2 being last.
    for (int round = 0; round < 20; ++round)
    {
        lights[2]->SetEnabled(false);
        lights[2]->SetEnabled(true);
    }
    // Moves reach the light data here, so this runs before the culling records are refreshed.
    Manager().ApplyTransformChanges();
    Manager().UpdateCullingRecords();
    const std::vector<Light*> expected{lights[1], lights[4], lights[5], lights[6], lights[2]};
    ASSERT_EQ(ListedLights(Manager()), expected);
    const LightCullingRecord* records = Manager().GetCullingRecords();
    const LightVolume* volumes = Manager().GetLightVolumes();
    for (size_t k = 0; k < expected.size(); ++k)
    {
        SCOPED_TRACE(k);
        LightCullingRecord fresh;
        // The expected record is computed straight from the light. The x positions 1, 4, 5, 6 and
        // 2 all differ, so a record left in the wrong slot would not match.
        FillLightCullingRecord(*expected[k], fresh);
        EXPECT_EQ(records[k].sphere.x, fresh.sphere.x);
        EXPECT_EQ(records[k].sphere.w, fresh.sphere.w);
        EXPECT_EQ(records[k].stale, 0);
        EXPECT_EQ(volumes[k].range, expected[k]->GetLightData().m_Range);
    }
    EXPECT_EQ(volumes[2].range, 50.0f);
}

TEST_F(LightingTest, MovedTransformIsStaleUntilChangesAreApplied)
{
    Light* light = NewLightOfType(kLightPoint, Vector3f(1, 2, 3));
    // Created without being activated, so it never joins the manager's list.
    Light* unlisted = NewLight(false);
    EXPECT_TRUE(Manager().IsLightTransformUpToDate(*light));
    EXPECT_FALSE(Manager().IsLightTransformUpToDate(*unlisted)) << "an unlisted light is never current";

    light->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(5, 6, 7));
    EXPECT_FALSE(Manager().IsLightTransformUpToDate(*light));
    // The cached matrix keeps the old x of 1 until the batch runs, so code reading light data
    // between a move and the batch sees the previous position.
    EXPECT_FLOAT_EQ(light->GetLightData().m_LocalToWorld.Get(0, 3), 1.0f);

    Manager().ApplyTransformChanges();
    EXPECT_TRUE(Manager().IsLightTransformUpToDate(*light));
    EXPECT_FLOAT_EQ(light->GetLightData().m_LocalToWorld.Get(0, 3), 5.0f);
    // The batch refreshes the vertex light data as well as the matrix.
    EXPECT_FLOAT_EQ(light->GetLightData().m_VertexLight.position.z, 7.0f);

    // The light's own check runs the batch when needed.
    light->GetGameObject().QueryComponent<Transform>()->SetPosition(Vector3f(-1, 0, 0));
    UpdateLightTransformIfChanged(*light);
    EXPECT_TRUE(Manager().IsLightTransformUpToDate(*light));
    EXPECT_FLOAT_EQ(light->GetLightData().m_LocalToWorld.Get(0, 3), -1.0f);
}

// A light is returned when its type matches and its culling mask has the bit of the layer, taken
// modulo 32: layer 33 tests bit 1 and layer -1 tests bit 31. Layer 5 finds no point light, because
// neither mask has that bit, and the spot light with every bit set does not leak into that query.
TEST_F(LightingTest, GetLightsFiltersByTypeAndLayerBit)
{
    Light* bit1 = NewLightOfType(kLightPoint);
    bit1->GetLightData().m_CullingMask = 1u << 1;
    Light* bit31 = NewLightOfType(kLightPoint);
    bit31->GetLightData().m_CullingMask = 1u << 31;
    Light* spot = NewLightOfType(kLightSpot);
    spot->GetLightData().m_CullingMask = 0xFFFFFFFFu;

    struct Case
    {
        int32_t type, layer;
        std::vector<Light*> expected;
    };
    const Case cases[] = {
        {kLightPoint, 1, {bit1}},
        {kLightPoint, 33, {bit1}},    // layers wrap at 32
        {kLightPoint, -1, {bit31}},   // a negative layer is masked, never a negative shift
        {kLightPoint, 31, {bit31}},
        {kLightPoint, 5, {}},
        {kLightSpot, 5, {spot}},
        {kLightDirectional, 1, {}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<Light*> found = Manager().GetLights(c.type, c.layer);
        EXPECT_EQ(std::vector<Light*>(found.begin(), found.end()), c.expected) << "type " << c.type << " layer " << c.layer;
    }
}

TEST_F(LightingTest, EqualCurvesShareOneCachedTable)
{
    UseInverseSquaredGIRuntime();
    // Read after the GI runtime is set up, because that step releases the previous default table
    // and puts a new one in its place.
    SharedFalloffTable* giDefault = lighttest::Fakes().giDefault;
    Light* a = NewLightOfType(kLightPoint);
    Light* b = NewLightOfType(kLightPoint);
    ASSERT_TRUE(a->SetFalloffTable(kLegacyFalloff, 13));
    ASSERT_TRUE(b->SetFalloffTable(kLegacyFalloff, 13));
    SharedFalloffTable* legacy = TableOf(a);
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(TableOf(b), legacy);
    // Two lights asked for the same curve, yet the cache gained one table.
    EXPECT_EQ(Manager().GetFalloffTableCache().GetCount(), 1u);

    // The record the GI kit reads: two zero words, the samples, then 1.0.
    const FalloffKitRecord& record = legacy->GetKitRecord();
    EXPECT_EQ(record.reserved[0], 0);
    EXPECT_EQ(record.reserved[1], 0);
    EXPECT_EQ(std::memcmp(record.samples, kLegacyFalloff, sizeof(record.samples)), 0);
    EXPECT_EQ(record.scale, 1.0f);

    // The curve equal to the GI default gets the runtime's own table, never a cached copy.
    SetAllLightsFalloffToInverseSquared();
    EXPECT_EQ(TableOf(a), giDefault);
    EXPECT_EQ(TableOf(b), giDefault);
    // Both lights have let go of the legacy table, so the one remaining reference is the cache's.
    EXPECT_EQ(legacy->GetRefCount(), 1) << "the cache keeps the unused table alive";
    EXPECT_EQ(Manager().GetFalloffTableCache().GetCount(), 1u);

    // Back to legacy: the kept table is shared again.
    SetAllLightsFalloffToLegacy();
    // The same pointer as before shows that the table was found again rather than rebuilt.
    EXPECT_EQ(TableOf(a), legacy);
    EXPECT_EQ(TableOf(b), legacy);

    // All-zero samples name the GI default too.
    const float zeros[13] = {};
    ASSERT_TRUE(a->SetFalloffTable(zeros, 13));
    EXPECT_EQ(TableOf(a), giDefault);
}

// Adding does not look for duplicates, so two tables under one key raise the count to 2. The next
// Find merges them and brings it back to 1, keeping the table added first.
TEST_F(LightingTest, CurvesAddedInABurstAreDeduplicatedOnTheNextLookup)
{
    LightFalloffTableCache& cache = Manager().GetFalloffTableCache();
    float samples[13];
    for (int i = 0; i < 13; ++i)
        samples[i] = 0.1f * float(i + 1);
    // Two separate objects with equal samples, so the pointer returned later tells which one was
    // kept.
    SharedFalloffTable* first = SharedFalloffTable::Create(samples);
    SharedFalloffTable* second = SharedFalloffTable::Create(samples);
    const Hash128 key = HashFalloffValues(samples);
    // Add hands back a reference that the caller must release. Giving it up at once leaves the
    // cache as the holder of the table.
    cache.Add(key, first)->Release();
    cache.Add(key, second)->Release();
    EXPECT_EQ(cache.GetCount(), 2u);
    SharedFalloffTable* found = cache.Find(key);
    EXPECT_EQ(found, first) << "the first of equal keys is kept";
    EXPECT_EQ(cache.GetCount(), 1u);
    // Find also returns a reference owned by the caller.
    found->Release();
}

// With no GI runtime, a request for the default succeeds but leaves the light without a table, so
// callers must cope with null. The inverse-squared curve has no default to match here and is
// cached like any other curve.
TEST_F(LightingTest, WithoutAGIRuntimeNoDefaultIsBound)
{
    Light* light = NewLightOfType(kLightPoint);
    const float zeros[13] = {};
    ASSERT_TRUE(light->SetFalloffTable(zeros, 13));
    EXPECT_EQ(TableOf(light), nullptr);
    EXPECT_EQ(Manager().GetOrCreateFalloffTable(zeros), nullptr);

    ASSERT_TRUE(light->SetFalloffTable(kInverseSquaredFalloff, 13));
    SharedFalloffTable* table = TableOf(light);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->GetKitRecord().samples[12], kInverseSquaredFalloff[12]);
    // A count of 1 also shows that the earlier all-zero requests added nothing to the cache.
    EXPECT_EQ(Manager().GetFalloffTableCache().GetCount(), 1u);
}
