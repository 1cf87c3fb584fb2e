/*
 * Creates, clears and frees the baked constant of a mixer, and looks up names by hash or by
 * position. All storage goes through MemoryLabelAllocator, so whatever is created with one mixer's
 * allocator has to be released with the same one. Release clears the nested arrays before it frees
 * the record itself.
 */
#include "Modules/Audio/mixer/AudioMixerConstant.h"

#include <cstring>
#include <new>
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

void* MemoryLabelAllocator::Allocate(size_t size, size_t alignment)
{
    // Alignments below 4 are raised to 4. The zero fill below covers the whole block, including
    // any padding.
    void* pointer = AllocateMemory(size, alignment < 4 ? 4 : alignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__);
    std::memset(pointer, 0, size);
    return pointer;
}

void MemoryLabelAllocator::Deallocate(void* pointer)
{
    if (pointer)
        TOVAN_FREE(m_Label, pointer);
}

AudioMixerConstant* CreateAudioMixerConstant(MemoryLabelAllocator& allocator)
{
    return new (allocator.Allocate(sizeof(AudioMixerConstant), alignof(AudioMixerConstant))) AudioMixerConstant();
}

namespace
{
template<class T>
void FreeArray(MemoryLabelAllocator& allocator, OffsetPtr<T>& array)
{
    allocator.Deallocate(array.Get());
    // Nulling the pointer makes a second clear harmless.
    array.Set(nullptr);
}
}

void ClearAudioMixerConstant(AudioMixerConstant& constant, MemoryLabelAllocator& allocator)
{
    // Arrays held by effects and snapshots are freed first, as they can only be found through the
    // outer arrays freed below. The null test covers a constant whose count is set but whose array
    // is absent.
    for (uint32_t i = 0; i < constant.effectCount && !constant.effects.IsNull(); ++i)
        FreeArray(allocator, constant.effects[i].parameterIndices);
    for (uint32_t i = 0; i < constant.snapshotCount && !constant.snapshots.IsNull(); ++i)
    {
        SnapshotConstant& snapshot = constant.snapshots[i];
        FreeArray(allocator, snapshot.values);
        FreeArray(allocator, snapshot.transitionTypes);
        FreeArray(allocator, snapshot.transitionIndices);
    }
    FreeArray(allocator, constant.groups);
    FreeArray(allocator, constant.groupGUIDs);
    FreeArray(allocator, constant.effects);
    FreeArray(allocator, constant.effectGUIDs);
    FreeArray(allocator, constant.snapshots);
    FreeArray(allocator, constant.snapshotGUIDs);
    FreeArray(allocator, constant.groupNameBuffer);
    FreeArray(allocator, constant.snapshotNameBuffer);
    FreeArray(allocator, constant.pluginEffectNameBuffer);
    FreeArray(allocator, constant.exposedParameterNames);
    FreeArray(allocator, constant.exposedParameterIndices);
    // The counts go back to zero along with the arrays, or a later loop would index null pointers.
    constant.groupCount = constant.effectCount = constant.numSideChainBuffers = constant.snapshotCount = 0;
    constant.groupNameBufferSize = constant.snapshotNameBufferSize = constant.pluginEffectNameBufferSize = 0;
    constant.exposedParameterCount = 0;
}

void ReleaseAudioMixerConstant(AudioMixerConstant* constant, MemoryLabelAllocator& allocator)
{
    if (!constant)
        return;
    ClearAudioMixerConstant(*constant, allocator);
    // The record was built by placement new, so its destructor is called by hand before the
    // storage is returned.
    constant->~AudioMixerConstant();
    allocator.Deallocate(constant);
}

namespace
{
// The reflected CRC-32 table (polynomial 0xEDB88320), computed by the compiler: constant data,
// nothing to build at start-up.
struct Crc32Table
{
    uint32_t entries[256];
    constexpr Crc32Table() : entries{}
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            // Entry 128 shows the steps: seven shifts bring it down to 1, and the eighth drops
            // that bit and leaves 0xEDB88320.
            uint32_t value = i;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 1u) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
            entries[i] = value;
        }
    }
};
constexpr Crc32Table kCrc32Table;
}

uint32_t MixerNameHash(const char* name)
{
    // A null or empty name skips the loop and hashes to 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); p && *p; ++p)
        crc = kCrc32Table.entries[(crc ^ *p) & 0xFFu] ^ (crc >> 8);
    return ~crc;
}

const char* GetMixerBufferName(const char* buffer, uint32_t size, uint32_t index)
{
    if (!buffer)
        return nullptr;
    uint32_t position = 0;
    for (uint32_t skipped = 0; skipped < index; ++skipped)
    {
        // Each round skips one text. In the 5 bytes "A\0BC\0", index 1 finds the zero at 1 and
        // returns "BC" at position 2; index 2 moves on to position 5, the end, and gives null.
        const void* end = std::memchr(buffer + position, 0, size - position);
        if (!end)
            return nullptr;
        position = uint32_t(static_cast<const char*>(end) - buffer) + 1;
        if (position >= size)
            return nullptr;
    }
    // The entry itself must end inside the buffer.
    return position < size && std::memchr(buffer + position, 0, size - position) ? buffer + position : nullptr;
}

const char* GetGroupNameOf(const AudioMixerConstant& constant, uint32_t groupIndex)
{
    const char* name = GetMixerBufferName(constant.groupNameBuffer.Get(), constant.groupNameBufferSize, groupIndex);
    // Callers get a usable text even for a bad index, but cannot tell a missing name from an empty
    // one.
    return name ? name : "";
}
