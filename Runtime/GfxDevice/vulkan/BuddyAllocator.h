#pragma once
// Power-of-two blocks of an address range the allocator does not own: it only keeps the books and
// answers offsets, so the caller maps them onto any memory (the device-memory pools map the
// top-level blocks onto chunks of Vulkan memory). Allocate and Free are lock-free; Initialize,
// IsUnused and destruction are not, so the caller sets an allocator up before publishing it.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

// Bits 26-31: the block's level + 1 (0: no block); bits 0-25: its byte offset in the whole range.
typedef uint32_t BuddyHandle;
const uint32_t kBuddyOffsetBits = 26;
const uint32_t kBuddyOffsetMask = (1u << kBuddyOffsetBits) - 1;
const uint64_t kBuddyMaximumRange = uint64_t(1) << kBuddyOffsetBits;

struct BuddyLevel
{
    uint64_t* freeBits = nullptr;   // bit i set: block i of this level is free; only touched atomically
    int64_t freeCount = 0;          // set bits, a hint read without the bitmap; only touched atomically
    uint32_t wordCount = 0;
    uint32_t hintWord = 0;          // where a free block was last published; only touched atomically
};

class BuddyAllocator
{
public:
    BuddyAllocator() = default;
    ~BuddyAllocator();
    BuddyAllocator(const BuddyAllocator&) = delete;
    BuddyAllocator& operator=(const BuddyAllocator&) = delete;

    // Sizes are rounded up to powers of two (0 counts as 1, as does a count of 0). A range,
    // maximum size × count, above 2^26 bytes cannot be expressed in a handle's offset: it is
    // refused with an error and the allocator stays empty (every Allocate answers 0).
    bool Initialize(MemLabelIdentifier label, uint32_t minimumSize, uint32_t maximumSize, uint32_t topLevelCount);
    // 0 when no block of the size is free or the size is above the maximum block.
    BuddyHandle Allocate(uint64_t size);
    // Handles without a level (0 included) are ignored.
    void Free(BuddyHandle handle);
    // 0 for a handle without a level.
    uint32_t GetBlockSize(BuddyHandle handle) const;
    bool IsUnused() const;

    uint32_t GetMinimumSize() const { return m_MinimumSize; }
    uint32_t GetMaximumSize() const { return m_MaximumSize; }
    uint8_t GetMaximumShift() const { return m_MaximumShift; }
    static uint32_t GetOffset(BuddyHandle handle) { return handle & kBuddyOffsetMask; }

private:
    int64_t TakeBlock(uint32_t level);
    int64_t TakeFromWord(BuddyLevel& level, uint32_t word);
    void PublishFree(uint32_t level, uint64_t index);
    void ReleaseBlock(uint64_t index, uint32_t level);
    void Destroy();

    MemLabelIdentifier m_Label = kMemDefault;
    BuddyLevel* m_Levels = nullptr;
    uint32_t m_MinimumSize = 0;
    uint32_t m_MaximumSize = 0;
    uint32_t m_TopLevelCount = 0;
    uint8_t m_MinimumShift = 0;
    uint8_t m_MaximumShift = 0;
    uint8_t m_TopLevel = 0;
};
