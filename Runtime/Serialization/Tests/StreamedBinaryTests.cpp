/*
 * Checks the streamed binary format by writing objects to a byte array, comparing the bytes with
 * hand-written ones and reading them back into fresh objects. Most tests go through a write helper
 * and a read helper that must be given the same flags and byte order, since the stream itself is
 * read without a type tree. The fixture owns the objects it makes and destroys them after each
 * test. Later tests feed in damaged counts and shortened data, and expect the read to report
 * failure.
 */
#include "Runtime/Objects/ObjectModelHooks.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include "Runtime/Transfer/StreamingInfo.h"
#include "Runtime/Testing/Serialization/SerializationTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include <gtest/gtest.h>
#include <vector>

using namespace serializationtests;

namespace
{
// Turns the engine array into a std::vector, so that results can be compared with the expected
// byte lists in one check.
std::vector<uint8_t> ToVector(const dynamic_array<uint8_t>& bytes)
{
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

dynamic_array<uint8_t> FromVector(const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> out;
    for (uint8_t b : bytes)
        out.push_back(b);
    return out;
}

dynamic_array<uint8_t> WriteStreamed(Object& object, TransferInstructionFlags flags, bool swap)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(flags, swap);
    transfer.GetCachedWriter().InitWrite(target);
    object.TransferStreamedWrite(transfer);
    // Writing must be completed before the bytes are used, as the transfer goes through a cached
    // writer.
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

// Returns false when the transfer recorded a read error. The object may then hold partly read
// values, so callers should compare fields only after a successful read.
bool ReadStreamed(Object& object, const dynamic_array<uint8_t>& bytes, TransferInstructionFlags flags, bool swap)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(flags, object.GetMemoryLabel(), swap);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    object.TransferStreamedRead(transfer);
    transfer.GetCachedReader().End();
    return !transfer.HasReadError();
}

// A file-relative mapping for references: instance id 2k <-> (file 1, path id k).
InstanceID LocalToId(int32_t fileID, int64_t pathID) { return fileID == 1 ? InstanceID(pathID * 2) : kInstanceIDNone; }
// Id 84 becomes file 1, path id 42, and LocalToId turns that back into 84. Halving drops the
// lowest bit, so an odd id such as 85 would come back as 84; test references need even ids.
void IdToLocal(InstanceID id, int32_t* fileID, int64_t* pathID)
{
    *fileID = 1;
    *pathID = id / 2;
}

// Installs the mapping for as long as the object lives. The hooks are global, and the destructor
// sets them to null instead of restoring earlier values, so two of these must not overlap.
struct FileReferenceHooks
{
    FileReferenceHooks()
    {
        PersistentManagerHooks& hooks = GetPersistentManagerHooks();
        hooks.localReferenceToInstanceID = &LocalToId;
        hooks.instanceIDToLocalReference = &IdToLocal;
    }
    ~FileReferenceHooks()
    {
        PersistentManagerHooks& hooks = GetPersistentManagerHooks();
        hooks.localReferenceToInstanceID = nullptr;
        hooks.instanceIDToLocalReference = nullptr;
    }
};

class StreamedBinary : public ::testing::Test
{
protected:
    void SetUp() override { EnsureSerializationTestEnvironment(); }
    // Creates an object and records it for TearDown, so tests must not destroy it themselves.
    template<class T>
    T* Make()
    {
        T* object = NewObject<T>();
        m_Objects.push_back(object);
        return object;
    }
    void TearDown() override
    {
        for (Object* o : m_Objects)
            DestroySingleObject(o);
    }
    // The values exercise the layout: a five-character string needs padding, the bytes of m_B all
    // differ so that swapping shows, and the even reference id survives the file mapping.
    TransferSample* MakeSample()
    {
        TransferSample* s = Make<TransferSample>();
        s->m_A = 1;
        s->m_B = 0x12345678;
        s->m_S = "abcde";
        s->m_V.push_back(1);
        s->m_V.push_back(2);
        s->m_P = PPtr<Object>::FromInstanceID(84);
        return s;
    }
    // The objects made by the current test, destroyed in TearDown.
    std::vector<Object*> m_Objects;
};

void ExpectSamplesEqual(const TransferSample& a, const TransferSample& b)
{
    EXPECT_EQ(a.m_A, b.m_A);
    EXPECT_EQ(a.m_B, b.m_B);
    EXPECT_STREQ(a.m_S.c_str(), b.m_S.c_str());
    // A fatal check, so the loop below cannot index past the end of the shorter array. It leaves
    // just this helper; the calling test goes on.
    ASSERT_EQ(a.m_V.size(), b.m_V.size());
    for (size_t i = 0; i < a.m_V.size(); ++i)
        EXPECT_EQ(a.m_V[i], b.m_V[i]);
    EXPECT_EQ(a.m_P, b.m_P);
}
}

