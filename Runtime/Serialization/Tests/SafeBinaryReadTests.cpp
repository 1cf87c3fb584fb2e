/*
 * Checks SafeBinaryRead, which reads an object's bytes through the type tree stored with them, so
 * that fields are matched by name and type and the class may have changed since. Store turns an
 * object into its tree and bytes; SafeRead feeds a range of them into another object and reports
 * where the read ended and whether it failed. The parameterized tests use this pair in both byte
 * orders for changed layouts, damaged counts and trees, and ranges too short for the tree. Later
 * tests drive the transfer calls directly, some on trees built by hand.
 */
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Objects/DerivedNameConversions.h"
#include "Runtime/Transfer/NameConversionRegistry.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Serialization/SerializationTestClasses.h"
#include "Runtime/Transfer/Transfer.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Memory/AddressSpaceLimit.h"
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace safereadtests
{
// A record whose stored form aligns inside (a byte, then an int): arrays of it are walked
// element by element.
struct FlagValue
{
    // Takes 8 stored bytes: the flag, three bytes of padding from kAlignBytesFlag, and the value.
    uint8_t flag = 0;
    int32_t value = 0;
    DECLARE_SERIALIZE_NO_PPTR(FlagValue)
};
template<class TransferFunction>
void FlagValue::Transfer(TransferFunction& transfer)
{
    TRANSFER_WITH_FLAGS(flag, kAlignBytesFlag);
    TRANSFER(value);
}

// The first version of a class...
class SafeReadOldLayout : public Object
{
    DECLARE_OBJECT_CLASS(SafeReadOldLayout, Object)
public:
    using Super::Super;
    int32_t m_Count = 0;
    // Has no counterpart in the new layout and varies in length, so the reader must step over its
    // strings to find the fields stored after it.
    dynamic_array<core::string> m_Removed;
    float m_Speed = 0;
    int32_t m_OldName = 0;
    int32_t m_OldUnregistered = 0;
    int32_t m_IntToFloat = 0;
    int64_t m_Wide = 0;
    dynamic_array<FlagValue> m_Pairs;
    dynamic_array<core::string> m_Names;
    uint8_t m_Small = 0;
    PPtr<Object> m_Ref;
};
template<class TransferFunction>
void SafeReadOldLayout::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // This order is the order of the stored bytes. No version is set here, so the data counts as
    // version 1 when the newer class asks.
    TRANSFER(m_Count);
    TRANSFER(m_Removed);
    TRANSFER(m_Speed);
    TRANSFER(m_OldName);
    TRANSFER(m_OldUnregistered);
    TRANSFER(m_IntToFloat);
    TRANSFER(m_Wide);
    TRANSFER(m_Pairs);
    TRANSFER(m_Names);
    TRANSFER_WITH_FLAGS(m_Small, kAlignBytesFlag);
    TRANSFER(m_Ref);
}
IMPLEMENT_OBJECT_CLASS(SafeReadOldLayout, {.persistentTypeID = kFirstTestPersistentTypeID + 1301})
IMPLEMENT_TRANSFERS(SafeReadOldLayout)

// ...and its second version: a field added, one removed, two renamed (one rename registered),
// two retyped, the first two fields visited in reverse order.
class SafeReadNewLayout : public Object
{
    DECLARE_OBJECT_CLASS(SafeReadNewLayout, Object)
public:
    using Super::Super;
    float m_Speed = 0;
    int32_t m_Count = 0;
    // The defaults 7, -3 and 5 in this class differ from what the old object stores, so a field
    // that was left alone can be told from one that was read, or read as zero.
    int32_t m_Added = 7;
    int32_t m_NewName = 0;
    int32_t m_Unregistered = -3;
    float m_IntToFloat = 0;
    int32_t m_Wide = 5;
    dynamic_array<FlagValue> m_Pairs;
    dynamic_array<core::string> m_Names;
    bool m_Small = false;
    PPtr<Object> m_Ref;
    // What the version queries answered while reading.
    bool m_WasCurrentVersion = true;
    // The five flags start as the opposite of the answers the test expects, so a query that is not
    // made fails the test.
    bool m_WasOldVersion1 = false;
    bool m_WasAtMostVersion1 = false;
    bool m_AddedWasRead = true;
    bool m_CountWasRead = false;
};
template<class TransferFunction>
void SafeReadNewLayout::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Comes before the version queries, as they compare the stored version with the one named
    // here.
    transfer.SetVersion(2);
    // The same template also serves writing and type tree generation; those transfers must leave
    // the recorded answers alone and need not offer these queries.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
    {
        m_WasCurrentVersion = transfer.IsCurrentVersion();
        m_WasOldVersion1 = transfer.IsOldVersion(1);
        m_WasAtMostVersion1 = transfer.IsVersionSmallerOrEqual(1);
    }
    // Visited first but stored third, behind m_Count and the removed array, so the search has to
    // pass both and then go back for m_Count.
    TRANSFER(m_Speed);
    TRANSFER(m_Count);
    // DidReadLastProperty speaks of the transfer just before it, so it must be asked before the
    // next field is visited.
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        m_CountWasRead = transfer.DidReadLastProperty();
    TRANSFER(m_Added);
    if constexpr (std::is_same_v<TransferFunction, SafeBinaryRead>)
        m_AddedWasRead = transfer.DidReadLastProperty();
    TRANSFER(m_NewName);
    TRANSFER(m_Unregistered);
    TRANSFER(m_IntToFloat);
    TRANSFER(m_Wide);
    TRANSFER(m_Pairs);
    TRANSFER(m_Names);
    TRANSFER_WITH_FLAGS(m_Small, kAlignBytesFlag);
    TRANSFER(m_Ref);
}
IMPLEMENT_OBJECT_CLASS(SafeReadNewLayout, {.persistentTypeID = kFirstTestPersistentTypeID + 1302})
IMPLEMENT_TRANSFERS(SafeReadNewLayout)

