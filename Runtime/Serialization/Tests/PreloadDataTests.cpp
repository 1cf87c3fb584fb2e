/*
 * Pins the stored form of PreloadData by working on its raw bytes. One test writes an object of an
 * older layout, reads those bytes into a PreloadData and demands the same bytes and type tree
 * back. The others fix where counts and padding lie, and overwrite a count in place to see the
 * read fail. Each test sets up the object model before it creates objects.
 */
#include <gtest/gtest.h>
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/ObjectTestClasses.h"
#include "Runtime/Serialization/PreloadData.h"
#include "Runtime/Transfer/Transfer.h"

namespace preloadtests
{
// The preload data as it was stored before it became a named asset: a plain string name first.
class PreloadDataBeforeNamedObject : public Object
{
    DECLARE_OBJECT_CLASS(PreloadDataBeforeNamedObject, Object)
public:
    using Super::Super;
    core::string m_Name;
    dynamic_array<PPtr<Object>> m_Assets;
    dynamic_array<core::string> m_Dependencies;
};
template<class TransferFunction>
void PreloadDataBeforeNamedObject::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The order and types here are the stored format that PreloadData is measured against.
    TRANSFER(m_Name);
    TRANSFER_WITH_FLAGS(m_Assets, kAlignBytesFlag);
    TRANSFER_WITH_FLAGS(m_Dependencies, kAlignBytesFlag);
}
IMPLEMENT_OBJECT_CLASS(PreloadDataBeforeNamedObject, {.persistentTypeID = kFirstTestPersistentTypeID + 1551})
IMPLEMENT_TRANSFERS(PreloadDataBeforeNamedObject)
}

using namespace preloadtests;

TEST(PreloadData, DataStoredBeforeItBecameANamedAssetReadsBackUnchanged)
{
    testclasses::EnsureObjectModel();
    PreloadDataBeforeNamedObject* old = NewObject<PreloadDataBeforeNamedObject>();
    old->m_Name = "level preload";
    old->m_Assets.resize(2);
    old->m_Assets[0].SetInstanceID(-40);
    old->m_Assets[1].SetInstanceID(-42);
    old->m_Dependencies.push_back(core::string("sharedassets0.assets"));
    dynamic_array<uint8_t> oldBytes;
    WriteObjectToByteArray(*old, oldBytes);

    PreloadData* preload = NewObject<PreloadData>();
    // No type tree is passed, so nothing can match fields by name: the two layouts have to agree
    // byte for byte.
    ASSERT_TRUE(ReadObjectFromByteArray(*preload, oldBytes));
    EXPECT_STREQ(preload->GetName(), "level preload");
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    preload->GetAssetInstanceIDs(ids);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], -42);
    ASSERT_EQ(preload->GetDependencies().size(), 1u);
    EXPECT_STREQ(preload->GetDependencies()[0].c_str(), "sharedassets0.assets");

    // Written again, the bytes and the stored fields are those of before.
    dynamic_array<uint8_t> newBytes;
    WriteObjectToByteArray(*preload, newBytes);
    // memcmp reads oldBytes.size() bytes from both arrays, so a difference in length must end the
    // test first.
    ASSERT_EQ(newBytes.size(), oldBytes.size());
    EXPECT_EQ(memcmp(newBytes.data(), oldBytes.data(), oldBytes.size()), 0);
    TypeTree before;
    TypeTree after;
    GenerateObjectTypeTree(*old, before);
    GenerateObjectTypeTree(*preload, after);
    // Starts at the children, as the roots describe two different classes. The loop stops at the
    // shorter tree; the check after it makes sure both ended together, so a surplus last field is
    // noticed.
    TypeTreeIterator x = before.Root().Children();
    TypeTreeIterator y = after.Root().Children();
    for (; !x.IsNull() && !y.IsNull(); x = x.Next(), y = y.Next())
        EXPECT_TRUE(CompareTypeTrees(x, y)) << x.GetName();
    EXPECT_TRUE(x.IsNull() && y.IsNull());

    DestroySingleObject(old);
    DestroySingleObject(preload);
}

namespace
{
// Uses memcpy because the offset need not be aligned for a uint32_t. There is no bounds check: the
// caller must keep offset + 4 within the bytes.
uint32_t ReadU32At(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    uint32_t value;
    memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}
}

TEST(PreloadData, EmptyDataWritesItsNameAndTwoZeroCounts)
{
    testclasses::EnsureObjectModel();
    PreloadData* preload = NewObject<PreloadData>();
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*preload, bytes);
    // 12 is 4 for the name's length, 4 for the asset count and 4 for the dependency count.
    ASSERT_EQ(bytes.size(), 12u);
    for (size_t offset : {0u, 4u, 8u})
        EXPECT_EQ(ReadU32At(bytes, offset), 0u) << offset;
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    preload->GetAssetInstanceIDs(ids);
    EXPECT_TRUE(ids.empty());
    DestroySingleObject(preload);
}

TEST(PreloadData, DependenciesArePaddedAndReadBackToExactlyTheStoredCount)
{
    testclasses::EnsureObjectModel();
    PreloadData* written = NewObject<PreloadData>();
    written->GetDependencies().push_back(ConstantString(""));
    written->GetDependencies().push_back(ConstantString("abc"));
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*written, bytes);
    // Name, asset count, dependency count, "" as its length only, "abc" with one padding byte.
    ASSERT_EQ(bytes.size(), 4u + 4u + 4u + 4u + 4u + 4u);
    EXPECT_EQ(ReadU32At(bytes, 8), 2u);
    EXPECT_EQ(ReadU32At(bytes, 12), 0u);
    EXPECT_EQ(ReadU32At(bytes, 16), 3u);

    // The target starts with fewer or more entries than are stored: 0 and 1 must grow to 2, 5 must
    // shrink to 2, and no old text may remain.
    for (size_t before : {0u, 1u, 5u})
    {
        PreloadData* read = NewObject<PreloadData>();
        for (size_t i = 0; i < before; ++i)
            read->GetDependencies().push_back(ConstantString("old"));
        ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
        ASSERT_EQ(read->GetDependencies().size(), 2u) << before;
        EXPECT_STREQ(read->GetDependencies()[0].c_str(), "");
        EXPECT_STREQ(read->GetDependencies()[1].c_str(), "abc");
        DestroySingleObject(read);
    }
    DestroySingleObject(written);
}

TEST(PreloadData, AHostileDependencyCountFailsTheReadWithoutAllocatingForIt)
{
    testclasses::EnsureObjectModel();
    PreloadData* written = NewObject<PreloadData>();
    written->GetDependencies().push_back(ConstantString("abc"));
    dynamic_array<uint8_t> bytes;
    WriteObjectToByteArray(*written, bytes);
    // The dependency count sits at byte 8, and 8 bytes follow it: the length 3 and "abc" with its
    // padding. A string needs at least its 4-byte length, so they could hold 2 at most, the
    // capacity allowed below. Even a count of 2 fails, since the second length would start at byte
    // 20, the end.
    for (uint32_t count : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 2u})
    {
        dynamic_array<uint8_t> hostile = bytes;
        memcpy(hostile.data() + 8, &count, sizeof(count));
        PreloadData* read = NewObject<PreloadData>();
        EXPECT_FALSE(ReadObjectFromByteArray(*read, hostile)) << count;
        EXPECT_LE(read->GetDependencies().capacity(), 2u) << count;
        DestroySingleObject(read);
    }
    DestroySingleObject(written);
}
