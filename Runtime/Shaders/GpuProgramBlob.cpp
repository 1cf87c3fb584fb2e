/*
 * Turns one little-endian entry of a shader program blob into a SerializedSubProgram. A cursor
 * moves forward through the bytes and is checked against the end before each read, so a truncated
 * entry stops at the first field that does not fit. ParseInto empties the record, checks the
 * magic, lets ReadEntryBody fill in code, channels, parameters and resources in stored order, and
 * enables the keywords last. Parse wraps this in an allocation that Release undoes, while
 * ReadProgramType looks at the first two words only.
 */
#include "Runtime/Shaders/GpuProgramBlob.h"
#include <cstring>
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/SerializedSubProgram.h"
#include "Runtime/Shaders/ShaderErrors.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
const uint32_t kSkippedHeaderWords = 4;
const uint32_t kTextureSamplerNone = 0xFFFFFFu;

// A cursor at or past the end gives 0; without the test the negative difference would become a
// huge unsigned size and pass the length checks.
uint64_t Remaining(const uint8_t* cursor, const uint8_t* end)
{
    return cursor < end ? uint64_t(end - cursor) : 0;
}

// Where an entry's keyword names start and how many there are: they are registered only once the
// whole entry has been read, straight from the entry's bytes.
struct KeywordList
{
    // Points into the caller's bytes, so the list is usable only while those bytes stay alive.
    const uint8_t* first = nullptr;
    uint32_t count = 0;
};

