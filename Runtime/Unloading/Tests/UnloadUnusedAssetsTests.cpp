/*
 * Builds small object graphs in memory, runs UnloadUnusedAssets over them and checks by instance
 * id which objects are still in the id map, along with the console report and the logged error.
 * The fixture's SetUp installs the marking and collects once, which also clears away assets that
 * an earlier test left loaded. Tests note the ids of objects expected to go before they collect,
 * since the pointers are dead afterwards. The last test calls the marking directly on a collection
 * filled by hand.
 */
#include <cstdarg>
#include <cstdio>
#include <string>
#include <gtest/gtest.h>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Core/Logging/LogOutput.h"
#include "Runtime/Objects/AssetReference.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/IdMap.h"
#include "Runtime/Objects/InstanceIdMap.h"
#include "Runtime/Objects/ManagerContext.h"
#include "Runtime/Objects/Object.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Objects/Transform.h"
#include "Runtime/Objects/UnusedAssetMarking.h"
#include "Runtime/Resources/ResourceManager.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Unloading/UnloadUnusedAssets.h"

namespace unloadtests
{
// An asset that references one other object.
class ChainedAsset : public Object
{
    DECLARE_OBJECT_CLASS(ChainedAsset, Object)
public:
    using Super::Super;
    PPtr<Object> m_Next;
};
template<class TransferFunction>
void ChainedAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The collection learns of m_Next from this transfer; a reference left out here would not keep
    // its target loaded.
    TRANSFER(m_Next);
}
// Each test class needs a type id of its own; the three here use the offsets 4601, 4602 and 4603.
IMPLEMENT_OBJECT_CLASS(ChainedAsset, {.persistentTypeID = kFirstTestPersistentTypeID + 4601})
IMPLEMENT_TRANSFERS(ChainedAsset)

// A component of a scene that uses an asset.
class AssetUser : public Component
{
    DECLARE_OBJECT_CLASS(AssetUser, Component)
public:
    using Super::Super;
    // On a scene component, which is a root, this keeps the asset loaded. On a prefab's persistent
    // component it counts only when something in use reaches the prefab.
    PPtr<Object> m_Asset;
};
template<class TransferFunction>
void AssetUser::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Asset);
}
IMPLEMENT_OBJECT_CLASS(AssetUser, {.persistentTypeID = kFirstTestPersistentTypeID + 4602})
IMPLEMENT_TRANSFERS(AssetUser)

// Without the attribute of its base: traced like any class.
class ResourceTableWithoutAttribute : public ResourceManager
{
    DECLARE_OBJECT_CLASS_WITHOUT_TRANSFER(ResourceTableWithoutAttribute, ResourceManager)
public:
    using Super::Super;
};
IMPLEMENT_OBJECT_CLASS(ResourceTableWithoutAttribute, {.persistentTypeID = kFirstTestPersistentTypeID + 4603})

std::string s_UnloadConsole;
// Appends rather than assigns, because the report is printed in two PrintConsole calls. Text
// beyond 2047 characters is cut, as vsnprintf keeps the last byte for the null.
bool CaptureUnloadConsole(int32_t, const char* format, va_list args)
{
    char text[2048];
    vsnprintf(text, sizeof(text), format, args);
    s_UnloadConsole += text;
    return false;
}

// The collection's report on the console, captured.
std::string RunCollection()
{
    s_UnloadConsole.clear();
    LogOutputHook previous = GetLogOutputHook();
    SetLogOutputHook(&CaptureUnloadConsole);
    UnloadUnusedAssets(false);
    // The earlier hook goes back in place, so that output after the collection is not captured.
    SetLogOutputHook(previous);
    return s_UnloadConsole;
}

// Objects of a game's files, made in memory: persistent like those read from disk.
ChainedAsset* NewAsset(Object* next = nullptr)
{
    ChainedAsset* asset = NewObject<ChainedAsset>();
    asset->SetIsPersistent(true);
    asset->m_Next = PPtr<Object>(next);
    return asset;
}

