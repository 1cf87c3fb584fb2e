// The stored form of Texture2D: round trips through both readers, the layout against the
// independent writer, older layouts, byte order, and stored descriptions that do not match their
// bytes (each refused with one error, the texture left without data).
#include <cstring>
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"
#include "Runtime/Transfer/ByteArrayCache.h"
#include "Runtime/Transfer/Transfer.h"

using namespace texturetest;

namespace texturetest
{
// The version-1 layout: a mipmap flag instead of a mip count, one wrap mode for all axes.
struct OldTextureSettings
{
    int32_t m_FilterMode = 1;
    int32_t m_Aniso = 1;
    float m_MipBias = 0.0f;
    // A single value that the current reader has to spread over the U, V and W modes.
    int32_t m_WrapMode = 0;
    // Names the current settings record and not this struct.
    DECLARE_SERIALIZE_NO_PPTR(GLTextureSettings)
};
// The order of the calls is the order of the stored fields, so it must not be changed.
template<class TransferFunction>
void OldTextureSettings::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(1);
    TRANSFER(m_FilterMode);
    TRANSFER(m_Aniso);
    TRANSFER(m_MipBias);
    TRANSFER(m_WrapMode);
}

// Writes a texture's version-1 fields from a class of its own, so that a current Texture2D can be
// read from them by SafeRead. The defaults describe a 256 x 64 Alpha8 image; the test supplies the
// image size and the pixels.
class StoredTexture2DVersion1 : public NamedObject
{
    DECLARE_OBJECT_CLASS(StoredTexture2DVersion1, NamedObject)
public:
    using Super::Super;
    int32_t m_Width = 256;
    int32_t m_Height = 64;
    // Has to be set to the byte count of m_Pixels before the object is stored.
    int32_t m_CompleteImageSize = 0;
    int32_t m_TextureFormat = int32_t(TextureFormat::Alpha8);
    // Says only that there is a chain; the reader has to work out the number of levels from the
    // width and height.
    bool m_MipMap = true;
    int32_t m_ImageCount = 1;
    int32_t m_TextureDimension = 2;
    OldTextureSettings m_TextureSettings;
    dynamic_array<uint8_t> m_Pixels;
};
template<class TransferFunction>
void StoredTexture2DVersion1::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_Width);
    TRANSFER(m_Height);
    TRANSFER(m_CompleteImageSize);
    TRANSFER(m_TextureFormat);
    // The flag pads the one-byte bool to four bytes, so the next int starts on a boundary of four.
    TRANSFER_WITH_FLAGS(m_MipMap, kAlignBytesFlag);
    TRANSFER(m_ImageCount);
    TRANSFER(m_TextureDimension);
    TRANSFER(m_TextureSettings);
    // The stored name is "image data" and not the member's name, the same one that
    // TextureDescription uses.
    TransferTypelessBytes(transfer, m_Pixels, "image data");
}
IMPLEMENT_OBJECT_CLASS(StoredTexture2DVersion1, {.persistentTypeID = kFirstTestPersistentTypeID + 1801})
IMPLEMENT_TRANSFERS(StoredTexture2DVersion1)
}

namespace
{
// Offsets in the stored bytes of a texture with an empty name.
const size_t kWidthOffset = 4;
// The empty name takes bytes 0 to 3 for its length, and the ints follow every four bytes from
// there.
const size_t kHeightOffset = 8;
const size_t kImageSizeOffset = 12;
const size_t kFormatOffset = 16;
const size_t kMipCountOffset = 20;
// The readable flag sits at 24 with three bytes of padding behind it, hence the step from 20 to
// 28.
const size_t kImageCountOffset = 28;
// After the image count at 28 come the dimension at 32, six settings values from 36 to 59, the
// usage mode at 60 and the colour space at 64, which puts the byte count at 68.
const size_t kImageDataCountOffset = 68;

// Shared helpers for the stored-form tests: a texture whose fields can be told apart, a full
// comparison of two textures, and access to single ints in stored bytes. Put and Get work with the
// offsets above, which hold only for a texture with an empty name.
class Texture2DStoredFormTest : public TextureDeviceTest
{
protected:
    // Neighbouring stored settings get different values, so two fields swapped in the layout would
    // show in the comparison.
    Texture2D* NewDistinctTexture()
    {
        Texture2D* texture = NewFilledTexture(4, 2, TextureFormat::RGBA32, true);
        GLTextureSettings& s = texture->GetSettingsForWriting();
        s.m_FilterMode = 2;
        s.m_Aniso = 3;
        s.m_MipBias = 0.5f;
        s.m_WrapU = 1;
        s.m_WrapV = 2;
        s.m_WrapW = 3;
        texture->SetUsageModeNoApply(4);
        texture->SetColorSpaceNoApply(1);
        texture->SetIsReadable(false);
        return texture;
    }