// Two ints; the second lies where a neighbour's bytes would be if the range were not enforced.
class SafeReadPair : public Object
{
    DECLARE_OBJECT_CLASS(SafeReadPair, Object)
public:
    using Super::Super;
    // The two ints are stored as 8 bytes without padding, which lets a test cut the object exactly
    // between them.
    int32_t m_First = 0;
    int32_t m_Last = 0;
};
template<class TransferFunction>
void SafeReadPair::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_First);
    TRANSFER(m_Last);
}
IMPLEMENT_OBJECT_CLASS(SafeReadPair, {.persistentTypeID = kFirstTestPersistentTypeID + 1303})
IMPLEMENT_TRANSFERS(SafeReadPair)

// An array first (its count at byte 0), then an int; the second class skips the array.
class SafeReadListFirst : public Object
{
    DECLARE_OBJECT_CLASS(SafeReadListFirst, Object)
public:
    using Super::Super;
    dynamic_array<core::string> m_Names;
    // The tests store 17, so a remaining -1 shows that the field was not reached.
    int32_t m_After = -1;
};
template<class TransferFunction>
void SafeReadListFirst::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Names);
    TRANSFER(m_After);
}
IMPLEMENT_OBJECT_CLASS(SafeReadListFirst, {.persistentTypeID = kFirstTestPersistentTypeID + 1304})
IMPLEMENT_TRANSFERS(SafeReadListFirst)

class SafeReadListSkipped : public Object
{
    DECLARE_OBJECT_CLASS(SafeReadListSkipped, Object)
public:
    using Super::Super;
    int32_t m_After = -1;
};
template<class TransferFunction>
void SafeReadListSkipped::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_After);
}
IMPLEMENT_OBJECT_CLASS(SafeReadListSkipped, {.persistentTypeID = kFirstTestPersistentTypeID + 1305})
IMPLEMENT_TRANSFERS(SafeReadListSkipped)

// Streaming range, reference, a two-byte value and a float array (read with one copy).
class SafeReadExtras : public Object
{
    DECLARE_OBJECT_CLASS(SafeReadExtras, Object)
public:
    using Super::Super;
    StreamingInfo m_Stream;
    PPtr<Object> m_Ref;
    int16_t m_Short = 0;
    dynamic_array<float> m_Floats;
    std::map<int32_t, core::string> m_Table;
};
template<class TransferFunction>
void SafeReadExtras::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Stream);
    TRANSFER(m_Ref);
    // Two bytes of padding follow the value, so that the count of m_Floats starts on a multiple of
    // four again.
    TRANSFER_WITH_FLAGS(m_Short, kAlignBytesFlag);
    TRANSFER(m_Floats);
    TRANSFER(m_Table);
}
IMPLEMENT_OBJECT_CLASS(SafeReadExtras, {.persistentTypeID = kFirstTestPersistentTypeID + 1306})
IMPLEMENT_TRANSFERS(SafeReadExtras)
}

using namespace safereadtests;
using namespace serializationtests;

