/*
 * Checks the reference-counting table for asset ids, first on a local storage and then through
 * AssetReference handles on the global one. The storage tests follow capacity, live count and
 * insertion allowance through growth, release and reuse. The handle tests count how many handles
 * hold an id after copies and assignments, and check that the garbage collection callback reports
 * the ids still held. The fixture creates the global storage before a test and destroys it
 * afterwards, so handles have to be gone by the end of the test body.
 */
#include <gtest/gtest.h>
#include <vector>
#include "Runtime/Core/Callbacks/GlobalCallbacks.h"
#include "Runtime/Objects/AssetReference.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"

namespace
{
// Ids whose slots are easy to tell apart; none is 0.
InstanceID DistinctAssetId(int i)
{
    // Gives distinct even ids: 0 becomes 1000, 41 becomes 1082 and 42 becomes 1084.
    return InstanceID(2 * i + 1000);
}

TEST(AssetReferenceStorage, FirstInsertionMakesSixtyFourSlotsAndTheFortyThirdGrowsToOneTwentyEight)
{
    AssetReferenceStorage storage;
    EXPECT_EQ(0u, storage.GetCapacity());
    storage.AddReference(DistinctAssetId(0));
    EXPECT_EQ(64u, storage.GetCapacity());
    // 64 slots allow 42 insertions, two thirds rounded down, and the first one has used one of
    // them.
    EXPECT_EQ(41u, storage.GetInsertionAllowance());
    for (int i = 1; i < 42; ++i)
        storage.AddReference(DistinctAssetId(i));
    EXPECT_EQ(64u, storage.GetCapacity());
    EXPECT_EQ(0u, storage.GetInsertionAllowance());

    // The allowance is used up, so this id forces growth. 128 slots allow 85 insertions, of which
    // the 43 live ids take their share.
    storage.AddReference(DistinctAssetId(42));
    EXPECT_EQ(128u, storage.GetCapacity());
    EXPECT_EQ(43u, storage.GetLiveCount());
    EXPECT_EQ(85u - 43u, storage.GetInsertionAllowance());
    for (int i = 0; i < 43; ++i)
        EXPECT_EQ(1, storage.GetReferenceCount(DistinctAssetId(i))) << i;
}

TEST(AssetReferenceStorage, SecondReferenceSharesTheSlot)
{
    AssetReferenceStorage storage;
    storage.AddReference(77);
    storage.AddReference(77);
    EXPECT_EQ(1u, storage.GetLiveCount());
    EXPECT_EQ(2, storage.GetReferenceCount(77));
    storage.Release(77);
    EXPECT_EQ(1, storage.GetReferenceCount(77));
    EXPECT_EQ(1u, storage.GetLiveCount());
}

TEST(AssetReferenceStorage, DeletedSlotIsReusedWithoutLoweringTheAllowance)
{
    AssetReferenceStorage storage;
    storage.AddReference(5);
    const uint32_t allowance = storage.GetInsertionAllowance();
    storage.Release(5);
    EXPECT_EQ(0u, storage.GetLiveCount());
    EXPECT_EQ(0, storage.GetReferenceCount(5));
    EXPECT_EQ(allowance, storage.GetInsertionAllowance());

    // The same id probes over its own deleted slot first.
    storage.AddReference(5);
    EXPECT_EQ(allowance, storage.GetInsertionAllowance());
    EXPECT_EQ(1u, storage.GetLiveCount());

    // Releasing an id that has no slot changes nothing.
    storage.Release(6);
    EXPECT_EQ(1u, storage.GetLiveCount());
}

TEST(AssetReferenceStorage, GrowthDropsDeletedSlots)
{
    AssetReferenceStorage storage;
    for (int i = 0; i < 42; ++i)
        storage.AddReference(DistinctAssetId(i));
    for (int i = 0; i < 40; ++i)
        storage.Release(DistinctAssetId(i));
    // The deleted slots still use up the allowance: the next new id grows the array.
    storage.AddReference(DistinctAssetId(100));
    EXPECT_EQ(128u, storage.GetCapacity());
    EXPECT_EQ(3u, storage.GetLiveCount());
    // Ids 40, 41 and 100 are live, which leaves 82. Had the 40 deleted slots been carried over, 42
    // would be left.
    EXPECT_EQ(85u - 3u, storage.GetInsertionAllowance());
    EXPECT_EQ(1, storage.GetReferenceCount(DistinctAssetId(41)));
}

class AssetReferenceHandleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testclasses::EnsureObjectModel();
        CreateAssetReferenceStorage();
        first = Object::Produce(nullptr, testclasses::TestCamera::GetTypeStatic(), 9100002, kMemBaseObject, kCreateObjectDefault);
        second = Object::Produce(nullptr, testclasses::TestCamera::GetTypeStatic(), 9100004, kMemBaseObject, kCreateObjectDefault);
    }
    void TearDown() override
    {
        DestroySingleObject(first);
        DestroySingleObject(second);
        // The storage goes last, after both objects, so it exists for as long as they do.
        DestroyAssetReferenceStorage();
    }
    int32_t Count(const Object* o) const { return GetAssetReferenceStorage()->GetReferenceCount(o->GetInstanceID()); }

    Object* first = nullptr;
    Object* second = nullptr;
};