    // Compares the fields first and the pixels last. The ASSERT lines leave only this helper when
    // they fail; the calling test goes on.
    void ExpectSameTexture(const Texture2D& a, const Texture2D& b)
    {
        EXPECT_EQ(a.GetDataWidth(), b.GetDataWidth());
        EXPECT_EQ(a.GetDataHeight(), b.GetDataHeight());
        EXPECT_EQ(a.GetTextureFormat(), b.GetTextureFormat());
        EXPECT_EQ(a.GetMipmapCount(), b.GetMipmapCount());
        EXPECT_EQ(a.IsReadable(), b.IsReadable());
        EXPECT_EQ(a.GetUsageMode(), b.GetUsageMode());
        EXPECT_EQ(a.GetColorSpace(), b.GetColorSpace());
        EXPECT_EQ(memcmp(&a.GetSettings(), &b.GetSettings(), sizeof(GLTextureSettings)), 0);
        ASSERT_NE(a.GetTextureData(), nullptr);
        ASSERT_NE(b.GetTextureData(), nullptr);
        EXPECT_TRUE(HasSameLayout(*a.GetTextureData(), *b.GetTextureData()));
        // The length comes from a alone, so it holds for b only when the layouts match, which the
        // line above checks.
        const size_t bytes = size_t(a.GetTextureData()->imageSize * a.GetTextureData()->imageCount);
        EXPECT_EQ(memcmp(a.GetTextureData()->data.data(), b.GetTextureData()->data.data(), bytes), 0);
    }

    // Copies in the machine's own byte order and checks no bounds: offset + 4 must lie within the
    // bytes.
    static void Put(dynamic_array<uint8_t>& bytes, size_t offset, int32_t value) { memcpy(bytes.data() + offset, &value, 4); }
    static int32_t Get(const dynamic_array<uint8_t>& bytes, size_t offset)
    {
        int32_t value;
        memcpy(&value, bytes.data() + offset, 4);
        return value;
    }
};

// Returns the file from its data section on, which begins with the object's bytes as a description
// holds one object. A file too short for the header gives an empty string.
std::string RunIndependentWriter(const std::string& description)
{
    const std::vector<uint8_t> written = WriteSerializedFileWithPython(description);
    const std::string file(written.begin(), written.end());
    if (file.size() < 16)
        return {};
    const uint8_t* h = reinterpret_cast<const uint8_t*>(file.data());
    // Bytes 12 to 15 hold the data offset with the highest byte first: 0, 0, 16, 0 would be 16 *
    // 256 = 4096. An offset past the end of the file gives an empty string.
    const size_t dataOffset = (size_t(h[12]) << 24) | (size_t(h[13]) << 16) | (size_t(h[14]) << 8) | h[15];
    return dataOffset <= file.size() ? file.substr(dataOffset) : std::string();
}

// The Texture2D fields spelled out for the independent writer (the settings record flattened:
// its binary form is the six values in order).
std::string TextureDescription(bool bigEndian, const std::string& values)
{
    // The fields must stand in the order in which Texture2D writes them, since the streamed reader
    // goes by position. A name may be left out of values, as the big-endian test does with the
    // wrap modes. The last three fields describe streamed pixel data.
    return std::string(R"({"bigEndian": )") + (bigEndian ? "true" : "false") +
           R"(, "types": [{"classID": 28, "className": "Texture2D", "fields": [
        {"name": "m_Name", "type": "string"}, {"name": "m_Width", "type": "int"}, {"name": "m_Height", "type": "int"},
        {"name": "m_CompleteImageSize", "type": "int"}, {"name": "m_TextureFormat", "type": "int"},
        {"name": "m_MipCount", "type": "int"}, {"name": "m_IsReadable", "type": "bool", "align": true},
        {"name": "m_ImageCount", "type": "int"}, {"name": "m_TextureDimension", "type": "int"},
        {"name": "m_FilterMode", "type": "int"}, {"name": "m_Aniso", "type": "int"}, {"name": "m_MipBias", "type": "float"},
        {"name": "m_WrapU", "type": "int"}, {"name": "m_WrapV", "type": "int"}, {"name": "m_WrapW", "type": "int"},
        {"name": "m_LightmapFormat", "type": "int"}, {"name": "m_ColorSpace", "type": "int"},
        {"name": "image data", "type": "vector", "element": "UInt8", "align": true},
        {"name": "offset", "type": "unsigned int"}, {"name": "size", "type": "unsigned int"}, {"name": "path", "type": "string"}]}],
      "objects": [{"id": 1, "type": 0, "values": )" + values + "}]}";
}

