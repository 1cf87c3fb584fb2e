// Arrays of records: after the first element the streamed reader reads elements through a window
// over the locked block and falls back to the full reader near block ends or when an element reads
// differently. These tests read arrays across many small blocks, each block in its own allocation,
// so that a read past a block's end is a read past an allocation in the sanitizer build.
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/StreamingInfo.h"
#include "Runtime/Testing/Transfer/TransferTestRecords.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using namespace transfertests;

namespace
{
// Its stored size depends on a value it reads: 4 bytes when kind is 0, 12 otherwise.
struct Tagged
{
    int32_t kind = 0;
    int64_t extra = 0;
    DECLARE_SERIALIZE_NO_PPTR(Tagged)
    bool operator==(const Tagged& o) const { return kind == o.kind && (kind == 0 || extra == o.extra); }
};
template<class TransferFunction>
void Tagged::Transfer(TransferFunction& transfer)
{
    TRANSFER(kind);
    if (kind != 0)
        TRANSFER(extra);
}

// Every basic width, a normalised bool and alignment in the middle.
struct Mixed
{
    bool flag = false;
    int16_t small = 0;
    int64_t big = 0;
    double real = 0;
    DECLARE_SERIALIZE_NO_PPTR(Mixed)
    bool operator==(const Mixed& o) const { return flag == o.flag && small == o.small && big == o.big && real == o.real; }
};
template<class TransferFunction>
void Mixed::Transfer(TransferFunction& transfer)
{
    TRANSFER(flag);
    TRANSFER_WITH_FLAGS(small, kAlignBytesFlag);
    TRANSFER(big);
    TRANSFER(real);
}

bool operator==(const StreamingInfo& a, const StreamingInfo& b)
{
    return a.offset == b.offset && a.size == b.size && a.path == b.path;
}

template<class T>
dynamic_array<uint8_t> WriteArray(dynamic_array<T>& values, bool swap)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(0, swap);
    transfer.GetCachedWriter().InitWrite(target);
    transfer.Transfer(values, "m_Values");
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// The bytes cut into blocks of one size, each in an allocation of exactly its length.
class SplitSource
{
public:
    SplitSource(const dynamic_array<uint8_t>& bytes, size_t blockSize)
    {
        for (size_t at = 0; at < bytes.size(); at += blockSize)
        {
            size_t length = std::min(blockSize, bytes.size() - at);
            m_Blocks.emplace_back(new uint8_t[length]);
            memcpy(m_Blocks.back().get(), bytes.data() + at, length);
            m_Pointers.push_back(m_Blocks.back().get());
        }
        m_Source = std::make_unique<MemoryCacheReader>(m_Pointers.data(), int32_t(bytes.size()), blockSize);
    }
    CacheReaderBase& Get() { return *m_Source; }

private:
    std::vector<std::unique_ptr<uint8_t[]>> m_Blocks;
    std::vector<uint8_t*> m_Pointers;
    std::unique_ptr<MemoryCacheReader> m_Source;
};

template<class T>
bool ReadArray(CacheReaderBase& source, uint64_t rangeSize, bool swap, dynamic_array<T>& values)
{
    StreamedBinaryRead transfer(0, kMemString, swap);
    transfer.GetCachedReader().InitRead(source, 0, rangeSize);
    transfer.Transfer(values, "m_Values");
    transfer.GetCachedReader().End();
    return !transfer.HasReadError();
}

template<class T>
void ExpectArraysEqual(const dynamic_array<T>& a, const dynamic_array<T>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_TRUE(a[i] == b[i]) << "element " << i;
}

dynamic_array<Keyframe> MakeKeyframes(int count)
{
    dynamic_array<Keyframe> values;
    for (int i = 0; i < count; ++i)
        values.push_back(Keyframe{uint8_t(i), float(i) * 0.5f, -float(i)});
    return values;
}

// Starts with a short element, then mixes short and long ones.
dynamic_array<Tagged> MakeTagged(int count)
{
    dynamic_array<Tagged> values;
    for (int i = 0; i < count; ++i)
        values.push_back(i % 3 == 0 ? Tagged{0, 0} : Tagged{i, int64_t(i) << 40});
    return values;
}

dynamic_array<Mixed> MakeMixed(int count)
{
    dynamic_array<Mixed> values;
    for (int i = 0; i < count; ++i)
        values.push_back(Mixed{i % 2 == 0, int16_t(-i), int64_t(i) * 0x10000000001LL, i / 7.0});
    return values;
}

dynamic_array<StreamingInfo> MakeStreamingInfos(int count)
{
    dynamic_array<StreamingInfo> values;
    for (int i = 0; i < count; ++i)
    {
        StreamingInfo info;
        info.offset = uint32_t(i);
        info.size = uint32_t(i * 3);
        info.path = core::string("path", size_t(i % 5));
        values.push_back(info);
    }
    return values;
}

dynamic_array<int32_t> MakeInts(int count)
{
    dynamic_array<int32_t> values;
    for (int i = 0; i < count; ++i)
        values.push_back(int32_t(uint32_t(i) * 0x01020304u));
    return values;
}
}

