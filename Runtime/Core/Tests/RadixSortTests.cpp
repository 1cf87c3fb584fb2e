/*
 * Compares the ranks produced by RadixSort with a standard stable sort and with orders worked out
 * by hand. Ranks are indices into the key array, smallest key first, and a sorter keeps them
 * between calls, so a later sort with the same count refines the earlier order.
 */
#include "Runtime/Core/Utilities/RadixSort.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace
{
template<class Key>
std::vector<uint32_t> StableOrder(const std::vector<Key>& keys)
{
    // Sorts indices instead of keys, so equal keys stay in input order and the result compares
    // directly with the ranks.
    std::vector<uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
    return order;
}

std::vector<uint32_t> Ranks(const RadixSort& sorter, size_t count)
{
    return std::vector<uint32_t>(sorter.GetRanks(), sorter.GetRanks() + count);
}
}

TEST(RadixSort, UnsignedAndSignedOrdersAreStable)
{
    // A fixed seed makes a failing round repeatable.
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round)
    {
        size_t count = 1 + random() % 300;
        std::vector<uint32_t> keys(count);
        // Few distinct values, spread over all four bytes and the sign bit, so ties are common.
        for (uint32_t& k : keys)
            k = (random() % 8) * 0x21436587u;
        // Multiples from 4 up have the sign bit set, for example 4 * 0x21436587 = 0x850D961C, so
        // they come first in the signed order and last in the unsigned one.
        std::vector<int32_t> signedKeys(keys.begin(), keys.end());

        RadixSort unsignedSorter, signedSorter;
        EXPECT_EQ(Ranks(unsignedSorter.Sort(keys.data(), uint32_t(count), false), count), StableOrder(keys));
        EXPECT_EQ(Ranks(signedSorter.Sort(keys.data(), uint32_t(count), true), count), StableOrder(signedKeys));
    }
}

TEST(RadixSort, ChainedCallsSortByTheLastKeyFirst)
{
    const uint32_t primary[] = {2, 1, 2, 1, 0, 2};
    const uint32_t secondary[] = {5, 9, 1, 3, 7, 1};
    RadixSort sorter;
    // The secondary sort gives 2, 5, 3, 0, 4, 1. The stable primary sort then groups these into 4
    // for key 0, 3 and 1 for key 1, and 2, 5 and 0 for key 2.
    sorter.Sort(secondary, 6, true).Sort(primary, 6, true);
    EXPECT_EQ(Ranks(sorter, 6), (std::vector<uint32_t>{4, 3, 1, 2, 5, 0}));
}

TEST(RadixSort, AnotherKeyCountStartsFromTheInputOrder)
{
    RadixSort sorter;
    const uint32_t many[] = {9, 8, 7, 6, 5, 4, 3, 2};
    // Leaves ranks 7 to 0 in the sorter. Reusing them for three keys would index past the end of
    // few.
    sorter.Sort(many, 8, false);
    const uint32_t few[] = {1, 0, 2};
    EXPECT_EQ(Ranks(sorter.Sort(few, 3, false), 3), (std::vector<uint32_t>{1, 0, 2}));
}

TEST(RadixSort, FloatsInNumericOrder)
{
    // Negative floats have bit patterns that grow with magnitude, so ordering the raw bits would
    // reverse them; several rows are therefore wholly or partly negative.
    const std::vector<float> cases[] = {
        {3.5f, -1.0f, 0.0f, -7.25f, 2.0f, -0.5f, 1e-30f, -1e30f, 100.0f},
        {-1.0f, -2.0f, -3.0f, -4.0f}, // all negative with one top byte
        {-4.0f, -3.0f, -2.0f, -1.0f},
        {1.0f, 2.0f, 3.0f},
        {-std::numeric_limits<float>::infinity(), 5.0f, std::numeric_limits<float>::infinity(), -5.0f},
    };
    for (const std::vector<float>& keys : cases)
    {
        RadixSort sorter;
        sorter.SortFloats(keys.data(), uint32_t(keys.size()));
        std::vector<float> sorted;
        for (uint32_t i : Ranks(sorter, keys.size()))
            sorted.push_back(keys[i]);
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
        // Sorted output alone would also accept a repeated index, so this checks that no key was
        // lost or doubled.
        EXPECT_TRUE(std::is_permutation(sorted.begin(), sorted.end(), keys.begin()));
    }
}
