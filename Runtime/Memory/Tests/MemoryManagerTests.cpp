#include "Runtime/Memory/MemoryMacros.h"
#include <gtest/gtest.h>
#include <cstdint>

TEST(MemoryManager, AlignmentsAreAtLeastSixteen)
{
    for (size_t align : {1, 2, 4, 8, 16, 64})
    {
        void* p = TOVAN_MALLOC_ALIGNED(kMemDefault, 24, align);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (align < 16 ? 16 : align), 0u);
        TOVAN_FREE(kMemDefault, p);
    }
}
