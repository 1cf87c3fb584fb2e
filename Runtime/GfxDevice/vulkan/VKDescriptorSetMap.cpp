/*
 * Finds descriptor sets by their contents without a lock, while insertion and erasure run under
 * the map's mutex. An insertion that fits fills a bucket in place; growth and erasure build a
 * second table and swap it in through Publish, so a reader sees either the old table or the
 * complete new one. The replaced table waits on the release queue, and only its destruction passes
 * the erased sets to VKRecycledSets, from which FindOrCreate takes them again.
 */
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetMap.h"
#include "Runtime/Core/Hash/CityHash.h"
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorPool.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
DescriptorSetKey SentinelKey(uint32_t firstWord)
{
    DescriptorSetKey key;
    std::memset(&key, 0, sizeof(key));
    std::memcpy(&key, &firstWord, sizeof(firstWord));
    // The length covers just the word copied in, so only that word is hashed and compared; real
    // keys are multiples of 24 bytes long.
    key.keyLength = 4;
    return key;
}

// Pairs with the release in StoreHandle: a reader that sees a handle also sees the key written
// before it.
VkDescriptorSet LoadHandle(const VkDescriptorSet& handle)
{
    return std::atomic_ref<VkDescriptorSet>(const_cast<VkDescriptorSet&>(handle)).load(std::memory_order_acquire);
}

void StoreHandle(VkDescriptorSet& handle, VkDescriptorSet value)
{
    std::atomic_ref<VkDescriptorSet>(handle).store(value, std::memory_order_release);
}

// A table replaced while lookups may still read it, with the sets of the entries it lost.
class RetiredDescriptorTable : public VKDeferredRelease
{
public:
    RetiredDescriptorTable(VKReleaseQueue* queue, VKDescriptorSetMap::Table* table) : VKDeferredRelease(queue), m_Table(table) {}
    // Runs when the release queue lets go of the table, which is when its sets may be rewritten.
    // PushAll drops them if the cache has closed the list meanwhile.
    ~RetiredDescriptorTable() override
    {
        TOVAN_DELETE(m_Table, kMemGfxDevice);
        if (m_Recycled != nullptr)
        {
            m_Recycled->PushAll(m_Sets);
            m_Recycled->Release();
        }
    }
    // Empties the caller's array and keeps the list alive until the destructor has used it.
    void TakeSets(dynamic_array<VkDescriptorSet>& sets, VKRecycledSets* recycled)
    {
        m_Sets.swap(sets);
        m_Recycled = recycled;
        recycled->Retain();
    }

private:
    VKDescriptorSetMap::Table* m_Table;
    dynamic_array<VkDescriptorSet> m_Sets{kMemGfxDevice};
    VKRecycledSets* m_Recycled = nullptr;
};

// A set the table lost may have been bound in any frame recorded so far, and a lookup on the old
// table may hand it out in the frame being recorded: later than every fence value in flight.
uint64_t RetirementFence()
{
    // With 100 fences completed and a capacity of 3 this gives 104, so the table stays queued
    // until the completed count reaches 104.
    return VKFencePool::GetCompletedCount() + VKFencePool::GetCapacity() + 1;
}
}

// Equal keys must arrive at the same hash, whether supplied or computed; otherwise a lookup starts
// at another bucket and misses the entry.
uint32_t DescriptorSetKeyTraits::Hash(const DescriptorSetKey& key)
{
    return key.hash != 0 ? key.hash : uint32_t(CityHash64(&key, Length(key)));
}

VKRecycledSets* VKRecycledSets::Create()
{
    return TOVAN_NEW(VKRecycledSets, kMemGfxDevice)();
}

void VKRecycledSets::Release()
{
    // Whoever takes the count from 1 to 0 deletes the list; acquire-release ordering shows it what
    // the other holders wrote before letting go.
    if (m_References.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        VKRecycledSets* self = this;
        TOVAN_DELETE(self, kMemGfxDevice);
    }
}

void VKRecycledSets::Close()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Open = false;
    m_Sets.clear_dealloc();
}