TEST(StreamedBinaryArrays, RecordArraysReadBackEqualAcrossBlocksInBothByteOrders)
{
    auto check = [](auto values, const char* what)
    {
        for (bool swap : {false, true})
        {
            dynamic_array<uint8_t> bytes = WriteArray(values, swap);
            for (size_t blockSize : {16u, 20u, 256u, 4096u})
            {
                SCOPED_TRACE(::testing::Message() << what << (swap ? " swapped" : " native") << ", blocks of " << blockSize);
                SplitSource source(bytes, blockSize);
                decltype(values) back;
                EXPECT_TRUE(ReadArray(source.Get(), bytes.size(), swap, back));
                ExpectArraysEqual(back, values);
            }
        }
    };
    check(MakeKeyframes(300), "keyframes");
    check(MakeTagged(300), "records of two sizes");
    check(MakeMixed(300), "every basic width");
    check(MakeStreamingInfos(60), "records holding strings");
    check(MakeInts(300), "basic values");
}

// The object's range ends inside the array while the source holds the rest: the read stops at the
// range end with the corruption message, whatever block the window is in.
TEST(StreamedBinaryArrays, ARangeEndingInsideTheArrayFailsThereEvenWhenTheSourceGoesOn)
{
    auto check = [](auto values, const char* what)
    {
        dynamic_array<uint8_t> bytes = WriteArray(values, false);
        for (size_t blockSize : {16u, 20u, 256u, 4096u})
            for (uint64_t cut : {1u, 3u, 4u, 9u, 13u})
            {
                SCOPED_TRACE(::testing::Message() << what << ", blocks of " << blockSize << ", " << cut << " bytes short");
                SplitSource source(bytes, blockSize);
                LogCapture log;
                decltype(values) back;
                EXPECT_FALSE(ReadArray(source.Get(), bytes.size() - cut, false, back));
                EXPECT_EQ(log.Count("corrupted"), 1u) << log.All();
            }
    };
    check(MakeKeyframes(200), "keyframes");
    check(MakeTagged(200), "records of two sizes");
    check(MakeMixed(200), "every basic width");
}

TEST(StreamedBinaryArrays, EveryTruncationOfARecordArrayFailsCleanly)
{
    auto check = [](auto values, const char* what)
    {
        dynamic_array<uint8_t> bytes = WriteArray(values, false);
        for (size_t length = 1; length < bytes.size(); ++length) // a block list has at least one block
        {
            dynamic_array<uint8_t> cut;
            cut.assign(bytes.begin(), bytes.begin() + length);
            SplitSource source(cut, 20);
            LogCapture log;
            decltype(values) back;
            EXPECT_FALSE(ReadArray(source.Get(), cut.size(), false, back)) << what << ", length " << length;
        }
    };
    check(MakeKeyframes(30), "keyframes");
    check(MakeTagged(30), "records of two sizes");
    check(MakeMixed(20), "every basic width");
}
