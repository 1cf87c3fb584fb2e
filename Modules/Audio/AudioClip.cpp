/*
 * Opens, loads, unloads and plays the sound behind an audio clip. A preloaded clip that does not
 * stream gets a raw sound on the loading thread, held in m_PendingSound until AwakeFromLoad turns
 * it into the m_Sound handle on the main thread; other file clips open theirs in LoadAudioData or
 * at the first CreateChannel. Clips with legacy data get their sound from CreateLegacySound and
 * measure themselves by it instead of by stored fields. Clips that drift from their stored state,
 * by written samples or by a load or unload against their preload setting, are registered with the
 * sound manager, and Reload brings them back.
 */
#include "Modules/Audio/AudioClip.h"

#include <cinttypes>
#include "Modules/Audio/AudioClipLegacyData.h"
#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/sound/SoundHandleAPI.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/File.h"
#include "Runtime/Files/FileSystemTypes.h"
#include "Runtime/Files/PathConfinement.h"
#include "Runtime/Files/PathFunctions.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Transfer/Transfer.h"

using namespace SoundKit;

IMPLEMENT_OBJECT_CLASS(AudioClip, {.persistentTypeID = 83})

namespace
{
// The awake-mode bit of an object just read from its file.
constexpr int32_t kLoadedFromDiskBit = 2;

// The sound system the clip may use: null while there is none or audio is disabled.
SoundManager* ActiveSoundManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled() ? manager->GetSoundManager() : nullptr;
}

// Unlike ActiveSoundManager, this can be true while the audio manager has no sound manager yet.
bool AudioEnabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled();
}

bool IsHardwareCompression(int32_t format)
{
    return format == 4 || format == 5 || format == 8;
}

// The creation flag of a load type; multichannel clips of a compressed format stream what they
// keep in memory.
Mode CreationFlag(int32_t loadType, int32_t channels, int32_t compressionFormat, float length)
{
    // For example, 6 channels in a compressed format with the compressed-in-memory type give
    // MODE_CREATESTREAM, where 2 channels would give MODE_CREATECOMPRESSEDSAMPLE. The half-second
    // rule below is skipped here, so even a 0.2 s streaming clip of this kind streams.
    if (channels > 2 && compressionFormat != 0)
    {
        if (loadType == kAudioClipCompressedInMemory || loadType == kAudioClipStreaming)
            return MODE_CREATESTREAM;
        return loadType == kAudioClipDecompressOnLoad ? MODE_CREATESAMPLE : 0;
    }
    // A stream shorter than half a second is kept compressed in memory instead.
    if (loadType == kAudioClipCompressedInMemory || (loadType == kAudioClipStreaming && length < 0.5f))
        return MODE_CREATECOMPRESSEDSAMPLE;
    // Only streams of at least 0.5 s get this far: 0.3 s has already become a compressed sample,
    // while exactly 0.5 s streams. A load type that matches none of the three adds no creation
    // flag.
    if (loadType == kAudioClipStreaming)
        return MODE_CREATESTREAM;
    return loadType == kAudioClipDecompressOnLoad ? MODE_CREATESAMPLE : 0;
}
} // namespace

AudioClip::~AudioClip()
{
    DestroyPendingSound();
    ReleaseLegacyData();
}

// Asks for the sound manager directly, not through ActiveSoundManager, so an instance opened
// before audio was disabled still goes back to it. Clearing the pointer lets both
// MainThreadCleanup and the destructor call this.
void AudioClip::DestroyPendingSound()
{
    if (!m_PendingSound)
        return;
    // An instance that was never integrated is in no list of the sound layer: only its kit sound
    // and record are to be freed.
    if (SoundManager* sounds = GetAudioManagerPtr() ? GetAudioManagerPtr()->GetSoundManager() : nullptr)
        sounds->DestroyInstance(m_PendingSound);
    else
        TOVAN_DELETE(m_PendingSound, kMemAudio);
    m_PendingSound = nullptr;
}

// The sound is let go before the legacy record that says where it comes from, and the base class
// cleans up last.
void AudioClip::MainThreadCleanup()
{
    if (AudioEnabled())
        ReleaseSoundAndUnload();
    ReleaseLegacyData();
    DestroyPendingSound();
    Super::MainThreadCleanup();
}

Mode AudioClip::GetMode() const
{
    Mode mode = (IsHardwareCompression(m_CompressionFormat) ? MODE_HARDWARE : MODE_SOFTWARE) | MODE_LOOP_NORMAL | MODE_3D;
    // Tracker clips never get MODE_NONBLOCKING, even when they ask for it, so opening one holds up
    // the calling thread.
    if (m_IsTrackerFormat)
    {
        mode |= MODE_ACCURATETIME;
        if (m_LoadInBackground)
            ErrorStringObject("At present background loading of tracked music files is not supported and will therefore block the system. "
                              "Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.",
                GetInstanceID());
    }
    else if (m_LoadInBackground)
        mode |= MODE_NONBLOCKING;
    return mode | CreationFlag(m_LoadType, m_Channels, m_CompressionFormat, m_Length);
}

