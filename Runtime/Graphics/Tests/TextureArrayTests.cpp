// Texture2DArray and CubemapArray on the recording device with injected capabilities: creation
// against the device's limits, whole-mip pixel access with its checks, mip rebuilding, the upload,
// and stored forms, including descriptions that do not match their bytes (each refused with one
// error before anything is allocated, the texture left without data).
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Tests/TextureKindTestSupport.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Math/ColorRGBAf.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Testing/Objects/StoredLayoutSupport.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

using namespace texturetest;

namespace
{
// TEST_F names the suite after the type it is given, so this alias gives the array tests their own
// suite name while they keep using the shared fixture.
typedef TextureKindTest TextureArrayTest;

// Offsets of the stored fields of an array with an empty name (the name is a 4-byte length).
const size_t kArrayWidthOffset = 4;
// The stored ints follow one another in 4-byte steps: after the name length come width at 4,
// height at 8, depth at 12, format at 16, mip count at 20 and data size at 24. These offsets hold
// only while the name is empty, because name characters would push every later field back.
const size_t kArrayMipCountOffset = 20;
const size_t kArrayDataSizeOffset = 24;
// A cube array stores a single edge where the 2D array stores width and height, so its fields from
// the count onwards sit 4 bytes earlier: cube count at 8, mip count at 16, data size at 20.
const size_t kCubeArrayMipCountOffset = 16;
const size_t kCubeArrayDataSizeOffset = 20;

// Overwrites four bytes in place, in the host's byte order, and leaves the buffer's length alone.
// There is no bounds check, so the caller must pass an offset with four bytes behind it.
void PutStoredInt(dynamic_array<uint8_t>& bytes, size_t offset, uint32_t value) { memcpy(bytes.data() + offset, &value, 4); }
uint32_t GetStoredInt(const dynamic_array<uint8_t>& bytes, size_t offset)
{
    // Copying into a local avoids reading a uint32_t through a byte pointer, which would depend on
    // the buffer's alignment and break the aliasing rules.
    uint32_t value;
    memcpy(&value, bytes.data() + offset, 4);
    return value;
}
}

// Runs one table through both kinds. An accepted row must return true; a refused row must return
// false, log exactly its own message and leave no pixel buffer behind.
TEST_F(TextureArrayTest, CreationChecks)
{
    struct Case
    {
        bool cube;
        int width, height, layers;
        TextureFormat format;
        const char* message;   // null: accepted
    };
    // Refused rows sit just past a limit where they can: 2049 layers against 2048, 16385 against
    // 16384. Cube arrays count whole cubes, and each takes six layers, so 341 cubes need 2046
    // layers and fit under 2048, while 342 would need 2052. The two rows that are too large keep
    // every dimension in range, so the total byte size is what refuses them.
    const Case cases[] = {
        {false, 64, 32, 4, TextureFormat::RGBA32, nullptr},
        {false, 64, 32, 0, TextureFormat::RGBA32, "Texture2DArray has out of range depth (got 0 max supported 2048)"},
        {false, 64, 32, 2049, TextureFormat::RGBA32, "Texture2DArray has out of range depth (got 2049 max supported 2048)"},
        {false, 0, 32, 1, TextureFormat::RGBA32, "Texture2DArray has out of range width (got 0 max supported 16384)"},
        {false, 16, 16385, 1, TextureFormat::RGBA32, "Texture2DArray has out of range height (got 16385 max supported 16384)"},
        {false, 16, 16, 1, TextureFormat(37), "Invalid texture format (37) for Texture2DArray"},
        {false, 16, 16, 1, TextureFormat::DXT1Crunched, "Invalid texture format (28) for Texture2DArray"},
        {false, 4096, 4096, 7, TextureFormat::RGBAFloat, "Texture2DArray is too large; only support up to 2GB sizes"},
        {true, 64, 32, 341, TextureFormat::Alpha8, nullptr},
        {true, 64, 64, 342, TextureFormat::Alpha8, "TextureCubeArray has out of range cubemap count (got 342 max supported 341)"},
        {true, 64, 64, 0, TextureFormat::Alpha8, "TextureCubeArray has out of range cubemap count (got 0 max supported 341)"},
        {true, 0, 64, 1, TextureFormat::Alpha8, "TextureCubeArray has out of range width (got 0 max supported 16384)"},
        {true, 64, -1, 1, TextureFormat::Alpha8, "TextureCubeArray has out of range height (got -1 max supported 16384)"},
        {true, 64, 64, 1, TextureFormat(-3), "Invalid texture format (-3) for TextureCubeArray"},
        {true, 2048, 2048, 5, TextureFormat::RGBAFloat, "TextureCubeArray is too large; only support up to 2GB sizes"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.cube ? "cube array " : "2D array ") << c.width << "x" << c.height << " x" << c.layers);
        LogCapture log;
        bool accepted;
        // Taken before the object is destroyed and afterwards compared with null for refused rows
        // alone. It must not be dereferenced below, since for an accepted row it dangles by then.
        const uint8_t* pixels;
        if (c.cube)
        {
            CubemapArray* array = NewKind<CubemapArray>();
            accepted = array->InitTexture(c.width, c.height, c.layers, c.format, true);
            pixels = array->GetPixelData();
            if (accepted)
            {
                // The height is only range-checked: the edge is the width.
                EXPECT_EQ(array->GetDataHeight(), c.width);
                // The size is computed from the width as the edge, so the accepted 64 x 32 row
                // must own the bytes of 64 x 64 faces.
                EXPECT_EQ(array->GetDataSize(), CubemapArray::CalculateDataSize(c.width, c.layers, c.format, true));
            }
            DestroyKind(array);
        }
        else
        {
            Texture2DArray* array = NewKind<Texture2DArray>();
            accepted = array->InitTexture(c.width, c.height, c.layers, c.format, true);
            pixels = array->GetPixelData();
            DestroyKind(array);
        }
        EXPECT_EQ(accepted, c.message == nullptr);
        if (c.message != nullptr)
        {
            EXPECT_EQ(log.Count(c.message), 1u) << log.All();
            // Together with the count above, this shows that a refusal stops at the first failed
            // check: a second message from a later check would make the total 2.
            EXPECT_EQ(log.Entries().size(), 1u) << log.All();
            EXPECT_EQ(pixels, nullptr);
        }
    }
}

