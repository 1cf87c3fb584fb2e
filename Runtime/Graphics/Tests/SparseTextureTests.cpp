// SparseTexture on the recording device with sparse textures switched on in the capabilities and
// the device's tile size injected: creation against its limits, the mip count asked for, tile
// validation by level 0's tile counts at every level, the tile extent at small levels, the data
// each upload needs and the conversion of colours into the texture's format.
#include <string>
#include <vector>
#include "Runtime/Graphics/Tests/TextureKindTestSupport.h"
#include "Runtime/Graphics/Texture/SparseTexture.h"
#include "Runtime/Math/ColorRGBA32.h"
#include "Runtime/Objects/SerializeToMemory.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

using namespace texturetest;

namespace
{
// Keeps a copy of the bytes, because the data pointer in the tile is good just for the length of
// the upload call. Afterwards tests read the copy and at most compare the pointer with null.
struct RecordedTile
{
    SparseTextureTile tile;
    std::vector<uint8_t> bytes;
};

class SparseTextureTest : public TextureKindTest
{
protected:
    void SetUp() override
    {
        TextureKindTest::SetUp();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.hasSparseTextures = true;
        for (int format : {int(TextureFormat::RGBA32), int(TextureFormat::ARGB32), int(TextureFormat::RGB24), int(TextureFormat::DXT5)})
            caps.textureFormatSupport[format] = true;
        // Plays the device's part in creation: it notes the mip count it was asked for and reports
        // tiles of 128 x 128 through the two reference parameters.
        device->answers.CreateSparseTexture = [this](TextureID, int, int, int format, int mipCount, int& tileWidth, int& tileHeight) {
            createdFormat = format;
            createdMips = mipCount;
            tileWidth = 128;
            tileHeight = 128;
        };
        device->answers.UploadSparseTextureTile = [this](TextureID, const SparseTextureTile& tile) {
            const uint8_t* bytes = static_cast<const uint8_t*>(tile.data);
            // An unload arrives with a null pointer and is recorded as an empty list.
            tiles.push_back({tile, bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + tile.dataSize) : std::vector<uint8_t>()});
        };
    }

    // Uses EXPECT and not ASSERT, since a fatal assertion cannot leave a function that returns a
    // value. Mip count -1 asks for the full chain.
    SparseTexture* NewCreated(int width, int height, TextureFormat format = TextureFormat::RGBA32, int mips = -1)
    {
        SparseTexture* texture = NewKind<SparseTexture>();
        EXPECT_TRUE(texture->Create(width, height, format, mips, 0));
        return texture;
    }

    int createdFormat = -1;
    int createdMips = 0;
    std::vector<RecordedTile> tiles;
};
}

TEST_F(SparseTextureTest, CreationChecksAndMipCounts)
{
    struct Refusal { const char* message; int width, height; TextureFormat format; bool sparse; };
    // Each row breaks one condition and leaves the others in order, so its message can come from
    // that check alone. 16385 is one past the largest size.
    const Refusal refusals[] = {
        {"Invalid texture format for SparseTexture", 64, 64, TextureFormat(37), true},
        {"Sparse textures are not supported", 64, 64, TextureFormat::RGBA32, false},
        {"SparseTexture has out of range width / height", 16385, 64, TextureFormat::RGBA32, true},
        {"SparseTexture has out of range width / height", 64, 0, TextureFormat::RGBA32, true},
        {"SparseTexture format is not supported on this platform", 64, 64, TextureFormat::RGBAHalf, true},
    };
    // RGBAHalf is a valid format without support, which takes its row past the format check and on
    // to the platform check.
    GetGraphicsCaps().textureFormatSupport[int(TextureFormat::RGBAHalf)] = false;
    for (const Refusal& r : refusals)
    {
        GetGraphicsCaps().hasSparseTextures = r.sparse;
        SparseTexture* texture = NewKind<SparseTexture>();
        LogCapture log;
        EXPECT_FALSE(texture->Create(r.width, r.height, r.format, -1, 0)) << r.message;
        EXPECT_EQ(log.Count(r.message), 1u) << r.message << log.All();
        EXPECT_FALSE(texture->IsCreated());
        // A refused texture must not get as far as the device.
        EXPECT_EQ(device->Count("CreateSparseTexture"), 0u) << r.message;
    }
    GetGraphicsCaps().hasSparseTextures = true;
    EXPECT_TRUE(NewKind<SparseTexture>()->Create(16384, 1, TextureFormat::RGBA32, 1, 0)) << "16384 is within the limit";

    struct Mips { int requested, stored; };
    // 1024 halves down to 1 in 11 levels. Just -1 stands for all of them: 20 is cut to 11, while 0
    // and other negative counts such as -5 are raised to 1.
    for (const Mips& m : {Mips{-1, 11}, Mips{20, 11}, Mips{0, 1}, Mips{-5, 1}, Mips{4, 4}})
    {
        SparseTexture* texture = NewCreated(1024, 1024, TextureFormat::RGBA32, m.requested);
        EXPECT_EQ(texture->GetMipmapCount(), m.stored) << m.requested;
        EXPECT_EQ(createdMips, m.stored) << m.requested;
        EXPECT_EQ(texture->GetTileWidth(), 128);
        EXPECT_EQ(texture->GetTileHeight(), 128);
    }
}

