/*
 * Tests the manager that keeps track of registered asset bundles: which bundle holds a name, which
 * file a scene path leads to, and which objects must be preloaded with an asset. The first fixture
 * makes a manager for its tests and hands out bundles that it later unregisters and destroys. The
 * preload test works on files stored under "mem:" paths instead, because preload tables hold the
 * instance ids that the persistent manager gives to stored objects. In both, a bundle is filled
 * before it is registered and unregistered before it is destroyed.
 */
#include <gtest/gtest.h>
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetBundleWiring.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Unloading/AssetBundlesInterface.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Modules/AssetBundle/Tests/BundleTestClasses.h"

namespace bundlemanagertests
{
// Puts the script class under a type ID from the test range. The preload test stores object 4 with
// this class, which gives the sort a script to move to the front.
IMPLEMENT_OBJECT_CLASS(MonoScript, {.persistentTypeID = kFirstTestPersistentTypeID + 1423})
}

namespace
{
// A scene bundle's archive: its first file names the mount folder.
class SceneArchive final : public AssetBundleArchive
{
public:
    const char* GetMountPath() const override { return "archive:/BuildPlayer-Forest"; }
    size_t GetFileCount() const override { return 2; }
    // Index 0 is the scene file and any other index gives the shared assets. A scene resolves to
    // the mount path, a slash and the name of file 0.
    FileEntry GetFile(size_t index) const override { return index == 0 ? FileEntry{"BuildPlayer-Forest", kSerializedFileFlag} : FileEntry{"BuildPlayer-Forest.sharedAssets", kSerializedFileFlag}; }
    // The archive is a local variable of the test, so there is nothing to free when its user lets
    // go of it.
    void Unmount() override {}
    void Release() override {}
};

// index and size select a run of the bundle's preload table, the objects to load along with the
// asset. A size of 0 selects none.
AssetInfo Slice(int32_t index, int32_t size, InstanceID asset)
{
    AssetInfo info;
    info.preloadIndex = index;
    info.preloadSize = size;
    info.asset.SetInstanceID(asset);
    return info;
}

class AssetBundleManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        CreateAssetBundleManager();
        manager = GetAssetBundleManager();
    }
    void TearDown() override
    {
        for (AssetBundle* bundle : made)
        {
            // The manager is looked up again instead of using the cached pointer, since a test
            // that removes the wiring also removes the manager. Bundles that a test has already
            // unregistered pass through here a second time.
            if (AssetBundleManager* current = GetAssetBundleManager())
                current->UnregisterAssetBundle(bundle);
            DestroySingleObject(bundle);
        }
    }
    // The new bundle is not registered yet. It goes on the made list, so TearDown destroys it and
    // a test must not do so itself.
    AssetBundle* Make(const char* objectName, const char* bundleName, bool scenes = false)
    {
        AssetBundle* bundle = NewObject<AssetBundle>();
        bundle->SetName(objectName);
        bundle->SetAssetBundleName(bundleName);
        bundle->SetIsStreamedSceneAssetBundle(scenes);
        made.push_back(bundle);
        return bundle;
    }
    // Reduces the manager's entries to their bundle pointers in the same order, so that a test can
    // compare the whole list at once.
    std::vector<AssetBundle*> Loaded()
    {
        dynamic_array<AssetBundleManager::LoadedBundle> loaded(kMemTempAlloc);
        manager->GetLoadedAssetBundles(loaded);
        std::vector<AssetBundle*> out;
        for (const AssetBundleManager::LoadedBundle& entry : loaded)
            out.push_back(entry.bundle);
        return out;
    }

    AssetBundleManager* manager = nullptr;
    std::vector<AssetBundle*> made;
};
}

TEST_F(AssetBundleManagerTest, ALaterBundleOfTheSameNameStaysWhenTheEarlierGoes)
{
    AssetBundle* earlier = Make("e", "x");
    AssetBundle* later = Make("l", "x");
    AssetBundle* other = Make("o", "a");
    manager->RegisterAssetBundle(earlier);
    manager->RegisterAssetBundle(other);
    // Both "x" bundles are registered now, but a name has one place in the list and the later
    // bundle takes it.
    manager->RegisterAssetBundle(later);
    EXPECT_EQ(Loaded(), (std::vector<AssetBundle*>{other, later}));
    // The place of "x" belongs to the later bundle by now, so removal has to compare the bundle
    // and not just its name. Otherwise a bundle that is still loaded would drop out of the list.
    manager->UnregisterAssetBundle(earlier);
    EXPECT_EQ(Loaded(), (std::vector<AssetBundle*>{other, later}));
    manager->UnregisterAssetBundle(later);
    EXPECT_EQ(Loaded(), (std::vector<AssetBundle*>{other}));
    // A scene bundle is never listed.
    AssetBundle* scenes = Make("s", "x", true);
    // The name "x" is free again at this point, so the bundle is missing because of its scene flag
    // and not because of a clash of names.
    manager->RegisterAssetBundle(scenes);
    EXPECT_EQ(Loaded(), (std::vector<AssetBundle*>{other}));
}

