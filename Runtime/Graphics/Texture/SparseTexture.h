#pragma once
// A two-dimensional texture whose memory the device commits tile by tile: it is created at full
// size on the device, and scripts upload or unload single tiles of single mip levels. The device
// chooses the tile size. No texel is kept on the CPU side.
#include "Runtime/Graphics/Texture/Texture.h"

struct ColorRGBA32;

class SparseTexture : public Texture
{
    DECLARE_OBJECT_CLASS(SparseTexture, Texture)
public:
    SparseTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SparseTexture() override;

    void MainThreadCleanup() override;

    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    int GetDimension() const override { return kTexDim2D; }
    void UnloadFromGfxDevice(bool forceUnloadAll) override;
    void UploadToGfxDevice() override {}
    bool ExtractImage(ImageReference&, ImageBlitMode, bool, int) const override { return false; }

    // Creates the device texture: a valid format the device supports, sides 1 .. 16384, a device
    // with sparse textures. mipCount -1 asks for the whole chain, below 1 for one level; colorSpace
    // 1 is sRGB. False after one logged error.
    [[nodiscard]] bool Create(int width, int height, TextureFormat format, int mipCount, int colorSpace);
    // One tile of `size` bytes in the texture's format; null bytes unload the tile. Tile indices
    // are checked against level 0's tile counts at every level.
    void UpdateTileRaw(int tileX, int tileY, int mip, const uint8_t* bytes, uint64_t size);
    // One tile from 32-bit colours (at least the tile's texel count), converted to the texture's
    // format; null colours unload the tile.
    void UpdateTile(int tileX, int tileY, int mip, const ColorRGBA32* colors, int count);

    int GetTileWidth() const { return m_TileWidth; }
    int GetTileHeight() const { return m_TileHeight; }
    bool IsCreated() const { return m_Created; }
    TextureFormat GetTextureFormat() const { return m_Format; }
    // The tile's extent at a level: the tile size, clipped to the level's size.
    int GetTileWidthAtMip(int mip) const;
    int GetTileHeightAtMip(int mip) const;

private:
    // Logs the first failing check with the texture's id.
    bool IsValidTile(int tileX, int tileY, int mip) const;
    bool CanUploadTiles() const;
    void DeleteGpuTexture();

    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_TileWidth = 1;
    int32_t m_TileHeight = 1;
    TextureFormat m_Format = TextureFormat::ARGB32;
    bool m_Created = false;
};
