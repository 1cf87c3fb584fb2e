// Clips made at run time: script readers, downloads, movie queues and recordings. Their sounds are
// opened from the legacy record, and the kit calls back into them from its own threads.
#include "Modules/Audio/AudioClip.h"

#include <algorithm>
#include <cstring>
#include "Modules/Audio/AudioClipLegacyData.h"
#include "Modules/Audio/AudioKitCallbacks.h"
#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioScriptingClasses.h"
#include "Modules/Audio/scripting/ScriptBufferManager.h"
#include "Modules/Audio/sound/SoundHandleAPI.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Modules/AudioDownloadStream.h"
#include "Runtime/Core/Modules/MoviePlayback.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Mono/ScriptingExceptionLogging.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Mono/ScriptingRuntimeFunctions.h"
#include "Runtime/Mono/ScriptingRuntimeServices.h"
#include "Runtime/Mono/ScriptingThreadAttachment.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Threads/Mutex.h"

using namespace SoundKit;

namespace
{
// A movie queue never holds 64 KiB: the decoder waits for the reader instead.
constexpr size_t kQueueCapacity = 65536;
// A script clip's samples are bounded so that byte counts fit the kit's 32-bit lengths.
constexpr uint64_t kMaxUserSoundBytes = uint64_t(1) << 31;
constexpr int32_t kMaxUserSoundChannels = 8;

// One mutex serialises the queues of every clip: pushes from decoders, takes from the kit's
// stream thread and clears from the main thread.
Mutex& LegacyQueueMutex()
{
    static Mutex mutex;
    return mutex;
}

bool LegacyAudioEnabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && !manager->IsAudioDisabled();
}

void LogNonLegacyClip(const char* function, int32_t instanceId)
{
    ErrorStringObjectFormat(instanceId, "Trying to call %s on non-legacy AudioClip!", function);
}

bool IsLegacyTrackerType(int32_t type)
{
    return type == kLegacyAudioIT || type == kLegacyAudioMOD || type == kLegacyAudioS3M || type == kLegacyAudioXM;
}

// The clip behind a kit sound's user data; null when the sound has no live clip.
AudioClip* ClipOfSound(Sound* sound)
{
    void* userData = nullptr;
    if (!sound || sound->getUserData(&userData) != OK)
        return nullptr;
    SoundHandleInstance* instance = SoundInstanceFromUserData(userData);
    SampleClip* clip = instance ? SoundHandleAPI(instance).GetSampleClip() : nullptr;
    return clip && clip->Is<AudioClip>() ? static_cast<AudioClip*>(clip) : nullptr;
}

// Runs the reader over `floats` values in pieces the shared array holds, restoring the array's
// length after each call; a piece is copied out only when the script did not throw.
void ReadFromScriptReader(ScriptBufferManager& buffers, ScriptingMethodPtr method, ScriptingObjectPtr instance, int32_t instanceId, float* out,
    size_t floats)
{
    for (size_t done = 0; done < floats;)
    {
        const size_t count = std::min(floats - done, size_t(ScriptBufferManager::kPCMReadArrayCapacity));
        ScriptingArrayPtr array = buffers.GetPCMReadArray(int32_t(count));
        if (!array)
            return;
        void* arguments[] = {array};
        MonoObject* exception = nullptr;
        g_ScriptingRuntime.mono_runtime_invoke(method, instance, arguments, &exception);
        if (exception)
        {
            buffers.RestorePCMReadArray();
            LogScriptingException(reinterpret_cast<ScriptingExceptionPtr>(exception), instanceId, nullptr, true);
            return;
        }
        std::memcpy(out + done, GetScriptingArrayElementPtr(array, 0, sizeof(float)), count * sizeof(float));
        buffers.RestorePCMReadArray();
        done += count;
    }
}
} // namespace

const char* AudioUrlExtension(const char* url)
{
    const char* slash = std::strrchr(url, '/');
    const char* dot = std::strrchr(slash ? slash : url, '.');
    return dot ? dot + 1 : "";
}

