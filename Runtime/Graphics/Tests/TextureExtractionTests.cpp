// Extraction of loaded pixel data into images of other sizes and formats, and the decrunch job.
#include <vector>
#include "Runtime/Testing/Graphics/TextureTestSupport.h"
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Graphics/Texture/TextureImageExtraction.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/ChildProcess.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

using namespace texturetest;

namespace
{
// The alias gives these tests a suite name of their own while they run on the shared texture
// fixture unchanged.
typedef TextureDeviceTest TextureExtractionTest;

// Every mip level filled with its own index.
SharedTextureData* NewLevelNumberedRecord(int size, int mipCount)
{
    // Sums the first mipCount levels. For 256 x 256 Alpha8 with 9 levels that is 65536 + 16384 +
    // ... + 1 = 87381 bytes.
    const int64_t imageSize = CalculateImageMipMapSize(size, size, TextureFormat::Alpha8, mipCount);
    SharedTextureData* data = CreateSharedTextureData(kMemTexture, size, size, TextureFormat::Alpha8, imageSize, 1, mipCount, true, true);
    for (int mip = 0; mip < mipCount; ++mip)
    {
        // The size of the levels before this one is its offset: level 2 of a 256 image starts at
        // 65536 + 16384 = 81920.
        const int64_t start = CalculateImageMipMapSize(size, size, TextureFormat::Alpha8, mip);
        const int64_t bytes = CalculateImageSize(std::max(1, size >> mip), std::max(1, size >> mip), TextureFormat::Alpha8);
        memset(data->data.data() + start, mip, size_t(bytes));
    }
    // The caller owns the record and gives it back with ReleaseSharedTextureData.
    return data;
}
}

TEST_F(TextureExtractionTest, ChooseMipReadsTheLevelThatMatchesTheDestination)
{
    SharedTextureData* data = NewLevelNumberedRecord(256, 9);
    Image small(64, 64, TextureFormat::Alpha8);
    ASSERT_TRUE(ExtractImageFromTextureData(*data, small, kImageBlitCopy, true, 0));
    // Each level holds its own index, so the byte read names the level used: 256 >> 2 is 64, which
    // is level 2.
    EXPECT_EQ(small.GetImageData()[0], 2);
    Image large(512, 512, TextureFormat::Alpha8);
    ASSERT_TRUE(ExtractImageFromTextureData(*data, large, kImageBlitCopy, true, 0));
    // No level is as large as 512, so the largest one, level 0, is read.
    EXPECT_EQ(large.GetImageData()[0], 0);
    EXPECT_FALSE(ExtractImageFromTextureData(*data, small, kImageBlitCopy, true, 1)) << "no second image";
    ReleaseSharedTextureData(data);
}

