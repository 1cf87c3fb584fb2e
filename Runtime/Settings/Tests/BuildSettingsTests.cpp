/*
 * Tests the BuildSettings object: finding scenes by name or path, deriving level file names on
 * awake, loading listed plug-ins, and storing and reading its fields. Storage is tried two ways:
 * as a plain stream in either byte order, and through a type tree, where data written by another
 * class can be read into BuildSettings. Two small classes defined here supply such data, one with
 * hash tables in awkward order and one with just a Hash128 and a GUID. The version check ends the
 * process for old builds, so that test reads in a child process. Objects are created with
 * NewObject and must be destroyed explicitly; the fixture does this for its own one only.
 */
#include <gtest/gtest.h>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/TypeManager.h"
#include "Runtime/Settings/BuildSettings.h"
#include "Runtime/Settings/BuildSettingsStoredForms.h"
#include "Runtime/Testing/Player/PlayerTestSupport.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Transfer/Transfer.h"

namespace buildsettingstests
{
// Hashes as a build may store them: in any order, with a key of no class and an unknown id.
class StoredBuildHashes : public Object
{
    // Its field names repeat those of BuildSettings, because the test stores this class and then
    // reads the result into a BuildSettings through the type tree.
    DECLARE_OBJECT_CLASS(StoredBuildHashes, Object)
public:
    using Super::Super;
    // A version that BuildSettings accepts. With one such as 4.6.1f1 the read would end the test
    // process.
    core::string m_Version = "5.0.0";
    StoredPairList<StoredTypeKey, Hash128> runtimeClassHashes;
    StoredPairList<Hash128, Hash128> scriptHashes;
};
template<class TransferFunction>
void StoredBuildHashes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Version);
    TRANSFER(runtimeClassHashes);
    TRANSFER(scriptHashes);
}
// Test ids are offsets from a common base and must differ between classes. Offset 2799 has to stay
// unused, as a test below relies on it being unknown.
IMPLEMENT_OBJECT_CLASS(StoredBuildHashes, {.persistentTypeID = kFirstTestPersistentTypeID + 2711})
IMPLEMENT_TRANSFERS(StoredBuildHashes)

// The two identity records on their own, for both byte orders.
class StoredIdentities : public Object
{
    DECLARE_OBJECT_CLASS(StoredIdentities, Object)
public:
    using Super::Super;
    // The hash comes before the GUID in the stream, so it fills bytes 0 to 15 and the GUID bytes
    // 16 to 31; the round trip test checks bytes at these positions.
    Hash128 hash;
    GUID guid;
};
template<class TransferFunction>
void StoredIdentities::Transfer(TransferFunction& transfer)
{
    // The base class goes first. It adds no bytes to the stream and no node to the tree here,
    // which the 32-byte size and the first child of the root confirm below.
    Super::Transfer(transfer);
    TRANSFER(hash);
    TRANSFER(guid);
}
IMPLEMENT_OBJECT_CLASS(StoredIdentities, {.persistentTypeID = kFirstTestPersistentTypeID + 2712})
IMPLEMENT_TRANSFERS(StoredIdentities)
}

using namespace buildsettingstests;

namespace
{
// Sets the two halves separately, so tests can number their hashes: MakeHash(100 + i, 7) for
// classes, MakeHash(key, 1) and MakeHash(key, 2) for a script's key and value.
Hash128 MakeHash(uint64_t first, uint64_t second)
{
    Hash128 hash;
    hash.SetWord64(0, first);
    hash.SetWord64(1, second);
    return hash;
}

class BuildSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The object model has to exist before NewObject can create anything.
        playertests::EnsurePlayerObjectModel();
        build = NewObject<BuildSettings>();
    }
    void TearDown() override { DestroySingleObject(build); }
    BuildSettings* build = nullptr;
};

