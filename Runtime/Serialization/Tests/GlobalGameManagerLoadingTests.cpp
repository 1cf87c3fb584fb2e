/*
 * Checks the two passes that load the global managers from a settings file, and how each one
 * fails. A test builds the file's bytes, mounts them in the memory file system, starts the
 * persistent manager and runs one or both passes. It then compares the manager context's slots
 * with the objects loaded from the file. The slots outlive a single test, so the fixture empties
 * them before the persistent manager goes.
 */
#include <string>
#include <vector>
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Files/MemoryFileSystem.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/Objects/TestManagers.h"
#include "Runtime/Serialization/GlobalGameManagerLoading.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Serialization/Tests/SerializedFileFixture.h"
#include "Runtime/Testing/LogCapture.h"

using namespace persistenttests;
using namespace testmanagers;

namespace
{
const char kSettingsPath[] = "mem:/globalgamemanagers";
const char kAssetsPath[] = "mem:/globalgamemanagers.assets";

// A settings file written by the independent writer: `objects` pairs a local identifier with the
// slot whose (empty) manager class is stored there.
std::vector<uint8_t> SettingsFile(const std::vector<std::pair<int, int>>& objects)
{
    std::string types;
    std::string list;
    for (size_t i = 0; i < objects.size(); ++i)
    {
        int slot = objects[i].second;
        types += std::string(i ? ", " : "") + "{\"classID\": " + std::to_string(TestManagerPersistentTypeID(slot)) +
                 ", \"className\": \"" + GetManagerContextSlotClassName(slot) + "\", \"fields\": []}";
        // Each object gets a type entry of its own at the same position, so the object's place
        // doubles as its type index even when two objects share a class. A second pair with
        // identifier 7 becomes id 7, type 1.
        list += std::string(i ? ", " : "") + "{\"id\": " + std::to_string(objects[i].first) + ", \"type\": " + std::to_string(i) + "}";
    }
    return serializedfiletests::WriteWithPython("{\"version\": 17, \"types\": [" + types + "], \"objects\": [" + list + "]}");
}

// The bytes are copied because the file system keeps using the buffer after the vector is gone;
// nothing here frees the copy. The extra byte keeps the allocation from being zero-sized for an
// empty file.
void MountFile(const char* path, const std::vector<uint8_t>& bytes)
{
    void* copy = TOVAN_MALLOC(kMemFile, bytes.size() + 1);
    if (!bytes.empty())
        memcpy(copy, bytes.data(), bytes.size());
    EXPECT_TRUE(GetFileSystem()->GetMemoryFileSystem()->SetFileData(path, copy, bytes.size(), true));
}

// Every global manager at its own local identifier (slot + 1), with `replace` overriding some.
std::vector<std::pair<int, int>> AllManagers(const std::vector<std::pair<int, int>>& replace = {})
{
    std::vector<std::pair<int, int>> objects;
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
        if (slot != kTagManagerSlot && slot != kDelayedCallManagerSlot)
            objects.push_back({slot + 1, slot});
    // Matches by local identifier and changes only the class stored there. An identifier that is
    // not in the list is ignored.
    for (const auto& r : replace)
        for (auto& o : objects)
            if (o.first == r.first)
                o.second = r.second;
    return objects;
}

const char kBuildSettingsFailure[] =
    "Failed to load BuildSettings (internal index #10).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.";

class GlobalGameManagerLoadingTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        EnsureManagerContext();
    }
    void TearDown() override
    {
        DestroyAllManagers();
        // The truncation test destroys its persistent manager itself and leaves this null.
        // Otherwise the remaining objects must go while the manager can still list them by path.
        if (manager != nullptr)
            for (const char* path : {kSettingsPath, kAssetsPath})
            {
                dynamic_array<InstanceID> ids(kMemTempAlloc);
                manager->GetLoadedInstanceIDsOfFile(path, ids);
                for (InstanceID id : ids)
                    DestroyLoaded({id});
            }
        PersistentManagerTest::TearDown();
    }
    // Looks only at objects already in memory, so null means the pass under test did not load that
    // object.
    Object* Loaded(const char* path, int64_t localIdentifier)
    {
        return FindObjectInIdMap(manager->GetInstanceIDFromPathAndLocalID(path, localIdentifier));
    }
};
}

