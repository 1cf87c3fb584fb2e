// Recording from microphones: the devices under unique names, a name to its driver, and a
// recording into a new clip whose sound is the recording buffer.
#include "Modules/Audio/AudioManager.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include "Modules/Audio/AudioClip.h"
#include "Modules/Audio/sound/SoundManager.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Objects/Object.h"

using namespace SoundKit;

namespace
{
// A recording buffer is sized from script values: beyond this it is refused, never wrapped.
constexpr uint64_t kMaxRecordingBytes = uint64_t(1) << 31;

// The byte count is per sample and has to agree with the format, because the size of the recording
// buffer is computed from it.
struct RecordFormat
{
    SoundFormat format;
    int bytes;
};

// The first format the driver offers in this order; 16-bit when it names none.
RecordFormat RecordFormatFromCaps(Caps caps)
{
    // The order of the rows is the preference. A driver offering 8-bit and float gets the 8-bit
    // row with 1 byte per sample, since that row is met first.
    static const struct
    {
        Caps bit;
        RecordFormat format;
    } kOrder[] = {{CAPS_OUTPUT_FORMAT_PCM16, {SOUND_FORMAT_PCM16, 2}}, {CAPS_OUTPUT_FORMAT_PCM8, {SOUND_FORMAT_PCM8, 1}},
        {CAPS_OUTPUT_FORMAT_PCM24, {SOUND_FORMAT_PCM24, 3}}, {CAPS_OUTPUT_FORMAT_PCM32, {SOUND_FORMAT_PCM32, 4}},
        {CAPS_OUTPUT_FORMAT_PCMFLOAT, {SOUND_FORMAT_PCMFLOAT, 4}}};
    for (const auto& entry : kOrder)
        if (caps & entry.bit)
            return entry.format;
    return {SOUND_FORMAT_PCM16, 2};
}

void LogRecordError(const char* message, Result result)
{
    ErrorStringFormat("%s. result=%d (%s)", message, int(result), (SoundKit::ErrorString)(result));
}
} // namespace

// Rebuilds the two parallel arrays that the name lookups read: entry i of the names belongs to
// entry i of the drivers. They are cleared before the driver query, so a failed query leaves them
// empty and GetRecordDeviceIndex will enumerate again.
dynamic_array<core::string> AudioManager::GetRecordDevices()
{
    dynamic_array<core::string> names(kMemAudio);
    m_RecordDeviceNames.clear();
    m_RecordDeviceDrivers.clear();
    int count = 0;
    if (!m_FMODSystem || m_FMODSystem->getRecordNumDrivers(&count) != OK || count < 1)
        return names;
    for (int driver = 0; driver < count; ++driver)
    {
        char found[255] = {};
        m_FMODSystem->getRecordDriverInfo(driver, found, sizeof(found), nullptr);
        // The suffix always goes on the base name: Mic, Mic 1, Mic 2.
        core::string name = found;
        // The lookup sees only the drivers already added in this run, so the first of several
        // equal names keeps its plain form. With drivers Mic 1, Mic and Mic, the third finds Mic
        // taken, then Mic 1 taken, and becomes Mic 2.
        for (int suffix = 1; GetRecordDeviceIndexInMap(name) >= 0; ++suffix)
        {
            // Room for the longest found name of 254 characters, a space, the number and the
            // terminator.
            char numbered[300];
            std::snprintf(numbered, sizeof(numbered), "%s %i", found, suffix);
            name = numbered;
        }
        names.push_back(name);
        // Added inside the loop, not after it, because the next driver's uniqueness test reads
        // this array.
        m_RecordDeviceNames.push_back(name);
        m_RecordDeviceDrivers.push_back(driver);
    }
    return names;
}

// Gives the driver number, or -1 for an unknown name. The comparison is exact, including case.
int32_t AudioManager::GetRecordDeviceIndexInMap(const core::string& name) const
{
    for (size_t i = 0; i < m_RecordDeviceNames.size(); ++i)
        if (std::strcmp(m_RecordDeviceNames[i].c_str(), name.c_str()) == 0)
            return m_RecordDeviceDrivers[i];
    return -1;
}

// Returns -1 only when no device could be listed; any other name that is not found still yields a
// driver to record from. The names are enumerated on first use and then kept, so a later change of
// devices shows only after another GetRecordDevices.
int32_t AudioManager::GetRecordDeviceIndex(const core::string& name)
{
    if (m_RecordDeviceNames.empty())
        GetRecordDevices();
    if (m_RecordDeviceNames.empty())
        return -1;
    const int32_t known = GetRecordDeviceIndexInMap(name);
    if (known >= 0)
        return known;
    // An empty or unknown name records from the preferred device when it is present, else from
    // the default one.
    int count = 0;
    if (!m_FMODSystem || m_FMODSystem->getRecordNumDrivers(&count) != OK)
        return 0;
    for (int driver = 0; driver < count; ++driver)
    {
        char found[64] = {};
        Guid guid{};
        m_FMODSystem->getRecordDriverInfo(driver, found, sizeof(found), &guid);
        // The preferred device is matched by its GUID, not by its name, as names may repeat
        // between drivers.
        if (std::memcmp(guid.bytes, m_PreferredRecordDeviceGUID, sizeof(guid.bytes)) == 0)
            return driver;
    }
    return 0;
}

