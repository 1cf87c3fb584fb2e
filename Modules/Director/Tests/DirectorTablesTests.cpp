// The director's own tables without a graph: exposed references by name id, bindings whose
// objects are gone, and an asset that is no playable asset.
#include <gtest/gtest.h>
#include "Modules/Director/PlayableDirector.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace
{
// The object model has to be set up before NewObject can make the director, and each test gets a
// fresh one.
class DirectorTables : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        director = NewObject<PlayableDirector>();
    }
    void TearDown() override { DestroySingleObject(director); }
    GameObject* NewGameObject(const char* name) { return CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr); }
    PlayableDirector* director = nullptr;
};
}

TEST_F(DirectorTables, ReferencesKeepNamesWhoseObjectsDoNotResolve)
{
    GameObject* object = NewGameObject("Referenced");
    bool found = false;
    // Id 20 is set, emptied and set again, and the larger id goes in before the smaller. The table
    // must still end with one entry per id, hence the size of 2 below.
    director->SetReferenceValue(20, object->GetInstanceID());
    director->SetReferenceValue(10, 123456);
    director->SetReferenceValue(20, kInstanceIDNone);
    director->SetReferenceValue(20, object->GetInstanceID());
    // The value alone cannot tell an entry that holds nothing from a missing entry; found makes
    // that difference.
    EXPECT_EQ(director->GetReferenceValue(10, found), kInstanceIDNone);
    EXPECT_TRUE(found) << "an object that does not resolve is kept as an explicit null";
    EXPECT_EQ(director->GetReferenceValue(20, found), object->GetInstanceID());
    EXPECT_EQ(director->GetExposedReferences().GetEntries().size(), 2u);
    // Clearing removes the entry itself, so found turns false, whereas setting an id to none keeps
    // it.
    director->ClearReferenceValue(10);
    EXPECT_EQ(director->GetReferenceValue(10, found), kInstanceIDNone);
    EXPECT_FALSE(found);

    // A referenced object that goes reads as none, still found.
    DestroyObjectChecked(object);
    EXPECT_EQ(director->GetReferenceValue(20, found), kInstanceIDNone);
    EXPECT_TRUE(found);
}

TEST_F(DirectorTables, BindingsToObjectsThatAreGoneReadAsNull)
{
    GameObject* key = NewGameObject("Key");
    GameObject* value = NewGameObject("Value");
    // A null key adds no entry, even with a live value.
    director->SetGenericBinding(nullptr, value);
    EXPECT_TRUE(director->GetBindings().empty());
    director->SetGenericBinding(key, value);
    EXPECT_EQ(director->GetGenericBinding(key), value);
    // Destroying the value leaves its entry in place: the lookup reads null, yet HasGenericBinding
    // still finds the key.
    DestroyObjectChecked(value);
    EXPECT_EQ(director->GetGenericBinding(key), nullptr);
    EXPECT_TRUE(director->HasGenericBinding(key));
    EXPECT_EQ(director->GetGenericBinding(nullptr), nullptr);
}

TEST_F(DirectorTables, AnAssetThatIsNoPlayableAssetIsClearedAndNothingIsBuilt)
{
    GameObject* notAnAsset = NewGameObject("NotAnAsset");
    director->SetPlayableAsset(notAnAsset);
    EXPECT_EQ(director->GetDuration(), 0.0);
    // Play builds no graph from such an asset, but the wish to play is still recorded as the
    // pending state.
    director->Play();
    EXPECT_FALSE(director->GetGraphHandle().IsValid());
    EXPECT_EQ(director->GetPendingPlayState(), kPlayStatePlaying);
    // The asset id is expected to be none after this call, which is where the unsuitable asset is
    // dropped.
    director->CheckConsistency();
    EXPECT_EQ(director->GetPlayableAssetID(), kInstanceIDNone);
    // Without a graph the time is the stored one.
    director->SetTime(3.0);
    EXPECT_EQ(director->GetTime(), 3.0);
    // Without a graph the initial time also replaces the stored time, so 3.0 becomes 1.0.
    director->SetInitialTime(1.0);
    EXPECT_EQ(director->GetTime(), 1.0);
}
