// Recording from capture devices into user sounds: SDL's capture devices, or a list of fake ones
// that tests feed by hand. SDL's capture thread never takes the kit lock: it appends to its
// device's own buffer, which the kit drains into the sound under its lock (at System::update and
// at each position query), so closing a device under the kit lock cannot wait on a callback that
// waits for the kit.
#include "External/SoundKit/Decoders.h"

#include <SDL2/SDL.h>
#include <algorithm>
#include <cstdio>
#include <cstring>

namespace SoundKit::Internal
{
namespace
{
// Holds its own copy of the name, so the list does not depend on the strings passed to
// SetFakeCaptureDevices.
struct FakeDevice
{
    char name[128];
    Caps caps;
    int minFrequency;
    int maxFrequency;
};

// The fake list replaces SDL's devices while it is active (under the kit lock).
bool s_FakeActive = false;
Vec<FakeDevice>& FakeDevices()
{
    // Never destroyed: the kit's memory callbacks may be gone when static objects are.
    static Vec<FakeDevice>& devices = *new Vec<FakeDevice>();
    return devices;
}

int SdlCaptureCount()
{
    if (!AcquireSdl())
        return 0;
    // The argument 1 asks for capture devices. SDL answers a negative number when it cannot tell,
    // which counts as none.
    int count = SDL_GetNumAudioDevices(1);
    ReleaseSdl();
    return count > 0 ? count : 0;
}

Caps CapsOfSdlFormat(SDL_AudioFormat format)
{
    // Only the width and the float flag decide; signedness and byte order are ignored.
    switch (SDL_AUDIO_BITSIZE(format))
    {
        case 8: return CAPS_OUTPUT_FORMAT_PCM8;
        case 16: return CAPS_OUTPUT_FORMAT_PCM16;
        case 32: return SDL_AUDIO_ISFLOAT(format) ? CAPS_OUTPUT_FORMAT_PCMFLOAT : CAPS_OUTPUT_FORMAT_PCM32;
        default: return CAPS_NONE;
    }
}

SystemImpl* ResolveSystem(const System* system)
{
    return static_cast<SystemImpl*>(ResolveHandle(system, Kind::System));
}
}

// An opened SDL capture device: 16-bit mono at the recording sound's rate (SDL converts).
class CaptureDevice
{
public:
    // The device is closed first, so that no callback is running when the mutex and the buffer are
    // destroyed or SDL is released. The two tests let it undo an Open that failed half way.
    ~CaptureDevice()
    {
        if (m_Device != 0)
            SDL_CloseAudioDevice(m_Device);
        if (m_Acquired)
            ReleaseSdl();
    }

    // On failure this leaves whatever it had acquired to the destructor, so the caller must still
    // delete the object.
    Result Open(int index, int frequency)
    {
        if (!AcquireSdl())
            return ERR_OUTPUT_INIT;
        m_Acquired = true;
        const char* name = SDL_GetAudioDeviceName(index, 1);
        if (!name)
            return ERR_INVALID_PARAM;
        SDL_AudioSpec wanted{};
        wanted.freq = frequency;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        wanted.samples = 1024;
        wanted.callback = &CaptureDevice::Captured;
        wanted.userdata = this;
        SDL_AudioSpec obtained{};
        // The final 0 forbids SDL to change the wanted format. Captured relies on that when it
        // reads the stream as int16_t, and Drain when it passes the sample count as a frame count.
        m_Device = SDL_OpenAudioDevice(name, 1, &wanted, &obtained, 0);
        if (m_Device == 0)
        {
            LogError("The recording device '%s' could not be opened: %s", name, SDL_GetError());
            return ERR_OUTPUT_INIT;
        }
        // SDL opens devices paused; no samples arrive before this call.
        SDL_PauseAudioDevice(m_Device, 0);
        return OK;
    }

