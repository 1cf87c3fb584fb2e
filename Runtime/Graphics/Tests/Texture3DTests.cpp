// Texture3D on the recording device: creation against its limits (nothing allocated when refused),
// whole-level pixel access in which each level is its slices one after the other, mip rebuilding,
// the upload, and the stored form through the engine's writer and the independent Python writer,
// including descriptions that do not match their bytes (one error, no pixels, bytes skipped).
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Graphics/Tests/TextureKindTestSupport.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Graphics/Texture/VolumeLayout.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Serialization/SerializedFile.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Testing/SerializedFileWriterTool.h"

using namespace texturetest;

namespace
{
// The fixture keeps what the device receives in kindUploads, including a copy of the bytes. The
// tests check that list together with the captured log.
typedef TextureKindTest Texture3DTest;

// Offsets of the stored fields of a volume with an empty name (the name is a 4-byte length).
const size_t kTex3DWidthOffset = 4;
// The name length takes bytes 0 to 3, then width, height and depth follow with 4 bytes each, at 4,
// 8 and 12.
const size_t kTex3DDepthOffset = 12;
const size_t kTex3DFormatOffset = 16;
const size_t kTex3DMipCountOffset = 20;
const size_t kTex3DDataSizeOffset = 24;
// The data size ends at 28, the six 4-byte texture settings end at 52, and the aligned readable
// flag takes 4 more, which gives 56. A new stored field before the image data moves this offset
// and needs the constants changed.
const size_t kTex3DImageDataCountOffset = 56;

// Overwrites one stored 4-byte field in place. The offset isn't checked, so offset + 4 must lie
// within the bytes. memcpy works for offsets of any alignment.
void PutVolumeInt(dynamic_array<uint8_t>& bytes, size_t offset, uint32_t value) { memcpy(bytes.data() + offset, &value, 4); }
// Reads back what PutVolumeInt would write. It returns an unsigned value, so a stored -1 appears
// as 0xFFFFFFFF.
uint32_t GetVolumeInt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    uint32_t value;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}

// One colour per slice of level 0 (slice s is (s * 10, 255 - s, 7, 200)).
std::vector<ColorRGBA32> SliceColors(int width, int height, int depth)
{
    // Widening the width first makes the whole product 64-bit on a 64-bit build, so it is not
    // computed in int.
    std::vector<ColorRGBA32> colors(size_t(width) * height * depth);
    for (size_t i = 0; i < colors.size(); ++i)
    {
        // Dividing by the texels per slice gives the slice. In a 4 x 2 x 3 volume texel 17 is 17 /
        // 8 = slice 2, coloured (20, 253, 7, 200).
        const int slice = int(i / (size_t(width) * height));
        // Red wraps from slice 26 on (260 becomes 4), which doesn't matter for the two or three
        // slices used here.
        colors[i] = ColorRGBA32(uint8_t(slice * 10), uint8_t(255 - slice), 7, 200);
    }
    return colors;
}

// A stored Texture3D for the independent writer: class version 2 (with "m_MipCount") or 1 (with
// "m_MipMap"); values is the JSON object of stored values.
std::string VolumeDescription(int version, const std::string& values)
{
    // The aligned bool takes up 4 bytes, the same as the int that replaced it. The two versions
    // therefore differ in the field's name and meaning but not in where the later fields lie.
    const std::string mipField = version >= 2 ? R"({"name": "m_MipCount", "type": "int", "align": true})"
                                              : R"({"name": "m_MipMap", "type": "bool", "align": true})";
    // The field order here is the stored order and must match what the texture writes. The version
    // and the values are spliced in between raw strings, so values must already be a complete JSON
    // object.
    return R"({"bigEndian": false, "types": [{"classID": 117, "className": "Texture3D", "version": )" + std::to_string(version) +
           R"(, "fields": [
        {"name": "m_Name", "type": "string"}, {"name": "m_Width", "type": "int"}, {"name": "m_Height", "type": "int"},
        {"name": "m_Depth", "type": "int"}, {"name": "m_Format", "type": "int"}, )" + mipField + R"(,
        {"name": "m_DataSize", "type": "unsigned int"},
        {"name": "m_TextureSettings", "type": "GLTextureSettings", "version": 2, "fields": [{"name": "m_FilterMode", "type": "int"},
            {"name": "m_Aniso", "type": "int"}, {"name": "m_MipBias", "type": "float"}, {"name": "m_WrapU", "type": "int"},
            {"name": "m_WrapV", "type": "int"}, {"name": "m_WrapW", "type": "int"}]},
        {"name": "m_IsReadable", "type": "bool", "align": true},
        {"name": "image data", "type": "TypelessData", "align": true},
        {"name": "m_StreamData", "type": "StreamingInfo", "fields": [{"name": "offset", "type": "unsigned int"},
            {"name": "size", "type": "unsigned int"}, {"name": "path", "type": "string"}]}]}],
      "objects": [{"id": 1, "type": 0, "values": )" + values + "}]}";
}

