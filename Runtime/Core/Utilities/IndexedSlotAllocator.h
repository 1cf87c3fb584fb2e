#pragma once
// A pool of small integer slot indices with any number of parallel per-slot arrays ("channels")
// that grow together. Bit channels hold one bit per slot (and, when counted, the number of set
// bits); data channels hold a fixed-size value per slot. Allocating a slot writes each channel's
// new-slot value into it, freeing writes the freed-slot value, and freed indices are reused last
// in, first out. Owners keep direct pointers to the channels' storage and read per-slot data
// without going through the allocator: the pointers they register are updated when the channels
// grow.
//
//   IndexedSlotAllocator slots;
//   CountedBitChannel visible;
//   slots.Initialize();
//   slots.RegisterCountedBitChannel(visible, true);
//   int32_t index = slots.Allocate();   // visible.words has bit index set, visible.setCount == 1
//
// Not thread-safe.
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class IndexedSlotAllocator;

struct CountedBitChannel
{
    IndexedSlotAllocator* allocator;
    uint32_t* words;
    int32_t setCount;
};

struct BitChannel
{
    IndexedSlotAllocator* allocator;
    uint32_t* words;
};

// Sets count 32-bit words to all ones (owners initialise masks with it).
void FillWithOnes(uint32_t* words, size_t count);

class IndexedSlotAllocator
{
public:
    IndexedSlotAllocator() { Initialize(); }
    ~IndexedSlotAllocator() { Destroy(); }
    IndexedSlotAllocator(const IndexedSlotAllocator&) = delete;
    IndexedSlotAllocator& operator=(const IndexedSlotAllocator&) = delete;

    // All empty: capacity and count 0.
    void Initialize();
    // Frees the allocator's own arrays; channel storage is freed by unregistering the channel.
    void Destroy();

    // Bit channels: each allocated slot gets the default bit. A channel registered while slots
    // exist gets storage at once, with the default bit for every allocated slot.
    void RegisterCountedBitChannel(CountedBitChannel& channel, bool defaultValue);
    void RegisterBitChannel(BitChannel& channel, bool defaultValue);
    // Frees the channel's words and nulls its pointer; an unregistered channel is ignored.
    void UnregisterBitChannel(CountedBitChannel& channel) { UnregisterBitChannel(&channel.words); }
    void UnregisterBitChannel(BitChannel& channel) { UnregisterBitChannel(&channel.words); }

    // *data points to capacity elements of elementSize bytes. newValue and freedValue point to one
    // element each and must outlive the registration. A channel registered while slots exist gets
    // storage at once: allocated slots hold newValue, free ones freedValue.
    void RegisterDataChannel(uint32_t elementSize, void** data, const void* newValue, const void* freedValue);
    void UnregisterDataChannel(void** data);

    // A slot index; -1 only when the pool cannot grow any further (logged).
    int32_t Allocate();
    // Releases an allocated index. An index out of range or one that is already free is refused
    // with an error in every build: a second free would hand one slot to two owners.
    void Free(int32_t index);

    bool IsIndexInRange(int32_t index) const { return index >= 0 && index < m_Count; }
    // In range and not on the free list; one bit per slot, so the answer costs O(1).
    bool IsIndexAllocated(int32_t index) const;

    int32_t GetCapacity() const { return m_Capacity; }
    int32_t GetCount() const { return m_Count; }

private:
    struct BitChannelEntry
    {
        uint32_t** words;
        int32_t* setCount;
        bool defaultValue;
    };
    struct DataChannelEntry
    {
        uint32_t elementSize;
        void** data;
        const void* newValue;
        const void* freedValue;
    };

    void RegisterBitChannel(uint32_t** words, int32_t* setCount, bool defaultValue);
    void UnregisterBitChannel(uint32_t** words);
    bool Grow();

    int32_t m_Capacity;
    int32_t m_Count;
    dynamic_array<int32_t> m_FreeList;
    // One bit per slot of capacity, set while the slot is handed out.
    dynamic_array<uint32_t> m_AllocatedBits;
    dynamic_array<BitChannelEntry> m_BitChannels;
    dynamic_array<DataChannelEntry> m_DataChannels;
    // Bit channels without a count of their own count here; nobody reads it.
    int32_t m_ScratchCount;
};