int32_t AudioClipTypeFromExtension(const char* extension)
{
    struct Entry
    {
        const char* extension;
        int32_t type;
    };
    static const Entry kEntries[] = {{"ogg", kLegacyAudioOGG}, {"mp2", kLegacyAudioMPEG}, {"mp3", kLegacyAudioMPEG}, {"wav", kLegacyAudioWAV},
        {"it", kLegacyAudioIT}, {"xm", kLegacyAudioXM}, {"s3m", kLegacyAudioS3M}, {"mod", kLegacyAudioMOD}};
    for (const Entry& entry : kEntries)
        if (extension && std::strcmp(extension, entry.extension) == 0)
            return entry.type;
    return kLegacyAudioUnknown;
}

void AudioClip::CreateLegacyData()
{
    ReleaseLegacyData();
    m_LegacyData = TOVAN_NEW(AudioClipLegacyData, kMemAudio)();
    m_LegacyData->queue.set_memory_label(kMemAudio);
}

void AudioClip::ReleaseLegacyData()
{
    if (!m_LegacyData)
        return;
    if (m_LegacyData->downloadStream)
        m_LegacyData->downloadStream->Release();
    MoviePlayback* movie = m_LegacyData->movie;
    m_LegacyData->movie = nullptr;
    if (movie && movie->GetMovieAudioClip() == this)
        movie->SetMovieAudioClip(nullptr);
    {
        // The kit's stream thread may be inside the queue: the record goes only under its mutex.
        Mutex::AutoLock lock(LegacyQueueMutex());
        TOVAN_DELETE(m_LegacyData, kMemAudio);
        m_LegacyData = nullptr;
    }
}

const char* AudioClip::GetDownloadUrl() const
{
    return m_LegacyData ? m_LegacyData->url.c_str() : "";
}

int32_t AudioClip::GetAudioTypeCode() const
{
    return m_LegacyData ? m_LegacyData->audioType : kLegacyAudioUnknown;
}

uint32_t AudioClip::GetLegacyOpenState() const
{
    return m_LegacyData ? m_LegacyData->openState : kLegacySoundNotOpen;
}

void AudioClip::SetMoviePlayback(MoviePlayback* movie)
{
    if (!m_LegacyData)
        CreateLegacyData();
    m_LegacyData->movie = movie;
    if (!movie)
        return;
    m_LegacyData->streamed = true;
    if (m_LegacyData->downloadStream)
    {
        m_LegacyData->downloadStream->Release();
        m_LegacyData->downloadStream = nullptr;
    }
    m_Channels = movie->GetMovieAudioChannelCount();
    m_Frequency = movie->GetMovieAudioRate();
    m_BitsPerSample = 16;
    m_LegacyData->sampleFormat = SOUND_FORMAT_PCM16;
    m_LegacyData->audioType = kLegacyAudioRaw;
    m_LegacyData->openState = kLegacySoundNotOpen;
}

MoviePlayback* AudioClip::GetMoviePlayback() const
{
    if (!m_LegacyData)
    {
        LogNonLegacyClip("MoviePlayback* AudioClip::GetMoviePlayback() const", GetInstanceID());
        return nullptr;
    }
    return m_LegacyData->movie;
}

MoviePlayback* AudioClip::GetMoviePlaybackIfLegacy() const
{
    return m_LegacyData ? m_LegacyData->movie : nullptr;
}

AudioDownloadStream* AudioClip::GetDownloadStreamIfLegacy() const
{
    return m_LegacyData ? m_LegacyData->downloadStream : nullptr;
}