TEST_F(AssetBundleManagerTest, ScenesResolveToTheirFileInTheMountedArchive)
{
    SceneArchive archive;
    AssetBundle* first = Make("b1", "", true);
    first->GetContainer().insert(AssetBundle::Entry("Assets/Levels/Forest.tovan", Slice(0, 0, 0)));
    // The second bundle gets no archive, so the file path expected below can come from the first
    // one alone.
    first->SetArchive(&archive);
    AssetBundle* second = Make("b2", "", true);
    second->GetContainer().insert(AssetBundle::Entry("Assets/Levels/Forest.tovan", Slice(0, 0, 0)));
    manager->RegisterAssetBundle(first);
    // Capture starts after the first registration, so the counted message belongs to the second.
    // The clash is reported with both object names, and the earlier bundle keeps the scene.
    LogCapture log;
    manager->RegisterAssetBundle(second);
    EXPECT_EQ(log.Count("Scene 'Assets/Levels/Forest.tovan' from AssetBundle 'b2' is already registered with another AssetBundle 'b1'."), 1u) << log.All();

    core::string scenePath, filePath;
    ASSERT_TRUE(manager->ResolveSceneInBundles("Assets/Levels/Forest.tovan", scenePath, filePath));
    EXPECT_EQ(scenePath, "Assets/Levels/Forest.tovan");
    EXPECT_EQ(filePath, "archive:/BuildPlayer-Forest/BuildPlayer-Forest");
    // A path without the folder and the extension is completed; a bare name finds the bundle and
    // its path ignoring ASCII case.
    scenePath.clear();
    EXPECT_TRUE(manager->ResolveSceneInBundles("Levels/Forest", scenePath, filePath));
    EXPECT_EQ(scenePath, "Assets/Levels/Forest.tovan");
    // Emptying the output before the call makes sure that the text compared next was written by
    // this call.
    scenePath.clear();
    EXPECT_TRUE(manager->ResolveSceneInBundles("Forest", scenePath, filePath));
    EXPECT_EQ(scenePath, "Assets/Levels/Forest.tovan");
    EXPECT_FALSE(manager->ResolveSceneInBundles("forest", scenePath, filePath));

    // Scene loading asks through the module's interface once the wiring stored it.
    InstallAssetBundleWiring();
    AssetBundlesInterface& bundles = GetAssetBundles();
    filePath.clear();
    EXPECT_TRUE(bundles.FindSceneFile("Assets/Levels/Forest.tovan", scenePath, filePath));
    EXPECT_EQ(filePath, "archive:/BuildPlayer-Forest/BuildPlayer-Forest");
    // Streams are answered from the registered bundles' files, not from the look of the path.
    EXPECT_TRUE(bundles.IsBundleStream(filePath.c_str()));
    EXPECT_TRUE(bundles.IsBundleStream("archive:/BuildPlayer-Forest/BuildPlayer-Forest.sharedAssets"));
    // This path has the form of a mounted scene file, yet no registered archive lists it.
    EXPECT_FALSE(bundles.IsBundleStream("archive:/BuildPlayer-Desert/BuildPlayer-Desert"));
    EXPECT_FALSE(bundles.IsBundleStream("level0"));

    // Unregistering the second leaves the first bundle's entries.
    manager->UnregisterAssetBundle(second);
    EXPECT_TRUE(manager->ResolveSceneInBundles("Forest", scenePath, filePath));
    manager->UnregisterAssetBundle(first);
    EXPECT_FALSE(manager->ResolveSceneInBundles("Forest", scenePath, filePath));
    // Removing the row takes the manager with it.
    RemoveAssetBundleWiring();
}

TEST_F(AssetBundleManagerTest, AGoneBundleLeavesThePreloadListAsItWas)
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    // The 5 is in the list before the call. Finding it alone afterwards shows that an id without a
    // bundle neither clears the list nor adds to it.
    ids.push_back(5);
    LogCapture log;
    manager->CollectPreloadObjectsOfBundle(0, ids, false);
    EXPECT_EQ(log.Count("Asset bundle was already unloaded."), 1u);
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(ids[0], 5);
}

class AssetBundlePreloadTest : public persistenttests::PersistentManagerTest
{
};