namespace
{
// An object's stored type tree and its data, as a serialized file keeps them.
struct StoredObject
{
    TypeTree tree;
    dynamic_array<uint8_t> bytes;
};

// The tree is generated and the bytes are written with the same flags, as both must describe the
// same set of fields. The byte order concerns the bytes alone. Writing has to be completed before
// the bytes are used, and its result is checked.
void Store(Object& source, StoredObject& stored, bool bigEndian)
{
    GenerateObjectTypeTree(source, stored.tree, kIgnoreHierarchyLinks);
    ByteArrayCacheWriter target(stored.bytes);
    StreamedBinaryWrite transfer(kIgnoreHierarchyLinks, bigEndian);
    transfer.GetCachedWriter().InitWrite(target);
    source.TransferStreamedWrite(transfer);
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
}

struct ReadResult
{
    // A position in the source, not a length: a range of 4 bytes that starts at 4 and is used up
    // gives 8.
    uint64_t consumed;
    bool error;
};

// Init binds the tree, the range and the flags and returns the reader, which InitRead then
// connects to the bytes; both get the same start and size. The tree may ask for more than the
// range holds, and start lets a test place the object between others.
ReadResult SafeRead(const TypeTree& tree, const dynamic_array<uint8_t>& bytes, Object& target, bool bigEndian,
                    uint64_t start, uint64_t size)
{
    SafeBinaryRead transfer;
    TransferInstructionFlags flags = kIgnoreHierarchyLinks | (bigEndian ? TransferInstructionFlags(kSwapEndianess) : 0);
    CachedReader& reader = transfer.Init(tree.Root(), start, size, flags, target.GetMemoryLabel());
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, start, size);
    target.Reset();
    transfer.ReadObject(target);
    // Asked before End, which closes the read and yields the final position.
    bool error = transfer.HasReadError();
    return ReadResult{transfer.End(), error};
}

// The usual case, in which the object fills the whole array from byte 0.
ReadResult SafeRead(const StoredObject& stored, Object& target, bool bigEndian)
{
    return SafeRead(stored.tree, stored.bytes, target, bigEndian, 0, stored.bytes.size());
}

class SafeBinaryReadTest : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        EnsureSerializationTestEnvironment();
        // Runs before each test of this fixture, so the same rename is registered repeatedly and a
        // duplicate must add nothing.
        RegisterAllowNameConversion("SafeReadNewLayout", "m_OldName", "m_NewName");
    }
    void TearDown() override
    {
        // Objects from Make belong to the fixture and are destroyed here even when an ASSERT ended
        // the test early, so a test must not destroy them itself.
        for (Object* o : m_Objects)
            DestroySingleObject(o);
    }
    template<class T>
    T* Make()
    {
        T* object = NewObject<T>();
        m_Objects.push_back(object);
        return object;
    }
    bool BigEndian() const { return GetParam(); }
    std::vector<Object*> m_Objects;
};

core::string Text(const char* text)
{
    return core::string(text);
}

// Text and blob lengths of 3, 5 and 7 are not multiples of four, and m_Big needs more than 32
// bits, so a read that took half of it would differ.
ContainerSample* FillContainer(ContainerSample* source)
{
    source->m_Name.AssignText("sample", kMemString);
    source->m_Mode = SampleMode::kSecond;
    source->m_Points.push_back(Point3{1, 2, 3});
    source->m_Points.push_back(Point3{4, 5, 6});
    source->m_Keys.push_back(Keyframe{3, 0.5f, 1.5f});
    source->m_Keys.push_back(Keyframe{4, 2.5f, 3.5f});
    source->m_Names.push_back(Text("one"));
    source->m_Names.push_back(Text("three"));
    source->m_Table[Text("k")] = 5;
    source->m_Table[Text("key two")] = -6;
    source->m_Layers.insert(3);
    source->m_Layers.insert(30);
    source->m_Pair = {-7, 0.125};
    for (int i = 0; i < 7; ++i)
        source->m_Blob.push_back(uint8_t(i * 3));
    source->m_Big = -0x123456789LL;
    source->m_Flag = true;
    return source;
}

SafeReadOldLayout* FillOld(SafeReadOldLayout* old)
{
    old->m_Count = 12;
    old->m_Removed.push_back(Text("first removed"));
    old->m_Removed.push_back(Text("x"));
    // Stored as its length alone; the reader must step over it without expecting characters.
    old->m_Removed.push_back(Text(""));
    old->m_Speed = 2.5f;
    old->m_OldName = 44;
    old->m_OldUnregistered = 55;
    old->m_IntToFloat = -16777217; // rounds to the nearest float
    // The low 32 bits are 1, so a read that cut the value down to an int would give 1 and not the
    // default 5.
    old->m_Wide = 0x100000001LL;
    old->m_Pairs.push_back(FlagValue{1, 100});
    old->m_Pairs.push_back(FlagValue{0, -200});
    old->m_Pairs.push_back(FlagValue{1, 300});
    old->m_Names.push_back(Text("alpha"));
    old->m_Names.push_back(Text("be"));
    // Neither 0 nor 1, so reading it as a bool has to convert the byte and not copy it.
    old->m_Small = 9;
    old->m_Ref.SetInstanceID(1234);
    return old;
}
}

// Each TEST_P runs twice, and GetParam tells it the byte order, true for big-endian.
INSTANTIATE_TEST_SUITE_P(ByteOrders, SafeBinaryReadTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "BigEndian" : "LittleEndian"; });