// Decided by the resulting mode, not the stored load type: a 0.3 s stereo streaming clip is not
// streamed, while a 6-channel compressed clip kept in memory is. Tracker clips of the
// compressed-in-memory type count as streamed whatever their creation flag.
bool AudioClip::IsStreamed() const
{
    return (m_IsTrackerFormat && m_LoadType == kAudioClipCompressedInMemory) || (GetMode() & MODE_CREATESTREAM) != 0;
}

// The path is checked before the file is touched, and the file is opened only to learn its size.
// This also runs on the loading thread, through AwakeFromLoadThreaded.
bool AudioClip::IsResourceUsable() const
{
    const char* path = m_Resource.m_Source.c_str();
    if (!IsConfinedPath(path))
    {
        ErrorStringObjectFormat(GetInstanceID(), "The audio clip '%s' names the resource file '%s', which lies outside the game's data",
            GetName(), path);
        return false;
    }
    File file;
    const bool opened = file.Open(ToAbsolutePath(m_Resource.m_Source).c_str(), kFileOpenRead);
    const uint64_t fileSize = opened ? file.GetSize() : 0;
    file.Close();
    if (!opened)
    {
        ErrorStringObjectFormat(GetInstanceID(), "The audio clip '%s' cannot open its resource file '%s'", GetName(), path);
        return false;
    }
    // Both values come from the stored clip: compared without a sum that could wrap.
    if (m_Resource.m_Size > fileSize || m_Resource.m_Offset > fileSize - m_Resource.m_Size)
    {
        // In a file of 1000 bytes, a size of 400 allows offsets up to 600 and 601 is refused. The
        // size is tested first because the subtraction would wrap if it exceeded the file's.
        ErrorStringObjectFormat(GetInstanceID(),
            "The audio clip '%s' names %" PRIu64 " bytes at offset %" PRIu64 " of its resource file '%s', which holds %" PRIu64 " bytes",
            GetName(), m_Resource.m_Size, m_Resource.m_Offset, path, fileSize);
        return false;
    }
    return true;
}

// Every early return leaves m_Sound as it was, so a caller wanting a fresh sound releases the old
// one first, as LoadAudioData does. An empty source is skipped without a message.
void AudioClip::OpenFromResource()
{
    SoundManager* sounds = ActiveSoundManager();
    if (!sounds || m_Resource.m_Source.empty() || !IsResourceUsable())
        return;
    m_Sound = sounds->GetHandle(m_Resource, m_SubsoundIndex, GetMode(), IsStreamed() ? uint32_t(kSoundFlagStreamed) : 0u, false, this);
}

// Runs off the main thread, so it creates only the raw instance and leaves m_Sound alone.
// Streaming clips are passed over and open on demand.
void AudioClip::AwakeFromLoadThreaded()
{
    Super::AwakeFromLoadThreaded();
    SoundManager* sounds = ActiveSoundManager();
    if (!sounds || !m_PreloadAudioData || m_LoadType == kAudioClipStreaming || m_Resource.m_Source.empty())
        return;
    // An instance left from an earlier load that was never integrated would leak once the pointer
    // is overwritten.
    DestroyPendingSound();
    if (!IsResourceUsable())
        return;
    SoundHandleInstance* instance = nullptr;
    // A failed creation leaves no pending sound; the clip still loads, and CreateChannel tries the
    // resource again later.
    if (sounds->CreateFMODSound(&instance, m_Resource.m_Source.c_str(), GetMode(), m_Resource.m_Size, m_Resource.m_Offset, nullptr, this) != OK)
        instance = nullptr;
    m_PendingSound = instance;
}

void AudioClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    SoundManager* sounds = ActiveSoundManager();
    if (!sounds)
        return;
    if (mode & kLoadedFromDiskBit)
    {
        if (m_PendingSound)
        {
            SoundHandleInstance* pending = m_PendingSound;
            // Cleared before the hand-over so that the instance has one owner; DestroyPendingSound
            // can no longer free it.
            m_PendingSound = nullptr;
            // Integrated in the loading state, since a sound opened with MODE_NONBLOCKING may not
            // be ready yet.
            m_Sound = sounds->IntegrateFMODSound(pending, m_Resource, IsStreamed() ? uint32_t(kSoundFlagStreamed) : 0u, m_SubsoundIndex, kSoundLoading);
        }
        // A clip read from disk without a pending sound opens nothing here; it waits for
        // LoadAudioData or CreateChannel.
        return;
    }
    // Made or reset at run time: a sound opened on the loading thread for data since replaced
    // would otherwise never be freed.
    DestroyPendingSound();
    if (m_PreloadAudioData && m_LoadType != kAudioClipStreaming)
        ReloadSound();
}

