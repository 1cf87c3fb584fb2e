#include "Runtime/Core/Compression/LZ4Codec.h"
#include <lz4.h>

namespace
{
// The library counts in int: larger buffers are refused rather than truncated.
const size_t kMaxLZ4Size = 0x7FFFFFFE;
} // namespace

size_t LZ4Compressor::GetMaxCompressedSize(size_t sourceSize) const
{
    if (sourceSize > kMaxLZ4Size)
        return 0;
    int bound = LZ4_compressBound(static_cast<int>(sourceSize));
    return bound > 0 ? static_cast<size_t>(bound) : 0;
}

bool LZ4Compressor::Compress(const void* source, size_t sourceSize, void* destination, size_t* destinationSize)
{
    if (sourceSize > kMaxLZ4Size || *destinationSize > kMaxLZ4Size)
        return false;
    int written = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
                                       static_cast<int>(sourceSize), static_cast<int>(*destinationSize));
    // 0 means the destination was too small; even an empty input gives a one-byte block.
    *destinationSize = written > 0 ? static_cast<size_t>(written) : 0;
    return written > 0;
}

bool LZ4Decompressor::Decompress(const void* source, size_t* sourceSize, void* destination, size_t* destinationSize)
{
    const size_t expected = *destinationSize;
    if (*sourceSize > kMaxLZ4Size || expected > kMaxLZ4Size)
        return false;
    *destinationSize = 0;
    // No bytes at all is an empty payload, valid when nothing is expected.
    if (*sourceSize == 0)
        return expected == 0;

    // The library fails when the block does not fill the source exactly or would write past
    // the expected size; a block that ends early is caught by the size check.
    int produced = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
                                       static_cast<int>(*sourceSize), static_cast<int>(expected));
    if (produced < 0)
        return false;
    *destinationSize = static_cast<size_t>(produced);
    return static_cast<size_t>(produced) == expected;
}
