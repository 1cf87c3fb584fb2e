/*
 * Picks the compressed program slice that fits the running renderer, decodes it and hands out
 * single entries of the result. LoadShaderPlatformBlob turns the renderer type into a compiler
 * platform, uses that platform's position as the index into the parallel offset and length lists,
 * and passes the slice to DecompressPlatformBlob. The decoded bytes stay in the caller's blob only
 * if their entry table fits them; GetPlatformBlobEntry then points into that blob without copying.
 * No state is kept between calls.
 */
#include "Runtime/Shaders/ShaderPlatformBlob.h"
#include <cstring>
#include "Runtime/Core/Compression/Compression.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const int32_t kRendererNullDevice = 4;

// Indexed by renderer type; Direct3D 11 and 12 share platform 4.
const uint32_t kCompilerPlatformByRenderer[] = {
    20, 1, 4, 20, 20, 20, 20, 20, 5, 20, 20, 9, 10, 11, 12, 20, 14, 15, 4, 16, 17, 18, 19,
};
const int32_t kRendererTypeCount = int32_t(sizeof(kCompilerPlatformByRenderer) / sizeof(kCompilerPlatformByRenderer[0]));

// Copies the word because a position in a byte buffer need not be aligned for a direct 32-bit
// read; the caller must have checked that four bytes remain.
uint32_t ReadNativeWord(const uint8_t* at)
{
    uint32_t v;
    memcpy(&v, at, 4);
    return v;
}

void ReportDamagedSlice(uint32_t index, const char* what)
{
    ErrorStringFormat("The compiled programs of a shader are damaged (slice at byte %u: %s); the shader has no program data", index, what);
}
}

uint32_t GetShaderCompilerPlatform(int32_t rendererType)
{
    if (rendererType < 0 || rendererType >= kRendererTypeCount)
        return kShaderCompilerPlatformNone;
    return kCompilerPlatformByRenderer[rendererType];
}

uint32_t FindShaderPlatformIndexForRenderer(const dynamic_array<uint32_t>& platforms, int32_t rendererType)
{
    // Without this early answer the null device would look for platform 20, its table entry, and
    // log the error below when the list lacks it.
    if (rendererType == kRendererNullDevice)
        return 0;
    uint32_t platform = GetShaderCompilerPlatform(rendererType);
    for (size_t i = 0; i < platforms.size(); ++i)
        if (platforms[i] == platform)
            return uint32_t(i);
    ErrorStringFormat("Desired shader compiler platform %u is not available in shader blob", platform);
    return 0;
}

bool IsPlatformBlobTableValid(const uint8_t* data, size_t size)
{
    if (size < 4)
        return false;
    // The count is widened to 64 bits so that 8 * count cannot wrap; two entries need 4 + 16 = 20
    // bytes.
    uint64_t count = ReadNativeWord(data);
    if (4 + 8 * count > size)
        return false;
    for (uint64_t i = 0; i < count; ++i)
    {
        uint64_t offset = ReadNativeWord(data + 4 + 8 * i);
        uint64_t length = ReadNativeWord(data + 8 + 8 * i);
        // Offsets count from the start of the blob, not from the end of the table. Testing the
        // offset first keeps size - offset from wrapping.
        if (offset > size || length > size - offset)
            return false;
    }
    return true;
}

constexpr uint64_t kMaxLZ4ExpansionRatio = 255;

PlatformBlobResult DecompressPlatformBlob(Decompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob,
    dynamic_array<uint8_t>& blob, uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset)
{
    blob.clear_dealloc();
    // Tested before the bounds, so a slice with a zero length is empty rather than damaged,
    // whatever its offset.
    if (compressedLength == 0 || decompressedLength == 0)
        return PlatformBlobResult::kEmpty;
    if (uint64_t(offset) + compressedLength > compressedBlob.size())
    {
        ReportDamagedSlice(offset, "it leaves the stored bytes");
        return PlatformBlobResult::kDamaged;
    }
    // An LZ4 block expands at most 255 times, so a larger stated length is damage, and refusing it
    // here keeps a hostile length from reserving gigabytes before the decoder notices.
    if (uint64_t(decompressedLength) > uint64_t(compressedLength) * kMaxLZ4ExpansionRatio)
    {
        ReportDamagedSlice(offset, "it states more decoded bytes than its compressed bytes can hold");
        return PlatformBlobResult::kDamaged;
    }
    blob.resize_uninitialized(decompressedLength);
    // A failed allocation shows as a size other than the requested one.
    if (blob.size() != decompressedLength)
    {
        ReportDamagedSlice(offset, "no memory for its decoded bytes");
        blob.clear_dealloc();
        return PlatformBlobResult::kDamaged;
    }
    size_t consumed = compressedLength;
    size_t produced = decompressedLength;
    // The produced length is compared as well, so a block that decodes to fewer bytes than stated
    // is refused.
    if (!decompressor.Decompress(compressedBlob.data() + offset, &consumed, blob.data(), &produced) || produced != decompressedLength)
    {
        ReportDamagedSlice(offset, "it does not decode to its stated length");
        blob.clear_dealloc();
        return PlatformBlobResult::kDamaged;
    }
    if (!IsPlatformBlobTableValid(blob.data(), blob.size()))
    {
        ReportDamagedSlice(offset, "its entry table leaves the data");
        blob.clear_dealloc();
        return PlatformBlobResult::kDamaged;
    }
    return PlatformBlobResult::kLoaded;
}

PlatformBlobResult LoadShaderPlatformBlob(const ShaderStoredPrograms& stored, int32_t rendererType, dynamic_array<uint8_t>& blob)
{
    blob.clear_dealloc();
    if (stored.platforms.empty())
        return PlatformBlobResult::kEmpty;
    uint32_t index = FindShaderPlatformIndexForRenderer(stored.platforms, rendererType);
    // The index was found in the platforms list alone, so the three other lists must be checked
    // before they are read.
    if (index >= stored.offsets.size() || index >= stored.compressedLengths.size() || index >= stored.decompressedLengths.size())
        return PlatformBlobResult::kEmpty;
    Decompressor* decompressor = CreateDecompressor(kShaderBlobCompression, kMemTempAlloc);
    if (decompressor == nullptr)
        return PlatformBlobResult::kEmpty;
    PlatformBlobResult result = DecompressPlatformBlob(*decompressor, stored.compressedBlob, blob,
        stored.decompressedLengths[index], stored.compressedLengths[index], stored.offsets[index]);
    TOVAN_DELETE(decompressor, kMemTempAlloc);
    return result;
}

bool GetPlatformBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t** data, uint32_t* length)
{
    *data = nullptr;
    *length = 0;
    // The table row of an entry ends at 4 + 8 * (index + 1), that is 12 + 8 * index: entry 2 needs
    // 28 bytes.
    if (blob.size() < 4 || index >= ReadNativeWord(blob.data()) || 12 + 8 * uint64_t(index) > blob.size())
        return false;
    uint64_t offset = ReadNativeWord(blob.data() + 4 + 8 * size_t(index));
    uint64_t size = ReadNativeWord(blob.data() + 8 + 8 * size_t(index));
    if (offset > blob.size() || size > blob.size() - offset)
        return false;
    *data = blob.data() + offset;
    *length = uint32_t(size);
    return true;
}