// Pins the size arithmetic without allocating anything. The results must be 64-bit or at least
// unsigned, because seven slices come to 2505397552 bytes, which is more than INT32_MAX
// (2147483647).
TEST_F(TextureArrayTest, TwoGigabyteLimitsAtTheirEdges)
{
    // 4096 x 4096 RGBAFloat with its chain takes 357913936 bytes a slice: six fit under 2 GB.
    EXPECT_EQ(Texture2DArray::CalculateDataSize(4096, 4096, 1, TextureFormat::RGBAFloat, true), 357913936u);
    // Six slices are 6 x 357913936 = 2147483616 bytes, 31 below INT32_MAX, so a single further
    // slice crosses the limit. That is why CreationChecks refuses a depth of 7 at this size.
    EXPECT_EQ(Texture2DArray::CalculateDataSize(4096, 4096, 6, TextureFormat::RGBAFloat, true), 2147483616u);
    EXPECT_EQ(Texture2DArray::CalculateDataSize(4096, 4096, 7, TextureFormat::RGBAFloat, true), 2505397552u);
    // 2048-edge RGBAFloat cubes take 89478480 bytes a face: four cubes still fit, five do not.
    EXPECT_EQ(CubemapArray::CalculateDataSize(2048, 4, TextureFormat::RGBAFloat, true), 2147483520u);
    // Four cubes are 24 faces, 24 x 89478480 = 2147483520 bytes. Five are 30 faces, or 2684354400
    // bytes, which is the row CreationChecks expects to be refused.
    EXPECT_GT(CubemapArray::CalculateDataSize(2048, 5, TextureFormat::RGBAFloat, true), uint64_t(INT32_MAX));
}

TEST_F(TextureArrayTest, UnsupportedDevicesRefuseCreationAndSkipUploads)
{
    // Both capability bits are cleared before any InitTexture call. The descriptions below are
    // small and within the limits, so the missing capability is the reason left for refusing them.
    GetGraphicsCaps().shaderCaps &= ~(0x400u | 0x2000u);
    LogCapture log;
    EXPECT_FALSE(NewKind<Texture2DArray>()->InitTexture(4, 4, 1, TextureFormat::RGBA32, false));
    EXPECT_FALSE(NewKind<CubemapArray>()->InitTexture(4, 4, 1, TextureFormat::RGBA32, false));
    EXPECT_EQ(log.Count("Texture2DArray is not supported on this platform/GPU"), 1u);
    EXPECT_EQ(log.Count("TextureCubeArray is not supported on this platform/GPU"), 1u);
}

