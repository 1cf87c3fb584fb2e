#pragma once
// The graphics pipelines of one program, one per distinct key, kept for the program's life.
//
// Threads: a hit takes no lock: the reader loads the published table, hashes the key once and
// probes, loading each bucket's handle (acquire) before it compares the key; a null handle ends
// the probe and sends the reader to the locked path (an empty bucket, an entry being created, or
// a key whose creation failed). Insertions hold the mutex for the whole creation, so one
// program's pipelines are made one at a time and a key is made once: the locked path probes
// again and hands back what it finds, null included, so a failed creation is never retried.
// An insertion into the published table writes the key, creates the pipeline, then publishes the
// handle (release); growth builds a complete new table aside, publishes it and retires the old
// one through the release queue, so lookups that started on it can finish.
#include <atomic>
#include "Runtime/GfxDevice/vulkan/VKPipelineKey.h"
#include "Runtime/GfxDevice/vulkan/VKStateHashTable.h"
#include "Runtime/Threads/Mutex.h"

class VKReleaseQueue;

class VKPipelineMap
{
public:
    typedef StateHashTable<VKPipelineKey, VkPipeline> Table;
    // Makes the pipeline of a missing key; null when it could not be made.
    typedef VkPipeline (*CreateFunction)(const VKPipelineKey& key, void* context);

    VKPipelineMap();
    ~VKPipelineMap();
    VKPipelineMap(const VKPipelineMap&) = delete;
    VKPipelineMap& operator=(const VKPipelineMap&) = delete;

    // The pipeline of the key, found or made; null for a key whose creation failed.
    VkPipeline FindOrCreate(const VKPipelineKey& key, CreateFunction create, void* context, VKReleaseQueue* releaseQueue);
    // The lock-free lookup alone; null on a miss.
    VkPipeline Find(const VKPipelineKey& key) const;
    // Under the mutex: vkDestroyPipeline for every pipeline made, then back to 32 empty buckets.
    void DestroyAll(VkDevice device);

    // For tests: entries, failed ones included.
    uint64_t GetCount() const { return m_Table.load(std::memory_order_acquire)->GetElementCount(); }

private:
    static Table* NewTable();

    std::atomic<Table*> m_Table{nullptr};
    Mutex m_Mutex;
};
