#pragma once
// The cube texture: a Texture2D whose image data holds exactly six square faces (face i is image
// i), each with its own mip chain, uploaded as one cube and always sampled with clamped
// coordinates. It adds the cube's creation checks, its upload, mip rebuilding face by face, the
// smoothing of texels across the seams and the list of the faces' source textures.
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Graphics/Texture/Texture2D.h"
#include "Runtime/Objects/PPtr.h"

class Cubemap : public Texture2D
{
    DECLARE_OBJECT_CLASS(Cubemap, Texture2D)
public:
    Cubemap(MemLabelIdentifier label, ObjectCreationMode mode);

    int GetImageCountPerLevel() const override { return 6; }
    int GetDimension() const override { return kTexDimCUBE; }
    void FillAsyncUploadRequest(AsyncTextureUploadRequest& request, int mipsToSkip) override;
    void UploadTexture() override;
    // Width and height must be equal (and powers of two unless the device takes other sizes);
    // six images are made whatever count is passed.
    [[nodiscard]] bool InitTexture(int width, int height, TextureFormat format, int flags, int imageCount, int mipCount,
                                   void* nativeTexture = nullptr) override;
    void RebuildMipMap() override;

    // Blends the texels within width texels of every seam, level by level; the caller uploads.
    void SmoothEdges(int width);

    PPtr<Texture2D> GetSourceTexture(int face) const;
    void SetSourceTexture(int face, PPtr<Texture2D> texture);
    int GetSourceTextureCount() const { return int(m_SourceTextures.size()); }

private:
    dynamic_array<PPtr<Texture2D>> m_SourceTextures;
};

// Uploads cube faces that arrived through the asynchronous upload manager: pixels hold six faces
// of faceDataSize bytes (or, crunched, one stream of dataSize bytes holding all six). False when a
// crunched stream cannot be unpacked.
[[nodiscard]] bool UploadCubemapFaces(TextureID textureId, const uint8_t* pixels, uint64_t dataSize, uint64_t faceDataSize, int width,
                                      int height, int mipCount, TextureFormat format, uint32_t uploadFlags, int32_t colorSpace,
                                      GfxDevice* device);