TEST_P(SafeBinaryReadTest, ReadsItsOwnLayoutLikeTheStreamedRead)
{
    ContainerSample* source = FillContainer(Make<ContainerSample>());

    SafeReadExtras* extras = Make<SafeReadExtras>();
    extras->m_Stream.offset = 1;
    extras->m_Stream.size = 2;
    extras->m_Stream.path = Text("ab");
    extras->m_Ref.SetInstanceID(-44);
    extras->m_Short = -2;
    extras->m_Floats.push_back(1.25f);
    extras->m_Floats.push_back(-8.0f);
    extras->m_Table[4] = Text("four");

    LogCapture log;
    Object* sources[] = {source, extras};
    Object* targets[] = {Make<ContainerSample>(), Make<SafeReadExtras>()};
    for (int i = 0; i < 2; ++i)
    {
        StoredObject stored;
        Store(*sources[i], stored, BigEndian());
        ReadResult result = SafeRead(stored, *targets[i], BigEndian());
        EXPECT_FALSE(result.error);
        EXPECT_LE(result.consumed, stored.bytes.size());
        // Source and target are compared through what they serialize to, so one check covers all
        // the stored fields. The log check after the loop adds that no step reported a problem on
        // the way.
        EXPECT_TRUE(SerializedDataEqual(*sources[i], *targets[i])) << sources[i]->GetType()->className;
    }
    EXPECT_TRUE(log.Entries().empty()) << log.All();
}

TEST_P(SafeBinaryReadTest, OldLayoutReadsIntoNewLayout)
{
    StoredObject stored;
    Store(*FillOld(Make<SafeReadOldLayout>()), stored, BigEndian());
    LogCapture log;
    SafeReadNewLayout* read = Make<SafeReadNewLayout>();
    ReadResult result = SafeRead(stored, *read, BigEndian());
    EXPECT_FALSE(result.error);
    // Fields that are missing, renamed or without a conversion are an ordinary case and must be
    // passed over silently: no error and no log entry.
    EXPECT_TRUE(log.Entries().empty()) << log.All();

    EXPECT_EQ(read->m_Speed, 2.5f);      // read before the field stored ahead of it
    EXPECT_EQ(read->m_Count, 12);
    EXPECT_TRUE(read->m_CountWasRead);
    EXPECT_EQ(read->m_Added, 7);         // not stored: keeps its default
    EXPECT_FALSE(read->m_AddedWasRead);
    EXPECT_EQ(read->m_NewName, 44);      // registered rename
    EXPECT_EQ(read->m_Unregistered, -3); // rename not registered: default
    EXPECT_EQ(read->m_IntToFloat, -16777216.0f);
    EXPECT_EQ(read->m_Wide, 5);          // "SInt64" has no conversion to "int"
    ASSERT_EQ(read->m_Pairs.size(), 3u);
    EXPECT_EQ(read->m_Pairs[0].flag, 1);
    EXPECT_EQ(read->m_Pairs[1].value, -200);
    EXPECT_EQ(read->m_Pairs[2].value, 300);
    ASSERT_EQ(read->m_Names.size(), 2u);
    EXPECT_EQ(read->m_Names[0], Text("alpha"));
    EXPECT_EQ(read->m_Names[1], Text("be"));
    EXPECT_TRUE(read->m_Small);          // "UInt8" 9 read as "bool"
    EXPECT_EQ(read->m_Ref.GetInstanceID(), 1234);

    EXPECT_FALSE(read->m_WasCurrentVersion);
    EXPECT_TRUE(read->m_WasOldVersion1);
    EXPECT_TRUE(read->m_WasAtMostVersion1);
}

TEST_P(SafeBinaryReadTest, RootUnderAnotherNameStillReads)
{
    StoredObject stored;
    SafeReadPair* source = Make<SafeReadPair>();
    source->m_First = 3;
    source->m_Last = 4;
    Store(*source, stored, BigEndian());
    // A different root name is reported in the log but does not stop the read; the fields below
    // the root are still found.
    stored.tree.SetNodeName(stored.tree.Root(), "Other");
    LogCapture log;
    SafeReadPair* read = Make<SafeReadPair>();
    SafeRead(stored, *read, BigEndian());
    EXPECT_TRUE(log.Contains("name != m_OldBaseType.Name()"));
    EXPECT_EQ(read->m_First, 3);
    EXPECT_EQ(read->m_Last, 4);
}