bool AudioClip::InitStream(AudioDownloadStream* stream, const char* url, MoviePlayback* movie, bool realtime, bool compressed, int32_t audioType)
{
    if (!m_LegacyData)
        CreateLegacyData();
    if (!stream)
    {
        SetMoviePlayback(movie);
        if (movie)
        {
            m_LegacyData->streamed = true;
            ReloadSound();
        }
        return true;
    }
    const char* extension = AudioUrlExtension(url ? url : "");
    const int32_t type = audioType != kLegacyAudioUnknown ? audioType : AudioClipTypeFromExtension(extension);
    if (type == kLegacyAudioUnknown)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Unable to determine the audio type from the URL (%s) . Please specify the type.", url ? url : "");
        return false;
    }
    if (realtime && IsLegacyTrackerType(type))
    {
        ErrorStringObject("Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.",
            GetInstanceID());
        return false;
    }
    if (type == kLegacyAudioMPEG)
    {
        ErrorStringObjectFormat(GetInstanceID(), "Streaming of '%s' on this platform is not supported", extension);
        return false;
    }
    stream->AddRef();
    if (m_LegacyData->downloadStream)
        m_LegacyData->downloadStream->Release();
    m_LegacyData->downloadStream = stream;
    m_LegacyData->url = url ? url : "";
    m_LegacyData->audioType = type;
    m_LegacyData->streamed = true;
    m_LegacyData->realtime = realtime;
    m_LegacyData->compressed = compressed;
    {
        Mutex::AutoLock lock(LegacyQueueMutex());
        if (m_LegacyData->queue.capacity() < kQueueCapacity)
            m_LegacyData->queue.reserve(kQueueCapacity);
    }
    ReloadSound();
    SetMoviePlayback(movie);
    if (movie)
    {
        m_LegacyData->streamed = true;
        ReloadSound();
    }
    return true;
}

SoundHandle AudioClip::CreateLegacySound()
{
    AudioManager& manager = GetAudioManager();
    SoundManager* sounds = manager.GetSoundManager();
    AudioClipLegacyData& legacy = *m_LegacyData;
    if (legacy.streamed && legacy.downloadStream)
    {
        // A download that is loaded whole waits for its last byte.
        if (!legacy.realtime && !legacy.downloadStream->IsFinished())
            return SoundHandle();
        SoundHandleInstance* instance = manager.CreateFMODSoundFromDownload(legacy.downloadStream, legacy.audioType, legacy.sampleFormat,
            m_Frequency, m_Channels, legacy.realtime, legacy.compressed, this);
        return sounds->GetHandleFromFMODSound(instance, kSoundFlagStreamed);
    }
    if (legacy.streamed && legacy.movie)
        return sounds->GetHandleFromFMODSound(manager.CreateFMODSoundFromMovie(this), kSoundFlagStreamed);
    if (legacy.streamed)
        return m_Sound;
    if (legacy.userPCM)
    {
        CreateSoundExInfo exinfo = {};
        exinfo.cbSize = sizeof(exinfo);
        // Bounded when the clip was made: the product fits 32 bits.
        exinfo.length = unsigned(uint64_t(legacy.lengthFrames) * 4u * uint64_t(m_Channels));
        exinfo.numChannels = m_Channels;
        exinfo.defaultFrequency = m_Frequency;
        exinfo.format = SoundFormat(legacy.sampleFormat);
        exinfo.pcmReadCallback = ScriptPCMReadCallback;
        exinfo.pcmSetPositionCallback = ScriptPCMSetPositionCallback;
        exinfo.suggestedSoundType = SoundType(legacy.audioType);
        const Mode mode = MODE_OPENUSER | MODE_SOFTWARE | MODE_3D | MODE_LOOP_NORMAL | (legacy.pcmStream ? MODE_CREATESTREAM : MODE_CREATESAMPLE);
        const Result result = sounds->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, legacy.pcmStream ? uint32_t(kSoundFlagStreamed) : 0u, this);
        if (result != OK)
            CheckAudioKitCall(result, "GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this)", __FILE__, __LINE__);
        return m_Sound;
    }
    // A recording: as a file clip.
    if (!m_Resource.m_Source.empty())
        OpenFromResource();
    return m_Sound;
}

void AudioClip::StoreScriptCallbacks()
{
    if (!LegacyAudioEnabled() || !g_ScriptingRuntime.mono_domain_get)
        return;
    m_LegacyData->scriptingDomain = GetCurrentScriptingDomain();
    if (!CanInvokeAudioScripts() || !GetScriptingWrapper(this))
        return;
    AudioScriptingClasses& classes = GetAudioScriptingClasses();
    m_LegacyData->pcmReaderMethod = classes.invokePCMReaderCallback_Internal;
    m_LegacyData->pcmSetPositionMethod = classes.invokePCMSetPositionCallback_Internal;
    // The reader's shared array is made here, on the main thread, never by the first read.
    GetAudioManager().GetScriptBufferManager();
}

