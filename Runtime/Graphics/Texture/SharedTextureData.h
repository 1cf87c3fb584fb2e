#pragma once
// The CPU copy of a texture's pixels: every image (faces, slices) with its whole mip chain in one
// block, with the layout that describes it. Textures, pending uploads and the render thread share
// one record by reference count; writers make it private first (copy on write).
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/GfxDeviceShared/MeshRenderingData.h"
#include "Runtime/Image/ImageReference.h"

struct SharedTextureData : CountedRenderResource
{
    dynamic_array<uint8_t> data;
    int32_t width;
    int32_t height;
    TextureFormat format;
    int64_t imageSize;   // one image with all its mips
    int32_t imageCount;
    int32_t mipCount;

    const uint8_t* GetImagePixels(int image) const { return data.data() + int64_t(image) * imageSize; }
    uint8_t* GetImagePixels(int image) { return data.data() + int64_t(image) * imageSize; }
};

// A new record (reference count 1) under the label. With allocate, the block of image size x
// image count plus one pixel of slack is allocated (false when that fails), filled with 0xCD when
// clear is set. With mayFail a block the allocator refuses gives null without an out-of-memory report.
[[nodiscard]] SharedTextureData* CreateSharedTextureData(MemLabelIdentifier label, int width, int height, TextureFormat format,
                                                         int64_t imageSize, int imageCount, int mipCount, bool clear, bool allocate,
                                                         bool mayFail = false);
SharedTextureData* CreateSharedTextureDataEmpty(MemLabelIdentifier label);
// The layout over memory the caller keeps (not owned, not freed with the record).
SharedTextureData* CreateSharedTextureDataExternal(MemLabelIdentifier label, int width, int height, TextureFormat format,
                                                   int64_t imageSize, int imageCount, int mipCount, uint8_t* pixels);

void RetainSharedTextureData(SharedTextureData* data);
// Drops one reference; the last frees the block and the record. Null does nothing.
void ReleaseSharedTextureData(SharedTextureData* data);
// A private copy with reference count 1 (same label, layout and bytes).
SharedTextureData* CopySharedTextureData(const SharedTextureData& source);

bool HasSameLayout(const SharedTextureData& a, const SharedTextureData& b);
// A view of one mip of one image; false for an empty block or a block-compressed format.
bool GetImageReference(const SharedTextureData& data, int image, int mip, ImageReference& view);
ImageReference GetImageReferenceValue(const SharedTextureData& data, int image, int mip);

// The device's release of shared texture data ends here; installed when textures start.
void InstallSharedTextureDataReleaseHook();
