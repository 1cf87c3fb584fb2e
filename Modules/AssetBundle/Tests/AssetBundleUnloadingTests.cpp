/*
 * Checks the steps of unloading a registered bundle: the archive is unmounted and released, the
 * bundle leaves the manager's list, and a temporary data path is deleted only when it is absolute
 * and free of climbing parts. The fake archives append to one shared event list, which SetUp
 * clears, so the tests can compare both the order and the number of archive calls. Bundles are
 * made through MakeBundle, which registers them and remembers them for TearDown. The last tests
 * reach the same unloading through the manager's list and through the engine's cleanup callback.
 */
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/AssetBundleWiring.h"
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
// Shared by all fake archives, so a count covers the bundles of a test together.
std::vector<std::string> g_BundleEvents;

class FakeBundleArchive final : public AssetBundleArchive
{
public:
    const char* GetMountPath() const override { return "archive:/CAB-1"; }
    size_t GetFileCount() const override { return 3; }
    FileEntry GetFile(size_t index) const override
    {
        // There is no bounds check: index must be below GetFileCount, here 0 to 2.
        static const FileEntry kFiles[] = {{"CAB-1", kSerializedFileFlag}, {"CAB-1.resS", 0}, {"CAB-2", kSerializedFileFlag | 1}};
        return kFiles[index];
    }
    void Unmount() override { g_BundleEvents.push_back("unmount"); }
    void Release() override { g_BundleEvents.push_back("release"); }
};

bool PathExists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The engine's current directory is the fixture's folder: the game's data as far as a relative
// path is concerned.
class AssetBundleUnloadingTest : public LocalDiskFixture
{
protected:
    void SetUp() override
    {
        LocalDiskFixture::SetUp();
        testclasses::EnsureObjectModel();
        g_BundleEvents.clear();
        CreateAssetBundleManager();
        bundle = MakeBundle("first", &archive);
    }
    void TearDown() override
    {
        // A test may have unloaded a bundle already, which takes it off the manager's list, so the
        // unregistering here also meets bundles that are no longer registered.
        for (AssetBundle* made : m_Made)
        {
            GetAssetBundleManager()->UnregisterAssetBundle(made);
            DestroySingleObject(made);
        }
        LocalDiskFixture::TearDown();
    }
    // A registered bundle of that name over the archive.
    AssetBundle* MakeBundle(const char* name, AssetBundleArchive* over)
    {
        AssetBundle* made = NewObject<AssetBundle>();
        made->SetAssetBundleName(name);
        made->SetArchive(over);
        GetAssetBundleManager()->RegisterAssetBundle(made);
        m_Made.push_back(made);
        return made;
    }
    // Compares pointers against the manager's own list and never looks inside the bundle asked
    // about.
    bool IsRegistered(AssetBundle* which)
    {
        dynamic_array<AssetBundleManager::LoadedBundle> loaded(kMemTempAlloc);
        GetAssetBundleManager()->GetLoadedAssetBundles(loaded);
        for (const AssetBundleManager::LoadedBundle& entry : loaded)
            if (entry.bundle == which)
                return true;
        return false;
    }

    FakeBundleArchive archive;
    AssetBundle* bundle = nullptr;
    std::vector<AssetBundle*> m_Made;
};
TEST_F(AssetBundleUnloadingTest, SecondUnloadLogsOnceAndChangesNothing)
{
    LogCapture log;
    UnloadAssetBundle(*bundle, false);
    // The order matters: the archive is unmounted while it is still held and released after that.
    const std::vector<std::string> expected = {"unmount", "release"};
    EXPECT_EQ(expected, g_BundleEvents);
    EXPECT_EQ(nullptr, bundle->GetArchive());
    EXPECT_FALSE(IsRegistered(bundle));
    EXPECT_EQ(0u, log.Count("Resource file has already been unloaded."));

    g_BundleEvents.clear();
    // Passing true must not matter either, as the first unload has cleared the archive. The
    // capture spans both calls, so the count of 1 belongs to this one.
    UnloadAssetBundle(*bundle, true);
    EXPECT_EQ(1u, log.Count("Resource file has already been unloaded."));
    EXPECT_TRUE(g_BundleEvents.empty());
}

