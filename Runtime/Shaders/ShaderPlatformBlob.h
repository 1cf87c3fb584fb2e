#pragma once
// The compiled programs of a stored shader: one LZ4 block per shader compiler platform, cut out of
// one byte array by four parallel lists. Only the running renderer's slice is decompressed; it
// holds a table of entries (a count, then an offset and a length per entry, native 32-bit words)
// followed by the entries themselves.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/DynamicArray.h"

class Decompressor;

// The answer for renderers no compiler platform serves.
const uint32_t kShaderCompilerPlatformNone = 20;
// The platforms the project's packer writes.
const uint32_t kShaderCompilerPlatformGLES3x = 9;
const uint32_t kShaderCompilerPlatformOpenGLCore = 15;
const uint32_t kShaderCompilerPlatformVulkan = 18;
// The block format of the slices (the decompressor factory's kind 3).
const int32_t kShaderBlobCompression = 3;

// The stored fields of a shader that carry its programs, in stored order.
// Reading keeps them only for the read: temporary memory by default.
struct ShaderStoredPrograms
{
    explicit ShaderStoredPrograms(MemLabelIdentifier label = kMemTempAlloc)
        : platforms(label), offsets(label), compressedLengths(label), decompressedLengths(label), compressedBlob(label) {}

    dynamic_array<uint32_t> platforms;
    dynamic_array<uint32_t> offsets;
    dynamic_array<uint32_t> compressedLengths;
    dynamic_array<uint32_t> decompressedLengths;
    dynamic_array<uint8_t> compressedBlob;
};

// The compiler platform of a renderer type; kShaderCompilerPlatformNone outside 0..22.
uint32_t GetShaderCompilerPlatform(int32_t rendererType);

// The slice a renderer uses: 0 for the null device without a word; the first slice of its platform
// otherwise, or 0 after an error when the list lacks it.
uint32_t FindShaderPlatformIndexForRenderer(const dynamic_array<uint32_t>& platforms, int32_t rendererType);

enum class PlatformBlobResult : int32_t
{
    kLoaded = 0,
    // Nothing to load (no slices, or a slice of zero length): the blob stays empty silently.
    kEmpty = 1,
    // The slice leaves the stored bytes, does not decode to its stated length or holds a table
    // that leaves the data: the blob is emptied and one error was logged.
    kDamaged = 2,
};

// Decompresses one slice into `blob` and checks its entry table.
[[nodiscard]] PlatformBlobResult DecompressPlatformBlob(Decompressor& decompressor, const dynamic_array<uint8_t>& compressedBlob,
    dynamic_array<uint8_t>& blob, uint32_t decompressedLength, uint32_t compressedLength, uint32_t offset);

// Picks the renderer's slice and decompresses it into `blob`. The slice index must lie below the
// size of all four lists.
[[nodiscard]] PlatformBlobResult LoadShaderPlatformBlob(const ShaderStoredPrograms& stored, int32_t rendererType, dynamic_array<uint8_t>& blob);

// True when the bytes hold a count, its table, and every entry inside them.
bool IsPlatformBlobTableValid(const uint8_t* data, size_t size);

// The bytes of entry `index`: false (null and 0) for an empty blob or an index not below the count.
bool GetPlatformBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t** data, uint32_t* length);