// Bundle "a" lists objects 1 and 2, "b" lists 3 and 4; 2 needs 3 (in b), 3 needs 2 back: a cycle
// across the dependency. Object 4 is a script, which sorts first.
TEST_F(AssetBundlePreloadTest, DependenciesAcrossBundlesEndInFileOrderWithScriptsFirst)
{
    {
        persistenttests::FixtureFile a("mem:/a/CAB-a");
        a.Add<persistenttests::LinkedAsset>(1);
        a.Add<persistenttests::LinkedAsset>(2);
    }
    {
        persistenttests::FixtureFile b("mem:/b/CAB-b");
        b.Add<persistenttests::LinkedAsset>(3);
        b.Add<bundlemanagertests::MonoScript>(4);
    }
    PersistentManager& pm = StartManager();
    // Preload tables and container entries name objects by instance id, so the file path and local
    // id of the stored objects are translated first.
    const InstanceID one = pm.GetInstanceIDFromPathAndLocalID("mem:/a/CAB-a", 1);
    const InstanceID two = pm.GetInstanceIDFromPathAndLocalID("mem:/a/CAB-a", 2);
    const InstanceID three = pm.GetInstanceIDFromPathAndLocalID("mem:/b/CAB-b", 3);
    const InstanceID four = pm.GetInstanceIDFromPathAndLocalID("mem:/b/CAB-b", 4);
    CreateAssetBundleManager();
    AssetBundleManager* manager = GetAssetBundleManager();

    AssetBundle* a = NewObject<AssetBundle>();
    a->SetAssetBundleName("a");
    a->GetDependenciesForWriting().push_back(ConstantString("b"));
    a->GetPreloadTable().resize_initialized(3);
    a->GetPreloadTable()[0].SetInstanceID(two);
    a->GetPreloadTable()[1].SetInstanceID(three);
    a->GetPreloadTable()[2].SetInstanceID(four);
    // With the table {2, 3, 4}, the slice from 0 of length 2 makes object 1 need 2 and 3.
    a->GetContainer().insert(AssetBundle::Entry("assets/one", Slice(0, 2, one)));
    a->BuildLookupTables();
    AssetBundle* b = NewObject<AssetBundle>();
    b->SetAssetBundleName("b");
    b->GetDependenciesForWriting().push_back(ConstantString("a"));
    b->GetPreloadTable().resize_initialized(1);
    b->GetPreloadTable()[0].SetInstanceID(two);
    // The table of "b" holds just 2, so 3 needs 2, which lies in "a". This closes the cycle, and
    // the walk ends only if it remembers what it has visited.
    b->GetContainer().insert(AssetBundle::Entry("assets/three", Slice(0, 1, three)));
    b->BuildLookupTables();
    // 2 is asked of "a" through its entry-less id: give "a" an entry for 2 pointing at 3 and 4.
    a->GetContainer().insert(AssetBundle::Entry("assets/two", Slice(1, 2, two)));
    // The first build did not know the entry for 2, whose slice from 1 of length 2 gives 3 and 4,
    // so the tables are built again.
    a->BuildLookupTables();
    manager->RegisterAssetBundle(a);
    manager->RegisterAssetBundle(b);

    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.push_back(one);
    // ids is both input and result. From 1 the walk reaches 2 and 3, from 2 it reaches 3 and 4,
    // and from 3 it comes back to 2. That gives four objects without repeats, with the script 4
    // ahead of 1, 2 and 3.
    manager->CollectAndSortPreloadObjects(a, a->GetDependencies(), ids, false, false);
    std::vector<int32_t> expected = {four, one, two, three};
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), expected);

    ids.clear();
    ids.push_back(one);
    // With true as the fourth argument the result is cut down to the scripts, so even the starting
    // object 1 is dropped.
    manager->CollectAndSortPreloadObjects(a, a->GetDependencies(), ids, true, false);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), std::vector<int32_t>{four});

    // Through the completion of an asset request, by the bundle's instance id.
    ids.clear();
    ids.push_back(three);
    // From 3 in "b" the walk goes to 2 in "a", and from there to 3 and 4. Nothing leads to 1, so
    // it is missing from the result.
    manager->CollectPreloadObjectsOfBundle(b->GetInstanceID(), ids, false);
    EXPECT_EQ(std::vector<int32_t>(ids.begin(), ids.end()), (std::vector<int32_t>{four, two, three}));

    // This fixture keeps no list of bundles, so the test unregisters and destroys its own, in that
    // order.
    manager->UnregisterAssetBundle(a);
    manager->UnregisterAssetBundle(b);
    DestroySingleObject(a);
    DestroySingleObject(b);
}