// Checks the initial fill, then each access check in turn, then one valid write with its
// neighbour. The order matters: the reads that expect 255 rely on the rejected writes having
// changed nothing.
TEST_F(TextureArrayTest, FreshPixelsAreAllOnesAndAccessIsChecked)
{
    Texture2DArray* array = NewKind<Texture2DArray>();
    ASSERT_TRUE(array->InitTexture(64, 32, 4, TextureFormat::RGBA32, true));
    // The chain halves the larger side down to 1: 64, 32, 16, 8, 4, 2, 1 makes seven levels, so
    // mip 6 is the last valid index and mip 7 is refused in the table below.
    ASSERT_EQ(array->GetMipmapCount(), 7);
    std::vector<ColorRGBA32> colors(64 * 32);
    ASSERT_TRUE(array->GetPixels32(int(colors.size()), colors.data(), 3, 0));
    for (const ColorRGBA32& c : colors)
        ASSERT_TRUE(c.r == 255 && c.g == 255 && c.b == 255 && c.a == 255);

    struct Case { int element, mip, count; const char* message; };
    // The element rows pass 2048 colours, the right count for mip 0 (64 x 32), so the index alone
    // is at fault. The last two rows use valid indices and miss the 32 colours of mip 3 by one in
    // either direction, because a write needs the exact count.
    const Case cases[] = {
        {-1, 0, 2048, "Invalid Texture2DArray array element (has 4 elements, got index -1)"},
        {4, 0, 2048, "Invalid Texture2DArray array element (has 4 elements, got index 4)"},
        {0, 7, 2048, "Invalid Texture2DArray mip level (has 7 mips, got mip 7)"},
        {0, 3, 31, "SetPixels32 called with invalid number of pixels in the array"},
        {0, 3, 33, "SetPixels32 called with invalid number of pixels in the array"},
    };
    // Holds at least as many colours as any row claims, so a check that wrongly let a call through
    // would still read inside this vector.
    std::vector<ColorRGBA32> source(2048, ColorRGBA32(1, 2, 3, 4));
    for (const Case& c : cases)
    {
        LogCapture log;
        array->SetPixels32(c.count, source.data(), c.element, c.mip);
        EXPECT_EQ(log.Count(c.message), 1u) << c.message << "\n" << log.All();
    }
    // Mip 3 of 64 x 32 is 8 x 4: exactly 32 colours are taken.
    LogCapture quiet;
    array->SetPixels32(32, source.data(), 2, 3);
    std::vector<ColorRGBA32> back(32);
    ASSERT_TRUE(array->GetPixels32(32, back.data(), 2, 3));
    EXPECT_EQ(back[31].r, 1);
    EXPECT_EQ(back[31].a, 4);
    EXPECT_EQ(quiet.Entries().size(), 0u) << quiet.All();
    // The slice before it and the level before it are untouched.
    ASSERT_TRUE(array->GetPixels32(32, back.data(), 1, 3));
    // The same vector is read into again, so 255 here comes from slice 1 still holding its initial
    // fill and not from the colour written to slice 2.
    EXPECT_EQ(back[0].r, 255);

    // Reads treat the count as a capacity and ask for at least width x height of the level, here 8
    // x 4 = 32, whereas writes insist on equality. Each message names its own entry point, so both
    // are tried with 31.
    LogCapture shortBuffer;
    std::vector<ColorRGBAf> floats(31);
    EXPECT_FALSE(array->GetPixels(31, floats.data(), 0, 3));
    EXPECT_EQ(shortBuffer.Count("GetPixels called with insufficient pixel buffer size (31), must be at least 8x4"), 1u);
    EXPECT_FALSE(array->GetPixels32(31, back.data(), 0, 3));
    EXPECT_EQ(shortBuffer.Count("GetPixels32 called with insufficient pixel buffer size (31), must be at least 8x4"), 1u);
}