TEST_F(BuildSettingsTest, SceneLookupByNameAndPath)
{
    // Both scenes have the bare name Level1, so that name finds the first, index 0; the second
    // needs its folder in the text.
    build->scenes.push_back(core::string("Assets/Scenes/Level1.tovan"));
    build->scenes.push_back(core::string("Other/Level1.tovan"));
    struct Case
    {
        const char* text;
        int32_t index;
    };
    // Case does not matter. A scene is found by its bare name, by its path without "Assets/" and
    // extension, or by its full path. Mixed forms fail: "Scenes/Level1.tovan" has the extension
    // but lacks "Assets/", so it gives -1.
    const Case cases[] = {
        {"Level1", 0}, {"level1", 0}, {"Scenes/Level1", 0}, {"assets/scenes/level1.TOVAN", 0},
        {"Assets/Scenes/Level1.tovan", 0}, {"Other/Level1", 1}, {"Scenes/Level1.tovan", -1}, {"", -1}, {"Level2", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, build->GetSceneIndex(core::string(c.text))) << c.text;
    EXPECT_STREQ("Level1", build->GetSceneName(1).c_str());
    // Two scenes make index 2 the first one out of range, which gives an empty name.
    EXPECT_STREQ("", build->GetSceneName(2).c_str());

    LogCapture log;
    // Returns the same -1 as the plain lookup but also logs the name that was asked for.
    EXPECT_EQ(-1, build->GetSceneIndexChecked(core::string("Missing")));
    EXPECT_TRUE(log.Contains("Level Missing couldn't be found because it has not been added to the build settings."));
}

TEST_F(BuildSettingsTest, NameAndPathForms)
{
    // Only a leading "Assets/" and the extension are removed; other folders stay, as in
    // "Other/Level1".
    EXPECT_STREQ("Scenes/Level1", BuildSettings::GetSceneNameFromPath(core::string("Assets/Scenes/Level1.tovan")).c_str());
    EXPECT_STREQ("Other/Level1", BuildSettings::GetSceneNameFromPath(core::string("Other/Level1.tovan")).c_str());
    EXPECT_STREQ("Assets/Level1.tovan", BuildSettings::GetScenePathFromName(core::string("Level1")).c_str());
    // Only what is missing gets added. The prefix and the extension are recognised in any case and
    // keep the spelling they came with.
    EXPECT_STREQ("assets/x.tovan", BuildSettings::GetScenePathFromName(core::string("assets/x")).c_str());
    EXPECT_STREQ("Assets/x.TOVAN", BuildSettings::GetScenePathFromName(core::string("x.TOVAN")).c_str());
}

TEST_F(BuildSettingsTest, AwakeNamesOneLevelFilePerScene)
{
    EXPECT_EQ(-1, build->GetSceneIndex(core::string("Level1")));
    for (const char* scene : {"Assets/A.tovan", "Assets/B.tovan", "Assets/C.tovan"})
        build->scenes.push_back(core::string(scene));
    // The level names are made here and not when scenes are added. Their number is the scene's
    // index, so scene B at index 1 gets "level1".
    build->AwakeFromLoad(kDefaultAwakeFromLoad);
    ASSERT_EQ(3u, build->levelFileNames.size());
    EXPECT_STREQ("level0", build->GetLevelPathName(0).c_str());
    EXPECT_STREQ("level1", build->GetLevelPathNameForScene(core::string("B")).c_str());
    EXPECT_STREQ("", build->GetLevelPathName(-1).c_str());
    // A second awake with fewer scenes must rebuild the list and not append to it: three names
    // become one.
    build->scenes.resize_initialized(1);
    build->AwakeFromLoad(kDefaultAwakeFromLoad);
    EXPECT_EQ(1u, build->levelFileNames.size());
}

TEST_F(BuildSettingsTest, BinaryRoundTripKeepsEveryField)
{
    build->scenes.push_back(core::string("Assets/A.tovan"));
    build->preloadedPlugins.push_back(core::string("plugin"));
    build->buildGUID = GUID(1, 2, 3, 4);
    build->hasShadows = false;
    build->m_Version = "2017.1.0f3";
    build->m_GraphicsAPIs.push_back(17);
    build->m_GraphicsAPIs.push_back(21);
    // The stream holds the values only, so ReadStreamed depends on reading the fields in the order
    // in which they were written.
    dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*build);
    BuildSettings* copy = NewObject<BuildSettings>();
    ASSERT_TRUE(playertests::ReadStreamed(*copy, bytes));
    EXPECT_EQ(1u, copy->scenes.size());
    EXPECT_STREQ("plugin", copy->preloadedPlugins[0].c_str());
    EXPECT_TRUE(copy->buildGUID == GUID(1, 2, 3, 4));
    EXPECT_FALSE(copy->hasShadows);
    EXPECT_STREQ("2017.1.0f3", copy->m_Version.c_str());
    ASSERT_EQ(2u, copy->m_GraphicsAPIs.size());
    EXPECT_EQ(21, copy->m_GraphicsAPIs[1]);
    // Writing the copy again and comparing bytes also covers the stored fields that have no check
    // of their own above.
    EXPECT_TRUE(playertests::SameBytes(playertests::WriteStreamed(*copy), bytes));
    DestroySingleObject(copy);
}

