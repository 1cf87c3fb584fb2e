/*
 * Builds, counts, copies and destroys the records that hold a texture's pixels in CPU memory, and
 * hands out views of single mip levels inside them. The creation functions all start from one
 * helper that yields an empty record with one reference, then add a layout and, where asked, a
 * pixel block. Release and the device hook share one destroy function, so a record ends the same
 * way whichever side drops the last reference.
 */
#include "Runtime/Graphics/Texture/SharedTextureData.h"
#include "Runtime/Core/Hooks/HookTables.h"
#include <cstring>
#include <new>
#include "Runtime/GfxDevice/Interface/GfxDeviceHooks.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
SharedTextureData* NewRecord(MemLabelIdentifier label)
{
    void* memory = TOVAN_MALLOC(label, sizeof(SharedTextureData));
    SharedTextureData* record = new (memory) SharedTextureData();
    record->label = label;
    record->refCount.store(1, std::memory_order_relaxed);
    record->data.set_memory_label(label);
    record->width = record->height = 0;
    record->format = TextureFormat::None;
    record->imageSize = 0;
    record->imageCount = 0;
    record->mipCount = 0;
    return record;
}

void SetLayout(SharedTextureData& record, int width, int height, TextureFormat format, int64_t imageSize, int imageCount, int mipCount)
{
    record.width = width;
    record.height = height;
    record.format = format;
    record.imageSize = imageSize;
    record.imageCount = imageCount;
    record.mipCount = mipCount;
}

// Runs the destructor only, which gives up the pixel array; the record's own memory, taken with
// TOVAN_MALLOC in NewRecord, is not freed here.
void DestroyRecord(CountedRenderResource& resource)
{
    static_cast<SharedTextureData&>(resource).~SharedTextureData();
}
}

SharedTextureData* CreateSharedTextureData(MemLabelIdentifier label, int width, int height, TextureFormat format,
                                           int64_t imageSize, int imageCount, int mipCount, bool clear, bool allocate, bool mayFail)
{
    SharedTextureData* record = NewRecord(label);
    SetLayout(*record, width, height, format, imageSize, imageCount, mipCount);
    if (allocate)
    {
        // Both factors are widened first so the product is formed in 64 bits. A 4x4 RGBA32 cube
        // with all mips has images of 64 + 16 + 4 = 84 bytes, so the block is 84 * 6 + 4 = 508
        // bytes.
        const uint64_t bytes = uint64_t(imageSize) * uint64_t(imageCount) + uint64_t(GetBytesFromTextureFormat(format));
        // Reserving first lets a refusal come back as a plain failure; the resize below then fits
        // the reserved capacity.
        if (mayFail && !record->data.reserve(size_t(bytes), kAllocateOptionReturnNullIfOutOfMemory))
        {
            ReleaseSharedTextureData(record);
            return nullptr;
        }
        record->data.resize_uninitialized(size_t(bytes));
        if (record->data.size() != bytes)
        {
            ReleaseSharedTextureData(record);
            return nullptr;
        }
        if (clear && !record->data.empty())
            memset(record->data.data(), 0xCD, record->data.size());
    }
    return record;
}

SharedTextureData* CreateSharedTextureDataEmpty(MemLabelIdentifier label) { return NewRecord(label); }

SharedTextureData* CreateSharedTextureDataExternal(MemLabelIdentifier label, int width, int height, TextureFormat format,
                                                   int64_t imageSize, int imageCount, int mipCount, uint8_t* pixels)
{
    SharedTextureData* record = NewRecord(label);
    SetLayout(*record, width, height, format, imageSize, imageCount, mipCount);
    // The range covers exactly the images, without the extra pixel that CreateSharedTextureData
    // adds, and the memory must outlive the record.
    record->data.assign_external(pixels, pixels + imageSize * imageCount);
    return record;
}

void RetainSharedTextureData(SharedTextureData* data)
{
    // Relaxed order is enough because the caller must already hold a reference that keeps the
    // record alive.
    if (data != nullptr)
        data->refCount.fetch_add(1, std::memory_order_relaxed);
}

void ReleaseSharedTextureData(SharedTextureData* data)
{
    ReleaseCountedRenderResource(data, DestroyRecord);
}

SharedTextureData* CopySharedTextureData(const SharedTextureData& source)
{
    SharedTextureData* copy = NewRecord(source.label);
    SetLayout(*copy, source.width, source.height, source.format, source.imageSize, source.imageCount, source.mipCount);
    copy->data.assign(source.data.begin(), source.data.end());
    return copy;
}

bool HasSameLayout(const SharedTextureData& a, const SharedTextureData& b)
{
    return a.width == b.width && a.height == b.height && a.format == b.format && a.imageSize == b.imageSize &&
           a.imageCount == b.imageCount && a.mipCount == b.mipCount;
}

bool GetImageReference(const SharedTextureData& data, int image, int mip, ImageReference& view)
{
    if (data.data.empty() || IsCompressedTextureFormat(data.format))
        return false;
    // Sides halve per level but stop at 1: 8x2 at mip 2 gives 2x1.
    const int width = std::max(1, data.width >> mip);
    const int height = std::max(1, data.height >> mip);
    // The offset skips the image's larger levels: for 8x8 RGBA32 at mip 2 that is 256 + 64 = 320
    // bytes. The view is writable although the record is const, so a writer needs a private
    // record.
    uint8_t* pixels = const_cast<uint8_t*>(data.GetImagePixels(image)) + CalculateImageMipMapSize(data.width, data.height, data.format, mip);
    view = ImageReference(width, height, GetRowBytesFromWidthAndFormat(width, data.format), data.format, pixels);
    return true;
}

ImageReference GetImageReferenceValue(const SharedTextureData& data, int image, int mip)
{
    ImageReference view;
    if (!GetImageReference(data, image, mip, view))
        return ImageReference();
    return view;
}

void InstallSharedTextureDataReleaseHook()
{
    InstallHook(GetGfxDeviceHooks().destroySharedTextureData, DestroyRecord);
}