// Reads every field of an entry after its magic and type into `program`, stepping over the
// keyword names instead of registering them.
bool ReadEntryBody(const uint8_t*& cursor, const uint8_t* end, SerializedSubProgram& program, KeywordList& keywords)
{
    uint32_t word = 0;
    // These 16 bytes are read only to prove they exist and to move the cursor; their values are
    // dropped.
    for (uint32_t i = 0; i < kSkippedHeaderWords; ++i)
        if (!GpuProgramBlob::ReadUInt32(cursor, end, word))
            return false;

    if (!GpuProgramBlob::ReadUInt32(cursor, end, keywords.count))
        return false;
    keywords.first = cursor;
    // The names are walked with the same reader that EnableKeywords uses later, so the second walk
    // sees the same boundaries. A corrupt count cannot run on: each name takes at least its 4-byte
    // length word, so the bytes run out first.
    for (uint32_t i = 0; i < keywords.count; ++i)
    {
        const char* text = nullptr;
        size_t length = 0;
        if (!GpuProgramBlob::ReadStringView(cursor, end, text, length))
            return false;
    }

    uint32_t codeSize = 0;
    // The size is compared with what is left before the array is resized, so a corrupt size cannot
    // ask for a huge allocation.
    if (!GpuProgramBlob::ReadUInt32(cursor, end, codeSize) || codeSize > Remaining(cursor, end))
        return false;
    program.m_ProgramCode.resize_uninitialized(codeSize);
    // A resize that did not reach the wanted size fails the entry here, before the copy could
    // write past the array.
    if (program.m_ProgramCode.size() != codeSize)
        return false;
    if (codeSize != 0)
        memcpy(program.m_ProgramCode.data(), cursor, codeSize);
    // Code is padded to a multiple of 4: 5 bytes of code move the cursor by 8. If the padding
    // would pass the end, the cursor stops at the end, and the read of the source mask then fails.
    uint64_t padded = (uint64_t(codeSize) + 3) & ~uint64_t(3);
    cursor = padded >= Remaining(cursor, end) ? end : cursor + padded;

    uint32_t sourceMask = 0, bindingCount = 0;
    if (!GpuProgramBlob::ReadUInt32(cursor, end, sourceMask) || !GpuProgramBlob::ReadUInt32(cursor, end, bindingCount))
        return false;
    ShaderErrors ignoredErrors;
    // One allocation for all pairs: there is at most one pair per vertex input.
    if (uint64_t(bindingCount) * 8 <= Remaining(cursor, end))
        (void)program.m_Channels.m_Channels.reserve(bindingCount < uint32_t(kShaderBindTargetCount) ? bindingCount : uint32_t(kShaderBindTargetCount));
    for (uint32_t i = 0; i < bindingCount; ++i)
    {
        uint32_t source = 0, target = 0;
        if (!GpuProgramBlob::ReadUInt32(cursor, end, source) || !GpuProgramBlob::ReadUInt32(cursor, end, target))
            return false;
        program.m_Channels.Bind(int32_t(source), int32_t(target), false, ignoredErrors);
    }
    // Merged with OR after the loop, so source bits already in the map are kept.
    program.m_Channels.m_SourceMap |= sourceMask;

    uint32_t groupCount = 0;
    if (!GpuProgramBlob::ReadUInt32(cursor, end, groupCount))
        return false;
    // One buffer for every name read: the records copy the text.
    core::string name(kMemTempAlloc);
    for (uint32_t g = 0; g < groupCount; ++g)
    {
        // Shares its buffer with the parameter names, so the group's name is gone once the first
        // parameter is read. AddConstantBuffer therefore has to run before the parameter loop.
        core::string& groupName = name;
        uint32_t groupSize = 0, paramCount = 0;
        if (!GpuProgramBlob::ReadString(cursor, end, groupName) || !GpuProgramBlob::ReadUInt32(cursor, end, groupSize))
            return false;
        // Group 0 holds the loose parameters: they land in the record's own lists.
        if (g > 0)
            program.AddConstantBuffer(groupName.c_str(), int32_t(groupSize));
        if (!GpuProgramBlob::ReadUInt32(cursor, end, paramCount))
            return false;
        for (uint32_t p = 0; p < paramCount; ++p)
        {
            uint32_t type, rows, columns, isMatrix, arraySize, index;
            if (!GpuProgramBlob::ReadString(cursor, end, name) || !GpuProgramBlob::ReadUInt32(cursor, end, type) ||
                !GpuProgramBlob::ReadUInt32(cursor, end, rows) || !GpuProgramBlob::ReadUInt32(cursor, end, columns) ||
                !GpuProgramBlob::ReadUInt32(cursor, end, isMatrix) || !GpuProgramBlob::ReadUInt32(cursor, end, arraySize) ||
                !GpuProgramBlob::ReadUInt32(cursor, end, index))
                return false;
            // Matrices pass on the low byte of the row count, vectors the low byte of the column
            // count; the other dimension is read but not stored.
            if (isMatrix != 0)
                program.AddMatrixParam(name.c_str(), int32_t(index), int32_t(arraySize), int32_t(type), int32_t(rows & 0xFF));
            else
                program.AddVectorParam(name.c_str(), int32_t(index), int32_t(arraySize), int32_t(type), int32_t(columns & 0xFF));
        }
    }

    uint32_t resourceCount = 0;
    if (!GpuProgramBlob::ReadUInt32(cursor, end, resourceCount))
        return false;
    for (uint32_t r = 0; r < resourceCount; ++r)
    {
        // All kinds have the same layout, a name and three words; what the last two words mean
        // depends on the kind.
        uint32_t kind, first, second;
        if (!GpuProgramBlob::ReadString(cursor, end, name) || !GpuProgramBlob::ReadUInt32(cursor, end, kind) ||
            !GpuProgramBlob::ReadUInt32(cursor, end, first) || !GpuProgramBlob::ReadUInt32(cursor, end, second))
            return false;
        switch (kind)
        {
            case kGpuProgramBlobTexture:
            {
                // The second word packs two values: the upper 24 bits are the sampler and the low
                // 8 bits go on as the last argument. 0x00000302 gives sampler 3 and 2; 0xFFFFFF02
                // gives sampler -1 and 2.
                uint32_t sampler = second >> 8;
                program.AddTextureParam(name.c_str(), int32_t(first), sampler == kTextureSamplerNone ? -1 : int32_t(sampler), int32_t(second & 0xFF));
                break;
            }
            case kGpuProgramBlobConstantBufferBinding: program.AddConstantBufferBinding(name.c_str(), int32_t(first)); break;
            case kGpuProgramBlobBuffer: program.AddBufferParam(name.c_str(), int32_t(first)); break;
            case kGpuProgramBlobUAV: program.AddUAVParam(name.c_str(), int32_t(first), int32_t(second)); break;
            // The words swap places here: the second one is the first argument, and the entry's
            // name is not used.
            case kGpuProgramBlobSampler: program.AddSamplerParam(second, int32_t(first)); break;
            // An unknown kind is skipped without failing the entry; its name and words are already
            // consumed, so the next resource starts at the right place.
            default: break;
        }
    }
    return true;
}

// Back to the state of a new record, keeping the arrays' storage. Every field is listed: a record
// reused across entries must not carry anything of the previous one.
void EmptyRecord(SerializedSubProgram& program)
{
    program.m_ShaderHardwareTier = kShaderHardwareTierAny;
    program.m_GpuProgramType = 0;
    program.m_ShaderRequirements = 0;
    // The code goes to the variant made from the record, which may hand back an array of its own.
    program.m_ProgramCode.clear_dealloc();
    program.m_ProgramCode.set_memory_label(kMemDynamicArray);
    program.m_BlobIndex = kSerializedNoBlobIndex;
    program.m_Channels.m_Channels.clear();
    program.m_Channels.m_SourceMap = 0;
    program.m_KeywordIndices.clear();
    program.m_KeywordSet.Reset();
    program.m_VectorParams.clear();
    program.m_MatrixParams.clear();
    program.m_TextureParams.clear();
    program.m_UAVParams.clear();
    program.m_BufferParams.clear();
    program.m_ConstantBuffers.clear();
    program.m_ConstantBufferBindings.clear();
    program.m_Samplers.clear();
}

