/*
 * Checks the per-program cache that maps descriptor keys to descriptor sets, and what happens to
 * its entries when a Vulkan object they refer to is destroyed. A notification with the object's
 * handle goes through the global listener registry to the caches, which drop matching entries by
 * replacing their table. The old table goes to the release queue, and only its destruction makes
 * the dropped sets available for reuse. The tests drive that queue by hand, so they can look at
 * the state before and after. A fake driver counts the allocations and writes behind it all.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include "Runtime/GfxDevice/vulkan/Tests/FakeDescriptorDriver.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetCache.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{

// A program's cache whose set layouts hold the given binding types.
class DescriptorSetCaches : public ::testing::Test
{
protected:
    void SetUp() override { m_Queue = new VKReleaseQueue(FakeDescriptorDriver::Device()); }
    void TearDown() override
    {
        // The caches hold a pointer to the queue and hand it their replaced tables, so they have
        // to go first.
        m_Caches.clear();
        delete m_Queue;
    }
    // Gives the listed types to bindings 0 and up and marks the remaining ones -1 for unused. Two
    // uniform buffers, for example, give a count of 2 for that type and a highest binding of 1.
    // The list must not be empty, or that last value would wrap around to the largest uint32_t.
    VKDescriptorSetCache& MakeCache(uint32_t set, std::vector<int32_t> bindingTypes)
    {
        // Each cache lives in its own allocation, so the reference returned for one stays valid
        // when a later call makes the vector grow.
        m_Caches.push_back(std::make_unique<VKDescriptorSetCache>(FakeDescriptorDriver::Device(), m_Queue));
        VKDescriptorSetCache& cache = *m_Caches.back();
        int32_t types[kBindingsPerSet];
        DescriptorTypeCounts counts;
        for (uint32_t b = 0; b < kBindingsPerSet; ++b)
        {
            types[b] = b < bindingTypes.size() ? bindingTypes[b] : -1;
            if (types[b] >= 0)
                ++counts.count[types[b]];
        }
        cache.SetSetLayout(set, FakeSetLayout(), types, counts, uint32_t(bindingTypes.size() - 1));
        return cache;
    }

    FakeDescriptorDriver m_Driver;
    VKReleaseQueue* m_Queue = nullptr;
    std::vector<std::unique_ptr<VKDescriptorSetCache>> m_Caches;
};

DescriptorSetKey ImageKey(VkDescriptorType type, uint64_t view)
{
    DescriptorSetKey key;
    // Clears the entire key, padding included, so that two keys built from the same arguments are
    // equal byte for byte.
    std::memset(&key, 0, sizeof(key));
    key.layout = FakeSetLayout();
    key.infos[0].image = VkDescriptorImageInfo{FakeHandle<VkSampler>(0x5A), FakeHandle<VkImageView>(view), VK_IMAGE_LAYOUT_GENERAL};
    key.types[0] = uint8_t(type);
    key.bindingMask = 1;
    // Covers the info of binding 0 alone. Whatever lies beyond this length isn't part of the key's
    // identity.
    key.keyLength = sizeof(DescriptorInfo);
    return key;
}

// Tells the caches, as an image does, that its view is gone when the release queue destroys it.
struct ViewOwner : VKDeferredRelease
{
    ViewOwner(VKReleaseQueue* queue, uint64_t view) : VKDeferredRelease(queue), m_View(view) {}
    // Runs when the queue deletes the object, so the caches are purged from inside the queue's
    // release pass.
    ~ViewOwner() override { GetResourceListenerRegistry().Notify4(m_View); }
    uint64_t m_View;
};

DescriptorSetKey TexelKey(VkDescriptorType type, uint64_t view)
{
    DescriptorSetKey key = ImageKey(type, 0);
    // Wipes the sampler and layout that ImageKey stored in this slot; left in place they would
    // remain part of the texel buffer's key.
    std::memset(&key.infos[0], 0, sizeof(DescriptorInfo));
    key.infos[0].texelView = FakeHandle<VkBufferView>(view);
    return key;
}
}

TEST_F(DescriptorSetCaches, ADestroyedBufferPurgesEveryProgramAndItsSetsAreReusedOnceTheOldTableIsGone)
{
    VKDescriptorSetCache& a = MakeCache(0, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER});
    VKDescriptorSetCache& b = MakeCache(2, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER});
    const DescriptorSetKey keyA = MakeUniformBufferKey(FakeSetLayout(), {{0, 0xB0}});
    // Refers to 0xB0 only at binding 1, so purging it shows that every binding is searched and not
    // just the first.
    const DescriptorSetKey keyB = MakeUniformBufferKey(FakeSetLayout(), {{0, 0xC0}, {1, 0xB0}});
    const VkDescriptorSet setA = a.GetDescriptorSet(0, keyA);
    const VkDescriptorSet setB = b.GetDescriptorSet(2, keyB);
    ASSERT_NE(setA, VK_NULL_HANDLE);
    ASSERT_NE(setB, VK_NULL_HANDLE);
    EXPECT_EQ(a.GetDescriptorSet(0, keyA), setA);
    EXPECT_EQ(m_Driver.AllocationCount(), 2u);

    // Sends the buffer event once; both programs listen, so entries in set 0 of one and set 2 of
    // the other go together.
    GetResourceListenerRegistry().Notify2(0xB0);
    EXPECT_EQ(a.GetMap(0).Find(keyA), VK_NULL_HANDLE);
    EXPECT_EQ(b.GetMap(2).Find(keyB), VK_NULL_HANDLE);
    EXPECT_EQ(a.GetMap(0).GetTable()->GetElementCount(), 0u);
    // A lookup that started before the purge may still hand the set out: it is not reused until
    // the replaced table is destroyed.
    EXPECT_EQ(a.GetRecycledCount(0), 0u);
    EXPECT_EQ(b.GetRecycledCount(2), 0u);
    // Destroys the replaced tables, and with them the last place from which a reader could still
    // get the dropped sets.
    m_Queue->ReleaseAll();
    EXPECT_EQ(a.GetRecycledCount(0), 1u);
    EXPECT_EQ(b.GetRecycledCount(2), 1u);

    const uint32_t writesBefore = m_Driver.WriteCountOf(setA);
    // Another buffer, so the key is new and the lookup misses. The recycled set is taken and
    // rewritten: one more write, the new handle in it, and still two driver allocations in total.
    const VkDescriptorSet reused = a.GetDescriptorSet(0, MakeUniformBufferKey(FakeSetLayout(), {{0, 0xB1}}));
    EXPECT_EQ(reused, setA);
    EXPECT_EQ(m_Driver.AllocationCount(), 2u);
    EXPECT_EQ(m_Driver.WriteCountOf(setA), writesBefore + 1);
    EXPECT_EQ(m_Driver.FirstHandleOf(setA), 0xB1u);
    EXPECT_EQ(a.GetRecycledCount(0), 0u);
}

TEST_F(DescriptorSetCaches, AHandleNobodyRefersToChangesNothing)
{
    VKDescriptorSetCache& cache = MakeCache(0, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER});
    cache.GetDescriptorSet(0, MakeUniformBufferKey(FakeSetLayout(), {{0, 0xB0}}));
    // Kept to detect a rebuild: a purge that finds nothing must leave this very table in place and
    // queue nothing.
    const VKDescriptorSetMap::Table* table = cache.GetMap(0).GetTable();
    GetResourceListenerRegistry().Notify2(0xDEAD);
    GetResourceListenerRegistry().Notify4(0xB0);   // the same number as an image view: another event
    EXPECT_EQ(cache.GetMap(0).GetTable(), table);
    EXPECT_EQ(table->GetElementCount(), 1u);
    EXPECT_EQ(table->GetDeletedCount(), 0u);
    EXPECT_FALSE(table->ConsidersShrinking());
    EXPECT_EQ(m_Queue->GetQueuedCount(), 0u);
}

TEST_F(DescriptorSetCaches, EachEventPurgesTheBindingTypesHoldingItsHandle)
{
    struct Case
    {
        VkDescriptorType type;
        bool texel;
        uint32_t event;
        bool purged;
    };
    // The same number 0x77 is used for every kind of handle, so only the pairing of event and
    // binding type decides. A texel buffer entry holds a buffer view and survives the event for
    // the buffer itself, just as an image entry survives the buffer view event.
    const Case cases[] = {
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, false, kVKEventImageView, true},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, false, kVKEventImageView, true},
        {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, false, kVKEventImageView, true},
        {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, true, kVKEventDescriptorBuffer, false},
        {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, true, kVKEventBufferView, true},
        {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, true, kVKEventBufferView, true},
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, false, kVKEventBufferView, false},
    };
    for (const Case& c : cases)
    {
        VKDescriptorSetCache& cache = MakeCache(1, {int32_t(c.type)});
        const DescriptorSetKey key = c.texel ? TexelKey(c.type, 0x77) : ImageKey(c.type, 0x77);
        ASSERT_NE(cache.GetDescriptorSet(1, key), VK_NULL_HANDLE);
        if (c.event == kVKEventImageView)
            GetResourceListenerRegistry().Notify4(0x77);
        else if (c.event == kVKEventBufferView)
            GetResourceListenerRegistry().Notify6(0x77);
        else
            GetResourceListenerRegistry().Notify2(0x77);
        EXPECT_EQ(cache.GetMap(1).Find(key) == VK_NULL_HANDLE, c.purged) << "type " << c.type << " event " << c.event;
        // Destroys this row's cache before the next row, so each notification reaches one cache
        // only.
        m_Caches.clear();
    }
}

TEST_F(DescriptorSetCaches, KeysDifferingOnlyBeyondTheirLengthShareOneEntry)
{
    VKDescriptorSetCache& cache = MakeCache(0, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER});
    DescriptorSetKey key = MakeUniformBufferKey(FakeSetLayout(), {{0, 0xB0}});
    const VkDescriptorSet set = cache.GetDescriptorSet(0, key);
    // Both changes lie past the length of a key with only binding 0, and the mask is left alone,
    // so the lookup must still hit the existing entry.
    key.types[5] = 7;
    key.infos[3].buffer.buffer = FakeHandle<VkBuffer>(0x99);
    EXPECT_EQ(cache.GetDescriptorSet(0, key), set);
    EXPECT_EQ(cache.GetMap(0).GetTable()->GetElementCount(), 1u);
}

TEST_F(DescriptorSetCaches, ATableEmptiedByPurgesShrinksAtTheNextInsertion)
{
    VKDescriptorSetCache& cache = MakeCache(0, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER});
    // Ninety keys share buffer 0xD00D at binding 1 and the last ten have one of their own, so a
    // single event can remove ninety entries.
    for (uint64_t i = 0; i < 100; ++i)
        cache.GetDescriptorSet(0, MakeUniformBufferKey(FakeSetLayout(), {{0, 0x1000 + i}, {1, i < 90 ? 0xD00Du : 0x2000 + i}}));
    ASSERT_EQ(cache.GetMap(0).GetTable()->GetBucketCount(), 256u);
    GetResourceListenerRegistry().Notify2(0xD00D);
    EXPECT_EQ(cache.GetMap(0).GetTable()->GetElementCount(), 10u);
    // The purge itself keeps the bucket count; the table is resized when something is inserted.
    // That insertion then leaves 10 + 1 = 11 entries in 32 buckets.
    EXPECT_EQ(cache.GetMap(0).GetTable()->GetBucketCount(), 256u);
    cache.GetDescriptorSet(0, MakeUniformBufferKey(FakeSetLayout(), {{0, 0x5000}}));
    EXPECT_EQ(cache.GetMap(0).GetTable()->GetBucketCount(), 32u);
    EXPECT_EQ(cache.GetMap(0).GetTable()->GetElementCount(), 11u);
    // Entries that survived are still found in the rebuilt table.
    for (uint64_t i = 90; i < 100; ++i)
        EXPECT_NE(cache.GetMap(0).Find(MakeUniformBufferKey(FakeSetLayout(), {{0, 0x1000 + i}, {1, 0x2000 + i}})), VK_NULL_HANDLE);
}

TEST_F(DescriptorSetCaches, ADestroyedProgramHearsNoMoreEvents)
{
    // The registry is shared by the whole process and may already have listeners, so the test
    // compares with this count and not with zero.
    const size_t before = GetResourceListenerRegistry().GetListenerCount(kVKEventImageView);
    MakeCache(0, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER});
    EXPECT_EQ(GetResourceListenerRegistry().GetListenerCount(kVKEventImageView), before + 1);
    m_Caches.clear();
    EXPECT_EQ(GetResourceListenerRegistry().GetListenerCount(kVKEventImageView), before);
    // Would call into a destroyed cache if its listener were still registered.
    GetResourceListenerRegistry().Notify2(0xB0);
}

// Readers look sets up without a lock while a ninth thread purges; every set a reader receives
// holds its key's descriptors and was written once (none was recycled under it).
TEST_F(DescriptorSetCaches, LookupsDuringPurgesNeverReceiveASetBeingRewritten)
{
    VKDescriptorSetCache& cache = MakeCache(0, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER});
    const uint64_t kKeys = 48;
    std::vector<DescriptorSetKey> keys;
    // Binding 1 takes one of six buffers, so each of them is shared by 8 of the 48 keys and one
    // event purges up to eight entries.
    for (uint64_t i = 0; i < kKeys; ++i)
        keys.push_back(MakeUniformBufferKey(FakeSetLayout(), {{0, 0x1000 + i}, {1, 0x2000 + i % 6}}));
    for (const DescriptorSetKey& key : keys)
        cache.GetDescriptorSet(0, key);

    std::atomic<bool> stop{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 8; ++r)
        readers.emplace_back([&, r]() {
            for (uint64_t n = 0; n < 1500; ++n)
            {
                // 7 has no factor in common with 48, so each reader visits every key; the multiple
                // of 13 makes the readers start at different ones.
                const uint64_t i = (n * 7 + uint64_t(r) * 13) % kKeys;
                const VkDescriptorSet set = cache.GetDescriptorSet(0, keys[i]);
                // Two writes are one for each binding, made when the set was first filled. A set
                // that had been recycled and filled again would show four.
                if (set == VK_NULL_HANDLE || m_Driver.FirstHandleOf(set) != 0x1000 + i || m_Driver.WriteCountOf(set) != 2)
                    faults.fetch_add(1);
            }
        });
    std::thread eraser([&]() {
        for (uint64_t n = 0; !stop.load(); ++n)
            GetResourceListenerRegistry().Notify2(0x2000 + n % 6);
    });
    for (std::thread& reader : readers)
        reader.join();
    // The eraser loops until it sees this flag, so it must be set before the join, and after the
    // readers are done so that purges overlap all of their lookups.
    stop = true;
    eraser.join();
    EXPECT_EQ(faults.load(), 0);
    // Held back until the threads have ended, because it destroys the replaced tables that a
    // lookup may still have been reading.
    m_Queue->ReleaseAll();
}

// A purge queues the replaced table while it holds the map's lock, and the queue destroys images,
// whose views purge the maps. Both run here on one thread, so the thread checker sees the order of
// the two locks each way round if the queue destroyed its objects under its own lock.
TEST_F(DescriptorSetCaches, APurgeFromAnObjectTheQueueDestroysQueuesTheReplacedTable)
{
    VKDescriptorSetCache& cache = MakeCache(0, {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER});
    const DescriptorSetKey released = ImageKey(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 0x10);
    const DescriptorSetKey direct = ImageKey(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 0x11);
    ASSERT_NE(cache.GetDescriptorSet(0, released), VK_NULL_HANDLE);
    ASSERT_NE(cache.GetDescriptorSet(0, direct), VK_NULL_HANDLE);

    // Never used, so due at the next pass; the purge its destruction makes queues a table.
    m_Queue->Push(TOVAN_NEW(ViewOwner, kMemGfxDevice)(m_Queue, 0x10));
    // Purges the second entry directly, so the queue now holds the view's owner and one replaced
    // table.
    GetResourceListenerRegistry().Notify4(0x11);
    ASSERT_EQ(m_Queue->GetQueuedCount(), 2u);
    m_Queue->ReleaseCompleted();
    EXPECT_EQ(cache.GetMap(0).Find(released), VK_NULL_HANDLE);
    EXPECT_EQ(cache.GetMap(0).Find(direct), VK_NULL_HANDLE);
    // Two again, but not the same two: the owner is gone, and the purge made by its destructor
    // added a second replaced table next to the first. Neither table has been destroyed yet, so no
    // set is recycled.
    EXPECT_EQ(m_Queue->GetQueuedCount(), 2u);
    EXPECT_EQ(cache.GetRecycledCount(0), 0u);

    m_Queue->ReleaseAll();
    EXPECT_EQ(m_Queue->GetQueuedCount(), 0u);
    // One set from each of the two replaced tables.
    EXPECT_EQ(cache.GetRecycledCount(0), 2u);
}
