// Loading assets out of a registered bundle: the order scripts, assets, the rest in every load
// path, and the asset requests' selection, waiting and completion.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "Runtime/Jobs/Thread.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Modules/AssetBundle/AssetBundle.h"
#include "Modules/AssetBundle/AssetBundleLoadAssetOperation.h"
#include "Modules/AssetBundle/AssetBundleManager.h"
#include "Modules/AssetBundle/AssetBundleUnloading.h"
#include "Modules/AssetBundle/AssetBundleWiring.h"
#include "Modules/AssetBundle/AssetTypeFilter.h"
#include "Modules/AssetBundle/Tests/BundleTestClasses.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Scene/PreloadManager.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Serialization/PersistentManagerTestSupport.h"
#include "Runtime/Unloading/UnloadUnusedAssets.h"

namespace
{
using persistenttests::LinkedAsset;

// Ids in the order they were read, appended by RecordLoad while it is installed as the load
// observer. UnloadStored empties it so that one test's reads don't show up in the next.
std::vector<int32_t> s_Loaded;
void RecordLoad(int32_t id) { s_Loaded.push_back(id); }

// Describes an asset by the run of preload table entries it needs. With the table b, a, script, c
// that SetUp fills in, Slice(0, 3, a) covers b, a and script, and Slice(3, 1, c) covers c alone.
AssetInfo Slice(int32_t index, int32_t size, InstanceID asset)
{
    AssetInfo info;
    info.preloadIndex = index;
    info.preloadSize = size;
    info.asset.SetInstanceID(asset);
    return info;
}

// A bundle over one stored file: asset A (with its dependency B and the script S in its preload
// slice) at "assets/a", asset C at "assets/c" needing only itself; A is the main asset.
class AssetLoading : public persistenttests::PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        {
            // The block ends the fixture file's life before the manager starts and ids are looked
            // up for its local ids 1 to 4.
            persistenttests::FixtureFile file("mem:/loading/CAB-loading");
            file.Add<LinkedAsset>(1);
            file.Add<LinkedAsset>(2);
            file.Add<bundlemanagertests::MonoScript>(3);
            file.Add<LinkedAsset>(4);
        }
        PersistentManager& pm = StartManager();
        a = pm.GetInstanceIDFromPathAndLocalID("mem:/loading/CAB-loading", 1);
        b = pm.GetInstanceIDFromPathAndLocalID("mem:/loading/CAB-loading", 2);
        script = pm.GetInstanceIDFromPathAndLocalID("mem:/loading/CAB-loading", 3);
        c = pm.GetInstanceIDFromPathAndLocalID("mem:/loading/CAB-loading", 4);
        CreateAssetBundleManager();
        bundle = NewObject<AssetBundle>();
        bundle->SetAssetBundleName("cab-test");
        // Preload order as a build writes it: the asset's needs, the asset among them.
        bundle->GetPreloadTable().resize_initialized(4);
        // The table order b, a, script differs from the load order the tests expect, script, a, b.
        // A loader that merely walked the table would fail them.
        bundle->GetPreloadTable()[0].SetInstanceID(b);
        bundle->GetPreloadTable()[1].SetInstanceID(a);
        bundle->GetPreloadTable()[2].SetInstanceID(script);
        bundle->GetPreloadTable()[3].SetInstanceID(c);
        bundle->GetContainer().insert(AssetBundle::Entry("assets/a", Slice(0, 3, a)));
        bundle->GetContainer().insert(AssetBundle::Entry("assets/c", Slice(3, 1, c)));
        bundle->SetMainAsset(Slice(0, 3, a));
        // Runs after the container and the main asset are filled in, so the tables are built from
        // the complete set of entries.
        bundle->BuildLookupTables();
        GetAssetBundleManager()->RegisterAssetBundle(bundle);
        SetAssetBundleLoadObserver(&RecordLoad);
    }
    void TearDown() override
    {
        // The observer goes first so that nothing done during the teardown is recorded. The
        // preload manager is stopped before the stored objects are destroyed, and the bundle
        // leaves its manager before either of them is destroyed.
        SetAssetBundleLoadObserver(nullptr);
        GetPreloadManager().Stop();
        UnloadStored();
        GetAssetBundleManager()->UnregisterAssetBundle(bundle);
        DestroySingleObject(bundle);
        DestroyAssetBundleManager();
        PersistentManagerTest::TearDown();
    }
    void UnloadStored()
    {
        DestroyLoaded({a, b, script, c});
        s_Loaded.clear();
    }
    const EngineTypeFilter linked{LinkedAsset::GetTypeStatic()};
    AssetBundle* bundle = nullptr;
    InstanceID a = 0, b = 0, script = 0, c = 0;
};
}