TEST_F(GlobalGameManagerLoadingTest, FirstPassStopsAtAManagerOfTheWrongClassAndLeavesItsSlotEmpty)
{
    // Identifiers are slot + 1, so identifier 11 is the place of slot 10, the build settings, but
    // holds a time manager. The pass reaches slot 10 before the graphics settings at identifier 7,
    // so its order is not slot order.
    MountFile(kSettingsPath, SettingsFile({{1, kPlayerSettingsSlot}, {2, kInputManagerSlot}, {7, kGraphicsSettingsSlot}, {11, kTimeManagerSlot}}));
    StartManager();
    LogCapture log;
    core::string error = LoadGlobalGameManagers(kSettingsPath);
    EXPECT_STREQ(error.c_str(), kBuildSettingsFailure);
    ASSERT_NE(GetManagerFromContext(kPlayerSettingsSlot), nullptr);
    EXPECT_TRUE(GetManagerFromContext(kPlayerSettingsSlot)->Is<PlayerSettings>());
    EXPECT_TRUE(GetManagerFromContext(kInputManagerSlot)->Is<InputManager>());
    EXPECT_EQ(GetManagerFromContext(kBuildSettingsSlot), nullptr);
    // The misplaced object must not end up in the slot of its own class either.
    EXPECT_EQ(GetManagerFromContext(kTimeManagerSlot), nullptr);
    EXPECT_EQ(Loaded(kSettingsPath, 7), nullptr) << "the graphics settings come after the failing slot";
    EXPECT_EQ(log.Entries().size(), 0u) << "the caller prints the error";
}

TEST_F(GlobalGameManagerLoadingTest, FirstPassLoadsItsSixManagersInOrder)
{
    MountFile(kSettingsPath, SettingsFile(AllManagers()));
    StartManager();
    EXPECT_STREQ(LoadGlobalGameManagers(kSettingsPath).c_str(), "");
    for (int slot : {kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot, kGraphicsSettingsSlot, kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot})
    {
        ASSERT_NE(GetManagerFromContext(slot), nullptr) << slot;
        EXPECT_STREQ(GetManagerFromContext(slot)->GetName(), GetManagerContextSlotClassName(slot));
        // The slot must hold the very object the persistent manager registered for the file, not a
        // second copy.
        EXPECT_EQ(GetManagerFromContext(slot), Loaded(kSettingsPath, slot + 1));
    }
    // The time manager is stored in the file too, but belongs to the second pass.
    EXPECT_EQ(GetManagerFromContext(kTimeManagerSlot), nullptr);
    EXPECT_EQ(Loaded(kSettingsPath, kTimeManagerSlot + 1), nullptr);
}

