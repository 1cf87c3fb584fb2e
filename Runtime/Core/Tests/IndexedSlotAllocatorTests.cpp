/*
 * Checks an allocator of slot indices that also owns and resizes arrays belonging to its users. A
 * user registers a channel, of bits or of fixed-size values, and the allocator writes a new value
 * on Allocate and a freed value on Free. Growth can move the arrays, so it updates the registered
 * pointers, and users must read through those. Channels can join or leave while slots are in use.
 * A last test covers the helper that fills bit words.
 */
#include "Runtime/Core/Utilities/IndexedSlotAllocator.h"
#include "Runtime/Core/Utilities/BitArray.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
struct SlotFixture : testing::Test
{
    void SetUp() override
    {
        // The flag is the bit a newly allocated slot gets: set for visible, clear for dirty.
        slots.RegisterCountedBitChannel(visible, true);
        slots.RegisterBitChannel(dirty, false);
        // The allocator gets the address of the pointer, not its value, because it points values
        // at new storage when the capacity changes.
        slots.RegisterDataChannel(sizeof(float), reinterpret_cast<void**>(&values), &kNewValue, &kFreedValue);
    }
    void TearDown() override
    {
        // Unregistering releases a channel's storage and nulls its pointer, and has to happen
        // while the allocator still exists.
        slots.UnregisterBitChannel(visible);
        slots.UnregisterBitChannel(dirty);
        slots.UnregisterDataChannel(reinterpret_cast<void**>(&values));
    }

    static constexpr float kNewValue = 1.5f;
    static constexpr float kFreedValue = -1.0f;
    IndexedSlotAllocator slots;
    CountedBitChannel visible;
    BitChannel dirty;
    float* values = nullptr;
};
}

TEST_F(SlotFixture, CapacityGrowsByDoublingFromOne)
{
    EXPECT_EQ(visible.words, nullptr);
    std::vector<int32_t> capacities;
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_EQ(slots.Allocate(), i);
        capacities.push_back(slots.GetCapacity());
    }
    // Capacity doubles only when the slots run out: 1, 2, 4, still 4 for the fourth slot, then 8
    // for the fifth.
    EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 4, 4, 8}));
    EXPECT_EQ(slots.GetCount(), 5);
    EXPECT_EQ(visible.setCount, 5);
    for (int32_t i = 0; i < 5; ++i)
    {
        EXPECT_TRUE(GetBit(visible.words, i));
        EXPECT_FALSE(GetBit(dirty.words, i));
        EXPECT_EQ(values[i], kNewValue);
    }
}

TEST_F(SlotFixture, FreeWritesFreedValuesAndIndicesComeBackLastInFirstOut)
{
    for (int i = 0; i < 6; ++i)
        slots.Allocate();
    slots.Free(3);
    slots.Free(1);
    EXPECT_EQ(values[3], kFreedValue);
    EXPECT_FALSE(GetBit(visible.words, 3));
    EXPECT_EQ(visible.setCount, 4);
    EXPECT_FALSE(slots.IsIndexAllocated(3));
    EXPECT_TRUE(slots.IsIndexInRange(3));
    // The range ends at the highest index handed out, not at the capacity: six slots have a
    // capacity of 8, yet 6 is out of range. A freed index such as 3 stays in range.
    EXPECT_FALSE(slots.IsIndexInRange(6));

    EXPECT_EQ(slots.Allocate(), 1);
    EXPECT_EQ(slots.Allocate(), 3);
    EXPECT_EQ(values[3], kNewValue);
    EXPECT_EQ(slots.Allocate(), 6);
}

TEST_F(SlotFixture, FreeingABitTheOwnerClearedLeavesTheCountAlone)
{
    slots.Allocate();
    slots.Allocate();
    // SetBit sees only the words, so setCount stays at 2. Free(0) finds the bit already clear and
    // does not count it down; Free(1) finds its bit set and does. Code that changes bits directly
    // has to keep setCount in step itself.
    SetBit(visible.words, 0, false);
    int32_t before = visible.setCount;
    slots.Free(0);
    EXPECT_EQ(visible.setCount, before);
    slots.Free(1);
    EXPECT_EQ(visible.setCount, before - 1);
}

