/*
 * Checks the blob writer, which lays structures out in one byte array with pointers stored as
 * offsets. The tests go from the low-level calls to whole structures sent through Transfer, and
 * then to the sharing of equal targets. Results are compared as raw bytes and sizes, or by viewing
 * the bytes as the structure itself.
 */
#include "Runtime/Transfer/BlobWrite.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
struct Curve
{
    uint32_t m_Count = 0;
    OffsetPtr<float> m_Keys;
    DECLARE_SERIALIZE(Curve)
};
template<class TransferFunction>
void Curve::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Count);
    transfer.TransferOffsetPtrArray(m_Keys, m_Count, "m_Keys");
}

struct Clip
{
    uint8_t m_Flag = 0;
    double m_Length = 0;
    Curve m_Inline;
    OffsetPtr<Curve> m_Shared;
    OffsetPtr<Curve> m_Missing;
    DECLARE_SERIALIZE(Clip)
};
template<class TransferFunction>
void Clip::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Flag);
    TRANSFER(m_Length);
    TRANSFER(m_Inline);
    TRANSFER(m_Shared);
    TRANSFER(m_Missing);
}

struct Two
{
    OffsetPtr<uint32_t> first;
    OffsetPtr<uint32_t> second;
};

std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& a, size_t from, size_t count)
{
    return std::vector<uint8_t>(a.begin() + from, a.begin() + from + count);
}
}

TEST(BlobWrite, PushAlignsTheMemberAndZeroesThePadding)
{
    dynamic_array<uint8_t> blob;
    blob.resize_initialized(20, 0xEE);
    BlobWrite writer(blob);
    // Position 20 is rounded up to 32 and 12 bytes are added, giving 44. Bytes 20 to 31 are
    // padding, 32 to 43 the member pushed without source data.
    writer.Push(12, nullptr, 16);
    ASSERT_EQ(blob.size(), 44u);
    for (size_t i = 20; i < 44; ++i)
        EXPECT_EQ(blob[i], 0);
}

TEST(BlobWrite, OffsetWidthAndByteOrder)
{
    struct Case { int32_t buildTarget; TransferInstructionFlags flags; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {BlobWrite::kRunningPlayer, 0, {8, 0, 0, 0, 0, 0, 0, 0}},
        {13, 0, {8, 0, 0, 0}},
        {13, kSwapEndianess, {0, 0, 0, 8}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> blob;
        BlobWrite writer(blob, c.flags, c.buildTarget);
        writer.Push(16, nullptr, 16);
        writer.Align(7);
        uint64_t skip = 0;
        writer.TransferBasicData(skip); // the field lies at 8
        BlobWrite::ReduceRecord record;
        // The stored value is the distance from the field to its target, 16 - 8 = 8. It takes
        // eight bytes for the running player and four for target 13, where swapping puts the 8
        // last.
        writer.WriteOffsetPtr(true, &record, 16);
        EXPECT_EQ(record.fieldPosition, 8u);
        EXPECT_EQ(record.targetPosition, 16u);
        EXPECT_EQ(Bytes(blob, 8, c.bytes.size()), c.bytes) << c.buildTarget;
    }
}

TEST(BlobWrite, StructuresBecomePositionIndependentCopies)
{
    float keys[3] = {1.0f, 2.0f, 3.0f};
    Curve shared;
    shared.m_Count = 3;
    shared.m_Keys.Set(keys);
    Clip clip;
    clip.m_Flag = 7;
    clip.m_Length = 2.5;
    clip.m_Inline.m_Count = 2;
    // Starts at the second key, so index 1 of the copy must read 3.0.
    clip.m_Inline.m_Keys.Set(keys + 1);
    clip.m_Shared.Set(&shared);

    dynamic_array<uint8_t> blob;
    BlobWrite writer(blob);
    writer.Transfer(clip, "Base");

    // Copy the bytes anywhere and use them as the structure.
    std::vector<uint64_t> storage(blob.size() / 8 + 1);
    memcpy(storage.data(), blob.data(), blob.size());
    // The 64-bit words of storage keep the copy aligned for its 8-byte members. Its address
    // differs from the blob's, so only offsets relative to their own field still resolve.
    const Clip& copy = *reinterpret_cast<const Clip*>(storage.data());
    EXPECT_EQ(copy.m_Flag, 7);
    EXPECT_EQ(copy.m_Length, 2.5);
    ASSERT_EQ(copy.m_Inline.m_Count, 2u);
    EXPECT_EQ(copy.m_Inline.m_Keys[1], 3.0f);
    ASSERT_FALSE(copy.m_Shared.IsNull());
    EXPECT_EQ(copy.m_Shared->m_Count, 3u);
    EXPECT_EQ(copy.m_Shared->m_Keys[2], 3.0f);
    EXPECT_TRUE(copy.m_Missing.IsNull());
}

TEST(BlobWrite, ReduceCopiesSharesEqualTargets)
{
    // Equal contents at different addresses: sharing has to come from comparing what the pointers
    // lead to, not the source pointers.
    uint32_t a[4] = {1, 2, 3, 4};
    uint32_t b[4] = {1, 2, 3, 4};
    Two two;
    two.first.Set(a);
    two.second.Set(b);
    for (bool reduce : {false, true})
    {
        dynamic_array<uint8_t> blob;
        BlobWrite writer(blob);
        writer.SetReduceCopies(reduce);
        writer.Push(sizeof(Two), &two, alignof(Two));
        writer.TransferOffsetPtrArray(two.first, 4, "first");
        writer.TransferOffsetPtrArray(two.second, 4, "second");
        writer.Pop();
        // Two holds two 8-byte offsets and each array takes 4 * 4 = 16 bytes: 16 + 16 + 16 = 48
        // when kept apart, 16 + 16 = 32 when shared.
        EXPECT_EQ(blob.size(), reduce ? 32u : 48u);
        const Two& copy = *reinterpret_cast<const Two*>(blob.data());
        EXPECT_EQ(copy.second[3], 4u);
        EXPECT_EQ(copy.first.Get() == copy.second.Get(), reduce);
    }
}
