// The math records declare their transfers below the transfer layer; here they meet the real
// transfer kinds: streamed round trips, one-copy arrays and their type trees' field names.
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Math/Matrix4x4f.h"
#include "Runtime/Math/Quaternionf.h"
#include "Runtime/Math/Rectf.h"
#include "Runtime/Math/Vector2f.h"
#include "Runtime/Math/Vector3f.h"
#include "Runtime/Math/Vector4f.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/GenerateTypeTreeTransfer.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>

namespace
{
template<class T>
dynamic_array<uint8_t> Write(T& value, bool swap)
{
    dynamic_array<uint8_t> bytes;
    ByteArrayCacheWriter target(bytes);
    StreamedBinaryWrite transfer(0, swap);
    transfer.GetCachedWriter().InitWrite(target);
    transfer.Transfer(value, "m_Value");
    EXPECT_TRUE(transfer.GetCachedWriter().CompleteWriting());
    return bytes;
}

template<class T>
bool Read(const dynamic_array<uint8_t>& bytes, bool swap, T& value)
{
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(0, kMemString, swap);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    transfer.Transfer(value, "m_Value");
    transfer.GetCachedReader().End();
    return !transfer.HasReadError();
}

// "type name" then "field:type" per node below the root, depth-first.
template<class T>
std::string DescribeTree(T& value)
{
    TypeTree tree;
    GenerateTypeTreeTransfer transfer(tree, 0, &value, sizeof(value));
    transfer.Transfer(value, "Base");
    std::string text = tree.Root().GetType();
    for (TypeTreeIterator child = tree.Root().Children(); !child.IsNull(); child = child.Next())
    {
        text += std::string(" ") + child.GetName() + ":" + child.GetType();
        for (TypeTreeIterator inner = child.Children(); !inner.IsNull(); inner = inner.Next())
            text += std::string(" .") + inner.GetName() + ":" + inner.GetType();
    }
    return text;
}

template<class T>
void ExpectRoundTrip(T sample, const char* expectedTree)
{
    static_assert(SerializeTraits<T>::kIsBlittable, "arrays of math records are one copy");
    static_assert(!SerializeTraits<T>::kMightContainPPtr, "math records hold no references");
    for (bool swap : {false, true})
    {
        dynamic_array<uint8_t> bytes = Write(sample, swap);
        ASSERT_EQ(bytes.size(), sizeof(T));
        T back;
        std::memset(static_cast<void*>(&back), 0xCD, sizeof(back)); // nothing left from the sample
        ASSERT_TRUE(Read(bytes, swap, back));
        EXPECT_EQ(std::memcmp(&back, &sample, sizeof(T)), 0) << expectedTree;
    }
    EXPECT_EQ(DescribeTree(sample), expectedTree);

    dynamic_array<T> values;
    for (int i = 0; i < 5; ++i)
        values.push_back(sample);
    dynamic_array<T> read;
    ASSERT_TRUE(Read(Write(values, false), false, read));
    ASSERT_EQ(read.size(), 5u);
    EXPECT_EQ(std::memcmp(read.data(), values.data(), sizeof(T) * 5), 0);
}
}

TEST(MathRecordTransfer, RoundTripsBitIdenticalWithTheStoredFieldNames)
{
    ExpectRoundTrip(Vector2f(1.5f, -0.0f), "Vector2f x:float y:float");
    ExpectRoundTrip(Vector3f(1, 2, 3e-40f), "Vector3f x:float y:float z:float");
    ExpectRoundTrip(Vector4f(1, 2, 3, 4), "Vector4f x:float y:float z:float w:float");
    ExpectRoundTrip(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f), "Quaternionf x:float y:float z:float w:float");
    ExpectRoundTrip(Rectf(1, 2, 30, 40), "Rectf x:float y:float width:float height:float");
    ExpectRoundTrip(ColorRGBAf(0.25f, 0.5f, 0.75f, 1), "ColorRGBA r:float g:float b:float a:float");
    ExpectRoundTrip(ColorRGBA32(1, 2, 3, 4), "ColorRGBA rgba:unsigned int");
    ExpectRoundTrip(AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)),
                    "AABB m_Center:Vector3f .x:float .y:float .z:float m_Extent:Vector3f .x:float .y:float .z:float");

    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = float(i) + 0.5f;
    ExpectRoundTrip(m, "Matrix4x4f e00:float e10:float e20:float e30:float e01:float e11:float e21:float e31:float "
                       "e02:float e12:float e22:float e32:float e03:float e13:float e23:float e33:float");
}

TEST(MathRecordTransfer, PackedColourIsStoredAsOneLittleEndianWord)
{
    ColorRGBA32 c(0x11, 0x22, 0x33, 0x44);
    dynamic_array<uint8_t> bytes = Write(c, false);
    ASSERT_EQ(bytes.size(), 4u);
    const uint8_t expected[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(std::memcmp(bytes.data(), expected, 4), 0);
    bytes = Write(c, true);
    EXPECT_EQ(bytes[0], 0x44);
}
