// libFuzzer target: an output cache file from arbitrary bytes (after one byte choosing the
// output's texture format), read as the loader reads it. Whatever the bytes, nothing is
// allocated from an unchecked size, and an image read holds exactly the mip chain its header
// names.
#include <sys/mman.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include "Modules/Substance/Cache/ProceduralOutputCache.h"
#include "Runtime/Core/Compression/LZ4Codec.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Testing/Fuzz/FuzzSupport.h"

namespace
{
const int32_t kFormats[] = {4, 5, 1, 63, 0, 10};  // RGBA32 first: the format outputs are generated in

std::string CacheFile(uint16_t width, uint16_t height, uint8_t mips, int32_t format)
{
    const uint64_t size = OutputCacheImageSize(width, height, mips, format);
    std::string pixels(size, '\0');
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = char(i * 13 / 7);
    LZ4Compressor compressor;
    std::string compressed(compressor.GetMaxCompressedSize(pixels.size()), '\0');
    size_t compressedSize = compressed.size();
    if (!compressor.Compress(pixels.data(), pixels.size(), compressed.data(), &compressedSize))
        return std::string();
    std::string file(kOutputCacheHeaderSize, '\0');
    const uint32_t magic = kOutputCacheMagic, sizes[2] = {uint32_t(compressedSize), uint32_t(size)};
    memcpy(&file[0], &magic, 4);
    memcpy(&file[4], &width, 2);
    memcpy(&file[6], &height, 2);
    file[10] = char(mips);
    memcpy(&file[12], sizes, 8);
    return file + compressed.substr(0, compressedSize);
}

void WriteSeeds(const char* folder)
{
    fuzzsupport::WriteSeed(folder, "rgba-4x4-full", std::string(1, '\0') + CacheFile(4, 4, 0, 4));
    fuzzsupport::WriteSeed(folder, "rgba-8x2-one", std::string(1, '\0') + CacheFile(8, 2, 1, 4));
    fuzzsupport::WriteSeed(folder, "rgba-32x16-full", std::string(1, '\0') + CacheFile(32, 16, 0, 4));
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzsupport::WriteSeedsIfAsked(WriteSeeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzsupport::FuzzInput input(data, size);
    const int32_t format = kFormats[input.Byte() % (sizeof(kFormats) / sizeof(kFormats[0]))];
    const int fd = memfd_create("cache", MFD_CLOEXEC);
    FUZZ_CHECK(fd >= 0);
    const size_t offset = size != 0 ? 1 : 0;
    FUZZ_CHECK(write(fd, data + offset, size - offset) == ssize_t(size - offset));
    SubstanceTexture_ image{};
    if (ReadCompressedCacheFile(fd, size - offset, format, image))
    {
        FUZZ_CHECK(image.buffer != nullptr && image.width != 0 && image.height != 0);
        const uint64_t chain = OutputCacheImageSize(image.width, image.height, image.mipCount, format);
        // The whole chain was written: touching its last byte stays inside the buffer.
        FUZZ_CHECK(chain != 0);
        volatile uint8_t last = static_cast<uint8_t*>(image.buffer)[chain - 1];
        (void)last;
        TOVAN_FREE(kMemSubstance, image.buffer);
    }
    else
        FUZZ_CHECK(image.buffer == nullptr);
    close(fd);
    return 0;
}