TEST_F(BuildSettingsTest, HashesStoredInAnyOrderAreAllFound)
{
    const RTTI* classes[] = {Object::GetTypeStatic(), BuildSettings::GetTypeStatic(), StoredIdentities::GetTypeStatic()};
    StoredBuildHashes* stored = NewObject<StoredBuildHashes>();
    // Inserted from the last class to the first, so a lookup can't rely on the order in which the
    // rows were made. Class i gets the hash MakeHash(100 + i, 7).
    for (int i = 2; i >= 0; --i)
        stored->runtimeClassHashes.insert({StoredTypeKey{classes[i]->persistentTypeID}, MakeHash(100 + i, 7)});
    // The key -1 belongs to no class; its hash is the one that a null type asks for below.
    stored->runtimeClassHashes.insert({StoredTypeKey{-1}, MakeHash(5, 5)});
    stored->runtimeClassHashes.insert({StoredTypeKey{kFirstTestPersistentTypeID + 2799}, MakeHash(9, 9)});
    for (uint64_t key : {30u, 10u, 20u})
        stored->scriptHashes.insert({MakeHash(key, 1), MakeHash(key, 2)});
    storedlayout::StoredObject layout;
    storedlayout::Store(*stored, layout);
    DestroySingleObject(stored);
    // The data came from StoredBuildHashes, so this read goes by the stored layout and not by
    // BuildSettings' own order of fields.
    ASSERT_TRUE(storedlayout::SafeRead(layout, *build));

    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(build->GetRuntimeClassHash(classes[i]) == MakeHash(100 + i, 7));
    EXPECT_TRUE(build->GetRuntimeClassHash(nullptr) == MakeHash(5, 5));
    // This base class has no stored row, so the answer is a default Hash128 and not that of a
    // related class.
    EXPECT_TRUE(build->GetRuntimeClassHash(BuildSettings::GetTypeStatic()->base) == Hash128());
    for (uint64_t key : {10u, 20u, 30u})
        EXPECT_TRUE(build->GetScriptHash(MakeHash(key, 1)) == MakeHash(key, 2));
    EXPECT_TRUE(build->GetScriptHash(MakeHash(40, 1)) == Hash128());
    // The unknown id made no class record and is written back.
    EXPECT_EQ(nullptr, FindTypeByPersistentID(kFirstTestPersistentTypeID + 2799));
    // Kept in a list of their own, because an id without a class has no type to be looked up by.
    ASSERT_EQ(1u, build->GetUnknownClassHashes().size());
    EXPECT_TRUE(build->GetUnknownClassHashes()[0].hash == MakeHash(9, 9));

    // Now BuildSettings writes the tables itself, which shows that known, unknown and script
    // hashes all survive a second trip.
    BuildSettings* copy = NewObject<BuildSettings>();
    ASSERT_TRUE(playertests::ReadStreamed(*copy, playertests::WriteStreamed(*build)));
    EXPECT_TRUE(copy->GetRuntimeClassHash(classes[1]) == MakeHash(101, 7));
    EXPECT_EQ(1u, copy->GetUnknownClassHashes().size());
    EXPECT_TRUE(copy->GetScriptHash(MakeHash(20, 1)) == MakeHash(20, 2));
    DestroySingleObject(copy);
}

