/*
 * Hands out slot indices and keeps the registered per-slot arrays in step with them. An index
 * comes from the free list or, when that is empty, from the end of the used range, where reaching
 * the capacity makes every channel grow. The channel entries hold the addresses of the owners'
 * pointers, so growth can store the new address straight into the owner. A separate bit set
 * records which slots are handed out, and freeing checks it before it changes anything.
 */
#include "Runtime/Core/Utilities/IndexedSlotAllocator.h"
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/BitArray.h"

namespace
{
const size_t kChannelAlignment = 16;
// Doubling past this would overflow the signed capacity.
const int32_t kMaxCapacity = 1 << 30;

// Finds the entry registered for storage, frees the storage and removes the entry by moving the
// last one into its place. Storage nobody registered is left alone.
template<class Entry, class T>
void UnregisterChannel(dynamic_array<Entry>& channels, T** storage, T** Entry::*field)
{
    for (Entry& entry : channels)
    {
        // The address of the owner's pointer identifies the channel, not the storage it points to,
        // so the owner must stay at the same address while registered.
        if (entry.*field != storage)
            continue;
        if (*storage)
            TOVAN_FREE(kMemDefault, *storage);
        *storage = nullptr;
        channels.erase_swap_back(&entry);
        // The loop must end here, since the erase has changed the array it walks.
        return;
    }
}
}

void FillWithOnes(uint32_t* words, size_t count)
{
    std::memset(words, 0xFF, count * sizeof(uint32_t));
}

// Channels have to be unregistered before a later call: clearing the lists frees no channel
// storage and drops the entries that unregistering searches for.
void IndexedSlotAllocator::Initialize()
{
    m_Capacity = 0;
    m_Count = 0;
    m_FreeList.clear();
    m_AllocatedBits.clear();
    m_BitChannels.clear();
    m_DataChannels.clear();
    m_ScratchCount = 0;
}

// Owners unregister their channels first, because unregistering finds the storage to free through
// these lists.
void IndexedSlotAllocator::Destroy()
{
    m_FreeList.clear_dealloc();
    m_AllocatedBits.clear_dealloc();
    m_BitChannels.clear_dealloc();
    m_DataChannels.clear_dealloc();
}

void IndexedSlotAllocator::RegisterCountedBitChannel(CountedBitChannel& channel, bool defaultValue)
{
    channel.allocator = this;
    RegisterBitChannel(&channel.words, &channel.setCount, defaultValue);
}

void IndexedSlotAllocator::RegisterBitChannel(BitChannel& channel, bool defaultValue)
{
    channel.allocator = this;
    RegisterBitChannel(&channel.words, &m_ScratchCount, defaultValue);
}

void IndexedSlotAllocator::RegisterBitChannel(uint32_t** words, int32_t* setCount, bool defaultValue)
{
    *words = nullptr;
    *setCount = 0;
    // A late channel needs storage for the slots that already exist, or the next allocation
    // would write through a null pointer.
    if (m_Capacity > 0)
    {
        *words = static_cast<uint32_t*>(TOVAN_MALLOC_ALIGNED(kMemDefault, GetWordCountForBits(m_Capacity) * sizeof(uint32_t), kChannelAlignment));
        ClearBitArray(*words, m_Capacity);
        if (defaultValue)
        {
            // Every slot up to the count is set, then the free ones are cleared again. With 5
            // slots and 2 on the free list, setCount ends at 3. Bits from the count up to the
            // capacity stay clear until their slot is allocated.
            for (int32_t i = 0; i < m_Count; ++i)
                SetBit(*words, i, true);
            for (int32_t index : m_FreeList)
                SetBit(*words, index, false);
            *setCount = m_Count - int32_t(m_FreeList.size());
        }
    }
    m_BitChannels.push_back({words, setCount, defaultValue});
}

void IndexedSlotAllocator::UnregisterBitChannel(uint32_t** words)
{
    UnregisterChannel(m_BitChannels, words, &BitChannelEntry::words);
}

void IndexedSlotAllocator::RegisterDataChannel(uint32_t elementSize, void** data, const void* newValue, const void* freedValue)
{
    *data = nullptr;
    if (m_Capacity > 0)
    {
        uint8_t* bytes = static_cast<uint8_t*>(TOVAN_MALLOC_ALIGNED(kMemDefault, size_t(m_Capacity) * elementSize, kChannelAlignment));
        // Slots from the count up to the capacity are left unwritten; Allocate fills each one when
        // it hands it out.
        for (int32_t i = 0; i < m_Count; ++i)
            std::memcpy(bytes + size_t(i) * elementSize, newValue, elementSize);
        for (int32_t index : m_FreeList)
            std::memcpy(bytes + size_t(index) * elementSize, freedValue, elementSize);
        *data = bytes;
    }
    m_DataChannels.push_back({elementSize, data, newValue, freedValue});
}