// The image data bytes i * 3 + 1 of the given count, as JSON.
std::string StoredBytes(size_t count)
{
    // Bytes run 1, 4, 7 and so on, and wrap at index 85, where 85 * 3 + 1 = 256 becomes 0. Within
    // 256 bytes no value repeats, so a shifted read shows up in the last byte.
    std::string out = "[";
    for (size_t i = 0; i < count; ++i)
        out += (i ? ", " : "") + std::to_string((i * 3 + 1) & 0xFF);
    return out + "]";
}

// Reads object 1 of a file written by the Python writer into the texture, through its stored tree.
bool ReadPythonVolume(const std::string& description, Texture3D& target)
{
    // The description goes through a writer that shares no code with the engine, so a mistake made
    // in both the engine's writer and its reader can't cancel out here.
    std::vector<uint8_t> file = WriteSerializedFileWithPython(description);
    SerializedFile* serialized = SerializedFile::Create();
    if (serialized->OpenFromMemory(file.data(), file.size(), 0) != kSerializedFileLoadSucceeded)
    {
        // The file object is released on the failure path as well as after a read.
        serialized->Release();
        return false;
    }
    // ReadObject fills these two. The callers only need the pixels and the log, so neither value
    // is passed on.
    const TypeTree* storedTree = nullptr;
    bool throughTree = false;
    const bool read = serialized->ReadObject(1, 0, true, &storedTree, &throughTree, target);
    serialized->Release();
    return read;
}
}

TEST_F(Texture3DTest, CreationChecks)
{
    struct Case
    {
        int width, height, depth;
        TextureFormat format;
        bool mips;
        int npotSupport;
        // A case with a message expects exactly that refusal, and a null message expects a texture
        // with its full chain allocated.
        const char* message;   // null: accepted
    };
    // The limits are tested from both sides: 2048 passes and 2049 is refused, and format 60 is
    // refused as compressed while 62 passes. For sides that are not powers of two, level 0 refuses
    // 3 x 4 x 4 without mips, and level 1 accepts it but refuses 4 x 4 x 6 with mips.
    const Case cases[] = {
        {16, 16, 16, TextureFormat::ARGB32, true, 2, nullptr},
        {2048, 1, 1, TextureFormat::Alpha8, false, 2, nullptr},
        {2049, 1, 1, TextureFormat::ARGB32, false, 2, "Texture3D has out of range width / height / depth (2049x1x1, max allowed 2048)"},
        {1, 2049, 1, TextureFormat::ARGB32, false, 2, "Texture3D has out of range width / height / depth (1x2049x1, max allowed 2048)"},
        {1, 1, -1, TextureFormat::ARGB32, false, 2, "Texture3D has out of range width / height / depth (1x1x-1, max allowed 2048)"},
        {0, 4, 4, TextureFormat::ARGB32, false, 2, "Texture3D has out of range width / height / depth (0x4x4, max allowed 2048)"},
        {2048, 2048, 2048, TextureFormat::RGBAFloat, false, 2, "Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed"},
        {4, 4, 4, TextureFormat(37), false, 2, "Invalid texture format (37) for Texture3D"},
        {4, 4, 4, TextureFormat(0), false, 2, "Invalid texture format (0) for Texture3D"},
        {4, 4, 4, TextureFormat(12), false, 2, "Texture3D does not support compressed formats (format 12)"},
        {4, 4, 4, TextureFormat(28), false, 2, "Texture3D does not support compressed formats (format 28)"},
        {4, 4, 4, TextureFormat(59), false, 2, "Texture3D does not support compressed formats (format 59)"},
        {4, 4, 4, TextureFormat(60), false, 2, "Texture3D does not support compressed formats (format 60)"},
        {4, 4, 4, TextureFormat(62), false, 2, nullptr},
        {3, 4, 4, TextureFormat::ARGB32, false, 0, "NPOT Texture3D is not supported (3x4x4)"},
        {3, 4, 4, TextureFormat::ARGB32, false, 1, nullptr},
        {4, 4, 6, TextureFormat::ARGB32, true, 1, "NPOT Texture3D is not supported (4x4x6)"},
        {4, 4, 4, TextureFormat::ARGB32, true, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.depth << " format " << int(c.format));
        // Set for each case before creation, because InitTexture reads it while checking the
        // sizes.
        GetGraphicsCaps().npotSupport = c.npotSupport;
        Texture3D* texture = NewKind<Texture3D>();
        LogCapture log;
        const bool accepted = texture->InitTexture(c.width, c.height, c.depth, c.format, c.mips);
        EXPECT_EQ(accepted, c.message == nullptr) << log.All();
        if (c.message != nullptr)
        {
            EXPECT_EQ(log.Count(c.message), 1u) << log.All();
            // One refusal may log one entry only. A second entry would mean that creation went on
            // past the failed check.
            EXPECT_EQ(log.Entries().size(), 1u) << log.All();
            // The refusal must come before anything is stored, so neither a buffer nor a width is
            // left.
            EXPECT_EQ(texture->GetPixelData(), nullptr);
            EXPECT_EQ(texture->GetDataWidth(), 0);
        }
        else
        {
            // The expected size uses the texture's own mip count, so it holds for the cases with
            // mips and those without.
            EXPECT_EQ(texture->GetDataSize(), CalculateVolumeChainSize(c.width, c.height, c.depth, c.format, texture->GetMipmapCount()));
        }
        DestroyKind(texture);
    }
}

