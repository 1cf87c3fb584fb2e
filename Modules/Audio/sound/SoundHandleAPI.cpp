/*
 * Answers questions about an opened sound and moves float samples into and out of its decoded
 * data. The length, format and frequency queries ask the kit only when the instance is loaded and
 * has an m_Sound. SetData and GetData share one path: refuse streams, get the PCM format, clamp
 * the frame count, lock, convert one or two regions, unlock. The class keeps a bare instance
 * pointer and takes no reference, so the instance must outlive it.
 */
#include "Modules/Audio/sound/SoundHandleAPI.h"

#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/SampleClip.h"
#include "Modules/Audio/sound/SoundPcmConversion.h"
#include "Runtime/Core/Logging/LogAssert.h"

using namespace SoundKit;

namespace
{
// Zero stands for "no clip", so errors can still be logged after the clip has died.
int32_t ClipInstanceId(const SoundHandleInstance& instance)
{
    SampleClip* clip = instance.GetClip();
    return clip ? clip->GetInstanceID() : 0;
}

// Gives a placeholder rather than null because the result goes straight into a %s in the warnings
// below.
const char* ClipName(const SoundHandleInstance& instance)
{
    SampleClip* clip = instance.GetClip();
    return clip ? clip->GetName() : "[UNLOADED]";
}

// The locked bytes of `frames` frames at frame `offset`; null regions when the range cannot be
// named in the kit's 32-bit byte offsets or the lock failed (logged).
struct LockedRegions
{
    // A range that runs past the end of the sound comes back in two pieces: ptr1 with len1 bytes
    // up to the end, then ptr2 with len2 bytes from the start. ptr2 stays null when one piece is
    // enough.
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    unsigned int len1 = 0;
    unsigned int len2 = 0;
    // The bytes asked for, kept so that GetData can compare them with what the lock returned.
    unsigned int lengthBytes = 0;
};

// After a true result the caller must unlock with the same pointers and lengths. At 4 bytes per
// frame, 50 frames at offset 100 lock 200 bytes from byte 400.
bool LockFrames(Sound& sound, uint32_t bytesPerFrame, unsigned int frames, unsigned int offset, LockedRegions& regions)
{
    // The cast comes before the multiplication so that the product cannot wrap. At 8 bytes per
    // frame, offset 536870912 gives 4294967296, one past the limit tested below; in 32 bits it
    // would become 0 and name the start of the sound.
    const uint64_t offsetBytes64 = uint64_t(offset) * bytesPerFrame;
    const uint64_t lengthBytes64 = uint64_t(frames) * bytesPerFrame;
    // Beyond 32 bits the kit could only be handed a cut value naming other data: refuse as the
    // kit refuses a range outside the sound.
    const Result range = offsetBytes64 > 0xFFFFFFFFull || lengthBytes64 > 0xFFFFFFFFull ? ERR_INVALID_PARAM : OK;
    const unsigned int offsetBytes = unsigned(offsetBytes64);
    const unsigned int lengthBytes = unsigned(lengthBytes64);
    regions.lengthBytes = lengthBytes;
    Result result = range;
    if (result == OK)
        result = sound.lock(offsetBytes, lengthBytes, &regions.ptr1, &regions.ptr2, &regions.len1, &regions.len2);
    return CheckAudioKitCall(result, "instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)", __FILE__, __LINE__);
}

// The format of an uncompressed sound, or false after logging `compressedMessage`.
bool GetPcmFormat(const SoundHandleInstance& instance, Sound& sound, SoundFormat& format, int& channels, int& bits,
    const char* compressedMessage)
{
    // The presets decide the outcome if getFormat fails without writing: zero channels makes the
    // test below refuse the sound.
    format = SOUND_FORMAT_NONE;
    channels = 0;
    bits = 0;
    AUDIO_KIT_CHECK(sound.getFormat(nullptr, &format, &channels, &bits));
    // A size of zero marks a format the PCM conversion has no value size for. Requiring both
    // factors to be positive also matters to GetData, which divides by their product.
    if (PcmBytesPerValue(format) == 0 || channels <= 0)
    {
        ErrorStringObject(compressedMessage, ClipInstanceId(instance));
        return false;
    }
    return true;
}
} // namespace

SoundLoadState SoundHandleAPI::GetLoadState() const
{
    // Returns the stored state without asking the kit, so a finished open shows here once
    // UpdateLoadState has noticed it.
    CheckMainThread("SoundHandleShared::LoadState SoundHandleAPI::GetLoadState() const");
    return m_Instance ? m_Instance->m_LoadState : kSoundNotLoaded;
}