// Takes an id because the object may already be destroyed; asking the id map never touches its
// memory.
bool IsLoaded(InstanceID id)
{
    return FindObjectInIdMap(id) != nullptr;
}

// Assets that a test leaves behind need no cleanup of their own: once TearDown has destroyed the
// scene objects that use them, the collection in the next SetUp unloads them. This holds only for
// objects without hide flag 32 that no manager or callback keeps.
class UnloadUnusedAssetsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        InstallUnusedAssetMarking();
        BuildIgnoredReferenceTypes();
        // Leftovers of earlier cases go first, so each case counts only its own objects.
        (void)RunCollection();
    }

    // A scene's game object whose component uses the asset.
    GameObject* NewSceneUser(Object* asset)
    {
        // The game object is not persistent, so its AssetUser component is a root and the
        // collection never deletes any part of it.
        GameObject* go = CreateGameObject("User", "Transform", nullptr);
        AssetUser* user = static_cast<AssetUser*>(AddComponentByName(*go, "AssetUser", nullptr));
        user->m_Asset = PPtr<Object>(asset);
        m_Scene.push_back(go);
        return go;
    }

    void TearDown() override
    {
        // The pointers are still valid here because collections leave scene objects alone; a test
        // must not destroy one of these itself.
        for (GameObject* go : m_Scene)
            DestroyObjectChecked(go);
    }

    std::vector<GameObject*> m_Scene;
};
}

using namespace unloadtests;

TEST_F(UnloadUnusedAssetsTest, ASceneReferenceKeepsItsAssetChainAndTheRestGoes)
{
    ChainedAsset* b = NewAsset();
    // The graph is scene user to a to b, with c referenced by nothing.
    ChainedAsset* a = NewAsset(b);
    ChainedAsset* c = NewAsset();
    InstanceID ids[] = {a->GetInstanceID(), b->GetInstanceID(), c->GetInstanceID()};
    NewSceneUser(a);
    std::string console = RunCollection();
    EXPECT_TRUE(IsLoaded(ids[0]));
    EXPECT_TRUE(IsLoaded(ids[1]));
    EXPECT_FALSE(IsLoaded(ids[2]));
    char expected[128];
    // The exact count of 1 relies on SetUp having cleared earlier leftovers. The loaded count is
    // read after the run, when the map has the size that the report printed.
    snprintf(expected, sizeof(expected), "\nUnloading 1 unused Assets to reduce memory usage. Loaded Objects now: %d.\n", int(GetIdMap().Size()));
    EXPECT_NE(console.find(expected), std::string::npos) << console;
    EXPECT_NE(console.find("Total: "), std::string::npos);
    EXPECT_NE(console.find(" ms  DeleteObjects: "), std::string::npos) << console;
    EXPECT_NE(console.find(" ms)\n\n"), std::string::npos);

    // Nothing unused: the report says 0.
    console = RunCollection();
    EXPECT_NE(console.find("\nUnloading 0 unused Assets"), std::string::npos) << console;
}