TEST_F(Texture3DTest, FreshChainSizeAndFill)
{
    Texture3D* texture = NewKind<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(16, 16, 16, TextureFormat::ARGB32, true));
    EXPECT_EQ(texture->GetMipmapCount(), 5);
    // 4096 + 512 + 64 + 8 + 1 = 4681 texels of 4 bytes are 18724 bytes.
    EXPECT_EQ(texture->GetDataSize(), 18724u);
    // The spare texel at the end of the buffer is not part of the reported sizes.
    EXPECT_EQ(texture->GetRuntimeMemorySize(), 18724u);
    EXPECT_EQ(texture->GetDimension(), kTexDim3D);
    EXPECT_FLOAT_EQ(texture->GetTexelSize().x, 1.0f / 16.0f);
    // The buffer has one spare texel past the chain, filled like the rest.
    const uint8_t* data = texture->GetPixelData();
    // 18728 is the chain of 18724 bytes plus the 4 bytes of the spare texel.
    for (size_t i = 0; i < 18728; ++i)
        ASSERT_EQ(data[i], 0xCD) << i;
    // 2048 x 2048 x 2048 in a 16-byte format is 2^37 bytes: the 64-bit size sees it.
    EXPECT_EQ(CalculateVolumeChainSize(2048, 2048, 2048, TextureFormat::RGBAFloat, 1), uint64_t(1) << 37);
}

TEST_F(Texture3DTest, ARefusedResizeLeavesTheTextureAsItWas)
{
    Texture3D* texture = NewKind<Texture3D>();
    // A small valid texture with known pixels comes first, so that the refused call has something
    // it could damage.
    ASSERT_TRUE(texture->InitTexture(2, 2, 2, TextureFormat::RGBA32, false));
    const std::vector<ColorRGBA32> colors = SliceColors(2, 2, 2);
    texture->SetPixels32(8, colors.data(), 0);
    LogCapture log;
    // The arguments are valid one by one. Only their product, 2^37 bytes, is over the limit, so
    // this refusal comes from the total size check.
    EXPECT_FALSE(texture->InitTexture(2048, 2048, 2048, TextureFormat::RGBAFloat, false));
    EXPECT_EQ(log.Count("Texture3D (2048x2048x2048) is too large, currently up to 2GB is allowed"), 1u);
    // New sizes over the old buffer would let the next read run 2^37 bytes past it.
    EXPECT_EQ(texture->GetDataWidth(), 2);
    EXPECT_EQ(texture->GetDepth(), 2);
    EXPECT_EQ(texture->GetTextureFormat(), TextureFormat::RGBA32);
    std::vector<ColorRGBA32> back(8);
    ASSERT_TRUE(texture->GetPixels32(8, back.data(), 0));
    // Texel 7 is the last one and lies in slice 1, so its red is 10. Reading it back shows that
    // the old buffer is still whole.
    EXPECT_EQ(back[7].r, colors[7].r);
}