// A damaged settings file is a clean failure of the first manager, whatever the damage.
TEST_F(GlobalGameManagerLoadingTest, TruncatedSettingsFileFailsTheFirstManager)
{
    std::vector<uint8_t> whole = SettingsFile(AllManagers());
    // The cuts run from an empty file to one missing only its last byte.
    for (size_t cut : {size_t(0), size_t(10), size_t(20), whole.size() / 2, whole.size() - 1})
    {
        SCOPED_TRACE(cut);
        MountFile(kSettingsPath, std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        StartManager();
        LogCapture log;
        core::string error = LoadGlobalGameManagers(kSettingsPath);
        // Searching backwards from position 0 can match only at the start, so a result of 0 means
        // the error begins with this text.
        EXPECT_EQ(std::string(error.c_str()).rfind("Failed to load PlayerSettings (internal index #0).", 0), 0u) << error.c_str();
        // Every round starts a new persistent manager, so no state of the previous cut's file is
        // carried over. Clearing the pointer keeps TearDown from using a destroyed manager.
        DestroyAllManagers();
        DestroyPersistentManager();
        manager = nullptr;
    }
}

TEST_F(GlobalGameManagerLoadingTest, SecondPassRefusesForeignObjectsAndNeedsThePreloadData)
{
    // Local identifier 8 (the time manager's) holds build settings.
    MountFile(kSettingsPath, SettingsFile(AllManagers({{kTimeManagerSlot + 1, kBuildSettingsSlot}})));
    // Identifier 1 of the assets file is where the preload data is expected; a time manager there
    // makes it count as missing.
    MountFile(kAssetsPath, SettingsFile({{1, kTimeManagerSlot}}));
    StartManager();
    // Slots left out of the mask are not read.
    LoadGlobalGameManagersAndAssets(kSettingsPath, kAssetsPath, 1u << kAudioManagerSlot);
    EXPECT_NE(GetManagerFromContext(kAudioManagerSlot), nullptr);
    EXPECT_EQ(GetManagerFromContext(kPlayerSettingsSlot), nullptr);
    EXPECT_EQ(Loaded(kSettingsPath, kPlayerSettingsSlot + 1), nullptr);

    // Capturing starts after the masked call, so the counts below cover the full pass alone.
    LogCapture log;
    core::string error = LoadGlobalGameManagersAndAssets(kSettingsPath, kAssetsPath, 0xFFFFFFFFu);
    EXPECT_STREQ(error.c_str(), "PreloadData is missing. It should always be there.");
    EXPECT_EQ(GetManagerFromContext(kTimeManagerSlot), nullptr);
    // The foreign object is logged, while the missing preload data is reported only through the
    // returned text.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_TRUE(log.Contains("TimeManager"));
    // Unlike the first pass, this one goes on after a foreign object: every other stored manager
    // is in its slot.
    for (int slot = 0; slot < kGlobalManagerCount; ++slot)
    {
        bool stored = slot != kTimeManagerSlot && slot != kTagManagerSlot && slot != kDelayedCallManagerSlot;
        EXPECT_EQ(GetManagerFromContext(slot) != nullptr, stored) << slot;
    }
}

TEST_F(GlobalGameManagerLoadingTest, SecondPassLoadsThePreloadedAssetsAndTheWholeAssetsFile)
{
    {
        FixtureFile fixture(kAssetsPath);
        PreloadData* preload = fixture.Add<PreloadData>(1);
        LinkedAsset* listed = fixture.Add<LinkedAsset>(2);
        LinkedAsset* other = fixture.Add<LinkedAsset>(3);
        listed->m_Value = 22;
        other->m_Value = 33;
        // Only object 2 is listed. Object 3 can be found below only if the pass loads the rest of
        // the assets file as well.
        preload->GetAssets().resize(1);
        preload->GetAssets()[0].SetInstanceID(listed->GetInstanceID());
    }
    MountFile(kSettingsPath, SettingsFile(AllManagers()));
    StartManager();
    ASSERT_STREQ(LoadGlobalGameManagers(kSettingsPath).c_str(), "");
    Object* player = GetManagerFromContext(kPlayerSettingsSlot);
    EXPECT_STREQ(LoadGlobalGameManagersAndAssets(kSettingsPath, kAssetsPath, 0xFFFFFFFFu).c_str(), "");
    EXPECT_EQ(GetManagerFromContext(kPlayerSettingsSlot), player) << "the first pass's managers are found again";
    ASSERT_NE(Loaded(kAssetsPath, 2), nullptr);
    ASSERT_NE(Loaded(kAssetsPath, 3), nullptr);
    EXPECT_EQ(static_cast<LinkedAsset*>(Loaded(kAssetsPath, 3))->m_Value, 33);
}
