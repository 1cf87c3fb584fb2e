// The cluster input manager: its stored form (type tree, binary round trip, safe read), the
// table's changes with their console messages, the input-state block, and the script calls'
// answers with and without the cluster renderer's interface.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include "Modules/ClusterInput/Bindings/ClusterInputBindings.h"
#include "Modules/ClusterInput/ClusterInputManager.h"
#include "Modules/ClusterInput/Tests/ClusterInputTestSupport.h"
#include "Runtime/Mono/Bindings/InternalCallRegistration.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/CachedReader.h"
#include "Runtime/Transfer/CachedWriter.h"
#include "Runtime/Transfer/TypeTree.h"

using clusterinputtests::ClusterInputTest;
using clusterinputtests::ConsoleCapture;

namespace
{
const int32_t kButton = int32_t(ClusterInputType::Button);
const int32_t kAxis = int32_t(ClusterInputType::Axis);
const int32_t kTracker = int32_t(ClusterInputType::Tracker);
const int32_t kCustom = int32_t(ClusterInputType::Custom);

core::string S(const char* text) { return core::string(text); }

// Entries built here are pushed straight into a list, past AddInput's checks, so a test can also
// set up duplicate names or kinds outside the table.
ClusterInput Stored(const char* name, const char* device, const char* server, int32_t index, int32_t type)
{
    return ClusterInput(S(name), S(device), S(server), index, type);
}

dynamic_array<uint8_t> WriteBlock(const ClusterInputManager& manager)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    ByteArrayCacheWriter target(bytes);
    CachedWriter writer;
    writer.InitWrite(target);
    manager.WriteInputValues(writer);
    // The writer must be completed before the array is returned, since only then is the block
    // known to be written in full.
    EXPECT_TRUE(writer.CompleteWriting());
    return bytes;
}

void ReadBlock(ClusterInputManager& manager, const dynamic_array<uint8_t>& bytes)
{
    ByteArrayCacheReader source(bytes);
    CachedReader reader;
    // The range ends exactly at the array's end. ReadInputValues takes that range end as the end
    // of the message when it decides which inputs still have a value set.
    reader.InitRead(source, 0, bytes.size());
    manager.ReadInputValues(reader);
    reader.End();
}
}

TEST_F(ClusterInputTest, TypeTreeNamesTheStoredFieldsOnly)
{
    manager->GetInputs().push_back(Stored("Wand", "Tracker0", "localhost", 2, kTracker));
    TypeTree tree;
    GenerateObjectTypeTree(*manager, tree);
    const std::string described = storedlayout::DescribeTree(tree);
    const char* const expected[] = {"m_Inputs:vector", "Array:Array", "size:int 4", "data:ClusterInput", "m_Name:string", "data:char 1",
                                    "m_DeviceName:string", "m_ServerUrl:string", "m_Index:int 4", "m_Type:int 4"};
    // Each search starts at the previous match, so the loop checks the order of the fields as well
    // as their presence. A field that moved ahead of its predecessor would not be found.
    size_t at = 0;
    for (const char* field : expected)
    {
        const size_t found = described.find(field, at);
        ASSERT_NE(found, std::string::npos) << field << "\n" << described;
        at = found;
    }
    // None of these may enter the stored layout. "m_Tracker" is a prefix that covers both the
    // position and the rotation.
    for (const char* runtimeOnly : {"m_AxisValue", "m_ButtonValue", "m_DeviceKey", "m_AddedInputs", "m_Tracker"})
        EXPECT_EQ(described.find(runtimeOnly), std::string::npos) << runtimeOnly;
}