    // Under the kit lock: hands what arrived since the last call to `deliver`.
    template <class Deliver>
    void Drain(Deliver deliver)
    {
        // Swapping the buffer out keeps the mutex for a moment only, so the capture thread does
        // not wait while samples are converted.
        Vec<int16_t> taken;
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            taken.swap(m_Pending);
        }
        // `deliver` may destroy this very device: a recording that does not loop ends when its
        // sound is full, and EndRecording deletes the device. The samples are therefore in a
        // local, the mutex is already released, and no member may be touched after this call.
        if (!taken.empty())
            deliver(taken.data(), unsigned(taken.size()));
    }

private:
    // Runs on SDL's thread. Growing the buffer calls the kit's Allocate from here, without the kit
    // lock.
    static void SDLCALL Captured(void* self, Uint8* stream, int length)
    {
        CaptureDevice* device = static_cast<CaptureDevice*>(self);
        const int16_t* samples = reinterpret_cast<const int16_t*>(stream);
        std::lock_guard<std::mutex> lock(device->m_Mutex);
        // A kit that stopped draining keeps at most a few seconds.
        if (device->m_Pending.size() < (size_t(1) << 20))
            device->m_Pending.insert(device->m_Pending.end(), samples, samples + length / 2);
    }

    SDL_AudioDeviceID m_Device = 0;
    bool m_Acquired = false;
    std::mutex m_Mutex;
    // Shared by the capture thread and Drain, guarded by m_Mutex.
    Vec<int16_t> m_Pending;
};

namespace
{
int RecordDriverCount()
{
    return s_FakeActive ? int(FakeDevices().size()) : SdlCaptureCount();
}

// Answers null for a driver outside the current list. Records are made on demand: the first use of
// driver 2 grows an empty vector to 3. That growth may move the records, so the pointer must not
// be kept across a call for another driver.
Recording* RecordingOf(SystemImpl* system, int driver)
{
    if (driver < 0 || driver >= RecordDriverCount())
        return nullptr;
    if (system->recordings.size() <= size_t(driver))
        system->recordings.resize(size_t(driver) + 1);
    return &system->recordings[size_t(driver)];
}

// Harmless on an idle record, since Delete accepts null. `position` is left alone, so
// getRecordPosition still tells how far a finished recording got; recordStart resets it.
void EndRecording(Recording& recording)
{
    Delete(recording.device);
    recording.device = nullptr;
    recording.active = false;
    recording.sound = 0;
}

}

void DrainDevices(SystemImpl* system)
{
    // Fake devices have no CaptureDevice and are skipped. A delivery may end a recording but does
    // not resize the vector, so the walk stays valid.
    for (size_t i = 0; i < system->recordings.size(); ++i)
        if (CaptureDevice* device = system->recordings[i].device)
            device->Drain([&](const int16_t* data, unsigned int frames) { DeliverCapture(system, int(i), data, SOUND_FORMAT_PCM16, frames); });
}

void DeliverCapture(SystemImpl* system, int driver, const void* data, SoundFormat format, unsigned int frames)
{
    if (driver < 0 || size_t(driver) >= system->recordings.size())
        return;
    Recording& recording = system->recordings[size_t(driver)];
    // The sound is kept as a handle and resolved at each delivery, so samples for a sound whose
    // handle no longer resolves are dropped.
    SoundImpl* sound = recording.active ? static_cast<SoundImpl*>(ResolveHandle(reinterpret_cast<void*>(recording.sound), Kind::Sound)) : nullptr;
    // A sound without frames would make `take` zero and the loop below endless. One channel is
    // required because positions in frames index the samples directly.
    if (!sound || sound->frames == 0 || sound->channels != 1)
        return;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const int sampleBytes = BytesPerSample(format);
    // With 250 frames arriving at position 900 of a 1000-frame sound, 100 are written to the end.
    // A looping recording then puts 150 at the start and stands at 150; otherwise EndRecording
    // clears `active` and the 150 are dropped.
    while (frames > 0 && recording.active)
    {
        // `position` is below the sound's length whenever a recording is active, as it wraps or
        // ends on reaching it, so `take` is at least 1.
        unsigned int take = std::min(frames, sound->frames - recording.position);
        ConvertToFloat(bytes, format, false, take, sound->samples.data() + recording.position);
        bytes += size_t(take) * size_t(sampleBytes);
        frames -= take;
        recording.position += take;
        if (recording.position >= sound->frames)
        {
            if (recording.loop)
                recording.position = 0;
            else
                EndRecording(recording);
        }
    }
}

void StopAllRecordings(SystemImpl* system)
{
    // A Recording has no destructor to free its device, so each must be ended before the vector is
    // cleared.
    for (Recording& recording : system->recordings)
        EndRecording(recording);
    system->recordings.clear();
}