TEST_F(BuildSettingsTest, ClassHashKeysAreStoredAsFourByteTypeIds)
{
    storedlayout::StoredObject layout;
    storedlayout::Store(*build, layout);
    // Goes from the map to its array element and then to the key, called "first". Readers match
    // the stored layout by such names and types, so they are part of the file format.
    TypeTreeIterator map = layout.tree.Root().FindChild("runtimeClassHashes");
    ASSERT_TRUE(map);
    EXPECT_STREQ("map", map.GetType());
    TypeTreeIterator key = map.ArrayElement().FindChild("first");
    ASSERT_TRUE(key);
    EXPECT_STREQ("Type*", key.GetType());
    EXPECT_EQ(4, key.GetNode().m_ByteSize);
    // Fixes the position of this field at the end of the layout; a field transferred after it
    // would fail here.
    EXPECT_STREQ("m_GraphicsAPIs", layout.tree.Root().Children().Last().GetName());
}

// A file-wide counter, because the callback is a plain function pointer without user data.
int s_PluginDeviceEvents = 0;
void CountPluginDeviceEvent(int32_t)
{
    ++s_PluginDeviceEvents;
}

// Each listed plug-in is loaded (here refused: no such file) and told of the null device.
TEST_F(BuildSettingsTest, PreloadedPluginsLoadOnceTheGlobalManagersAreLoaded)
{
    build->preloadedPlugins.push_back(core::string("absent"));
    // The load callback is given no object, so it has to find the settings in this slot, which
    // must be filled before the callbacks are invoked.
    SetManagerInContext(kBuildSettingsSlot, build);
    s_PluginDeviceEvents = 0;
    GetGlobalCallbacks().gfxDeviceEvent.Register(&CountPluginDeviceEvent);
    {
        LogCapture log;
        GetGlobalCallbacks().didLoadGlobalManagers.Invoke();
    }
    GetGlobalCallbacks().gfxDeviceEvent.Unregister(&CountPluginDeviceEvent);
    // Emptied before TearDown destroys the object, so the slot does not keep pointing at freed
    // memory.
    SetManagerInContext(kBuildSettingsSlot, nullptr);
    // One listed plug-in gives one event, even though loading it failed.
    EXPECT_EQ(1, s_PluginDeviceEvents);
}

TEST_F(BuildSettingsTest, BigEndianRoundTrip)
{
    build->scenes.push_back(core::string("Assets/A.tovan"));
    // The first word has four different bytes, so a swap missing on one side only would change its
    // value.
    build->buildGUID = GUID(0x11223344u, 2, 3, 4);
    build->m_Version = "5.6.0f1";
    build->m_GraphicsAPIs.push_back(21);
    dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*build, true);
    BuildSettings* copy = NewObject<BuildSettings>();
    ASSERT_TRUE(playertests::ReadStreamed(*copy, bytes, true));
    EXPECT_TRUE(copy->buildGUID == build->buildGUID);
    EXPECT_STREQ("Assets/A.tovan", copy->scenes[0].c_str());
    ASSERT_EQ(1u, copy->m_GraphicsAPIs.size());
    EXPECT_EQ(21, copy->m_GraphicsAPIs[0]);
    DestroySingleObject(copy);
}

TEST_F(BuildSettingsTest, TypeTreeReadWithoutVersionIsNotChecked)
{
    StoredIdentities* unrelated = NewObject<StoredIdentities>();
    storedlayout::StoredObject layout;
    storedlayout::Store(*unrelated, layout);
    DestroySingleObject(unrelated);
    // The stored data has no field in common with BuildSettings, and no version either. The
    // object's own version is 1.6.0, far below 5.0.0, yet the read succeeds, so the check applies
    // only when a version was actually read.
    EXPECT_TRUE(storedlayout::SafeRead(layout, *build));
    EXPECT_STREQ("1.6.0", build->m_Version.c_str());
}

