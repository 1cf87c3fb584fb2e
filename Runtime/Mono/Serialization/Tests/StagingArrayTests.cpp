/*
 * Checks how staging arrays and vectors change size: which elements survive, what new ones hold,
 * and how much storage is left. The helpers fill a container with known values and a known
 * capacity, so that kept, new and moved elements can be told apart after the resize.
 */
#include <gtest/gtest.h>
#include "Runtime/Mono/Serialization/StagingArrays.h"

namespace
{
// One resize: the state before it, the requested size, whether growth has to be exact, and the
// capacity expected afterwards.
struct StagingCase
{
    size_t startSize;
    size_t startCapacity;
    int64_t n;
    bool exact;
    size_t capacity;
};

// Numbers the elements from 1, so a kept element cannot be mistaken for a new one, which is 0.
// Reserving first fixes the capacity, provided that it is not below the size.
dynamic_array<int32_t> StagingWith(size_t size, size_t capacity)
{
    dynamic_array<int32_t> array(kMemTempAlloc);
    array.reserve(capacity);
    for (size_t i = 0; i < size; ++i)
        array.push_back(int32_t(i + 1));
    return array;
}
}

TEST(StagingArray, ResizeInitializedGrowsExactlyOrByDoubling)
{
    const StagingCase cases[] = {
        { 3, 3, 5, true, 5 },   // exact growth has no slack
        { 5, 5, 2, true, 5 },   // shrinking keeps the storage
        { 4, 4, 5, false, 8 },  // doubling the room
        { 4, 4, 9, false, 9 },  // more than twice the room: n
        { 0, 0, 0, true, 0 },   // nothing to allocate
    };
    for (const StagingCase& c : cases)
    {
        dynamic_array<int32_t> array = StagingWith(c.startSize, c.startCapacity);
        // Without exact growth the new capacity is the larger of twice the old one and n: 4 gives
        // 8 for n = 5, but 9 for n = 9.
        ResizeInitialized(array, c.n, c.exact);
        EXPECT_EQ(array.size(), size_t(c.n));
        EXPECT_EQ(array.capacity(), c.capacity) << c.startSize << " -> " << c.n;
        for (size_t i = 0; i < std::min(c.startSize, size_t(c.n)); ++i)
            EXPECT_EQ(array[i], int32_t(i + 1));
        for (size_t i = c.startSize; i < size_t(c.n); ++i)
            EXPECT_EQ(array[i], 0);
    }
}

TEST(StagingArray, GrowingForeignStorageCopiesItAndLeavesItAlone)
{
    int32_t foreign[3] = { 7, 8, 9 };
    dynamic_array<int32_t> array(kMemTempAlloc);
    // The array now uses memory on the stack that it does not own. Growing has to move it to
    // storage of its own without freeing or changing the old block.
    array.assign_external(foreign, foreign + 3);
    ResizeInitialized(array, 5, true);
    EXPECT_TRUE(array.owns_data());
    EXPECT_NE(array.data(), foreign);
    EXPECT_EQ(array.capacity(), 5u);
    EXPECT_EQ(array[0], 7);
    EXPECT_EQ(array[2], 9);
    EXPECT_EQ(array[4], 0);
    EXPECT_EQ(foreign[0], 7);
    EXPECT_EQ(foreign[2], 9);
}

namespace
{
// Counts its live objects, so that an element left undestroyed or destroyed twice shows up in the
// total. A new element holds -1, which no element filled by CountedVector has.
struct CountedElement
{
    static int live;
    int value = -1;
    CountedElement() { ++live; }
    CountedElement(const CountedElement& other) : value(other.value) { ++live; }
    ~CountedElement() { --live; }
};
int CountedElement::live = 0;

StagingVector<CountedElement> CountedVector(size_t size, size_t capacity)
{
    StagingVector<CountedElement> vector;
    vector.reserve(capacity);
    vector.resize(size);
    for (size_t i = 0; i < size; ++i)
        vector[i].value = int(i);
    return vector;
}
}

TEST(StagingArray, VectorResizeExactLeavesNoSlack)
{
    struct Case
    {
        size_t size;
        size_t capacity;
        uint32_t n;
        size_t expectedCapacity;
    };
    const Case cases[] = {
        { 2, 4, 3, 3 },   // a new block of exactly 3
        { 2, 3, 3, 3 },   // appended in place
        { 4, 8, 4, 8 },   // same size: nothing changes
        { 4, 8, 0, 0 },   // emptied, no storage
    };
    for (const Case& c : cases)
    {
        {
            StagingVector<CountedElement> vector = CountedVector(c.size, c.capacity);
            const CountedElement* before = vector.data();
            VectorResizeExact(vector, c.n);
            EXPECT_EQ(vector.size(), c.n);
            EXPECT_EQ(vector.capacity(), c.expectedCapacity) << c.size << " -> " << c.n;
            // The one case that grows within its capacity. The elements must stay where they are,
            // so the data pointer may not change.
            if (c.size == 2 && c.capacity == 3)
            {
                EXPECT_EQ(vector.data(), before);
            }
            for (size_t i = 0; i < std::min<size_t>(c.size, c.n); ++i)
                EXPECT_EQ(vector[i].value, int(i));
            for (size_t i = c.size; i < c.n; ++i)
                EXPECT_EQ(vector[i].value, -1);
            // After a move to a new block the old elements must be gone, so just the n current
            // ones are alive.
            EXPECT_EQ(CountedElement::live, int(c.n));
        }
        // Checked outside the inner block, once the vector has been destroyed. It also makes sure
        // that the next case starts from 0.
        EXPECT_EQ(CountedElement::live, 0);
    }
}