TEST_F(Texture3DTest, LevelsAreSlicesOneAfterTheOther)
{
    Texture3D* texture = NewKind<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(4, 2, 3, TextureFormat::RGBA32, true));
    // The longest side, 4, gives three levels. Each side is halved on its own, rounded down and
    // kept at 1 or more: 4 x 2 x 3, then 2 x 1 x 1, then 1 x 1 x 1.
    ASSERT_EQ(texture->GetMipmapCount(), 3);
    EXPECT_EQ(texture->GetMipTexelCount(0), 24);
    EXPECT_EQ(texture->GetMipTexelCount(1), 2);
    EXPECT_EQ(texture->GetMipTexelCount(2), 1);
    const std::vector<ColorRGBA32> colors = SliceColors(4, 2, 3);
    // Writes with the exact texel count must log nothing, and this capture checks both of them.
    LogCapture quiet;
    texture->SetPixels32(24, colors.data(), 0);
    const ColorRGBA32 level1[2] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8)};
    texture->SetPixels32(2, level1, 1);
    EXPECT_EQ(quiet.Entries().size(), 0u) << quiet.All();

    // Slice 2 of level 0 starts at texel 16; level 1 starts after level 0's 96 bytes.
    const uint8_t* data = texture->GetPixelData();
    // Texel 16 is the first of slice 2, so red is 2 * 10 = 20 and green is 255 - 2 = 253. Texel
    // 15, checked below, is the last of slice 1 with red 10.
    EXPECT_EQ(data[16 * 4], 20);
    EXPECT_EQ(data[16 * 4 + 1], 253);
    EXPECT_EQ(data[15 * 4], 10);
    EXPECT_EQ(data[96], 1);
    // Byte 7 of level 1 is the alpha of its second texel.
    EXPECT_EQ(data[96 + 7], 8);
    // Level 2 starts 8 bytes into the rest of the chain and has not been written, so the fill is
    // still there. A write to level 1 that ran too far would change it.
    EXPECT_EQ(data[96 + 8], 0xCD);

    std::vector<ColorRGBAf> floats(24);
    ASSERT_TRUE(texture->GetPixels(24, floats.data(), 0));
    // Texel 23 is the last of slice 2, and its red of 20 becomes 20 / 255 as a float.
    EXPECT_FLOAT_EQ(floats[23].r, 20.0f / 255.0f);
    std::vector<ColorRGBA32> back(24);
    // The count given is 2, the exact size of level 1, although the vector behind it has room for
    // 24.
    ASSERT_TRUE(texture->GetPixels32(2, back.data(), 1));
    EXPECT_EQ(back[1].b, 7);

    // Floats write a level too.
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    // Level 2 is a single texel, so one colour is the full count for it.
    texture->SetPixels(1, &white, 2);
    ColorRGBA32 last;
    ASSERT_TRUE(texture->GetPixels32(1, &last, 2));
    EXPECT_EQ(last.r, 255);

    // The image extracted is level 0's first slice.
    Image extracted(4, 2, TextureFormat::RGBA32);
    ASSERT_TRUE(texture->ExtractImage(extracted, kImageBlitCopy, false, 0));
    // Slice 0 has red 0 and green 255. Green 254 here would mean that slice 1 had been taken.
    EXPECT_EQ(extracted.GetImageData()[0], 0);
    EXPECT_EQ(extracted.GetImageData()[1], 255);
}