TEST_F(BuildSettingsTest, OldBuildsEndTheProcess)
{
    struct Case
    {
        const char* version;
        int exitCode;
    };
    // The boundary is 5.0.0, and its alpha 5.0.0a1 already passes. Exit code 1 stands for a
    // refused build and 0 for a successful read.
    for (Case c : {Case{"4.6.1f1", 1}, Case{"5.0.0", 0}, Case{"5.0.0a1", 0}})
    {
        TemporaryFolder folder;
        std::string logPath = folder.Join("Player.log");
        build->m_Version = c.version;
        dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*build);
        // Refusing a build ends the process, which would take the test run with it, so the read
        // happens in a child.
        ChildResult result = RunInChild([&bytes, &logPath]() {
            // The child writes its log to a file, so the parent can still look for the message
            // after the child has ended.
            OpenLogFile(logPath.c_str());
            BuildSettings* reader = NewObject<BuildSettings>();
            bool ok = playertests::ReadStreamed(*reader, bytes);
            // A read that merely fails gives 2, so it can't be mistaken for the refusal's exit
            // code 1.
            return ok ? 0 : 2;
        });
        EXPECT_EQ(c.exitCode, result.exitCode) << c.version;
        bool logged = folder.ReadFile("Player.log").find("Incompatible build settings.") != std::string::npos;
        // The message must appear exactly when the build was refused; accepted builds must not log
        // it.
        EXPECT_EQ(c.exitCode == 1, logged) << c.version;
    }
}

// The parameter says whether the stream is written and read with swapped byte order.
class IdentityTransferTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override { playertests::EnsurePlayerObjectModel(); }
};

TEST_P(IdentityTransferTest, HashAndGuidRoundTrip)
{
    bool swap = GetParam();
    StoredIdentities* source = NewObject<StoredIdentities>();
    // Sixteen different bytes, 1 to 16, so that a byte in the wrong place is noticed.
    for (int i = 0; i < 16; ++i)
        source->hash.bytes[i] = uint8_t(i + 1);
    source->guid = GUID(0x01020304u, 0x05060708u, 0x090a0b0cu, 0x0d0e0f10u);
    dynamic_array<uint8_t> bytes = playertests::WriteStreamed(*source, swap);
    // 16 bytes of hash and 16 of GUID, with no header or padding, which makes the fixed positions
    // below valid.
    ASSERT_EQ(32u, bytes.size());
    // Hash bytes keep their order; each GUID word follows the file's byte order.
    EXPECT_EQ(1, bytes[0]);
    EXPECT_EQ(16, bytes[15]);
    // The first GUID word is 0x01020304: with swapping its high byte 0x01 comes first, without it
    // the low byte 0x04.
    EXPECT_EQ(swap ? 0x01 : 0x04, bytes[16]);
    StoredIdentities* copy = NewObject<StoredIdentities>();
    ASSERT_TRUE(playertests::ReadStreamed(*copy, bytes, swap));
    EXPECT_TRUE(copy->hash == source->hash);
    EXPECT_TRUE(copy->guid == source->guid);
    DestroySingleObject(source);
    DestroySingleObject(copy);
}
// Runs the test once in each byte order.
INSTANTIATE_TEST_SUITE_P(ByteOrders, IdentityTransferTest, ::testing::Values(false, true));

TEST(IdentityTypeTreeTest, GeneratedTreesNameEveryField)
{
    playertests::EnsurePlayerObjectModel();
    StoredIdentities* source = NewObject<StoredIdentities>();
    source->hash.bytes[3] = 9;
    source->guid = GUID(5, 6, 7, 8);
    storedlayout::StoredObject layout;
    storedlayout::Store(*source, layout);
    TypeTreeIterator hashNode = layout.tree.Root().Children();
    EXPECT_STREQ("Hash128", hashNode.GetType());
    // The tree describes the hash as sixteen separate one-byte fields, bytes[0] to bytes[15], and
    // not as an array. The GUID likewise becomes four unsigned int words, ending with data[3].
    ASSERT_EQ(16u, hashNode.ChildCount());
    EXPECT_STREQ("bytes[15]", hashNode.Children().Last().GetName());
    EXPECT_STREQ("UInt8", hashNode.Children().GetType());
    TypeTreeIterator guidNode = hashNode.Next();
    EXPECT_STREQ("GUID", guidNode.GetType());
    EXPECT_STREQ("data[3]", guidNode.Children().Last().GetName());
    EXPECT_STREQ("unsigned int", guidNode.Children().GetType());

    StoredIdentities* copy = NewObject<StoredIdentities>();
    // Reading by the generated tree shows that its names and types are enough to find every byte
    // and word again.
    ASSERT_TRUE(storedlayout::SafeRead(layout, *copy));
    EXPECT_TRUE(copy->hash == source->hash);
    EXPECT_TRUE(copy->guid == source->guid);
    DestroySingleObject(source);
    DestroySingleObject(copy);
}
}