void StopRecordingOfSound(SystemImpl* system, SoundImpl* sound)
{
    // Compares handles, so the sound must still have its own when this is called. Samples not yet
    // drained are lost with the device.
    for (Recording& recording : system->recordings)
        if (recording.active && recording.sound == sound->handle)
            EndRecording(recording);
}
}

namespace SoundKit
{
using namespace Internal;

void SetFakeCaptureDevices(const FakeCaptureDevice* devices, int count)
{
    std::lock_guard<std::recursive_mutex> lock(KitLock());
    FakeDevices().clear();
    // A negative count returns to SDL's devices, while 0 keeps the fake list active with no
    // drivers in it.
    s_FakeActive = count >= 0;
    for (int i = 0; i < count && devices; ++i)
    {
        FakeDevice device{};
        // A null name becomes an empty one, and a long one is cut to 127 characters.
        std::snprintf(device.name, sizeof(device.name), "%s", devices[i].name ? devices[i].name : "");
        device.caps = devices[i].caps;
        device.minFrequency = devices[i].minFrequency;
        device.maxFrequency = devices[i].maxFrequency;
        FakeDevices().push_back(device);
    }
}

Result FeedFakeCapture(System* system, int driver, const void* data, SoundFormat format, unsigned int frames)
{
    SK_ENTER("FeedFakeCapture", "%d %u", driver, frames);
    SystemImpl* impl = ResolveSystem(system);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    // The driver needs a record already, which recordStart, recordStop or a state query creates.
    // One that has a record but is not recording answers OK and the data is dropped.
    if (!s_FakeActive || !data || BytesPerSample(format) == 0 || driver < 0 || size_t(driver) >= impl->recordings.size())
        SK_RETURN(ERR_INVALID_PARAM);
    DeliverCapture(impl, driver, data, format, frames);
    SK_RETURN(OK);
}

Result System::getRecordNumDrivers(int* count)
{
    SK_ENTER("System::getRecordNumDrivers", "-");
    if (!ResolveSystem(this))
        SK_RETURN(ERR_INVALID_HANDLE);
    if (!count)
        SK_RETURN(ERR_INVALID_PARAM);
    *count = RecordDriverCount();
    SK_RETURN(OK);
}

Result System::getRecordDriverInfo(int id, char* name, int nameLength, Guid* guid)
{
    SK_ENTER("System::getRecordDriverInfo", "%d", id);
    if (!ResolveSystem(this))
        SK_RETURN(ERR_INVALID_HANDLE);
    if (id < 0 || id >= RecordDriverCount())
        SK_RETURN(ERR_INVALID_PARAM);
    char found[256] = {};
    if (s_FakeActive)
        std::snprintf(found, sizeof(found), "%s", FakeDevices()[size_t(id)].name);
    else if (AcquireSdl())
    {
        const char* sdlName = SDL_GetAudioDeviceName(id, 1);
        // Copied before SDL is released, because the string belongs to SDL.
        std::snprintf(found, sizeof(found), "%s", sdlName ? sdlName : "");
        ReleaseSdl();
    }
    if (name && nameLength > 0)
        std::snprintf(name, size_t(nameLength), "%s", found);
    // Made from the name in `found`, not from the caller's copy, which a small buffer may have cut
    // short.
    if (guid)
        *guid = DeviceGuid(found);
    SK_RETURN(OK);
}

Result System::getRecordDriverCaps(int id, Caps* caps, int* minFrequency, int* maxFrequency)
{
    SK_ENTER("System::getRecordDriverCaps", "%d", id);
    if (!ResolveSystem(this))
        SK_RETURN(ERR_INVALID_HANDLE);
    if (id < 0 || id >= RecordDriverCount())
        SK_RETURN(ERR_INVALID_PARAM);
    // These values stand when SDL or the device cannot be opened: the call still answers OK, with
    // no caps and zero rates.
    Caps found = CAPS_NONE;
    int low = 0, high = 0;
    if (s_FakeActive)
    {
        const FakeDevice& device = FakeDevices()[size_t(id)];
        found = device.caps;
        low = device.minFrequency;
        high = device.maxFrequency;
    }
    else if (AcquireSdl())
    {
        // SDL tells a device's format only once it is open: it is opened briefly to ask.
        SDL_AudioSpec wanted{};
        wanted.freq = 48000;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = 1;
        wanted.samples = 1024;
        SDL_AudioSpec obtained{};
        const char* name = SDL_GetAudioDeviceName(id, 1);
        // Allowing any change makes SDL report the format it obtained instead of converting to the
        // wanted one, unlike CaptureDevice::Open. The device is never unpaused.
        SDL_AudioDeviceID device = name ? SDL_OpenAudioDevice(name, 1, &wanted, &obtained, SDL_AUDIO_ALLOW_ANY_CHANGE) : 0;
        if (device != 0)
        {
            found = CapsOfSdlFormat(obtained.format);
            // SDL gives a single rate, so it serves as both ends of the range.
            low = high = obtained.freq;
            SDL_CloseAudioDevice(device);
        }
        ReleaseSdl();
    }
    if (caps)
        *caps = found;
    if (minFrequency)
        *minFrequency = low;
    if (maxFrequency)
        *maxFrequency = high;
    SK_RETURN(OK);
}

Result System::recordStart(int id, Sound* sound, bool loop)
{
    SK_ENTER("System::recordStart", "%d %p %d", id, (void*)sound, int(loop));
    SystemImpl* impl = ResolveSystem(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    SoundImpl* target = static_cast<SoundImpl*>(ResolveHandle(sound, Kind::Sound));
    if (!target)
        SK_RETURN(ERR_INVALID_HANDLE);
    Recording* recording = RecordingOf(impl, id);
    // DeliverCapture writes mono frames straight into `samples`, so the sound needs one channel, a
    // length above zero and a sample buffer of its own instead of a user stream's ring.
    if (!recording || target->channels != 1 || target->frames == 0 || target->userStream)
        SK_RETURN(ERR_INVALID_PARAM);
    // Whatever the driver was recording ends before the new device is opened. If the opening then
    // fails, the driver is left idle.
    EndRecording(*recording);
    if (!s_FakeActive)
    {
        CaptureDevice* device = New<CaptureDevice>();
        if (!device)
            SK_RETURN(ERR_MEMORY);
        Result opened = device->Open(id, int(target->frequency));
        if (opened != OK)
        {
            Delete(device);
            SK_RETURN(opened);
        }
        recording->device = device;
    }
    // The device may already be capturing, but it only fills its own buffer. Nothing drains that
    // buffer until the kit lock is released, by when the record is complete.
    recording->sound = target->handle;
    recording->loop = loop;
    recording->position = 0;
    recording->active = true;
    SK_RETURN(OK);
}

Result System::recordStop(int id)
{
    SK_ENTER("System::recordStop", "%d", id);
    SystemImpl* impl = ResolveSystem(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    Recording* recording = RecordingOf(impl, id);
    if (!recording)
        SK_RETURN(ERR_INVALID_PARAM);
    // Deleting the device discards its buffer, so what it has captured so far is moved into the
    // sound first. That may already end the recording, and the second EndRecording then changes
    // nothing.
    if (recording->device)
        DrainDevices(impl);
    EndRecording(*recording);
    SK_RETURN(OK);
}

Result System::isRecording(int id, bool* recording)
{
    SK_ENTER("System::isRecording", "%d", id);
    SystemImpl* impl = ResolveSystem(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    Recording* state = RecordingOf(impl, id);
    if (!state || !recording)
        SK_RETURN(ERR_INVALID_PARAM);
    // Draining can fill the sound and end a recording that does not loop, so `active` is read
    // afterwards.
    DrainDevices(impl);
    *recording = state->active;
    SK_RETURN(OK);
}

Result System::getRecordPosition(int id, unsigned int* position)
{
    SK_ENTER("System::getRecordPosition", "%d", id);
    SystemImpl* impl = ResolveSystem(this);
    if (!impl)
        SK_RETURN(ERR_INVALID_HANDLE);
    Recording* state = RecordingOf(impl, id);
    if (!state || !position)
        SK_RETURN(ERR_INVALID_PARAM);
    // Brings the position up to date first. A recording that ran to its end reports the sound's
    // full length; a looping one stays below it.
    DrainDevices(impl);
    *position = state->position;
    SK_RETURN(OK);
}
}