TEST_F(Texture3DTest, PixelAccessRefusals)
{
    Texture3D* texture = NewKind<Texture3D>();
    ASSERT_TRUE(texture->InitTexture(8, 4, 2, TextureFormat::RGBA32, true));
    ASSERT_EQ(texture->GetMipmapCount(), 4);
    // 8 * 4 * 2 = 64 colours match level 0 exactly, which leaves the count or the mip as the only
    // wrong value in each case.
    std::vector<ColorRGBA32> colors(64, ColorRGBA32(1, 2, 3, 4));
    struct Case { int count, mip; const char* message; };
    // Writing needs the exact count, so one too few and one too many are both refused. There are
    // four levels, 0 to 3, which makes 4 the first invalid index.
    const Case cases[] = {
        {63, 0, "SetPixels32 called with invalid number of pixels in the array"},
        {65, 0, "SetPixels32 called with invalid number of pixels in the array"},
        {64, 4, "Invalid mip level"},
        {64, -1, "Invalid mip level"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps the count of 1 from including the messages of earlier
        // cases.
        LogCapture log;
        texture->SetPixels32(c.count, colors.data(), c.mip);
        EXPECT_EQ(log.Count(c.message), 1u) << c.message << "\n" << log.All();
        // Nothing was written.
        EXPECT_EQ(texture->GetPixelData()[0], 0xCD);
    }
    LogCapture log;
    std::vector<ColorRGBAf> floats(64);
    EXPECT_FALSE(texture->GetPixels(64, floats.data(), 4));
    EXPECT_FALSE(texture->GetPixels32(64, colors.data(), 4));
    // The float and the 32-bit getter each report the bad level, hence two.
    EXPECT_EQ(log.Count("Invalid mip level"), 2u);
    // Reading sets a minimum and not an exact count, because the array is the destination and 63
    // texels can't hold the 64 of level 0.
    EXPECT_FALSE(texture->GetPixels32(63, colors.data(), 0));
    EXPECT_EQ(log.Count("GetPixels32 called with insufficient pixel buffer size (63), must be at least 64"), 1u);
    // Float writes with too few colours are refused by the pixel writer.
    texture->SetPixels(63, floats.data(), 0);
    // The first byte still has the creation fill, so the refused float write stopped before its
    // first texel.
    EXPECT_EQ(texture->GetPixelData()[0], 0xCD);
    // A null array or a count of 0 is no request at all.
    log.Clear();
    // Level 9 is invalid as well. The empty log shows that such a call returns before the level is
    // looked at.
    texture->SetPixels32(0, colors.data(), 9);
    texture->SetPixels(5, nullptr, 9);
    EXPECT_EQ(log.Entries().size(), 0u) << log.All();
}

TEST_F(Texture3DTest, MipRebuildUploadAndReadabilityDrop)
{
    Texture3D* texture = NewKind<Texture3D>("volume");
    ASSERT_TRUE(texture->InitTexture(2, 2, 2, TextureFormat::RGBA32, true));
    std::vector<ColorRGBA32> colors(8);
    // Texels 0 to 3 form slice 0 with red 100, and texels 4 to 7 form slice 1 with red 200.
    for (int i = 0; i < 8; ++i)
        colors[i] = ColorRGBA32(i < 4 ? 100 : 200, 0, 0, 255);
    texture->SetPixels32(8, colors.data(), 0);
    // The mips are rebuilt before the upload, so the one recorded upload already holds the new
    // level 1.
    texture->Apply(true);
    // Level 1 averages both slices.
    ColorRGBA32 level1;
    ASSERT_TRUE(texture->GetPixels32(1, &level1, 1));
    // (4 * 100 + 4 * 200) / 8 = 150. A filter that stayed within one slice would give 100 or 200.
    // The tolerance of 1 allows for rounding.
    EXPECT_NEAR(level1.r, 150, 1);
    ASSERT_EQ(kindUploads.size(), 1u);
    const RecordedKindUpload& up = kindUploads[0];
    EXPECT_STREQ(up.call, "UploadTexture3D");
    EXPECT_EQ(up.id, texture->GetTextureID());
    EXPECT_EQ(up.desc.dimension, kTexDim3D);
    EXPECT_EQ(up.desc.width, 2);
    EXPECT_EQ(up.desc.height, 2);
    EXPECT_EQ(up.desc.depth, 2);
    EXPECT_EQ(up.desc.mipCount, 2);
    // Eight texels in level 0 and one in level 1 make 9 * 4 = 36 bytes. Level 1 begins at byte 32,
    // which is checked below.
    EXPECT_EQ(up.desc.dataSize, 36u);
    ASSERT_EQ(up.bytes.size(), 36u);
    EXPECT_EQ(up.bytes[32], level1.r);
    EXPECT_TRUE(texture->IsUploaded());
    // The ID the device was given must lead back to this texture through the global lookup.
    EXPECT_EQ(Texture::FindTextureByID(texture->GetTextureID()), texture);

    // Made non-readable by a script: the upload drops the CPU copy, and pixel access reports it.
    texture->Apply(false, true);
    // The pixels are sent once more before they are dropped, so the upload has to happen first. In
    // the other order there would be nothing to send.
    EXPECT_EQ(kindUploads.size(), 2u);
    EXPECT_EQ(texture->GetPixelData(), nullptr);
    EXPECT_FALSE(texture->IsReadable());
    LogCapture log;
    // A count of 1 is too small for the 8 texels of level 0, yet the missing data is still what
    // gets reported.
    EXPECT_FALSE(texture->GetPixels32(1, &level1, 0));
    EXPECT_EQ(log.Count("Texture has no data"), 1u);
    // The device texture is the only copy: only a forced unload drops it.
    texture->UnloadFromGfxDevice(false);
    EXPECT_TRUE(texture->IsUploaded());
    // Forcing gives up the last copy of the pixels, so the texture can't be brought back from its
    // own data after this.
    texture->UnloadFromGfxDevice(true);
    EXPECT_FALSE(texture->IsUploaded());
}

TEST_F(Texture3DTest, DevicesWithoutVolumesUploadNothingSilently)
{
    GetGraphicsCaps().has3DTextures = false;
    Texture3D* texture = NewKind<Texture3D>();
    LogCapture log;
    // Creation still succeeds without device support, because the CPU side of the texture doesn't
    // need it.
    ASSERT_TRUE(texture->InitTexture(4, 4, 4, TextureFormat::RGBA32, false));
    // Apply and UploadToGfxDevice are two ways to an upload, and both have to stop quietly when
    // volumes are not supported.
    texture->Apply(false);
    texture->UploadToGfxDevice();
    EXPECT_EQ(kindUploads.size(), 0u);
    // The texture must not count as uploaded when nothing was sent.
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_EQ(log.Entries().size(), 0u) << log.All();
}

TEST_F(Texture3DTest, StoredFormRoundTripsThroughBothReaders)
{
    Texture3D* source = NewKind<Texture3D>();
    ASSERT_TRUE(source->InitTexture(4, 2, 3, TextureFormat::RGBA32, true));
    const std::vector<ColorRGBA32> colors = SliceColors(4, 2, 3);
    // Only level 0 is written. The smaller levels keep the creation fill, and the comparison at
    // the end covers them too.
    source->SetPixels32(24, colors.data(), 0);
    source->SetFilterMode(0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    // These checks read the raw bytes at the fixed offsets, so a change in field order fails here
    // even if the engine's writer and reader still agree with each other.
    EXPECT_EQ(GetVolumeInt(bytes, kTex3DDepthOffset), 3u);
    EXPECT_EQ(GetVolumeInt(bytes, kTex3DMipCountOffset), 3u);
    EXPECT_EQ(uint64_t(GetVolumeInt(bytes, kTex3DDataSizeOffset)), source->GetDataSize());
    // The size is stored twice, as the data size field and as the count in front of the image
    // bytes, and both must be the full chain.
    EXPECT_EQ(uint64_t(GetVolumeInt(bytes, kTex3DImageDataCountOffset)), source->GetDataSize());

    storedlayout::StoredObject stored;
    // Stores the object together with its type tree, for the second reader, which finds fields
    // through the tree and not by position.
    storedlayout::Store(*source, stored);
    EXPECT_EQ(stored.tree.Root().GetNode().m_Version, 2);
    Texture3D* streamed = NewKind<Texture3D>();
    Texture3D* typeTreeRead = NewKind<Texture3D>();
    LogCapture log;
    ASSERT_TRUE(ReadObjectFromByteArray(*streamed, bytes));
    ASSERT_TRUE(storedlayout::SafeRead(stored, *typeTreeRead));
    EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    for (const Texture3D* read : {streamed, typeTreeRead})
    {
        EXPECT_EQ(read->GetDataWidth(), 4);
        EXPECT_EQ(read->GetDataHeight(), 2);
        EXPECT_EQ(read->GetDepth(), 3);
        EXPECT_EQ(read->GetMipmapCount(), 3);
        EXPECT_EQ(read->GetFilterMode(), 0);
        // The texel size has no stored field and must be worked out again after reading: 1 / 2 for
        // a height of 2.
        EXPECT_FLOAT_EQ(read->GetTexelSize().y, 0.5f);
        ASSERT_EQ(read->GetDataSize(), source->GetDataSize());
        // The whole chain is compared: 24 + 2 + 1 = 27 texels, or 108 bytes.
        EXPECT_EQ(memcmp(read->GetPixelData(), source->GetPixelData(), size_t(read->GetDataSize())), 0);
    }
    // Awakening uploads what was read.
    streamed->AwakeFromLoad(kDidLoadFromDisk);
    // Only one of the two textures is awakened, so a single upload also shows that reading alone
    // sends nothing.
    ASSERT_EQ(kindUploads.size(), 1u);
    EXPECT_EQ(kindUploads[0].desc.depth, 3);
}

TEST_F(Texture3DTest, PythonWrittenVolumesOfBothLayoutsRead)
{
    // Version 2, then version 1 whose "m_MipMap" stands for the whole chain: 8 x 4 x 2 has 4 levels
    // of 256 + 32 + 8 + 4 bytes.
    struct Case { int version; const char* mipValue; int mips; uint32_t bytes; };
    // The version 2 case stores two of the four possible levels, 256 + 32 = 288 bytes. In version
    // 1 the flag allows only the full chain of 300 bytes or level 0 alone.
    const Case cases[] = {
        {2, R"("m_MipCount": 2)", 2, 288},
        {1, R"("m_MipMap": 1)", 4, 300},
        {1, R"("m_MipMap": 0)", 1, 256},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << " " << c.mipValue);
        // The sizes and settings are the same for all cases. Only the mip field and the byte count
        // change, so a failure points to how the mip field was read.
        const std::string values = std::string(R"({"m_Name": "python", "m_Width": 8, "m_Height": 4, "m_Depth": 2, "m_Format": 4, )") + c.mipValue +
                                   R"(, "m_DataSize": )" + std::to_string(c.bytes) +
                                   R"(, "m_TextureSettings": {"m_FilterMode": 2, "m_Aniso": 3, "m_MipBias": 0.5, "m_WrapU": 1, "m_WrapV": 0, "m_WrapW": 1},
                "m_IsReadable": 1, "image data": )" + StoredBytes(c.bytes) + "}";
        Texture3D* read = NewKind<Texture3D>();
        LogCapture log;
        // The old layout must be accepted without an error and end up in the same members as the
        // current one.
        ASSERT_TRUE(ReadPythonVolume(VolumeDescription(c.version, values), *read));
        EXPECT_EQ(log.CountOfType(kLogTypeError), 0u) << log.All();
        EXPECT_EQ(read->GetMipmapCount(), c.mips);
        EXPECT_EQ(read->GetDepth(), 2);
        EXPECT_EQ(read->GetTextureFormat(), TextureFormat::RGBA32);
        EXPECT_EQ(read->GetFilterMode(), 2);
        EXPECT_EQ(read->GetWrapModeU(), 1);
        ASSERT_EQ(read->GetDataSize(), c.bytes);
        // The last byte of the StoredBytes pattern. For 288 bytes it is 287 * 3 + 1 = 862, and its
        // low 8 bits are 94. Finding it at the end shows that no byte before it was lost or added.
        const uint8_t last = uint8_t(((c.bytes - 1) * 3 + 1) & 0xFF);
        EXPECT_EQ(read->GetPixelData()[c.bytes - 1], last);
        // Only the partial chain is rebuilt. Level 3 would lie past its 288 bytes, so a rebuild
        // that ran through all four levels would write outside the stored pixels.
        if (c.mips == 2)
        {
            // A stored partial chain has no room for a whole one: rebuilding leaves it as it is.
            read->RebuildMipMap();
            EXPECT_EQ(read->GetPixelData()[c.bytes - 1], last);
        }
    }
}