bool AudioClip::CreateUserSound(const char* name, int32_t lengthFrames, int32_t channels, int32_t frequency, bool stream)
{
    // Checked before anything is kept: a wrapped product would size an undersized sound.
    const uint64_t bytes = uint64_t(lengthFrames > 0 ? lengthFrames : 0) * 4u * uint64_t(channels > 0 ? channels : 0);
    if (channels < 1 || channels > kMaxUserSoundChannels || frequency < 1 || lengthFrames < 1 || bytes > kMaxUserSoundBytes)
    {
        ErrorStringObjectFormat(GetInstanceID(),
            "An audio clip needs 1 to 8 channels, a positive frequency and length, and at most 2147483648 bytes of samples "
            "(%d channels, %d Hz, %d samples)",
            channels, frequency, lengthFrames);
        return false;
    }
    if (!m_LegacyData)
        CreateLegacyData();
    if (LegacyAudioEnabled())
        ReleaseSoundAndUnload();
    m_Frequency = frequency;
    m_Channels = channels;
    m_BitsPerSample = 32;
    m_LegacyData->userPCM = true;
    m_LegacyData->lengthFrames = lengthFrames;
    m_LegacyData->pcmStream = stream;
    m_LegacyData->sampleFormat = SOUND_FORMAT_PCMFLOAT;
    SetName(name ? name : "");
    StoreScriptCallbacks();
    if (LegacyAudioEnabled() && GetAudioManager().GetSoundManager())
        m_Sound = CreateSound();
    return true;
}

bool AudioClip::InitFromFMODSound(SoundHandleInstance* instance)
{
    if (!LegacyAudioEnabled() || !GetAudioManager().GetSoundManager())
        return false;
    if (!m_LegacyData)
        CreateLegacyData();
    ReleaseSoundAndUnload();
    StoreScriptCallbacks();
    m_Sound = GetAudioManager().GetSoundManager()->GetHandleFromFMODSound(instance, 0);
    SoundHandleAPI api(m_Sound);
    m_Channels = api.GetNumChannels();
    m_Frequency = int32_t(api.GetFrequency());
    m_BitsPerSample = api.GetBitsPerSample();
    m_LegacyData->openState = kLegacySoundOpen;
    return true;
}

bool AudioClip::IsReadyToPlay()
{
    if (!LegacyAudioEnabled())
        return false;
    if (!m_LegacyData)
        return m_Sound.IsValid() && m_Sound->GetLoadState() == kSoundLoaded;
    AudioClipLegacyData& legacy = *m_LegacyData;
    if ((!legacy.downloadStream && !legacy.movie) || legacy.userPCM || legacy.openState == kLegacySoundOpen)
        return true;
    ReloadSound();
    legacy.openState = m_Sound.IsValid() ? kLegacySoundOpen : kLegacySoundNotOpen;
    return m_Sound.IsValid();
}

bool AudioClip::QueueAudioData(const void* data, unsigned int length)
{
    Mutex::AutoLock lock(LegacyQueueMutex());
    if (!m_LegacyData)
    {
        LogNonLegacyClip("bool AudioClip::QueueAudioData(const void*, unsigned int)", GetInstanceID());
        return false;
    }
    dynamic_array<uint8_t>& queue = m_LegacyData->queue;
    if (!data || uint64_t(queue.size()) + length >= kQueueCapacity)
        return false;
    const size_t start = queue.size();
    queue.resize_uninitialized(start + length);
    std::memcpy(queue.data() + start, data, length);
    return true;
}

bool AudioClip::GetQueuedAudioData(void** destination, unsigned int length)
{
    Mutex::AutoLock lock(LegacyQueueMutex());
    if (!m_LegacyData)
    {
        LogNonLegacyClip("bool AudioClip::GetQueuedAudioData(void**, unsigned int)", GetInstanceID());
        return false;
    }
    dynamic_array<uint8_t>& queue = m_LegacyData->queue;
    if (!destination || queue.size() < length)
        return false;
    std::memcpy(*destination, queue.data(), length);
    std::memmove(queue.data(), queue.data() + length, queue.size() - length);
    queue.resize_uninitialized(queue.size() - length);
    return true;
}