TEST_F(ClusterInputTest, BinaryRoundTripKeepsTheStoredTableAndDropsAddedInputs)
{
    manager->GetInputs().push_back(Stored("Joy X", "Joystick", "127.0.0.1:7700", 5, kAxis));
    manager->GetInputs().push_back(Stored("Fire", "Buttons", "", 3, kButton));
    // Gives the round trip an added input to lose; without it the empty added list in the copy
    // would prove nothing.
    ASSERT_TRUE(manager->AddInput(S("Script"), S("Dev"), S("host"), 1, kCustom));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*manager, bytes);
    // Count, then per entry three strings (length, bytes, padding to 4), index and kind.
    const size_t entryOne = 4 + 8 + 4 + 8 + 4 + 16 + 4 + 4;  // "Joy X", "Joystick", "127.0.0.1:7700"
    const size_t entryTwo = 4 + 4 + 4 + 8 + 4 + 0 + 4 + 4;   // "Fire", "Buttons", ""
    EXPECT_EQ(bytes.size() % 4, 0u);
    // entryOne is 52 bytes, as "Joy X" pads from 5 to 8 and the 14-byte address to 16; entryTwo is
    // 32. With the 4-byte count that makes at least 88. It is a lower bound because the base class
    // transfers its own part first.
    EXPECT_GE(bytes.size(), 4 + entryOne + entryTwo);

    ClusterInputManager* copy = NewObject<ClusterInputManager>();
    ASSERT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    ASSERT_EQ(copy->GetInputs().size(), 2u);
    EXPECT_TRUE(copy->GetAddedInputs().empty());
    const ClusterInput& first = copy->GetInputs()[0];
    EXPECT_EQ(first.m_Name, "Joy X");
    EXPECT_EQ(first.m_DeviceName, "Joystick");
    EXPECT_EQ(first.m_ServerUrl, "127.0.0.1:7700");
    EXPECT_EQ(first.m_Index, 5);
    EXPECT_EQ(first.m_Type, kAxis);
    EXPECT_EQ(copy->GetInputs()[1].m_Name, "Fire");
    EXPECT_EQ(copy->GetInputs()[1].m_ServerUrl, "");
    // Neither the flag nor the rotation is stored, so a newly read entry must show the defaults of
    // its constructor: a key still to be built and an identity rotation.
    EXPECT_TRUE(copy->GetInputs()[1].m_DeviceKeyDirty);
    EXPECT_EQ(copy->GetInputs()[1].m_TrackerRotation, Quaternionf::Identity());

    // Through the stored type tree as well.
    storedlayout::StoredObject stored;
    // This second path reads by the layout saved with the object rather than by the current one,
    // so fields are matched by description and not just by position.
    storedlayout::Store(*manager, stored);
    ClusterInputManager* safe = NewObject<ClusterInputManager>();
    ASSERT_TRUE(storedlayout::SafeRead(stored, *safe));
    ASSERT_EQ(safe->GetInputs().size(), 2u);
    EXPECT_EQ(safe->GetInputs()[0].m_ServerUrl, "127.0.0.1:7700");
    EXPECT_EQ(safe->GetInputs()[1].m_Index, 3);
    DestroySingleObject(copy);
    DestroySingleObject(safe);
}

