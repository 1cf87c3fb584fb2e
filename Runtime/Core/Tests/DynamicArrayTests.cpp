#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/String.h"
#include <gtest/gtest.h>

TEST(DynamicArray, GrowsByDoubling)
{
    dynamic_array<int> a(kMemDefault);
    for (int i = 0; i < 100; ++i)
        a.push_back(i);
    EXPECT_EQ(a.size(), 100u);
    EXPECT_EQ(a.capacity(), 128u);
    EXPECT_EQ(a.get_memory_label(), kMemDefault);
    a.erase(a.begin() + 10, a.begin() + 20);
    EXPECT_EQ(a.size(), 90u);
    EXPECT_EQ(a[10], 20);
}

TEST(DynamicArray, ExternalStorageIsCopiedBeforeGrowth)
{
    int storage[3] = {1, 2, 3};
    dynamic_array<int> a;
    a.assign_external(storage, storage + 3);
    EXPECT_FALSE(a.owns_data());
    a.push_back(4);
    EXPECT_TRUE(a.owns_data());
    a[0] = 10;
    EXPECT_EQ(storage[0], 1);
    EXPECT_EQ(a.size(), 4u);
}

// Only owned storage with spare capacity has room; an external array never does, even when empty.
TEST(DynamicArray, HasOwnedRoomOnlyWithSpareOwnedCapacity)
{
    int storage[3] = {1, 2, 3};
    struct Case
    {
        const char* name;
        size_t reserved;
        size_t pushed;
        int externalCount;
        bool room;
    };
    const Case cases[] = {
        {"new", 0, 0, -1, false},
        {"reserved, empty", 4, 0, -1, true},
        {"reserved, one short of full", 4, 3, -1, true},
        {"full", 4, 4, -1, false},
        {"external, empty", 0, 0, 0, false},
        {"external", 0, 0, 3, false},
    };
    for (const Case& c : cases)
    {
        dynamic_array<int> a;
        if (c.externalCount >= 0)
            a.assign_external(storage, storage + c.externalCount);
        else
            a.reserve(c.reserved);
        for (size_t i = 0; i < c.pushed; ++i)
            a.push_back(int(i));
        EXPECT_EQ(a.has_owned_room(), c.room) << c.name;
    }
}

TEST(DynamicArray, HoldsNonTrivialElements)
{
    dynamic_array<core::string> a;
    a.push_back(core::string("a long string that needs the heap to live"));
    a.emplace_back("short");
    a.push_back(a[0]); // element of itself
    dynamic_array<core::string> b(a);
    EXPECT_EQ(b.size(), 3u);
    EXPECT_EQ(b[2], a[0]);
    a.insert(a.begin(), core::string("first"));
    EXPECT_EQ(a[0], "first");
    EXPECT_EQ(a[1], b[0]);
}

// A count whose byte size wraps must be refused, not served by the small block the wrapped size names.
TEST(DynamicArray, RefusesACountWhoseByteSizeWraps)
{
    dynamic_array<uint64_t> a(kMemDefault);
    a.push_back(7);
    const size_t wrapping = (SIZE_MAX / sizeof(uint64_t)) + 2; // × 8 wraps to 8 bytes
    EXPECT_FALSE(a.reserve(wrapping, kAllocateOptionReturnNullIfOutOfMemory));
    EXPECT_EQ(a.size(), 1u);
    EXPECT_LT(a.capacity(), wrapping);
    EXPECT_EQ(a[0], 7u);
}

// An array over storage it does not own, whose doubled byte size the allocator refuses: an append
// after that failed grow writes nowhere inside or past the array.
TEST(DynamicArray, AppendsAfterAFailedGrowLeaveTheArrayAsItWas)
{
    // Never read or written: the grow fails before any element is copied.
    uint8_t* const start = reinterpret_cast<uint8_t*>(uintptr_t(1));
    const size_t count = (SIZE_MAX >> 1) - 1;
    dynamic_array<uint8_t> a(kMemDefault);
    a.assign_external(start, start + count);
    uint8_t& spare = a.emplace_back(uint8_t(5));
    EXPECT_EQ(spare, 5u);
    spare = 6;
    EXPECT_EQ(a.size(), count);
    EXPECT_EQ(a.data(), start);
    EXPECT_EQ(a.insert(a.begin(), uint8_t(7)), a.end());
    EXPECT_EQ(a.size(), count);
    a.push_back(8);
    EXPECT_EQ(a.size(), count);
}
