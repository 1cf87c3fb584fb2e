#include <gtest/gtest.h>
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Objects/Tests/ObjectTestClasses.h"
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
    ASSERT_EQ(newBytes.size(), oldBytes.size());
    EXPECT_EQ(memcmp(newBytes.data(), oldBytes.data(), oldBytes.size()), 0);
    TypeTree before;
    TypeTree after;
    GenerateObjectTypeTree(*old, before);
    GenerateObjectTypeTree(*preload, after);
    TypeTreeIterator x = before.Root().Children();
    TypeTreeIterator y = after.Root().Children();
    for (; !x.IsNull() && !y.IsNull(); x = x.Next(), y = y.Next())
        EXPECT_TRUE(CompareTypeTrees(x, y)) << x.GetName();
    EXPECT_TRUE(x.IsNull() && y.IsNull());

    DestroySingleObject(old);
    DestroySingleObject(preload);
}