// The streamed read of data in the other byte order.
bool ReadOtherByteOrder(Object& object, const dynamic_array<uint8_t>& bytes)
{
    // Declared before the transfer that reads from it, so it is destroyed after it.
    ByteArrayCacheReader source(bytes);
    // The last argument asks for swapped bytes, which sets this apart from
    // ReadObjectFromByteArray.
    StreamedBinaryRead transfer(kIgnoreHierarchyLinks, object.GetMemoryLabel(), true);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    object.TransferStreamedRead(transfer);
    transfer.GetCachedReader().End();
    return !transfer.HasReadError();
}

dynamic_array<uint8_t> ToBytes(const std::string& text)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Goes by size() and not by a terminator, because the stored bytes contain zeros.
    bytes.assign(reinterpret_cast<const uint8_t*>(text.data()), reinterpret_cast<const uint8_t*>(text.data()) + text.size());
    return bytes;
}
}

TEST_F(Texture2DStoredFormTest, RoundTripsThroughBothReaders)
{
    Texture2D* source = NewDistinctTexture();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    // The streamed reader takes the fields by position; SafeRead below matches them through the
    // stored type description. The same texture has to come out of both.
    Texture2D* streamed = NewTexture();
    ASSERT_TRUE(ReadObjectFromByteArray(*streamed, bytes));
    ExpectSameTexture(*source, *streamed);
    // 4 x 2, 2 x 1 and 1 x 1 make three levels.
    EXPECT_EQ(streamed->GetMipmapCount(), 3);

    storedlayout::StoredObject stored;
    storedlayout::Store(*source, stored);
    Texture2D* typeTreeRead = NewTexture();
    ASSERT_TRUE(storedlayout::SafeRead(stored, *typeTreeRead));
    ExpectSameTexture(*source, *typeTreeRead);
}

// Read before the device's capabilities exist (in a child: the capabilities are process-wide), a
// texture still loads; its device size is provisional (powers of two, which any device takes)
// until the first upload that finds the capabilities.
TEST_F(Texture2DStoredFormTest, LoadsBeforeTheCapabilitiesExistAndSettlesTheDeviceSizeAtUpload)
{
    // 6 is not a power of two, so the provisional size differs from the final one.
    Texture2D* source = NewFilledTexture(6, 2, TextureFormat::RGBA32, false);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    ChildResult child = RunInChild([&] {
        DestroyGraphicsCapsInstance();
        Texture2D* loaded = NewTexture();
        CHILD_CHECK_CODE(ReadObjectFromByteArray(*loaded, bytes), 2);
        CHILD_CHECK_CODE(loaded->GetDataWidth() == 6 && loaded->GetTextureData() != nullptr, 3);
        // The width 6 is rounded up to 8; the height 2 is a power of two already.
        CHILD_CHECK_CODE(loaded->GetGPUWidth() == 8 && loaded->GetGPUHeight() == 2, 4);
        // The capabilities have to be back before the upload, which is the step that settles the
        // size at 6 x 2.
        CreateGraphicsCapsInstance();
        ResetTextureCaps();
        loaded->UploadTexture();
        CHILD_CHECK_CODE(loaded->GetGPUWidth() == 6 && loaded->GetGPUHeight() == 2, 5);
        return 0;
    });
    EXPECT_EQ(child.exitCode, 0) << child.output;
}

