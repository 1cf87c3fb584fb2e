// GI data file names, opening with the archive fall-back, and the kit readers over real files.
#include <gtest/gtest.h>
#include <string>
#include "External/GIKit/EnlightenData.h"
#include "Runtime/Core/Encoding/Hash128Text.h"
#include "Runtime/Files/Archive/ArchiveStorageFileSystem.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/PlayerDataFolder.h"
#include "Runtime/GI/Enlighten/EnlightenServices.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/GI/Enlighten/GIDataStore.h"
#include "Runtime/GI/Enlighten/GIFilePaths.h"
#include "Runtime/GI/Enlighten/Tests/GITestScene.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/LogCapture.h"

using gitest::HashOf;

TEST(GIFilePaths, NamesAFileByItsHashUnderItsFirstTwoDigits)
{
    Hash128 hash;
    // Only three bytes are set. Each prints as two lower-case digits in byte order, so byte 0
    // gives both the folder "01" and the start of the file name, and byte 15 gives the final "ef".
    hash.bytes[0] = 0x01;
    hash.bytes[1] = 0x23;
    hash.bytes[15] = 0xef;
    core::string path = GetGIFilePath(hash, core::string("vis"));
    EXPECT_STREQ(path.c_str(), "01/012300000000000000000000000000ef.vis");
    // An empty extension leaves out the dot too.
    EXPECT_STREQ(GetGIFilePath(hash, core::string()).c_str(), "01/012300000000000000000000000000ef");
}

TEST(GIFilePaths, FlavourNamesAndPlatforms)
{
    struct Case
    {
        int32_t flavour;
        const char* name;
        // The two name functions differ only for -1 in these cases: the plain one answers "nil",
        // the platform one falls back to "sse". The unknown flavour 7 stays "nil" in both.
        const char* platformName;
    } cases[] = {{1, "sse", "sse"}, {5, "neo", "neo"}, {0, "ref", "ref"}, {-1, "nil", "sse"}, {7, "nil", "nil"}};
    for (const Case& c : cases)
    {
        EXPECT_STREQ(GetGIDataFlavourName(c.flavour), c.name);
        EXPECT_STREQ(GetGIDataFlavourNameForPlatform(c.flavour), c.platformName);
    }
    EXPECT_EQ(GetGIDataFlavourForPlatform(24), 1);
    EXPECT_EQ(GetGIDataFlavourForPlatform(38), 5);
    EXPECT_EQ(GetGIDataFlavourForPlatform(3), 0);
    EXPECT_STREQ(GetInputWorkspaceFlavourName(nullptr), "ref");
}

namespace
{
// The data folder the getter in the path test answers.
std::string s_DataFolder;
}  // namespace

class GIDataFileTest : public LocalDiskFixture
{
protected:
    void SetUp() override
    {
        LocalDiskFixture::SetUp();
        InstallEnlightenServices();
        archives = CreateArchiveFileSystem("archive:/", kMemFile);
        ASSERT_TRUE(fileSystem->MountHandler(archives));
    }
    void TearDown() override
    {
        // The handler is unmounted before it is deleted, so the file system never holds a pointer
        // to freed memory.
        fileSystem->UnmountHandler(archives);
        TOVAN_DELETE(archives, kMemFile);
        RemoveEnlightenServices();
        LocalDiskFixture::TearDown();
    }
    core::string Folder() const { return Engine(At("GI")); }
    ArchiveFileSystem* archives = nullptr;
};