TEST_F(Texture3DTest, PythonWrittenShortDataIsRefused)
{
    // "m_DataSize" and the bytes agree with each other but not with 8 x 4 x 2 RGBA32 (256 bytes).
    const std::string values = R"({"m_Name": "short", "m_Width": 8, "m_Height": 4, "m_Depth": 2, "m_Format": 4, "m_MipCount": 1,
        "m_DataSize": 16, "m_IsReadable": 1, "image data": )" + StoredBytes(16) + "}";
    // The result of the read is ignored on purpose. What counts is that one error names the
    // texture and that neither pixels nor a size remain.
    Texture3D* read = NewKind<Texture3D>();
    LogCapture log;
    (void)ReadPythonVolume(VolumeDescription(2, values), *read);
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_TRUE(log.Contains("Texture3D 'short' has inconsistent stored data")) << log.All();
    EXPECT_EQ(read->GetPixelData(), nullptr);
    // The width has to go along with the pixels, since a size without a buffer would mislead later
    // pixel access.
    EXPECT_EQ(read->GetDataWidth(), 0);
}

TEST_F(Texture3DTest, StoredDescriptionsThatDoNotMatchTheirBytesAreRefused)
{
    Texture3D* source = NewKind<Texture3D>();
    // The valid starting point is 8 x 4 x 2 with four levels, 64 + 8 + 2 + 1 = 75 texels or 300
    // bytes.
    ASSERT_TRUE(source->InitTexture(8, 4, 2, TextureFormat::RGBA32, true));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    const uint32_t dataSize = GetVolumeInt(bytes, kTex3DDataSizeOffset);
    ASSERT_EQ(uint64_t(dataSize), source->GetDataSize());

    struct Case { size_t offset; uint32_t value; };
    // Each case breaks one field and leaves the rest valid. Mip count 5 is one more than the sizes
    // allow, 0x80000000 is negative when read as an int, and 2049 is one past the largest depth.
    // The last case shortens only the byte count, to 296, while the data size field still says
    // 300.
    const Case cases[] = {
        {kTex3DDataSizeOffset, dataSize - 1},
        {kTex3DDataSizeOffset, dataSize + 1},
        {kTex3DDataSizeOffset, 0},
        {kTex3DMipCountOffset, 5},
        {kTex3DMipCountOffset, 0},
        {kTex3DMipCountOffset, 0x80000000u},
        {kTex3DWidthOffset, 0x7FFFFFFF},
        {kTex3DWidthOffset, 0},
        {kTex3DWidthOffset, 16},            // a chain larger than the bytes
        {kTex3DDepthOffset, 2049},
        {kTex3DDepthOffset, 0xFFFFFFFFu},
        {kTex3DFormatOffset, 37},
        {kTex3DFormatOffset, 12},           // compressed
        {kTex3DImageDataCountOffset, dataSize - 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " value " << c.value);
        dynamic_array<uint8_t> hostile(kMemTempAlloc);
        // Every case starts from the untouched bytes, so the changes don't add up from one case to
        // the next.
        hostile = bytes;
        PutVolumeInt(hostile, c.offset, c.value);
        Texture3D* read = NewKind<Texture3D>();
        LogCapture log;
        (void)ReadObjectFromByteArray(*read, hostile);
        // Exactly one error is allowed. A second would mean that reading went on with values
        // already found to be wrong.
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        EXPECT_TRUE(log.Contains("has inconsistent stored data")) << log.All();
        EXPECT_EQ(read->GetPixelData(), nullptr);
        EXPECT_EQ(read->GetDataWidth(), 0);
        // Awakening and reading pixels are the next things that happen to a loaded texture. With
        // the sizes and pixels cleared, neither may upload or read anything.
        read->AwakeFromLoad(kDidLoadFromDisk);
        // 64 colours would be the right count for level 0 of the original, so the request itself
        // is well formed.
        std::vector<ColorRGBA32> colors(64);
        (void)read->GetPixels32(64, colors.data(), 0);
        EXPECT_EQ(kindUploads.size(), 0u);
        DestroyKind(read);
    }
}