TEST_F(StreamedBinary, SampleWritesTheDocumentedBytesAndReadsBack)
{
    // Must stay alive across both the write and the read, as each direction uses one of the two
    // hooks.
    FileReferenceHooks hooks;
    TransferSample* sample = MakeSample();
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*sample, bytes, kReadWriteFromSerializedFile);
    const std::vector<uint8_t> expected = {
        0x01, 0x00, 0x00, 0x00,                                                 // a, aligned
        0x78, 0x56, 0x34, 0x12,                                                 // b
        0x05, 0x00, 0x00, 0x00, 'a', 'b', 'c', 'd', 'e', 0x00, 0x00, 0x00,      // "abcde", aligned
        0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, // {1, 2}
        0x01, 0x00, 0x00, 0x00, 42, 0, 0, 0, 0, 0, 0, 0,                        // file 1, path id 42
    };
    EXPECT_EQ(ToVector(bytes), expected);

    TransferSample* copy = Make<TransferSample>();
    EXPECT_TRUE(ReadObjectFromByteArray(*copy, bytes, kReadWriteFromSerializedFile));
    ExpectSamplesEqual(*sample, *copy);
}

TEST_F(StreamedBinary, MemoryFormStoresTheInstanceIdAndAZeroPathId)
{
    // No mapping is installed and no flags are passed, so the reference is stored as the instance
    // id itself.
    TransferSample* sample = MakeSample();
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*sample, bytes);
    ASSERT_EQ(bytes.size(), 44u);
    // The reference starts at 32, after 4 bytes for a, 4 for b, 12 for the padded string and 12
    // for the array. It takes the last 12 of the 44 bytes: a four-byte id of 84 and an eight-byte
    // zero.
    const std::vector<uint8_t> tail(bytes.begin() + 32, bytes.end());
    EXPECT_EQ(tail, (std::vector<uint8_t>{84, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    TransferSample* copy = Make<TransferSample>();
    EXPECT_TRUE(ReadObjectFromByteArray(*copy, bytes));
    ExpectSamplesEqual(*sample, *copy);
}

TEST_F(StreamedBinary, ByteSwappedFormReversesEveryValueAndReadsBackEqual)
{
    TransferSample* sample = MakeSample();
    dynamic_array<uint8_t> bytes = WriteStreamed(*sample, 0, true);
    ASSERT_EQ(bytes.size(), 44u);
    // This range covers m_B and the string length: 0x12345678 now has its highest byte first, and
    // the length 5 sits in the last byte of its four.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 4, bytes.begin() + 12), (std::vector<uint8_t>{0x12, 0x34, 0x56, 0x78, 0, 0, 0, 5}));
    TransferSample* copy = Make<TransferSample>();
    EXPECT_TRUE(ReadStreamed(*copy, bytes, 0, true));
    ExpectSamplesEqual(*sample, *copy);
}

TEST_F(StreamedBinary, ContainersRecordsEnumsAndBlobsRoundTripInBothByteOrders)
{
    ContainerSample* sample = Make<ContainerSample>();
    sample->m_Name.AssignText("a name that is not common");
    sample->m_Mode = SampleMode::kSecond;
    // Point 99 is therefore (99, 198, -99), which is the one checked after reading.
    for (int i = 0; i < 100; ++i)
        sample->m_Points.push_back(Point3{float(i), float(i) * 2, -float(i)});
    // The first members go 3, then 1, so the check of the second key also shows that the stored
    // order is kept.
    sample->m_Keys.push_back(Keyframe{3, 0.5f, 1.5f});
    sample->m_Keys.push_back(Keyframe{1, 2.5f, -1.0f});
    // An empty string followed by a long one: the reader must take no characters for the first and
    // still find the start of the second.
    sample->m_Names.push_back(core::string(""));
    sample->m_Names.push_back(core::string("a string long enough for the heap"));
    sample->m_Table[core::string("one")] = 1;
    sample->m_Table[core::string("two")] = 2;
    sample->m_Layers = {5, 3, 9};
    sample->m_Pair = {int16_t(-7), 0.25};
    // The cast keeps the low byte, so the pattern wraps: i = 37 gives 259, stored as 3.
    for (int i = 0; i < 1000; ++i)
        sample->m_Blob.push_back(uint8_t(i * 7));
    // Outside the 32-bit range, so a loss of the upper half would show.
    sample->m_Big = -1234567890123LL;
    sample->m_Flag = true;

    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "swapped" : "native");
        dynamic_array<uint8_t> bytes = WriteStreamed(*sample, 0, swap);
        ContainerSample* copy = Make<ContainerSample>();
        EXPECT_TRUE(ReadStreamed(*copy, bytes, 0, swap));
        EXPECT_STREQ(copy->m_Name.c_str(), "a name that is not common");
        EXPECT_EQ(copy->m_Mode, SampleMode::kSecond);
        ASSERT_EQ(copy->m_Points.size(), 100u);
        EXPECT_EQ(copy->m_Points[99], (Point3{99, 198, -99}));
        ASSERT_EQ(copy->m_Keys.size(), 2u);
        EXPECT_EQ(copy->m_Keys[1], (Keyframe{1, 2.5f, -1.0f}));
        ASSERT_EQ(copy->m_Names.size(), 2u);
        EXPECT_STREQ(copy->m_Names[1].c_str(), "a string long enough for the heap");
        EXPECT_EQ(copy->m_Table, sample->m_Table);
        EXPECT_EQ(copy->m_Layers, sample->m_Layers);
        EXPECT_EQ(copy->m_Pair, sample->m_Pair);
        EXPECT_EQ(std::vector<uint8_t>(copy->m_Blob.begin(), copy->m_Blob.end()), std::vector<uint8_t>(sample->m_Blob.begin(), sample->m_Blob.end()));
        EXPECT_EQ(copy->m_Big, sample->m_Big);
        EXPECT_TRUE(copy->m_Flag);
        // Written data ends aligned, so the next object starts on a multiple of 4.
        EXPECT_EQ(bytes.size() % 4, 0u);
    }
}

