#pragma once
// One entry of a shader's decompressed program blob: a little-endian record with the program's
// type, the keywords it was compiled for, its code, its vertex channel bindings and its parameter
// tables. Parsing turns it into a fresh sub-program record holding all of that inline.
#include <cstddef>
#include <cstdint>
#include "Runtime/Core/Containers/String.h"

struct SerializedSubProgram;

const uint32_t kGpuProgramBlobMagic = 201609010;

// Resource kinds of an entry's resource list.
enum GpuProgramBlobResourceKind : uint32_t
{
    kGpuProgramBlobTexture = 0,
    kGpuProgramBlobConstantBufferBinding = 1,
    kGpuProgramBlobBuffer = 2,
    kGpuProgramBlobUAV = 3,
    kGpuProgramBlobSampler = 4,
};

struct GpuProgramBlob
{
    // The entry's program type, or 0 when [begin, end) is shorter than 8 bytes or lacks the magic.
    static uint32_t ReadProgramType(const uint8_t* begin, const uint8_t* end);
    // A new record (allocated under kMemShader; the caller deletes it) or null for a malformed
    // entry. The whole entry is checked before any of its keywords is registered, so a damaged
    // entry leaves the keyword registry untouched.
    static SerializedSubProgram* Parse(const uint8_t* begin, const uint8_t* end);
    // The same into a caller's record, which is first emptied to the state of a new one; its
    // arrays keep their storage, so one record reused for many entries allocates only for the
    // code and for what outgrows earlier entries. False for a malformed entry, leaving `program`
    // partly filled.
    static bool ParseInto(const uint8_t* begin, const uint8_t* end, SerializedSubProgram& program);
    static void Release(SerializedSubProgram* program);

    // One word, or false with the cursor unchanged when fewer than 4 bytes remain.
    static bool ReadUInt32(const uint8_t*& cursor, const uint8_t* end, uint32_t& out);
    // A length word and that many bytes, padded to 4; the text stops at its first zero byte.
    static bool ReadString(const uint8_t*& cursor, const uint8_t* end, core::string& out);
    // The same text left in place: `text` points into [cursor, end).
    static bool ReadStringView(const uint8_t*& cursor, const uint8_t* end, const char*& text, size_t& length);
};
