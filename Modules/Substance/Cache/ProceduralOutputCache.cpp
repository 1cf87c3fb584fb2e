/*
 * Saves generated output images as compressed files and reads them back in place of generating
 * them again. WriteOutputCache compresses each image into its own file, then registers the files
 * in the cache index and writes the folder's list. LoadOutputsFromCache starts from that list,
 * checks and decompresses each output's file, and drops the ones that fail. Both work on a list of
 * names in memory and write it back near the end, and both remove the folder when no name is left.
 */
#include "Modules/Substance/Cache/ProceduralOutputCache.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include "Modules/AssetBundle/BundleCache.h"
#include "Modules/AssetBundle/Cache/CacheLayout.h"
#include "Modules/AssetBundle/Cache/CachingManager.h"
#include "Modules/Substance/Assets/ProceduralMaterialData.h"
#include "Runtime/Core/Compression/LZ4Codec.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Paths/PathText.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Image/ImageReference.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// LZ4 counts in int; and no block expands its input more than 255 times.
const uint64_t kMaxLz4Bytes = 0x7FFFFFFE;
const uint64_t kMaxLz4Expansion = 255;

// Holds a reference to the default cache for one scope, so that each early return gives it back.
// The pointer may be null, and users test it first.
struct RetainedDefaultCache
{
    RetainedDefaultCache() : cache(GetCachingManager().RetainDefaultCache()) {}
    ~RetainedDefaultCache()
    {
        if (cache != nullptr)
            cache->Release();
    }
    BundleCache* cache;
};

// The bytes are joined without padding or separators: 10, 0, 255 begins the name with "100255".
// Four characters hold the longest number, "255", and its terminator.
core::string FolderName(const Hash128& hash)
{
    core::string name;
    char number[4];
    for (int i = 0; i < 16; ++i)
    {
        snprintf(number, sizeof(number), "%d", int(hash.bytes[i]));
        name += number;
    }
    return name;
}

core::string CacheFileName(const ProceduralOutputInfo& output)
{
    char name[24];
    snprintf(name, sizeof(name), "%u.cache", output.StableId());
    return core::string(name);
}

// A short read counts as failure, so a truncated file is refused. pread takes an explicit offset,
// so the descriptor's own position does not matter.
bool ReadExactly(int fd, void* destination, size_t size, uint64_t offset)
{
    return size == 0 || pread(fd, destination, size, off_t(offset)) == ssize_t(size);
}

bool WriteExactly(int fd, const void* source, size_t size, uint64_t offset)
{
    return pwrite(fd, source, size, off_t(offset)) == ssize_t(size);
}

// An fstat failure and an empty file both give 0, which no valid cache file can have.
uint64_t FileLength(int fd)
{
    struct stat status;
    return fstat(fd, &status) == 0 && status.st_size > 0 ? uint64_t(status.st_size) : 0;
}

// Resetting the whole structure also clears the buffer pointer, so the same memory is not freed
// again through this image.
void ReleaseImage(SubstanceTexture_& image)
{
    TOVAN_FREE(kMemSubstance, image.buffer);
    image = SubstanceTexture_{};
}

void RemoveName(dynamic_array<core::string>& names, const core::string& name)
{
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
        {
            names.erase(names.begin() + std::ptrdiff_t(i));
            return;
        }
}

void AddName(dynamic_array<core::string>& names, const core::string& name)
{
    for (const core::string& existing : names)
        if (existing == name)
            return;
    names.push_back(name);
}

// One output's file: valid when its magic and length agree; read into the slot's image when asked.
bool CheckOutputCacheFile(const core::string& folder, const ProceduralOutputInfo& output, SubstanceOutputMap* images)
{
    const core::string path = JoinPath(folder, CacheFileName(output));
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const uint64_t length = FileLength(fd);
    uint32_t magic = 0, compressed = 0;
    // This tests only the magic and the length, without decompressing: a compressed size of 100
    // needs a file of exactly 120 bytes.
    bool valid = ReadExactly(fd, &magic, 4, 0) && magic == kOutputCacheMagic && ReadExactly(fd, &compressed, 4, 12) && compressed != 0
                 && length == uint64_t(compressed) + kOutputCacheHeaderSize;
    if (valid && images != nullptr)
    {
        // Indexing creates the slot when it is missing; an image already there is freed before its
        // replacement is read. A failed read leaves the emptied image untouched, so erasing the
        // slot below loses no buffer.
        SubstanceTexture_& image = (*images)[output.textureInstanceId];
        ReleaseImage(image);
        valid = ReadCompressedCacheFile(fd, length, output.derivedTextureFormat, image);
        if (!valid)
            images->erase(output.textureInstanceId);
    }
    close(fd);
    return valid;
}

