/*
 * Hands out power-of-two blocks by flipping bits in one free bitmap per level; level 0 holds the
 * smallest blocks and each level above doubles the size. Allocate picks a level from the size and
 * TakeBlock searches it, splitting a block of the level above when it finds none. Free goes the
 * other way, merging with a free buddy until one is missing or the top is reached. The bitmaps
 * decide who gets a block; counts and hints are updated separately and steer the search.
 */
#include "Runtime/GfxDevice/vulkan/BuddyAllocator.h"
#include <atomic>
#include <cstring>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
uint32_t CeilLog2(uint64_t value)
{
    // Counts the bits of value - 1: 5 gives 4, three bits, so 3 (a block of 8), and 8 also gives
    // 3. Values 0 and 1 are answered apart because __builtin_clzll is undefined for 0.
    return value <= 1 ? 0 : uint32_t(64 - __builtin_clzll(value - 1));
}

std::atomic_ref<uint64_t> Word(BuddyLevel& level, uint64_t word) { return std::atomic_ref<uint64_t>(level.freeBits[word]); }
std::atomic_ref<int64_t> FreeCount(BuddyLevel& level) { return std::atomic_ref<int64_t>(level.freeCount); }
std::atomic_ref<uint32_t> HintWord(BuddyLevel& level) { return std::atomic_ref<uint32_t>(level.hintWord); }
}

BuddyAllocator::~BuddyAllocator()
{
    Destroy();
}

void BuddyAllocator::Destroy()
{
    if (m_Levels == nullptr)
        return;
    for (uint32_t level = 0; level <= m_TopLevel; ++level)
        TOVAN_FREE(m_Label, m_Levels[level].freeBits);
    TOVAN_FREE(m_Label, m_Levels);
    m_Levels = nullptr;
}

bool BuddyAllocator::Initialize(MemLabelIdentifier label, uint32_t minimumSize, uint32_t maximumSize, uint32_t topLevelCount)
{
    // Must come before the label changes: the old arrays are freed under the label they were
    // allocated with.
    Destroy();
    m_Label = label;
    uint64_t minimum = uint64_t(1) << CeilLog2(minimumSize == 0 ? 1 : minimumSize);
    uint64_t maximum = uint64_t(1) << CeilLog2(maximumSize > minimum ? maximumSize : minimum);
    uint64_t count = topLevelCount == 0 ? 1 : topLevelCount;
    // The product cannot wrap: at worst it is 2^32 times a count below 2^32. Passing this check
    // also makes the 32-bit casts below lossless.
    if (maximum * count > kBuddyMaximumRange)
    {
        ErrorStringFormat("Buddy allocator range of %llu bytes exceeds the %llu bytes a handle can address",
            (unsigned long long)(maximum * count), (unsigned long long)kBuddyMaximumRange);
        m_MinimumSize = m_MaximumSize = m_TopLevelCount = 0;
        return false;
    }
    m_MinimumSize = uint32_t(minimum);
    m_MaximumSize = uint32_t(maximum);
    m_TopLevelCount = uint32_t(count);
    m_MinimumShift = uint8_t(CeilLog2(minimum));
    m_MaximumShift = uint8_t(CeilLog2(maximum));
    // With a minimum of 256 and a maximum of 4096 the shifts are 8 and 12, so the top level is 4
    // and there are five levels.
    m_TopLevel = uint8_t(m_MaximumShift - m_MinimumShift);

    uint64_t smallestBlocks = (uint64_t(1) << CeilLog2(maximum * count)) / minimum;
    m_Levels = static_cast<BuddyLevel*>(TOVAN_CALLOC(label, m_TopLevel + 1, sizeof(BuddyLevel)));
    for (uint32_t level = 0; level <= m_TopLevel; ++level)
    {
        // Rounded up, so a level with fewer than 64 blocks still has one word.
        uint64_t words = ((smallestBlocks >> level) + 63) / 64;
        m_Levels[level].wordCount = uint32_t(words);
        m_Levels[level].freeBits = static_cast<uint64_t*>(TOVAN_CALLOC(label, words, sizeof(uint64_t)));
    }
    // The bitmaps start zeroed, meaning nothing is free. Smaller blocks appear later, when
    // TakeBlock splits these.
    for (uint64_t block = 0; block < count; ++block)
        PublishFree(m_TopLevel, block);
    // Start handing out at the lowest blocks: the first chunk is the one the caller makes up front.
    m_Levels[m_TopLevel].hintWord = 0;
    return true;
}

// The bit is set before the count is raised, so another thread may take the block and lower the
// count first. The count can therefore dip below zero for a moment, which its signed type and the
// > 0 test allow.
void BuddyAllocator::PublishFree(uint32_t level, uint64_t index)
{
    BuddyLevel& entry = m_Levels[level];
    Word(entry, index / 64).fetch_or(uint64_t(1) << (index % 64), std::memory_order_acq_rel);
    FreeCount(entry).fetch_add(1, std::memory_order_acq_rel);
    HintWord(entry).store(uint32_t(index / 64), std::memory_order_relaxed);
}

