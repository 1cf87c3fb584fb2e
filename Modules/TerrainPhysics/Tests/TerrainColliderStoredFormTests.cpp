// The stored form of a terrain collider: the layout the independent writer
// (tools/serialized_file_writer.py) gives it, older data's name for the tree-collider switch, and
// a round trip.
#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include "Modules/Terrain/Tests/TerrainTestObjectModel.h"
#include "Modules/TerrainPhysics/TerrainCollider.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

namespace
{
// Builds the writer's JSON for one collider. The switch's name is spliced in twice, in the field
// list and in the values, and the two must agree or the value would belong to no declared field.
// The three references are declared but given no values.
std::string StoredCollider(const char* treeSwitchName, int treeSwitch, int trigger)
{
    return std::string(R"({"types": [{"classID": 154, "className": "TerrainCollider", "version": 1, "fields": [)"
                       R"({"name": "m_GameObject", "type": "PPtr<GameObject>"},)"
                       R"({"name": "m_Material", "type": "PPtr<PhysicMaterial>"},)"
                       R"({"name": "m_IsTrigger", "type": "bool"},)"
                       R"({"name": "m_Enabled", "type": "bool", "align": true},)"
                       R"({"name": "m_TerrainData", "type": "PPtr<TerrainData>"},)"
                       R"({"name": ")") +
           treeSwitchName + R"(", "type": "bool"}]}], "objects": [{"id": 1, "type": 0, "values": {"m_IsTrigger": )" + std::to_string(trigger) +
           R"(, "m_Enabled": 1, ")" + treeSwitchName + R"(": )" + std::to_string(treeSwitch) + "}}]}";
}

TEST(TerrainColliderStoredForm, TheIndependentWritersFormReadsBackAndRoundTrips)
{
    terraintest::EnsureObjectModel();
    struct Case { const char* name; int treeSwitch; bool enabled; } cases[] = {
        {"m_CreateTreeColliders", 0, false},
        {"m_CreateTreeColliders", 1, true},
        {"m_EnableTreeColliders", 0, false},
    };
    // The switch starts at the opposite of the expected value, so a read that skipped the field
    // would fail. In the older-name case it starts true and must come back false, which can come
    // only from the stored 0.
    for (const Case& c : cases)
    {
        const std::vector<uint8_t> file = WriteSerializedFileWithPython(StoredCollider(c.name, c.treeSwitch, 1));
        ASSERT_FALSE(file.empty());
        SerializedFile* serialized = SerializedFile::Create();
        ASSERT_EQ(serialized->OpenFromMemory(file.data(), file.size(), 0), kSerializedFileLoadSucceeded);
        TerrainCollider* read = NewObject<TerrainCollider>();
        read->SetEnableTreeColliders(!c.enabled);
        const TypeTree* storedTree = nullptr;
        bool throughTree = false;
        EXPECT_TRUE(serialized->ReadObject(1, 0, true, &storedTree, &throughTree, *read)) << c.name;
        // The file is let go before the object is examined; the checks below use just the object's
        // own state.
        serialized->Release();
        EXPECT_EQ(read->GetEnableTreeColliders(), c.enabled) << c.name;

        // The trigger flag is kept in the stored form although it never acts: the same bytes
        // come back, the Collider part, its padding, the data reference and the switch.
        dynamic_array<uint8_t> first(kMemTempAlloc), second(kMemTempAlloc);
        WriteObjectToByteArray(*read, first);
        // 29 bytes: two 12-byte references, three one-byte flags and two bytes of padding after
        // the second flag. The writer's layout declares a third reference, m_GameObject, which
        // this size leaves no room for.
        EXPECT_EQ(first.size(), 12u + 1u + 1u + 2u + 12u + 1u) << c.name;
        TerrainCollider* copy = NewObject<TerrainCollider>();
        EXPECT_TRUE(ReadObjectFromByteArray(*copy, first));
        // Comparing a second write with the first also catches a field that is written but not
        // read back.
        WriteObjectToByteArray(*copy, second);
        EXPECT_TRUE(first.size() == second.size() && std::equal(first.begin(), first.end(), second.begin())) << c.name;
        EXPECT_EQ(copy->GetEnableTreeColliders(), c.enabled);
        DestroySingleObject(copy);
        DestroySingleObject(read);
    }
}
} // namespace