TEST_P(SafeBinaryReadTest, ReadsStayInsideTheObjectRange)
{
    // The object table gives the object 4 bytes, its stored tree asks for 8: the second field
    // must not come from the neighbour that follows.
    StoredObject stored;
    SafeReadPair* source = Make<SafeReadPair>();
    source->m_First = 0x01020304;
    source->m_Last = 0x05060708;
    Store(*source, stored, BigEndian());
    // The file holds 4 bytes of 0xEE, then the 4 stored bytes of m_First, then 8 bytes of 0xAB.
    // The read is given bytes 4 to 7, so m_Last would come from byte 8 on and be 0xABABABAB if the
    // range were ignored.
    dynamic_array<uint8_t> file;
    for (int i = 0; i < 4; ++i)
        file.push_back(0xEE); // the previous object
    for (int i = 0; i < 4; ++i)
        file.push_back(stored.bytes[i]);
    for (int i = 0; i < 8; ++i)
        file.push_back(0xAB); // the next object

    LogCapture log;
    SafeReadPair* read = Make<SafeReadPair>();
    read->m_Last = 99;
    ReadResult result = SafeRead(stored.tree, file, *read, BigEndian(), 4, 4);
    EXPECT_EQ(read->m_First, 0x01020304);
    // Neither the 99 set before nor the neighbour's bytes remain: the field is zero, the error is
    // set, and the position stops at the end of the range, 4 + 4 = 8.
    EXPECT_EQ(read->m_Last, 0);
    EXPECT_TRUE(result.error);
    EXPECT_EQ(result.consumed, 8u);
    EXPECT_EQ(log.Count("[Position out of bounds!]"), 1u);
}

TEST_P(SafeBinaryReadTest, DamagedCountsAreRefused)
{
    struct Case
    {
        int32_t count;
        bool readsTheArray;
    };
    // The stored object is 16 bytes: the count, the length 3, "abc" with its padding, and m_After.
    // Even 1000 strings would need 4000 bytes for their lengths alone. Large and negative counts
    // are tried both on an array that is read and on one that is skipped, as the reader must check
    // the count in either case.
    const Case cases[] = {{0x7FFFFFFF, true}, {-1, true}, {1000, true}, {0x7FFFFFFF, false}, {-5, false}, {1000, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.count << (c.readsTheArray ? " read" : " skipped"));
        SafeReadListFirst* source = Make<SafeReadListFirst>();
        source->m_Names.push_back(Text("abc"));
        source->m_After = 17;
        StoredObject stored;
        Store(*source, stored, BigEndian());
        // Unsigned, so the shifts below are plain bit moves for negative counts too. 1000 is
        // 0x3E8: little-endian writes E8 03 00 00, big-endian 00 00 03 E8.
        uint32_t count = uint32_t(c.count);
        for (int i = 0; i < 4; ++i)
            stored.bytes[i] = uint8_t(count >> (BigEndian() ? 24 - 8 * i : 8 * i));

        LogCapture log;
        if (c.readsTheArray)
        {
            SafeReadListFirst* read = Make<SafeReadListFirst>();
            ReadResult result = SafeRead(stored, *read, BigEndian());
            EXPECT_TRUE(result.error);
            EXPECT_TRUE(read->m_Names.empty());
        }
        else
        {
            // A skipped array with a damaged count ends the search: the field after it stays.
            SafeReadListSkipped* read = Make<SafeReadListSkipped>();
            ReadResult result = SafeRead(stored, *read, BigEndian());
            EXPECT_TRUE(result.error);
            EXPECT_EQ(read->m_After, -1);
        }
        EXPECT_TRUE(log.Contains("[Position out of bounds!]"));
    }
}

TEST_P(SafeBinaryReadTest, SkipsStoredArraysOfStringsToReachALaterField)
{
    // With lengths and padding the strings take 12, 4 and 8 bytes; the count makes that 28, so
    // m_After lies at byte 28 of 32. No member of the target receives the array, so the reader
    // must walk it length by length to get there.
    SafeReadListFirst* source = Make<SafeReadListFirst>();
    source->m_Names.push_back(Text("abcde"));
    source->m_Names.push_back(Text(""));
    source->m_Names.push_back(Text("xyz"));
    source->m_After = 17;
    StoredObject stored;
    Store(*source, stored, BigEndian());
    LogCapture log;
    SafeReadListSkipped* read = Make<SafeReadListSkipped>();
    ReadResult result = SafeRead(stored, *read, BigEndian());
    EXPECT_FALSE(result.error);
    EXPECT_EQ(read->m_After, 17);
    EXPECT_EQ(result.consumed, stored.bytes.size());
    EXPECT_TRUE(log.Entries().empty());
}