TEST_F(Texture3DTest, EmptyAndStreamedVolumes)
{
    // Written before it had a size: reads back empty without complaint, and uploads nothing.
    Texture3D* blank = NewKind<Texture3D>();
    dynamic_array<uint8_t> blankBytes(kMemTempAlloc);
    // The texture never went through InitTexture, so zero sizes and no pixels are what gets
    // stored. This one case of zero width is valid, unlike the patched width of 0 in the test
    // above.
    WriteObjectToByteArray(*blank, blankBytes);
    Texture3D* blankRead = NewKind<Texture3D>();
    {
        LogCapture log;
        ASSERT_TRUE(ReadObjectFromByteArray(*blankRead, blankBytes));
        EXPECT_EQ(log.Entries().size(), 0u) << log.All();
        // Awakening an empty texture must not send an empty upload to the device.
        blankRead->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(kindUploads.size(), 0u);
    }

    // Pixels kept in a resource stream are described by the stream's size.
    Texture3D* source = NewKind<Texture3D>();
    // 4 * 4 * 2 texels of 4 bytes are 128 bytes, the stream size that matches this description.
    ASSERT_TRUE(source->InitTexture(4, 4, 2, TextureFormat::RGBA32, false));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    // Keeps the 56 bytes in front of the image data and writes a new tail: no inline pixels, then
    // the stream's offset, size and path. Everything before the tail still describes the full
    // volume.
    const auto streamed = [&](uint32_t streamSize, const char* path) {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        out.assign(bytes.begin(), bytes.begin() + kTex3DImageDataCountOffset);
        const uint32_t pathLength = uint32_t(strlen(path));
        // In order: an inline byte count of 0, a stream offset of 16, the stream size and the path
        // length.
        const uint32_t fields[4] = {0, 16, streamSize, pathLength};
        for (size_t i = 0; i < sizeof(fields); ++i)
            out.push_back(reinterpret_cast<const uint8_t*>(fields)[i]);
        for (uint32_t i = 0; i < pathLength; ++i)
            out.push_back(uint8_t(path[i]));
        // Pads the stored string to 4 bytes. The 20 characters of the path used here end at 56 +
        // 16 + 20 = 92, which needs no padding, but a path of another length might.
        while (out.size() % 4 != 0)
            out.push_back(0);
        return out;
    };
    Texture3D* read = NewKind<Texture3D>();
    {
        LogCapture log;
        ASSERT_TRUE(ReadObjectFromByteArray(*read, streamed(128, "archive:/volume.resS")));
        EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    }
    // Without inline pixels the pointer stays null, yet the data size is the full 128 bytes, so a
    // null pointer here doesn't mean an empty texture.
    EXPECT_EQ(read->GetPixelData(), nullptr);
    EXPECT_EQ(read->GetDataSize(), 128u);
    EXPECT_EQ(read->GetStreamData().size, 128u);
    EXPECT_EQ(read->GetDepth(), 2);

    struct Case { uint32_t size; const char* path; };
    // 124 is one texel short of the described volume, 0 gives a path without any bytes, and the
    // empty path gives bytes without a place to find them.
    const Case refused[] = {{124, "archive:/volume.resS"}, {0, "archive:/volume.resS"}, {128, ""}};
    for (const Case& c : refused)
    {
        SCOPED_TRACE(testing::Message() << "stream of " << c.size << " at '" << c.path << "'");
        Texture3D* wrong = NewKind<Texture3D>();
        LogCapture log;
        (void)ReadObjectFromByteArray(*wrong, streamed(c.size, c.path));
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        // A refused stream must leave no path behind, so that nothing tries to load from it later.
        EXPECT_TRUE(wrong->GetStreamData().path.empty());
        EXPECT_EQ(wrong->GetDataWidth(), 0);
    }
}

TEST_F(Texture3DTest, AsyncUploadCommandDescribesTheChain)
{
    Texture3D* source = NewKind<Texture3D>();
    ASSERT_TRUE(source->InitTexture(8, 4, 2, TextureFormat::RGBA32, true));
    AsyncTextureUploadRequest request;
    // The caller sets the number of levels and the dimension before the fill. Two levels are asked
    // for here, although the texture has four.
    request.packedMipsAndDimension = PackRequestMipsAndDimension(2, kTexDim3D);
    source->FillAsyncUploadRequest(request, 0);
    EXPECT_EQ(request.format, TextureFormat::RGBA32);
    EXPECT_EQ(request.width, 8);
    EXPECT_EQ(request.height, 4);
    EXPECT_EQ(request.depth, 2);
    // The size follows the two requested levels, 256 + 32 = 288 bytes, and not the whole chain of
    // 300.
    EXPECT_EQ(request.dataSize, 288u);
    EXPECT_TRUE(request.hasMipMaps);
    // Filling the request already marks the texture as uploaded, before any upload has run in this
    // test.
    EXPECT_TRUE(source->IsUploaded());
}
