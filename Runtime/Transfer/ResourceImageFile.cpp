/*
 * Reads resource images whole into memory and releases them again, singly or for a group. An image
 * consists of two allocations, the bytes and the small struct that owns them, and
 * DestroyResourceImage frees both.
 */
#include "Runtime/Transfer/ResourceImageFile.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transfer/CachedReader.h"

ResourceImage* LoadResourceImage(const char* path)
{
    File file;
    if (!file.Open(path, kFileOpenRead))
        return nullptr;
    uint64_t size = file.GetSize();
    // Checked before the size is narrowed to 32 bits below.
    if (size > kMaxResourceImageSize)
    {
        ErrorStringFormat("Resource image couldn't be loaded completely: '%s' is %llu bytes, more than a resource image may hold.", path, (unsigned long long)size);
        return nullptr;
    }
    // The size comes from the disk: allow the allocation to fail instead of aborting.
    uint8_t* data = size == 0 ? nullptr : static_cast<uint8_t*>(TOVAN_MALLOC_NULL(kMemResource, size_t(size)));
    uint64_t read = 0;
    // A short read counts as failure. An empty file skips the read and still yields an image, with
    // null data and size 0.
    if ((size != 0 && data == nullptr) || (size != 0 && (!file.ReadAt(0, size, data, &read) || read != size)))
    {
        // No image with bytes nobody read: the slot stays empty and fetches from it fail.
        TOVAN_FREE(kMemResource, data);
        ErrorString("Resource image couldn't be loaded completely");
        return nullptr;
    }
    ResourceImage* image = TOVAN_NEW(ResourceImage, kMemFile)();
    image->data = data;
    image->size = uint32_t(size);
    return image;
}

void DestroyResourceImage(ResourceImage* image)
{
    if (image == nullptr)
        return;
    // Each label must match the one used in LoadResourceImage.
    TOVAN_FREE(kMemResource, image->data);
    TOVAN_DELETE(image, kMemFile);
}

// Expects empty slots: a loaded image replaces the pointer without destroying what was there, and
// a missing companion leaves its slot untouched.
void LoadResourceImageCompanions(const char* path, ResourceImageGroup& group)
{
    static const char* const kExtensions[2] = {".resG", ".res"};
    for (int slot = 0; slot < 2; ++slot)
    {
        core::string companion(path);
        companion += kExtensions[slot];
        if (FileExists(companion))
            group.images[slot] = LoadResourceImage(companion.c_str());
    }
}

void DestroyResourceImages(ResourceImageGroup& group)
{
    for (ResourceImage*& image : group.images)
    {
        DestroyResourceImage(image);
        // Emptying the slot makes a repeated call do nothing.
        image = nullptr;
    }
}
