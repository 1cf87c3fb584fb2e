/*
 * Checks the project's navigation areas and agent types: defaults after a reset, bounds on area
 * indices, creating and removing agent types, and repairs after reading stored data. Agent types
 * live in two parallel lists, the settings and their names, and several tests guard that both
 * change together. The fixture gives each test a freshly reset object, and ReadStored loads a
 * described one over it.
 */
#include <gtest/gtest.h>
#include <string>
#include "Modules/AI/NavMeshProjectSettings.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Modules/AI/Tests/NavMeshTestMeshes.h"

using namespace Tovan;

namespace
{
class NavMeshProjectSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        settings = NewObject<NavMeshProjectSettings>();
        settings->Reset();
    }
    void TearDown() override { DestroySingleObject(settings); }

    // Reads a file of the independent writer whose agent-type lists are given as JSON.
    bool ReadStored(const std::string& settingsJson, const std::string& namesJson, const char* firstArea = "Walkable")
    {
        // The description carries its own type layout, with just some of the fields, and one
        // object with id 1. A single area of cost 3 is stored, which shows what becomes of the
        // others. The raw strings are cut where the area name and the two lists go in.
        const std::string description = std::string(R"({"types": [{"classID": 126, "className": "NavMeshProjectSettings", "version": 2, "fields": [
            {"name": "areas", "type": "vector", "array": {"type": "NavMeshAreaData", "fields": [
              {"name": "name", "type": "string"}, {"name": "cost", "type": "float"}]}},
            {"name": "m_LastAgentTypeID", "type": "int"},
            {"name": "m_Settings", "type": "vector", "array": {"type": "NavMeshBuildSettings", "version": 2, "fields": [
              {"name": "agentTypeID", "type": "int"}, {"name": "agentClimb", "type": "float"}]}},
            {"name": "m_SettingNames", "type": "vector", "array": {"type": "string"}}]}],
          "objects": [{"id": 1, "type": 0, "values": {"areas": [{"name": ")") + firstArea + R"(", "cost": 3}],
            "m_LastAgentTypeID": 7, "m_Settings": )" + settingsJson + R"(, "m_SettingNames": )" + namesJson + "}}]}";
        // Reads into the existing object, so a second call in one test works on what the first one
        // left.
        return ReadObjectFromPythonFile(description, 1, *settings);
    }

    NavMeshProjectSettings* settings = nullptr;
};
}

TEST_F(NavMeshProjectSettingsTest, ResetGivesThreeNamedAreasAndTheHumanoid)
{
    const struct
    {
        const char* name;
        int index;
        float cost;
    } areas[] = {{"Walkable", 0, 1}, {"Not Walkable", 1, 1}, {"Jump", 2, 2}};
    for (const auto& area : areas)
    {
        EXPECT_EQ(settings->GetAreaFromName(core::string(area.name)), area.index) << area.name;
        EXPECT_EQ(settings->GetAreaCost(unsigned(area.index)), area.cost) << area.name;
    }
    // Index 31 is the last valid one; it has no name after a reset, yet it has a cost of 1.
    EXPECT_EQ(settings->GetAreaCost(31), 1.0f);
    EXPECT_EQ(settings->GetAreaFromName(core::string("Water")), -1);
    {
        LogCapture log;
        EXPECT_EQ(settings->GetAreaFromName(core::string("Default")), 0);
        EXPECT_TRUE(log.Contains("The area name 'Default' is obsolete, please use 'Walkable' instead.")) << log.All();
        EXPECT_EQ(log.CountOfType(kLogTypeWarning), 1u);
    }
    ASSERT_EQ(settings->GetSettingsCount(), 1);
    const NavMeshBuildSettings* humanoid = settings->GetSettingsByID(0);
    ASSERT_NE(humanoid, nullptr);
    EXPECT_EQ(humanoid->agentRadius, 0.5f);
    EXPECT_EQ(humanoid->agentHeight, 2.0f);
    EXPECT_EQ(humanoid->agentClimb, 0.75f);
    EXPECT_EQ(*settings->GetSettingsNameFromID(0), "Humanoid");
    EXPECT_EQ(settings->GetAreaNames().size(), 3u);
}

TEST_F(NavMeshProjectSettingsTest, OutOfRangeAreasAreRefused)
{
    // 32 is the first index past the end, and -1 becomes the largest unsigned value, so an upper
    // bound check catches both.
    for (unsigned index : {32u, unsigned(-1)})
    {
        LogCapture log;
        EXPECT_EQ(settings->GetAreaCost(index), 0.0f);
        settings->SetAreaCost(index, 5.0f);
        // One message comes from the getter and one from the setter. The capture is new in each
        // round, so the count starts from 0.
        EXPECT_EQ(log.Count("Index out of bounds"), 2u) << index;
    }
    settings->SetAreaCost(4, 5.0f);
    EXPECT_EQ(settings->GetAreaCost(4), 5.0f);
}