TEST_F(SlotFixture, BitStorageGainsAWordPast32Slots)
{
    for (int i = 0; i < 32; ++i)
        slots.Allocate();
    EXPECT_EQ(slots.GetCapacity(), 32);
    EXPECT_EQ(visible.words[0], 0xFFFFFFFFu);
    // Slot 32 is the 33rd: it doubles the capacity to 64 and needs bit 0 of a second word.
    slots.Allocate();
    EXPECT_EQ(slots.GetCapacity(), 64);
    EXPECT_EQ(visible.words[0], 0xFFFFFFFFu);
    EXPECT_EQ(visible.words[1], 0x1u); // the new word starts clear
    EXPECT_EQ(dirty.words[1], 0x0u);
    EXPECT_EQ(visible.setCount, 33);
    EXPECT_EQ(values[32], kNewValue);
    EXPECT_EQ(values[0], kNewValue); // kept through the reallocation
}

TEST_F(SlotFixture, BadFreesAreRefused)
{
    slots.Allocate();
    slots.Allocate();
    slots.Free(1);
    LogCapture log;
    // Already free, not yet handed out, and negative: each logs an error and leaves the free chain
    // alone, so the allocations below return 1 and then 2.
    slots.Free(1);
    slots.Free(2);
    slots.Free(-1);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 3u);
    EXPECT_EQ(slots.Allocate(), 1);
    EXPECT_EQ(slots.Allocate(), 2);
}

TEST_F(SlotFixture, ChannelsRegisteredLateCoverExistingSlots)
{
    for (int i = 0; i < 5; ++i)
        slots.Allocate();
    slots.Free(2);
    CountedBitChannel late;
    int32_t* ids = nullptr;
    const int32_t newId = 7, freedId = -1;
    // Registration fills the channel for slots handed out earlier: the four live ones get the new
    // value and freed slot 2 gets the freed value.
    slots.RegisterCountedBitChannel(late, true);
    slots.RegisterDataChannel(sizeof(int32_t), reinterpret_cast<void**>(&ids), &newId, &freedId);
    EXPECT_EQ(late.setCount, 4);
    EXPECT_FALSE(GetBit(late.words, 2));
    EXPECT_TRUE(GetBit(late.words, 4));
    EXPECT_EQ(ids[2], freedId);
    EXPECT_EQ(ids[4], newId);

    EXPECT_EQ(slots.Allocate(), 2);
    EXPECT_EQ(late.setCount, 5);
    slots.UnregisterBitChannel(late);
    slots.UnregisterDataChannel(reinterpret_cast<void**>(&ids));
    EXPECT_EQ(late.words, nullptr);
    EXPECT_EQ(ids, nullptr);
    slots.Allocate(); // the unregistered channels are no longer written
}

TEST(IndexedSlotAllocator, UnregisteringAnUnknownChannelIsIgnored)
{
    IndexedSlotAllocator slots;
    BitChannel channel{nullptr, nullptr};
    slots.UnregisterBitChannel(channel);
    float* data = nullptr;
    slots.UnregisterDataChannel(reinterpret_cast<void**>(&data));
    EXPECT_EQ(slots.Allocate(), 0);
}

TEST(IndexedSlotAllocator, FillWithOnes)
{
    // The count is in words, not bits; the third word shows that nothing past it is written.
    uint32_t words[3] = {0, 0, 5};
    FillWithOnes(words, 2);
    EXPECT_EQ(words[0], 0xFFFFFFFFu);
    EXPECT_EQ(words[1], 0xFFFFFFFFu);
    EXPECT_EQ(words[2], 5u);
}