// Returns true on every path, so the result does not tell whether a sound was opened; m_Sound
// does.
bool AudioClip::LoadAudioData()
{
    if (!AudioEnabled())
        return true;
    if (!m_Resource.m_Source.empty())
    {
        m_Sound.Release();
        OpenFromResource();
    }
    // A loaded sound departs from the stored state of a clip that is not preloaded, so it is
    // listed as modified. UnloadAudioData does the reverse for preloaded clips.
    if (!m_PreloadAudioData)
        if (SoundManager* sounds = ActiveSoundManager())
            sounds->RegisterModifiedClip(*this);
    return true;
}

bool AudioClip::UnloadAudioData()
{
    SoundManager* sounds = ActiveSoundManager();
    if (!sounds)
        return true;
    if (SoundHandleInstance* instance = m_Sound.Get())
    {
        // Only a warning: an unfinished sound is unloaded all the same.
        if (instance->GetLoadState() != kSoundLoaded && instance->GetLoadState() != kSoundFailed)
            WarningStringObject("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts "
                                "may be doing too many dynamic load/unload operations which will negatively affect performance.",
                GetInstanceID());
    }
    // The clip drops its own handle before the manager unloads what it holds for the clip.
    m_Sound.Release();
    sounds->UnloadClip(*this);
    if (m_PreloadAudioData)
        sounds->RegisterModifiedClip(*this);
    return true;
}

void AudioClip::ReleaseSoundAndUnload()
{
    m_Sound.Release();
    if (SoundManager* sounds = ActiveSoundManager(); sounds && !m_Resource.m_Source.empty())
        sounds->UnloadClip(*this);
}

// Releasing first matters: CreateSound returns m_Sound for a file clip, so a failed open would
// otherwise hand back the old sound and count as success.
bool AudioClip::ReloadSound()
{
    if (!ActiveSoundManager())
        return false;
    ReleaseSoundAndUnload();
    m_Sound = CreateSound();
    if (m_LegacyData && m_Sound.IsValid())
    {
        // Set only once the sound is valid; after a failed reload the record keeps its previous
        // state.
        m_LegacyData->openState = kLegacySoundOpen;
        // A download's format is known only once its sound is open.
        if (m_LegacyData->downloadStream)
        {
            SoundHandleAPI api(m_Sound);
            // GetChannelCount and the check in HasSoundOfItsChannelCount read these fields, so
            // they have to follow the opened sound.
            m_Channels = api.GetNumChannels();
            m_Frequency = int32_t(api.GetFrequency());
            m_BitsPerSample = api.GetBitsPerSample();
        }
    }
    return m_Sound.IsValid();
}

// Legacy data takes precedence over a resource. For a file clip the new sound is stored in m_Sound
// as well as returned.
SoundHandle AudioClip::CreateSound()
{
    if (!ActiveSoundManager())
        return SoundHandle();
    if (m_LegacyData)
        return CreateLegacySound();
    if (!m_Resource.m_Source.empty())
        OpenFromResource();
    return m_Sound;
}

void AudioClip::ReleaseSound()
{
    if (ActiveSoundManager())
        ReleaseSoundAndUnload();
}

// Leaves the modified list before rereading the stored data. A clip that is not persistent has
// nothing to reread and only leaves the list.
void AudioClip::Reload()
{
    SoundList<SampleClip>::Remove(m_ModifiedClipNode);
    if (IsPersistent())
        if (PersistentManager* persistent = GetPersistentManagerPtr())
            (void)persistent->ReloadFromDisk(this);
}

void AudioClip::ReleaseIfOwnSound(const SoundHandle& handle)
{
    // Without the validity test, an empty handle would match a clip that has no sound.
    if (handle.IsValid() && handle.Get() == m_Sound.Get())
        m_Sound.Release();
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (!ActiveSoundManager())
        return SoundChannel();
    // Opens file clips on first play. A legacy clip without a resource is not opened here and
    // needs its sound beforehand.
    if (!m_Sound.IsValid() && !m_Resource.m_Source.empty())
        OpenFromResource();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (channel.IsValid() && startTime != 0)
    {
        // The kit takes the 64-bit clock as two 32-bit halves: 0x100000002 becomes hi 1 and lo 2.
        const uint32_t hi = uint32_t(startTime >> 32);
        const uint32_t lo = uint32_t(startTime);
        CheckAudioKitCall(channel->setDelay(DELAYTYPE_DSPCLOCK_START, hi, lo),
            "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Tovan_HiWord(startTime), Tovan_LoWord(startTime))", __FILE__, __LINE__);
    }
    return channel;
}

