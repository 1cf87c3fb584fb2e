/*
 * Checks that common texts resolve to addresses inside one shared table and that other texts live
 * on the heap, shared between copies. EnsurePool runs the registered initializers, after which
 * FindCommonString can use the pool; passing a null pool takes the path that works without it, and
 * both must agree. The ConstantString tests compare pointers as well as characters, since sharing
 * is what they verify.
 */
#include "Runtime/Core/Modules/RuntimeInitializeAndCleanup.h"
#include <cstring>
#include <string>
#include "Runtime/Transfer/CommonStrings.h"
#include "Runtime/Transfer/ConstantString.h"
#include <gtest/gtest.h>
#include <optional>

namespace
{
void EnsurePool()
{
    RegisterRuntimeInitializeAndCleanup::RunInitializers();
}
}

TEST(CommonStrings, PoolFindsTheTableCopyOfEveryText)
{
    EnsurePool();
    ASSERT_NE(GetCommonStringPool(), nullptr);
    size_t entries = 0;
    for (const auto& bucket : GetCommonStringPool()->buckets)
    {
        entries += bucket.size();
        // A bucket holds no spare memory once the pool is built.
        EXPECT_EQ(bucket.capacity(), bucket.size());
    }
    EXPECT_EQ(entries, size_t(kCommonStringCount));
    EXPECT_EQ(FindCommonString(""), TypeTreeCommonStrings + 1093);
    EXPECT_EQ(FindCommonString("PPtr<Transform>"), TypeTreeCommonStrings + 718);
    EXPECT_EQ(FindCommonString("Int"), nullptr);
    EXPECT_EQ(FindCommonString(nullptr), nullptr);
    // The lookup also works before the pool exists.
    EXPECT_EQ(FindCommonString(nullptr, "Vector3f"), TypeTreeCommonStrings + 997);
    EXPECT_EQ(CommonStringHash(""), 2166136261u);
}

TEST(CommonStrings, TheLookupWithoutAPoolAnswersAsThePoolDoes)
{
    EnsurePool();
    const CommonStringPool* pool = GetCommonStringPool();
    ASSERT_NE(pool, nullptr);
    // The texts lie one after another, each ended by a NUL, so the next one starts at the length
    // plus one.
    for (uint32_t offset = 0; offset < kCommonStringsTableSize; offset += uint32_t(strlen(TypeTreeCommonStrings + offset)) + 1)
    {
        // The copy has another address, so a match must come from comparing characters.
        const std::string copy(TypeTreeCommonStrings + offset);
        EXPECT_EQ(FindCommonString(nullptr, copy.c_str()), FindCommonString(pool, copy.c_str())) << copy;
        EXPECT_EQ(FindCommonString(nullptr, copy.c_str()), TypeTreeCommonStrings + CommonStringOffset(copy.c_str())) << copy;
    }
    // Near misses: another letter case, a cut-off name and a trailing space must not match.
    for (const char* other : {"Int", "m_Nam", "Vector3f ", "m_StateConstantArray"})
        EXPECT_EQ(FindCommonString(nullptr, other), nullptr) << other;
}

TEST(ConstantString, CommonTextsAreSharedWithTheTable)
{
    EnsurePool();
    ConstantString name;
    EXPECT_TRUE(name.IsBuiltIn());
    EXPECT_STREQ(name.c_str(), "");
    name.AssignText("Base");
    EXPECT_EQ(name.c_str(), TypeTreeCommonStrings + 55);
    name.SetEmpty();
    EXPECT_EQ(name.c_str(), TypeTreeCommonStrings + 1093);
    name.Release();
    // SetEmpty leaves the table's empty text, while Release leaves a null pointer.
    EXPECT_EQ(name.c_str(), nullptr);
}

TEST(ConstantString, HeapTextIsSharedByCopiesAndFreedByTheLast)
{
    // A leak or a double free shows in the sanitizer build.
    std::optional<ConstantString> first;
    first.emplace("ninechars", kMemString);
    EXPECT_FALSE(first->IsBuiltIn());
    ConstantString second(*first);
    ConstantString third;
    third = second;
    EXPECT_EQ(second.c_str(), first->c_str());
    EXPECT_EQ(third.c_str(), first->c_str());
    // The text must outlive the first two owners, because third still refers to it.
    first.reset();
    second.Release();
    EXPECT_STREQ(third.c_str(), "ninechars");
    const auto& itself = third; // through a reference, so that no compiler takes it for a slip
    third = itself;
    // The argument points into the string's own buffer, so the old text must not be freed before
    // the new one is taken.
    third.AssignText(third.c_str());
    EXPECT_STREQ(third.c_str(), "ninechars");
}
