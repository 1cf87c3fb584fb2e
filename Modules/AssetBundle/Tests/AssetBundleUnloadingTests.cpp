#include <gtest/gtest.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Runtime/Testing/Files/LocalDiskFixture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

namespace
{
std::vector<std::string> g_BundleEvents;

class FakeBundleArchive final : public AssetBundleArchive
{
public:
    const char* GetMountPath() const override { return "archive:/CAB-1"; }
    size_t GetFileCount() const override { return 3; }
    FileEntry GetFile(size_t index) const override
    {
        static const FileEntry kFiles[] = {{"CAB-1", kSerializedFileFlag}, {"CAB-1.resS", 0}, {"CAB-2", kSerializedFileFlag | 1}};
        return kFiles[index];
    }
    void Unmount() override { g_BundleEvents.push_back("unmount"); }
    void Release() override { g_BundleEvents.push_back("release"); }
};

std::map<const Object*, AssetBundleStorage*> g_BundleStorages;
std::vector<Object*> g_LoadedBundles;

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
        g_BundleStorages.clear();
        g_LoadedBundles.clear();
        GetAssetBundleUnloadHooks() = {
            [](Object& bundle) -> AssetBundleStorage* {
                auto it = g_BundleStorages.find(&bundle);
                return it != g_BundleStorages.end() ? it->second : nullptr;
            },
            [](Object&) { g_BundleEvents.push_back("unregister"); },
            [](dynamic_array<Object*>& out) {
                for (Object* o : g_LoadedBundles)
                    out.push_back(o);
            },
            [](const char* path) { g_BundleEvents.push_back(std::string("cancel uploads ") + path); },
            [](const char* path) { g_BundleEvents.push_back(std::string("return cache file ") + path); },
        };
        storage.archive = &archive;
        g_BundleStorages[&bundle] = &storage;
    }
    void TearDown() override
    {
        GetAssetBundleUnloadHooks() = {};
        LocalDiskFixture::TearDown();
    }

    testclasses::TestCamera bundle{kMemTempAlloc, kCreateObjectDefault};
    FakeBundleArchive archive;
    AssetBundleStorage storage;
};

TEST_F(AssetBundleUnloadingTest, SecondUnloadLogsOnceAndChangesNothing)
{
    LogCapture log;
    UnloadAssetBundle(bundle, false);
    const std::vector<std::string> expected = {"unregister", "cancel uploads archive:/CAB-1/CAB-1", "cancel uploads archive:/CAB-1/CAB-2",
        "unmount", "release"};
    EXPECT_EQ(expected, g_BundleEvents);
    EXPECT_EQ(nullptr, storage.archive);
    EXPECT_EQ(0u, log.Count("Resource file has already been unloaded."));

    g_BundleEvents.clear();
    UnloadAssetBundle(bundle, true);
    EXPECT_EQ(1u, log.Count("Resource file has already been unloaded."));
    EXPECT_EQ(std::vector<std::string>{"unregister"}, g_BundleEvents);
}

TEST_F(AssetBundleUnloadingTest, BundleOpenedInPlaceDeletesNothing)
{
    folder.WriteFile("game.bundle", "bundle bytes");
    UnloadAssetBundle(bundle, true);
    EXPECT_TRUE(PathExists(folder.Join("game.bundle")));
    EXPECT_TRUE(PathExists(folder.Path()));
}

TEST_F(AssetBundleUnloadingTest, OnlyTheEnginesOwnTemporaryPathIsDeleted)
{
    folder.WriteFile("engine-copy/data.bundle", "decompressed");
    storage.engineTemporaryPath = core::string(folder.Join("engine-copy").c_str());
    UnloadAssetBundle(bundle, false);
    EXPECT_FALSE(PathExists(folder.Join("engine-copy")));
    EXPECT_TRUE(PathExists(folder.Path()));
    EXPECT_TRUE(storage.engineTemporaryPath.empty());
}

TEST_F(AssetBundleUnloadingTest, RelativeOrClimbingTemporaryPathsAreRefused)
{
    folder.WriteFile("keep/file", "x");
    const std::string paths[] = {"keep", folder.Join("other/../keep")};
    for (const std::string& path : paths)
    {
        FakeBundleArchive another;
        storage.archive = &another;
        storage.engineTemporaryPath = core::string(path.c_str());
        LogCapture log;
        UnloadAssetBundle(bundle, false);
        EXPECT_TRUE(log.Contains("Refusing to delete")) << path;
    }
    EXPECT_TRUE(PathExists(folder.Join("keep/file")));
}

TEST_F(AssetBundleUnloadingTest, CacheFilesGoBackToTheCache)
{
    storage.cacheFilePath = core::string("/cache/bundle@1/__data");
    UnloadAssetBundle(bundle, false);
    EXPECT_EQ("return cache file /cache/bundle@1/__data", g_BundleEvents.back());
}

TEST_F(AssetBundleUnloadingTest, UnloadAllGoesThroughTheManagersListInOrder)
{
    UnloadAllAssetBundles(true);
    EXPECT_TRUE(g_BundleEvents.empty());

    testclasses::TestCamera second{kMemTempAlloc, kCreateObjectDefault};
    FakeBundleArchive secondArchive;
    AssetBundleStorage secondStorage;
    secondStorage.archive = &secondArchive;
    g_BundleStorages[&second] = &secondStorage;
    g_LoadedBundles = {&second, &bundle};
    UnloadAllAssetBundles(false);
    EXPECT_EQ(nullptr, storage.archive);
    EXPECT_EQ(nullptr, secondStorage.archive);
    EXPECT_EQ(10u, g_BundleEvents.size());
}
}