TEST_F(ClusterInputTest, AddAndEditRefuseWithTheirMessages)
{
    manager->GetInputs().push_back(Stored("Stored", "Dev", "host", 0, kAxis));
    struct Case
    {
        bool edit;
        const char* name;
        bool result;
        const char* message;  // empty: no console text
    };
    // The cases share one manager and depend on their order: "Added" must go in once before its
    // second add can be refused and before its edit can succeed. "Stored" is refused by both
    // calls, each with its own message.
    const Case cases[] = {
        {false, "Stored", false,
         "Cluster Input : Cannot add input Stored. It existed in serialized Cluster Input. Check Project Settings > Cluster Input.\n"},
        {true, "Stored", false,
         "Cluster Input : Cannot Edit input Stored. It existed in serialized Cluster Input. Edit at Project Settings > Cluster Input.\n"},
        {false, "Added", true, ""},
        {false, "Added", false, "Cluster Input : Cannot add input Added. It was added before. Use EditInput if you like to edit added input.\n"},
        {true, "Missing", false, "Cluster Input : Cannot find input Missing. Use AddInput if you like to add a new input entry.\n"},
        {true, "Added", true, ""},
    };
    for (const Case& c : cases)
    {
        // A new capture per case starts with empty text, so a message from one case cannot pass
        // for that of the next.
        ConsoleCapture console;
        const bool result = c.edit ? manager->EditInput(S(c.name), S("Pad"), S("other"), 4, kButton)
                                   : manager->AddInput(S(c.name), S("Dev"), S("host"), 1, kAxis);
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(console.Text(), c.message) << c.name;
    }
    // Of three add calls only one may leave an entry. The refused ones, for "Stored" and for the
    // repeated "Added", must not have appended anything.
    ASSERT_EQ(manager->GetAddedInputs().size(), 1u);
    const ClusterInput& added = manager->GetAddedInputs()[0];
    // The edit changed device, server, index and kind, and keeps the name.
    EXPECT_EQ(added.m_DeviceName, "Pad");
    EXPECT_EQ(added.m_ServerUrl, "other");
    EXPECT_EQ(added.m_Index, 4);
    EXPECT_EQ(added.m_Type, kButton);
    EXPECT_TRUE(added.m_DeviceKeyDirty);
    // The refused edit passed "Pad" as the device; finding "Dev" shows it was turned down before
    // any field was written.
    EXPECT_EQ(manager->GetInputs()[0].m_DeviceName, "Dev");
}

TEST_F(ClusterInputTest, LookupsFindTheStoredTableFirstAndCompareNamesExactly)
{
    manager->GetInputs().push_back(Stored("Twin", "First", "", 0, kAxis));
    // Two stored entries share a name, which AddInput would refuse but a pushed or loaded table
    // can contain. The lookup must settle on the earlier one.
    manager->GetInputs().push_back(Stored("Twin", "Second", "", 0, kAxis));
    manager->GetAddedInputs().push_back(Stored("twin", "Lower", "", 0, kAxis));
    EXPECT_EQ(manager->FindInput(S("Twin"))->m_DeviceName, "First");
    EXPECT_EQ(manager->FindInput(S("twin"))->m_DeviceName, "Lower");
    EXPECT_EQ(manager->FindInput(S("Twin ")), nullptr);
    // An empty name gets no special treatment: it finds nothing because no entry here has an empty
    // name.
    EXPECT_EQ(manager->FindInput(S("")), nullptr);
}

