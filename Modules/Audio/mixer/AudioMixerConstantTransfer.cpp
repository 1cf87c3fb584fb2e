// The constant's stored form through every blob transfer kind. Counts are checked against the
// bytes left before an array is allocated (the blob reader's rule); counts that two arrays share
// in memory are each stored, and a stream whose copies differ is refused by the validation that
// follows every read.
#include "Modules/Audio/mixer/AudioMixerConstant.h"

#include "Runtime/Animation/BlobTransfer.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Transfer/ByteArrayCache.h"

namespace
{
// A read copy that disagrees with its count is let go: the validation after every read then
// refuses the constant, with one error naming the mixer, for a count without its elements.
template<class T>
void DropArray(const TransferBase& transfer, OffsetPtr<T>& data)
{
    if (AnimationAllocator* allocator = blob_detail::GetAllocator(transfer))
        allocator->Deallocate(data.Get());
    data.Set(nullptr);
}

// A second array of a shared count: its stored copy of the count must equal the first.
template<class T, class TransferFunction>
void TransferSharedArray(TransferFunction& transfer, OffsetPtr<T>& data, uint32_t count, const char* name)
{
    uint32_t stored = count;
    TransferBlobArray(transfer, data, stored, name);
    if constexpr (TransferFunction::kIsReading)
        if (stored != count)
            DropArray(transfer, data);
}

template<class TransferFunction>
void TransferNames(TransferFunction& transfer, OffsetPtr<char>& data, uint32_t& size, const char* name)
{
    TransferBlobArray(transfer, data, size, name);
    AlignBlobStream(transfer);
}
} // namespace

template<class TransferFunction>
void GroupConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(parentConstantIndex);
    TRANSFER(volumeIndex);
    TRANSFER(pitchIndex);
    TRANSFER(mute);
    TRANSFER(solo);
    TRANSFER(bypassEffects);
    AlignBlobStream(transfer);
}

template<class TransferFunction>
void EffectConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(type);
    TRANSFER(groupConstantIndex);
    TRANSFER(sendTargetEffectIndex);
    TRANSFER(wetMixLevelIndex);
    TRANSFER(prevEffectIndex);
    TRANSFER(bypass);
    AlignBlobStream(transfer);
    TransferBlobArray(transfer, parameterIndices, parameterCount, "parameterIndices");
}

template<class TransferFunction>
void SnapshotConstant::Transfer(TransferFunction& transfer)
{
    TRANSFER(nameHash);
    TransferBlobArray(transfer, values, valueCount, "values");
    TransferBlobArray(transfer, transitionTypes, transitionCount, "transitionTypes");
    TransferSharedArray(transfer, transitionIndices, transitionCount, "transitionIndices");
}

template<class TransferFunction>
void AudioMixerConstant::Transfer(TransferFunction& transfer)
{
    TransferBlobArray(transfer, groups, groupCount, "groups");
    TransferSharedArray(transfer, groupGUIDs, groupCount, "groupGUIDs");
    TransferBlobArray(transfer, effects, effectCount, "effects");
    TransferSharedArray(transfer, effectGUIDs, effectCount, "effectGUIDs");
    TRANSFER(numSideChainBuffers);
    TransferBlobArray(transfer, snapshots, snapshotCount, "snapshots");
    TransferSharedArray(transfer, snapshotGUIDs, snapshotCount, "snapshotGUIDs");
    TransferNames(transfer, groupNameBuffer, groupNameBufferSize, "groupNameBuffer");
    TransferNames(transfer, snapshotNameBuffer, snapshotNameBufferSize, "snapshotNameBuffer");
    TransferNames(transfer, pluginEffectNameBuffer, pluginEffectNameBufferSize, "pluginEffectNameBuffer");
    TransferBlobArray(transfer, exposedParameterNames, exposedParameterCount, "exposedParameterNames");
    TransferSharedArray(transfer, exposedParameterIndices, exposedParameterCount, "exposedParameterIndices");
}

INSTANTIATE_BLOB_TRANSFERS(GroupConstant)
INSTANTIATE_BLOB_TRANSFERS(EffectConstant)
INSTANTIATE_BLOB_TRANSFERS(SnapshotConstant)
INSTANTIATE_BLOB_TRANSFERS(AudioMixerConstant)

bool AcceptReadAudioMixerConstant(AudioMixerConstant& constant, MemoryLabelAllocator& allocator, const char* mixerName, bool readFailed)
{
    const char* reason = nullptr;
    if (!readFailed && ValidateAudioMixerConstant(constant, &reason))
        return true;
    ClearAudioMixerConstant(constant, allocator);
    // A damaged stream was reported by the reader: one damaged object gives one error.
    if (!readFailed)
        ErrorStringFormat("AudioMixer %s has invalid mixer data (%s); it will not play.", mixerName ? mixerName : "", reason);
    return false;
}

bool ReadAudioMixerConstant(AudioMixerConstant& constant, const uint8_t* data, size_t size, MemoryLabelAllocator& allocator,
    const char* mixerName)
{
    ClearAudioMixerConstant(constant, allocator);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    ByteArrayCacheReader source(bytes);
    StreamedBinaryRead transfer(0, allocator.GetLabel(), false);
    transfer.SetUserData(&allocator);
    transfer.GetCachedReader().InitRead(source, 0, bytes.size());
    transfer.Transfer(constant, "m_MixerConstant");
    transfer.GetCachedReader().End();
    return AcceptReadAudioMixerConstant(constant, allocator, mixerName, transfer.HasReadError());
}

bool WriteAudioMixerConstant(AudioMixerConstant& constant, MemoryLabelAllocator& allocator, dynamic_array<uint8_t>& out)
{
    ByteArrayCacheWriter target(out);
    StreamedBinaryWrite transfer(0, false);
    transfer.SetUserData(&allocator);
    transfer.GetCachedWriter().InitWrite(target);
    transfer.Transfer(constant, "m_MixerConstant");
    return transfer.GetCachedWriter().CompleteWriting();
}