TEST_F(SparseTextureTest, TilesCountByLevelZeroAtEveryLevel)
{
    SparseTexture* texture = NewCreated(1000, 600);
    // A full tile of colours, so no case can fail for lack of data.
    std::vector<ColorRGBA32> colors(128 * 128, ColorRGBA32(1, 2, 3, 4));
    struct Case { int x, y, mip; const char* error; };
    // Level 0 is 1000 / 128 rounded up to 8 tiles wide and 600 / 128 rounded up to 5 tiles high,
    // so x runs from 0 to 7 and y from 0 to 4. A width of 1000 gives 10 levels, 0 to 9, which
    // makes 10 the first level out of range.
    const Case cases[] = {
        {7, 4, 0, nullptr},
        {7, 4, 3, nullptr},  // outside level 3 (125 x 75), yet accepted: the device clips it
        {8, 0, 0, "Invalid tile X index for sparse texture tile upload"},
        {-1, 0, 0, "Invalid tile X index for sparse texture tile upload"},
        {0, 5, 0, "Invalid tile Y index for sparse texture tile upload"},
        {0, 0, 10, "Invalid mip level for sparse texture tile upload"},
        {0, 0, -1, "Invalid mip level for sparse texture tile upload"},
    };
    for (const Case& c : cases)
    {
        tiles.clear();
        LogCapture log;
        texture->UpdateTile(c.x, c.y, c.mip, colors.data(), int(colors.size()));
        EXPECT_EQ(tiles.size(), c.error != nullptr ? 0u : 1u) << c.x << ", " << c.y << " at " << c.mip;
        if (c.error != nullptr)
            EXPECT_EQ(log.Count(c.error), 1u) << log.All();
        else
            EXPECT_EQ(log.Entries().size(), 0u) << log.All();
    }
}

TEST_F(SparseTextureTest, SmallLevelsTakeSmallerTilesAndNeedTheirData)
{
    SparseTexture* texture = NewCreated(1024, 1024);
    // Level 9 of 1024 is 2 x 2 texels, smaller than a 128 x 128 tile, so the tile shrinks to the
    // level.
    EXPECT_EQ(texture->GetTileWidthAtMip(9), 2);
    EXPECT_EQ(texture->GetTileHeightAtMip(9), 2);
    const ColorRGBA32 colors[4] = {ColorRGBA32(1, 2, 3, 4), ColorRGBA32(5, 6, 7, 8), ColorRGBA32(9, 10, 11, 12), ColorRGBA32(13, 14, 15, 16)};
    {
        LogCapture log;
        // One colour short of the 2 x 2 = 4 the level needs.
        texture->UpdateTile(0, 0, 9, colors, 3);
        EXPECT_EQ(log.Count("Not enough data passed for sparse texture tile upload"), 1u);
        const uint8_t bytes[12] = {};
        // The raw path counts bytes: 4 texels of 4 bytes need 16, and 12 are given. The same
        // capture is still open, so the message count goes up to 2.
        texture->UpdateTileRaw(0, 0, 9, bytes, 12);
        EXPECT_EQ(log.Count("Not enough data passed for sparse texture tile upload"), 2u);
        EXPECT_TRUE(tiles.empty());
    }
    texture->UpdateTile(0, 0, 9, colors, 4);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(tiles[0].tile.mipLevel, 9);
    EXPECT_EQ(tiles[0].bytes.size(), 16u);
    // The fifth byte is the red of the second colour, which shows that the colours arrive in order
    // and without padding.
    EXPECT_EQ(tiles[0].bytes[4], 5);
    // No colours unload the tile: the device gets no bytes.
    texture->UpdateTile(0, 0, 9, nullptr, 0);
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[1].tile.data, nullptr);
    EXPECT_EQ(tiles[1].tile.dataSize, 0u);
}

