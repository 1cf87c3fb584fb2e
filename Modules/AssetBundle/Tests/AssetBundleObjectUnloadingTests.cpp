#include <gtest/gtest.h>
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"

using namespace persistenttests;

namespace
{
// One serialized file in the bundle's archive, two objects in it.
class BundleFileArchive final : public AssetBundleArchive
{
public:
    const char* GetMountPath() const override { return "mem:/bundle"; }
    size_t GetFileCount() const override { return 1; }
    FileEntry GetFile(size_t) const override { return {"CAB-1", kSerializedFileFlag}; }
    void Unmount() override {}
    void Release() override {}
};

AssetBundleStorage* g_ObjectUnloadingStorage = nullptr;

class AssetBundleObjectUnloadingTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        {
            FixtureFile fixture("mem:/bundle/CAB-1");
            LinkedAsset* a = fixture.Add<LinkedAsset>(1);
            LinkedAsset* b = fixture.Add<LinkedAsset>(2);
            a->m_Other = b;
        }
        PersistentManager& pm = StartManager();
        first = pm.GetInstanceIDFromPathAndLocalID("mem:/bundle/CAB-1", 1);
        second = pm.GetInstanceIDFromPathAndLocalID("mem:/bundle/CAB-1", 2);
        ASSERT_NE(nullptr, DereferenceInstanceID(first)); // loads both

        storage.archive = &archive;
        g_ObjectUnloadingStorage = &storage;
        GetAssetBundleUnloadHooks().getStorage = [](Object&) { return g_ObjectUnloadingStorage; };
    }
    void TearDown() override
    {
        GetAssetBundleUnloadHooks() = {};
        DestroyLoaded({first, second});
        PersistentManagerTest::TearDown();
    }

    testclasses::TestCamera bundle{kMemTempAlloc, kCreateObjectDefault};
    BundleFileArchive archive;
    AssetBundleStorage storage;
    InstanceID first = 0, second = 0;
};

TEST_F(AssetBundleObjectUnloadingTest, UnloadingWithObjectsDeletesEveryLoadedObjectOfTheFile)
{
    UnloadAssetBundle(bundle, true);
    EXPECT_EQ(nullptr, FindObjectInIdMap(first));
    EXPECT_EQ(nullptr, FindObjectInIdMap(second));
    EXPECT_FALSE(manager->IsStreamLoaded("mem:/bundle/CAB-1"));
}

TEST_F(AssetBundleObjectUnloadingTest, UnloadingWithoutObjectsKeepsThemAliveWithoutTheirFile)
{
    UnloadAssetBundle(bundle, false);
    EXPECT_NE(nullptr, FindObjectInIdMap(first));
    EXPECT_NE(nullptr, FindObjectInIdMap(second));
    EXPECT_TRUE(manager->FindPathNameOfObject(first).empty());
    EXPECT_FALSE(manager->IsStreamLoaded("mem:/bundle/CAB-1"));
}

// The bundle object usually comes from one of its own files: it stays for its owner to destroy,
// no longer tied to the file.
TEST_F(AssetBundleObjectUnloadingTest, TheBundleObjectItselfSurvivesUnloadingWithObjects)
{
    Object* bundleFromFile = FindObjectInIdMap(first);
    ASSERT_NE(nullptr, bundleFromFile);
    UnloadAssetBundle(*bundleFromFile, true);
    EXPECT_EQ(bundleFromFile, FindObjectInIdMap(first));
    EXPECT_FALSE(bundleFromFile->IsPersistent());
    EXPECT_EQ(nullptr, FindObjectInIdMap(second));
}
}