TEST_F(AssetReferenceHandleTest, CopiesAndAssignmentsKeepCountsBalanced)
{
    {
        AssetReference a(*first);
        AssetReference b(a);
        EXPECT_EQ(2, Count(first));

        AssetReference sameId(*first);
        b = sameId; // same id: no count changes
        const auto& itself = b; // through a reference, so that no compiler takes it for a slip
        b = itself;
        // Held by a, b and sameId; assigning b to itself must neither add nor drop a reference.
        EXPECT_EQ(3, Count(first));

        AssetReference other(*second);
        b = other;
        // The first object is still held by a and sameId, the second by other and b.
        EXPECT_EQ(2, Count(first));
        EXPECT_EQ(2, Count(second));

        b = AssetReference(); // a null handle releases the old id only
        EXPECT_EQ(1, Count(second));
        EXPECT_EQ(0, b.GetInstanceID());
    }
    // The handles left the block above, so their destructors have given back the remaining
    // references.
    EXPECT_EQ(0, Count(first));
    EXPECT_EQ(0, Count(second));
    EXPECT_EQ(0u, GetAssetReferenceStorage()->GetLiveCount());
}

// The hook is a plain function and cannot capture, so the recorded ids go to a global list, which
// the test clears before use.
std::vector<InstanceID> g_MarkedAssetIds;
void RecordMarkedAsset(InstanceID id, GarbageCollectorState&)
{
    g_MarkedAssetIds.push_back(id);
}

TEST_F(AssetReferenceHandleTest, ReachabilityCallbackMarksExactlyTheLiveIds)
{
    g_MarkedAssetIds.clear();
    SetMarkObjectReachableHook(RecordMarkedAsset);
    AssetReference kept(*first);
    {
        // This handle ends with its block, so the second object's id has a count of 0 when the
        // callback runs and must be absent from the result.
        AssetReference released(*second);
    }
    GlobalCallbacks& callbacks = GetGlobalCallbacks();
    ASSERT_TRUE(callbacks.collectUnusedAssetRoots.Contains(AssetReferenceStorage::ReportReachableObjects, GetAssetReferenceStorage()));
    callbacks.collectUnusedAssetRoots.Invoke(*reinterpret_cast<GarbageCollectorState*>(&g_MarkedAssetIds));
    // The hook is global, so it is taken back before the comparison and does not reach later
    // tests.
    SetMarkObjectReachableHook(nullptr);
    EXPECT_EQ(std::vector<InstanceID>{first->GetInstanceID()}, g_MarkedAssetIds);

    // Creation is idempotent; clean-up removes the callback entry.
    AssetReferenceStorage* storage = GetAssetReferenceStorage();
    CreateAssetReferenceStorage();
    EXPECT_EQ(storage, GetAssetReferenceStorage());
    // Counts the callback entries that carry this storage; a second registration by the repeated
    // creation would make it 2.
    EXPECT_EQ(1u, [&] {
        uint32_t n = 0;
        for (uint32_t i = 0; i < callbacks.collectUnusedAssetRoots.GetCount(); ++i)
            n += callbacks.collectUnusedAssetRoots.GetEntry(i).userData == storage;
        return n;
    }());
}
}