TEST_F(Texture2DStoredFormTest, LayoutMatchesTheIndependentWriterAndReadsBack)
{
    Texture2D* source = NewDistinctTexture();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    std::string pixels;
    const SharedTextureData& data = *source->GetTextureData();
    // Covers the whole chain of the one image: (8 + 2 + 1) texels of four bytes are 44 values.
    for (int64_t i = 0; i < data.imageSize; ++i)
        pixels += (i ? "," : "") + std::to_string(data.data[size_t(i)]);
    // These repeat by hand what NewDistinctTexture sets and must be changed along with it; the
    // usage mode is stored as m_LightmapFormat.
    const std::string values = R"({"m_Width": 4, "m_Height": 2, "m_CompleteImageSize": )" + std::to_string(data.imageSize) +
                               R"(, "m_TextureFormat": 4, "m_MipCount": 3, "m_IsReadable": 0, "m_ImageCount": 1, "m_TextureDimension": 2,
        "m_FilterMode": 2, "m_Aniso": 3, "m_MipBias": 0.5, "m_WrapU": 1, "m_WrapV": 2, "m_WrapW": 3, "m_LightmapFormat": 4,
        "m_ColorSpace": 1, "image data": [)" + pixels + "]}";
    const std::string written = RunIndependentWriter(TextureDescription(false, values));
    // The written file may go on after the object, so it need only be at least as long, and the
    // comparison stops at the engine's length.
    ASSERT_GE(written.size(), bytes.size());
    EXPECT_EQ(memcmp(written.data(), bytes.data(), bytes.size()), 0);

    Texture2D* read = NewTexture();
    // Reads the other writer's bytes, so writer and reader cannot agree merely by sharing the same
    // mistake.
    ASSERT_TRUE(ReadObjectFromByteArray(*read, ToBytes(written)));
    ExpectSameTexture(*source, *read);
}

TEST_F(Texture2DStoredFormTest, BigEndianSixteenBitPixelsAreSwappedInTheirUnits)
{
    // The bytes are 0x12, 0x34, 0x56 and 0x78, two pixels of 16 bits each. Swapped in their units
    // they become 0x34, 0x12, 0x78, 0x56, which is 52, 18, 120, 86. Bytes left alone would stay in
    // order, and a 32-bit swap would put 120 first.
    const std::string values = R"({"m_Width": 2, "m_Height": 1, "m_CompleteImageSize": 4, "m_TextureFormat": 7, "m_MipCount": 1,
        "m_IsReadable": 1, "m_ImageCount": 1, "m_TextureDimension": 2, "m_FilterMode": 1, "m_Aniso": 1,
        "image data": [18, 52, 86, 120]})";
    const std::string written = RunIndependentWriter(TextureDescription(true, values));
    Texture2D* read = NewTexture();
    ASSERT_TRUE(ReadOtherByteOrder(*read, ToBytes(written)));
    ASSERT_NE(read->GetTextureData(), nullptr);
    const uint8_t* p = read->GetTextureData()->data.data();
    EXPECT_EQ(read->GetDataWidth(), 2);
    EXPECT_EQ(p[0], 52);
    EXPECT_EQ(p[1], 18);
    EXPECT_EQ(p[2], 120);
    EXPECT_EQ(p[3], 86);
}

TEST_F(Texture2DStoredFormTest, VersionOneReadsTheMipFlagAndTheSingleWrapMode)
{
    StoredTexture2DVersion1* old = NewObject<StoredTexture2DVersion1>();
    old->m_TextureSettings.m_WrapMode = 1;
    // From 256 down to 1 there are nine levels, and Alpha8 takes one byte for each texel: 16384 +
    // 4096 + 1024 and so on down to 1 give 21847.
    old->m_CompleteImageSize = int32_t(CalculateImageMipMapSize(256, 64, TextureFormat::Alpha8, 9));
    old->m_Pixels.resize_initialized(size_t(old->m_CompleteImageSize), 9);
    storedlayout::StoredObject stored;
    storedlayout::Store(*old, stored);
    // The read below works from the stored form alone, so the writer object can go first.
    DestroySingleObject(old);

    Texture2D* read = NewTexture();
    ASSERT_TRUE(storedlayout::SafeRead(stored, *read));
    // Only the flag was stored, so the 9 is worked out from the 256 x 64 size.
    EXPECT_EQ(read->GetMipmapCount(), 9);
    EXPECT_EQ(read->GetWrapModeU(), 1);
    EXPECT_EQ(read->GetWrapModeV(), 1);
    EXPECT_EQ(read->GetWrapModeW(), 1);
    EXPECT_NE(read->GetTextureData(), nullptr);
}