TEST_F(GIDataFileTest, AMissingFileNamesTheRelativeAndAbsolutePathsUnlessQuiet)
{
    File file;
    {
        LogCapture log;
        EXPECT_FALSE(OpenGIFile(file, Folder(), core::string("ab/missing.vis"), false));
        std::string expected = "Failed opening GI file at relative path: 'ab/missing.vis'. Absolute path: '" + At("GI") + "/ab/missing.vis'.";
        EXPECT_TRUE(log.Contains(expected.c_str())) << log.All();
    }
    {
        LogCapture log;
        EXPECT_FALSE(OpenGIFile(file, core::string("GI"), core::string("ab/missing.vis"), false));
        // Without a data folder a relative folder is taken from the engine's current directory.
        EXPECT_TRUE(log.Contains(("Absolute path: '" + At("GI") + "/ab/missing.vis'").c_str())) << log.All();
    }
    {
        // The getter's lambda captures nothing, so the path reaches it through a string at
        // namespace scope, which has to be filled before the open.
        s_DataFolder = At("Game_Data");
        SetPlayerDataFolderGetter([] { return core::string(s_DataFolder.c_str()); });
        LogCapture log;
        EXPECT_FALSE(OpenGIFile(file, core::string("GI/Level"), core::string("ab/missing.vis"), false));
        // The getter is process-wide state. It is put back to null as soon as the open has run, or
        // relative folders in later tests would resolve against this data folder.
        SetPlayerDataFolderGetter(nullptr);
        EXPECT_TRUE(log.Contains(("Absolute path: '" + At("Game_Data") + "/GI/Level/ab/missing.vis'").c_str())) << log.All();
    }
    LogCapture quiet;
    // This is the same miss as the first case with only the last argument changed, so the empty
    // log is due to the quiet flag alone.
    EXPECT_FALSE(OpenGIFile(file, Folder(), core::string("ab/missing.vis"), true));
    EXPECT_EQ(quiet.Entries().size(), 0u);
}

TEST_F(GIDataFileTest, InsideAnArchiveAMissingFileIsLookedUpInLightmapsTwoFoldersUp)
{
    File file;
    LogCapture log;
    // Going two folders up from archive:/CAB-scene/GI/Level1 gives archive:/CAB-scene, to which
    // Lightmaps and the relative path are added. The file is absent there as well, so the error
    // names the fall-back path and not the one first asked for.
    EXPECT_FALSE(OpenGIFile(file, core::string("archive:/CAB-scene/GI/Level1"), core::string("ab/x.vis"), false));
    EXPECT_TRUE(log.Contains("Failed opening GI file at relative path: 'ab/x.vis'. Absolute path: 'archive:/CAB-scene/Lightmaps/ab/x.vis'.")) << log.All();
}

TEST_F(GIDataFileTest, ASceneOfTwoSystemsAndAProbeSetLoadsThroughTheReaders)
{
    const Hash128 systems[2] = {HashOf(0x10, 1), HashOf(0x20, 2)};
    const Hash128 probeSet = HashOf(0x30, 3);
    for (const Hash128& hash : systems)
        ASSERT_TRUE(gitest::WriteSystem(Folder(), hash, 4, 2));
    ASSERT_TRUE(gitest::WriteProbeSet(Folder(), probeSet, 8));
    GIDataStore store;
    LogCapture log;
    for (const Hash128& hash : systems)
        EXPECT_TRUE(store.LoadSystem(Folder(), hash));
    EXPECT_TRUE(store.LoadProbeSetData(Folder(), probeSet));
    // A complete load writes nothing to the log, so any entry here points to a reader that failed
    // or complained.
    EXPECT_TRUE(log.Entries().empty()) << log.All();
    RadiosityData* data = store.FindSystemData(systems[1]);
    ASSERT_NE(data, nullptr);
    EXPECT_NE(data->inputWorkspace, nullptr);
    EXPECT_NE(data->visibilityData, nullptr);
    EXPECT_NE(data->materialData, nullptr);
    ASSERT_NE(data->systemCore, nullptr);
    EXPECT_EQ(data->systemCore->m_OutputWidth, 4);
    EXPECT_EQ(data->chartMap->width, 2);
    ProbeSetData* probes = store.FindProbeSetData(probeSet);
    ASSERT_NE(probes, nullptr);
    EXPECT_EQ(probes->positions->Positions().size(), 8u);
    EXPECT_EQ(probes->probeSetCore->m_ProbeCount, 8);
    // Nothing has been merged yet, so both systems are still in the newly loaded set. The probe
    // set is not counted here.
    EXPECT_EQ(store.NewlyLoadedSystems().Count(), 2u);
    // The entries are removed by hand while the services are still installed, because the store
    // does not free their kit objects itself.
    for (const Hash128& hash : systems)
        store.RemoveSystemData(hash);
    store.RemoveProbeSetData(probeSet);
}