void IndexedSlotAllocator::UnregisterDataChannel(void** data)
{
    UnregisterChannel(m_DataChannels, data, &DataChannelEntry::data);
}

// Doubles the capacity, starting from 1. The new capacity is stored last, so a failure on the way
// leaves the allocator with its old, still valid limits.
bool IndexedSlotAllocator::Grow()
{
    FAIL_RETURN_VALUE_IF(m_Capacity >= kMaxCapacity, false, "IndexedSlotAllocator cannot grow beyond %d slots", m_Capacity);
    int32_t capacity = m_Capacity < 1 ? 1 : m_Capacity * 2;

    size_t oldWords = GetWordCountForBits(m_Capacity);
    size_t newWords = GetWordCountForBits(capacity);
    // Bit storage changes only when the word count does: growing from 1 up to 32 slots stays
    // within one word, and 32 to 64 needs a second. Data channels have to grow every time.
    if (newWords != oldWords)
    {
        for (BitChannelEntry& entry : m_BitChannels)
        {
            uint32_t* words = static_cast<uint32_t*>(TOVAN_REALLOC_ALIGNED(kMemDefault, *entry.words, newWords * sizeof(uint32_t), kChannelAlignment));
            // A channel that could not grow keeps its storage; the ones that did just have room
            // to spare, since the capacity stays as it was.
            FAIL_RETURN_VALUE_IF(words == nullptr, false, "IndexedSlotAllocator: out of memory growing to %d slots", capacity);
            // New words start clear, so masks scanned word by word hold no stray bits.
            std::memset(words + oldWords, 0, (newWords - oldWords) * sizeof(uint32_t));
            *entry.words = words;
        }
    }
    for (DataChannelEntry& entry : m_DataChannels)
    {
        void* data = TOVAN_REALLOC_ALIGNED(kMemDefault, *entry.data, size_t(capacity) * entry.elementSize, kChannelAlignment);
        FAIL_RETURN_VALUE_IF(data == nullptr, false, "IndexedSlotAllocator: out of memory growing to %d slots", capacity);
        *entry.data = data;
    }
    m_AllocatedBits.resize_initialized(newWords, 0);
    m_Capacity = capacity;
    return true;
}

int32_t IndexedSlotAllocator::Allocate()
{
    int32_t index;
    if (!m_FreeList.empty())
    {
        // The most recently freed index goes first: after freeing 3 and then 7, the next two calls
        // return 7 and 3.
        index = m_FreeList.back();
        m_FreeList.pop_back();
    }
    else
    {
        index = m_Count;
        // The count rises only after growth succeeded, so a failed call changes neither the count
        // nor a channel.
        if (index >= m_Capacity && !Grow())
            return -1;
        ++m_Count;
    }

    SetBit(m_AllocatedBits.data(), index, true);
    for (BitChannelEntry& entry : m_BitChannels)
    {
        // Counting without looking at the old bit relies on the slot's bit being clear, as Free
        // and newly grown words leave it.
        if (entry.defaultValue)
            ++*entry.setCount;
        SetBit(*entry.words, index, entry.defaultValue);
    }
    for (DataChannelEntry& entry : m_DataChannels)
        std::memcpy(static_cast<uint8_t*>(*entry.data) + size_t(index) * entry.elementSize, entry.newValue, entry.elementSize);
    return index;
}

void IndexedSlotAllocator::Free(int32_t index)
{
    FAIL_RETURN_IF(!IsIndexInRange(index), "IndexedSlotAllocator: freeing index %d out of range", index);
    // A second free would put the index on the free list twice and hand one slot to two owners.
    FAIL_RETURN_IF(!IsIndexAllocated(index), "IndexedSlotAllocator: freeing index %d that is already free", index);
    SetBit(m_AllocatedBits.data(), index, false);

    for (BitChannelEntry& entry : m_BitChannels)
    {
        // The owner may have changed the bit since allocation, so the count drops only if the bit
        // is set now, whatever the default was.
        if (GetBit(*entry.words, index))
            --*entry.setCount;
        SetBit(*entry.words, index, false);
    }
    for (DataChannelEntry& entry : m_DataChannels)
        std::memcpy(static_cast<uint8_t*>(*entry.data) + size_t(index) * entry.elementSize, entry.freedValue, entry.elementSize);
    // The count is not lowered, even for the last slot: it marks the highest range ever used, and
    // freed indices below it wait here for reuse.
    m_FreeList.push_back(index);
}

bool IndexedSlotAllocator::IsIndexAllocated(int32_t index) const
{
    return IsIndexInRange(index) && GetBit(m_AllocatedBits.data(), index);
}