TEST_F(NavMeshProjectSettingsTest, CreatedAgentTypesTakeGeneratedIdsAndFreeNames)
{
    NavMeshBuildSettings& first = settings->CreateSettings();
    // Copied out, because `first` refers to an entry of a collection that changes in the calls
    // below.
    const int32_t firstId = first.agentTypeID;
    EXPECT_EQ(firstId, -1372625422);
    // The id is one multiply-and-add step from -887442657. The arithmetic is unsigned so that it
    // wraps modulo 2^32; in signed integers the overflow would be undefined.
    EXPECT_EQ(firstId, int32_t(uint32_t(-887442657) * 1664525u + 1013904223u));
    EXPECT_EQ(*settings->GetSettingsNameFromID(firstId), "New Agent");
    const int32_t secondId = settings->CreateSettings().agentTypeID;
    EXPECT_EQ(*settings->GetSettingsNameFromID(secondId), "New Agent 1");
    settings->RemoveSettings(firstId);
    EXPECT_EQ(settings->GetSettingsByID(firstId), nullptr);
    const int32_t thirdId = settings->CreateSettings().agentTypeID;
    // Removing the first type freed its name, so the plain name is taken again before a higher
    // number is tried.
    EXPECT_EQ(*settings->GetSettingsNameFromID(thirdId), "New Agent");
    EXPECT_EQ(settings->GetSettingsCount(), 3);

    LogCapture log;
    settings->RemoveSettings(0);
    EXPECT_TRUE(log.Contains("Default Agent type cannot be removed"));
    // The refused removal leaves both lists at three: the humanoid, the second and the third type.
    EXPECT_EQ(settings->GetSettingsCount(), 3);
    EXPECT_EQ(settings->GetSettingNames().size(), 3u);
}

TEST_F(NavMeshProjectSettingsTest, StoredListsAreFixedUpAfterReading)
{
    ASSERT_TRUE(ReadStored("[]", "[]", "Default"));
    EXPECT_EQ(settings->GetArea(0).name, "Walkable") << "the old name of area 0";
    // The old name is replaced, but the stored cost of 3 survives.
    EXPECT_EQ(settings->GetArea(0).cost, 3.0f);
    EXPECT_EQ(settings->GetArea(2).name, "Jump") << "areas beyond the stored ones keep their values";
    // No agent type was stored, so the default one is put in, together with its name.
    ASSERT_EQ(settings->GetSettingsCount(), 1);
    EXPECT_EQ(settings->GetSettingsByIndex(0)->agentTypeID, 0);
    EXPECT_EQ(settings->GetSettingsByIndex(0)->agentClimb, 0.75f);
    ASSERT_EQ(settings->GetSettingNames().size(), 1u);
    EXPECT_EQ(settings->GetSettingNames()[0], "Humanoid");

    // A default type put in front of stored ones brings its name along, so names stay paired.
    ASSERT_TRUE(ReadStored(R"([{"agentTypeID": 5, "agentClimb": 0.2}])", R"(["A"])"));
    // The default goes to index 0 of both lists. Were it added to the settings alone, id 0 would
    // be paired with "A" and id 5 with no name.
    ASSERT_EQ(settings->GetSettingsCount(), 2);
    EXPECT_EQ(settings->GetSettingsByIndex(0)->agentTypeID, 0);
    EXPECT_EQ(settings->GetSettingsByIndex(1)->agentTypeID, 5);
    ASSERT_EQ(settings->GetSettingNames().size(), 2u);
    EXPECT_EQ(settings->GetSettingNames()[0], "Humanoid");
    EXPECT_EQ(settings->GetSettingNames()[1], "A");
    EXPECT_EQ(*settings->GetSettingsNameFromID(5), "A");
}

TEST_F(NavMeshProjectSettingsTest, SettingsSurviveTheirOwnStream)
{
    settings->CreateSettings().agentRadius = 1.5f;
    settings->SetAreaCost(7, 4.0f);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*settings, bytes);
    NavMeshProjectSettings* read = NewObject<NavMeshProjectSettings>();
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    // Compares the serialized forms, which also covers stored fields that the checks below don't
    // name.
    EXPECT_TRUE(SerializedDataEqual(*settings, *read));
    EXPECT_EQ(read->GetAreaCost(7), 4.0f);
    ASSERT_EQ(read->GetSettingsCount(), 2);
    EXPECT_EQ(read->GetSettingsByIndex(1)->agentRadius, 1.5f);
    DestroySingleObject(read);
}