unsigned int SoundHandleAPI::GetLengthPCM() const
{
    CheckMainThread("unsigned int SoundHandleAPI::GetLengthPCM() const");
    unsigned int length = 0;
    if (m_Instance && m_Instance->m_LoadState == kSoundLoaded && m_Instance->m_Sound)
        AUDIO_KIT_CHECK(m_Instance->m_Sound->getLength(&length, TIMEUNIT_PCM));
    return length;
}

float SoundHandleAPI::GetLengthMS() const
{
    CheckMainThread("float SoundHandleAPI::GetLengthMS() const");
    unsigned int length = 0;
    if (m_Instance && m_Instance->m_LoadState == kSoundLoaded && m_Instance->m_Sound)
        AUDIO_KIT_CHECK(m_Instance->m_Sound->getLength(&length, TIMEUNIT_MS));
    // A float holds whole numbers exactly up to 16777216, so lengths beyond about 4.6 hours may be
    // rounded.
    return float(length);
}

int SoundHandleAPI::GetNumChannels() const
{
    CheckMainThread("int SoundHandleAPI::GetNumChannels() const");
    int channels = 0;
    if (m_Instance && m_Instance->m_LoadState == kSoundLoaded && m_Instance->m_Sound)
        AUDIO_KIT_CHECK(m_Instance->m_Sound->getFormat(nullptr, nullptr, &channels, nullptr));
    return channels;
}

int SoundHandleAPI::GetBitsPerSample() const
{
    CheckMainThread("int SoundHandleAPI::GetBitsPerSample() const");
    int bits = 0;
    if (m_Instance && m_Instance->m_LoadState == kSoundLoaded && m_Instance->m_Sound)
        AUDIO_KIT_CHECK(m_Instance->m_Sound->getFormat(nullptr, nullptr, nullptr, &bits));
    return bits;
}

float SoundHandleAPI::GetFrequency() const
{
    CheckMainThread("float SoundHandleAPI::GetFrequency() const");
    float frequency = 0.0f;
    if (m_Instance && m_Instance->m_LoadState == kSoundLoaded && m_Instance->m_Sound)
        AUDIO_KIT_CHECK(m_Instance->m_Sound->getDefaults(&frequency, nullptr, nullptr, nullptr));
    return frequency;
}

namespace
{
// Measures m_FSB first because, once a sub-sound is resolved, it is the parent holding the data;
// without a sub-sound it is null and m_Sound is measured. An instance still loading counts only
// for its own record.
unsigned int InstanceMemory(const SoundHandleInstance& instance, Sound* fsb, Sound* sound, SoundLoadState state)
{
    unsigned int size = 0;
    if (state == kSoundLoaded && (fsb || sound))
        AUDIO_KIT_CHECK((fsb ? fsb : sound)->getMemoryInfo(MEMORY_ALL, 0, &size, nullptr));
    return size + unsigned(sizeof(instance));
}
} // namespace

unsigned int SoundHandleAPI::GetMemoryInfo(bool siblings) const
{
    CheckMainThread("unsigned int SoundHandleAPI::GetMemoryInfo(bool) const");
    if (!m_Instance)
        return 0;
    unsigned int total = 0;
    const SoundHandleInstance* instance = m_Instance;
    // Siblings form a ring in which a lone instance points to itself, so the body must run before
    // the test. Starting at B in the ring A, B, C, the walk adds B, C and A, then meets B and
    // stops.
    do
    {
        total += InstanceMemory(*instance, instance->m_FSB, instance->m_Sound, instance->m_LoadState);
        instance = instance->m_NextSibling;
    } while (siblings && instance != m_Instance);
    return total;
}

SampleClip* SoundHandleAPI::GetSampleClip() const
{
    return m_Instance ? m_Instance->GetClip() : nullptr;
}

