/*
 * Tests the byte stores behind in-memory files, one made of fixed-size blocks and one contiguous,
 * through their common interface. Writes and size changes go in and ReadAll compares the whole
 * content afterwards. The stores are reference counted, so each test ends by calling Release on
 * what it created or cloned.
 */
#include "Runtime/Files/MemoryFileData.h"
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The string starts out as question marks, so a byte that Read counts but does not fill shows up
// in the comparison.
std::string ReadAll(MemoryFileData& data)
{
    std::string bytes(data.GetSize(), '?');
    EXPECT_EQ(data.Read(0, bytes.size(), &bytes[0]), bytes.size());
    return bytes;
}
}

// With blocks of 8, the write at 6 covers the end of block 0 and the start of block 1, and the
// write at 20 falls in block 2. The gap from 10 to 19 must read as zero.
TEST(MemoryFileData, BlocksSpanBoundariesAndUnwrittenBlocksReadAsZero)
{
    MemoryFileData* data = TOVAN_NEW(MemoryFileDataBlocks, kMemFile)(kMemFile, 8);
    EXPECT_EQ(data->Write(6, 4, "abcd"), 4u);
    EXPECT_EQ(data->Write(20, 2, "yz"), 2u);
    EXPECT_EQ(data->GetSize(), 22u);
    EXPECT_EQ(ReadAll(*data), std::string("\0\0\0\0\0\0abcd\0\0\0\0\0\0\0\0\0\0yz", 22));
    char buffer[8];
    EXPECT_EQ(data->Read(20, 8, buffer), 2u);
    EXPECT_EQ(data->Read(22, 8, buffer), 0u);
    // The end of this write wraps round: UINT64_MAX - 1 + 4 gives 2, which would look like a
    // small, valid end. It must store nothing.
    EXPECT_EQ(data->Write(UINT64_MAX - 1, 4, "wrap"), 0u);
    data->Release();
}

// Bytes 3 to 11 held letters before the shrink and must read as zero once the size grows again.
// The write at 14 then grows the store by itself and must leave 12 and 13 zero.
TEST(MemoryFileData, ShrinkingThenGrowingNeverShowsOldBytes)
{
    MemoryFileData* kinds[] = {
        TOVAN_NEW(MemoryFileDataBlocks, kMemFile)(kMemFile, 8),
        TOVAN_NEW(MemoryFileDataContiguous, kMemFile)(kMemFile, nullptr, 0, true),
    };
    for (MemoryFileData* data : kinds)
    {
        data->Write(0, 12, "abcdefghijkl");
        data->SetSize(3);
        data->SetSize(12);
        EXPECT_EQ(ReadAll(*data), std::string("abc\0\0\0\0\0\0\0\0\0", 12));
        data->Write(14, 1, "z");
        EXPECT_EQ(ReadAll(*data), std::string("abc\0\0\0\0\0\0\0\0\0\0\0z", 15));
        data->Release();
    }
}

TEST(MemoryFileData, ClonesAreIndependent)
{
    MemoryFileData* data = TOVAN_NEW(MemoryFileDataBlocks, kMemFile)(kMemFile, 4);
    data->Write(0, 6, "source");
    MemoryFileData* copy = data->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetReferenceCount(), 1);
    copy->Write(0, 1, "S");
    EXPECT_EQ(ReadAll(*data), "source");
    EXPECT_EQ(ReadAll(*copy), "Source");
    copy->Release();
    data->Release();
}

// The store is told of 4 bytes while the array has 8, so "efg" behind them acts as a guard. Of the
// 5 bytes written at offset 2 only 2 fit, and the returned count says so.
TEST(MemoryFileData, CallerStorageIsNeverWrittenPastItsEnd)
{
    char storage[8] = "abcdefg";
    MemoryFileData* data = TOVAN_NEW(MemoryFileDataContiguous, kMemFile)(kMemFile, storage, 4, false);
    EXPECT_EQ(data->Write(2, 5, "XYZUV"), 2u);
    EXPECT_STREQ(storage, "abXYefg");
    EXPECT_EQ(data->Write(4, 1, "!"), 0u);
    // Growing moves the contents into owned storage; the caller's bytes stay as they were.
    data->SetSize(6);
    EXPECT_EQ(data->Write(4, 2, "12"), 2u);
    EXPECT_EQ(ReadAll(*data), "abXY12");
    EXPECT_STREQ(storage, "abXYefg");
    data->Release();
}

// An empty store has nothing to lock and gives null. The 10 bytes lie in three blocks of 4, yet
// Lock must present them as one run, and its pointer goes back to Unlock.
TEST(MemoryFileData, LockGivesContiguousBytes)
{
    MemoryFileData* data = TOVAN_NEW(MemoryFileDataBlocks, kMemFile)(kMemFile, 4);
    EXPECT_EQ(data->Lock(), nullptr);
    data->Write(0, 10, "0123456789");
    void* bytes = data->Lock();
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(static_cast<char*>(bytes), 10), "0123456789");
    data->Unlock(bytes);
    data->Release();
}