TEST_F(SparseTextureTest, ColoursAreConvertedToTheTextureFormat)
{
    SparseTexture* rgb = NewCreated(256, 256, TextureFormat::RGB24);
    std::vector<ColorRGBA32> colors(2 * 2, ColorRGBA32(10, 20, 30, 40));
    // Level 7 of 256 is 2 x 2, so the four colours are exactly enough.
    rgb->UpdateTile(0, 0, 7, colors.data(), int(colors.size()));
    ASSERT_EQ(tiles.size(), 1u);
    // Three bytes for each texel: the alpha of 40 is dropped, leaving 12 bytes in all.
    EXPECT_EQ(tiles[0].bytes, (std::vector<uint8_t>{10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30}));

    SparseTexture* compressed = NewCreated(256, 256, TextureFormat::DXT5);
    LogCapture log;
    compressed->UpdateTile(0, 0, 0, colors.data(), int(colors.size()));
    EXPECT_EQ(log.Count("Can't upload color data into a compressed sparse texture"), 1u);
    // Still the one tile from the RGB24 texture above; the compressed one sent nothing.
    EXPECT_EQ(tiles.size(), 1u);
}

TEST_F(SparseTextureTest, UploadsNeedACreatedTextureOnASparseDevice)
{
    SparseTexture* texture = NewKind<SparseTexture>();
    const ColorRGBA32 color(1, 2, 3, 4);
    {
        LogCapture log;
        texture->UpdateTile(0, 0, 0, &color, 1);
        EXPECT_EQ(log.Count("Uploading sparse texture tile before the texture is initialized!"), 1u);
    }
    ASSERT_TRUE(texture->Create(128, 128, TextureFormat::RGBA32, 1, 0));
    GetGraphicsCaps().hasSparseTextures = false;
    LogCapture log;
    // One colour is far too little for a 128 x 128 tile, yet nothing is logged, so the capability
    // test comes before the data is checked.
    texture->UpdateTile(0, 0, 0, &color, 1);
    EXPECT_EQ(log.Entries().size(), 0u) << "a device without sparse textures ignores tiles silently";
    EXPECT_TRUE(tiles.empty());
}

TEST_F(SparseTextureTest, StoredFormKeepsTheDescriptionAndNoDeviceTexture)
{
    SparseTexture* source = NewCreated(512, 256, TextureFormat::RGBA32, 3);
    source->SetFilterMode(0);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    WriteObjectToByteArray(*source, bytes);
    SparseTexture* read = NewKind<SparseTexture>();
    ASSERT_TRUE(ReadObjectFromByteArray(*read, bytes));
    EXPECT_EQ(read->GetDataWidth(), 512);
    EXPECT_EQ(read->GetDataHeight(), 256);
    EXPECT_EQ(read->GetMipmapCount(), 3);
    EXPECT_EQ(read->GetTextureFormat(), TextureFormat::RGBA32);
    EXPECT_EQ(read->GetFilterMode(), 0);
    // Reading restores the description alone; the texture has to be created before it can take
    // tiles.
    EXPECT_FALSE(read->IsCreated());
    // The tile size comes from the device at creation and is not stored: the source has 128, the
    // read texture its initial 1.
    EXPECT_EQ(read->GetTileWidth(), 1);
}