// A folder whose list is missing or empty counts as having no cache.
bool ReadFileList(const core::string& folder, dynamic_array<core::string>& names)
{
    names.clear();
    return ReadVersionInfoFile(folder, nullptr, &names) && !names.empty();
}
} // namespace

uint64_t OutputCacheImageSize(int32_t width, int32_t height, int32_t mipCount, int32_t textureFormat)
{
    if (width <= 0 || height <= 0)
        return 0;
    // A mip count of 0 stands for the full chain. An 8 by 2 image has 4 levels (8, 4, 2, 1), so a
    // count of 5 gives 0.
    const int32_t levels = mipCount != 0 ? mipCount : CalculateMipMapCount3D(width, height, 1);
    if (levels <= 0 || levels > CalculateMipMapCount3D(width, height, 1))
        return 0;
    const int64_t size = CalculateImageMipMapSize(width, height, TextureFormat(textureFormat), levels);
    return size > 0 ? uint64_t(size) : 0;
}

core::string GetOutputCacheFolder(const ProceduralMaterialData& block)
{
    RetainedDefaultCache defaultCache;
    if (defaultCache.cache == nullptr)
        return core::string();
    return defaultCache.cache->GetPathInCache(FolderName(block.m_Hash), true);
}

bool WriteCompressedCacheFile(int fd, const SubstanceTexture_& image, uint64_t uncompressedBytes)
{
    LZ4Compressor compressor;
    // An image too large for LZ4 gets a bound of 0, skips the allocation and leaves through the
    // same failure path as exhausted memory.
    const size_t bound = uncompressedBytes <= kMaxLz4Bytes ? compressor.GetMaxCompressedSize(size_t(uncompressedBytes)) : 0;
    void* compressed = bound != 0 ? AllocateMemory(bound, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__) : nullptr;
    if (compressed == nullptr)
    {
        ErrorStringFormat("Could not allocate %d bytes for cache data compression", int32_t(bound));
        return false;
    }
    // The size goes in as the buffer's capacity and comes back as the bytes produced.
    size_t compressedSize = bound;
    if (image.buffer == nullptr || uncompressedBytes == 0 || !compressor.Compress(image.buffer, size_t(uncompressedBytes), compressed, &compressedSize)
        || compressedSize >= 0x7FFFFFFF)
    {
        ErrorString(image.buffer == nullptr || uncompressedBytes == 0 ? "Error while writing compressed cache data"
                                                                      : "LZ4 compression failure during cache data compression");
        TOVAN_FREE(kMemTempAlloc, compressed);
        return false;
    }
    RetainedDefaultCache defaultCache;
    // Room is requested only now because the final size is known only after compression: 1000
    // compressed bytes ask for 1020.
    if (defaultCache.cache == nullptr || !defaultCache.cache->MakeRoomInQuota(int64_t(compressedSize + kOutputCacheHeaderSize)))
    {
        TOVAN_FREE(kMemTempAlloc, compressed);
        return false;
    }
    // Zeroing the header first gives the reserved byte at offset 11 a defined value.
    uint8_t header[kOutputCacheHeaderSize] = {};
    const uint32_t magic = kOutputCacheMagic;
    const uint32_t sizes[2] = {uint32_t(compressedSize), uint32_t(uncompressedBytes)};
    memcpy(header, &magic, 4);
    memcpy(header + 4, &image.width, 2);
    memcpy(header + 6, &image.height, 2);
    header[8] = image.pixelFormat;
    header[9] = image.channelOrder;
    header[10] = image.mipCount;
    memcpy(header + 12, sizes, 8);
    // A failure here can leave a partial file behind; WriteOutputCache deletes it when this
    // function returns false.
    const bool written = WriteExactly(fd, header, sizeof(header), 0) && WriteExactly(fd, compressed, compressedSize, kOutputCacheHeaderSize);
    TOVAN_FREE(kMemTempAlloc, compressed);
    if (!written)
        ErrorString("Error while writing compressed cache data");
    return written;
}

