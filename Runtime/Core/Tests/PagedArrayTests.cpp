/*
 * Fills a paged list past several page boundaries, one item and then two at a time, and checks
 * that collapsing it yields a single array in insertion order.
 */
#include "Runtime/Core/Containers/PagedArray.h"
#include <gtest/gtest.h>

TEST(PagedArray, CollapseJoinsEveryPageInOrder)
{
    PagedArray list(16, kMemDefault); // pages of 4, 8, 16 ... items
    // An empty list collapses to null instead of an empty array.
    EXPECT_EQ(list.Collapse(), nullptr);
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_TRUE(list.Append(i));
    const uint32_t more[] = {500, 501};
    ASSERT_TRUE(list.Append(more, 2));
    EXPECT_EQ(list.GetCount(), 102u);
    const uint32_t* items = list.Collapse();
    ASSERT_NE(items, nullptr);
    for (uint32_t i = 0; i < 100; ++i)
        ASSERT_EQ(items[i], i);
    EXPECT_EQ(items[101], 501u);
    // A second collapse replaces the first array.
    ASSERT_TRUE(list.Append(7));
    EXPECT_EQ(list.Collapse()[102], 7u);
}