TEST_F(UnloadUnusedAssetsTest, RegistriesThatIgnoreReferencesKeepNothing)
{
    ChainedAsset* listed = NewAsset();
    ChainedAsset* preloaded = NewAsset();
    ChainedAsset* tracedByDerived = NewAsset();
    InstanceID listedID = listed->GetInstanceID(), preloadedID = preloaded->GetInstanceID(), derivedID = tracedByDerived->GetInstanceID();

    ResourceManager* resources = NewObject<ResourceManager>();
    resources->AddResource("listed", PPtr<Object>(listed));
    // The slot's manager is put back at the end, before resources is destroyed, because a later
    // collection reads every manager slot and would otherwise meet a dead object.
    Object* previous = GetManagerFromContext(kResourceManagerSlot);
    SetManagerInContext(kResourceManagerSlot, resources);
    PreloadData* preload = NewObject<PreloadData>();
    // Flag 32 makes the preload object itself a root. If its asset goes all the same, that is
    // because its references are ignored and not because the preload object went first.
    preload->SetHideFlags(32);
    preload->GetAssets().push_back(PPtr<Object>(preloaded));
    // Set up like the preload object, but of a class that does not ignore references, so its asset
    // must stay.
    ResourceTableWithoutAttribute* derived = NewObject<ResourceTableWithoutAttribute>();
    derived->SetHideFlags(32);
    derived->AddResource("kept", PPtr<Object>(tracedByDerived));

    (void)RunCollection();
    EXPECT_TRUE(IsLoaded(resources->GetInstanceID()));
    EXPECT_TRUE(IsLoaded(preload->GetInstanceID()));
    EXPECT_FALSE(IsLoaded(listedID));
    EXPECT_FALSE(IsLoaded(preloadedID));
    EXPECT_TRUE(IsLoaded(derivedID));

    SetManagerInContext(kResourceManagerSlot, previous);
    DestroySingleObject(resources);
    DestroySingleObject(preload);
    DestroySingleObject(derived);
}

TEST_F(UnloadUnusedAssetsTest, HideFlag32KeepsTheObjectAndWhatItReferences)
{
    ChainedAsset* referenced = NewAsset();
    ChainedAsset* kept = NewAsset(referenced);
    // Nothing refers to this asset, so the flag alone makes it a root; the asset behind it stays
    // only because roots are traced.
    kept->SetHideFlags(32);
    InstanceID referencedID = referenced->GetInstanceID();
    (void)RunCollection();
    EXPECT_TRUE(IsLoaded(kept->GetInstanceID()));
    EXPECT_TRUE(IsLoaded(referencedID));
    // Without the flag both assets are unused and the next collection removes them. Left set, it
    // would keep them loaded through all later tests.
    kept->SetHideFlags(0);
    (void)RunCollection();
}

TEST_F(UnloadUnusedAssetsTest, GameObjectsGoAsAWholeAndSceneOnesNeverGo)
{
    // A prefab loaded from disk: a persistent game object, its transform and a component.
    auto makePrefab = [](Object* asset) {
        GameObject* prefab = CreateGameObject("Prefab", "Transform", nullptr);
        AssetUser* user = static_cast<AssetUser*>(AddComponentByName(*prefab, "AssetUser", nullptr));
        user->m_Asset = PPtr<Object>(asset);
        // The components must be persistent too. A non-persistent AssetUser would count as a scene
        // component and so as a root, and would keep the asset of the unused prefab loaded.
        for (size_t i = 0; i < prefab->GetComponentCount(); ++i)
            prefab->GetComponentPtrAtIndex(i)->SetIsPersistent(true);
        prefab->SetIsPersistent(true);
        return prefab;
    };
    ChainedAsset* keptAsset = NewAsset();
    GameObject* kept = makePrefab(keptAsset);
    ChainedAsset* unusedAsset = NewAsset();
    GameObject* unused = makePrefab(unusedAsset);
    // Component 0 is the transform and component 1 the AssetUser. Their ids are read now because
    // the prefab cannot be asked once it is gone.
    InstanceID unusedIDs[] = {unused->GetInstanceID(), unused->GetComponentPtrAtIndex(0)->GetInstanceID(),
        unused->GetComponentPtrAtIndex(1)->GetInstanceID(), unusedAsset->GetInstanceID()};
    // The scene refers to the prefab's game object only; its components and their asset stay with it.
    NewSceneUser(kept);
    // Nothing refers to this one; it stays because it is not persistent.
    GameObject* runtimeCreated = CreateGameObject("Runtime", "Transform", nullptr);
    m_Scene.push_back(runtimeCreated);

    (void)RunCollection();
    EXPECT_TRUE(IsLoaded(kept->GetInstanceID()));
    EXPECT_TRUE(IsLoaded(kept->GetComponentPtrAtIndex(0)->GetInstanceID()));
    EXPECT_TRUE(IsLoaded(kept->GetComponentPtrAtIndex(1)->GetInstanceID()));
    EXPECT_TRUE(IsLoaded(keptAsset->GetInstanceID()));
    for (InstanceID id : unusedIDs)
        EXPECT_FALSE(IsLoaded(id));
    EXPECT_TRUE(IsLoaded(runtimeCreated->GetInstanceID()));
    EXPECT_TRUE(IsLoaded(runtimeCreated->GetComponentPtrAtIndex(0)->GetInstanceID()));
}