bool ReadCompressedCacheFile(int fd, uint64_t fileLength, int32_t textureFormat, SubstanceTexture_& image)
{
    uint8_t header[kOutputCacheHeaderSize];
    if (fileLength < kOutputCacheHeaderSize || !ReadExactly(fd, header, sizeof(header), 0))
        return false;
    uint32_t magic, compressed, uncompressed;
    memcpy(&magic, header, 4);
    memcpy(&compressed, header + 12, 4);
    memcpy(&uncompressed, header + 16, 4);
    SubstanceTexture_ read{};
    memcpy(&read.width, header + 4, 2);
    memcpy(&read.height, header + 6, 2);
    read.pixelFormat = header[8];
    read.channelOrder = header[9];
    read.mipCount = header[10];
    // The sizes must describe exactly this file and exactly the mip chain its header names, so
    // that nothing is allocated from an unchecked number and the upload reads only what exists.
    const uint64_t expected = OutputCacheImageSize(read.width, read.height, read.mipCount, textureFormat);
    // The last test bounds the claimed size by what the block could expand to: 10 compressed bytes
    // allow at most 10 * 255 + 16 = 2566, so a tiny file cannot demand a huge buffer.
    if (magic != kOutputCacheMagic || compressed == 0 || uint64_t(compressed) + kOutputCacheHeaderSize != fileLength || expected == 0
        || uncompressed != expected || expected > kMaxLz4Bytes || expected > uint64_t(compressed) * kMaxLz4Expansion + 16)
        return false;
    void* source = AllocateMemory(compressed, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    // Without the source buffer the second allocation is not tried, so testing read.buffer alone
    // covers both failures.
    read.buffer = source != nullptr ? AllocateMemory(uncompressed, 16, kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__) : nullptr;
    bool ok = read.buffer != nullptr && ReadExactly(fd, source, compressed, kOutputCacheHeaderSize);
    if (ok)
    {
        LZ4Decompressor decompressor;
        size_t sourceSize = compressed;
        size_t produced = uncompressed;
        // A block that decodes to fewer bytes than announced is refused, as the end of the buffer
        // would otherwise stay unwritten.
        ok = decompressor.Decompress(source, &sourceSize, read.buffer, &produced) && produced == uncompressed;
    }
    TOVAN_FREE(kMemTempAlloc, source);
    if (!ok)
    {
        TOVAN_FREE(kMemSubstance, read.buffer);
        return false;
    }
    // The result is handed over only on success and overwrites the old buffer pointer without
    // freeing it, so callers must pass an image that owns nothing.
    image = read;
    return true;
}

// Checks headers and lengths for all outputs, including those without a texture. Nothing is
// decompressed, so a later load can still reject a file that passed here.
bool IsCachedDataAvailable(const ProceduralMaterialData& block)
{
    const core::string folder = GetOutputCacheFolder(block);
    dynamic_array<core::string> names(kMemTempAlloc);
    if (folder.empty() || !ReadFileList(folder, names))
        return false;
    for (const ProceduralOutputInfo& output : block.outputs)
        if (!CheckOutputCacheFile(folder, output, nullptr))
            return false;
    return true;
}

bool LoadOutputsFromCache(ProceduralMaterialData& block, SubstanceOutputMap& images, SubstanceStableIdSet& loaded)
{
    const bool caching = block.m_LoadingBehavior == kLoadingGenerateCached || block.m_LoadingBehavior == kLoadingNothingCached;
    if (!caching || (block.m_Flags & kMaterialCacheOutOfDate))
        return false;
    const core::string folder = GetOutputCacheFolder(block);
    dynamic_array<core::string> names(kMemTempAlloc);
    if (folder.empty() || !ReadFileList(folder, names))
        return false;
    bool result = true;
    for (const ProceduralOutputInfo& output : block.outputs)
    {
        // Images are keyed by texture instance id, so an output without one has no slot. It is
        // skipped without making the result false.
        if (output.textureInstanceId == 0)
            continue;
        if (CheckOutputCacheFile(folder, output, &images))
        {
            loaded.insert(output.StableId());
            continue;
        }
        // One bad file does not stop the loop. With three outputs and one damaged file, two are
        // loaded, the third's file and list entry go, and the result is false.
        GetFileSystem()->Delete(JoinPath(folder, CacheFileName(output)).c_str(), false);
        RemoveName(names, CacheFileName(output));
        result = false;
    }
    if (names.empty())
    {
        GetFileSystem()->Delete(folder.c_str(), true);
        return false;
    }
    // The list and the index entry get the same time, so the two records agree on the last use.
    const int64_t now = GetCurrentTime();
    WriteVersionInfoFile(folder, names, now);
    RetainedDefaultCache defaultCache;
    if (defaultCache.cache != nullptr)
        defaultCache.cache->TouchIndexEntry(folder, now);
    return result;
}

void WriteOutputCache(ProceduralMaterialData& block, const SubstanceOutputMap& images, const SubstanceStableIdSet& skip)
{
    const bool caching = block.m_LoadingBehavior == kLoadingGenerateCached || block.m_LoadingBehavior == kLoadingNothingCached;
    if (!caching || (block.m_Flags & (kMaterialOutputsCached | kMaterialCacheOutOfDate)))
        return;
    const core::string folder = GetOutputCacheFolder(block);
    if (folder.empty())
        return;
    dynamic_array<core::string> names(kMemTempAlloc);
    // The result is ignored because a first write has no list yet. Names already listed are kept,
    // so files from earlier writes stay registered.
    ReadFileList(folder, names);
    for (const auto& entry : images)
    {
        const ProceduralOutputInfo* output = nullptr;
        for (const ProceduralOutputInfo& candidate : block.outputs)
            if (candidate.textureInstanceId == entry.first)
            {
                output = &candidate;
                break;
            }
        if (output == nullptr || skip.count(output->StableId()) != 0)
            continue;
        const core::string name = CacheFileName(*output);
        const core::string path = JoinPath(folder, name);
        const bool onDevice = output->generationState == kGenerationStoredData || output->generationState == kGenerationGenerated;
        // An output in one of these two states keeps its existing file and is not compressed
        // again; only its name is made sure of.
        if (onDevice && access(path.c_str(), F_OK) == 0)
        {
            AddName(names, name);
            continue;
        }
        const SubstanceTexture_& image = entry.second;
        const uint64_t size = OutputCacheImageSize(image.width, image.height, image.mipCount, output->derivedTextureFormat);
        // Opening truncates any older file before compression is tried, so after a failure the old
        // content is gone and both the file and its name must be removed. An unusable image size
        // arrives as 0 and fails the same way.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const bool written = fd >= 0 && WriteCompressedCacheFile(fd, image, size);
        if (fd >= 0)
            close(fd);
        if (written)
            AddName(names, name);
        else
        {
            GetFileSystem()->Delete(path.c_str(), false);
            RemoveName(names, name);
        }
    }
    if (names.empty())
    {
        GetFileSystem()->Delete(folder.c_str(), true);
        return;
    }
    RetainedDefaultCache defaultCache;
    // The files are closed by now, so stat reports their final sizes, headers included.
    for (const core::string& name : names)
    {
        const core::string path = JoinPath(folder, name);
        struct stat status;
        if (defaultCache.cache != nullptr && stat(path.c_str(), &status) == 0)
            defaultCache.cache->AddIndexEntry(path, int64_t(status.st_size));
    }
    // The list goes out after the files it names. The flag set next makes later calls return at
    // the top for as long as it stays set.
    WriteVersionInfoFile(folder, names, GetCurrentTime());
    block.m_Flags |= kMaterialOutputsCached;
}