void VKRecycledSets::PushAll(const dynamic_array<VkDescriptorSet>& sets)
{
    Mutex::AutoLock lock(m_Mutex);
    if (!m_Open)
        return;
    for (VkDescriptorSet set : sets)
        m_Sets.push_back(set);
}

// A popped set still has its old contents, so FindOrCreate writes every described binding before
// handing it out.
bool VKRecycledSets::Pop(VkDescriptorSet* set)
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Sets.empty())
        return false;
    *set = m_Sets.back();
    m_Sets.pop_back();
    return true;
}

size_t VKRecycledSets::GetCount()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Sets.size();
}

const DescriptorSetKey& VKDescriptorSetMap::EmptyKey()
{
    static const DescriptorSetKey key = SentinelKey(0xFEFEFEFEu);
    return key;
}

const DescriptorSetKey& VKDescriptorSetMap::DeletedKey()
{
    static const DescriptorSetKey key = SentinelKey(0xFFFFFFFFu);
    return key;
}

VKDescriptorSetMap::Table* VKDescriptorSetMap::NewTable()
{
    Table* table = TOVAN_NEW(Table, kMemGfxDevice)();
    table->SetEmptyKey(EmptyKey());
    table->SetDeletedKey(DeletedKey());
    return table;
}

VKDescriptorSetMap::VKDescriptorSetMap()
{
    m_Table.store(NewTable(), std::memory_order_release);
}

VKDescriptorSetMap::~VKDescriptorSetMap()
{
    Table* table = m_Table.exchange(nullptr, std::memory_order_acq_rel);
    TOVAN_DELETE(table, kMemGfxDevice);
}

// Empties the table in place instead of swapping it, so no Find may be running; the cache calls
// this only from its destructor.
void VKDescriptorSetMap::Clear()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Table.load(std::memory_order_relaxed)->Clear();
}

VkDescriptorSet VKDescriptorSetMap::Find(const DescriptorSetKey& key) const
{
    const Table* table = m_Table.load(std::memory_order_acquire);
    const Table::Bucket* buckets = table->GetBuckets();
    // Masking stands in for a modulo and needs a power-of-two bucket count.
    const uint64_t mask = table->GetBucketCount() - 1;
    uint64_t index = DescriptorSetKeyTraits::Hash(key) & mask;
    // The step grows by one each time, which reaches every bucket once: from 5 in a table of 8 the
    // order is 5, 6, 0, 3, 7, 4, 2, 1.
    for (uint64_t probe = 1; probe <= mask + 1; ++probe)
    {
        const Table::Bucket& bucket = buckets[index];
        const VkDescriptorSet handle = LoadHandle(bucket.value);
        // Null means an empty bucket or one whose insertion is not finished. Either counts as a
        // miss, and FindOrCreate looks again under the mutex.
        if (handle == VK_NULL_HANDLE)
            return VK_NULL_HANDLE;
        if (DescriptorSetKeyTraits::Equal(bucket.key, key))
            return handle;
        index = (index + probe) & mask;
    }
    return VK_NULL_HANDLE;
}

VkDescriptorSet VKDescriptorSetMap::FindOrCreate(const DescriptorSetKey& key, const DescriptorSetMapContext& context)
{
    const VkDescriptorSet found = Find(key);
    if (found != VK_NULL_HANDLE)
        return found;

    Mutex::AutoLock lock(m_Mutex);
    const DescriptorSetKey copy = key;
    Table* table = m_Table.load(std::memory_order_relaxed);
    const uint32_t hash = DescriptorSetKeyTraits::Hash(copy);
    // Another thread may have added the key between the unlocked lookup and taking the mutex;
    // without this second look the contents would get two sets.
    Table::Position position = table->FindPosition(copy, hash);
    if (position.found != nullptr)
        return position.found->value;

    VkDescriptorSet set = VK_NULL_HANDLE;
    if (context.recycled == nullptr || !context.recycled->Pop(&set))
        set = context.pools != nullptr ? context.pools->Allocate(context.layout, context.counts) : VK_NULL_HANDLE;
    // Nothing is stored on failure, so a later call with the same key tries again.
    if (set == VK_NULL_HANDLE)
        return VK_NULL_HANDLE;
    // Written before it enters the table, since other threads can bind the set as soon as they
    // find it.
    WriteDescriptorSet(set, copy, context.device);

    uint64_t bucketCount = 0;
    if (!table->NeedsResize(1, Table::kMinBuckets, &bucketCount))
    {
        // The key goes in first and the handle last, because a non-null handle tells readers that
        // the key is complete.
        table->InsertKey(position.insert, copy);
        StoreHandle(position.insert->value, set);
        return set;
    }
    // Rebuilt aside and complete before anyone can see it.
    Table* rebuilt = TOVAN_NEW(Table, kMemGfxDevice)();
    rebuilt->CopyFrom(*table, bucketCount);
    rebuilt->ResizeDelta(1, Table::kMinBuckets);
    rebuilt->Insert(rebuilt->FindPosition(copy, hash).insert, copy, set);
    // The rebuilt table keeps every set, so there is nothing to recycle.
    Publish(rebuilt, context.releaseQueue, nullptr, nullptr);
    return set;
}