namespace unloadtests
{
void KeepThroughStorage(InstanceID id)
{
    GetAssetReferenceStorage()->AddReference(id);
}

Object* s_MadeDuringCollection = nullptr;
void MakeObjectWhileCollecting(GarbageCollectorState&)
{
    // Runs during marking, after the snapshot of loaded objects was taken, so the id map ends one
    // object larger than at the start and the collection logs its error.
    s_MadeDuringCollection = NewObject<ChainedAsset>();
}
}

TEST_F(UnloadUnusedAssetsTest, RootCallbacksKeepTheirObjectsAndMustNotLoad)
{
    // The storage must exist before KeepThroughStorage adds a reference to it.
    CreateAssetReferenceStorage();
    ChainedAsset* held = NewAsset();
    KeepThroughStorage(held->GetInstanceID());
    (void)RunCollection();
    EXPECT_TRUE(IsLoaded(held->GetInstanceID()));
    // Gives back the one reference taken above, so the storage no longer holds the asset.
    GetAssetReferenceStorage()->Release(held->GetInstanceID());

    // Stops the test if registering fails, since s_MadeDuringCollection would stay null and is
    // dereferenced below.
    ASSERT_TRUE(GetGlobalCallbacks().collectUnusedAssetRoots.Register(&MakeObjectWhileCollecting));
    {
        LogCapture log;
        (void)RunCollection();
        EXPECT_TRUE(log.Contains("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."));
    }
    // Left registered, the callback would make another object and cause the error in every later
    // collection.
    GetGlobalCallbacks().collectUnusedAssetRoots.Unregister(&MakeObjectWhileCollecting);
    // Made after the snapshot: neither marked nor unloaded.
    EXPECT_TRUE(IsLoaded(s_MadeDuringCollection->GetInstanceID()));
    DestroySingleObject(s_MadeDuringCollection);
    DestroyAssetReferenceStorage();
}

TEST_F(UnloadUnusedAssetsTest, MarkingIgnoresIdsThatAreNotUnmarkedCandidates)
{
    ChainedAsset* asset = NewAsset();
    UnusedAssetCollection collection(false);
    // The word holds only the type index: the persistent, keep-loaded and marked bits start clear,
    // which makes the object an unmarked candidate at index 0.
    collection.objects.push_back(CollectedObject{asset, asset->GetType()->runtimeTypeIndex});
    collection.mapping.Reserve(1);
    collection.mapping.Insert(asset->GetInstanceID(), 0);
    GarbageCollectorState state(collection);
    MarkObjectReachable(kInstanceIDNone, state);
    // Neither the empty id nor this one is in the mapping, which holds a single entry, so nothing
    // is pushed.
    MarkObjectReachable(asset->GetInstanceID() + 2, state);
    EXPECT_TRUE(state.pendingStack.empty());
    MarkObjectReachable(asset->GetInstanceID(), state);
    // The second call finds the object marked and does not push it again; without that check,
    // objects that refer to each other would be traced forever.
    MarkObjectReachable(asset->GetInstanceID(), state);
    EXPECT_EQ(state.pendingStack.size(), 1u);
    EXPECT_TRUE(collection.objects[0].IsMarked());
    DestroySingleObject(asset);
}