// Claims the lowest set bit, or answers -1 once the word is empty. A failed exchange reloads
// value, so the next try sees what other threads left. Bit 3 of word 1 is block 67.
int64_t BuddyAllocator::TakeFromWord(BuddyLevel& level, uint32_t word)
{
    std::atomic_ref<uint64_t> bits = Word(level, word);
    uint64_t value = bits.load(std::memory_order_acquire);
    while (value != 0)
    {
        uint32_t bit = uint32_t(__builtin_ctzll(value));
        if (bits.compare_exchange_weak(value, value & ~(uint64_t(1) << bit), std::memory_order_acq_rel))
        {
            FreeCount(level).fetch_sub(1, std::memory_order_acq_rel);
            return int64_t(word) * 64 + bit;
        }
    }
    return -1;
}

int64_t BuddyAllocator::TakeBlock(uint32_t level)
{
    if (level > m_TopLevel)
        return -1;
    BuddyLevel& entry = m_Levels[level];
    if (FreeCount(entry).load(std::memory_order_acquire) > 0)
    {
        // The hint may be stale; the full scan then covers the other words.
        int64_t index = TakeFromWord(entry, HintWord(entry).load(std::memory_order_relaxed));
        for (uint32_t word = 0; index < 0 && word < entry.wordCount; ++word)
            index = TakeFromWord(entry, word);
        if (index >= 0)
            return index;
    }
    int64_t parent = TakeBlock(level + 1);
    if (parent < 0)
        return -1;
    // Splitting parent 5 gives blocks 10 and 11 of this level: 11 is published as free and 10 goes
    // to the caller.
    PublishFree(level, uint64_t(parent) * 2 + 1);
    return parent * 2;
}

BuddyHandle BuddyAllocator::Allocate(uint64_t size)
{
    if (m_Levels == nullptr)
        return 0;
    // With a minimum of 256, a size of 1000 rounds to 2^10 and gives level 10 - 8 = 2. Sizes above
    // the minimum have a logarithm above the shift, so the subtraction cannot wrap.
    uint32_t level = size <= m_MinimumSize ? 0 : CeilLog2(size) - m_MinimumShift;
    if (level > m_TopLevel)
        return 0;
    int64_t index = TakeBlock(level);
    if (index < 0)
        return 0;
    // Block 5 of level 2 with a minimum of 256 starts at 5 << 10 = 5120, stored beside level field
    // 3. The + 1 keeps a valid handle at offset 0 different from 0.
    return ((level + 1) << kBuddyOffsetBits) | uint32_t(uint64_t(index) << (level + m_MinimumShift));
}

void BuddyAllocator::Free(BuddyHandle handle)
{
    // A level field of 0 would wrap in the subtraction below.
    if (handle <= kBuddyOffsetMask || m_Levels == nullptr)
        return;
    uint32_t level = (handle >> kBuddyOffsetBits) - 1;
    if (level > m_TopLevel)
        return;
    ReleaseBlock((handle & kBuddyOffsetMask) >> (level + m_MinimumShift), level);
}

void BuddyAllocator::ReleaseBlock(uint64_t index, uint32_t level)
{
    for (;;)
    {
        BuddyLevel& entry = m_Levels[level];
        uint64_t ownBit = uint64_t(1) << (index % 64);
        // Top-level blocks have no larger level to merge into.
        if (level == m_TopLevel)
        {
            uint64_t before = Word(entry, index / 64).fetch_or(ownBit, std::memory_order_acq_rel);
            DebugAssert((before & ownBit) == 0);   // freed twice: the block would be handed out twice
            (void)before;
            FreeCount(entry).fetch_add(1, std::memory_order_acq_rel);
            HintWord(entry).store(uint32_t(index / 64), std::memory_order_relaxed);
            return;
        }
        // A block and its buddy share one word, so taking the free buddy for a merge and
        // publishing the block alone are one atomic step.
        uint64_t buddyBit = uint64_t(1) << ((index ^ 1) % 64);
        std::atomic_ref<uint64_t> bits = Word(entry, index / 64);
        uint64_t value = bits.load(std::memory_order_acquire);
        bool merged = false;
        for (;;)
        {
            DebugAssert((value & ownBit) == 0);   // freed twice
            merged = (value & buddyBit) != 0;
            // A failed exchange brings the buddy's current bit, so the choice is made again;
            // otherwise two buddies freed at once could both be published and never merge.
            uint64_t next = merged ? (value & ~buddyBit) : (value | ownBit);
            if (bits.compare_exchange_weak(value, next, std::memory_order_acq_rel))
                break;
        }
        // A merge uses up the buddy's free bit, while the released block was never counted here.
        FreeCount(entry).fetch_add(merged ? -1 : 1, std::memory_order_acq_rel);
        if (!merged)
        {
            HintWord(entry).store(uint32_t(index / 64), std::memory_order_relaxed);
            return;
        }
        // Blocks 10 and 11 merge into block 5 one level up, which is now released in the same way.
        index /= 2;
        ++level;
    }
}

uint32_t BuddyAllocator::GetBlockSize(BuddyHandle handle) const
{
    if (handle <= kBuddyOffsetMask)
        return 0;
    return 1u << ((handle >> kBuddyOffsetBits) + m_MinimumShift - 1);
}

bool BuddyAllocator::IsUnused() const
{
    if (m_Levels == nullptr)
        return true;
    // Merging carries freed blocks back up, so a full top level means nothing is handed out.
    return std::atomic_ref<int64_t>(m_Levels[m_TopLevel].freeCount).load(std::memory_order_acquire) == int64_t(m_TopLevelCount);
}
