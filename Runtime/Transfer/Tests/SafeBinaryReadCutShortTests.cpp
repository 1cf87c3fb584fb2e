// Bytes that end inside the padding after a string: the string reads whole, but the fields
// behind it are stored in the tree and missing from the bytes, which is a read error rather than
// a silent default.
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/SerializeMacros.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include <gtest/gtest.h>

namespace
{
struct NamedCount
{
    core::string m_Name;
    int32_t m_Count = 0;
    DECLARE_SERIALIZE_NO_PPTR(NamedCount)
};
template<class TransferFunction>
void NamedCount::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Name);
    TRANSFER(m_Count);
}

bool SafeReadCutShort(size_t size, NamedCount& value)
{
    NamedCount stored;
    stored.m_Name = "abcde";  // 4 + 5 bytes, then 3 of padding
    stored.m_Count = 7;
    TypeTree tree;
    GenerateTypeTreeTransfer generate(tree, 0, &stored, int32_t(sizeof(stored)));
    generate.Transfer(stored, "Base");
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite write(0, false);
    write.GetCachedWriter().InitWrite(target);
    write.Transfer(stored, "Base");
    EXPECT_TRUE(write.GetCachedWriter().CompleteWriting());
    bytes.resize_uninitialized(size);

    SafeBinaryRead transfer;
    CachedReader& reader = transfer.Init(tree.Root(), 0, size, 0, kMemDefault);
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, 0, size);
    value.Transfer(transfer);
    bool ok = !transfer.HasReadError();
    transfer.End();
    return ok;
}
}

TEST(SafeBinaryReadCutShort, FieldBehindTheEndIsAnError)
{
    for (size_t size : {9u, 10u, 11u, 12u, 15u})
    {
        NamedCount value;
        EXPECT_FALSE(SafeReadCutShort(size, value)) << size;
        EXPECT_EQ(value.m_Count, 0) << size;
    }
    NamedCount whole;
    EXPECT_TRUE(SafeReadCutShort(16, whole));
    EXPECT_EQ(whole.m_Count, 7);
}
