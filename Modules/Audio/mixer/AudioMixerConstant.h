#pragma once
// The baked, read-only description of one mixer: its group tree, the effect units of every
// group, the snapshots with one value per mixer parameter, the parameters scripts address by
// name and the name buffers. Every array is a count plus an OffsetPtr, allocated through the
// owning mixer's allocator, so the constant is created, read and released as one unit.
//
// A constant comes from data folders and bundles: the reader checks every count against the
// bytes left before it allocates, and `ValidateAudioMixerConstant` checks every index once, so
// that the runtime may index the arrays without further checks.
#include <cstddef>
#include <cstdint>
#include "Runtime/Animation/AnimationAllocator.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Guid/GUID.h"
#include "Runtime/Core/Utilities/SerializeDeclarations.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Transfer/OffsetPtr.h"

// Allocates and frees a mixer's constant and runtime under the mixer's memory label; the
// transfer's blob reads take their arrays from it.
class MemoryLabelAllocator final : public AnimationAllocator
{
public:
    explicit MemoryLabelAllocator(MemLabelIdentifier label) : m_Label(label) {}
    // Zero-filled storage; never null (an exhausted system is the memory manager's report).
    void* Allocate(size_t size, size_t alignment) override;
    void Deallocate(void* pointer) override;
    MemLabelIdentifier GetLabel() const { return m_Label; }

    template<class T> T* NewArray(size_t count, size_t alignment = alignof(T))
    {
        if (count == 0)
            return nullptr;
        T* elements = static_cast<T*>(Allocate(count * sizeof(T), alignment));
        for (size_t i = 0; i < count; ++i)
            new (&elements[i]) T();
        return elements;
    }

private:
    MemLabelIdentifier m_Label;
};

// An index field holding this names no entry.
constexpr uint32_t kMixerNoIndex = 0xFFFFFFFFu;

struct GroupConstant
{
    int32_t parentConstantIndex = -1;
    uint32_t volumeIndex = 0;
    uint32_t pitchIndex = 0;
    bool mute = false;
    bool solo = false;
    bool bypassEffects = false;

    static constexpr uint64_t kMinStoredSize = 16;
    DECLARE_SERIALIZE_NO_PPTR(GroupConstant)
};

// Kinds of effect unit by their `type`.
enum MixerEffectType : int32_t
{
    kMixerEffectDuckVolume = -5,
    kMixerEffectReceive = -4,
    kMixerEffectSend = -3,
    kMixerEffectAttenuation = -2,
    kMixerEffectFirstBuiltIn = 1,
    kMixerEffectFirstPlugin = 1000,
};

struct EffectConstant
{
    int32_t type = -1;
    uint32_t groupConstantIndex = kMixerNoIndex;
    uint32_t sendTargetEffectIndex = kMixerNoIndex;
    uint32_t wetMixLevelIndex = kMixerNoIndex;
    uint32_t prevEffectIndex = kMixerNoIndex;
    bool bypass = false;
    uint32_t parameterCount = 0;
    OffsetPtr<uint32_t> parameterIndices;

    static constexpr uint64_t kMinStoredSize = 28;
    DECLARE_SERIALIZE_NO_PPTR(EffectConstant)
};

// Transition curves, by code.
enum MixerTransitionCurve : uint32_t
{
    kMixerCurveLinear = 0,
    kMixerCurveSmooth = 1,
    kMixerCurveSquared = 2,
    kMixerCurveSquareRoot = 3,
    kMixerCurveSwitchAtStart = 4,
    kMixerCurveSwitchAtEnd = 5,
};

struct SnapshotConstant
{
    uint32_t nameHash = 0;
    uint32_t valueCount = 0;
    OffsetPtr<float> values;
    // Held in memory only: every snapshot read from a stream moves linearly by default.
    int32_t defaultTransitionType = 0;
    uint32_t transitionCount = 0;
    OffsetPtr<uint32_t> transitionTypes;
    OffsetPtr<uint32_t> transitionIndices;

    static constexpr uint64_t kMinStoredSize = 16;
    DECLARE_SERIALIZE_NO_PPTR(SnapshotConstant)
};

struct AudioMixerConstant
{
    uint32_t groupCount = 0;
    OffsetPtr<GroupConstant> groups;
    OffsetPtr<GUID> groupGUIDs;
    uint32_t effectCount = 0;
    OffsetPtr<EffectConstant> effects;
    OffsetPtr<GUID> effectGUIDs;
    uint32_t numSideChainBuffers = 0;
    uint32_t snapshotCount = 0;
    OffsetPtr<SnapshotConstant> snapshots;
    OffsetPtr<GUID> snapshotGUIDs;
    uint32_t groupNameBufferSize = 0;
    OffsetPtr<char> groupNameBuffer;
    uint32_t snapshotNameBufferSize = 0;
    OffsetPtr<char> snapshotNameBuffer;
    uint32_t pluginEffectNameBufferSize = 0;
    OffsetPtr<char> pluginEffectNameBuffer;
    uint32_t exposedParameterCount = 0;
    OffsetPtr<uint32_t> exposedParameterNames;
    OffsetPtr<uint32_t> exposedParameterIndices;

    // Read through a transfer whose user data is the mixer's allocator; a constant that already
    // holds arrays must be cleared first. Counts that two arrays share must be stored equal.
    DECLARE_SERIALIZE_NO_PPTR(AudioMixerConstant)
};

AudioMixerConstant* CreateAudioMixerConstant(MemoryLabelAllocator& allocator);
// Frees every array and the record; null does nothing.
void ReleaseAudioMixerConstant(AudioMixerConstant* constant, MemoryLabelAllocator& allocator);
// Frees the arrays and leaves the record empty, as a fresh one.
void ClearAudioMixerConstant(AudioMixerConstant& constant, MemoryLabelAllocator& allocator);

// The name hash of snapshots and exposed parameters: zlib's CRC-32 of the bytes up to the
// terminating zero, no case folding.
uint32_t MixerNameHash(const char* name);

// Entry `index` of a buffer of zero-terminated texts; null when the buffer holds fewer.
const char* GetMixerBufferName(const char* buffer, uint32_t size, uint32_t index);
const char* GetGroupNameOf(const AudioMixerConstant& constant, uint32_t groupIndex);

// Reads the binary stream form of a constant from bytes, replacing what `constant` held (the
// transfer read of the mixer does the same within its object). A damaged stream, or a constant
// that fails validation, logs one error naming the mixer and leaves the constant empty (false).
bool ReadAudioMixerConstant(AudioMixerConstant& constant, const uint8_t* data, size_t size, MemoryLabelAllocator& allocator,
    const char* mixerName);
// Appends the binary stream form to `out`; false when the writer could not complete it.
[[nodiscard]] bool WriteAudioMixerConstant(AudioMixerConstant& constant, MemoryLabelAllocator& allocator, dynamic_array<uint8_t>& out);
// After any read: validates, and on failure clears the constant and logs one error naming the
// mixer (a damaged stream has been reported by the reader already).
bool AcceptReadAudioMixerConstant(AudioMixerConstant& constant, MemoryLabelAllocator& allocator, const char* mixerName, bool readFailed);

// Checks every rule the runtime relies on; on failure `reason` names the first broken one. An
// entirely empty constant is valid (it builds no runtime).
bool ValidateAudioMixerConstant(const AudioMixerConstant& constant, const char** reason);
// Whether a runtime can be built at all: at least one group and one snapshot.
inline bool AudioMixerConstantHasContent(const AudioMixerConstant& constant)
{
    return constant.groupCount != 0 && constant.snapshotCount != 0;
}