TEST_F(TextureArrayTest, CubeArrayFacesAreImagesOfTheBuffer)
{
    CubemapArray* array = NewKind<CubemapArray>();
    ASSERT_TRUE(array->InitTexture(4, 4, 2, TextureFormat::RGBA32, false));
    std::vector<ColorRGBA32> colors(16, ColorRGBA32(9, 8, 7, 6));
    // The face comes before the element in the argument list. The pair (2, 1) lands on image 1 x 6
    // + 2 = 8, while swapped arguments would land on image 2 x 6 + 1 = 13, outside the 12 images
    // of two cubes.
    array->SetPixels32(16, colors.data(), 2, 1, 0);
    // Face 2 of element 1 is image 8.
    const uint8_t* data = array->GetPixelData();
    const uint64_t face = array->GetFaceSize();
    // A face is 4 x 4 pixels of 4 bytes with no further mips. The offsets below rest on this:
    // image 8 covers bytes 512 to 575, and bytes 511 and 576 belong to its neighbours, which must
    // keep the initial 255.
    ASSERT_EQ(face, 64u);
    EXPECT_EQ(data[8 * face], 9);
    EXPECT_EQ(data[8 * face + 63], 6);
    EXPECT_EQ(data[7 * face + 63], 255);
    EXPECT_EQ(data[9 * face], 255);

    struct Case { int face, element, mip; const char* message; };
    const Case cases[] = {
        {6, 0, 0, "Invalid CubemapArray face 6"},
        {-1, 0, 0, "Invalid CubemapArray face -1"},
        {0, 2, 0, "Invalid CubemapArray array element (has 2 elements, got index 2)"},
        {0, 0, 1, "Invalid CubemapArray mip level (has 1 mips, got mip 1)"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        array->SetPixels32(16, colors.data(), c.face, c.element, c.mip);
        std::vector<ColorRGBAf> out(16);
        EXPECT_FALSE(array->GetPixels(16, out.data(), c.face, c.element, c.mip));
        // Each row makes the same bad access twice, once through SetPixels32 and once through
        // GetPixels, so the message is expected two times.
        EXPECT_EQ(log.Count(c.message), 2u) << c.message << "\n" << log.All();
    }
}

// Follows a 2D array from pixel writes through mip rebuilding to the recorded upload and the loss
// of its CPU copy, then a compressed cube array. The uploads accumulate in kindUploads across the
// steps, so the indices and counts depend on the order of the calls.
TEST_F(TextureArrayTest, MipRebuildAndUpload)
{
    Texture2DArray* array = NewKind<Texture2DArray>("slices");
    ASSERT_TRUE(array->InitTexture(4, 4, 3, TextureFormat::RGBA32, true));
    std::vector<ColorRGBA32> colors(16);
    for (int slice = 0; slice < 3; ++slice)
    {
        // Each slice gets one flat red value: 0, 50 and 100. Averaging a flat image leaves it
        // unchanged, so the smallest mip of a slice must show exactly that slice's value.
        std::fill(colors.begin(), colors.end(), ColorRGBA32(uint8_t(slice * 50), 0, 0, 255));
        array->SetPixels32(16, colors.data(), slice, 0);
    }
    // Rebuilds the lower mips from level 0 and then uploads, which makes the first recorded
    // upload. Mip 2 of a 4 x 4 slice is a single pixel, and for slice 2 it must read 100; any
    // other value would mean the chain was stale or mixed with another slice.
    array->Apply(true);
    ColorRGBA32 last;
    ASSERT_TRUE(array->GetPixels32(1, &last, 2, 2));
    EXPECT_EQ(last.r, 100);
    ASSERT_EQ(kindUploads.size(), 1u);
    const RecordedKindUpload& up = kindUploads[0];
    EXPECT_STREQ(up.call, "UploadTexture2DArray");
    EXPECT_EQ(up.id, array->GetTextureID());
    EXPECT_EQ(up.desc.depth, 3);
    // imageSize is the distance from one slice to the next, and dataSize is three of them, so an
    // uploader can step through the buffer by imageSize alone.
    EXPECT_EQ(up.desc.imageSize, array->GetSliceSize());
    EXPECT_EQ(up.desc.dataSize, array->GetSliceSize() * 3);
    EXPECT_EQ(up.desc.mipCount, 3);
    EXPECT_EQ(up.desc.dimension, kTexDim2DArray);
    EXPECT_TRUE(array->IsUploaded());

    // Made non-readable by a script: the upload drops the CPU copy, and pixel access reports it.
    array->Apply(false, true);
    EXPECT_EQ(array->GetPixelData(), nullptr);
    LogCapture log;
    EXPECT_FALSE(array->GetPixels32(1, &last, 0, 0));
    EXPECT_EQ(log.Count("Texture2DArray has no data"), 1u);

    CubemapArray* cubes = NewKind<CubemapArray>();
    ASSERT_TRUE(cubes->InitTexture(8, 8, 2, TextureFormat::DXT1, true));
    LogCapture compressed;
    // Block-compressed levels are not rebuilt: the call logs one error. The texture still has its
    // data, so the upload that follows goes ahead.
    cubes->RebuildMipMap();
    EXPECT_EQ(compressed.Count("Rebuilding mipmaps of compressed CubemapArray textures is not supported"), 1u);
    cubes->UploadTexture();
    // The third upload: Apply(true) made the first, the non-readable Apply the second.
    ASSERT_EQ(kindUploads.size(), 3u);
    EXPECT_STREQ(kindUploads[2].call, "UploadTextureCubeArray");
    EXPECT_EQ(kindUploads[2].desc.depth, 2);
    // The depth passed on is the number of cubes, 2, while the data covers every face: 2 x 6 = 12.
    EXPECT_EQ(kindUploads[2].desc.dataSize, cubes->GetFaceSize() * 12);
}

// Writes each kind once and reads it back by two routes: directly from the byte array, and through
// SafeRead from a stored layout. Both must give the same description and the same pixels without
// logging anything.
TEST_F(TextureArrayTest, StoredFormsRoundTripThroughBothReaders)
{
    Texture2DArray* source = NewKind<Texture2DArray>();
    ASSERT_TRUE(source->InitTexture(8, 4, 3, TextureFormat::RGBA32, true));
    std::vector<ColorRGBA32> colors(32, ColorRGBA32(10, 20, 30, 40));
    // Only slice 1 differs from the initial fill, so slices read back in the wrong order or at the
    // wrong stride would fail the byte comparison.
    source->SetPixels32(32, colors.data(), 1, 0);
    source->SetColorSpaceNoApply(1);
    CubemapArray* cubeSource = NewKind<CubemapArray>();
    ASSERT_TRUE(cubeSource->InitTexture(4, 4, 2, TextureFormat::Alpha8, true));

    for (Object* object : {static_cast<Object*>(source), static_cast<Object*>(cubeSource)})
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        WriteObjectToByteArray(*object, bytes);
        storedlayout::StoredObject stored;
        storedlayout::Store(*object, stored);
        const bool cube = object == cubeSource;
        // The two branches have unrelated pointer types, so one is cast to Object* to give the
        // conditional expression a common type.
        Object* streamed = cube ? static_cast<Object*>(NewKind<CubemapArray>()) : NewKind<Texture2DArray>();
        Object* typeTreeRead = cube ? static_cast<Object*>(NewKind<CubemapArray>()) : NewKind<Texture2DArray>();
        LogCapture log;
        ASSERT_TRUE(ReadObjectFromByteArray(*streamed, bytes));
        ASSERT_TRUE(storedlayout::SafeRead(stored, *typeTreeRead));
        EXPECT_EQ(log.Entries().size(), 0u) << log.All();
        for (Object* read : {streamed, typeTreeRead})
        {
            if (cube)
            {
                const CubemapArray& a = *static_cast<CubemapArray*>(read);
                EXPECT_EQ(a.GetCubemapCount(), 2);
                EXPECT_EQ(a.GetMipmapCount(), 3);
                // This has to be an ASSERT: memcmp below uses this size for both buffers and would
                // run past the shorter one if they differed.
                ASSERT_EQ(a.GetDataSize(), cubeSource->GetDataSize());
                EXPECT_EQ(memcmp(a.GetPixelData(), cubeSource->GetPixelData(), size_t(a.GetDataSize())), 0);
            }
            else
            {
                const Texture2DArray& a = *static_cast<Texture2DArray*>(read);
                EXPECT_EQ(a.GetDepth(), 3);
                EXPECT_EQ(a.GetColorSpace(), 1);
                EXPECT_EQ(a.GetSliceSize(), source->GetSliceSize());
                ASSERT_EQ(a.GetDataSize(), source->GetDataSize());
                EXPECT_EQ(memcmp(a.GetPixelData(), source->GetPixelData(), size_t(a.GetDataSize())), 0);
            }
        }
    }
}