TEST_F(StreamedBinary, StringsAreLengthCharactersAndAlignment)
{
    // The padding depends on the length: "abcde" takes 4 + 5 = 9 bytes and is padded to 12, while
    // "abcd" ends at 8 and gets none.
    struct Case { const char* text; std::vector<uint8_t> bytes; };
    const Case cases[] = {
        {"", {0, 0, 0, 0}},
        {"abcde", {5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}},
        {"abcd", {4, 0, 0, 0, 'a', 'b', 'c', 'd'}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes;
        ByteArrayCacheWriter target(bytes);
        StreamedBinaryWrite transfer;
        transfer.GetCachedWriter().InitWrite(target);
        core::string text(c.text);
        transfer.Transfer(text, "m_Text");
        EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
        EXPECT_EQ(ToVector(bytes), c.bytes) << c.text;
    }
}

// The numbers and the string length are swapped, but the characters are not. The 14 bytes (4 + 4 +
// 4 + 2) are padded to 16.
TEST_F(StreamedBinary, SwappedStreamingInfoMatchesTheDocumentedBytes)
{
    StreamingInfo info;
    info.offset = 1;
    info.size = 2;
    info.path = "ab";
    dynamic_array<uint8_t> bytes;
    {
        ByteArrayCacheWriter target(bytes);
        StreamedBinaryWrite transfer(0, true);
        transfer.GetCachedWriter().InitWrite(target);
        transfer.Transfer(info, "m_StreamData");
        EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    }
    EXPECT_EQ(ToVector(bytes), (std::vector<uint8_t>{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 'a', 'b', 0, 0}));

    StreamingInfo back;
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(0, kMemString, true);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    transfer.Transfer(back, "m_StreamData");
    // End returns the final position; 16 shows that the padding after the path was consumed as
    // well.
    EXPECT_EQ(transfer.GetCachedReader().End(), 16u);
    EXPECT_EQ(back.offset, 1u);
    EXPECT_EQ(back.size, 2u);
    EXPECT_STREQ(back.path.c_str(), "ab");
}

TEST_F(StreamedBinary, TypelessDataWithCountZeroOrNoBuffer)
{
    // count 0: nothing read, nothing moves; null buffer: the bytes are skipped, then aligned.
    dynamic_array<uint8_t> bytes = FromVector({0, 0, 0, 0, 3, 0, 0, 0, 9, 9, 9, 0, 0x2A, 0, 0, 0});
    // The data holds a count of 0 at offset 0, a count of 3 at 4, three bytes from 8, one padding
    // byte at 11 and the int 42 at 12.
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer;
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    // Starts at 99 so that the 0 below must have been read from the data.
    uint32_t count = 99;
    transfer.TransferTypeless(&count, "image data");
    EXPECT_EQ(count, 0u);
    transfer.TransferTypelessData(0, nullptr);
    EXPECT_EQ(transfer.GetCachedReader().GetAbsolutePosition(), 4u);
    transfer.TransferTypeless(&count, "image data");
    EXPECT_EQ(count, 3u);
    // Skips three bytes from 8 to 11, then aligns to 12. If either step were missed, the int read
    // next would not be 42.
    transfer.TransferTypelessData(count, nullptr);
    EXPECT_EQ(transfer.GetCachedReader().GetAbsolutePosition(), 12u);
    int32_t after = 0;
    transfer.Transfer(after, "after");
    EXPECT_EQ(after, 42);
    EXPECT_EQ(transfer.GetCachedReader().End(), 16u);
    EXPECT_FALSE(transfer.HasReadError());
}

// Hostile counts: each must give an error and a failed read, never a large allocation.
TEST_F(StreamedBinary, CountsLargerThanTheDataLeftFailTheReadBeforeAllocating)
{
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    // Valid values for the first two fields, so each failure comes from the tail added after them.
    const std::vector<uint8_t> head = {1, 0, 0, 0, 7, 0, 0, 0};
    auto with = [&](std::vector<uint8_t> tail) { std::vector<uint8_t> v = head; v.insert(v.end(), tail.begin(), tail.end()); return v; };
    // The array cases begin with a zero string length to reach the count. With "one too many", the
    // three elements need 12 bytes and 20 are left, so the count itself fits; but the third
    // element takes four bytes of the reference, which then has 8 of the 12 it needs.
    const Case cases[] = {
        {"huge string length", with({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'})},
        {"negative string length", with({0xFE, 0xFF, 0xFF, 0xFF})},
        {"huge array count", with({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0, 0, 0})},
        {"array count one too many", with({0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"negative array count", with({0, 0, 0, 0, 0x00, 0x00, 0x00, 0x80})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        TransferSample* copy = Make<TransferSample>();
        EXPECT_FALSE(ReadObjectFromByteArray(*copy, FromVector(c.bytes)));
        EXPECT_TRUE(log.Contains("corrupted")) << log.All();
        // A loose limit: a few elements may have been read before the failure, but the sizes must
        // not follow the claimed counts.
        EXPECT_LT(copy->m_S.size(), 100u);
        EXPECT_LT(copy->m_V.size(), 100u);
    }
}

TEST_F(StreamedBinary, HugeBlobCountFailsTheRead)
{
    ContainerSample* sample = Make<ContainerSample>();
    sample->m_Blob.push_back(1);
    dynamic_array<uint8_t> bytes = WriteStreamed(*sample, 0, false);
    // Find the blob count (1) right before the byte 1: patch it to 2^31.
    size_t at = 0;
    // Looks for the bytes 1 0 0 0 1, the count followed by the blob's one byte. There is no break,
    // so the last match wins, and the bound i + 4 keeps the final comparison inside the array.
    for (size_t i = 0; i + 4 < bytes.size(); ++i)
        if (bytes[i] == 1 && bytes[i + 1] == 0 && bytes[i + 2] == 0 && bytes[i + 3] == 0 && bytes[i + 4] == 1)
            at = i;
    // Zero doubles as "not found", so a match at the very start would be rejected too.
    ASSERT_NE(at, 0u);
    // Sets the top byte of the little-endian count, which turns 1 into 0x80000001.
    bytes[at + 3] = 0x80;
    LogCapture log;
    ContainerSample* copy = Make<ContainerSample>();
    EXPECT_FALSE(ReadStreamed(*copy, bytes, 0, false));
    EXPECT_TRUE(log.Contains("corrupted"));
    EXPECT_TRUE(copy->m_Blob.empty());
}

TEST_F(StreamedBinary, EveryTruncationOfValidDataFailsCleanly)
{
    // At most one element per container keeps the data short, since the loop below reads it once
    // for every possible length.
    ContainerSample* sample = Make<ContainerSample>();
    sample->m_Name.AssignText("named");
    sample->m_Points.push_back(Point3{1, 2, 3});
    sample->m_Names.push_back(core::string("x"));
    sample->m_Table[core::string("k")] = 5;
    sample->m_Layers = {1};
    sample->m_Blob.push_back(7);
    dynamic_array<uint8_t> full = WriteStreamed(*sample, 0, false);
    // Runs from no data at all up to one byte short of the full size, so cuts fall inside counts,
    // values and padding alike.
    for (size_t length = 0; length < full.size(); ++length)
    {
        dynamic_array<uint8_t> cut;
        cut.assign(full.begin(), full.begin() + length);
        LogCapture log;
        ContainerSample* copy = Make<ContainerSample>();
        EXPECT_FALSE(ReadStreamed(*copy, cut, 0, false)) << "length " << length;
    }
    // The uncut data must still read, which shows that the failures above come from the cuts and
    // not from the sample.
    ContainerSample* copy = Make<ContainerSample>();
    EXPECT_TRUE(ReadStreamed(*copy, full, 0, false));
}