void AudioClip::ClearQueue()
{
    Mutex::AutoLock lock(LegacyQueueMutex());
    if (!m_LegacyData)
    {
        LogNonLegacyClip("void AudioClip::ClearQueue()", GetInstanceID());
        return;
    }
    m_LegacyData->queue.resize_uninitialized(0);
}

size_t AudioClip::GetQueuedSize() const
{
    Mutex::AutoLock lock(LegacyQueueMutex());
    return m_LegacyData ? m_LegacyData->queue.size() : 0;
}

Result AudioClip::moviepcmread(Sound* sound, void* data, unsigned int length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (!clip)
        return ERR_FILE_NOTFOUND;
    // The queue mutex is recursive: the record is looked at and read under one hold of it, as the
    // main thread frees it under the same mutex.
    Mutex::AutoLock lock(LegacyQueueMutex());
    if (!clip->m_LegacyData)
    {
        LogNonLegacyClip("static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND*, void*, unsigned int)", clip->GetInstanceID());
        return ERR_FILE_NOTFOUND;
    }
    return clip->GetQueuedAudioData(&data, length) ? OK : ERR_NOTREADY;
}

Result AudioClip::ScriptPCMReadCallback(Sound* sound, void* data, unsigned int length)
{
    AudioClip* clip = ClipOfSound(sound);
    if (!clip)
        return ERR_FILE_EOF;
    const AudioClipLegacyData* legacy = clip->m_LegacyData;
    if (!legacy)
    {
        LogNonLegacyClip("static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND*, void*, unsigned int)", clip->GetInstanceID());
        return ERR_FILE_EOF;
    }
    AudioManager* manager = GetAudioManagerPtr();
    ScriptBufferManager* buffers = manager ? manager->GetScriptBufferManagerIfMade() : nullptr;
    // Bound on the main thread when the clip was made: read without making it here.
    void* instance = __atomic_load_n(&clip->GetScriptingHandle().cachedObject, __ATOMIC_ACQUIRE);
    if (!buffers || !legacy->pcmReaderMethod || !instance || !data)
        return OK;
    AttachCurrentThreadToScripting(legacy->scriptingDomain);
    buffers->GetPCMReadArrayMutex().Lock();
    ReadFromScriptReader(*buffers, legacy->pcmReaderMethod, static_cast<ScriptingObjectPtr>(instance), clip->GetInstanceID(), static_cast<float*>(data),
        length / sizeof(float));
    buffers->GetPCMReadArrayMutex().Unlock();
    DetachCurrentThreadFromScripting();
    return OK;
}

Result AudioClip::ScriptPCMSetPositionCallback(Sound* sound, int, unsigned int position, TimeUnit)
{
    AudioClip* clip = ClipOfSound(sound);
    if (!clip)
        return ERR_FILE_COULDNOTSEEK;
    const AudioClipLegacyData* legacy = clip->m_LegacyData;
    if (!legacy)
    {
        LogNonLegacyClip("static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND*, int, unsigned int, FMOD_TIMEUNIT)",
            clip->GetInstanceID());
        return ERR_FILE_COULDNOTSEEK;
    }
    void* instance = __atomic_load_n(&clip->GetScriptingHandle().cachedObject, __ATOMIC_ACQUIRE);
    if (!legacy->pcmSetPositionMethod || !instance)
        return OK;
    AttachCurrentThreadToScripting(legacy->scriptingDomain);
    // Scripts see a 32-bit position: beyond 2^31 - 1 it arrives negative.
    int32_t scriptPosition = int32_t(position);
    void* arguments[] = {&scriptPosition};
    MonoObject* exception = nullptr;
    g_ScriptingRuntime.mono_runtime_invoke(legacy->pcmSetPositionMethod, static_cast<ScriptingObjectPtr>(instance), arguments, &exception);
    if (exception)
        LogScriptingException(reinterpret_cast<ScriptingExceptionPtr>(exception), clip->GetInstanceID(), nullptr, true);
    DetachCurrentThreadFromScripting();
    return OK;
}