TEST_P(SafeBinaryReadTest, DamagedTreesAndDataStayInsideTheObject)
{
    // Random damage to the stored tree's sizes and flags and to the data: every read must stay in
    // the object's bytes (the sanitizer build checks), end, and allocate only what the bytes left
    // can hold.
    ContainerSample* source = FillContainer(Make<ContainerSample>());
    // Fixed seeds make the damage the same on every run, so a failing round can be repeated.
    std::mt19937 random(BigEndian() ? 7 : 3);
    const int32_t sizes[] = {-1, -7, 0, 1, 4, 12, 0x7FFFFFFF};
    LogCapture log;
    for (int round = 0; round < 400; ++round)
    {
        // Stored afresh in every round, so damage does not pile up. The three changes of one round
        // may still hit the same node, where two flips of one flag cancel out.
        StoredObject stored;
        Store(*source, stored, BigEndian());
        for (int damage = 0; damage < 3; ++damage)
        {
            TypeTreeNode& node = stored.tree.GetNode(TypeTreeIterator(&stored.tree, uint32_t(random() % stored.tree.GetNodes().size())));
            switch (random() % 5)
            {
            case 0: node.m_ByteSize = sizes[random() % 7]; break;
            case 1: node.m_MetaFlag ^= kAlignBytesFlag; break;
            case 2: node.m_MetaFlag ^= kAnyChildUsesAlignBytesFlag; break;
            case 3: node.m_IsArray ^= 1; break;
            default: stored.bytes[random() % stored.bytes.size()] = uint8_t(random()); break;
            }
        }
        // Not created through Make, which would keep 400 targets alive until the test ends.
        ContainerSample* read = NewObject<ContainerSample>();
        ReadResult result = SafeRead(stored, *read, BigEndian());
        // Damage may go unnoticed or fail the read, and both are accepted; the final position is
        // checked for reads that report success.
        if (!result.error)
        {
            EXPECT_LE(result.consumed, stored.bytes.size());
        }
        // A stored element takes at least one byte, so an array must not end up with more elements
        // than the object has bytes, whatever its count says.
        EXPECT_LE(read->m_Blob.size(), stored.bytes.size());
        EXPECT_LE(read->m_Names.size(), stored.bytes.size());
        DestroySingleObject(read);
    }
}

TEST(SafeBinaryRead, FieldsOutOfStoredOrderAndByOldNameAreFoundByTheFullScan)
{
    EnsureSerializationTestEnvironment();
    RegisterAllowNameConversion("Holder", "m_Old", "m_New");
    // Stored: "m_A" int, "m_B" string, "m_Old" float.
    TypeTree tree;
    TypeTreeIterator root = tree.Root();
    tree.SetNodeName(root, "Base");
    tree.SetNodeType(root, "OldHolder"); // the class was renamed as well
    // Adds one node and returns it so that it can serve as a parent. Nodes have to be added in
    // stored order, as the reader derives a field's position from the nodes before it.
    auto leaf = [&](TypeTreeIterator parent, const char* name, const char* type, int32_t size, uint32_t meta) {
        TypeTreeIterator node = tree.AddChildNode(parent);
        tree.SetNodeName(node, name);
        tree.SetNodeType(node, type);
        tree.GetNode(node).m_ByteSize = size;
        tree.GetNode(node).m_MetaFlag = meta;
        return node;
    };
    leaf(root, "m_A", "int", 4, 0);
    // A string is a node with one Array child, which in turn holds the count and the element type.
    // Size -1 marks both as variable in length, so the reader has to go by the count. The align
    // flag on the array asks for padding after the characters, and the flag on its parent
    // announces that.
    TypeTreeIterator text = leaf(root, "m_B", "string", -1, kAnyChildUsesAlignBytesFlag);
    TypeTreeIterator array = leaf(text, "Array", "Array", -1, kHideInEditorMask | kAlignBytesFlag);
    tree.GetNode(array).m_IsArray = 1;
    leaf(array, "size", "int", 4, 0);
    leaf(array, "data", "char", 1, 0);
    leaf(root, "m_Old", "float", 4, 0);
    // A = 7, B = "hello" (4 + 5 bytes, padded to 12), then the float at 4 + 12.
    const uint8_t data[] = {7, 0, 0, 0, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o', 0, 0, 0, 0, 0, 0xC0, 0x3F};
    ByteArrayCacheReader source(data, sizeof(data));

    SafeBinaryRead transfer;
    transfer.Init(tree.Root(), 0, sizeof(data), 0, kMemTempAlloc).InitRead(source, 0, sizeof(data));
    float value = 0;
    int32_t a = 0;
    // Renames are looked up under the current entry's type name.
    transfer.Transfer(value, "m_New");
    // The root's stored type is "OldHolder" while the rename is registered for "Holder", so
    // "m_New" finds nothing yet and value keeps its 0.
    EXPECT_EQ(value, 0.0f);
    transfer.SetCurrentTypeName("Holder");
    // The fields are asked for in the order first, third, second, so m_B lies behind the last
    // field read and the search must go back for it.
    transfer.Transfer(a, "m_A");
    transfer.Transfer(value, "m_New");
    core::string b;
    transfer.Transfer(b, "m_B");
    EXPECT_EQ(value, 1.5f);
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, core::string("hello"));
    // 20, although m_B, the last field read, ends at 16: End reports the end of the object and not
    // the last place read.
    EXPECT_EQ(transfer.End(), uint64_t(sizeof(data)));
    EXPECT_FALSE(transfer.HasReadError());
}