size_t VKDescriptorSetMap::EraseReferences(uint64_t handle, uint32_t typeMask, uint32_t handleOffset, VKRecycledSets* recycled,
    VKReleaseQueue* releaseQueue)
{
    // The type must be checked before the bytes: at offset 0 one type holds a buffer and another a
    // sampler. Types of 32 and above are skipped because they cannot be shifted into the mask.
    auto refersTo = [&](const Table::Bucket& bucket) {
        const DescriptorSetKey& key = bucket.key;
        for (uint32_t binding = 0; binding < kBindingsPerSet && (key.bindingMask >> binding) != 0; ++binding)
        {
            if ((key.bindingMask & (1u << binding)) == 0 || key.types[binding] >= 32 || (typeMask & (1u << key.types[binding])) == 0)
                continue;
            uint64_t bound;
            std::memcpy(&bound, key.infos[binding].bytes + handleOffset, sizeof(bound));
            if (bound == handle)
                return true;
        }
        return false;
    };

    Mutex::AutoLock lock(m_Mutex);
    Table* table = m_Table.load(std::memory_order_relaxed);
    dynamic_array<VkDescriptorSet> erased(kMemGfxDevice);
    const Table::Bucket* buckets = table->GetBuckets();
    for (uint64_t i = 0; i < table->GetBucketCount(); ++i)
        if (!table->IsEmpty(buckets[i]) && !table->IsDeleted(buckets[i]) && refersTo(buckets[i]))
            erased.push_back(buckets[i].value);
    // Without a match the current table stays, sparing a copy and a retirement.
    if (erased.empty())
        return 0;
    // Entries are left out of a copy rather than erased in place, as readers may be probing the
    // current table without the lock.
    Table* kept = TOVAN_NEW(Table, kMemGfxDevice)();
    kept->CopyFromIf(*table, table->GetBucketCount(), [&](const Table::Bucket& bucket) { return !refersTo(bucket); });
    // The next insertion decides whether the table shrinks, as after an erasure in place.
    kept->RequestShrink();
    // Taken now because Publish swaps the array's contents away.
    const size_t count = erased.size();
    Publish(kept, releaseQueue, &erased, recycled);
    return count;
}

// The caller holds the mutex. The exchange makes the finished table visible to Find, while lookups
// that loaded the old pointer go on reading the old table, which is therefore queued and not
// deleted here.
void VKDescriptorSetMap::Publish(Table* table, VKReleaseQueue* releaseQueue, dynamic_array<VkDescriptorSet>* erased,
    VKRecycledSets* recycled)
{
    Table* old = m_Table.exchange(table, std::memory_order_acq_rel);
    RetiredDescriptorTable* retired = TOVAN_NEW(RetiredDescriptorTable, kMemGfxDevice)(releaseQueue, old);
    if (erased != nullptr && recycled != nullptr)
        retired->TakeSets(*erased, recycled);
    VKResourceUse::SetLastUse(*retired->GetLastUseFence(), RetirementFence());
    ReleaseWhenUnused(retired, true);
}
