/*
 * Finds or makes one program's pipelines in an open-addressed hash table reached through an atomic
 * pointer. Find walks the buckets without a lock, and FindOrCreate turns to the mutex only when
 * that walk returns null. A table with room is filled in place while lookups may be running, so
 * storing the handle is what publishes an entry. A table without room is left as it is: a rebuilt
 * copy takes its place and the old one goes to the release queue. DestroyAll has to come before
 * the destructor, which makes no Vulkan calls.
 */
#include "Runtime/GfxDevice/vulkan/VKPipelineMap.h"

#include <cstring>
#include "Runtime/GfxDevice/vulkan/VKDeferredRelease.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
VkPipeline LoadHandle(const VkPipeline& handle)
{
    return std::atomic_ref<VkPipeline>(const_cast<VkPipeline&>(handle)).load(std::memory_order_acquire);
}

void StoreHandle(VkPipeline& handle, VkPipeline value)
{
    std::atomic_ref<VkPipeline>(handle).store(value, std::memory_order_release);
}

// A table replaced while lookups may still read it; destroyed when the release queue next passes.
class RetiredPipelineTable : public VKDeferredRelease
{
public:
    RetiredPipelineTable(VKReleaseQueue* queue, VKPipelineMap::Table* table) : VKDeferredRelease(queue), m_Table(table) {}
    // Frees the table alone; the pipelines it names live on in the table that replaced it.
    ~RetiredPipelineTable() override { TOVAN_DELETE(m_Table, kMemGfxDevice); }

private:
    VKPipelineMap::Table* m_Table;
};
} // namespace

// The empty key is 0xFE in every byte, which no real key can equal because a key's zero fields
// stay zero.
VKPipelineMap::Table* VKPipelineMap::NewTable()
{
    Table* table = TOVAN_NEW(Table, kMemGfxDevice)();
    VKPipelineKey empty;
    std::memset(&empty, 0xFE, sizeof(empty));
    table->SetEmptyKey(empty);
    return table;
}

VKPipelineMap::VKPipelineMap()
{
    m_Table.store(NewTable(), std::memory_order_release);
}

VKPipelineMap::~VKPipelineMap()
{
    TOVAN_DELETE(m_Table.load(std::memory_order_relaxed), kMemGfxDevice);
}

VkPipeline VKPipelineMap::Find(const VKPipelineKey& key) const
{
    const Table* table = m_Table.load(std::memory_order_acquire);
    const Table::Bucket* buckets = table->GetBuckets();
    const uint64_t mask = table->GetBucketCount() - 1;
    uint64_t index = HashStateKey(key) & mask;
    for (uint64_t probe = 1; probe <= mask + 1; ++probe)
    {
        const Table::Bucket& bucket = buckets[index];
        const VkPipeline handle = LoadHandle(bucket.value);
        // A failed entry stops the walk too, so a key stored beyond one is reached only under the
        // mutex.
        if (handle == VK_NULL_HANDLE)
            return VK_NULL_HANDLE;
        if (std::memcmp(&bucket.key, &key, sizeof(key)) == 0)
            return handle;
        // The step grows by one each time: offsets 0, 1, 3, 6, 10 from the start reach every
        // bucket once, given a power-of-two count.
        index = (index + probe) & mask;
    }
    return VK_NULL_HANDLE;
}

VkPipeline VKPipelineMap::FindOrCreate(const VKPipelineKey& key, CreateFunction create, void* context, VKReleaseQueue* releaseQueue)
{
    const VkPipeline found = Find(key);
    if (found != VK_NULL_HANDLE)
        return found;

    Mutex::AutoLock lock(m_Mutex);
    const VKPipelineKey copy = key;
    Table* table = m_Table.load(std::memory_order_relaxed);
    const uint32_t hash = HashStateKey(copy);
    Table::Position position = table->FindPosition(copy, hash);
    if (position.found != nullptr)
        return position.found->value;

    uint64_t bucketCount = 0;
    if (!table->NeedsResize(1, Table::kMinBuckets, &bucketCount))
    {
        // Readers meeting the key before its handle take this locked path and wait here.
        Table::Bucket* bucket = table->InsertKey(position.insert, copy);
        const VkPipeline pipeline = create(copy, context);
        StoreHandle(bucket->value, pipeline);
        return pipeline;
    }
    const VkPipeline pipeline = create(copy, context);
    Table* rebuilt = TOVAN_NEW(Table, kMemGfxDevice)();
    rebuilt->CopyFrom(*table, bucketCount);
    rebuilt->ResizeDelta(1, Table::kMinBuckets);
    // The position found in the old table means nothing in this one, so the key is probed for
    // again. No reader can see this table yet, so key and handle may go in together.
    rebuilt->Insert(rebuilt->FindPosition(copy, hash).insert, copy, pipeline);
    Table* old = m_Table.exchange(rebuilt, std::memory_order_acq_rel);
    ReleaseWhenUnused(TOVAN_NEW(RetiredPipelineTable, kMemGfxDevice)(releaseQueue, old), true);
    return pipeline;
}

// The mutex holds off insertions but not Find, so no lookup may be running and the GPU must have
// finished with the pipelines. With a null device the table is emptied without any destroy call.
void VKPipelineMap::DestroyAll(VkDevice device)
{
    Mutex::AutoLock lock(m_Mutex);
    Table* table = m_Table.load(std::memory_order_relaxed);
    const Table::Bucket* buckets = table->GetBuckets();
    for (uint64_t i = 0; i < table->GetBucketCount(); ++i)
    {
        if (table->IsEmpty(buckets[i]) || buckets[i].value == VK_NULL_HANDLE)
            continue;
        if (device != VK_NULL_HANDLE && vkDestroyPipeline != nullptr)
            vkDestroyPipeline(device, buckets[i].value, nullptr);
    }
    table->Clear();
}