// Each test reads the stored objects for the first time: an object destroyed once is not read again.
TEST_F(AssetLoading, LoadAssetReadsScriptsThenTheAssetThenItsOtherNeeds)
{
    // The short name finds the entry stored as "assets/a". The script is last in the slice yet is
    // read first.
    EXPECT_NE(bundle->LoadAsset(core::string("a"), linked), nullptr);
    EXPECT_EQ(s_Loaded, (std::vector<int32_t>{script, a, b}));
    // What is in memory is not read again.
    s_Loaded.clear();
    EXPECT_NE(bundle->LoadAsset(core::string("a"), linked), nullptr);
    EXPECT_TRUE(s_Loaded.empty());
}

TEST_F(AssetLoading, LoadAssetWithSubAssetsReadsScriptsThenTheAssetsThenTheirOtherNeeds)
{
    dynamic_array<Object*> out(kMemTempAlloc);
    bundle->LoadAssetWithSubAssets(core::string("assets/a"), linked, out);
    // The slice brings three objects into memory, but only the asset of the matching entry is
    // returned; b and the script are loaded without being handed out.
    EXPECT_EQ(out.size(), 1u);
    EXPECT_EQ(s_Loaded, (std::vector<int32_t>{script, a, b}));
}

TEST_F(AssetLoading, GetMainAssetReadsScriptsThenTheAssetThenItsOtherNeeds)
{
    // The main asset carries the same slice as "assets/a", so the same three reads are expected
    // without any name lookup.
    Object* main = bundle->GetMainAsset();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->GetInstanceID(), a);
    EXPECT_EQ(s_Loaded, (std::vector<int32_t>{script, a, b}));
}

TEST_F(AssetLoading, AllAssetsComeInContainerOrderAfterTheScripts)
{
    dynamic_array<Object*> all(kMemTempAlloc);
    // With no name given, both container entries match.
    bundle->LoadAssetWithSubAssets(core::string(), linked, all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->GetInstanceID(), a);
    EXPECT_EQ(all[1]->GetInstanceID(), c);
    // The slices are merged before reading rather than loaded one after the other: the script from
    // a's slice, then the assets a and c, and b last although it belongs to a. Loading slice by
    // slice would have given script, a, b, c.
    EXPECT_EQ(s_Loaded, (std::vector<int32_t>{script, a, c, b}));
}

TEST_F(AssetLoading, ATypeNoEntryMatchesGivesNothingAndLoadsNothing)
{
    const EngineTypeFilter bundles{AssetBundle::GetTypeStatic()};
    // Here the name exists but its asset is of another type; in the next call the type fits but
    // the name does not exist. Both must be turned down before anything is read.
    EXPECT_EQ(bundle->LoadAsset(core::string("a"), bundles), nullptr);
    EXPECT_EQ(bundle->LoadAsset(core::string("missing"), linked), nullptr);
    EXPECT_TRUE(s_Loaded.empty());
    dynamic_array<core::string> names(kMemTempAlloc);
    bundle->GetAllAssetNames(names);
    ASSERT_EQ(names.size(), 2u);
    // Names are listed in full, as stored in the container, not in the short form that lookups
    // accept.
    EXPECT_EQ(names[0], "assets/a");
}

namespace
{
// Takes the bundle's id apart from the bundle that supplies the name, so a test can pair a dead id
// with a readable name. The caller has to release the request.
AssetBundleLoadAssetOperation* Request(AssetBundle& bundle, InstanceID id, const char* name)
{
    return CreateLoadAssetOperation(id, bundle.GetAssetBundleNameString(), core::string(name),
                                    TOVAN_NEW(EngineTypeFilter, kMemFile)(LinkedAsset::GetTypeStatic()), false);
}

// Works on its own copy. It is applied to the expected ids only, so the comparison also requires
// the request to keep its ids in ascending order.
std::vector<int32_t> Sorted(std::vector<int32_t> ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}
}

