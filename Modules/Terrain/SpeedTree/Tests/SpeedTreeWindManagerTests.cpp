/*
 * Checks how wind zones reach trees through the wind manager and how the result arrives in shader
 * property sheets. Update moves the manager to a new time, and Ask requests the wind for one
 * tree's record, slot and box. Being asked marks a wind for the next Update, so tests that need a
 * moving wind ask, update and then look. The fixture makes one asset, whose wind joins the
 * manager's list when the asset awakes, and the tests add the zones they need.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include "Modules/Terrain/SpeedTree/SpeedTreeWindAsset.h"
#include "Modules/Terrain/SpeedTree/SpeedTreeWindManager.h"
#include "Modules/Wind/WindManager.h"
#include "Modules/Wind/WindZone.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Settings/PlayerLoopCallbacks.h"
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"

namespace
{
// A tree as the manager sees it: its record, its local-wind slot and its world box.
struct RecordedTree
{
    // Holds the tree's own phases and the flag that asks for them to be reset.
    TreeWindData record;
    // Null while the tree uses the shared wind or none; Ask passes it on so that the manager can
    // fill or clear it.
    SpeedTreeLocalWind* slot = nullptr;
    AABB bounds;
};

class SpeedTreeWindManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        terraintest::EnsureObjectModel();
        // The registry outlives a single test, so it is created only when none exists yet.
        if (!FastPropertyName::RegistryExists())
            FastPropertyName::InitializeRegistry();
        CreateWindManager();
        InitializeSpeedTreeWind();
        asset = NewObject<SpeedTreeWindAsset>();
        // Oscillator k runs at rate k + 1 in every row entry, so the expected phase step does not
        // depend on the wind strength.
        for (int k = 0; k < kWindOscillatorCount; ++k)
            for (float& rate : asset->m_Wind.GetBlock().m_sParams.m_afOscillation[k])
                rate = float(k + 1);
        // With a response of one second a full change of strength or direction is over within a
        // second of simulated time.
        asset->m_Wind.GetBlock().m_sParams.m_fStrengthResponse = 1.0f;
        asset->m_Wind.GetBlock().m_sParams.m_fDirectionResponse = 1.0f;
        // Awaking puts the wind in the manager's list, so the managers must already exist here.
        asset->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    void TearDown() override
    {
        // Zones and asset go before the managers, the reverse of the set-up, because the asset's
        // wind is still listed with the speed tree manager.
        for (auto it = zones.rbegin(); it != zones.rend(); ++it)
            DestroyObjectChecked(*it);
        DestroySingleObject(asset);
        CleanupSpeedTreeWind();
        DestroyWindManager();
    }
    WindZone& MakeZone(int32_t mode, const Vector3f& position, float radius = 20.0f)
    {
        GameObject* go = CreateGameObject("Zone", "Transform", "WindZone", nullptr);
        // Recorded before it is configured, so that TearDown destroys the object; the returned
        // zone is a component of it.
        zones.push_back(go);
        go->QueryComponent<Transform>()->SetPosition(position);
        WindZone& zone = *go->QueryComponent<WindZone>();
        zone.SetMode(mode);
        zone.SetRadius(radius);
        return zone;
    }
    SpeedTreeWindManager& Manager() { return *GetSpeedTreeWindManagerPtr(); }
    // Gives null for no wind, the asset's own wind, or the wind inside the tree's slot.
    SpeedTreeWind* Ask(RecordedTree& tree) { return Manager().UpdateTreeWind(tree.record, tree.slot, tree.bounds, *asset); }

    SpeedTreeWindAsset* asset = nullptr;
    std::vector<GameObject*> zones;
};

TEST_F(SpeedTreeWindManagerTest, NoZonesGiveNoWindACalmSheetAndAResetRecord)
{
    EXPECT_EQ(GetPlayerLoopCallbacks().slots[kSpeedTreeWindPlayerLoopSlot], &SpeedTreeWindUpdateCallback);
    RecordedTree tree;
    // A stale phase that the reset must clear. With no wind to take phases from, the record goes
    // to zero and the flag is still consumed.
    tree.record.m_Phases[4] = 3.0f;
    tree.record.m_ResetPhases = true;
    EXPECT_EQ(Ask(tree), nullptr);
    EXPECT_EQ(tree.record.m_Phases[4], 0.0f);
    EXPECT_FALSE(tree.record.m_ResetPhases);

    ShaderPropertySheet sheet(kMemDefault);
    InitSpeedTreeWindProperties(sheet, false);
    // A sheet that held wind becomes calm again.
    SetSpeedTreeWindProperties(sheet, false, &asset->m_Wind, tree.record);
    // The sheet's single float is 1 while a wind is set and 0 without one.
    EXPECT_EQ(sheet.GetFloatAt(sheet.GetRangeBegin(kShaderPropFloat)), 1.0f);
    SetSpeedTreeWindProperties(sheet, false, nullptr, tree.record);
    EXPECT_EQ(sheet.GetFloatAt(sheet.GetRangeBegin(kShaderPropFloat)), 0.0f);
    for (int32_t i = sheet.GetRangeBegin(kShaderPropVector); i < sheet.GetRangeEnd(kShaderPropVector); ++i)
    {
        const Vector4f v = sheet.GetVectorAt(i);
        EXPECT_TRUE(v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && v.w == 0.0f) << i;
    }
    // Writing calm values over calm values must leave the hash as it was.
    const uint32_t calmHash = sheet.GetHash();
    SetSpeedTreeWindProperties(sheet, false, nullptr, tree.record);
    EXPECT_EQ(sheet.GetHash(), calmHash);
}

TEST_F(SpeedTreeWindManagerTest, DirectionalZoneSharesTheAssetsWind)
{
    MakeZone(kWindZoneDirectional, Vector3f(0, 0, 0));
    Manager().Update(0.1f);
    RecordedTree tree;
    EXPECT_EQ(Ask(tree), &asset->m_Wind);
    // The ask has marked the shared wind; the next Update advances it and clears the mark.
    EXPECT_TRUE(Manager().NeedsUpdate(asset->m_Wind));
    // A directional zone alone needs no local wind, so nothing is taken from the pool.
    EXPECT_EQ(tree.slot, nullptr);
    EXPECT_EQ(Manager().GetLocalWindCount(), 0u);
    Manager().Update(0.2f);
    EXPECT_FALSE(Manager().NeedsUpdate(asset->m_Wind));
    // Steered toward the zone's forward axis at its main strength.
    EXPECT_EQ(asset->m_Wind.GetTargetStrength(), 1.0f);
    EXPECT_EQ(asset->m_Wind.GetTargetDirection().z, 1.0f);
}

TEST_F(SpeedTreeWindManagerTest, SphereZoneGivesAPooledLocalWindReleasedOnceSettled)
{
    WindZone& zone = MakeZone(kWindZoneSpherical, Vector3f(0, 0, 0), 10.0f);
    RecordedTree tree;
    tree.bounds = AABB(Vector3f(3, 0, 0), Vector3f(1, 1, 1));
    SpeedTreeWind* wind = Ask(tree);
    // The ask filled the slot, and the returned wind lives inside it, so the pointer is good only
    // while the tree holds the slot.
    ASSERT_NE(tree.slot, nullptr);
    EXPECT_EQ(wind, &tree.slot->wind);
    EXPECT_EQ(Manager().GetLocalWindCount(), 1u);
    // Global (none) plus the zone's direction toward the box's upper half, at strength 1.
    EXPECT_FLOAT_EQ(wind->GetTargetStrength(), 1.0f);
    // Even toward the top of the box at (3, 1, 0) the normalized x is 3 / sqrt(10), about 0.95, so
    // 0.9 holds for a target point anywhere in the upper half.
    EXPECT_GT(wind->GetTargetDirection().x, 0.9f);

    // The zone goes: the wind turns to calm, then is given back and the tree has none.
    zone.SetEnabled(false);
    float time = 0.0f;
    // The limit of 200 frames, or 10 simulated seconds, ends the loop if the slot is never given
    // back; the checks below then fail.
    for (int frame = 0; frame < 200 && tree.slot != nullptr; ++frame)
    {
        time += 0.05f;
        Manager().Update(time);
        // The tree has to keep asking, since the slot pointer is cleared through the ask.
        Ask(tree);
    }
    EXPECT_EQ(tree.slot, nullptr);
    EXPECT_EQ(Manager().GetLocalWindCount(), 0u);
    EXPECT_LT(time, 3.0f);
}

TEST_F(SpeedTreeWindManagerTest, PhasesAdvanceOncePerFrameAndSkippedFramesDoNotJump)
{
    MakeZone(kWindZoneDirectional, Vector3f(0, 0, 0));
    RecordedTree tree;
    // The first ask takes over the wind's phases, so that later asks only add its steps.
    tree.record.m_ResetPhases = true;
    Manager().Update(1.0f);
    Ask(tree);
    Manager().Update(1.1f);
    Ask(tree);
    const float afterOne = tree.record.m_Phases[0];
    // A second ask in the same frame must not add the step again.
    Ask(tree);
    EXPECT_EQ(tree.record.m_Phases[0], afterOne);

    // Asked at 1.1, so the step to 1.2 advances it; not asked then, so 1.3 and 1.4 only move its
    // time; asked again, the step to 1.5 is one frame long, not three.
    Manager().Update(1.2f);
    Manager().Update(1.3f);
    Manager().Update(1.4f);
    // The manager is given float times, so the expected value is the widened 1.4f; the double 1.4
    // differs from it by more than this check allows.
    EXPECT_DOUBLE_EQ(asset->m_Wind.GetLastTime(), double(1.4f));
    Ask(tree);
    Manager().Update(1.5f);
    // Oscillator 0 has rate 1, so a step of 0.1 s gives 0.1. Counting from the last ask would give
    // about 0.3.
    EXPECT_NEAR(asset->m_Wind.GetPhaseDeltas()[0], 0.1f, 1e-5f);
    // Rate 10 times 0.1 s; the tolerance is ten times wider as well, because the rounding of the
    // times is scaled by the rate.
    EXPECT_NEAR(asset->m_Wind.GetPhaseDeltas()[9], 1.0f, 1e-4f);
}

TEST_F(SpeedTreeWindManagerTest, WindListAddsOnceAndIgnoresUnlisted)
{
    // The asset's wind was listed by AwakeFromLoad in the set-up, so adding it again must change
    // nothing.
    EXPECT_EQ(Manager().GetWindCount(), 1u);
    Manager().AddWind(asset->m_Wind);
    EXPECT_EQ(Manager().GetWindCount(), 1u);
    SpeedTreeWind other;
    Manager().RemoveWind(other);
    // Releasing no slot is allowed, just as removing an unlisted wind is.
    Manager().ReleaseLocalWind(nullptr);
    EXPECT_EQ(Manager().GetWindCount(), 1u);
    // Joining puts the calm table in place.
    EXPECT_EQ(asset->m_Wind.GetShaderTable()[kWindVector].x, 1.0f);
    EXPECT_EQ(asset->m_Wind.GetShaderTable()[kWindGlobal].z, 1.0f);
    asset->MainThreadCleanup();
    EXPECT_EQ(Manager().GetWindCount(), 0u);
}

TEST_F(SpeedTreeWindManagerTest, FullAndReducedSheetsReadBackThroughTheSheet)
{
    MakeZone(kWindZoneDirectional, Vector3f(0, 0, 0));
    RecordedTree tree;
    Manager().Update(0.5f);
    // Marks the wind so that the next Update advances it and the table holds live values.
    Ask(tree);
    Manager().Update(0.75f);
    SpeedTreeWind* wind = Ask(tree);
    ASSERT_NE(wind, nullptr);
    // Values far above what the wind's own phases can reach by 0.75 s at rates up to 10, so the
    // two cannot be confused.
    for (int k = 0; k < kWindOscillatorCount; ++k)
        tree.record.m_Phases[k] = 100.0f + float(k);

    ShaderPropertySheet full(kMemDefault);
    InitSpeedTreeWindProperties(full, false);
    // One float and 15 vectors of four make 61.
    ASSERT_EQ(full.GetValueSize(), 61u * sizeof(float));
    SetSpeedTreeWindProperties(full, false, wind, tree.record);
    EXPECT_EQ(full.GetFloatAt(full.GetRangeBegin(kShaderPropFloat)), 1.0f);
    const Vector4f* table = wind->GetShaderTable();
    // Vector and component of each tree phase.
    const int phaseAt[kWindOscillatorCount][2] = {{1, 0}, {2, 0}, {2, 2}, {8, 0}, {9, 0}, {10, 2}, {11, 0}, {12, 0}, {13, 2}, {14, 0}};
    std::vector<float> expected(kWindShaderVectorCount * 4);
    for (int v = 0; v < kWindShaderVectorCount; ++v)
        for (int c = 0; c < 4; ++c)
            expected[v * 4 + c] = table[v][c];
    // Tree phases replace the wind's own in the table. Oscillator 5 goes to vector 10, component
    // 2, so expected[42] becomes 105.
    for (int k = 0; k < kWindOscillatorCount; ++k)
        expected[phaseAt[k][0] * 4 + phaseAt[k][1]] = tree.record.m_Phases[k];
    const int32_t first = full.GetRangeBegin(kShaderPropVector);
    ASSERT_EQ(full.GetRangeEnd(kShaderPropVector) - first, kWindShaderVectorCount);
    for (int32_t i = first; i < first + kWindShaderVectorCount; ++i)
    {
        const char* name = full.GetName(i).GetName();
        int v = 0;
        const char* const names[kWindShaderVectorCount] = {"_ST_WindVector", "_ST_WindGlobal", "_ST_WindBranch", "_ST_WindBranchTwitch",
            "_ST_WindBranchWhip", "_ST_WindBranchAnchor", "_ST_WindBranchAdherences", "_ST_WindTurbulences", "_ST_WindLeaf1Ripple",
            "_ST_WindLeaf1Tumble", "_ST_WindLeaf1Twitch", "_ST_WindLeaf2Ripple", "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",
            "_ST_WindFrondRipple"};
        // Vectors are found by name, so the sheet may hold them in another order than the table.
        // An unknown name leaves v at 15 and stops the test before the table of expected values is
        // indexed.
        while (v < kWindShaderVectorCount && std::string(names[v]) != name)
            ++v;
        ASSERT_LT(v, kWindShaderVectorCount) << name;
        const Vector4f value = full.GetVectorAt(i);
        for (int c = 0; c < 4; ++c)
            EXPECT_EQ(value[c], expected[v * 4 + c]) << name << " " << c;
    }

    ShaderPropertySheet reduced(kMemDefault);
    // Reducing a full sheet and filling a reduced one directly must give the same 13 values.
    CopySpeedTreeWindPropertiesReduced(reduced, full);
    ShaderPropertySheet direct(kMemDefault);
    InitSpeedTreeWindProperties(direct, true);
    SetSpeedTreeWindProperties(direct, true, wind, tree.record);
    ASSERT_EQ(reduced.GetValueSize(), 13u * sizeof(float));
    const float* a = reinterpret_cast<const float*>(reduced.GetValueData());
    const float* b = reinterpret_cast<const float*>(direct.GetValueData());
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(a[i], b[i]) << i;
    // Stays zero although every tree phase in the record is at least 100.
    EXPECT_EQ(a[5], 0.0f);
    EXPECT_EQ(a[9], table[kWindBranchAdherences].x);
}
} // namespace