// On failure the outputs are left untouched, so the caller should set them beforehand. Either
// pointer may be null when that limit is not wanted.
void AudioManager::GetRecordDriverCaps(int32_t driver, int32_t* minFrequency, int32_t* maxFrequency)
{
    if (!m_FMODSystem)
        return;
    Caps caps = 0;
    int low = 0, high = 0;
    const Result result = m_FMODSystem->getRecordDriverCaps(driver, &caps, &low, &high);
    if (result != OK)
    {
        LogRecordError("Failed to get record driver caps", result);
        return;
    }
    if (minFrequency)
        *minFrequency = low;
    if (maxFrequency)
        *maxFrequency = high;
}

// Makes the mono buffer that the driver records into, in a format taken from the driver's own
// caps. Returns null after any failure; the clip stays the caller's to destroy. Length and
// frequency must already be positive, as StartRecord ensures: a negative value would turn into a
// huge unsigned one.
SoundHandleInstance* AudioManager::CreateSoundForRecording(int32_t driver, int32_t lengthSeconds, int32_t frequency, AudioClip* clip)
{
    if (!m_FMODSystem || !m_SoundManager)
        return nullptr;
    Caps caps = 0;
    const Result capsResult = m_FMODSystem->getRecordDriverCaps(driver, &caps, nullptr, nullptr);
    if (capsResult != OK)
    {
        LogRecordError("Failed to get record driver caps", capsResult);
        return nullptr;
    }
    const RecordFormat format = RecordFormatFromCaps(caps);
    // 64-bit: frequency x bytes x seconds of script values wraps 32 bits long before it is refused.
    const uint64_t bytes = uint64_t(frequency) * uint64_t(format.bytes) * uint64_t(lengthSeconds);
    // Ten seconds at 44100 Hz in 16-bit take 44100 x 2 x 10 = 882000 bytes. A size of exactly the
    // limit passes, and it still fits the 32-bit length field below.
    if (bytes > kMaxRecordingBytes)
    {
        ErrorStringFormat("The recording buffer of %" PRIu64 " bytes (%d s at %d Hz) exceeds the limit of %" PRIu64 " bytes", bytes, lengthSeconds,
            frequency, kMaxRecordingBytes);
        return nullptr;
    }
    CreateSoundExInfo record = {};
    record.cbSize = sizeof(record);
    record.numChannels = 1;
    record.defaultFrequency = frequency;
    record.format = format.format;
    record.length = unsigned(bytes);
    SoundHandleInstance* instance = nullptr;
    // An open-user sound has no file behind it, so its format, rate and length come solely from
    // the record filled in above.
    const Result result = m_SoundManager->CreateFMODSound(&instance, nullptr, MODE_3D | MODE_SOFTWARE | MODE_OPENUSER, 0, 0, &record, clip);
    if (result != OK)
    {
        LogRecordError("Failed to create sound clip for recording", result);
        return nullptr;
    }
    return instance;
}

// Returns the instance ID of the new clip, or 0 on any failure. The clip is made first because the
// sound is created for it, and each later failure has to undo what exists by then.
int32_t AudioManager::StartRecord(int32_t driver, bool loop, int32_t lengthSeconds, int32_t frequency)
{
    if (!m_FMODSystem || !m_SoundManager)
        return 0;
    if (lengthSeconds < 1)
    {
        ErrorString("Length of the recording must be greater than zero (0)");
        return 0;
    }
    if (frequency < 1)
    {
        ErrorString("Frequency must be greater than zero (0)");
        return 0;
    }
    AudioClip* clip = NewObject<AudioClip>();
    if (!clip)
        return 0;
    SoundHandleInstance* instance = CreateSoundForRecording(driver, lengthSeconds, frequency, clip);
    if (!instance)
    {
        DestroySingleObject(clip);
        return 0;
    }
    Sound* sound = instance->GetPendingSound();
    const Result result = m_FMODSystem->recordStart(driver, sound, loop);
    if (result != OK)
    {
        // The clip has not been given the sound yet, so destroying the clip alone is not relied on
        // to free it: the instance goes first, then the clip.
        m_SoundManager->DestroyInstance(instance);
        DestroySingleObject(clip);
        LogRecordError("Starting Microphone failed", result);
        return 0;
    }
    clip->Reset();
    // Reached only once the driver is recording; the clip is then bound to the very buffer being
    // filled.
    clip->InitFromFMODSound(instance);
    clip->SetName("Microphone");
    return clip->GetInstanceID();
}

// True means that there was a sound system to pass the stop to, not that the driver had been
// recording.
bool AudioManager::EndRecord(int32_t driver)
{
    if (!m_FMODSystem)
        return false;
    m_FMODSystem->recordStop(driver);
    return true;
}

// A failed query counts as not recording.
bool AudioManager::IsRecording(int32_t driver)
{
    bool recording = false;
    return m_FMODSystem && m_FMODSystem->isRecording(driver, &recording) == OK && recording;
}

// A result of 0 can mean the start of the buffer or a failed query; IsRecording helps tell them
// apart.
int32_t AudioManager::GetRecordPosition(int32_t driver)
{
    unsigned int position = 0;
    if (!m_FMODSystem || m_FMODSystem->getRecordPosition(driver, &position) != OK)
        return 0;
    return int32_t(position);
}