TEST(SafeBinaryRead, RenamesRegisteredForDerivedTypesSkipAbstractClasses)
{
    EnsureSerializationTestEnvironment();
    RegisterAllowNameConversionInDerivedTypes("Behaviour", "m_OldFlag", "m_NewFlag");
    for (const char* type : {"TestCamera", "TestLight", "TestScriptBehaviour"})
        EXPECT_TRUE(FindAllowedOldNames(type, "m_NewFlag").Contains("m_OldFlag")) << type;
    // Behaviour itself gets no entry and neither does TransferSample. The lookup goes from the new
    // name to the old one, so asking with the old name gives nothing.
    EXPECT_TRUE(FindAllowedOldNames("Behaviour", "m_NewFlag").empty());
    EXPECT_TRUE(FindAllowedOldNames("TransferSample", "m_NewFlag").empty());
    EXPECT_TRUE(FindAllowedOldNames("TestCamera", "m_OldFlag").empty());

    RegisterAllowNameConversion("TestCamera", "m_Older", "m_NewFlag");
    // The repeated registration adds nothing: the count is 2, m_OldFlag from the derived
    // registration and m_Older once.
    RegisterAllowNameConversion("TestCamera", "m_Older", "m_NewFlag");
    AllowedOldNames names = FindAllowedOldNames("TestCamera", "m_NewFlag");
    EXPECT_EQ(names.count, 2u);
    EXPECT_TRUE(names.Contains("m_Older"));

    LogCapture log;
    // An unknown class name registers nothing to look up here and is named in the log.
    RegisterAllowNameConversionInDerivedTypes("NoSuchClass", "a", "b");
    EXPECT_TRUE(log.Contains("NoSuchClass"));
}

// A chain of `depth` records "inner", the innermost an int.
static void MakeNestedTree(TypeTree& tree, int depth)
{
    // The nodes are 4 bytes each, as they wrap nothing but the one int at the end. With depth 3
    // the root "Base" holds an "inner" of type "Nest", that holds another, and the third is the
    // int. A depth of 0 would leave the root without an int.
    TypeTreeIterator node = tree.Root();
    tree.SetNodeName(node, "Base");
    tree.SetNodeType(node, "Nest");
    tree.GetNode(node).m_ByteSize = 4;
    for (int i = 0; i < depth; ++i)
    {
        TypeTreeIterator child = tree.AddChildNode(node);
        tree.SetNodeName(child, "inner");
        tree.SetNodeType(child, i + 1 < depth ? "Nest" : "int");
        tree.GetNode(child).m_ByteSize = 4;
        node = child;
    }
}

// A stored tree nested deeper than the reader's first reservation of open fields (64): the stack
// grows, and every field opened is closed again in order, down to the innermost value.
TEST(SafeBinaryRead, FieldsNestedDeeperThanTheFirstReservationAreRead)
{
    EnsureSerializationTestEnvironment();
    const int kDepth = 200;
    TypeTree tree;
    MakeNestedTree(tree, kDepth);
    const uint8_t data[] = {42, 0, 0, 0};
    ByteArrayCacheReader source(data, sizeof(data));
    SafeBinaryRead transfer;
    transfer.Init(tree.Root(), 0, sizeof(data), 0, kMemTempAlloc).InitRead(source, 0, sizeof(data));
    // Opens the 199 outer records and leaves the int to Transfer, which opens and closes its own
    // field. The closing loop has to run equally often, or the reader would not be back at the
    // root.
    for (int i = 0; i + 1 < kDepth; ++i)
        ASSERT_NE(transfer.BeginTransfer("inner", "Nest", nullptr, false), SafeBinaryRead::kFieldNotStored) << i;
    int32_t value = 0;
    transfer.Transfer(value, "inner");
    EXPECT_EQ(value, 42);
    for (int i = 0; i + 1 < kDepth; ++i)
        transfer.EndTransfer();
    EXPECT_EQ(transfer.GetCurrentStoredNode().GetIndex(), tree.Root().GetIndex());
    EXPECT_FALSE(transfer.HasReadError());
}