// Callers size their arrays by the clip's channel count, the sound is read and written in its own:
// a stored count that differs from the opened sound's would move more values than the array holds.
bool AudioClip::HasSoundOfItsChannelCount(const char* operation) const
{
    const int soundChannels = SoundHandleAPI(m_Sound).GetNumChannels();
    // A count of 0 is not treated as a mismatch; the call goes on and SoundHandleAPI's own result
    // decides. With 1 stored channel and 2 in the sound, 100 frames would move 200 values through
    // an array of 100.
    if (soundChannels == 0 || soundChannels == m_Channels)
        return true;
    ErrorStringObjectFormat(GetInstanceID(), "AudioClip.%s failed; the audio clip '%s' stores %d channels but its sound has %d", operation,
        GetName(), int(m_Channels), soundChannels);
    return false;
}

bool AudioClip::GetData(float* data, unsigned int samples, unsigned int offset) const
{
    if (!AudioEnabled() || !HasSoundOfItsChannelCount("GetData"))
        return false;
    return SoundHandleAPI(m_Sound).GetData(data, samples, offset);
}

bool AudioClip::SetData(const float* data, unsigned int samples, unsigned int offset)
{
    SoundManager* sounds = ActiveSoundManager();
    if (!sounds || !HasSoundOfItsChannelCount("SetData") || !SoundHandleAPI(m_Sound).SetData(data, samples, offset))
        return false;
    // Reached only after the samples were written, so a refused write does not mark the clip as
    // modified.
    sounds->RegisterModifiedClip(*this);
    return true;
}

float AudioClip::GetLength() const
{
    // A run-time clip knows its length only from its sound.
    if (m_LegacyData)
        return AudioEnabled() ? SoundHandleAPI(m_Sound).GetLengthMS() / 1000.0f : 0.0f;
    return m_Length;
}

int AudioClip::GetSampleCount() const
{
    // A run-time clip has no stored length: its frames are its sound's, or, before it has one,
    // the count its script asked for. Without this a script's clip would refuse every SetData.
    if (m_LegacyData)
    {
        const unsigned int frames = AudioEnabled() ? SoundHandleAPI(m_Sound).GetLengthPCM() : 0u;
        // The kit's count is unsigned and can exceed int, so it is capped at int's maximum instead
        // of turning negative.
        if (frames != 0)
            return frames > 2147483647u ? 2147483647 : int(frames);
        // Only clips fed by a script's reader have a requested length; other run-time clips report
        // 0 until their sound has frames.
        return m_LegacyData->userPCM ? m_LegacyData->lengthFrames : 0;
    }
    // For example, 44100 Hz over 2.5 s gives 110250 frames. Float precision limits long clips:
    // above 16,777,216 frames, about 349.5 s at 48000 Hz, not every count can be represented.
    const float count = float(m_Frequency) * m_Length;
    // Stored values: a product that is NaN or beyond int's range has no sample count.
    if (!(count > -2147483648.0f && count < 2147483648.0f))
        return 0;
    return int(count);
}

// Only copies fields. A sound that is already open keeps playing the old data until the clip is
// reloaded or awakened again.
void AudioClip::SetDefinition(const Definition& d)
{
    m_Frequency = d.frequency;
    m_Channels = d.channels;
    m_BitsPerSample = d.bitsPerSample;
    m_Length = d.length;
    m_LoadType = d.loadType;
    m_IsTrackerFormat = d.isTrackerFormat;
    m_Ambisonic = d.ambisonic;
    m_SubsoundIndex = d.subsoundIndex;
    m_PreloadAudioData = d.preloadAudioData;
    m_LoadInBackground = d.loadInBackground;
    m_Legacy3D = d.legacy3D;
    m_CompressionFormat = d.compressionFormat;
    m_Resource = d.resource;
}

// The order of fields and alignments is the stored layout, so moving, adding or dropping one
// changes how existing data is read.
template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LoadType, "m_LoadType");
    TRANSFER(m_Channels);
    TRANSFER(m_Frequency);
    TRANSFER(m_BitsPerSample);
    TRANSFER(m_Length);
    TRANSFER(m_IsTrackerFormat);
    TRANSFER(m_Ambisonic);
    // Pads after the run of flags so that the next integer starts on an aligned position; the
    // later Align calls do the same for what follows them.
    transfer.Align();
    TRANSFER(m_SubsoundIndex);
    TRANSFER(m_PreloadAudioData);
    TRANSFER(m_LoadInBackground);
    TRANSFER(m_Legacy3D);
    transfer.Align();
    TRANSFER(m_Resource);
    TRANSFER(m_CompressionFormat);
    transfer.Align();
}

IMPLEMENT_TRANSFERS(AudioClip)
