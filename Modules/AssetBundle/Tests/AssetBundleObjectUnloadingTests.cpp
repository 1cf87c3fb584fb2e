/*
 * Checks what unloading a bundle does to objects read from the bundle's own serialized file, with
 * and without the request to destroy them. SetUp stores a bundle object and two linked assets,
 * starts the persistent manager, reads them back and gives the bundle an archive whose mount path
 * and file name join to the stored path, mem:/bundle/CAB-1. The tests call UnloadAssetBundle and
 * then look in the id map and at the manager's stream for that path.
 */
#include <gtest/gtest.h>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"

using namespace persistenttests;

namespace
{
// One serialized file in the bundle's archive: the bundle object and two assets.
class BundleFileArchive final : public AssetBundleArchive
{
public:
    const char* GetMountPath() const override { return "mem:/bundle"; }
    size_t GetFileCount() const override { return 1; }
    FileEntry GetFile(size_t) const override { return {"CAB-1", kSerializedFileFlag}; }
    void Unmount() override {}
    // The archive is a member of the fixture, so releasing it frees nothing.
    void Release() override {}
};

class AssetBundleObjectUnloadingTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        {
            // The inner block destroys the fixture file before the manager starts and the ids are
            // looked up.
            FixtureFile fixture("mem:/bundle/CAB-1");
            fixture.Add<AssetBundle>(1);
            LinkedAsset* a = fixture.Add<LinkedAsset>(2);
            LinkedAsset* b = fixture.Add<LinkedAsset>(3);
            a->m_Other = b;
        }
        PersistentManager& pm = StartManager();
        bundleId = pm.GetInstanceIDFromPathAndLocalID("mem:/bundle/CAB-1", 1);
        first = pm.GetInstanceIDFromPathAndLocalID("mem:/bundle/CAB-1", 2);
        second = pm.GetInstanceIDFromPathAndLocalID("mem:/bundle/CAB-1", 3);
        // second is not dereferenced here: it comes in through m_Other, which links local id 2 to
        // 3.
        ASSERT_NE(nullptr, DereferenceInstanceID(first)); // loads both assets
        Object* object = DereferenceInstanceID(bundleId);
        // A fatal failure in SetUp keeps the test body from running, so the tests may use bundle
        // without a null check.
        ASSERT_TRUE(object != nullptr && object->Is<AssetBundle>());
        bundle = static_cast<AssetBundle*>(object);
        bundle->SetArchive(&archive);
    }
    void TearDown() override
    {
        // Runs after both tests, so after the first one it is handed ids whose objects are already
        // gone.
        DestroyLoaded({bundleId, first, second});
        PersistentManagerTest::TearDown();
    }

    BundleFileArchive archive;
    AssetBundle* bundle = nullptr;
    InstanceID bundleId = 0, first = 0, second = 0;
};

// The bundle object comes from one of its own files: it stays for its owner to destroy, no
// longer tied to the file, while the file's other objects go.
TEST_F(AssetBundleObjectUnloadingTest, UnloadingWithObjectsDeletesEveryLoadedObjectOfTheFileButTheBundle)
{
    UnloadAssetBundle(*bundle, true);
    EXPECT_EQ(nullptr, FindObjectInIdMap(first));
    EXPECT_EQ(nullptr, FindObjectInIdMap(second));
    EXPECT_FALSE(manager->IsStreamLoaded("mem:/bundle/CAB-1"));
    EXPECT_EQ(bundle, FindObjectInIdMap(bundleId));
    EXPECT_FALSE(bundle->IsPersistent());
    EXPECT_EQ(nullptr, bundle->GetArchive());
}

TEST_F(AssetBundleObjectUnloadingTest, UnloadingWithoutObjectsKeepsThemAliveWithoutTheirFile)
{
    UnloadAssetBundle(*bundle, false);
    EXPECT_NE(nullptr, FindObjectInIdMap(first));
    EXPECT_NE(nullptr, FindObjectInIdMap(second));
    // The object lives on, but its id no longer leads to a stored file.
    EXPECT_TRUE(manager->FindPathNameOfObject(first).empty());
    EXPECT_FALSE(manager->IsStreamLoaded("mem:/bundle/CAB-1"));
}
}
