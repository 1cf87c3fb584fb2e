#pragma once
// One descriptor-set index of a program: descriptor-set contents (keys) to the VkDescriptorSet
// written with them, so a draw whose resources did not change reuses the set it had.
//
// Threads: lookups take no lock. A reader loads the published table, and in each bucket it
// probes first loads the handle (acquire): a null handle ends the probe (an empty bucket, or one
// whose entry is being made; the reader then looks again under the mutex). Writers hold the
// mutex and never change a published bucket a reader may be using: an insertion into a published
// table writes the key first and publishes the handle after it (release); a rebuild, and every
// erasure, builds a new table, publishes it and retires the old one through the release queue,
// so lookups that started on it can finish. The sets of erased entries go back to the recycled
// list only when the retired table is destroyed, after the frames that could have bound them.
#include <atomic>
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetKey.h"
#include "Runtime/GfxDevice/vulkan/VKStateHashTable.h"
#include "Runtime/Threads/Mutex.h"

class VKDescriptorPoolChain;
class VKReleaseQueue;

// The first keyLength bytes are the key.
struct DescriptorSetKeyTraits
{
    static uint32_t Length(const DescriptorSetKey& key) { return key.keyLength < sizeof(DescriptorSetKey) ? key.keyLength : uint32_t(sizeof(DescriptorSetKey)); }
    static uint32_t Hash(const DescriptorSetKey& key);
    static bool Equal(const DescriptorSetKey& stored, const DescriptorSetKey& probe)
    {
        return std::memcmp(&stored, &probe, Length(probe)) == 0;
    }
};

// Descriptor sets free for reuse by one set index. Shared with the retired tables that will hand
// sets back to it, so it lives until the last of them is gone; once closed (its program went,
// and its pools with it) it takes nothing more.
class VKRecycledSets
{
public:
    static VKRecycledSets* Create();
    void Retain() { m_References.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    void Close();
    void PushAll(const dynamic_array<VkDescriptorSet>& sets);
    bool Pop(VkDescriptorSet* set);
    size_t GetCount();

private:
    Mutex m_Mutex;
    dynamic_array<VkDescriptorSet> m_Sets{kMemGfxDevice};
    bool m_Open = true;
    std::atomic<int32_t> m_References{1};
};

// What making a missing set needs.
struct DescriptorSetMapContext
{
    VkDevice device;
    const DescriptorTypeCounts* counts;
    VKRecycledSets* recycled;
    VKDescriptorPoolChain* pools;
    VkDescriptorSetLayout layout;
    VKReleaseQueue* releaseQueue;
};

class VKDescriptorSetMap
{
public:
    typedef StateHashTable<DescriptorSetKey, VkDescriptorSet, DescriptorSetKeyTraits> Table;
    static const DescriptorSetKey& EmptyKey();
    static const DescriptorSetKey& DeletedKey();

    VKDescriptorSetMap();
    ~VKDescriptorSetMap();
    VKDescriptorSetMap(const VKDescriptorSetMap&) = delete;
    VKDescriptorSetMap& operator=(const VKDescriptorSetMap&) = delete;

    // The set for the key, found or made (a recycled set, else one from the pools, written with
    // the key's descriptors). Null when no set could be had; nothing is entered then.
    VkDescriptorSet FindOrCreate(const DescriptorSetKey& key, const DescriptorSetMapContext& context);
    // The lock-free lookup alone; null on a miss.
    VkDescriptorSet Find(const DescriptorSetKey& key) const;

    // Drops every entry with a binding whose type is in typeMask (bit t: VkDescriptorType t) and
    // whose handle (the 8 bytes at handleOffset of its descriptor info) is handle. Answers how many.
    size_t EraseReferences(uint64_t handle, uint32_t typeMask, uint32_t handleOffset, VKRecycledSets* recycled,
        VKReleaseQueue* releaseQueue);
    // Back to 32 empty buckets; only when no lookup can run.
    void Clear();

    // For tests: the published table.
    const Table* GetTable() const { return m_Table.load(std::memory_order_acquire); }

private:
    void Publish(Table* table, VKReleaseQueue* releaseQueue, dynamic_array<VkDescriptorSet>* erased, VKRecycledSets* recycled);
    static Table* NewTable();

    std::atomic<Table*> m_Table{nullptr};
    Mutex m_Mutex;
};