TEST_F(Texture2DStoredFormTest, DescriptionsThatDoNotMatchTheirBytesLeaveTheTextureEmpty)
{
    Texture2D* source = NewFilledTexture(8, 8, TextureFormat::RGBA32, false);
    dynamic_array<uint8_t> good(kMemTempAlloc);
    WriteObjectToByteArray(*source, good);
    // Guards the offsets: if the stored layout moved, the patches below would hit other fields and
    // the cases would test something else.
    ASSERT_EQ(Get(good, kWidthOffset), 8);
    // 8 * 8 texels of four bytes, without a chain.
    ASSERT_EQ(Get(good, kImageDataCountOffset), 256);

    struct Case { const char* what; size_t offset; int32_t value; };
    const Case cases[] = {
        {"byte count is not size x count", kImageDataCountOffset, 252},
        {"image size larger than the bytes", kImageSizeOffset, 1 << 20},
        {"width 40000", kWidthOffset, 40000},
        {"negative height", kHeightOffset, -8},
        {"mip count 30", kMipCountOffset, 30},
        {"mip count 0", kMipCountOffset, 0},
        {"format 37", kFormatOffset, 37},
        {"image count 0", kImageCountOffset, 0},
        {"image count 2", kImageCountOffset, 2},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint8_t> bytes = good;
        Put(bytes, c.offset, c.value);
        // Only this case changes the array's length. Dropping four bytes keeps the stream in step
        // with the count of 252, so what is wrong is the count against the described 256.
        if (c.offset == kImageDataCountOffset)
            bytes.resize_uninitialized(bytes.size() - 4);
        Texture2D* read = NewTexture();
        LogCapture log;
        (void)ReadObjectFromByteArray(*read, bytes);
        // Exactly one: a bad description must be reported, and must not set off further errors.
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << c.what << "\n" << log.All();
        EXPECT_EQ(read->GetTextureData(), nullptr) << c.what;
        // The size goes back to 0 with the data, so the texture does not describe pixels that it
        // lacks.
        EXPECT_EQ(read->GetDataWidth(), 0) << c.what;
        log.Clear();
        // Waking is where a loaded texture would upload, so it has to cope with the empty state
        // without a new error.
        read->AwakeFromLoad(AwakeFromLoadMode(0));
        EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << c.what << ": an empty texture uploads nothing\n" << log.All();
        EXPECT_TRUE(uploads.empty()) << c.what;
    }
}

TEST_F(Texture2DStoredFormTest, StreamedNonReadableTextureHasARecordWithoutPixels)
{
    Texture2D* source = NewFilledTexture(8, 8, TextureFormat::RGBA32, false);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    // Drop the inline bytes and name 256 streamed ones instead.
    dynamic_array<uint8_t> streamed(kMemTempAlloc);
    // Stops right before the byte count, so the tail below starts with a count of 0 inline bytes.
    streamed.assign(bytes.begin(), bytes.begin() + kImageDataCountOffset);
    // Lowest byte first: 0, 1, 0, 0 is a size of 256, the 8 * 8 * 4 bytes that the description
    // asks for. The path has length 3, and the zero after it pads the text to four bytes.
    const uint8_t tail[] = {0, 0, 0, 0, /*offset*/ 0, 0, 0, 0, /*size*/ 0, 1, 0, 0, /*path*/ 3, 0, 0, 0, 'a', 'b', 'c', 0};
    for (uint8_t byte : tail)
        streamed.push_back(byte);
    // 24 is the readable flag, between the mip count at 20 and the image count at 28.
    Put(streamed, 24, 0);   // not readable
    Texture2D* read = NewTexture();
    ASSERT_TRUE(ReadObjectFromByteArray(*read, streamed));
    ASSERT_NE(read->GetTextureData(), nullptr);
    // The record is there for its layout, with no pixel bytes behind it.
    EXPECT_TRUE(read->GetTextureData()->data.empty());
    EXPECT_EQ(read->GetStreamData().size, 256u);

    LogCapture log;
    read->AwakeFromLoad(AwakeFromLoadMode(0));
    // Nothing fetches the streamed bytes here, so waking finds no pixels, says so once and uploads
    // nothing.
    EXPECT_EQ(log.Count("No texture data available. Please mark the texture readable or don't instantiate it."), 1u) << log.All();
    EXPECT_TRUE(uploads.empty());
}