TEST_F(AssetLoading, ARequestCompletesOnceThePreloadManagerHasIntegratedIt)
{
    AssetBundleLoadAssetOperation* request = Request(*bundle, bundle->GetInstanceID(), "a");
    EXPECT_EQ(std::vector<int32_t>(request->m_PreloadIDs.begin(), request->m_PreloadIDs.end()), Sorted({a, b, script}));
    EXPECT_TRUE(request->m_LoadedPreloadIDs.empty());
    // No engine loop runs here, so the test drives the integration itself. The limit of 10000
    // turns makes a request that never completes fail the check below instead of hanging the run.
    for (int frame = 0; frame < 10000 && !request->IsDone(); ++frame)
    {
        GetPreloadManager().UpdatePreloading();
        Thread::Sleep(0.001);
    }
    ASSERT_TRUE(request->IsDone());
    Object* asset = request->GetAsset();
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetInstanceID(), a);
    request->Release();
}

// What a finished request holds survives an unused-asset collection while the request lives, and
// goes at the first collection after it.
TEST_F(AssetLoading, TheUnusedAssetCollectionKeepsWhatAFinishedRequestHolds)
{
    AssetBundleLoadAssetOperation* request = Request(*bundle, bundle->GetInstanceID(), "c");
    // Reading the asset finishes the request, so no update loop is needed before the collection.
    ASSERT_NE(request->GetAsset(), nullptr);
    ASSERT_TRUE(request->IsDone());
    InstallUnusedAssetMarking();
    InstallAssetBundlesInterface();
    UnloadUnusedAssets(false);
    EXPECT_NE(FindObjectInIdMap(c), nullptr) << "the request still holds it";
    request->Release();
    // Between the two collections only the request's release differs, as the marking hooks stay
    // installed for both. The bundle's container still names c, and that alone does not keep it
    // alive.
    UnloadUnusedAssets(false);
    RemoveAssetBundlesInterface();
    EXPECT_EQ(FindObjectInIdMap(c), nullptr) << "nothing holds it any more";
}

TEST_F(AssetLoading, ReadingARequestEarlyWaitsForIt)
{
    AssetBundleLoadAssetOperation* request = Request(*bundle, bundle->GetInstanceID(), "c");
    // UpdatePreloading is not called in this test: GetAsset itself must bring the load to its end,
    // leaving the request done on return.
    Object* asset = request->GetAsset();
    EXPECT_TRUE(request->IsDone());
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetInstanceID(), c);
    request->Release();
}

TEST_F(AssetLoading, AnAssetInMemoryIsReturnedWithoutIdsToLoad)
{
    // Loading c up front moves its id from the list still to be loaded to the list of those
    // already in memory.
    ASSERT_NE(bundle->LoadAsset(core::string("c"), linked), nullptr);
    AssetBundleLoadAssetOperation* request = Request(*bundle, bundle->GetInstanceID(), "c");
    EXPECT_TRUE(request->m_PreloadIDs.empty());
    EXPECT_EQ(std::vector<int32_t>(request->m_LoadedPreloadIDs.begin(), request->m_LoadedPreloadIDs.end()), std::vector<int32_t>{c});
    Object* asset = request->GetAsset();
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetInstanceID(), c);
    request->Release();
}

TEST_F(AssetLoading, ARequestOnAnUnloadedBundleWarnsWithItsNameAndCompletesEmpty)
{
    AssetBundle* gone = NewObject<AssetBundle>();
    // The id is taken while the object lives, so it is a real id that no longer leads to a bundle.
    const InstanceID goneID = gone->GetInstanceID();
    DestroySingleObject(gone);
    LogCapture log;
    AssetBundleLoadAssetOperation* request = Request(*bundle, goneID, "a");
    // The name in the warning comes from the request's own argument, here the fixture's live
    // bundle, because the destroyed one can't be asked.
    EXPECT_EQ(log.Count("AssetBundleRequest won't complete. Asset bundle cab-test was already unloaded."), 1u) << log.All();
    // A request is still handed out for a missing bundle. It is done and holds no asset, and it
    // needs its release like any other.
    EXPECT_EQ(request->GetAsset(), nullptr);
    EXPECT_TRUE(request->IsDone());
    request->Release();
}