TEST_F(GIDataFileTest, BadFilesFailWithTheReaderAndLoaderMessages)
{
    const Hash128 hash = HashOf(0x44, 4);
    ASSERT_TRUE(gitest::WriteSystem(Folder(), hash, 4, 2));
    const std::string relative = (GetGIFilePath(hash, core::string("iws.sse"))).c_str();
    // The intact bytes are read once, and each case below is a damaged copy written over the same
    // file, so no case builds on the damage of another.
    const std::string good = folder.ReadFile("GI/" + relative);
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* message;
    };
    std::string wrongTag = good;
    wrongTag[0] = 'X';
    std::string negative = good;
    const int32_t minusOne = -1;
    // Bytes 28 to 31 are overwritten with the int32 -1. A reader that took the length as unsigned,
    // or added it without a check, would run far outside the data.
    memcpy(&negative[24 + 4], &minusOne, 4);
    const Case cases[] = {
        {"wrong tag", wrongTag, "ReadInputWorkspace failed : invalid data format"},
        {"truncated", good.substr(0, good.size() - 3), "ReadInputWorkspace failed : corrupt data"},
        {"negative block length", negative, "ReadInputWorkspace failed : corrupt data"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        folder.WriteFile("GI/" + relative, c.bytes);
        // A new store for each case means the missing entry checked at the end cannot be hidden by
        // an earlier load.
        GIDataStore store;
        LogCapture log;
        EXPECT_FALSE(store.LoadInputWorkspace(Folder(), hash));
        EXPECT_TRUE(log.Contains(c.message)) << log.All();
        // Two messages are expected for one failure: the reader's reason above, and the loader's
        // line naming the file by its path relative to the GI folder.
        EXPECT_TRUE(log.Contains(("Failed reading from: '" + relative + "'.").c_str())) << log.All();
        EXPECT_EQ(store.FindSystemData(hash), nullptr);
    }
}

TEST_F(GIDataFileTest, AHugeChartMapIsRefusedBeforeAnythingIsAllocated)
{
    const Hash128 hash = HashOf(0x55, 5);
    ASSERT_TRUE(gitest::WriteSystem(Folder(), hash, 4, 2));
    // 100000 x 100000 is 10,000,000,000, more than an int32 can hold, so the size has to be judged
    // before it is multiplied in 32 bits. The file is just these 8 bytes, with no map data behind
    // them.
    const int32_t header[2] = {100000, 100000};
    folder.WriteFile("GI/" + std::string(GetGIFilePath(hash, core::string("ecm")).c_str()), std::string(reinterpret_cast<const char*>(header), 8));
    const int32_t large[2] = {8000, 8000};  // within the cap, beyond the file
    GIDataStore store;
    LogCapture log;
    EXPECT_FALSE(store.LoadSystem(Folder(), hash));
    EXPECT_TRUE(log.Contains(("Failed loading Enlighten system data for hash: 0x" + std::string(Hash128ToString(hash).c_str())).c_str())) << log.All();
    // The entry went with the chart map; the material data read afterwards made a new one.
    RadiosityData* data = store.FindSystemData(hash);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->systemCore, nullptr);
    EXPECT_NE(data->materialData, nullptr);
    // A system counts as newly loaded only when all of its parts loaded; an entry holding just
    // material data does not.
    EXPECT_EQ(store.NewlyLoadedSystems().Count(), 0u);
    // The leftover entry is removed first, so that the null lookup at the end tells only about the
    // second load.
    store.RemoveSystemData(hash);

    // 8000 x 8000 is 64,000,000 cells, which passes the cap, so here the refusal has to come from
    // comparing the size with the 8-byte file.
    folder.WriteFile("GI/" + std::string(GetGIFilePath(hash, core::string("ecm")).c_str()), std::string(reinterpret_cast<const char*>(large), 8));
    // Only the core is loaded this time. No material data is read afterwards to make a new entry,
    // so the failed load leaves none behind.
    EXPECT_FALSE(store.LoadSystemCore(Folder(), hash));
    EXPECT_EQ(store.FindSystemData(hash), nullptr);
}