TEST_F(ClusterInputTest, ValueBlockIs33BytesPerInputInTableOrder)
{
    // The block has no header or count, so a manager without inputs writes zero bytes.
    EXPECT_TRUE(WriteBlock(*manager).empty());
    manager->GetInputs().push_back(Stored("A", "", "", 0, kCustom));
    manager->GetInputs().push_back(Stored("B", "", "", 0, 7));  // outside the kinds: still carried
    ASSERT_TRUE(manager->AddInput(S("C"), S(""), S(""), 0, kButton));
    // The reference is taken after the last push to the stored list, because growing the list
    // could move its entries. The AddInput call above grows only the other list.
    ClusterInput& a = manager->GetInputs()[0];
    // Any non-zero state is stored as 1, which is why the first byte of the block is compared with
    // 1 and not 5.
    a.SetButtonValue(5);
    a.m_AxisValue = 0.5f;
    a.m_TrackerPosition = Vector3f(1, 2, 3);
    a.m_TrackerRotation = Quaternionf(0.1f, 0.2f, 0.3f, 0.9f);
    manager->GetAddedInputs()[0].m_AxisValue = -2.0f;

    const dynamic_array<uint8_t> block = WriteBlock(*manager);
    ASSERT_EQ(block.size(), 3 * 33u);
    EXPECT_EQ(manager->GetInputValuesSize(), 99u);
    EXPECT_EQ(block[0], 1);
    float axis = 0, w = 0, addedAxis = 0;
    // Within a set, byte 0 is the button, 1 to 4 the axis, 5 to 16 the position and 17 to 32 the
    // rotation, whose w starts at 29. The third set starts at 2 * 33 = 66, so its axis is at 67.
    // These offsets are not aligned for floats, hence memcpy.
    memcpy(&axis, &block[1], 4);
    memcpy(&w, &block[29], 4);
    memcpy(&addedAxis, &block[66 + 1], 4);
    EXPECT_EQ(axis, 0.5f);
    EXPECT_EQ(w, 0.9f);
    EXPECT_EQ(addedAxis, -2.0f);

    // A slave stores the values into its own inputs by position, whatever their kind.
    ClusterInputManager* slave = NewObject<ClusterInputManager>();
    // Names and kinds differ from the sender's on purpose. The value of "C", a button, must land
    // in "Z", a tracker, simply because both are third.
    slave->GetInputs().push_back(Stored("X", "", "", 0, kAxis));
    slave->GetInputs().push_back(Stored("Y", "", "", 0, kButton));
    slave->GetInputs().push_back(Stored("Z", "", "", 0, kTracker));
    ReadBlock(*slave, block);
    EXPECT_EQ(slave->GetInputs()[0].m_ButtonValue, 1);
    EXPECT_EQ(slave->GetInputs()[0].m_TrackerPosition.z, 3.0f);
    EXPECT_EQ(slave->GetInputs()[0].m_TrackerRotation, Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    EXPECT_EQ(slave->GetInputs()[2].m_AxisValue, -2.0f);
    DestroySingleObject(slave);
}

// A slave with more inputs than its master: the message ends after the master's value sets and
// whatever follows it in the buffer is never read; the inputs past its end read zeros, and
// running into the end is no damaged data to report.
TEST_F(ClusterInputTest, ShortValueBlockLeavesTheRemainingInputsZero)
{
    manager->GetInputs().push_back(Stored("A", "", "", 0, kAxis));
    manager->GetInputs().push_back(Stored("B", "", "", 0, kAxis));
    manager->GetInputs().push_back(Stored("C", "", "", 0, kAxis));
    // Non-zero values are planted in the two inputs the message does not reach, so the zeros
    // checked below prove that they were cleared and not merely left alone.
    manager->GetInputs()[1].m_AxisValue = 4.0f;
    manager->GetInputs()[2].m_ButtonValue = 1;
    dynamic_array<uint8_t> buffer(kMemTempAlloc);
    // The buffer has room for three sets, but the reader is given only the first 33 bytes. The
    // 0x40 filler makes any read beyond them visible: four such bytes form a float of about 3.004,
    // not zero.
    buffer.resize_initialized(3 * 33, 0x40);
    buffer[0] = 1;
    for (size_t i = 1; i < 33; ++i)
        buffer[i] = 0;
    LogCapture log;
    ByteArrayCacheReader source(buffer);
    CachedReader reader;
    reader.InitRead(source, 0, 33);
    manager->ReadInputValues(reader);
    // The reader must stop at exactly 33, which shows that no read was attempted for the second
    // and third inputs.
    EXPECT_EQ(reader.End(), 33u);
    EXPECT_EQ(manager->GetInputs()[0].m_ButtonValue, 1);
    for (int i : {1, 2})
    {
        EXPECT_EQ(manager->GetInputs()[i].m_ButtonValue, 0) << i;
        EXPECT_EQ(manager->GetInputs()[i].m_AxisValue, 0.0f) << i;
        // A cleared rotation is all zeros, unlike the identity that a new input starts with.
        EXPECT_EQ(manager->GetInputs()[i].m_TrackerRotation, Quaternionf(0, 0, 0, 0)) << i;
    }
    // Clearing takes the place of reading past the end, so the reader has no error to log.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
}

TEST_F(ClusterInputTest, ScriptCallsAnswerNeutralWithoutTheClusterInterface)
{
    manager->GetInputs().push_back(Stored("Custom", "", "", 0, kCustom));
    manager->GetInputs()[0].m_AxisValue = 3.0f;
    // With no interface installed the getters must give neutral answers even though the manager
    // and its input exist. The guard puts the earlier interface back when the test ends.
    clusterinputtests::ScopedClusterInterface none(nullptr);
    EXPECT_FALSE(clusterinputcalls::CanServe());
    EXPECT_EQ(clusterinputcalls::GetAxis(S("Custom")), 0.0f);
    EXPECT_EQ(clusterinputcalls::GetTrackerRotation(S("Custom")), Quaternionf::Identity());
    EXPECT_FALSE(clusterinputcalls::AddInput(S("New"), S(""), S(""), 0, kCustom));
    clusterinputcalls::SetAxis(S("Custom"), 9.0f);
    // The field is read directly, because GetAxis would answer 0 here whatever was stored. The old
    // 3 shows that SetAxis dropped its 9.
    EXPECT_EQ(manager->GetInputs()[0].m_AxisValue, 3.0f);
    EXPECT_TRUE(manager->GetAddedInputs().empty());
}

TEST_F(ClusterInputTest, SettersStoreOnlyIntoCustomInputs)
{
    // Declared before the guard so that it is destroyed after it: the global interface is switched
    // back while this object still exists.
    clusterinputtests::FakeClusterRenderer master(true);
    clusterinputtests::ScopedClusterInterface installed(&master);
    ASSERT_TRUE(clusterinputcalls::AddInput(S("Custom"), S(""), S(""), 0, kCustom));
    ASSERT_TRUE(clusterinputcalls::AddInput(S("Axis"), S("Joystick"), S(""), 0, kAxis));
    clusterinputcalls::SetAxis(S("Custom"), 1.25f);
    // "Axis" exists but is not of the custom kind, so the value is dropped and the getter below
    // still answers 0.
    clusterinputcalls::SetAxis(S("Axis"), 1.25f);
    clusterinputcalls::SetButton(S("Custom"), true);
    clusterinputcalls::SetTrackerPosition(S("Custom"), Vector3f(4, 5, 6));
    clusterinputcalls::SetTrackerRotation(S("Custom"), Quaternionf(0, 1, 0, 0));
    // A setter for an unknown name must do nothing; in particular it must not create an input.
    clusterinputcalls::SetAxis(S("Nobody"), 1.0f);
    EXPECT_EQ(clusterinputcalls::GetAxis(S("Custom")), 1.25f);
    EXPECT_EQ(clusterinputcalls::GetAxis(S("Axis")), 0.0f);
    EXPECT_TRUE(clusterinputcalls::GetButton(S("Custom")));
    EXPECT_EQ(clusterinputcalls::GetTrackerPosition(S("Custom")).y, 5.0f);
    EXPECT_EQ(clusterinputcalls::GetTrackerRotation(S("Custom")), Quaternionf(0, 1, 0, 0));
    // An unknown name reads as the identity rotation, not as the zero quaternion that a missing
    // value set leaves behind.
    EXPECT_EQ(clusterinputcalls::GetTrackerRotation(S("Nobody")), Quaternionf::Identity());
    EXPECT_EQ(clusterinputcalls::GetTrackerPosition(S("Nobody")).x, 0.0f);
    EXPECT_FALSE(clusterinputcalls::CheckConnectionToServer(S("Axis")));
}

TEST_F(ClusterInputTest, TheBlockRegistersElevenCallsInOrder)
{
    const char* const names[] = {"GetAxis", "GetButton", "INTERNAL_CALL_GetTrackerPosition", "INTERNAL_CALL_GetTrackerRotation", "SetAxis",
                                 "SetButton", "INTERNAL_CALL_SetTrackerPosition", "INTERNAL_CALL_SetTrackerRotation", "AddInput", "EditInput",
                                 "CheckConnectionToServer"};
    const InternalCallEntry* block = GetClusterInputCallBlock();
    // Names are compared index by index, so a call that is moved fails the test just as a missing
    // one does.
    for (size_t i = 0; i < 11; ++i)
    {
        EXPECT_EQ(std::string(block[i].name), std::string("TovanEngine.ClusterInput::") + names[i]);
        EXPECT_NE(block[i].function, nullptr);
    }
    // A null name ends the block. Together with the eleven entries above it fixes the exact number
    // of calls.
    EXPECT_EQ(block[11].name, nullptr);
}