// Patches one stored int at a time in otherwise valid bytes. Whatever field is wrong, the reader
// must log a single error, keep no pixels, and leave an object that can still be awoken without
// uploading.
TEST_F(TextureArrayTest, StoredDescriptionsThatDoNotMatchTheirBytesAreRefused)
{
    Texture2DArray* source = NewKind<Texture2DArray>();
    ASSERT_TRUE(source->InitTexture(8, 4, 3, TextureFormat::RGBA32, true));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    // These checks prove that the offsets point at the intended fields before anything is patched.
    // If the stored layout changes, the test stops here instead of corrupting some other field. An
    // 8 x 4 image has four mips: 8 x 4, 4 x 2, 2 x 1 and 1 x 1.
    ASSERT_EQ(GetStoredInt(bytes, kArrayWidthOffset), 8u);
    ASSERT_EQ(GetStoredInt(bytes, kArrayMipCountOffset), 4u);
    ASSERT_EQ(uint64_t(GetStoredInt(bytes, kArrayDataSizeOffset)), source->GetDataSize());

    CubemapArray* cubeSource = NewKind<CubemapArray>();
    ASSERT_TRUE(cubeSource->InitTexture(4, 4, 1, TextureFormat::RGBA32, true));
    dynamic_array<uint8_t> cubeBytes(kMemTempAlloc);
    WriteObjectToByteArray(*cubeSource, cubeBytes);
    ASSERT_EQ(uint64_t(GetStoredInt(cubeBytes, kCubeArrayDataSizeOffset)), cubeSource->GetDataSize());

    struct Case { bool cube; size_t offset; uint32_t value; };
    const uint32_t dataSize = GetStoredInt(bytes, kArrayDataSizeOffset);
    // The size rows show that the byte count must match exactly, as one byte more is refused just
    // like one byte less. The huge width and depth probe the size arithmetic: 0x40000000 slices of
    // even four bytes would wrap a 32-bit product to 0, so a reader computing in 32 bits could
    // take them for a small texture.
    const Case cases[] = {
        {false, kArrayDataSizeOffset, dataSize + 1},
        {false, kArrayDataSizeOffset, dataSize - 1},
        {false, kArrayMipCountOffset, 40},
        {false, kArrayMipCountOffset, 0},
        {false, kArrayWidthOffset, 0x7FFFFFFF},
        {false, kArrayWidthOffset + 8, 0},          // depth
        {false, kArrayWidthOffset + 8, 0x40000000}, // depth
        {false, kArrayWidthOffset + 12, 1000},      // format
        {true, kCubeArrayDataSizeOffset, GetStoredInt(cubeBytes, kCubeArrayDataSizeOffset) - 1},
        {true, kCubeArrayMipCountOffset, 40},
        {true, kArrayWidthOffset + 4, 0},           // cube count
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.cube ? "cube array" : "2D array") << " offset " << c.offset << " value " << c.value);
        dynamic_array<uint8_t> hostile(kMemTempAlloc);
        // Every row starts from a fresh copy of the valid bytes, so patches do not add up and each
        // refusal has a single cause.
        hostile = c.cube ? cubeBytes : bytes;
        PutStoredInt(hostile, c.offset, c.value);
        Texture* read = c.cube ? static_cast<Texture*>(NewKind<CubemapArray>()) : NewKind<Texture2DArray>();
        LogCapture log;
        (void)ReadObjectFromByteArray(*read, hostile);
        // The return value of the read is ignored; the refusal is judged by the log and by the
        // state of the object.
        EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
        EXPECT_TRUE(log.Contains("has inconsistent stored data")) << log.All();
        EXPECT_EQ(c.cube ? static_cast<CubemapArray*>(read)->GetPixelData() : static_cast<Texture2DArray*>(read)->GetPixelData(), nullptr);
        // Loading normally continues with this call even after a refused read, so it must cope
        // with a texture that has no data. The source arrays are not uploaded in this test, so the
        // count stays at 0 through all rows.
        read->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(kindUploads.size(), 0u);
    }
}