// Registers the names of an entry that has been read whole, straight from its bytes.
void EnableKeywords(const KeywordList& keywords, const uint8_t* end, ShaderKeywordSet& set)
{
    const uint8_t* cursor = keywords.first;
    for (uint32_t i = 0; i < keywords.count; ++i)
    {
        const char* text = nullptr;
        size_t length = 0;
        if (!GpuProgramBlob::ReadStringView(cursor, end, text, length))
            return;   // not reached: the entry was read whole before
        const int index = GetOrCreateShaderKeyword(text, length);
        // A name that gets no valid index is left out of the set, and the entry still counts as
        // parsed.
        if (index != kInvalidShaderKeyword)
            set.Enable(index);
    }
}
}

bool GpuProgramBlob::ReadUInt32(const uint8_t*& cursor, const uint8_t* end, uint32_t& out)
{
    // On failure neither the cursor nor the output is touched. The copy below also works at
    // addresses that are not multiples of 4.
    if (Remaining(cursor, end) < 4)
        return false;
    // Little-endian on every platform this player runs on.
    memcpy(&out, cursor, 4);
    cursor += 4;
    return true;
}

bool GpuProgramBlob::ReadStringView(const uint8_t*& cursor, const uint8_t* end, const char*& text, size_t& length)
{
    // Works on a copy of the cursor, so a failure after the length word still leaves the caller's
    // cursor at the start of the string.
    const uint8_t* at = cursor;
    uint32_t stored = 0;
    if (!ReadUInt32(at, end, stored))
        return false;
    // Rounded up in 64 bits: a stored length of 0xFFFFFFFF would wrap to 0 in 32 bits and pass the
    // check below. The padding must be present too, so a length of 5 needs 8 bytes after the
    // length word.
    uint64_t padded = (uint64_t(stored) + 3) & ~uint64_t(3);
    if (padded > Remaining(at, end))
        return false;
    const void* zero = memchr(at, 0, stored);
    // A zero byte shortens the text but not the step: 5 stored bytes with a zero at offset 2 give
    // length 2, and the cursor still moves past all 8 padded bytes. The view need not end in a
    // zero, so use it with its length.
    length = zero != nullptr ? size_t(static_cast<const uint8_t*>(zero) - at) : stored;
    text = reinterpret_cast<const char*>(at);
    cursor = at + padded;
    return true;
}

bool GpuProgramBlob::ReadString(const uint8_t*& cursor, const uint8_t* end, core::string& out)
{
    const char* text = nullptr;
    size_t length = 0;
    if (!ReadStringView(cursor, end, text, length))
        return false;
    out.assign(text, length);
    return true;
}

uint32_t GpuProgramBlob::ReadProgramType(const uint8_t* begin, const uint8_t* end)
{
    uint32_t magic = 0, type = 0;
    const uint8_t* cursor = begin;
    // An entry whose stored type is 0 gives the same answer as bytes that are no entry.
    if (begin == nullptr || !ReadUInt32(cursor, end, magic) || magic != kGpuProgramBlobMagic || !ReadUInt32(cursor, end, type))
        return 0;
    return type;
}

SerializedSubProgram* GpuProgramBlob::Parse(const uint8_t* begin, const uint8_t* end)
{
    // Nothing is allocated for bytes that are no entry at all.
    const uint8_t* cursor = begin;
    uint32_t magic = 0;
    if (begin == nullptr || !ReadUInt32(cursor, end, magic) || magic != kGpuProgramBlobMagic)
        return nullptr;
    SerializedSubProgram* program = TOVAN_NEW(SerializedSubProgram, kMemShader)();
    // Parsing starts again from the first byte, since ParseInto checks the magic itself. A record
    // that fails is deleted here, so the caller never receives a partly filled one.
    if (!ParseInto(begin, end, *program))
    {
        Release(program);
        return nullptr;
    }
    return program;
}

bool GpuProgramBlob::ParseInto(const uint8_t* begin, const uint8_t* end, SerializedSubProgram& program)
{
    // Emptied before any check, so even a null or foreign input leaves nothing of the previous
    // entry in the record.
    EmptyRecord(program);
    if (begin == nullptr)
        return false;
    const uint8_t* cursor = begin;
    uint32_t magic = 0, type = 0;
    if (!ReadUInt32(cursor, end, magic) || magic != kGpuProgramBlobMagic || !ReadUInt32(cursor, end, type))
        return false;
    program.m_GpuProgramType = int32_t(type);
    KeywordList keywords;
    if (!ReadEntryBody(cursor, end, program, keywords))
        return false;
    // Runs only after the body has been read to its end, because registering a name changes the
    // shared keyword registry and is not undone here.
    EnableKeywords(keywords, end, program.m_KeywordSet);
    return true;
}

void GpuProgramBlob::Release(SerializedSubProgram* program)
{
    // For records made by Parse, as the label must match the one they were allocated under; a
    // record the caller owns and passed to ParseInto does not belong here.
    if (program != nullptr)
        TOVAN_DELETE(program, kMemShader);
}