TEST_F(TextureExtractionTest, CopyModeRepeatsTheLastRowAndColumn)
{
    SharedTextureData* data = CreateSharedTextureData(kMemTexture, 2, 2, TextureFormat::Alpha8, 4, 1, 1, false, true);
    const uint8_t pixels[4] = {1, 2, 3, 4};
    memcpy(data->data.data(), pixels, 4);
    Image destination(4, 3, TextureFormat::Alpha8);
    ASSERT_TRUE(ExtractImageFromTextureData(*data, destination, kImageBlitCopy, false, 0));
    // Copy mode does not scale. The source rows are 1 2 and 3 4; columns 2 and 3 repeat column 1,
    // and row 2 repeats row 1. Stretching would have given 1 1 2 2 in the first row.
    const uint8_t expected[3][4] = {{1, 2, 2, 2}, {3, 4, 4, 4}, {3, 4, 4, 4}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(destination.GetRowPtr(y)[x], expected[y][x]) << x << "," << y;
    ReleaseSharedTextureData(data);
}

TEST_F(TextureExtractionTest, BlockLevelIsDecodedWholeAndClipped)
{
    // A 6 x 6 DXT1 image: 2 x 2 blocks, each a solid colour (colour0 = colour1, indices 0).
    const int64_t imageSize = CalculateImageSize(6, 6, TextureFormat::DXT1);
    // Sides round up to whole blocks: 6 texels need 2 blocks, so 2 * 2 blocks of 8 bytes make 32.
    ASSERT_EQ(imageSize, 32);
    SharedTextureData* data = CreateSharedTextureData(kMemTexture, 6, 6, TextureFormat::DXT1, imageSize, 1, 1, false, true);
    // RGB565 values, with 5 bits of red on top, 6 of green and 5 of blue: red, green, blue and
    // white.
    const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    for (int block = 0; block < 4; ++block)
    {
        uint8_t* b = data->data.data() + block * 8;
        // A DXT1 block is two 16-bit colours followed by sixteen 2-bit indices. Index 0 picks the
        // first colour, so zeroed indices make the block solid.
        memcpy(b, &colours[block], 2);
        memcpy(b + 2, &colours[block], 2);
        memset(b + 4, 0, 4);
    }
    Image destination(6, 6, TextureFormat::RGBA32);
    ASSERT_TRUE(ExtractImageFromTextureData(*data, destination, kImageBlitCopy, false, 0));
    // Column 5 lies in the second block, which covers columns 4 to 7; only 4 and 5 are inside the
    // image, and the rest is clipped.
    const uint8_t* topRight = destination.GetRowPtr(0) + 5 * 4;
    EXPECT_EQ(topRight[1], 255) << "second block is green";
    EXPECT_EQ(topRight[0], 0);
    // Row 5 falls in the second row of blocks, so its first texel comes from block 2, the blue
    // one.
    const uint8_t* bottomLeft = destination.GetRowPtr(5);
    EXPECT_EQ(bottomLeft[2], 255) << "third block is blue";
    ReleaseSharedTextureData(data);
}

TEST_F(TextureExtractionTest, TextureExtractImageNeedsData)
{
    // The texture is never initialised, so it has no pixel data to extract from.
    Texture2D* texture = NewTexture();
    Image destination(4, 4, TextureFormat::RGBA32);
    LogCapture log;
    EXPECT_FALSE(texture->ExtractImage(destination, kImageBlitCopy, false, 0));
    EXPECT_EQ(log.Count("Texture is not accessible."), 1u);
}

TEST_F(TextureExtractionTest, DeCruncherJobOnADamagedStreamKeepsTheRequest)
{
    std::vector<uint8_t> damaged(64, 0x5A);
    AsyncTextureUploadRequest request;
    request.sourcePixels = damaged.data();
    request.dataSize = damaged.size();
    // An arbitrary marker: finding 7 again afterwards shows that the failed job did not touch the
    // field.
    request.imageSize = 7;
    request.format = TextureFormat::DXT1Crunched;
    request.packedMipsAndDimension = PackRequestMipsAndDimension(1, kTexDimCUBE);
    request.width = request.height = 4;
    LogCapture log;
    DoDeCruncherJob(&request);
    EXPECT_EQ(log.Count("DoDeCruncherJob failed."), 1u) << log.All();
    // Nothing was allocated for the caller, so this test has no buffer to free.
    EXPECT_EQ(request.decompressedPixels, nullptr);
    EXPECT_EQ(request.dataSize, 64u);
    EXPECT_EQ(request.format, TextureFormat::DXT1Crunched);
    EXPECT_EQ(request.imageSize, 7u);
}

namespace
{
// A crunched stream of faces x levels DXT1 blocks (all bytes 0x11), packed by tools/crunchpack.
std::vector<uint8_t> PackCrunchedForTextures(int width, int height, int levels, int faces)
{
    // 8 x 8 DXT1 with one level takes 32 bytes, so six faces make 192.
    std::vector<uint8_t> blocks(size_t(CalculateImageMipMapSize(width, height, TextureFormat::DXT1, levels)) * size_t(faces), 0x11);
    const char* root = getenv("TOVAN_SOURCE_DIR");
    // EXPECT records the failure but carries on, so the null check below must return before root
    // is used to build a path. The callers then stop at the empty stream.
    EXPECT_NE(root, nullptr) << "TOVAN_SOURCE_DIR names the checkout (set by CTest)";
    if (root == nullptr)
        return {};
    TemporaryFolder folder;
    folder.WriteFile("blocks.bin", std::string(blocks.begin(), blocks.end()));
    ChildResult result = RunProgram("/usr/bin/python3", {std::string(root) + "/tools/crunchpack/crunchpack.py", "--width", std::to_string(width),
                                                         "--height", std::to_string(height), "--format", "dxt1", "--levels",
                                                         std::to_string(levels), "--faces", std::to_string(faces),
                                                         folder.Join("blocks.bin"), folder.Join("out.tcrn")});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The result is read into memory while the folder object is still alive.
    std::string bytes = folder.ReadFile("out.tcrn");
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
}

TEST_F(TextureExtractionTest, DeCruncherJobOnACubeSetsTheSizeOfOneFace)
{
    std::vector<uint8_t> stream = PackCrunchedForTextures(8, 8, 1, 6);
    ASSERT_FALSE(stream.empty());
    AsyncTextureUploadRequest request;
    request.sourcePixels = stream.data();
    request.dataSize = stream.size();
    request.format = TextureFormat::DXT1Crunched;
    request.packedMipsAndDimension = PackRequestMipsAndDimension(1, kTexDimCUBE);
    request.width = request.height = 8;
    LogCapture log;
    DoDeCruncherJob(&request);
    ASSERT_NE(request.decompressedPixels, nullptr) << log.All();
    EXPECT_EQ(request.format, TextureFormat::DXT1);
    // Each face takes the room of its full chain in the decrunched layout.
    const uint64_t face = uint64_t(CalculateImageFullMipMapSize(8, 8, TextureFormat::DXT1));
    // The stream has one level, but the room is for four: 32 + 8 + 8 + 8 = 56 bytes a face, 336
    // for the cube. imageSize stays the size of one face.
    EXPECT_EQ(request.dataSize, 6u * face);
    EXPECT_EQ(request.imageSize, face);
    // After a successful job the decrunched buffer belongs to the caller, who frees it under this
    // memory label.
    TOVAN_FREE(kMemTempJobAlloc, request.decompressedPixels);
}

TEST_F(TextureExtractionTest, CrunchedTexturesUploadAndExtractAsTheirBlockFormat)
{
    std::vector<uint8_t> stream = PackCrunchedForTextures(8, 8, 1, 1);
    ASSERT_FALSE(stream.empty());
    Texture2D* texture = NewTexture();
    ASSERT_TRUE(texture->InitTexture(8, 8, TextureFormat::DXT1Crunched, 0, 1, -1));
    // The raw data is the crunched stream itself, so its length is that of the stream and not of
    // the 8 x 8 blocks.
    ASSERT_TRUE(texture->LoadRawTextureData(stream.data(), stream.size()));
    texture->UploadTexture();
    ASSERT_EQ(uploads.size(), 1u);
    // The device gets plain DXT1: decrunching happens before the upload call, and the description
    // must name the format of the decrunched bytes.
    EXPECT_EQ(uploads[0].desc.graphicsFormat, GetGraphicsFormatForTexture(TextureFormat::DXT1, 0));
    EXPECT_EQ(uploads[0].desc.mipCount, 1);
    // With this flag set, a device could go on reading the pixels after the call, when their
    // buffer is already gone.
    EXPECT_EQ(uploads[0].desc.uploadFlags & kTextureUploadPixelsStayValid, 0u) << "the decrunched copy is freed after the call";

    Image destination(8, 8, TextureFormat::RGBA32);
    // Extraction has to work after the upload too, decoding the crunched data to RGBA32.
    EXPECT_TRUE(texture->ExtractImage(destination, kImageBlitCopy, false, 0));
}