// When the stack of open fields cannot grow (here the memory is used up in a child process), the
// field is not opened and the read fails with an error, instead of a later close popping the
// parent's entry.
TEST(SafeBinaryRead, AFieldThatCannotBeOpenedFailsTheRead)
{
    EnsureSerializationTestEnvironment();
#if TOVAN_SYSTEM_ALLOCATOR
    // The sanitizers' allocators end the process when the system refuses them memory.
    GTEST_SKIP() << "needs the engine's allocator, which answers null when memory runs out";
#endif
    // Memory is used up in the child so that the test process keeps its own. The exit code tells
    // which check failed: 20, 21 or 22.
    ChildResult result = RunInChild([] {
        const int kDepth = 4000;
        TypeTree tree;
        MakeNestedTree(tree, kDepth);
        const uint8_t data[] = {42, 0, 0, 0};
        ByteArrayCacheReader source(data, sizeof(data));
        SafeBinaryRead transfer;
        transfer.Init(tree.Root(), 0, sizeof(data), 0, kMemTempAlloc).InitRead(source, 0, sizeof(data));
        // The tree, the source and the reader are set up before the limit, so that the shortage
        // hits the stack of open fields and not the preparation.
        LimitAddressSpace(size_t(1) << 20);
        std::vector<void*> taken;
        // Takes blocks until none is left. The bound of 100000 blocks, about 400 MB, ends the loop
        // if the limit does not take hold.
        while (taken.size() < 100000)
        {
            void* block = TOVAN_MALLOC_NULL(kMemTempAlloc, 4096);
            if (block == nullptr)
                break;
            taken.push_back(block);
        }
        int opened = 0;
        while (opened + 1 < kDepth && transfer.BeginTransfer("inner", "Nest", nullptr, false) != SafeBinaryRead::kFieldNotStored)
            ++opened;
        // If all the records could be opened, memory did not run out and the checks after this one
        // would prove nothing.
        CHILD_CHECK_CODE(opened + 1 < kDepth, 20);
        CHILD_CHECK_CODE(transfer.HasReadError(), 21);
        // Closes just the fields that were opened. The refused one has no entry to close, and
        // being back at the root shows that none was lost or left over.
        for (int i = 0; i < opened; ++i)
            transfer.EndTransfer();
        CHILD_CHECK_CODE(transfer.GetCurrentStoredNode().GetIndex() == tree.Root().GetIndex(), 22);
        return 0;
    });
    EXPECT_EQ(result.exitCode, 0) << "signal " << result.signal << "\n" << result.output;
}

namespace safereadtests
{
namespace
{
// Stored bools: a single one and an array of them.
struct StoredBools
{
    // With four flags the object takes 4 + 4 + 1 = 9 bytes: the count, one byte for each flag, and
    // the single bool directly after them.
    dynamic_array<bool> m_Flags;
    bool m_Single = false;
    DECLARE_SERIALIZE_NO_PPTR(StoredBools)
};
template<class TransferFunction>
void StoredBools::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Flags);
    TRANSFER(m_Single);
}

// Looks at the bytes behind the bools, since comparing them as values could hide that one holds 2.
// A count of zero skips memcpy, which needs valid pointers even when it copies nothing.
std::vector<uint8_t> Representation(const bool* values, size_t count)
{
    std::vector<uint8_t> bytes(count);
    if (count != 0)
        memcpy(bytes.data(), values, count);
    return bytes;
}
}

// A stored bool byte other than 0 and 1 reads as true and is held as 1, on both roads and in both
// byte orders, single or in an array (whose bytes the streamed road copies in one go): a bool
// holding another byte is undefined.
TEST(SafeBinaryRead, EveryStoredBoolReadsAsItsByteBeingNonZero)
{
    EnsureSerializationTestEnvironment();
    StoredBools layout;
    TypeTree tree;
    // The tree comes from an empty layout, as it describes fields and types and not their
    // contents, and it serves both byte orders below.
    GenerateTypeTreeTransfer generate(tree, 0, &layout, int32_t(sizeof(layout)));
    generate.Transfer(layout, "Base");
    for (bool swap : {false, true})
    {
        // The count 4 with its low byte first, reversed for the swapped case. Five single bytes
        // follow, which have no byte order: 0, 1, 2 and 255 go to the array and 7 to m_Single.
        const uint8_t count[4] = {4, 0, 0, 0};
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        for (int i = 0; i < 4; ++i)
            bytes.push_back(count[swap ? 3 - i : i]);
        for (uint8_t stored : {0, 1, 2, 255, 7})
            bytes.push_back(stored);
        // The same bytes go through both readers: one finds fields through the tree, the other
        // relies on the order of the calls in Transfer alone.
        for (bool treeRoad : {false, true})
        {
            StoredBools read;
            ByteArrayCacheReader source(bytes);
            if (treeRoad)
            {
                SafeBinaryRead transfer;
                transfer.Init(tree.Root(), 0, bytes.size(), swap ? TransferInstructionFlags(kSwapEndianess) : 0, kMemTempAlloc)
                    .InitRead(source, 0, bytes.size());
                // Called on the object itself and not through the reader, so its fields are looked
                // up directly under the root.
                read.Transfer(transfer);
                EXPECT_FALSE(transfer.HasReadError());
                transfer.End();
            }
            else
            {
                StreamedBinaryRead transfer(0, kMemTempAlloc, swap);
                transfer.GetCachedReader().InitRead(source, 0, bytes.size());
                read.Transfer(transfer);
                EXPECT_FALSE(transfer.HasReadError());
                transfer.GetCachedReader().End();
            }
            const char* road = treeRoad ? "type tree" : "streamed";
            // Must hold before the next check, which copies four bytes out of the array.
            ASSERT_EQ(read.m_Flags.size(), 4u) << road << swap;
            EXPECT_EQ(Representation(read.m_Flags.data(), 4), (std::vector<uint8_t>{0, 1, 1, 1})) << road << swap;
            EXPECT_EQ(Representation(&read.m_Single, 1), (std::vector<uint8_t>{1})) << road << swap;
        }
    }
}
} // namespace safereadtests
