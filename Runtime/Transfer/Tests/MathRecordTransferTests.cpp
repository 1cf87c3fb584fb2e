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
#include "Runtime/Transfer/JSONWrite.h"
#include "Runtime/Transfer/SafeBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryRead.h"
#include "Runtime/Transfer/StreamedBinaryWrite.h"
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <utility>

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

// The type-tree-checked road over the record's own tree (in the other byte order when asked).
template<class T>
bool SafeRead(const dynamic_array<uint8_t>& bytes, bool swap, T& value)
{
    TypeTree tree;
    T sample{};
    GenerateTypeTreeTransfer generate(tree, 0, &sample, sizeof(sample));
    generate.Transfer(sample, "Base");
    SafeBinaryRead transfer;
    CachedReader& reader = transfer.Init(tree.Root(), 0, bytes.size(), swap ? TransferInstructionFlags(kSwapEndianess) : 0, kMemString);
    ByteArrayCacheReader source(bytes);
    reader.InitRead(source, 0, bytes.size());
    // Init opened the root: the record's fields are read below it.
    value.Transfer(transfer);
    (void)transfer.End();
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
}

// The two colours share the type name "ColorRGBA" and tell their forms apart by version: the
// 32-bit one is version 2, the float one 1; the rectangle's stored layout is version 2 too.
TEST(MathRecordTransfer, StoredVersionsTellTheColourFormsApart)
{
    const auto rootVersion = [](auto value) {
        TypeTree tree;
        GenerateTypeTreeTransfer transfer(tree, 0, &value, sizeof(value));
        transfer.Transfer(value, "Base");
        return int(tree.Root().GetNode().m_Version);
    };
    EXPECT_EQ(rootVersion(ColorRGBA32(1, 2, 3, 4)), 2);
    EXPECT_EQ(rootVersion(ColorRGBAf(0.25f, 0.5f, 0.75f, 1)), 1);
    EXPECT_EQ(rootVersion(Rectf(1, 2, 30, 40)), 2);
}

// A 32-bit colour's bytes are r, g, b, a in the file in both byte orders, alone and in arrays
// (whose other-order elements are read one by one), and read back as the same colour.
TEST(MathRecordTransfer, Color32KeepsItsByteOrderInBothFileOrders)
{
    const uint8_t expected[4] = {1, 2, 3, 4};
    for (bool swap : {false, true})
    {
        SCOPED_TRACE(swap ? "other byte order" : "own byte order");
        ColorRGBA32 color(1, 2, 3, 4);
        dynamic_array<uint8_t> bytes = Write(color, swap);
        ASSERT_EQ(bytes.size(), 4u);
        EXPECT_EQ(std::memcmp(bytes.data(), expected, 4), 0);
        ColorRGBA32 back;
        ASSERT_TRUE(Read(bytes, swap, back));
        EXPECT_TRUE(back == color);
        ColorRGBA32 checked;
        ASSERT_TRUE(SafeRead(bytes, swap, checked));
        EXPECT_TRUE(checked == color);

        dynamic_array<ColorRGBA32> colors;
        for (int i = 0; i < 3; ++i)
            colors.push_back(color);
        dynamic_array<uint8_t> arrayBytes = Write(colors, swap);
        ASSERT_EQ(arrayBytes.size(), 4u + 3u * 4u);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(std::memcmp(arrayBytes.data() + 4 + 4 * i, expected, 4), 0) << i;
        dynamic_array<ColorRGBA32> readColors;
        ASSERT_TRUE(Read(arrayBytes, swap, readColors));
        ASSERT_EQ(readColors.size(), 3u);
        for (const ColorRGBA32& c : readColors)
            EXPECT_TRUE(c == color);
    }
}

// The matrix is held column by column but stored row by row, so its stream is not its memory.
TEST(MathRecordTransfer, MatrixIsStoredRowByRowAndReadIntoColumns)
{
    Matrix4x4f m;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m.Get(r, c) = float(10 * r + c);
    EXPECT_EQ(DescribeTree(m), "Matrix4x4f e00:float e01:float e02:float e03:float e10:float e11:float e12:float e13:float "
                               "e20:float e21:float e22:float e23:float e30:float e31:float e32:float e33:float");
    for (bool swap : {false, true})
    {
        dynamic_array<uint8_t> bytes = Write(m, swap);
        ASSERT_EQ(bytes.size(), 64u);
        for (int i = 0; i < 16; ++i)
        {
            uint8_t raw[4];
            std::memcpy(raw, bytes.data() + 4 * i, 4);
            if (swap)
                std::swap(raw[0], raw[3]), std::swap(raw[1], raw[2]);
            float value;
            std::memcpy(&value, raw, 4);
            EXPECT_EQ(value, float(10 * (i / 4) + i % 4)) << "stored float " << i;
        }
        Matrix4x4f back;
        std::memset(static_cast<void*>(&back), 0xCD, sizeof(back));
        ASSERT_TRUE(Read(bytes, swap, back));
        EXPECT_EQ(std::memcmp(&back, &m, sizeof(m)), 0);
    }
    // Arrays go element by element, and a count too big for the data is still refused.
    dynamic_array<Matrix4x4f> values;
    values.push_back(m);
    values.push_back(m);
    dynamic_array<uint8_t> bytes = Write(values, false);
    ASSERT_EQ(bytes.size(), 4u + 128u);
    dynamic_array<Matrix4x4f> read;
    ASSERT_TRUE(Read(bytes, false, read));
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(std::memcmp(read.data(), values.data(), sizeof(Matrix4x4f) * 2), 0);
    bytes[0] = 3;
    EXPECT_FALSE(Read(bytes, false, read));
}

// The version is no byte of the stream; it shows in the tree (compared by hash and by the safe
// read) and in the JSON form.
TEST(MathRecordTransfer, RectIsVersionTwoInItsTreeAndItsJSON)
{
    Rectf rect(1, 2, 30, 40);
    TypeTree tree;
    GenerateTypeTreeTransfer generate(tree, 0, &rect, sizeof(rect));
    generate.Transfer(rect, "Base");
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    EXPECT_EQ(tree.Root().GetNode().m_ByteSize, 16);

    JSONWrite writer;
    writer.Transfer(rect, "m_Rect");
    core::string text;
    writer.OutputToString(text);
    EXPECT_NE(std::string(text.c_str()).find(R"("m_Rect":{"serializedVersion":"2","x":1)"), std::string::npos) << text.c_str();
}

TEST(MathRecordTransfer, PackedColourIsStoredAsOneLittleEndianWord)
{
    ColorRGBA32 c(0x11, 0x22, 0x33, 0x44);
    dynamic_array<uint8_t> bytes = Write(c, false);
    ASSERT_EQ(bytes.size(), 4u);
    const uint8_t expected[4] = {0x11, 0x22, 0x33, 0x44};
    EXPECT_EQ(std::memcmp(bytes.data(), expected, 4), 0);
    // The other byte order keeps the bytes in colour order too.
    bytes = Write(c, true);
    EXPECT_EQ(std::memcmp(bytes.data(), expected, 4), 0);
}