TEST_F(AssetBundleUnloadingTest, BundleOpenedInPlaceDeletesNothing)
{
    // The bundle is given no data path, so nothing ties it to this file or its folder and both
    // must survive.
    folder.WriteFile("game.bundle", "bundle bytes");
    UnloadAssetBundle(*bundle, true);
    EXPECT_TRUE(PathExists(folder.Join("game.bundle")));
    EXPECT_TRUE(PathExists(folder.Path()));
}

TEST_F(AssetBundleUnloadingTest, OnlyTheEnginesOwnTemporaryPathIsDeleted)
{
    folder.WriteFile("engine-copy/data.bundle", "decompressed");
    // The path is absolute and has no climbing part, unlike those in the next test.
    bundle->SetDataPath(core::string(folder.Join("engine-copy").c_str()), false);
    UnloadAssetBundle(*bundle, false);
    EXPECT_FALSE(PathExists(folder.Join("engine-copy")));
    EXPECT_TRUE(PathExists(folder.Path()));
    // The path is forgotten once deleted, so the bundle no longer points at a folder that is gone.
    EXPECT_TRUE(bundle->GetDataPath().empty());
}

TEST_F(AssetBundleUnloadingTest, RelativeOrClimbingTemporaryPathsAreRefused)
{
    folder.WriteFile("keep/file", "x");
    // Both spellings lead to the same folder: "keep" through the current directory, and
    // "other/../keep" by stepping back up. One surviving file therefore proves both refusals.
    const std::string paths[] = {"keep", folder.Join("other/../keep")};
    for (const std::string& path : paths)
    {
        FakeBundleArchive another;
        // The previous turn's unload cleared the archive. Without a new one, the second path would
        // meet the "already been unloaded" branch and never reach the deletion.
        bundle->SetArchive(&another);
        bundle->SetDataPath(core::string(path.c_str()), false);
        LogCapture log;
        UnloadAssetBundle(*bundle, false);
        EXPECT_TRUE(log.Contains("Refusing to delete")) << path;
    }
    EXPECT_TRUE(PathExists(folder.Join("keep/file")));
}

TEST_F(AssetBundleUnloadingTest, UnloadAllGoesThroughTheManagersList)
{
    FakeBundleArchive secondArchive;
    AssetBundle* second = MakeBundle("second", &secondArchive);
    UnloadAllAssetBundles(false);
    EXPECT_EQ(nullptr, bundle->GetArchive());
    EXPECT_EQ(nullptr, second->GetArchive());
    // Two bundles with an unmount and a release each make 4 events.
    EXPECT_EQ(4u, g_BundleEvents.size());
    EXPECT_FALSE(IsRegistered(bundle));
    EXPECT_FALSE(IsRegistered(second));
    // The list is empty by now, so the second call adds no event and the count stays at 4.
    UnloadAllAssetBundles(true);
    EXPECT_EQ(4u, g_BundleEvents.size());
}

// A bundle the game never unloaded is released as the engine's cleanup begins (before the objects
// are destroyed, which would lose its archive), and only while the module is wired.
TEST_F(AssetBundleUnloadingTest, TheEnginesCleanupUnloadsTheBundlesLeftLoaded)
{
    InstallAssetBundleWiring();
    GetGlobalCallbacks().beginEngineCleanup.Invoke();
    EXPECT_EQ(nullptr, bundle->GetArchive());
    EXPECT_FALSE(IsRegistered(bundle));
    const std::vector<std::string> expected = {"unmount", "release"};
    EXPECT_EQ(expected, g_BundleEvents);
    RemoveAssetBundleWiring();

    // MakeBundle and TearDown both go through the manager, so it is created again after the wiring
    // is removed.
    CreateAssetBundleManager();
    FakeBundleArchive secondArchive;
    AssetBundle* second = MakeBundle("second", &secondArchive);
    // With the wiring removed, the same callback leaves the bundle and its archive alone.
    GetGlobalCallbacks().beginEngineCleanup.Invoke();
    EXPECT_EQ(&secondArchive, second->GetArchive());
}
}