// An array that was never initialised has no size and no bytes, which the reader must accept as
// consistent, unlike the zero depth or zero mip count patched into a filled array in the test
// above.
TEST_F(TextureArrayTest, AnEmptyArrayReadsBackEmptyWithoutComplaint)
{
    Texture2DArray* source = NewKind<Texture2DArray>();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    Texture2DArray* read = NewKind<Texture2DArray>();
    LogCapture log;
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    EXPECT_EQ(read->GetSliceSize(), 0u);
    read->AwakeFromLoad(kDidLoadFromDisk);
    EXPECT_EQ(kindUploads.size(), 0u);
}

TEST_F(TextureArrayTest, PixelsKeptInAStreamAreDescribedByTheirSize)
{
    Texture2DArray* source = NewKind<Texture2DArray>();
    ASSERT_TRUE(source->InitTexture(8, 4, 2, TextureFormat::RGBA32, false));
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    // The fields up to "image data" (whose count sits after m_IsReadable and its alignment), then
    // no bytes and a stream reference of the given size.
    const size_t kImageDataCountOffset = 60;
    // Guards the hard-coded offset: the int found there must be the inline byte count, 8 x 4 x 4 x
    // 2 = 256. A changed field order would fail here rather than produce a malformed stream.
    ASSERT_EQ(uint64_t(GetStoredInt(bytes, kImageDataCountOffset)), source->GetDataSize());
    // Builds stored bytes whose pixels live elsewhere: the original fields up to the image count,
    // a count of 0, then the stream reference. Only the stream size varies, so the caller decides
    // whether it agrees with the description.
    const auto streamed = [&](uint32_t streamSize) {
        dynamic_array<uint8_t> out(kMemTempAlloc);
        out.assign(bytes.begin(), bytes.begin() + kImageDataCountOffset);
        const char path[] = "archive:/streamed.resS";
        // The first int is the inline byte count, the third the stream size, and the last the path
        // length without its terminator, here 22.
        const uint32_t fields[4] = {0, 16, streamSize, uint32_t(sizeof(path) - 1)};
        for (size_t i = 0; i < sizeof(fields); ++i)
            out.push_back(reinterpret_cast<const uint8_t*>(fields)[i]);
        for (size_t i = 0; i + 1 < sizeof(path); ++i)
            out.push_back(uint8_t(path[i]));
        // Strings are padded to a 4-byte boundary: 60 + 16 + 22 = 98 bytes grow to 100.
        while (out.size() % 4 != 0)
            out.push_back(0);
        return out;
    };

    Texture2DArray* read = NewKind<Texture2DArray>();
    {
        LogCapture log;
        ASSERT_TRUE(ReadObjectFromByteArray(*read, streamed(uint32_t(source->GetDataSize()))));
        EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    }
    EXPECT_EQ(read->GetPixelData(), nullptr);
    EXPECT_EQ(read->GetSliceSize(), source->GetSliceSize());
    // The description and the stream reference are kept although no pixels are in memory, so the
    // size is compared with the stream's size instead of the inline count of 0.
    EXPECT_EQ(read->GetStreamData().size, source->GetDataSize());
    {
        // Until the asynchronous upload exists, the streamed pixels are reported missing.
        LogCapture log;
        read->AwakeFromLoad(kDidLoadFromDisk);
        EXPECT_EQ(log.Count("No texture data available. Please mark the texture readable or don't instantiate it."), 1u);
        EXPECT_EQ(kindUploads.size(), 0u);
    }

    Texture2DArray* wrong = NewKind<Texture2DArray>();
    LogCapture log;
    (void)ReadObjectFromByteArray(*wrong, streamed(uint32_t(source->GetDataSize()) - 4));
    // The stream is one pixel short, 252 bytes against the 256 described. The read must drop the
    // reference and reset the description too, so that nothing later tries to load from a stream
    // that does not fit.
    EXPECT_EQ(log.CountOfType(kLogTypeError), 1u) << log.All();
    EXPECT_TRUE(wrong->GetStreamData().path.empty());
    EXPECT_EQ(wrong->GetSliceSize(), 0u);
}