bool SoundHandleAPI::SetData(const float* data, unsigned int samples, unsigned int offset)
{
    CheckMainThread("bool SoundHandleAPI::SetData(const float*, unsigned int, unsigned int)");
    if (!m_Instance || !m_Instance->m_Sound || !data)
        return false;
    const SoundHandleInstance& instance = *m_Instance;
    if (instance.m_Mode & MODE_CREATESTREAM)
    {
        ErrorStringObject("Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read callback "
                          "was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load type to "
                          "DecompressOnLoad on the AudioClip will allow modification of the data.",
            ClipInstanceId(instance));
        return false;
    }
    // This flag is tested apart from the open mode and bars only writing: GetData has no such
    // test.
    if (instance.m_Flags & kSoundFlagStreamed)
    {
        ErrorStringObject("Cannot set data on shared sample", ClipInstanceId(instance));
        return false;
    }
    Sound& sound = *instance.m_Sound;
    SoundFormat format;
    int channels, bits;
    if (!GetPcmFormat(instance, sound, format, channels, bits,
            "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this."))
        return false;
    unsigned int clipSampleCount = 0;
    AUDIO_KIT_CHECK(sound.getLength(&clipSampleCount, TIMEUNIT_PCM));
    // The offset plays no part in the clamp, since the range may wrap. In a sound of 1000 frames,
    // 300 frames at offset 900 stay 300 and cover 900-999, then 0-199; a count of 1200 is cut to
    // 1000 and 200 are reported as discarded.
    if (samples > clipSampleCount)
    {
        WarningStringFormat("Data too long to fit the audioclip: %s. %i sample(s) discarded", ClipName(instance), int(samples - clipSampleCount));
        samples = clipSampleCount;
    }
    const uint32_t bytesPerValue = PcmBytesPerValue(format);
    LockedRegions regions;
    if (!LockFrames(sound, bytesPerValue * uint32_t(channels), samples, offset, regions))
        return false;
    // The return value is the number of floats consumed, which is where the second region's data
    // begins: 800 bytes of two-byte values make it 400.
    const size_t first = StorePcmValues(format, data, regions.ptr1, regions.len1);
    if (regions.ptr2)
        StorePcmValues(format, data + first, regions.ptr2, regions.len2);
    AUDIO_KIT_CHECK(sound.unlock(regions.ptr1, regions.ptr2, regions.len1, regions.len2));
    return true;
}

bool SoundHandleAPI::GetData(float* data, unsigned int samples, unsigned int offset) const
{
    CheckMainThread("bool SoundHandleAPI::GetData(float*, unsigned int, unsigned int) const");
    if (!m_Instance || !m_Instance->m_Sound || !data)
        return false;
    const SoundHandleInstance& instance = *m_Instance;
    if (instance.m_Mode & MODE_CREATESTREAM)
    {
        ErrorStringObject("Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no PCM read "
                          "callback was provided, the 'stream' argument must be false. For a disk-based AudioClip changing the load "
                          "type to DecompressOnLoad on the AudioClip will allow modification of the data.",
            ClipInstanceId(instance));
        return false;
    }
    Sound& sound = *instance.m_Sound;
    SoundFormat format;
    int channels, bits;
    if (!GetPcmFormat(instance, sound, format, channels, bits,
            "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this."))
        return false;
    unsigned int clipSampleCount = 0;
    AUDIO_KIT_CHECK(sound.getLength(&clipSampleCount, TIMEUNIT_PCM));
    if (samples > clipSampleCount)
    {
        WarningStringFormat("Data longer than the AudioClip: %s. %i sample(s) copied", ClipName(instance), int(clipSampleCount));
        samples = clipSampleCount;
    }
    const uint32_t bytesPerFrame = PcmBytesPerValue(format) * uint32_t(channels);
    LockedRegions regions;
    if (!LockFrames(sound, bytesPerFrame, samples, offset, regions))
        return false;
    // The caller's array is sized for the frames requested, so converting larger regions would
    // write past its end; the copy is skipped instead. At 4 bytes per frame, 4096 bytes locked for
    // 4000 requested is reported as 24 frames.
    if (regions.ptr2 && uint64_t(regions.len1) + regions.len2 > regions.lengthBytes)
    {
        // Reported in frames, the unit of the caller's count.
        WarningStringFormat("Array can not hold the number of samples (%d)",
            int((uint64_t(regions.len1) + regions.len2 - regions.lengthBytes) / bytesPerFrame));
    }
    else
    {
        const size_t first = LoadPcmValues(format, regions.ptr1, regions.len1, data);
        if (regions.ptr2)
            LoadPcmValues(format, regions.ptr2, regions.len2, data + first);
    }
    // Runs after both branches, because the lock was taken before the size test.
    AUDIO_KIT_CHECK(sound.unlock(regions.ptr1, regions.ptr2, regions.len1, regions.len2));
    return true;
}
